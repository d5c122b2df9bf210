#pragma once
// The synthetic air the simulated sticks listen to: emitters on absolute frequencies plus noise,
// rendered as 8-bit I/Q at whatever centre and rate a stick is tuned to.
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
    // the centre or the rate changes between calls (a retune).
    virtual void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) = 0;
};

// An unmodulated carrier at an absolute frequency.
class Carrier final : public Emitter {
public:
    Carrier(double hz, float amplitude) : hz_(hz), amplitude_(amplitude) {}
    void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) override;

private:
    double hz_;
    float amplitude_;
};

class Scene {
public:
    Scene();
    void add(std::shared_ptr<Emitter> emitter);
    void clear();
    // White Gaussian noise, per component RMS in full-scale units (0 for none).
    void set_noise(float rms);

    // Renders `pairs` interleaved I/Q bytes at the centre and rate for the time t0 onwards:
    // byte = round(127.5 + 127.5 * value), clipped to 0-255. Noise comes from a pre-computed table.
    void render_iq(std::vector<std::uint8_t>& out, std::size_t pairs, double centre_hz, double rate, double t0);
    // The same before quantisation.
    void render_complex(std::vector<std::complex<float>>& out, std::size_t pairs, double centre_hz, double rate,
                        double t0);

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<Emitter>> emitters_;
    std::vector<float> noise_table_;
    std::size_t noise_pos_ = 0;
    float noise_rms_ = 0.0f;
    std::vector<std::complex<float>> scratch_;
};

}  // namespace bw::testkit
