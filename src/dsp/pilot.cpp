#include "src/dsp/pilot.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "src/dsp/angle.h"

// Left to itself the compiler packs the four averages into one vector, and the shuffles that
// takes lengthen the chain from one sample to the next, which is what the loop's speed is.
#pragma GCC optimize("no-tree-slp-vectorize")

namespace bw {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;
constexpr float fast_rate = 0.002f;
constexpr float slow_rate = 1.0f / 14'400.0f;
constexpr double frequency_gain = 1.9e-7;
constexpr double phase_gain = 0.00062;
// What one unit of error turns p by, k = 0.00062 + 1.9e-7, and the series' coefficients
// k, k²/2, k³/6, k⁴/24.
constexpr double turn1 = frequency_gain + phase_gain;
constexpr double turn2 = turn1 * turn1 / 2.0;
constexpr double turn3 = turn1 * turn1 * turn1 / 6.0;
constexpr double turn4 = turn1 * turn1 * turn1 * turn1 / 24.0;
// The sine and cosine start again from the library after at most this many samples, so that
// the free step's series stays short (f moves by at most π × 1.9e-7 a sample) and the rotation's
// rounding never builds up.
constexpr std::size_t run_length = 4'096;

// atan t for |t| ≤ 1/8, where a locked loop's error lies: t - t³/3 + t⁵/5, within 7e-8 of it.
inline float small_angle(float t) {
    const float u = t * t;
    return t + (t * u) * (-1.0f / 3.0f + 0.2f * u);
}

}  // namespace

PilotLoop::PilotLoop(double pilot_hz, double rate) : step_(two_pi * pilot_hz / rate) {}

void PilotLoop::reset() {
    phase_ = frequency_ = 0.0;
    fast_i_ = fast_q_ = slow_i_ = slow_q_ = 0.0f;
    locked_ = false;
}

void PilotLoop::process(std::span<const float> multiplex, std::vector<float>& difference) {
    const std::size_t n = multiplex.size();
    const std::size_t first = difference.size();
    difference.resize(first + n);
    float* d = difference.data() + first;

    double p = phase_, f = frequency_;
    float fi = fast_i_, fq = fast_q_, si = slow_i_, sq = slow_q_;
    const double w = step_;
    for (std::size_t from = 0; from < n; from += run_length) {
        const std::size_t to = std::min(n, from + run_length);
        // (C, S) follows (cos p, sin p). The free step w + f is the run's w + f0 turned on by
        // g = f - f0, below 1.3e-3 rad over a run, so a short series gives its cosine and sine to
        // double precision.
        double C = std::cos(p), S = std::sin(p);
        const double f0 = f;
        const double base_c = std::cos(w + f0), base_s = std::sin(w + f0);
        for (std::size_t k = from; k < to; ++k) {
            const float x = multiplex[k];
            const float c = static_cast<float>(C);
            const float s = static_cast<float>(S);
            const float s2 = static_cast<float>(2.0 * S * C);
            d[k] = x * -2.0f * s2;
            fi += (x * c - fi) * fast_rate;
            fq += (-(x * s) - fq) * fast_rate;
            si += (fi - si) * slow_rate;
            sq += (fq - sq) * slow_rate;
            // Near lock the error is small and its angle short to take.
            const bool near = fi > 0.0f && std::abs(fq) <= 0.125f * fi;
            const float e = near ? small_angle(fq / fi) : fast_atan2(fq, fi);

            // Turned by the free step, before the error is known.
            const double g = f - f0, g2 = g * g;
            const double gc = 1.0 + g2 * (-0.5 + g2 * (1.0 / 24.0 - g2 * (1.0 / 720.0)));
            const double gs = g + g * g2 * (-1.0 / 6.0 + g2 * (1.0 / 120.0));
            const double wc = base_c * gc - base_s * gs, ws = base_s * gc + base_c * gs;
            const double rc = C * wc - S * ws, rs = S * wc + C * ws;

            // The loop itself, exactly.
            const double ed = static_cast<double>(e);
            f += ed * frequency_gain;
            p = p + (ed * phase_gain + (f + w));
            // Past 2π every 15 or 16 samples: without a branch, whose misses would stall the loop.
            p -= two_pi * static_cast<double>(p > two_pi);

            // Turned by the error's share ε = e × (0.00062 + 1.9e-7): (rc, rs) × (cos ε, sin ε) as
            // polynomials in e whose coefficients were ready before e, so that only the last steps
            // wait for it. Near lock |ε| < 8e-5 and cos ε = 1 - ε²/2, sin ε = ε hold within 1e-13
            // (the terms dropped come and go with the error's sign); elsewhere |ε| ≤ 2e-3 and the
            // series run to ε⁴, the rest below 3e-16.
            const double e2 = ed * ed;
            if (near) {
                C = (rc - (rs * turn1) * ed) - (rc * turn2) * e2;
                S = (rs + (rc * turn1) * ed) - (rs * turn2) * e2;
            } else {
                const double a1 = -rs * turn1, a2 = -rc * turn2, a3 = rs * turn3, a4 = rc * turn4;
                const double b1 = rc * turn1, b2 = -rs * turn2, b3 = -rc * turn3, b4 = rs * turn4;
                C = (rc + a1 * ed) + e2 * ((a2 + a3 * ed) + a4 * e2);
                S = (rs + b1 * ed) + e2 * ((b2 + b3 * ed) + b4 * e2);
            }
        }
    }
    phase_ = p;
    frequency_ = f;
    fast_i_ = fi;
    fast_q_ = fq;
    slow_i_ = si;
    slow_q_ = sq;

    const float amplitude = std::sqrt(si * si + sq * sq);
    const float angle = std::atan2(sq, si);
    if (locked_)
        locked_ = 2.0f * amplitude > 0.01f && std::abs(angle) < 0.8f;
    else
        locked_ = 2.0f * amplitude > 0.02f && std::abs(angle) < 0.3f;
}

}  // namespace bw
