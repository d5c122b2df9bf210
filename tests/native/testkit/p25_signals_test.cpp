/*
 * Checks the P25 signal maker layer by layer: the code that protects the network identifier, the
 * layout of whole frames, the frequency of each modulated symbol, and the noise and bytes of a
 * finished recording. The code words are tested by dividing them here, apart from the maker's own
 * encoder. The modulation and noise tests measure the rendered samples instead of trusting the
 * settings that made them.
 */
#include "testkit/p25_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

#include "testkit/temp_folder.h"

namespace bw::testkit {
namespace {

// The remainder of a 63-bit word divided by the generator.
std::uint64_t bch_remainder(std::uint64_t word) {
    // Long division without carries: each set bit from 62 down to 47 is cancelled by the generator
    // shifted under it, whose own top bit is bit 47. What stays is below bit 47, and it is zero
    // exactly when the word is a code word.
    const std::uint64_t g = bch_63_16_generator();
    for (int bit = 62; bit >= 47; --bit) {
        if ((word >> bit) & 1u) word ^= g << (bit - 47);
    }
    return word;
}

TEST(P25Signals, TheBchGeneratorComesFromTheFieldsRoots) {
    // The constant is octal: its 16 digits make 48 bits, so the polynomial has degree 47.
    EXPECT_EQ(bch_63_16_generator(), 06331141367235453ull);
}

TEST(P25Signals, TheNidCarriesNacDuidParityAndAnEvenParityBit) {
    for (std::uint16_t nac : {0x000, 0x293, 0xF7E, 0xFFF}) {
        for (std::uint8_t duid : {3, 5, 7, 10, 15}) {
            const std::uint64_t word = p25_nid_word(nac, duid);
            // From the top, the 64 bits are 12 of NAC, 4 of DUID, 47 of check bits and one parity
            // bit.
            EXPECT_EQ(word >> 52, nac);
            EXPECT_EQ((word >> 48) & 0xF, duid);
            EXPECT_EQ(std::popcount(word) % 2, 0);
            // The shift drops the parity bit, leaving the 63 bits the code covers.
            EXPECT_EQ(bch_remainder(word >> 1), 0u);
            // The spoilt word keeps its NAC and DUID, so only the check bits can give it away.
            const std::uint64_t wrong = p25_nid_word(nac, duid, true);
            EXPECT_EQ(wrong >> 48, word >> 48);
            EXPECT_NE(bch_remainder(wrong >> 1), 0u);
        }
    }
}

TEST(P25Signals, FramesHaveTheirStandardLengthsAndStatusSymbols) {
    const auto body = random_dibits(ldu_body_dibits, 3);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> frame;
        std::size_t symbols;
    };
    const Case cases[] = {
        {"HDU", hdu_frame(0x293, body), 396},
        {"LDU1", ldu1_frame(0x293, body), 864},
        {"LDU2", ldu2_frame(0x293, body), 864},
        {"TDU", tdu_frame(0x293), 72},
        {"TDULC", tdulc_frame(0x293, body), 216},
        {"TSDU of one block", tsdu_frame(0x293, {group_voice_grant_tsbk(1, 2, 3)}), 180},
        {"TSDU of three blocks",
         tsdu_frame(0x293, {group_voice_grant_tsbk(1, 2, 3), group_voice_grant_tsbk(4, 5, 6),
                            group_voice_grant_tsbk(7, 8, 9)}),
         360},
    };
    const auto sync = p25_sync_dibits();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.frame.size(), c.symbols);
        EXPECT_TRUE(std::equal(sync.begin(), sync.end(), c.frame.begin()));
        // Every 36th symbol is a status symbol, so the 72 symbols of a TDU hold two, at 35 and 71.
        for (std::size_t i = 35; i < c.frame.size(); i += 36) EXPECT_EQ(c.frame[i], 3u) << i;
    }
    // What a receiver's body holds starts with the body as given.
    const auto data = p25_frame_data(cases[1].frame);
    // The comparison runs over the length of the body only, so the data may go on after it.
    EXPECT_TRUE(std::equal(body.begin(), body.end(), data.begin()));
}

TEST(P25Signals, AFadedSyncHasItsSymbolsSwapped) {
    const auto sync = p25_sync_dibits();
    const auto frame = tdu_frame(0x293, {.faded_sync_symbols = 3});
    int swapped = 0;
    for (std::size_t k = 0; k < 24; ++k) swapped += frame[k] != sync[k];
    EXPECT_EQ(swapped, 3);
}

// The frequency averaged over one symbol, what a one-symbol discriminator measures, shows
// each symbol's level without help from its neighbours.
TEST(P25Signals, C4fmHasNoInterferenceBetweenSymbolsOverOneSymbol) {
    const auto symbols = random_dibits(400, 9);
    P25Emitter emitter(0.0, 0.5f, symbols, {.start = 0.01});
    constexpr double rate = 1'152'000.0;
    std::vector<std::complex<float>> iq(static_cast<std::size_t>(0.12 * rate));
    emitter.render(iq, 0.0, rate, 0.0);
    // The phase, unwrapped sample by sample.
    std::vector<double> phase(iq.size());
    for (std::size_t i = 1; i < iq.size(); ++i) {
        // Multiplying by the conjugate gives the turn since the last sample. At 1,152,000 samples
        // a second each turn is far below half a circle, so the sum can't slip by a whole one.
        phase[i] = phase[i - 1] + std::arg(iq[i] * std::conj(iq[i - 1]));
    }
    // 1,152,000 samples a second over 4,800 symbols a second.
    constexpr std::size_t per_symbol = 240;
    double worst = 0.0;
    // Twenty symbols are left out at each end, where the shaping lacks its full set of neighbours.
    for (std::size_t k = 20; k < 380; ++k) {
        // Symbol k's middle at 0.01 s + k symbols: the window of one symbol around it.
        const auto middle = static_cast<std::size_t>(std::llround((0.01 + static_cast<double>(k) / 4'800.0) * rate));
        const double hz =
            (phase[middle + per_symbol / 2] - phase[middle - per_symbol / 2]) / (2.0 * std::numbers::pi) * 4'800.0;
        worst = std::max(worst, std::abs(hz - 600.0 * c4fm_level(symbols[k])));
    }
    EXPECT_LT(worst, 10.0);
}

TEST(P25Signals, TheRecordingHasItsCarrierToNoiseIn12500Hz) {
    // Noise alone over the whole band, against the carrier power.
    const auto noise = p25_noise_cu8(0.2, {.cnr_db = 10.0, .amplitude = 0.05f});
    // The sum takes in both bytes of each pair but is divided by the number of pairs, which gives
    // the power of the complex sample, the same measure as the carrier's 0.05 squared = 0.0025.
    double power = 0.0;
    for (std::uint8_t b : noise) power += std::pow((b - 127.5) / 127.5, 2.0);
    power /= static_cast<double>(noise.size() / 2);
    const double in_channel = power * 12'500.0 / 1'152'000.0;
    EXPECT_NEAR(10.0 * std::log10(0.0025 / in_channel), 10.0, 0.3);
}

TEST(P25Signals, TheCu8WriterWritesTheRecordingAsMade) {
    const auto dir = test_folder_path("p25");
    std::filesystem::create_directories(dir);
    const auto air = tdu_frame(0x293);
    const P25AirOptions options{.cnr_db = 20.0, .lead_in = 0.01, .tail = 0.01, .seed = 4};
    ASSERT_TRUE(write_p25_cu8(dir / "tdu.cu8", air, options));
    std::ifstream in(dir / "tdu.cu8", std::ios::binary);
    // The extra brackets round the first iterator keep this from being read as a function
    // declaration.
    const std::vector<std::uint8_t> read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Making it a second time must give the same noise, since the options hold the same seed.
    const auto made = p25_cu8(air, options);
    EXPECT_EQ(read, made);
    // 0.02 s of lead-in and tail and 72 symbols at 4,800 a second, in pairs of bytes.
    EXPECT_EQ(made.size(), 2 * static_cast<std::size_t>(std::ceil((0.02 + 72.0 / 4'800.0) * 1'152'000.0)));
    // A missing folder makes the writer report failure; it doesn't create the folder.
    EXPECT_FALSE(write_p25_cu8(dir / "no such folder" / "tdu.cu8", air, options));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bw::testkit
