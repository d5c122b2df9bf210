#pragma once
// A Mode S transmitter built from the public Mode S and ADS-B formats: extended squitters
// (downlink formats 17 and 18) carrying identification, airborne position (CPR-encoded, even and
// odd) and velocity, all-call replies (format 11), each with its CRC-24 parity (generator
// 0x1FFF409). Frames go on the air as 0.5 microsecond pulses, the preamble's at 0, 1, 3.5 and 4.5
// microseconds and one per bit from 8 microseconds on, in the first half of the bit for a one.
// Each burst has its own start (anywhere inside a sample period), carrier phase and frequency
// offset; a sample is the average of the signal over its sample period, as the stick's decimating
// filter roughly gives it.
//
//     auto air = testkit::modes_traffic(frames, {.amplitude = 0.5f, .seed = 7});
//     auto iq = testkit::modes_iq(air, pairs, testkit::modes_noise_rms(0.5f, 14.0), 8);
#include <array>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/scene.h"

namespace bw::testkit {

// ---- Frames ------------------------------------------------------------------------------

// 7 bytes for a short reply, 14 for a long one; bit 0 is the top bit of byte 0.
using ModeSBytes = std::vector<std::uint8_t>;
// The 56-bit message of an extended squitter.
using AdsbMe = std::array<std::uint8_t, 7>;

// Puts the parity into the last three bytes: the CRC-24 remainder of the bits before them,
// computed bit by bit (an interrogator identifier of 0, as squitters carry).
void set_modes_parity(std::span<std::uint8_t> frame);

// Downlink format 17 (capability 5 unless given) or 18 (control field 0 unless given) with its parity.
ModeSBytes df17_frame(std::uint32_t address, const AdsbMe& me, unsigned capability = 5);
ModeSBytes df18_frame(std::uint32_t address, const AdsbMe& me, unsigned control = 0);
// A 112-bit frame of any format with right parity: format, the three bits after it, the address
// and the message.
ModeSBytes long_frame(unsigned df, unsigned low_bits, std::uint32_t address, const AdsbMe& me);
// The 56-bit all-call reply.
ModeSBytes df11_all_call(std::uint32_t address, unsigned capability = 5);

// Identification: type code 1-4, the emitter category, up to eight characters of A-Z, 0-9 and
// space (anything else is sent as a space), padded with spaces.
AdsbMe identification_me(std::string_view call_sign, unsigned type_code = 4, unsigned category = 0);

struct AirbornePositionFields {
    unsigned type_code = 11;
    unsigned surveillance_status = 0;
    bool single_antenna = false;
    // Feet, sent with the Q bit set (25-foot steps from -1,000); none sends the 12 bits below.
    std::optional<int> altitude_feet = 35'000;
    unsigned raw_altitude = 0;  // the whole 12-bit field when altitude_feet is none
    bool time = false;
    bool odd = false;
    std::uint32_t latitude_code = 0;  // 17 bits
    std::uint32_t longitude_code = 0;
};
AdsbMe airborne_position_me(const AirbornePositionFields& fields);

struct CprCodes {
    std::uint32_t latitude_code = 0;
    std::uint32_t longitude_code = 0;
};
// Airborne compact position reporting of a latitude and longitude in degrees.
CprCodes cpr_encode(double latitude, double longitude, bool odd);
// The number of longitude zones at a latitude, 59 to 1.
int cpr_zones(double latitude);
// A DF17 airborne position of one plane: its place in one of the two encodings and its height.
ModeSBytes airborne_position_frame(std::uint32_t address, double latitude, double longitude, bool odd,
                                   std::optional<int> altitude_feet);

struct VelocityFields {
    unsigned subtype = 1;  // 1 ground speed, 2 supersonic (4-knot steps), 3 and 4 airspeed
    bool intent_change = false;
    bool ifr_capable = false;
    unsigned navigation_uncertainty = 0;
    bool west = false;
    unsigned east_west = 0;  // 10 bits: speed + 1, 0 for none
    bool south = false;
    unsigned north_south = 0;
    bool vertical_rate_from_baro = false;
    bool down = false;
    unsigned vertical_rate = 0;          // 9 bits: rate / 64 + 1, 0 for none
    std::uint8_t height_difference = 0;  // the last byte as sent
};
AdsbMe velocity_me(const VelocityFields& fields);
// The fields for ground velocity components in knots and a climb in feet a minute.
VelocityFields ground_velocity(double east_knots, double north_knots, std::optional<int> climb_feet_a_minute,
                               bool supersonic = false);

ModeSBytes modes_from_hex(std::string_view hex);
std::string modes_hex(std::span<const std::uint8_t> frame);
// The frame with the given bits flipped.
ModeSBytes flip_bits(ModeSBytes frame, std::initializer_list<unsigned> bits);

// ---- On the air --------------------------------------------------------------------------------

struct ModeSBurst {
    ModeSBytes frame;
    double start = 0.0;      // seconds: the front of the first preamble pulse
    double offset_hz = 0.0;  // from the emitter's frequency (from the centre for modes_iq)
    double phase = 0.0;      // radians of the carrier at the start
    float amplitude = 0.5f;  // of the pulses, full scale 1
};

// How long a frame is on the air: 8 microseconds of preamble and one microsecond a bit.
double modes_burst_seconds(const ModeSBytes& frame);

// Adds a burst to out[k], the average over t0 + k / rate to t0 + (k + 1) / rate, heard
// `carrier_hz` away from the centre (the burst's own offset comes on top).
void add_modes_burst(std::span<std::complex<float>> out, double t0, double rate, double carrier_hz,
                     const ModeSBurst& burst);

struct ModeSTrafficOptions {
    double first_start = 100e-6;  // seconds
    double least_gap = 20e-6;     // between the end of a frame and the next start
    double most_gap = 400e-6;
    double most_offset_hz = 50'000.0;
    float amplitude = 0.5f;
    std::uint32_t seed = 1;
};
// The frames one after another, each after a random gap (so at a random point of a sample
// period), with a random carrier phase and frequency offset.
std::vector<ModeSBurst> modes_traffic(std::span<const ModeSBytes> frames, const ModeSTrafficOptions& options = {});

// `pairs` interleaved I, Q bytes at 2,000,000 pairs a second from time 0, centred on the bursts'
// frequency, with white Gaussian noise of `noise_rms` a component (full scale 1), quantised as the
// stick does it: round(127.5 + 127.5 × value), clipped.
std::vector<std::uint8_t> modes_iq(std::span<const ModeSBurst> bursts, std::size_t pairs, float noise_rms,
                                   std::uint32_t seed);

// The noise a component that puts pulses of this amplitude at snr_db: pulse power over the
// noise power of the whole sampled band, I and Q together.
float modes_noise_rms(float amplitude, double snr_db);

inline constexpr double modes_rate = 2'000'000.0;

// The bursts on the air of a scene, at hz (1090 MHz unless given).
class ModeSEmitter final : public Emitter {
public:
    explicit ModeSEmitter(double hz = 1'090'000'000.0);
    void send(ModeSBurst burst);
    void send(std::span<const ModeSBurst> bursts);
    void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) override;
    bool heard(double centre_hz, double rate) const override;

private:
    double hz_;
    std::vector<ModeSBurst> bursts_;  // by start
};

}  // namespace bw::testkit
