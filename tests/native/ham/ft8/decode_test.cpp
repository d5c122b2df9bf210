/*
 * Tests the FT8 decoder in its stages: samples become a waterfall of magnitudes, the waterfall
 * yields scored candidates, and the candidates yield decoded payloads. Most slots are synthesised
 * from messages with a chosen tone, start, level and noise seed, so that results can be compared
 * with what was sent. Some waterfalls are painted by hand to pin down scores and order. Grid
 * positions turn into hertz and seconds by the same steps throughout: 6.25 Hz for a bin, 0.16 s
 * for a block, and half of each for a sub-step.
 */
#include "src/ham/ft8/decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <set>

#include "src/ham/ft8/message.h"
#include "src/ham/ft8/tables.h"
#include "testkit/ft8_signals.h"
#include "testkit/spoilt_sound.h"

namespace bw {
namespace {

using testkit::Ft8SlotOptions;
using testkit::Ft8Transmission;

// The value() call throws if the text cannot be packed, so a mistyped message fails the test and
// does not quietly become another one.
Ft8Payload message(const char* text) { return testkit::ft8_pack_message(text).value(); }

// The seed fixes the noise, so each test sees the same samples on every run.
std::vector<float> slot(std::vector<Ft8Transmission> transmissions, std::uint64_t seed = 1) {
    Ft8SlotOptions o;
    o.seed = seed;
    return testkit::ft8_slot(transmissions, o);
}

// The waterfall reports where its window starts: half a symbol before the signal it centres on.
double reported_time(double start_s) { return start_s - 0.08; }

// A multiset keeps repeats, so a message decoded twice does not compare equal to one sent once.
std::multiset<std::string> texts(const std::vector<Ft8Decode>& decodes) {
    std::multiset<std::string> out;
    for (const auto& d : decodes) out.insert(ft8_message_text(ft8_unpack_message(d.payload)));
    return out;
}

TEST(Ft8Decode, BlocksOfTheWaterfall) {
    struct Case {
        std::size_t samples, blocks;
    };
    // The first block needs 5,120 samples and each further one 2,048 more: 7,168 gives 2, and a
    // full slot of 192,000 gives 92 with some samples left over.
    const Case cases[] = {{0, 0}, {4'095, 0}, {4'096, 0}, {5'119, 0}, {5'120, 1}, {6'143, 1}, {7'168, 2}, {192'000, 92}};
    for (const auto& c : cases) {
        const std::vector<float> samples(c.samples, 0.0f);
        const Ft8Waterfall w = ft8_waterfall(samples);
        EXPECT_EQ(w.blocks, c.blocks) << c.samples;
        // Each block holds two time sub-steps by two frequency sub-steps of 448 bins.
        EXPECT_EQ(w.magnitudes.size(), c.blocks * 4 * 448) << c.samples;
    }
}

TEST(Ft8Decode, TooShortASlotGivesNothing) {
    const auto full = slot({{message("CQ K1ABC FN42"), 1'000.0, 0.0, 10.0}});
    // One sample short of the first block, so even this strong signal must give an empty result
    // and no read past the end.
    const std::span<const float> short_part(full.data(), 5'119);
    EXPECT_TRUE(ft8_candidates(ft8_waterfall(short_part)).empty());
    EXPECT_TRUE(ft8_decode(short_part).empty());
}

TEST(Ft8Decode, SilenceIsMinus120DecibelsWithNoCandidate) {
    const std::vector<float> zeros(ft8_slot_samples, 0.0f);
    const Ft8Waterfall w = ft8_waterfall(zeros);
    ASSERT_EQ(w.blocks, 92u);
    // The magnitude of silence stops at -120 dB and does not run off to minus infinity, so the
    // scores taken from differences stay finite.
    EXPECT_TRUE(std::all_of(w.magnitudes.begin(), w.magnitudes.end(), [](float m) { return m == -120.0f; }));
    EXPECT_TRUE(ft8_candidates(w).empty());
    EXPECT_TRUE(ft8_decode(zeros).empty());
}

TEST(Ft8Decode, AToneLandsInItsBinAndSubStep) {
    // Bin 100 of frequency sub-step 1: (32 + 100) x 6.25 + 3.125 Hz.
    const double hz = 132 * 6.25 + 3.125;
    std::vector<float> tone(8'192);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / 12'800.0));
    }
    const Ft8Waterfall w = ft8_waterfall(tone);
    ASSERT_EQ(w.blocks, 2u);
    for (std::size_t block = 0; block < w.blocks; ++block) {
        for (unsigned time_sub = 0; time_sub < 2; ++time_sub) {
            float best = -1e9f;
            // 9 is no valid sub-step, so the check below fails if nothing beats the starting
            // value.
            unsigned best_sub = 9;
            std::size_t best_bin = 0;
            for (unsigned sub = 0; sub < 2; ++sub) {
                for (std::size_t bin = 0; bin < 448; ++bin) {
                    if (w.at(block, time_sub, sub, bin) > best) {
                        best = w.at(block, time_sub, sub, bin);
                        best_sub = sub;
                        best_bin = bin;
                    }
                }
            }
            EXPECT_EQ(best_bin, 100u);
            EXPECT_EQ(best_sub, 1u);
        }
    }
}

// A flat waterfall with the three Costas arrays painted 10 dB up at one grid position.
void paint(Ft8Waterfall& w, unsigned time_sub, unsigned freq_sub, int t, std::size_t f) {
    // The arrays begin 36 blocks apart and take 7 blocks each. With t = -10 the first falls on
    // blocks -10 to -4 and is skipped, while the others land on 26 to 32 and 62 to 68.
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 7; ++k) {
            const int block = t + 36 * j + k;
            if (block < 0 || block >= static_cast<int>(w.blocks)) continue;
            // The order of the index is block, time sub-step, frequency sub-step, bin. For block
            // 5, time sub-step 1, frequency sub-step 0 and f = 50 it is ((5 x 2 + 1) x 2 + 0) x
            // 448 + 50 = 9,906, plus the Costas tone.
            const std::size_t at = ((static_cast<std::size_t>(block) * 2 + time_sub) * 2 + freq_sub) * 448 + f + ft8_costas[k];
            w.magnitudes[at] = 10.0f;
        }
    }
}

TEST(Ft8Decode, CandidatesComeBestFirstAndEqualScoresInSearchOrder) {
    Ft8Waterfall w;
    w.blocks = 92;
    w.magnitudes.assign(92 * 4 * 448, 0.0f);
    paint(w, 1, 0, 5, 50);     // found late in the search: time sub-step 1
    paint(w, 0, 1, -10, 300);  // first array before the slot: only the later two count
    paint(w, 0, 0, 19, 440);   // last array past the slot's end, at the highest offset
    const auto found = ft8_candidates(w);
    ASSERT_GE(found.size(), 3u);
    // All three score the full 10 although two of them lie partly outside the slot: blocks that
    // are not there are left out of the score and do not pull it down.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(found[i].score, 10.0f) << i;
    // With equal scores the order is that of the search: time sub-step first, then frequency
    // sub-step, which is neither the order of painting nor that of time.
    EXPECT_EQ(found[0].time_sub, 0u);
    EXPECT_EQ(found[0].freq_sub, 0u);
    EXPECT_EQ(found[0].time_offset, 19);
    EXPECT_EQ(found[0].freq_offset, 440u);
    EXPECT_EQ(found[1].freq_sub, 1u);
    EXPECT_EQ(found[1].time_offset, -10);
    EXPECT_EQ(found[1].freq_offset, 300u);
    EXPECT_EQ(found[2].time_sub, 1u);
    EXPECT_EQ(found[2].time_offset, 5);
    EXPECT_EQ(found[2].freq_offset, 50u);
    // Positions that match the painted arrays in part may also be found, but have to rank below
    // the full matches.
    for (std::size_t i = 3; i < found.size(); ++i) EXPECT_LT(found[i].score, 10.0f);
}

TEST(Ft8Decode, NoiseFillsAtMost140CandidatesAndGivesNoDecode) {
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        const auto noise = slot({}, seed);
        const auto found = ft8_candidates(ft8_waterfall(noise));
        // Noise alone fills the list to its limit, so the limit is really reached here, and the
        // decoder has to turn down every one of these candidates.
        EXPECT_EQ(found.size(), ft8_max_candidates);
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_GE(found[i].score, 2.0f);
            if (i > 0) {
                EXPECT_LE(found[i].score, found[i - 1].score);
            }
        }
        EXPECT_TRUE(ft8_decode(noise).empty()) << seed;
    }
}

TEST(Ft8Decode, ThreeOverlappingSignalsInNoise) {
    const std::vector<Ft8Transmission> sent = {
        {message("CQ K1ABC FN42"), 1'000.0, 0.5, -8.0},
        {message("W9XYZ K1ABC -05"), 1'020.0, 1.1, -8.0},      // 20 Hz up: their tones overlap
        {message("K1ABC W9XYZ R FN42"), 1'500.0, -0.5, -8.0},  // its first Costas array is before the slot
    };
    const auto decodes = ft8_decode(slot(sent, 3));
    ASSERT_EQ(decodes.size(), 3u);
    EXPECT_EQ(texts(decodes), (std::multiset<std::string>{"CQ K1ABC FN42", "W9XYZ K1ABC -05", "K1ABC W9XYZ R FN42"}));
    for (const auto& s : sent) {
        // The decodes are looked up by payload, since the test does not rely on their order. The
        // ASSERT after it keeps the end iterator from being dereferenced.
        const auto d = std::find_if(decodes.begin(), decodes.end(), [&](const Ft8Decode& x) { return x.payload == s.payload; });
        ASSERT_NE(d, decodes.end());
        // The tolerances are one sub-step each, 3.125 Hz and 0.08 s, because a signal between grid
        // positions can be reported at either side.
        EXPECT_NEAR(d->tone_hz, s.tone_hz, 3.125);
        EXPECT_NEAR(d->time_offset_s, reported_time(s.start_s), 0.08);
    }
}

// Samples that are not finite are silence: the slot decodes as with zeros in their places.
TEST(Ft8Decode, SamplesThatAreNotFiniteAreSilence) {
    const std::vector<Ft8Transmission> sent = {{message("CQ K1ABC FN42"), 1'000.0, 0.5, -8.0},
                                               {message("W9XYZ K1ABC -05"), 1'500.0, 0.2, -8.0}};
    const auto s = testkit::spoil_sound(slot(sent, 4), 10'000, 3'001, 40);
    const auto decodes = ft8_decode(s.spoilt);
    EXPECT_EQ(texts(decodes), (std::multiset<std::string>{"CQ K1ABC FN42", "W9XYZ K1ABC -05"}));
    // Comparing with the silenced copy checks the rule itself, and not only that the two messages
    // survived.
    EXPECT_EQ(texts(decodes), texts(ft8_decode(s.silenced)));
}

TEST(Ft8Decode, NineSignalsAtMinus16Decibels) {
    const char* texts_sent[] = {"CQ K1ABC FN42",    "W9XYZ K1ABC -05",  "K1ABC W9XYZ R-12", "CQ DX G4ABC IO91",
                                "G4ABC VK2XY RR73", "VK2XY JA1ZZ 73",   "CQ 123 DL1AB JO62", "JA1ZZ DL1AB R+03",
                                "TNX BOB 73 GL"};
    std::vector<Ft8Transmission> sent;
    // The tones run from 350 to 2,670 Hz, 290 Hz apart. A signal spans eight tones of 6.25 Hz, or
    // 50 Hz, so none overlap and only the low level makes this hard.
    for (int i = 0; i < 9; ++i) sent.push_back({message(texts_sent[i]), 350.0 + 290.0 * i, 0.1 * i, -16.0});
    const auto decodes = ft8_decode(slot(sent, 9));
    EXPECT_EQ(texts(decodes), std::multiset<std::string>(std::begin(texts_sent), std::end(texts_sent)));
}

TEST(Ft8Decode, OneSignalFoundAtNeighbouringPositionsIsReportedOnceAtTheBest) {
    // 1,001 Hz and 0.55 s lie between grid positions, so the signal spreads over neighbouring
    // candidates.
    const auto samples = slot({{message("CQ K1ABC FN42"), 1'001.0, 0.55, 0.0}});
    const auto found = ft8_candidates(ft8_waterfall(samples));
    std::size_t near = 0;
    for (const auto& c : found) {
        const double hz = (32 + c.freq_offset) * 6.25 + c.freq_sub * 3.125;
        // Counts candidates within one bin and one symbol of the signal. The block offset is
        // doubled so that it and the sub-step both count in steps of 0.08 s.
        if (std::abs(hz - 1'001.0) <= 6.25 && std::abs((c.time_offset * 2 + static_cast<int>(c.time_sub)) * 0.08 - reported_time(0.55)) <= 0.16) ++near;
    }
    // Unless at least two candidates belong to the signal, the single decode below would say
    // nothing about merging them.
    EXPECT_GE(near, 2u);
    const auto decodes = ft8_decode(samples);
    ASSERT_EQ(decodes.size(), 1u);
    // The best candidate of the slot is this signal's best position.
    EXPECT_FLOAT_EQ(decodes[0].tone_hz, static_cast<float>((32 + found[0].freq_offset) * 6.25 + found[0].freq_sub * 3.125));
    EXPECT_FLOAT_EQ(decodes[0].time_offset_s,
                    static_cast<float>((found[0].time_offset * 2 + static_cast<int>(found[0].time_sub)) * 0.08));
}

TEST(Ft8Decode, TheEdgesOfTheGrid) {
    struct Case {
        const char* name;
        double tone_hz, start_s;
        float reported_hz, reported_s;
    };
    // The corners follow from the ranges of the search: bin offsets 0 to 440 give 32 x 6.25 = 200
    // Hz up to 472 x 6.25 + 3.125 = 2,953.125 Hz. Block offsets -10 to 19 give -1.6 s up to 19 x
    // 0.16 + 0.08 = 3.12 s.
    const Case cases[] = {
        {"lowest tone, earliest start", 200.0, -1.52, 200.0f, -1.6f},
        {"highest tone, latest start", 2'953.125, 3.2, 2'953.125f, 3.12f},
        {"lowest tone, latest start", 200.0, 3.2, 200.0f, 3.12f},
        {"highest tone, earliest start", 2'953.125, -1.52, 2'953.125f, -1.6f},
    };
    for (const auto& c : cases) {
        const auto decodes = ft8_decode(slot({{message("CQ K1ABC FN42"), c.tone_hz, c.start_s, -5.0}}));
        ASSERT_EQ(decodes.size(), 1u) << c.name;
        EXPECT_FLOAT_EQ(decodes[0].tone_hz, c.reported_hz) << c.name;
        EXPECT_FLOAT_EQ(decodes[0].time_offset_s, c.reported_s) << c.name;
        EXPECT_EQ(decodes[0].payload, message("CQ K1ABC FN42")) << c.name;
        // A message has 77 bits: nine full bytes and five bits of the tenth. The three low bits
        // left over have to be zero, or equal messages would compare as different.
        EXPECT_EQ(decodes[0].payload[9] & 7, 0) << c.name;
    }
}

TEST(Ft8Decode, TheAllZeroCodewordIsNeverReported) {
    // Thirteen spaces of free text pack to 77 zero bits, whose CRC and parity are zero too.
    const Ft8Payload zero = testkit::ft8_pack_free_text("").value();
    // Makes sure that the payload really is all zeros; otherwise the empty result below would
    // prove nothing.
    ASSERT_EQ(zero, Ft8Payload{});
    EXPECT_TRUE(ft8_decode(slot({{zero, 1'000.0, 0.5, 10.0}})).empty());
    // An ordinary free text at the same tone, start and level does decode, so it is the zero
    // codeword that is turned down and not free text or the signal.
    EXPECT_EQ(ft8_decode(slot({{message("TNX BOB 73 GL"), 1'000.0, 0.5, 10.0}})).size(), 1u);
}

TEST(Ft8Decode, DamagedSamplesDecodeNothingFalse) {
    auto samples = slot({{message("CQ K1ABC FN42"), 1'000.0, 0.5, 0.0}});
    samples[50'000] = std::numeric_limits<float>::quiet_NaN();
    samples[90'000] = std::numeric_limits<float>::infinity();
    samples[120'000] = -std::numeric_limits<float>::infinity();
    // The loop also passes with no decodes at all: losing the message to the damage is allowed,
    // reporting another one is not.
    for (const auto& d : ft8_decode(samples)) EXPECT_EQ(d.payload, message("CQ K1ABC FN42"));
    const std::vector<float> all_nan(ft8_slot_samples, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(ft8_decode(all_nan).empty());
}

TEST(Ft8Decode, AnyLengthIsAccepted) {
    // A slot and a half: the signal lies in the first 15 s, the rest is noise.
    auto samples = slot({{message("CQ K1ABC FN42"), 1'500.0, 0.5, -5.0}});
    const auto more = slot({}, 8);
    // Adds 96,000 samples, 7.5 s at 12,800 a second, so the input is longer than ft8_slot_samples.
    samples.insert(samples.end(), more.begin(), more.begin() + 96'000);
    const auto decodes = ft8_decode(samples);
    ASSERT_EQ(decodes.size(), 1u);
    EXPECT_EQ(decodes[0].payload, message("CQ K1ABC FN42"));
}

}  // namespace
}  // namespace bw
