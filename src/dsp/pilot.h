#pragma once
// The 19 kHz pilot of an FM stereo broadcast, followed by a phase-locked loop on the multiplex,
// with the 38 kHz subcarrier that carries the difference signal taken from the loop's phase.
#include <span>
#include <vector>

namespace bw {

// Per multiplex sample x, with the phase p and frequency f of the loop in double precision:
//   the difference sample x × -2 × sin 2p (the 38 kHz product);
//   fast averages (fI, fQ) += ((x cos p, -x sin p) - (fI, fQ)) × 0.002, slow averages
//   (sI, sQ) += ((fI, fQ) - (sI, sQ)) × 1/14,400, all in single precision;
//   the error e = atan2(fQ, fI); f += e × 1.9e-7; p += e × 0.00062 + (f + 2π × pilot / rate),
//   less 2π once past it.
// Once per block the lock is decided from the slow averages: A = √(sI² + sQ²), φ = atan2(sQ, sI);
// a lock holds while 2A > 0.01 and |φ| < 0.8, and is taken when 2A > 0.02 and |φ| < 0.3.
//
// The sine and cosine of p come from the library only at the start of each block; after
// that a rotation in double precision carries them on step by step by the angle p moved (the
// free step 2π × pilot / rate + f from a short series, the error's share e × (0.00062 +
// 1.9e-7) from another), and the error's angle comes from `fast_atan2`, or near lock from a
// shorter series. Against a loop that takes all three from the library every sample, the phase
// stays within 3e-7 rad while locked (1e-6 rad while it wanders without a pilot, where nothing
// pulls the two together), the lock decisions are the same and the difference samples are
// within 1e-5; a test holds it to that.
class PilotLoop {
public:
    PilotLoop(double pilot_hz, double rate);

    // Runs the loop over the block, appends one difference sample per input, then decides the lock.
    void process(std::span<const float> multiplex, std::vector<float>& difference);
    void reset();

    bool locked() const { return locked_; }
    double phase() const { return phase_; }
    double frequency() const { return frequency_; }

private:
    double step_;
    double phase_ = 0.0, frequency_ = 0.0;
    float fast_i_ = 0.0f, fast_q_ = 0.0f, slow_i_ = 0.0f, slow_q_ = 0.0f;
    bool locked_ = false;
};

}  // namespace bw
