/*
 * Synthesises alert sound by appending samples to one buffer, then wraps that buffer in a narrow
 * FM emitter. Message bytes become bits keyed between two tones, and the oscillator phase and the
 * fractional bit clock outlive each call, so pieces appended one after another join up. The alert
 * is composed from bursts, tone and silences. Noise goes only over what the buffer already holds,
 * so it has to be added after the sound is complete.
 */
#include "testkit/same_signals.h"

#include <cmath>
#include <numbers>

#include "testkit/analog_emitters.h"

namespace bw::testkit {

namespace {
constexpr double two_pi = 2.0 * std::numbers::pi;
constexpr double baud = 520.0 + 5.0 / 6.0;
// Mark makes exactly four cycles in one bit and space three: 4 × 520 5/6 = 2083 1/3, and 3 × 520
// 5/6 = 1562.5.
constexpr double mark_hz = 2083.0 + 1.0 / 3.0;
constexpr double space_hz = 1562.5;
}  // namespace

SameSound::SameSound(SameOptions options) : options_(options) {}

void SameSound::burst(std::string_view bytes) {
    const double scale = 1.0 + options_.clock_ppm * 1e-6;
    const double samples_per_bit = options_.rate / (baud * scale);
    std::string all(static_cast<std::size_t>(options_.preamble_bytes), static_cast<char>(0xAB));
    all += bytes;
    for (const char c : all) {
        const auto b = static_cast<std::uint8_t>(c);
        for (int k = 0; k < 8; ++k) {
            const double hz = ((b >> k) & 1 ? mark_hz : space_hz) * scale;
            // A bit need not last a whole number of samples. At 48,000 a second without clock
            // error it is owed 92.16, so from a zero clock six bits get 92 samples and the seventh
            // 93; carrying the remainder keeps the rounding from adding up.
            bit_clock_ += samples_per_bit;
            while (bit_clock_ >= 1.0) {
                samples_.push_back(options_.amplitude * static_cast<float>(std::sin(phase_)));
                phase_ = std::fmod(phase_ + two_pi * hz / options_.rate, two_pi);
                bit_clock_ -= 1.0;
            }
        }
    }
}

void SameSound::silence(double seconds) {
    samples_.insert(samples_.end(), static_cast<std::size_t>(std::lround(seconds * options_.rate)), 0.0f);
}

void SameSound::tone(double seconds, double hz) {
    const auto n = static_cast<std::size_t>(std::lround(seconds * options_.rate));
    const double step = two_pi * hz * (1.0 + options_.clock_ppm * 1e-6) / options_.rate;
    for (std::size_t i = 0; i < n; ++i) {
        samples_.push_back(options_.amplitude * static_cast<float>(std::sin(phase_)));
        phase_ = std::fmod(phase_ + step, two_pi);
    }
}

void SameSound::alert(std::string_view header, double tone_seconds, std::array<bool, 3> copies) {
    // The silence that stands in for a left-out copy: a 40-byte header with 16 preamble bytes is
    // 448 bits, 41,287.68 samples at 48,000 a second, rounded up to 41,288.
    const std::size_t burst_samples = static_cast<std::size_t>(
        std::ceil((options_.preamble_bytes + header.size()) * 8.0 * options_.rate / baud));
    for (int i = 0; i < 3; ++i) {
        if (copies[static_cast<std::size_t>(i)]) {
            burst(header);
        } else {
            samples_.insert(samples_.end(), burst_samples, 0.0f);
        }
        silence(1.0);
    }
    if (tone_seconds > 0) {
        tone(tone_seconds);
        silence(1.0);
    }
    for (int i = 0; i < 3; ++i) {
        burst("NNNN");
        silence(1.0);
    }
}

float same_noise_rms(float amplitude, double snr_db, double rate) {
    // A sinusoid's power is A²/2; white noise of variance σ² spreads evenly over rate / 2.
    const double signal = 0.5 * amplitude * amplitude;
    // For amplitude 0.5 at 10 dB the signal is 0.125 and the noise in 3 kHz 0.0125; over the full
    // 24 kHz that is 0.1, an RMS of about 0.316.
    const double in_band = signal / std::pow(10.0, snr_db / 10.0);
    return static_cast<float>(std::sqrt(in_band * (rate / 2.0) / 3'000.0));
}

void SameSound::add_noise(double snr_db, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, same_noise_rms(options_.amplitude, snr_db, options_.rate));
    for (float& v : samples_) v += noise(random);
}

std::shared_ptr<Emitter> same_fm_emitter(double hz, float amplitude, std::vector<float> sound, double start_s,
                                         double every_s) {
    return narrow_fm_sound(hz, amplitude, std::move(sound), start_s, every_s);
}

std::shared_ptr<Emitter> same_station(double hz, std::string_view header, double start_s, double every_s,
                                      float amplitude, double tone_seconds) {
    SameSound sound;
    sound.alert(header, tone_seconds);
    // The sound keeps the default options, whose 48,000 rate is the one the emitter expects;
    // `amplitude` goes to the emitter and leaves the sound's own level alone.
    return same_fm_emitter(hz, amplitude, std::move(sound.samples()), start_s, every_s);
}

}  // namespace bw::testkit
