#pragma once
// An RS41 radiosonde transmitter for the tests: frames built block by block with their CRCs (a
// status block with the serial, battery and one calibration fragment, the measurement counts, a
// GPS position and velocity, a block the receiver skips, and padding), the sonde's whitening, and
// GFSK at 4,800 baud with BT 0.5 and ±2.4 kHz. One frame goes out each second: alternating bits
// for the first 320 bit periods of its second, then the frame, then alternating bits again.
//
// Its calibration data and counts are chosen so that the receiver's formulas give a stated
// temperature and humidity, and a scripted flight gives the positions and velocities of an
// ascent from a starting height, a burst and the fall after it.
//
//     testkit::Rs41Flight flight{.serial = "S1234567", .start_height = 9000.0, .climb = 5.0};
//     std::vector<std::vector<std::uint8_t>> frames;
//     for (std::uint32_t s = 0; s < 10; ++s) frames.push_back(testkit::rs41_frame(testkit::rs41_flight_fields(flight,
//     s))); auto sound = testkit::rs41_sound(frames, 20.0, 1);  // 48 kHz discriminator values auto iq =
//     testkit::rs41_iq(frames, {.eb_n0_db = 18.0});  // 1,152,000 pairs a second, 250 kHz up
#include <array>
#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "testkit/scene.h"

namespace bw::testkit {

inline constexpr double rs41_baud = 4800.0;
inline constexpr double rs41_deviation_hz = 2400.0;
inline constexpr double rs41_bt = 0.5;
// Bit periods of each second before the frame starts.
inline constexpr std::size_t rs41_lead_bits = 320;

// ---- Frames ----------------------------------------------------------------------------------

struct Rs41Fields {
    std::string serial = "S1234567";  // its first eight bytes are sent as they stand, zeros after
    std::uint16_t frame_number = 0;
    std::uint8_t battery_tenths = 29;
    std::uint8_t fragment_number = 0;  // 51 and above carry no fragment
    std::array<std::uint8_t, 16> fragment{};
    std::optional<std::array<std::uint32_t, 12>> measurements = std::nullopt;  // 24 bits each
    std::optional<std::array<std::int32_t, 3>> position_cm = std::nullopt;     // Earth-centred, Earth-fixed
    std::array<std::int16_t, 3> velocity_cm{};                                 // cm/s, sent with the position
    std::uint8_t satellites = 9;
    bool long_frame = false;  // 518 bytes (frame type 0xF0) instead of 320 (0x0F)
};

// Appends a block: id, length, data, CRC least significant byte first.
void put_rs41_block(std::vector<std::uint8_t>& frame, std::uint8_t id, std::span<const std::uint8_t> data);
// The frame as the demodulator hands it on: header, parity stand-in, type, blocks, padding.
std::vector<std::uint8_t> rs41_frame(const Rs41Fields& fields);
// Byte k XORed with the whitening at k mod 64, as it goes on the air.
std::vector<std::uint8_t> rs41_whitened(std::span<const std::uint8_t> frame);
// The bits of bytes in the order they are sent, least significant first, one a byte.
std::vector<std::uint8_t> rs41_bits(std::span<const std::uint8_t> bytes);

// ---- Calibration and counts ------------------------------------------------------------------

// The 816 calibration bytes of the transmitter's sonde; fragment n is bytes 16n to 16n + 15.
const std::array<std::uint8_t, 816>& rs41_calibration_bytes();
std::array<std::uint8_t, 16> rs41_calibration_fragment(std::uint8_t number);
// Counts m0 to m11 that give this temperature and humidity with the calibration above.
std::array<std::uint32_t, 12> rs41_counts(double celsius, double humidity);

// ---- A flight --------------------------------------------------------------------------------

struct Rs41Flight {
    std::string serial = "S1234567";
    double latitude = 40.0, longitude = -75.0;  // degrees, at second 0
    double start_height = 1000.0;               // metres above the ellipsoid at second 0
    double climb = 5.0;                         // m/s while rising
    double burst_height = 30'000.0;             // metres
    double fall = 15.0;                         // m/s after the burst
    double east_wind = 8.0, north_wind = 3.0;   // m/s the balloon drifts with
    double humidity = 40.0;
    std::uint8_t satellites = 9;
};

// The air temperature of the scripted atmosphere at a height: 15 °C falling 6.5 °C a kilometre
// down to -56.5 °C.
double rs41_air_celsius(double height);
struct Rs41FlightPoint {
    double latitude, longitude, height;  // degrees, metres
    double east, north, up;              // m/s
};
Rs41FlightPoint rs41_flight_point(const Rs41Flight& flight, double second);
// The frame of second s: its calibration fragment is s mod 51.
Rs41Fields rs41_flight_fields(const Rs41Flight& flight, std::uint32_t second);

std::array<double, 3> geodetic_to_ecef(double latitude, double longitude, double height);
// A velocity in east, north and up at a place (degrees) in the Earth-centred frame.
std::array<double, 3> enu_to_ecef(double latitude, double longitude, double east, double north, double up);

// ---- On the air ------------------------------------------------------------------------------

// The sent frequency in Hz at `rate` samples a second for frames sent one a second from time 0.
std::vector<float> rs41_frequency(std::span<const std::vector<std::uint8_t>> frames, double rate);

struct Rs41IqOptions {
    double eb_n0_db = 30.0;
    double offset_hz = 250'000.0;  // from the centre
    double rate = 1'152'000.0;
    float amplitude = 0.1f;  // full scale 1
    std::uint32_t seed = 1;
};
// The frames as 8-bit I/Q with white Gaussian noise at the stated Eb/N0.
std::vector<std::uint8_t> rs41_iq(std::span<const std::vector<std::uint8_t>> frames, const Rs41IqOptions& options);
// Noise alone at the level rs41_iq adds for this Eb/N0.
std::vector<std::uint8_t> rs41_noise_iq(std::size_t pairs, const Rs41IqOptions& options);

// The frames as a narrow FM receiver's discriminator gives them at 48,000 values a second: the
// signal at 0 Hz with noise at the stated Eb/N0, through a 9 kHz low-pass, the phase step between
// neighbouring values in radians.
std::vector<float> rs41_sound(std::span<const std::vector<std::uint8_t>> frames, double eb_n0_db, std::uint32_t seed);
std::vector<float> rs41_noise_sound(std::size_t count, std::uint32_t seed);

// ---- In a scene -------------------------------------------------------------------------------

// The flight's sonde on `hz` (anywhere in 400 to 406 MHz) for a simulated stick: second s of the
// scene carries the frame of the flight's second s. A stick hears it only when tuned within half
// its rate of it.
class Rs41Emitter final : public Emitter {
public:
    Rs41Emitter(double hz, Rs41Flight flight, float amplitude);
    void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) override;
    bool heard(double centre_hz, double rate) const override;

private:
    const std::vector<float>& second(std::uint32_t s);

    double hz_;
    Rs41Flight flight_;
    float amplitude_;
    double phase_ = 0.0;
    std::uint32_t cached_ = ~std::uint32_t{0};
    std::vector<float> frequency_;  // the sent frequency through second cached_, in Hz
};

}  // namespace bw::testkit
