/*
 * Checks the oscillator in each of its wrapping modes against a reference loop that writes out the
 * same arithmetic. The run helper drives an oscillator through a list of block sizes and gathers
 * cosine and sine, so a fault in carrying the phase over a block edge shows up as differing bits.
 * What separates the modes is when the phase is corrected: after a block, after every sample, by
 * table index, or by rescaling a phasor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

#include "src/dsp/mixer.h"

namespace bw {
namespace {

// Compares object bytes, so it also tells 0.0 from -0.0; the template lets float and double
// oscillators share it.
template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// Runs an oscillator over blocks of these sizes, collecting cos and sin.
template <class Osc, class Out>
void run(Osc& nco, const std::vector<std::size_t>& blocks, std::vector<Out>& c, std::vector<Out>& s) {
    // The vectors are grown before the spans are taken, because a resize may move their storage
    // and leave an earlier span dangling.
    for (const std::size_t n : blocks) {
        const std::size_t first = c.size();
        c.resize(first + n);
        s.resize(first + n);
        nco.process(n, std::span(c).subspan(first), std::span(s).subspan(first));
    }
}

// 15,802 samples in all, from a block of one sample to one of 10,000.
const std::vector<std::size_t> uneven_blocks = {1, 1'365, 7, 4'096, 333, 10'000};

TEST(Nco, EachBlockFoldsTheDoublePhaseWithFmodAfterEveryBlock) {
    const double step = -2.0 * std::numbers::pi * 700.0 / 48'000.0;
    Nco nco(step);
    std::vector<float> c, s;
    run(nco, uneven_blocks, c, s);

    std::vector<float> want_c, want_s;
    double phase = 0.0;
    for (const std::size_t n : uneven_blocks) {
        for (std::size_t k = 0; k < n; ++k) {
            want_c.push_back(static_cast<float>(std::cos(phase)));
            want_s.push_back(static_cast<float>(std::sin(phase)));
            phase += step;
        }
        // The fold belongs to the block edge: the rounding of later additions depends on the
        // phase's size, so these sizes must match those given to run.
        phase = std::fmod(phase, 2.0 * std::numbers::pi);
    }
    EXPECT_TRUE(same_bits(c, want_c));
    EXPECT_TRUE(same_bits(s, want_s));
    EXPECT_EQ(nco.phase(), phase);
}

// The phase folded with fmod after every single step, whichever way it turns and at either
// precision: the results must not depend on where the blocks begin.
template <class Phase>
void check_each_sample(Phase step) {
    BasicNco<Phase, Phase, NcoWrap::EachSample> nco(step);
    std::vector<Phase> c, s;
    run(nco, uneven_blocks, c, s);

    std::vector<Phase> want_c, want_s;
    Phase phase = 0;
    // The turn is rounded to Phase first, so the float case folds by the float nearest 2π and not
    // by the double.
    const auto turn = static_cast<Phase>(2.0 * std::numbers::pi);
    for (std::size_t k = 0; k < c.size(); ++k) {
        want_c.push_back(std::cos(phase));
        want_s.push_back(std::sin(phase));
        phase = std::fmod(phase + step, turn);
    }
    EXPECT_TRUE(same_bits(c, want_c)) << step;
    EXPECT_TRUE(same_bits(s, want_s)) << step;

    // One block of the full length must repeat the uneven run, as this mode corrects the phase
    // without regard to block edges.
    BasicNco<Phase, Phase, NcoWrap::EachSample> whole(step);
    std::vector<Phase> c1, s1;
    run(whole, {c.size()}, c1, s1);
    EXPECT_TRUE(same_bits(c, c1));
}

TEST(Nco, EachSampleIsTheFmodOfEveryStepAtEitherPrecision) {
    check_each_sample<float>(2.0f * 3.14159265f * 1'200.0f / 48'000.0f);
    check_each_sample<float>(2.0f * 3.14159265f * 2'200.0f / 48'000.0f);
    check_each_sample<double>(-2.0 * std::numbers::pi * 1'900.0 / 24'000.0);
    check_each_sample<double>(13089.969389957472 / 44'100.0);
}

TEST(Nco, ATableStepsByAnExactFractionOfATurn) {
    auto nco = BasicNco<double, double, NcoWrap::Table>::turning(25, 576);
    std::vector<double> c, s;
    run(nco, uneven_blocks, c, s);
    for (std::size_t k = 0; k < c.size(); ++k) {
        // Reducing 25k as an integer keeps the angle exact up to the final division: k = 24 gives
        // 600 % 576 = 24, one turn and 24 / 576.
        const double phase = 2.0 * std::numbers::pi * static_cast<double>((25 * k) % 576) / 576.0;
        ASSERT_EQ(c[k], std::cos(phase)) << k;
        ASSERT_EQ(s[k], std::sin(phase)) << k;
    }
    // A whole number of turns later it is back at 0.
    EXPECT_EQ(c[576], 1.0);
    EXPECT_EQ(s[576], 0.0);
    nco.reset();
    double c0, s0;
    nco.next(c0, s0);
    EXPECT_EQ(c0, 1.0);
}

TEST(Nco, APhasorTurnsByItsRotationAndIsMadeUnitAfterEachBlock) {
    const double step = -2.0 * std::numbers::pi * 57'000.0 / 288'000.0;
    auto nco = BasicNco<double, double, NcoWrap::Phasor>::phasor(step);
    std::vector<double> c, s;
    run(nco, uneven_blocks, c, s);

    std::vector<double> want_c, want_s;
    std::complex<double> phasor{1.0, 0.0};
    const std::complex<double> rotation{std::cos(step), std::sin(step)};
    for (const std::size_t n : uneven_blocks) {
        for (std::size_t k = 0; k < n; ++k) {
            want_c.push_back(phasor.real());
            want_s.push_back(phasor.imag());
            phasor *= rotation;
        }
        // Repeated multiplication lets the length drift from 1 by rounding. Dividing by it
        // restores the length and leaves the angle alone, up to rounding.
        phasor /= std::abs(phasor);
    }
    EXPECT_TRUE(same_bits(c, want_c));
    EXPECT_TRUE(same_bits(s, want_s));
    // And it stays on the circle it is meant to follow.
    const double last = static_cast<double>(c.size() - 1) * step;
    EXPECT_NEAR(c.back(), std::cos(last), 1e-9);
    EXPECT_NEAR(s.back(), std::sin(last), 1e-9);
}

TEST(Nco, CarriesOnFromAKeptPhase) {
    const double step = 0.3;
    Nco a(step);
    std::vector<float> c, s;
    run(a, {100, 37}, c, s);

    Nco first(step);
    std::vector<float> c1, s1;
    run(first, {100}, c1, s1);
    Nco second(step);
    // The phase is read after the 100-sample block has been finished, so second starts where a's
    // own second block of 37 does.
    second.set_phase(first.phase());
    run(second, {37}, c1, s1);
    EXPECT_TRUE(same_bits(c, c1));
    EXPECT_TRUE(same_bits(s, s1));
}

}  // namespace
}  // namespace bw
