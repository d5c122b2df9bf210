/*
 * Adds analog transmissions to a buffer of complex samples; the render methods written out here
 * add to what is already there, so emitters can overlap. Modulating signals are closures over the
 * scene's time, called once per sample. Each call takes the carrier phase afresh from absolute
 * time, but the FM modulation phase, the drift phase and the CW envelope carry over from the
 * previous call. Those emitters therefore need their stretches in time order and without gaps to
 * stay continuous, while AM keeps no state.
 */
#include "testkit/analog_emitters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bw::testkit {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// The carrier's phase at t0 as heard at centre_hz, reduced to one turn so large times keep
// their precision.
double start_phase(double offset_hz, double t0) { return std::fmod(offset_hz * t0, 1.0) * two_pi; }

}  // namespace

Signal tone(double hz, float amplitude) {
    return [hz, amplitude](double t) {
        // Whole cycles are removed before the sine to keep precision at large times: 1,000 Hz at
        // 0.25025 s is 250.25 cycles, which leaves 0.25 and gives the peak.
        return amplitude * static_cast<float>(std::sin(two_pi * std::fmod(hz * t, 1.0)));
    };
}

// Unset signals are skipped because calling an empty std::function throws. The result is not
// limited, so two full-scale parts can reach ±2.
Signal sum(std::vector<Signal> parts) {
    return [parts = std::move(parts)](double t) {
        float v = 0.0f;
        for (const auto& p : parts)
            if (p) v += p(t);
        return v;
    };
}

Signal stereo_multiplex(Signal left, Signal right, float pilot) {
    return [left = std::move(left), right = std::move(right), pilot](double t) {
        const float l = left ? left(t) : 0.0f;
        const float r = right ? right(t) : 0.0f;
        // Pilot and subcarrier both come from this one angle, which locks the 38 kHz to twice the
        // pilot. With left and right both at 1 the difference vanishes and the peak is 0.9 + 0.09
        // = 0.99.
        const double a = two_pi * std::fmod(19'000.0 * t, 1.0);
        return 0.45f * (l + r) + 0.45f * (l - r) * static_cast<float>(std::sin(2.0 * a)) +
               pilot * static_cast<float>(std::sin(a));
    };
}

FmEmitter::FmEmitter(double hz, float amplitude, double deviation_hz, Signal program)
    : hz_(hz), amplitude_(amplitude), deviation_(deviation_hz) {
    // The program is simply the first part; an empty one is skipped in render, which leaves a bare
    // carrier unless components are added.
    parts_.push_back(std::move(program));
}

// The component shares the program's scale: at 75 kHz deviation one of amplitude 0.05 adds up to
// 3,750 Hz of swing.
void FmEmitter::add_component(Signal component) { parts_.push_back(std::move(component)); }

void FmEmitter::render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) {
    const double offset = hz_ - centre_hz;
    double carrier = start_phase(offset, t0);
    const double carrier_step = two_pi * offset / rate;
    // Radians of phase per sample for a modulating value of 1: 75 kHz deviation at 2,400,000
    // samples a second gives 2π / 32, about 0.196.
    const double per_unit = two_pi * deviation_ / rate;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = t0 + static_cast<double>(i) / rate;
        float m = 0.0f;
        for (const auto& p : parts_)
            if (p) m += p(t);
        const double phase = carrier + modulation_phase_;
        out[i] += std::complex<float>(amplitude_ * static_cast<float>(std::cos(phase)),
                                      amplitude_ * static_cast<float>(std::sin(phase)));
        // Frequency is the slope of phase, so the modulation is summed up rather than applied
        // directly. The sum stays in the member, so the next call goes on without a phase jump.
        modulation_phase_ = std::fmod(modulation_phase_ + per_unit * m, two_pi);
        carrier += carrier_step;
        // One subtraction is enough as long as a step is at most one turn, that is, the offset is
        // no larger than the rate.
        if (carrier > two_pi) carrier -= two_pi;
        if (carrier < -two_pi) carrier += two_pi;
    }
}

std::shared_ptr<FmEmitter> narrow_fm_tone(double hz, float amplitude, double tone_hz, double deviation_hz) {
    return std::make_shared<FmEmitter>(hz, amplitude, deviation_hz, tone(tone_hz));
}

std::shared_ptr<FmEmitter> wide_fm_tone(double hz, float amplitude, double tone_hz, float level) {
    // The level scales the tone and not the deviation, so 0.9 swings the carrier by 67.5 kHz.
    return std::make_shared<FmEmitter>(hz, amplitude, 75'000.0, tone(tone_hz, level));
}

std::shared_ptr<FmEmitter> wide_fm_stereo(double hz, float amplitude, Signal left, Signal right, float pilot) {
    return std::make_shared<FmEmitter>(hz, amplitude, 75'000.0, stereo_multiplex(std::move(left), std::move(right), pilot));
}

SoundFmEmitter::SoundFmEmitter(double hz, float amplitude, std::vector<float> sound, Options options)
    : hz_(hz), amplitude_(amplitude), sound_(std::move(sound)), options_(std::move(options)) {}

void SoundFmEmitter::render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) {
    // Both the length in seconds and the rate are divisors below.
    if (out.empty() || rate <= 0.0) return;
    const double offset = hz_ - centre_hz;
    double carrier = start_phase(offset, t0);
    const double carrier_step = two_pi * offset / rate;
    const double per_unit = two_pi * options_.deviation_hz / rate;
    const double seconds = static_cast<double>(out.size()) / rate;
    const double drift_start = options_.drift ? options_.drift(t0) : 0.0;
    // The drift is called just twice per stretch. A fall from 1,000 to 990 Hz over 0.1 s gives a
    // slope of −100 Hz per second, and a following stretch starts from the value where this one
    // ended.
    const double drift_slope = options_.drift ? (options_.drift(t0 + seconds) - drift_start) / seconds : 0.0;
    // Interpolation reads sample k + 1, so the position must stay below the last index. Converting
    // to double before subtracting makes an empty sound give −1, which no position passes.
    const double last = static_cast<double>(sound_.size()) - 1.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = t0 + static_cast<double>(i) / rate;
        double since = t - options_.start_s;
        // With start 2 s and a period of 10 s, time 25 s is 23 s after the start and so 3 s into a
        // repeat. Times before the start stay negative and are silent. A sound longer than the
        // period is cut off by its next repeat.
        if (options_.every_s > 0.0 && since > 0.0) since = std::fmod(since, options_.every_s);
        const double pos = since * options_.sound_rate;
        float m = 0.0f;
        if (pos >= 0.0 && pos < last) {
            const auto k = static_cast<std::size_t>(pos);
            const double f = pos - static_cast<double>(k);
            // Position 10.25 mixes 0.75 of sample 10 with 0.25 of sample 11.
            m = static_cast<float>(sound_[k] * (1.0 - f) + sound_[k + 1] * f);
        }
        out[i] += std::polar(amplitude_, static_cast<float>(carrier + drift_phase_ + modulation_phase_));
        modulation_phase_ = std::fmod(modulation_phase_ + per_unit * m, two_pi);
        // The drifting frequency changes with time, so its phase has to be summed sample by
        // sample; multiplying the current drift by t would give the wrong frequency.
        drift_phase_ = std::fmod(drift_phase_ + two_pi * (drift_start + drift_slope * (t - t0)) / rate, two_pi);
        carrier = std::fmod(carrier + carrier_step, two_pi);
    }
}

bool SoundFmEmitter::heard(double centre_hz, double rate) const {
    // The reach counts only when a drift is set, although widest_drift_hz has a default. At
    // 2,400,000 samples a second the limit is then 1.22 MHz from the centre instead of 1.2 MHz.
    // Render does not hold the drift to this width.
    const double reach = options_.drift ? options_.widest_drift_hz : 0.0;
    return std::fabs(hz_ - centre_hz) < rate / 2.0 + reach;
}

std::shared_ptr<SoundFmEmitter> narrow_fm_sound(double hz, float amplitude, std::vector<float> sound, double start_s,
                                                double every_s) {
    SoundFmEmitter::Options options;
    options.start_s = start_s;
    options.every_s = every_s;
    return std::make_shared<SoundFmEmitter>(hz, amplitude, std::move(sound), std::move(options));
}

std::shared_ptr<SoundFmEmitter> drifting_fm_sound(double hz, float amplitude, std::vector<float> sound, Drift drift,
                                                  double start_s, double every_s) {
    SoundFmEmitter::Options options;
    options.start_s = start_s;
    options.every_s = every_s;
    options.drift = std::move(drift);
    return std::make_shared<SoundFmEmitter>(hz, amplitude, std::move(sound), std::move(options));
}

AmEmitter::AmEmitter(double hz, float amplitude, Signal program, float depth)
    : hz_(hz), amplitude_(amplitude), program_(std::move(program)), depth_(depth) {}

void AmEmitter::render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) {
    const double offset = hz_ - centre_hz;
    double phase = start_phase(offset, t0);
    const double step = two_pi * offset / rate;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = t0 + static_cast<double>(i) / rate;
        // An unset program leaves the plain carrier. At depth 0.8 a program of ±1 moves the
        // envelope between 0.2 and 1.8 times the amplitude.
        const float a = amplitude_ * (1.0f + depth_ * (program_ ? program_(t) : 0.0f));
        out[i] += std::complex<float>(a * static_cast<float>(std::cos(phase)), a * static_cast<float>(std::sin(phase)));
        phase += step;
        if (phase > two_pi) phase -= two_pi;
        if (phase < -two_pi) phase += two_pi;
    }
}

SsbEmitter::SsbEmitter(double dial_hz, float amplitude, std::vector<double> tones_hz, Side side) {
    // Sharing keeps the peak of all tones together within the amplitude: two tones at 0.2 get 0.1
    // each. An empty list gives no carriers and must not reach the division.
    const float each = tones_hz.empty() ? 0.0f : amplitude / static_cast<float>(tones_hz.size());
    // For a dial of 14,200,000 Hz a 700 Hz tone lands on 14,200,700 (upper) or 14,199,300 (lower).
    for (double f : tones_hz) carriers_.emplace_back(side == Side::Upper ? dial_hz + f : dial_hz - f, each);
}

void SsbEmitter::render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) {
    for (auto& c : carriers_) c.render(out, centre_hz, rate, t0);
}

CwEmitter::CwEmitter(double hz, float amplitude, std::function<bool(double)> key_down)
    : hz_(hz), amplitude_(amplitude), key_down_(std::move(key_down)) {}

void CwEmitter::render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) {
    const double offset = hz_ - centre_hz;
    double phase = start_phase(offset, t0);
    const double step = two_pi * offset / rate;
    // The envelope's change per sample for a full swing in 5 ms: at 48,000 samples a second that
    // is 240 samples, so 1/240 each.
    const float ramp = static_cast<float>(1.0 / (0.005 * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = t0 + static_cast<double>(i) / rate;
        // Without a key function the carrier stays on after its first ramp.
        const bool down = !key_down_ || key_down_(t);
        // The envelope moves towards its target and keeps its value between calls, so a ramp can
        // span two of them. A key press of 2 ms reaches only 0.4 before it falls again.
        envelope_ = down ? std::min(envelope_ + ramp, 1.0f) : std::max(envelope_ - ramp, 0.0f);
        const float a = amplitude_ * envelope_;
        out[i] += std::complex<float>(a * static_cast<float>(std::cos(phase)), a * static_cast<float>(std::sin(phase)));
        phase += step;
        if (phase > two_pi) phase -= two_pi;
        if (phase < -two_pi) phase += two_pi;
    }
}

std::function<bool(double)> on_off_keying(double on_s, double off_s) {
    // With 0.1 s on and 0.2 s off, 0.35 s is 0.05 s into the second cycle and so down; 0.25 s is
    // up.
    return [on_s, off_s](double t) { return std::fmod(t, on_s + off_s) < on_s; };
}

float noise_rms_for_snr(float amplitude, double snr_db, double bandwidth_hz, double rate) {
    // Signal power A²; complex noise of σ² per component spreads 2σ² evenly over the rate.
    const double a = amplitude;
    // For amplitude 0.1 and 10 dB in 12.5 kHz at a rate of 2,400,000, this is 0.1 × sqrt(96 / 10),
    // about 0.31. The noise is larger than the signal because it covers the whole rate, while only
    // the share inside the bandwidth counts.
    return static_cast<float>(a * std::sqrt(rate / (2.0 * bandwidth_hz * std::pow(10.0, snr_db / 10.0))));
}

}  // namespace bw::testkit
