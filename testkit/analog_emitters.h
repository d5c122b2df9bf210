#pragma once
// Analog transmitters for the scene: narrow and wide FM (with a way to add subcarriers and
// sub-audible tones to the modulating signal), wide FM stereo as broadcast, AM, upper and lower
// sideband tones and a keyed CW carrier. Each sits on an absolute frequency with an amplitude
// in full-scale units, so Scene::render_iq gives them at the stick's 8-bit quantisation.
#include <functional>
#include <memory>
#include <vector>

#include "testkit/scene.h"

namespace bw::testkit {

// A modulating signal as a function of the scene's time in seconds.
using Signal = std::function<float(double t)>;

// amplitude × sin(2π × hz × t).
Signal tone(double hz, float amplitude = 1.0f);
// The sum of the signals that are set.
Signal sum(std::vector<Signal> parts);

// The broadcast stereo multiplex, full deviation at ±1: 0.45 (L + R) + 0.45 (L − R) sin(2ωt)
// + pilot sin(ωt) with ω = 2π × 19 kHz: a sine pilot and the 38 kHz subcarrier locked to it.
Signal stereo_multiplex(Signal left, Signal right, float pilot = 0.09f);

// Frequency modulation: the frequency is hz + deviation × (program(t) + the added components).
class FmEmitter final : public Emitter {
public:
    FmEmitter(double hz, float amplitude, double deviation_hz, Signal program);
    // Adds a component to the modulating signal (an RDS subcarrier, a squelch tone).
    void add_component(Signal component);
    void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) override;

private:
    double hz_;
    float amplitude_;
    double deviation_;
    std::vector<Signal> parts_;
    double modulation_phase_ = 0.0;  // radians, integrated sample by sample
};

// Narrow FM carrying a tone, 3 kHz deviation unless given.
std::shared_ptr<FmEmitter> narrow_fm_tone(double hz, float amplitude, double tone_hz, double deviation_hz = 3'000.0);
// Wide FM (75 kHz deviation at ±1) carrying a mono tone at `level` of full deviation, no pilot.
std::shared_ptr<FmEmitter> wide_fm_tone(double hz, float amplitude, double tone_hz, float level = 0.9f);
// Wide FM stereo as broadcast.
std::shared_ptr<FmEmitter> wide_fm_stereo(double hz, float amplitude, Signal left, Signal right, float pilot = 0.09f);

// A frequency drift of a transmitter in Hz as a function of the scene's time in seconds, such as
// the Doppler shift of a satellite passing over.
using Drift = std::function<double(double t)>;

// Narrow FM of a recorded mono sound at `sound_rate` (linearly interpolated), sent from start_s
// on and, when every_s is above 0, again every every_s seconds; the carrier alone between. With a
// drift the carrier sits at hz + drift(t): the drift is read at the start and the end of each
// rendered stretch and followed in a straight line between, so it may be costly to compute.
class SoundFmEmitter final : public Emitter {
public:
    struct Options {
        double deviation_hz = 3'000.0;
        double sound_rate = 48'000.0;
        double start_s = 0.0;
        double every_s = 0.0;
        Drift drift;
        double widest_drift_hz = 20'000.0;  // how far the drift may take the carrier from hz
    };
    SoundFmEmitter(double hz, float amplitude, std::vector<float> sound, Options options);
    void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) override;
    bool heard(double centre_hz, double rate) const override;

private:
    double hz_;
    float amplitude_;
    std::vector<float> sound_;
    Options options_;
    double drift_phase_ = 0.0;       // radians of the drift, integrated sample by sample
    double modulation_phase_ = 0.0;  // radians
};

// Narrow FM of a 48,000-a-second sound at a fixed frequency, 3 kHz deviation at full scale.
std::shared_ptr<SoundFmEmitter> narrow_fm_sound(double hz, float amplitude, std::vector<float> sound,
                                                double start_s = 0.0, double every_s = 0.0);
// The same with the carrier at hz + drift(t).
std::shared_ptr<SoundFmEmitter> drifting_fm_sound(double hz, float amplitude, std::vector<float> sound, Drift drift,
                                                  double start_s = 0.0, double every_s = 0.0);

// Amplitude modulation: amplitude × (1 + depth × program(t)).
class AmEmitter final : public Emitter {
public:
    AmEmitter(double hz, float amplitude, Signal program, float depth = 0.8f);
    void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) override;

private:
    double hz_;
    float amplitude_;
    Signal program_;
    float depth_;
};

// Single sideband with a suppressed carrier at the dial frequency: each audio tone appears at
// dial + tone (upper) or dial − tone (lower), the amplitude shared among the tones.
class SsbEmitter final : public Emitter {
public:
    enum class Side { Upper, Lower };
    SsbEmitter(double dial_hz, float amplitude, std::vector<double> tones_hz, Side side);
    void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) override;

private:
    std::vector<Carrier> carriers_;
};

// A carrier switched by `key_down(t)`, with 5 ms ramps so its keying clicks stay narrow.
class CwEmitter final : public Emitter {
public:
    explicit CwEmitter(double hz, float amplitude, std::function<bool(double t)> key_down = {});
    void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) override;

private:
    double hz_;
    float amplitude_;
    std::function<bool(double)> key_down_;
    float envelope_ = 0.0f;
};

// Keying that repeats on_s seconds down, off_s seconds up.
std::function<bool(double t)> on_off_keying(double on_s, double off_s);

// The per-component noise RMS (for Scene::set_noise) that puts a signal of this amplitude at
// snr_db in the given bandwidth at the rate.
float noise_rms_for_snr(float amplitude, double snr_db, double bandwidth_hz, double rate);

}  // namespace bw::testkit
