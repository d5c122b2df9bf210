/*
 * Checks the IMBE voice path in two stages. The first builds frames from known fields, flips
 * chosen bits and expects the error-correcting codes to give back the fields along with exact
 * error counts. The second feeds whole frames to a decoder and measures the sound for pitch,
 * loudness, limits and silence. The decoder carries state from frame to frame, so tests of steady
 * sound start with a new one and skip its first frames, while the tests of fading and repeating
 * rely on that state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "src/listening/imbe/decoder.h"
#include "src/listening/imbe/frame.h"
#include "testkit/imbe_signals.h"

namespace bw {
namespace {

using testkit::imbe_frame_bits;
using testkit::voiced_imbe_fields;

// ---- FEC and the fields ----

TEST(ImbeCodes, GolayCorrectsEveryPatternOfUpToThreeErrorsAndCountsTheDataBits) {
    // A fixed seed gives the same data words on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    for (int round = 0; round < 4; ++round) {
        const auto data = static_cast<std::uint16_t>(rng() & 0xFFF);
        // The 12 data bits sit above the 11 parity bits, so bits 11 to 22 of the word are data.
        const std::uint32_t word = (static_cast<std::uint32_t>(data) << 11) | golay23_parity(data);
        EXPECT_EQ(golay23_correct(word).errors, 0);
        for (int a = 0; a < 23; ++a) {
            for (int b = a; b < 23; ++b) {
                for (int c = b; c < 23; ++c) {
                    // The loops let positions coincide, and joining them with OR keeps a repeated
                    // bit set. One loop nest thus covers one, two and three errors: a = b = c = 4
                    // is a single error at bit 4.
                    const std::uint32_t e = (1u << a) | (1u << b) | (1u << c);
                    const CorrectedWord fixed = golay23_correct(word ^ e);
                    ASSERT_EQ(fixed.data, data) << a << " " << b << " " << c;
                    // Only errors in data bits count. Flips at bits 22, 12 and 3 are all corrected
                    // but reported as 2, because the shift drops the parity bit.
                    ASSERT_EQ(fixed.errors, std::popcount(e >> 11));
                }
            }
        }
    }
}

TEST(ImbeCodes, HammingCorrectsOneErrorAndCountsEveryNonZeroSyndrome) {
    // 11 data bits above 4 check bits. The all-zero and all-one words are among the samples.
    for (std::uint16_t data : {0x000, 0x7FF, 0x2A5, 0x513}) {
        const auto word = static_cast<std::uint16_t>((data << 4) | hamming15_checks(data));
        EXPECT_EQ(hamming15_correct(word).errors, 0);
        EXPECT_EQ(hamming15_correct(word).data, data);
        for (int bit = 0; bit < 15; ++bit) {
            const CorrectedWord fixed = hamming15_correct(static_cast<std::uint16_t>(word ^ (1u << bit)));
            EXPECT_EQ(fixed.data, data) << bit;
            // Unlike the Golay count, this one includes check bits: a flip in bits 0 to 3 leaves
            // the data whole and still reads 1.
            EXPECT_EQ(fixed.errors, 1) << bit;
        }
    }
}

TEST(ImbeCodes, ScramblingFollowsItsSequence) {
    // p(0) = 16·u0 = 0; p(1) = 13,849 (bit 0), p(2) = (173·13,849 + 13,849) mod 65,536 = 50,386 (bit 1).
    const auto s = imbe_scrambling(0);
    // A bit is 1 when its 16-bit value is 32,768 or more. p(1) lies in the lower half and gives 0,
    // p(2) in the upper half and gives 1. p(0) is only the seed and yields no bit of its own.
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[1], 1);
}

// Voice uses pitch indices 0 to 207, and the number of harmonics grows from 9 to 56 across them.
// Bands take three harmonics each until 36 harmonics fill 12 bands, and the number stays there.
TEST(ImbeFields, HarmonicsAndBandsFromThePitchIndex) {
    EXPECT_EQ(imbe_harmonics(0), 9);
    EXPECT_EQ(imbe_harmonics(207), 56);
    EXPECT_EQ(imbe_bands(9), 3);
    EXPECT_EQ(imbe_bands(36), 12);
    EXPECT_EQ(imbe_bands(56), 12);
    ImbeInfoBits info = testkit::imbe_info_bits_of_pitch(208);
    // 208 is the first index past the voice range, so there are no fields to read.
    EXPECT_FALSE(read_imbe_fields(info).has_value());
}

// Errors put into the frame bits as they go on the air: row, column.
struct BitError {
    // Columns are bit positions within a row's codeword. Rows 0 to 3 are Golay words with data
    // from column 11 up, and rows 4 to 6 are Hamming words with data from column 4 up.
    int row, column;
};
struct ErrorCase {
    const char* name;
    std::vector<BitError> errors;
    // Expected count for rows 0 to 6, which leaves out Golay parity errors but includes Hamming
    // check errors.
    std::array<int, 7> counts;
};

TEST(ImbeFrame, RandomFieldsSurviveTheCodesAndScramblingWithTheirErrorCounts) {
    // In the last case row 1 has errors at columns 19, 18 and 1 and counts 2, and row 3 has them
    // at 16, 8 and 0 and counts 1. The seven rows sum to 12.
    const ErrorCase cases[] = {
        {"clean", {}, {0, 0, 0, 0, 0, 0, 0}},
        {"three data errors in row 0", {{0, 22}, {0, 15}, {0, 11}}, {3, 0, 0, 0, 0, 0, 0}},
        {"three parity errors in row 0", {{0, 10}, {0, 5}, {0, 0}}, {0, 0, 0, 0, 0, 0, 0}},
        {"two data and a parity error in row 2", {{2, 20}, {2, 12}, {2, 3}}, {0, 0, 2, 0, 0, 0, 0}},
        {"a data error in a Hamming word", {{5, 9}}, {0, 0, 0, 0, 0, 1, 0}},
        {"a check error in a Hamming word", {{6, 2}}, {0, 0, 0, 0, 0, 0, 1}},
        {"every word at its limit",
         {{0, 22},
          {0, 21},
          {0, 20},
          {1, 19},
          {1, 18},
          {1, 1},
          {2, 11},
          {2, 12},
          {2, 13},
          {3, 16},
          {3, 0},
          {3, 8},
          {4, 14},
          {5, 4},
          {6, 0}},
         {3, 2, 3, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        for (std::uint32_t seed = 1; seed <= 30; ++seed) {
            // 37 shares no factor with 208, so the 30 seeds give 30 different pitch indices, all
            // within the voice range: seed 1 gives 37 and seed 6 gives 14.
            const auto b0 = static_cast<std::uint8_t>((seed * 37) % 208);
            const ImbeFields fields = testkit::random_imbe_fields(b0, seed);
            ImbeFrameBits bits = imbe_frame_bits(fields);
            // The flips hit bits that are already scrambled. Row 0 has to be corrected first,
            // since its data seeds the sequence that unscrambles later rows, so an error left
            // there would spoil those too.
            for (const auto& e : c.errors) bits[e.row][e.column] ^= 1;
            // Through the interleave as well.
            const auto dibits = testkit::imbe_dibits(bits);
            const ImbeCorrection corrected = correct_imbe_frame(imbe_deinterleave(dibits));
            EXPECT_EQ(corrected.word_errors, c.counts) << c.name << " seed " << seed;
            int total = 0;
            for (int n : c.counts) total += n;
            EXPECT_EQ(corrected.errors, total) << c.name;
            EXPECT_EQ(corrected.info, testkit::imbe_info_bits(fields)) << c.name << " seed " << seed;
            const auto read = read_imbe_fields(corrected.info);
            ASSERT_TRUE(read.has_value()) << c.name;
            EXPECT_EQ(read->harmonics, fields.harmonics);
            // The number of fields follows the pitch: with 9 harmonics the indices run from 0 to
            // 10.
            for (int m = 0; m <= fields.harmonics + 1; ++m) {
                EXPECT_EQ(read->b[m], fields.b[m]) << c.name << " seed " << seed << " b" << m;
            }
        }
    }
}

// ---- The decoder's output ----

std::vector<float> decode_frames(ImbeDecoder& d, const ImbeFrameBits& bits, int count) {
    // The decoder comes in by reference and keeps its state, so a second call continues the sound
    // of the first. The silence and repeat tests depend on this.
    std::vector<float> out;
    std::array<float, imbe_frame_samples> s{};
    for (int i = 0; i < count; ++i) {
        d.decode_frame(bits, s);
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

double rms(std::span<const float> x) {
    double sum = 0;
    for (float v : x) sum += static_cast<double>(v) * v;
    return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

// Hann-windowed power at `hz` over the samples (8,000 a second).
double power_at(std::span<const float> x, double hz) {
    // Correlates with a single sine and cosine pair, so the frequency need not fall on a transform
    // bin. The result grows with the length of the span and is meant for ratios within one span.
    double re = 0, im = 0;
    const double n = static_cast<double>(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n);
        const double a = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / 8'000.0;
        re += w * x[i] * std::cos(a);
        im -= w * x[i] * std::sin(a);
    }
    return re * re + im * im;
}

// The mean ratio in dB of the power at the first harmonics to the power midway between them.
double harmonic_contrast_db(std::span<const float> x, double pitch, int harmonics) {
    // An average over several harmonics, because a noise-like sound can have a chance peak at any
    // one of them. The small added term prevents a division by zero in silence.
    double sum = 0;
    for (int k = 1; k <= harmonics; ++k) {
        sum += 10.0 * std::log10(power_at(x, k * pitch) / (power_at(x, (k + 0.5) * pitch) + 1e-9));
    }
    return sum / harmonics;
}

TEST(ImbeDecoder, VoicedFramesGiveTheirPitchWithClearHarmonicsAcrossFrameJoins) {
    for (std::uint8_t b0 : {10, 60, 120, 200}) {
        ImbeDecoder d;
        const auto out = decode_frames(d, imbe_frame_bits(voiced_imbe_fields(b0, 40)), 24);
        // 16 frames after the start: 2,560 samples spanning 15 frame joins.
        const std::span<const float> steady(out.data() + 8 * imbe_frame_samples, 16 * imbe_frame_samples);
        const double pitch = testkit::imbe_pitch_hz(b0);
        const double period = 8'000.0 / pitch;
        // The period: the autocorrelation's highest peak between half and one and a half periods.
        int best = 0;
        // Lower than any real sum, so the first lag tried becomes the best so far even if its
        // value is negative.
        double best_value = -1e300;
        // The range leaves out lag 0, where a signal matches itself perfectly, and two periods,
        // where a periodic sound matches nearly as well as at one.
        for (int lag = static_cast<int>(period * 0.5); lag <= static_cast<int>(period * 1.5); ++lag) {
            double r = 0;
            for (std::size_t i = 0; i + static_cast<std::size_t>(lag) < steady.size(); ++i)
                r += steady[i] * steady[i + lag];
            if (r > best_value) {
                best_value = r;
                best = lag;
            }
        }
        // Lags are whole samples and the period need not be, so one sample of tolerance is
        // allowed.
        EXPECT_NEAR(best, period, 1.0) << "b0 " << int{b0};
        for (int k = 1; k <= 4; ++k) {
            const double peak = power_at(steady, k * pitch);
            const double floor = power_at(steady, (k + 0.5) * pitch);
            EXPECT_GT(10.0 * std::log10(peak / (floor + 1e-9)), 20.0) << "b0 " << int{b0} << " harmonic " << k;
        }
    }
}

TEST(ImbeDecoder, UnvoicedFramesShowNoHarmonicPeaks) {
    for (std::uint8_t b0 : {10, 120}) {
        ImbeDecoder d;
        const auto out = decode_frames(d, imbe_frame_bits(voiced_imbe_fields(b0, 40, false)), 24);
        const std::span<const float> steady(out.data() + 8 * imbe_frame_samples, 16 * imbe_frame_samples);
        // Guards the next check: a silent decoder would show no harmonic peaks either.
        EXPECT_GT(rms(steady), 1.0);
        EXPECT_LT(harmonic_contrast_db(steady, testkit::imbe_pitch_hz(b0), 6), 6.0) << int{b0};
    }
}

TEST(ImbeDecoder, TheLevelRisesWithTheGainIndex) {
    double last = 0;
    for (std::uint32_t b2 : {0u, 12u, 24u, 36u, 48u, 63u}) {
        ImbeDecoder d;
        const auto out = decode_frames(d, imbe_frame_bits(voiced_imbe_fields(100, b2)), 12);
        // Skips the first 6 of 12 frames, so the level is taken once the start has passed.
        const double level = rms(std::span<const float>(out).subspan(6 * imbe_frame_samples));
        // Each step must be at least a fifth louder than the one before. With `last` at 0, the
        // first only has to make some sound.
        EXPECT_GT(level, last * 1.2) << b2;
        last = level;
    }
}

TEST(ImbeDecoder, TheLoudestGainStaysWithinFullScaleAtEveryPitch) {
    // Every third index, 70 pitches in all, including both ends of the voice range.
    for (int b0 = 0; b0 <= 207; b0 += 3) {
        for (bool voiced : {true, false}) {
            ImbeDecoder d;
            const auto out =
                decode_frames(d, imbe_frame_bits(voiced_imbe_fields(static_cast<std::uint8_t>(b0), 63, voiced)), 10);
            float peak = 0;
            for (float v : out) peak = std::max(peak, std::abs(v));
            EXPECT_LT(peak, ImbeDecoder::full_scale) << b0 << " voiced " << voiced;
            // A lower bound, about 30 dB under full scale, so that the loudest gain cannot pass by
            // being nearly silent.
            EXPECT_GT(peak, ImbeDecoder::full_scale / 32) << b0 << " voiced " << voiced;
        }
    }
}

TEST(ImbeDecoder, RandomBitsNeverGiveMoreThanFullScaleOrNaN) {
    // One decoder takes all 3,000 frames, so a bad value that entered its state would show in
    // later frames as well.
    ImbeDecoder d;
    std::mt19937 rng(9);
    std::array<float, imbe_frame_samples> s{};
    for (int i = 0; i < 3'000; ++i) {
        ImbeFrameBits bits{};
        for (auto& row : bits) {
            for (auto& b : row) b = rng() & 1;
        }
        const int errors = d.decode_frame(bits, s);
        ASSERT_GE(errors, 0);
        // The highest possible count is 3 in each of four Golay words and 1 in each of three
        // Hamming words, 12 + 3 = 15.
        ASSERT_LE(errors, 15);
        for (float v : s) {
            ASSERT_TRUE(std::isfinite(v));
            ASSERT_LE(std::abs(v), ImbeDecoder::full_scale);
        }
    }
}

TEST(ImbeDecoder, SilenceIsSilent) {
    // The four pitch indices that mean silence. They carry no voice fields but are valid frames,
    // not undecodable ones.
    for (std::uint8_t b0 : {216, 217, 218, 219}) {
        const ImbeFrameBits silence = testkit::imbe_encode(testkit::imbe_info_bits_of_pitch(b0));
        ImbeDecoder fresh;
        for (float v : decode_frames(fresh, silence, 3)) ASSERT_EQ(v, 0.0f);
        // After voice the first silent frame fades the voice out; the next is silent.
        ImbeDecoder d;
        // The sound is thrown away. The call is there to leave voice in the decoder's state, which
        // the next frame has to fade out.
        decode_frames(d, imbe_frame_bits(voiced_imbe_fields(100, 40)), 5);
        const auto after = decode_frames(d, silence, 3);
        EXPECT_GT(rms(std::span<const float>(after).first(imbe_frame_samples)), 1.0);
        for (std::size_t i = imbe_frame_samples; i < after.size(); ++i) ASSERT_EQ(after[i], 0.0f) << int{b0};
    }
}

TEST(ImbeDecoder, UndecodableFramesRepeatTheLastThenFallSilent) {
    const ImbeFrameBits voice = imbe_frame_bits(voiced_imbe_fields(100, 40));
    ImbeFrameBits garbled = voice;  // more errors than the decoder takes: 3 in each Golay word
    for (int row = 0; row < 4; ++row) {
        // All three columns are data bits, so the frame counts 12 errors. The Golay code can still
        // correct them, and it is the high count that makes the decoder refuse the frame.
        for (int c : {22, 18, 14}) garbled[row][c] ^= 1;
    }
    // A frame with no bit errors whose pitch index, 240, is neither voice nor silence. It must be
    // treated like the garbled one.
    const ImbeFrameBits not_voice = testkit::imbe_encode(testkit::imbe_info_bits_of_pitch(240));
    for (const ImbeFrameBits* bad : std::array<const ImbeFrameBits*, 2>{&garbled, &not_voice}) {
        ImbeDecoder d;
        const auto start = decode_frames(d, voice, 6);
        const double steady = rms(std::span<const float>(start).last(3 * imbe_frame_samples));
        // Three frames beyond the repeats: one that fades out and two that must be exactly zero.
        const auto out = decode_frames(d, *bad, ImbeDecoder::max_repeats + 3);
        const std::span<const float> s(out);
        for (int i = 0; i < ImbeDecoder::max_repeats; ++i) {
            // A repeated frame may differ in loudness from the steady voice by up to a fifth, so
            // the repeats must neither fade early nor build up.
            EXPECT_NEAR(rms(s.subspan(i * imbe_frame_samples, imbe_frame_samples)), steady, steady * 0.2) << i;
        }
        // The frame after the repeats fades out; then silence.
        for (std::size_t i = (ImbeDecoder::max_repeats + 1) * imbe_frame_samples; i < out.size(); ++i) {
            ASSERT_EQ(out[i], 0.0f);
        }
    }
}

TEST(ImbeDecoder, ErrorCountIsTheFramesTotal) {
    ImbeDecoder d;
    ImbeFrameBits bits = imbe_frame_bits(voiced_imbe_fields(50, 30));
    std::array<float, imbe_frame_samples> s{};
    EXPECT_EQ(d.decode_frame(bits, s), 0);
    // Both flips hit data bits, one in a Golay word and one in a Hamming word, so each adds 1 to
    // the total.
    bits[1][20] ^= 1;
    bits[4][10] ^= 1;
    EXPECT_EQ(d.decode_frame(bits, s), 2);
}

}  // namespace
}  // namespace bw
