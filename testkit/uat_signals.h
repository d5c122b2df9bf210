#pragma once
// A UAT transmitter built from the public UAT facts: ADS-B payloads (the header, the state
// vector, the call sign of payload types 1 and 3), their Reed-Solomon parity (GF(256) from
// 0x187, generator roots α^120 onwards, first byte the highest power: 18 + 12 bytes for a basic
// frame, 34 + 14 for a long one) and the frame on the air: binary continuous-phase FSK at
// 1,041,667 bits a second with modulation index 0.6 (±312.5 kHz, a one above the carrier), each
// frequency step smoothed over part of a bit as a transmitter's filter does, keyed on a few bits
// before the 36-bit sync word 0xEACDDA4E2 and off after the frame. Each burst has its own start
// (anywhere inside a sample period), carrier phase and frequency offset; a sample is the average
// of the signal over its sample period.
//
//     auto air = testkit::uat_traffic(frames, {.amplitude = 0.5f, .seed = 7});
//     auto iq = testkit::uat_iq(air, pairs, testkit::uat_noise_rms(0.5f, 9.0), 8);
#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "testkit/scene.h"

namespace bw::testkit {

using UatBytes = std::vector<std::uint8_t>;

// ---- Reed-Solomon parity -----------------------------------------------------------------------

// Field arithmetic by shift and add, with no tables.
std::uint8_t uat_field_multiply(std::uint8_t a, std::uint8_t b);
// α^e.
std::uint8_t uat_field_power(unsigned e);
// The generator (x - α^120)(x - α^121)... of `parity` factors, highest power first (monic).
UatBytes uat_rs_generator(unsigned parity);
// The message followed by its `parity` bytes: the remainder of message × x^parity by the generator.
UatBytes uat_rs_encode(std::span<const std::uint8_t> message, unsigned parity);
// The codeword at α^120, α^121, ...: all 0 for a codeword.
UatBytes uat_rs_syndromes(std::span<const std::uint8_t> codeword, unsigned parity);

// 18 payload bytes with their 12 parity bytes, or 34 with 14; any other length: nothing.
UatBytes uat_frame_with_parity(std::span<const std::uint8_t> payload);

// ---- Payloads ------------------------------------------------------------------------------------

struct UatPayloadFields {
    bool long_frame = true;  // 34 bytes, else 18
    unsigned type_code = 1;  // 5 bits
    unsigned qualifier = 0;  // 3 bits
    std::uint32_t address = 0;
    // Degrees; none sends the raw fields below.
    std::optional<double> latitude, longitude;
    std::uint32_t raw_latitude = 0;    // 23 bits
    std::uint32_t raw_longitude = 0;   // 24 bits
    unsigned integrity = 8;            // navigation integrity category, 4 bits
    std::optional<int> altitude_feet;  // none sends 0, "no altitude"
    unsigned air_ground = 0;           // 0 airborne in knots, 1 in 4-knot steps, 2 on the ground
    bool south = false;
    unsigned north_south = 0;  // 10 bits: speed / unit + 1, 0 for none
    bool west = false;
    unsigned east_west = 0;
    bool down = false;
    unsigned vertical_rate = 0;  // 9 bits: rate / 64 + 1, 0 for none
    // Up to eight characters of 0-9, A-Z, space and full stop (anything else goes as a space),
    // padded with spaces; sent in payload types 1 and 3 of long frames.
    std::string call_sign;
    unsigned emitter_category = 1;
    bool call_sign_flag = true;
};

// The fields' velocity set from components in knots (north and east positive) and a climb in
// feet a minute, in the unit that `air_ground` gives.
void set_uat_velocity(UatPayloadFields& fields, double north_knots, double east_knots,
                      std::optional<int> climb_feet_a_minute);

// 34 or 18 payload bytes.
UatBytes uat_payload(const UatPayloadFields& fields);

// ---- On the air ----------------------------------------------------------------------------------

inline constexpr double uat_bit_rate = 1'041'667.0;
inline constexpr double uat_deviation_hz = 0.3 * uat_bit_rate;  // modulation index 0.6
inline constexpr double uat_rate = 2'083'334.0;
inline constexpr std::uint64_t uat_sync_word = 0xEACDDA4E2;

struct UatBurst {
    UatBytes frame;          // 30 or 48 bytes with their parity
    double start = 0.0;      // seconds: the front of the first bit keyed on
    double offset_hz = 0.0;  // from the emitter's frequency (from the centre for uat_iq)
    double phase = 0.0;      // radians of the carrier at the start
    float amplitude = 0.5f;
    unsigned lead_bits = 4;       // keyed on before the sync word
    std::uint32_t lead = 0b0110;  // their values, the last of them lowest
    std::uint64_t sync = uat_sync_word;
    double smoothing = 0.5;  // bits over which each frequency step is spread
};

// How long a burst is on the air.
double uat_burst_seconds(const UatBurst& burst);

// Adds a burst to out[k], the average over t0 + k / rate to t0 + (k + 1) / rate, heard
// `carrier_hz` away from the centre (the burst's own offset comes on top).
void add_uat_burst(std::span<std::complex<float>> out, double t0, double rate, double carrier_hz,
                   const UatBurst& burst);

struct UatTrafficOptions {
    double first_start = 100e-6;  // seconds
    // Between the end of a burst and the next start. A receiver that skips a long frame's length
    // after every frame it takes would miss a burst that starts within 170 microseconds after a
    // basic frame ends; the default keeps clear of that.
    double least_gap = 200e-6;
    double most_gap = 800e-6;
    double most_offset_hz = 15'000.0;
    float amplitude = 0.5f;
    std::uint32_t seed = 1;
};
// The frames (with their parity) one after another, each after a random gap (so at a random
// point of a sample period), with a random carrier phase and frequency offset.
std::vector<UatBurst> uat_traffic(std::span<const UatBytes> frames, const UatTrafficOptions& options = {});

// `pairs` interleaved I, Q bytes at 2,083,334 pairs a second from time 0, centred on the bursts'
// frequency, with white Gaussian noise of `noise_rms` a component, quantised as the stick does it.
std::vector<std::uint8_t> uat_iq(std::span<const UatBurst> bursts, std::size_t pairs, float noise_rms,
                                 std::uint32_t seed);

// The noise a component that puts a carrier of this amplitude at snr_db: carrier power over the
// noise power of the whole sampled band, I and Q together.
float uat_noise_rms(float amplitude, double snr_db);

// The bursts on the air of a scene, at hz (978 MHz unless given).
class UatEmitter final : public Emitter {
public:
    explicit UatEmitter(double hz = 978'000'000.0);
    void send(UatBurst burst);
    void send(std::span<const UatBurst> bursts);
    void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) override;
    bool heard(double centre_hz, double rate) const override;

private:
    double hz_;
    std::vector<UatBurst> bursts_;  // by start
    double longest_ = 0.0;          // seconds on the air of the longest burst
};

}  // namespace bw::testkit
