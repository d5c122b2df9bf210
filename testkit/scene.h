#pragma once
// The synthetic air the simulated sticks listen to: emitters on absolute frequencies plus noise,
// rendered as 8-bit I/Q at whatever centre and rate a stick is tuned to. One scene may be heard
// by several sticks on several threads at once: rendering is serialised inside.
#include <complex>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace bw::testkit {

// One transmitter. Amplitudes are in full-scale units: 1.0 reaches the 8-bit clip.
class Emitter {
public:
    virtual ~Emitter() = default;
    // Adds this emitter's signal to out[i] for the times t0 + i / rate (seconds since the scene
    // began), as heard by a receiver centred on centre_hz. Calls come with increasing, contiguous
    // t0 for a given receiver; an emitter may keep state between them, but must stay correct when
    // the centre or the rate changes between calls (a retune). Calls never overlap in time.
    virtual void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) = 0;
    // Whether anything of this emitter falls inside centre_hz ± rate / 2; a receiver skips the
    // emitters it cannot hear (a real tuner filters them out). Emitters that do not know their
    // band leave it true. A direct-sampling receiver also hears the mirror image of the air
    // around 0 Hz, so near 0 Hz an emitter that is heard there may be rendered twice for one t0.
    virtual bool heard(double /*centre_hz*/, double /*rate*/) const { return true; }
};

// An unmodulated carrier at an absolute frequency.
class Carrier final : public Emitter {
public:
    Carrier(double hz, float amplitude) : hz_(hz), amplitude_(amplitude) {}
    void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) override;
    bool heard(double centre_hz, double rate) const override;

private:
    double hz_;
    float amplitude_;
};

// One way a receiver hears the air: centred on centre_hz, or mirrored (the conjugate of the air
// as heard around centre_hz), which is how a real-valued ADC also hears the negative frequencies.
struct Hearing {
    double centre_hz = 0.0;
    bool mirrored = false;
};

class Scene {
public:
    Scene();
    void add(std::shared_ptr<Emitter> emitter);
    // The same for a transmitter on `hz`, which switch_off can then silence.
    void add(std::shared_ptr<Emitter> emitter, double hz);
    // Takes the transmitters added on `hz` off the air for good; gives how many there were.
    std::size_t switch_off(double hz);
    void clear();
    // White Gaussian noise, per component RMS in full-scale units (0 for none).
    void set_noise(float rms);

    // Renders `pairs` interleaved I/Q bytes at the centre and rate for the time t0 onwards:
    // byte = round(127.5 + 127.5 * value), clipped to 0-255. Noise comes from a pre-computed table.
    void render_iq(std::vector<std::uint8_t>& out, std::size_t pairs, double centre_hz, double rate, double t0);
    // The same into out.size() / 2 pairs, the sum of the given hearings plus noise; an odd last
    // byte gets an I value. No hearings: noise alone.
    void render_iq(std::span<std::uint8_t> out, std::span<const Hearing> hearings, double rate, double t0);
    // The same before quantisation.
    void render_complex(std::vector<std::complex<float>>& out, std::size_t pairs, double centre_hz, double rate,
                        double t0);

private:
    void render_locked(std::span<std::complex<float>> out, std::span<const Hearing> hearings, double rate, double t0);
    bool heard_locked(std::size_t i, double centre_hz, double rate) const;

    std::mutex mutex_;
    std::vector<std::shared_ptr<Emitter>> emitters_;
    std::vector<double> emitter_hz_;  // for each emitter its frequency, NaN when not given
    std::vector<float> noise_table_;
    std::size_t noise_pos_ = 0;
    float noise_rms_ = 0.0f;
    std::vector<std::complex<float>> scratch_;  // guarded by mutex_
    std::vector<std::complex<float>> mirror_;   // guarded by mutex_
};

}  // namespace bw::testkit
