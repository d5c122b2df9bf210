#include "src/dsp/pilot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace bw {
namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// The loop as it ran before it had its own block: sine and cosine of the phase and the
// error's angle from the library every sample, in the same order of operations.
struct ExactPilotLoop {
    double p = 0.0, f = 0.0;
    float fi = 0.0f, fq = 0.0f, si = 0.0f, sq = 0.0f;
    bool locked = false;

    void process(const std::vector<float>& multiplex, std::vector<float>& difference, std::vector<double>& phases) {
        for (float x : multiplex) {
            const double sd = std::sin(p), cd = std::cos(p);
            const float s = static_cast<float>(sd);
            const float c = static_cast<float>(cd);
            const float s2 = static_cast<float>(2.0 * sd * cd);
            difference.push_back(x * -2.0f * s2);
            fi += (x * c - fi) * 0.002f;
            fq += (-(x * s) - fq) * 0.002f;
            si += (fi - si) * (1.0f / 14'400.0f);
            sq += (fq - sq) * (1.0f / 14'400.0f);
            const float e = std::atan2(fq, fi);
            f += static_cast<double>(e) * 1.9e-7;
            p = p + (static_cast<double>(e) * 0.00062 + (f + 0.41451569734865323));
            if (p > two_pi) p -= two_pi;
            phases.push_back(p);
        }
        const float amplitude = std::sqrt(si * si + sq * sq);
        const float angle = std::atan2(sq, si);
        if (locked)
            locked = 2.0f * amplitude > 0.01f && std::abs(angle) < 0.8f;
        else
            locked = 2.0f * amplitude > 0.02f && std::abs(angle) < 0.3f;
    }
};

// A broadcast multiplex at 288,000 a second: sum and difference tones, a 38 kHz subcarrier
// and a pilot of the given level at 19 kHz + offset, and noise.
std::vector<float> multiplex(std::size_t n, float pilot, double offset_hz, float noise, unsigned seed,
                             double t0 = 0.0) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0.0f, noise);
    std::vector<float> x(n);
    const double w = two_pi * (19'000.0 + offset_hz);
    for (std::size_t k = 0; k < n; ++k) {
        const double t = t0 + static_cast<double>(k) / 288'000.0;
        const double left = 0.5 * std::sin(two_pi * 1'000.0 * t);
        const double right = 0.4 * std::sin(two_pi * 400.0 * t + 0.7);
        x[k] = static_cast<float>(0.45 * (left + right) + 0.45 * (left - right) * std::sin(2.0 * w * t + 0.4) +
                                  pilot * std::sin(w * t + 0.2)) +
               (noise > 0.0f ? g(rng) : 0.0f);
    }
    return x;
}

// The wrapped difference of two phases.
double phase_gap(double a, double b) { return std::abs(std::remainder(a - b, two_pi)); }

TEST(PilotLoop, FollowsTheDoublePrecisionLoop) {
    struct Case {
        const char* name;
        float pilot;
        double offset_hz;
        float noise;
        std::size_t block;
        bool locks;
        double phase_bound;  // rad
    };
    const Case cases[] = {
        // Locked, the loop pulls both phases back together: within 1.2e-7 rad.
        {"broadcast stereo", 0.09f, 0.0, 0.01f, 8'192, true, 3e-7},
        {"pilot 2 Hz high, odd blocks", 0.09f, 2.0, 0.01f, 5'001, true, 3e-7},
        {"pilot 3 Hz low, small blocks", 0.09f, -3.0, 0.02f, 720, true, 3e-7},
        {"weak pilot in noise", 0.03f, 0.0, 0.1f, 8'192, true, 3e-7},
        {"the whole 1.1 s in one call", 0.09f, 1.0, 0.01f, 40 * 8'192, true, 3e-7},
        // Without a pilot nothing pulls them together, and they drift apart slowly (4.4e-7 rad
        // after these 1.1 s); the difference signal is not heard then.
        {"no pilot: the loop wanders", 0.0f, 0.0, 0.05f, 8'192, false, 1e-6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto x = multiplex(40 * 8'192, c.pilot, c.offset_hz, c.noise, 3);
        PilotLoop loop(19'000.0, 288'000.0);
        ExactPilotLoop exact;
        std::vector<float> diff, want;
        std::vector<double> phases;
        double worst_phase = 0.0, worst_frequency = 0.0;
        float worst_difference = 0.0f;
        for (std::size_t at = 0; at < x.size(); at += c.block) {
            const std::vector<float> block(x.begin() + at, x.begin() + std::min(x.size(), at + c.block));
            diff.clear();
            want.clear();
            phases.clear();
            loop.process(block, diff);
            exact.process(block, want, phases);
            ASSERT_EQ(diff.size(), block.size());
            for (std::size_t k = 0; k < diff.size(); ++k)
                worst_difference = std::max(worst_difference, std::abs(diff[k] - want[k]));
            worst_phase = std::max(worst_phase, phase_gap(loop.phase(), exact.p));
            worst_frequency = std::max(worst_frequency, std::abs(loop.frequency() - exact.f));
            EXPECT_EQ(loop.locked(), exact.locked) << at;
        }
        EXPECT_EQ(loop.locked(), c.locks);
        EXPECT_LT(worst_phase, c.phase_bound);
        EXPECT_LT(worst_frequency, 1e-9);
        EXPECT_LT(worst_difference, 1e-5f);
    }
}

}  // namespace
}  // namespace bw
