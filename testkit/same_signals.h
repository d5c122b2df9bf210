#pragma once
// A SAME transmitter for the tests: weather radio alert headers as AFSK sound (520 5/6 baud, mark
// 2083 1/3 Hz for a 1, space 1562.5 Hz for a 0, bytes least significant bit first, each burst
// after 16 preamble bytes 0xAB), the 1050 Hz warning tone and the "NNNN" end-of-message bursts,
// with noise at a stated SNR, a clock error, copies left out or damaged; as sound, and as a
// narrow FM emitter of the simulated stick's scene.
#include <cstdint>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "testkit/analog_emitters.h"

namespace bw::testkit {

struct SameOptions {
    double rate = 48'000.0;
    float amplitude = 0.5f;      // of the AFSK and the tone
    double clock_ppm = 0.0;      // the sender's clock error: bit rate and tones scaled together
    int preamble_bytes = 16;
};

// Appends sound to a buffer at the options' rate.
class SameSound {
public:
    explicit SameSound(SameOptions options = {});
    // One burst: the preamble, then the bytes, phase-continuous.
    void burst(std::string_view bytes);
    void silence(double seconds);
    void tone(double seconds, double hz = 1050.0);
    // The header three times about a second apart, then `tone_seconds` of warning tone (none for
    // 0), then "NNNN" three times about a second apart. `copies` says which of the three header
    // copies are sent (false: that copy is left out, the silence stays).
    void alert(std::string_view header, double tone_seconds, std::array<bool, 3> copies = {true, true, true});
    // Adds white noise so that the AFSK's power over the noise's power in 3 kHz is snr_db.
    void add_noise(double snr_db, std::uint32_t seed);
    const std::vector<float>& samples() const { return samples_; }
    std::vector<float>& samples() { return samples_; }

private:
    SameOptions options_;
    std::vector<float> samples_;
    double phase_ = 0.0;
    double bit_clock_ = 0.0;  // samples owed to the current bit
};

// The per-sample noise RMS that puts a sinusoid of this amplitude at snr_db in 3 kHz of sound
// sampled at `rate`.
float same_noise_rms(float amplitude, double snr_db, double rate);

// A narrow FM transmitter on `hz` sending the sound (at 48,000 a second), 3 kHz deviation at
// full scale, silent before and after; with `every_s` above 0 the sound starts again every so
// many seconds (a station repeating its alert), the carrier staying on between.
std::shared_ptr<Emitter> same_fm_emitter(double hz, float amplitude, std::vector<float> sound, double start_s = 0.0,
                                         double every_s = 0.0);

// A weather channel's alert as a station sends it: the header's three bursts, `tone_seconds` of
// warning tone and the three end-of-message bursts, from `start_s` on and every `every_s` seconds
// (0: once), at `amplitude`.
std::shared_ptr<Emitter> same_station(double hz, std::string_view header, double start_s, double every_s,
                                      float amplitude = 0.3f, double tone_seconds = 0.0);

}  // namespace bw::testkit
