#pragma once
// An SSTV test transmitter, from the published conventions: the VIS header, then Robot 36,
// PD 120 or PD 180 lines with their syncs, porches and (Robot 36) separators, as the sound of a
// phase-continuous tone whose frequency runs from 1,500 Hz (level 0) to 2,300 Hz (255). The
// pictures go through BT.601 studio-range YCbCr; a line pair's colour comes from both its rows.
// Also a test card of colour bars, a grey ramp and fine detail, white noise at a chosen
// signal-to-noise ratio in 3 kHz, and the error of a received picture against its card.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "src/base/place.h"
#include "src/ham/iss.h"
#include "src/ham/sstv.h"
#include "testkit/analog_emitters.h"

namespace bw::testkit {

// A phase-continuous tone, written stretch by stretch: each stretch's frequency holds for its
// exact length in time, whatever the sample rate.
class SstvSound {
public:
    explicit SstvSound(double rate = 24'000.0, float amplitude = 0.5f);

    void tone(double hz, double seconds);
    void silence(double seconds);
    // A tone until the sound holds `count` samples (nothing when it holds them already).
    void tone_to_sample(double hz, std::size_t count);

    double rate() const { return rate_; }
    float amplitude() const { return amplitude_; }
    double seconds() const { return time_; }
    const std::vector<float>& samples() const { return samples_; }
    std::vector<float> take() { return std::move(samples_); }

private:
    void emit(double hz, double seconds, float amplitude);

    double rate_;
    float amplitude_;
    double time_ = 0.0;   // seconds written so far
    double phase_ = 0.0;  // radians at time_
    std::vector<float> samples_;
};

struct VisOptions {
    unsigned code = 8;
    bool wrong_parity = false;
    int odd_bit = -1;  // 0-6 a code bit, 7 the parity bit: sent at odd_bit_hz instead
    double odd_bit_hz = 0.0;
    bool leader = true;  // the two 300 ms leaders around the 10 ms break; else the start bit first
};

// The header: leader, break, leader, start bit, seven code bits least significant first, the
// even parity bit, the stop bit.
void sstv_vis(SstvSound& sound, const VisOptions& options);
// The lines of a picture of the mode's size (width x height x 3 RGB bytes).
void sstv_lines(SstvSound& sound, SstvMode mode, std::span<const std::uint8_t> rgb);

struct TransmissionOptions {
    double rate = 24'000.0;
    float amplitude = 0.5f;
    double lead_in_seconds = 0.5;  // silence before the header
    double tail_seconds = 0.5;     // silence after the last line
};

// A whole transmission: silence, the header of the mode's code, the lines, silence.
std::vector<float> sstv_transmission(SstvMode mode, std::span<const std::uint8_t> rgb,
                                     const TransmissionOptions& options = {});

// Colour bars, a grey ramp, stripes and a checkerboard of fine detail, a colour gradient.
std::vector<std::uint8_t> sstv_test_card(unsigned width, unsigned height);

// White Gaussian noise, the same for a given seed.
std::vector<float> sstv_white_noise(std::size_t count, float rms, std::uint64_t seed);
// Adds noise to the sound of a tone of `amplitude` at `rate` so that the tone stands `snr_db`
// above the noise in 3 kHz.
void add_sstv_noise(std::vector<float>& sound, double rate, float amplitude, double snr_db, std::uint64_t seed);

// The mean absolute difference of the RGB bytes of a picture and its card over all pixels and
// the three colours, at the best whole-pixel shift left or right of up to `max_shift` pixels.
double sstv_picture_error(const SstvPicture& picture, std::span<const std::uint8_t> card, int max_shift = 3);

// ---- On the air ----

struct SstvAirOptions {
    float level = 0.3f;    // carrier amplitude, full scale 1
    double start_s = 1.0;  // from the first moment a receiver hears the frequency to the transmission
    double every_s = 0.0;  // from one transmission's start to the next; 0: once
    // With both, the carrier is heard where the station's Doppler shift puts it at the wall clock
    // (bw::clock()) of each moment.
    std::optional<OrbitElements> orbit;
    std::optional<HomeLocation> place;
};

// The space station sending a picture of the mode (its test card unless `rgb` is given) in
// narrow FM on `hz`, 437.55 or 145.8 MHz, the SSTV tones at 1.5 kHz of deviation. The emitter's
// time starts when a receiver first hears it, so the picture comes `start_s` after a listener has
// tuned there, whatever the stick heard before.
std::shared_ptr<Emitter> sstv_on_air(double hz, SstvMode mode, const SstvAirOptions& options,
                                     std::span<const std::uint8_t> rgb = {});

// The Doppler shift of the station's signal on `hz` heard at the place, as a drift in Hz from
// `wall_start` (Unix seconds) on.
Drift sstv_doppler_drift(double hz, const OrbitElements& orbit, const HomeLocation& place, double wall_start);

}  // namespace bw::testkit
