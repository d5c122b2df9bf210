#include "src/ham/wspr/decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>

#include "src/ham/wspr/message.h"
#include "testkit/spoilt_sound.h"
#include "testkit/wspr_signals.h"

namespace bw {
namespace {

using testkit::WsprTransmission;

// A beacon with its lowest tone on a spectrogram bin, starting on a frame.
WsprTransmission at(const WsprMessageBits& bits, double bin, unsigned frame, double snr_db) {
    WsprTransmission t;
    t.bits = bits;
    t.tone_hz = testkit::wspr_tone_on_bin(bin);
    t.start_s = testkit::wspr_start_on_frame(frame);
    t.snr_db = snr_db;
    return t;
}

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
        t.push_back(at(message(beacons[k]), bin, static_cast<unsigned>(6 + k), snr_db));
    }
    return t;
}

std::vector<std::complex<float>> turn(std::vector<WsprTransmission> t, std::uint32_t seed = 1) {
    testkit::WsprTurnOptions o;
    o.seed = seed;
    return testkit::wspr_turn(t, o);
}

// Samples with a part that is not finite are heard with that part silent.
TEST(WsprDecode, SamplesThatAreNotFiniteAreSilence) {
    const auto s = testkit::spoil_sound(turn(eight(-20.0, 3)), 5'000, 1'501, 30);
    const auto spoilt = wspr_decode(s.spoilt), silenced = wspr_decode(s.silenced);
    EXPECT_EQ(spoilt.size(), 3u);
    EXPECT_EQ(spoilt, silenced);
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

TEST(WsprDecode, TurnLengthGuardAndFrames) {
    const std::vector<std::complex<float>> short_turn(41'983, {0.5f, 0.0f});
    EXPECT_EQ(wspr_spectrogram(short_turn).frames, 0u);
    EXPECT_TRUE(wspr_decode(short_turn).empty());

    testkit::WsprTurnOptions o;
    o.samples = 41'984;
    const auto spectrogram = wspr_spectrogram(testkit::wspr_turn({}, o));
    EXPECT_EQ(spectrogram.frames, 653u);
    const auto points = wspr_sync_points(spectrogram, 200);
    ASSERT_EQ(points.size(), 27u);  // 3 bins x offsets 0 to 8
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].bin, 199 + i / 9);
        EXPECT_EQ(points[i].offset, i % 9);
    }
    EXPECT_EQ(wspr_sync_points(wspr_spectrogram(turn({})), 505).size(), 40u);  // bins 504 and 505 only
}

TEST(WsprDecode, TurnOfZerosHasTheLowestNoiseAndNothing) {
    const std::vector<std::complex<float>> zeros(wspr_turn_samples);
    const auto spectrogram = wspr_spectrogram(zeros);
    EXPECT_EQ(spectrogram.frames, 664u);
    const auto average = wspr_average_spectrum(spectrogram);
    EXPECT_EQ(wspr_noise_floor(average), 1e-12f);
    EXPECT_TRUE(wspr_candidate_bins(average, wspr_noise_floor(average)).empty());
    EXPECT_TRUE(wspr_decode(zeros).empty());
}

TEST(WsprDecode, ToneAndStartLimits) {
    // The lowest and highest candidate bins, from the first frame and from the last possible one;
    // the synchronisation search may go one bin further out (105 and 400), no more.
    const std::vector<WsprTransmission> sent{at(message("K1ABC FN42 37"), 106, 0, -20.0),
                                             at(message("W9XYZ EN52 30"), 399, 19, -20.0)};
    auto spots = wspr_decode(turn(sent));
    std::sort(spots.begin(), spots.end(), [](const WsprSpot& a, const WsprSpot& b) { return a.tone < b.tone; });
    ASSERT_EQ(spots.size(), 2u);
    EXPECT_EQ(spots[0].call, "K1ABC");
    EXPECT_DOUBLE_EQ(spots[0].tone, 1'391.6015625 + 0.732421875);
    EXPECT_DOUBLE_EQ(spots[0].start, -1.0);
    EXPECT_EQ(spots[1].call, "W9XYZ");
    EXPECT_DOUBLE_EQ(spots[1].tone, 1'607.666015625 - 0.732421875);
    EXPECT_NEAR(spots[1].start, 2.2427, 1e-4);
}

TEST(WsprDecode, SignalToNoiseArithmetic) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float signal, noise;
        std::int32_t snr;
    } cases[] = {
        {162.0f * 2.0f, 1.0f, -32},            // x = 1
        {162.0f * 1001.0f, 1.0f, -2},          // x = 1000: 30 - 32.32
        {162.0f * 1.0005f, 1.0f, -62},         // x below 0.001 is held there
        {0.0f, 1.0f, -62},                     // below the noise
        {nan, 1.0f, -62},                      // not a number becomes 0.001 too
        {162.0f * 1e30f, 1e-12f, 2147483647},  // saturated, not wrapped
    };
    for (const auto& c : cases) EXPECT_EQ(wspr_snr_db(c.signal, c.noise), c.snr) << c.signal;
}

TEST(WsprDecode, CandidateSearch) {
    // Noise 1: a sum above 4.48 counts when no sum within three bins is higher.
    std::vector<float> average(512, 0.0f);
    for (const unsigned t : {0u, 2u, 4u, 6u}) {
        average[150 + t] = 10.0f;                     // S(150) = 40
        average[250 + t] = average[251 + t] = 30.0f;  // S(250) = S(251) = 120
    }
    // S(106) = 5 would count but for S(104), outside the searched bins, being higher.
    average[104] = 100.0f;
    average[106] = 5.0f;
    const auto found = wspr_candidate_bins(average, 1.0f);
    std::vector<unsigned> bins;
    for (const auto& c : found) bins.push_back(c.bin);
    EXPECT_EQ(bins, (std::vector<unsigned>{250, 251, 150})) << "equal neighbours both count, in bin order";
    EXPECT_FLOAT_EQ(found[2].score, 40.0f);
    EXPECT_EQ(wspr_candidate_bins(average, 26.0f).size(), 2u) << "above 116.48 only";

    // Forty-two four-tone peaks 7 bins apart: the forty strongest, strongest first.
    std::vector<float> many(512, 0.0f);
    for (unsigned k = 0; k < 42; ++k)
        for (const unsigned t : {0u, 2u, 4u, 6u}) many[106 + 7 * k + t] = 100.0f + static_cast<float>(k);
    const auto kept = wspr_candidate_bins(many, 1.0f);
    ASSERT_EQ(kept.size(), 40u);
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].bin, 106 + 7 * (41 - i));
}

TEST(WsprDecode, OneSpotPerCall) {
    // A strong beacon is found on more than one candidate bin, and reported once.
    const std::vector<WsprTransmission> strong{at(message("K1ABC FN42 37"), 200, 6, 0.0)};
    const auto samples = turn(strong);
    const auto spectrogram = wspr_spectrogram(samples);
    const auto average = wspr_average_spectrum(spectrogram);
    EXPECT_GT(wspr_candidate_bins(average, wspr_noise_floor(average)).size(), 1u);
    const auto one = wspr_decode(samples);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_DOUBLE_EQ(one[0].tone, testkit::wspr_tone_on_bin(200));

    // Two beacons with one call: the stronger candidate's spot alone.
    const std::vector<WsprTransmission> twins{at(message("K1ABC EN52 30"), 300, 8, -22.0),
                                              at(message("K1ABC FN42 37"), 160, 6, -15.0)};
    const auto spots = wspr_decode(turn(twins));
    ASSERT_EQ(spots.size(), 1u);
    EXPECT_EQ(spots[0].grid, "FN42");
    EXPECT_EQ(spots[0].power, 37);
}

TEST(WsprDecode, EachSynchronisationPointCostsOnlyItself) {
    // Bin 150: a message that decodes but is not standard (1 dBm); bin 220: a point of nothing
    // but noise, to the step limit; bin 290: silence, whose soft symbols cannot be scaled;
    // bin 330: a standard beacon. The candidate's points are tried in turn.
    WsprMessageBits odd = testkit::wspr_bits(*testkit::wspr_pack_call("K1ABC"), 100 * 128 + 65);
    ASSERT_FALSE(wspr_unpack(odd));
    std::vector<WsprTransmission> sent{at(odd, 150, 6, -15.0), at(message("W9XYZ EN52 30"), 330, 10, -15.0)};
    const auto spectrogram = wspr_spectrogram(turn(sent));
    const float noise = wspr_noise_floor(wspr_average_spectrum(spectrogram));
    WsprSpectrogram silent = spectrogram;
    for (std::size_t f = 0; f < silent.frames; ++f)
        for (std::size_t b = 285; b < 300; ++b) silent.power[f * 512 + b] = 0.0f;
    const std::vector<WsprSyncPoint> points{{150, 0.0f, 6}, {220, 0.0f, 3}, {290, 0.0f, 6}, {330, 0.0f, 10}};
    EXPECT_FALSE(wspr_soft_symbols(silent, points[2]));
    const auto spot = wspr_read_candidate(silent, noise, points, {});
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->call, "W9XYZ");
    EXPECT_DOUBLE_EQ(spot->tone, testkit::wspr_tone_on_bin(330));
    EXPECT_DOUBLE_EQ(spot->start, testkit::wspr_start_on_frame(10));
    // An earlier spot with the same call drops the candidate without trying further.
    const std::vector<WsprSpot> earlier{{"W9XYZ", "AA00", 1'500.0, 0.0, 0, 0}};
    EXPECT_FALSE(wspr_read_candidate(silent, noise, points, earlier));
}

TEST(WsprFano, StepLimitAndCleanInput) {
    std::uint32_t steps = 0;
    WsprSoftSymbols noise{};
    std::mt19937 engine(3);
    std::normal_distribution<float> gauss(0.0f, 3.0f);
    for (float& v : noise) v = gauss(engine);
    EXPECT_FALSE(wspr_fano_decode(noise, &steps));
    EXPECT_EQ(steps, wspr_max_steps);
    EXPECT_FALSE(wspr_fano_decode(WsprSoftSymbols{}, &steps));
    EXPECT_EQ(steps, wspr_max_steps);

    // Clean soft values of a message's code bits decode in one step a branch.
    const WsprMessageBits bits = message("VK2DEF QF56 40");
    const WsprSymbols symbols = wspr_encode_symbols(bits);
    WsprSoftSymbols soft{};
    const auto& order = wspr_interleave_order();
    for (std::size_t i = 0; i < wspr_symbols; ++i) soft[i] = symbols[order[i]] >= 2 ? 6.0f : -6.0f;
    const auto decoded = wspr_fano_decode(soft, &steps);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, bits);
    EXPECT_EQ(steps, 81u);
}

// Beacons of random code bits every 6 bins across the band: forty candidates whose every point
// runs the sequential decoder to its limit.
std::vector<std::complex<float>> worst_turn() {
    std::vector<WsprTransmission> sent;
    for (unsigned k = 0; k < 49; ++k) {
        WsprTransmission t = at({}, 106 + 6 * k, 6, -12.0);
        t.symbols = testkit::wspr_garbled_symbols(k + 1);
        sent.push_back(t);
    }
    return turn(sent);
}

TEST(WsprDecode, StopBetweenCandidatesOfAWorstTurn) {
    const auto samples = worst_turn();
    int asked = 0;
    const auto result = wspr_decode(samples, [&] { return ++asked == 3; });
    EXPECT_FALSE(result) << "a stopped turn gives nothing at all";
    EXPECT_EQ(asked, 3) << "asked before each candidate, and not again after the stop";

    // Without a stop the answer is the plain decoder's.
    const auto sent = eight(-24.0, 3);
    const auto plain = wspr_decode(turn(sent));
    const auto asked_never = wspr_decode(turn(sent), [] { return false; });
    ASSERT_TRUE(asked_never);
    EXPECT_EQ(*asked_never, plain);
    EXPECT_EQ(plain.size(), 3u);
}

TEST(WsprDecode, CleanSignalDecodesToItsMessage) {
    testkit::WsprTurnOptions o;
    o.noise = false;
    for (const char* text : beacons) {
        const std::vector<WsprTransmission> sent{at(message(text), 240, 5, -10.0)};
        const auto spots = wspr_decode(testkit::wspr_turn(sent, o));
        ASSERT_EQ(spots.size(), 1u) << text;
        const WsprMessage m = *wspr_unpack(message(text));
        EXPECT_EQ((WsprMessage{spots[0].call, spots[0].grid, spots[0].power}), m);
    }
}

}  // namespace
}  // namespace bw
