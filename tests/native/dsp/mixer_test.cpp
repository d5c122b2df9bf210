/*
 * Compares Mixer and FrequencyShift with plain loops that turn one sample at a time, mostly
 * demanding identical bits. Seeded random input goes through both sides in uneven blocks, and the
 * outputs are appended to vectors that are compared at the end. The phase therefore has to carry
 * across calls, and the reference loops must fold theirs at the same points as the code under
 * test. Mixer has two ways of working, a repeating table or a running phase, and period tells
 * which one an offset and rate selected.
 */
#include "src/dsp/mixer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace bw {
namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// memcmp is stricter than comparing floats: 0.0 and -0.0 differ here although == calls them equal.
// The size test comes first so that memcmp stays within both vectors.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> iq(n);
    for (auto& b : iq) b = static_cast<std::uint8_t>(byte(rng));
    return iq;
}

std::vector<float> random_floats(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto& v : x) v = u(rng);
    return x;
}

// The down-mixer as it was written before it became a block: a table of 576 phases for a whole
// number of turns in 576 pairs, one pair at a time.
struct TableMixer {
    std::array<float, 576> c{}, s{};
    std::size_t p = 0;
    explicit TableMixer(std::size_t turns) {
        for (std::size_t n = 0; n < 576; ++n) {
            // The product is reduced as an integer before the division, so the angle stays within
            // one turn and gathers no error along the table. With 125 turns, n = 5 gives 625 % 576
            // = 49, hence -2π × 49 / 576. The minus sign makes the mixer shift downwards.
            const double phase = -two_pi * static_cast<double>(turns * n % 576) / 576;
            c[n] = static_cast<float>(std::cos(phase));
            s[n] = static_cast<float>(std::sin(phase));
        }
    }
    void process(const std::vector<std::uint8_t>& iq, std::vector<float>& io, std::vector<float>& qo) {
        for (std::size_t k = 0; k < iq.size() / 2; ++k) {
            const float i = (static_cast<float>(iq[2 * k]) - 127.5f) / 127.5f;
            const float q = (static_cast<float>(iq[2 * k + 1]) - 127.5f) / 127.5f;
            io.push_back(i * c[p] - q * s[p]);
            qo.push_back(q * c[p] + i * s[p]);
            // p outlives the call, so the next block goes on at the following table entry;
            // starting at 0 would put a phase jump at the block edge.
            if (++p == 576) p = 0;
        }
    }
};

TEST(Mixer, GivesTheBitsOfThePairByPairTableHoweverTheBlocksAreCut) {
    struct Case {
        const char* name;
        double offset_hz;
        std::size_t turns;  // of 576
    };
    // The turns are the offset over the rate in 576ths: 250,000 / 1,152,000 = 125 / 576. For
    // 450,000 it is 225 / 576 = 25 / 64, which is why that table repeats after 64 pairs.
    const Case cases[] = {
        {"the wanted frequency, 250 kHz", 250'000.0, 125},
        {"200 kHz below it", 50'000.0, 25},
        {"200 kHz above it (a period of 64)", 450'000.0, 225},
    };
    // Odd lengths, a trailing odd byte, and blocks shorter than eight pairs.
    const std::size_t blocks[] = {65'536, 20'003, 3, 14, 1, 0, 8'191, 577 * 2};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mixer mixer(c.offset_hz, 1'152'000.0);
        TableMixer old(c.turns);
        std::vector<float> i, q, want_i, want_q;
        unsigned seed = 1;
        for (std::size_t n : blocks) {
            auto iq = random_bytes(n, seed++);
            mixer.process(iq, i, q);
            // The mixer gets the odd byte and must ignore it, not hold it for the next block:
            // 20,003 bytes count as 10,001 pairs. The reference receives whole pairs only.
            if (n % 2) iq.pop_back();
            old.process(iq, want_i, want_q);
        }
        EXPECT_TRUE(same_bits(i, want_i));
        EXPECT_TRUE(same_bits(q, want_q));
        // The reference counts up to 576 whatever the case, while the mixer counts within its own
        // period. As 64 divides 576, the remainder makes the two positions comparable.
        EXPECT_EQ(mixer.position(), old.p % mixer.period());
    }
}

TEST(Mixer, ATableWhenThePhaseRepeatsSoonElseARunningPhase) {
    struct Case {
        double offset_hz, rate;
        std::size_t period;
    };
    // The period is the denominator of offset / rate in lowest terms: 1,500 / 12,000 = 1 / 8 gives
    // 8, and offset 0 gives 1. 12,345 / 1,152,000 reduces to 823 / 76,800, and there a period of 0
    // reports the running phase.
    const Case cases[] = {
        {250'000.0, 1'152'000.0, 576}, {450'000.0, 1'152'000.0, 64}, {-250'000.0, 1'152'000.0, 576},
        {0.0, 1'152'000.0, 1},         {1'500.0, 12'000.0, 8},       {12'345.0, 1'152'000.0, 0},
        {250'000.5, 1'152'000.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset_hz);
        EXPECT_EQ(Mixer(c.offset_hz, c.rate).period(), c.period);
    }
}

TEST(Mixer, TheRunningPhaseIsTheDoublePrecisionPhaseFoldedAfterEachBlock) {
    const double offset = 12'345.0, rate = 1'152'000.0;
    Mixer mixer(offset, rate);
    double phase = 0.0;
    const double step = -two_pi * offset / rate;
    std::vector<float> i, q, want_i, want_q;
    for (std::size_t n : {20'000u, 7u, 30'001u}) {
        const auto iq = random_bytes(n, static_cast<unsigned>(n));
        mixer.process(iq, i, q);
        for (std::size_t k = 0; k < n / 2; ++k) {
            const float bi = iq_byte_value(iq[2 * k]), bq = iq_byte_value(iq[2 * k + 1]);
            const float c = static_cast<float>(std::cos(phase)), s = static_cast<float>(std::sin(phase));
            want_i.push_back(bi * c - bq * s);
            want_q.push_back(bq * c + bi * s);
            // The phase grows by repeated addition in double. Computing k × step instead would
            // round differently and could change the last bits of the output.
            phase += step;
        }
        // Folded once per block, since folding changes how later additions round. Moving this into
        // the sample loop could break the bit comparison.
        phase = std::fmod(phase, two_pi);
    }
    EXPECT_TRUE(same_bits(i, want_i));
    EXPECT_TRUE(same_bits(q, want_q));
}

TEST(Mixer, ATableAndARunningPhaseAgreeWithinSingleRounding) {
    // 250 kHz from its table against the same offset a hair away, run on its own phase.
    Mixer table(250'000.0, 1'152'000.0), running(250'000.0 + 1e-9, 1'152'000.0);
    // Without this check the comparison could end up setting one table against another and prove
    // nothing about the running phase.
    ASSERT_EQ(running.period(), 0u);
    const auto iq = random_bytes(200'000, 4);
    std::vector<float> a, b, c, d;
    table.process(iq, a, b);
    running.process(iq, c, d);
    for (std::size_t k = 0; k < a.size(); ++k) {
        ASSERT_NEAR(a[k], c[k], 4e-7f) << k;
        ASSERT_NEAR(b[k], d[k], 4e-7f) << k;
    }
}

TEST(Mixer, IntoSpansAndResetStartsAgain) {
    Mixer mixer(250'000.0, 1'152'000.0);
    const auto iq = random_bytes(1'000, 5);
    std::vector<float> i, q;
    mixer.process(iq, i, q);
    mixer.reset();
    std::array<float, 500> si{}, sq{};
    // 1,000 bytes make exactly the 500 pairs the arrays hold. After the reset the same bytes must
    // give the bits of the first run, which shows that the phase went back to its start.
    mixer.process(iq, si, sq);
    EXPECT_EQ(std::memcmp(si.data(), i.data(), sizeof si), 0);
    EXPECT_EQ(std::memcmp(sq.data(), q.data(), sizeof sq), 0);
    EXPECT_EQ(iq_byte_value(0), -1.0f);
    EXPECT_EQ(iq_byte_value(255), 1.0f);
}

// The SSB chain's two shifts as they were written: a running double-precision phase, folded
// after each block.
TEST(FrequencyShift, GivesTheBitsOfTheRunningPhaseLoops) {
    const double step = two_pi * 1'500.0 / 12'000.0;
    FrequencyShift shift = FrequencyShift::for_frequency(-1'500.0, 12'000.0);
    FrequencyShift real = FrequencyShift::for_frequency(700.0, 12'000.0);
    double theta1 = 0.0, theta2 = 0.0;
    std::vector<float> si, sq, y, want_i, want_q, want_y;
    for (std::size_t n : {341u, 342u, 1u, 0u, 5'000u}) {
        // q is three samples longer than i, so the bit comparison also requires the output length
        // to follow i and the surplus to be dropped.
        const auto i = random_floats(n, static_cast<unsigned>(n) + 1),
                   q = random_floats(n + 3, static_cast<unsigned>(n) + 2);
        shift.process(i, q, si, sq);
        real.process_real(i, q, y);
        for (std::size_t k = 0; k < n; ++k) {
            const float c = static_cast<float>(std::cos(theta1)), s = static_cast<float>(std::sin(theta1));
            want_i.push_back(i[k] * c - q[k] * s);
            want_q.push_back(i[k] * s + q[k] * c);
            // The shift was made for -1,500 Hz, so the step of 2π / 8 is taken away for each
            // sample. The real shift below turns the other way, at +700 Hz.
            theta1 += -step;
            const float c2 = static_cast<float>(std::cos(theta2)), s2 = static_cast<float>(std::sin(theta2));
            want_y.push_back(c2 * i[k] - s2 * q[k]);
            theta2 += two_pi * 700.0 / 12'000.0;
        }
        theta1 = std::fmod(theta1, two_pi);
        theta2 = std::fmod(theta2, two_pi);
    }
    EXPECT_TRUE(same_bits(si, want_i));
    EXPECT_TRUE(same_bits(sq, want_q));
    EXPECT_TRUE(same_bits(y, want_y));
    EXPECT_EQ(shift.phase(), theta1);
}

}  // namespace
}  // namespace bw
