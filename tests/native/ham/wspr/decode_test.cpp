#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <string>

#include "src/ham/wspr.h"
#include "testkit/wspr_signals.h"

namespace bw {
namespace {

using testkit::WsprTransmission;

WsprMessageBits message(const char* text) {
    return testkit::wspr_pack_message(text).value();
}

const char* const beacons[] = {"K1ABC FN42 37",  "W9XYZ EN52 30", "G4ABC IO91 23",  "VK2DEF QF56 40",
                               "JA1GHI PM95 33", "N0JKL DM79 27", "DL1MNO JO62 20", "ZL2PQR RE78 43"};

// Beacon k of `count`, 12 Hz apart, on spectrogram bins and frames so that nothing is lost to
// the grid.
std::vector<WsprTransmission> eight(double snr_db, std::size_t count = 8) {
    std::vector<WsprTransmission> t;
    for (std::size_t k = 0; k < count; ++k) {
        const auto bin = static_cast<unsigned>(180 + 16 * k);  // 11.72 Hz apart
        t.push_back({message(beacons[k]), testkit::wspr_tone_on_bin(bin),
                     testkit::wspr_start_on_frame(static_cast<unsigned>(6 + k)), snr_db});
    }
    return t;
}

std::vector<std::complex<float>> turn(std::vector<WsprTransmission> t, std::uint32_t seed = 1) {
    testkit::WsprTurnOptions o;
    o.seed = seed;
    return testkit::wspr_turn(t, o);
}

TEST(WsprDecode, EightBeaconsAtMinus26) {
    const auto sent = eight(-26.0);
    const auto spots = wspr_decode(turn(sent));
    ASSERT_EQ(spots.size(), sent.size());
    for (const auto& t : sent) {
        const WsprMessage m = *wspr_unpack(t.bits);
        const auto it = std::find_if(spots.begin(), spots.end(), [&](const WsprSpot& s) { return s.call == m.call; });
        ASSERT_NE(it, spots.end()) << m.call;
        EXPECT_EQ(it->grid, m.grid);
        EXPECT_EQ(it->power, m.power);
        EXPECT_NEAR(it->tone, t.tone_hz, 1e-9) << m.call;
        EXPECT_NEAR(it->start, t.start_s, 1e-9) << m.call;
        EXPECT_LE(std::abs(it->snr - -26), 1) << m.call;
    }
}

}  // namespace
}  // namespace bw
