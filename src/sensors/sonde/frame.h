#pragma once
// An RS41 frame is a chain of blocks, each with its own CRC. The decoder reads the ones the
// program uses (status, measurements, GPS position) into an Rs41Frame; the three computations
// turn the sensor counts and the calibration data, which arrives 16 bytes a frame, into the air
// temperature and the relative humidity, and the GPS position into latitude, longitude and height.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace bw {

inline constexpr std::size_t rs41_first_block = 57;
inline constexpr std::uint8_t rs41_status_block = 0x79;
inline constexpr std::uint8_t rs41_measurement_block = 0x7A;
inline constexpr std::uint8_t rs41_gps_position_block = 0x7B;
inline constexpr std::uint8_t rs41_padding_block = 0x76;
inline constexpr std::size_t rs41_status_least = 40;
inline constexpr std::size_t rs41_measurement_least = 36;
inline constexpr std::size_t rs41_gps_position_least = 19;
inline constexpr std::size_t rs41_fragment_count = 51;
inline constexpr std::size_t rs41_fragment_bytes = 16;

// CRC-16/CCITT-FALSE of a block's data.
std::uint16_t rs41_block_crc(std::span<const std::uint8_t> data);

struct Rs41Fragment {
    std::uint8_t number = 0;  // 0-50
    std::array<std::uint8_t, rs41_fragment_bytes> bytes{};
    bool operator==(const Rs41Fragment&) const = default;
};

struct Rs41Vector {
    double x = 0.0, y = 0.0, z = 0.0;
    bool operator==(const Rs41Vector&) const = default;
};

struct Rs41Frame {
    std::optional<Rs41Fragment> fragment;
    std::optional<Rs41Vector> position;  // metres, Earth-centred and Earth-fixed
    std::optional<Rs41Vector> velocity;  // metres a second; present exactly when the position is
    std::optional<std::string> serial;   // eight letters or digits
    std::optional<std::uint16_t> frame_number;  // the sonde's count of its frames, from the status block
    std::optional<float> battery;        // volts
    std::optional<std::array<std::uint32_t, 12>> measurements;
    std::optional<std::uint8_t> satellites;
};

struct Rs41Calibration {
    std::array<std::uint8_t, rs41_fragment_count * rs41_fragment_bytes> bytes{};
    std::array<bool, rs41_fragment_count> arrived{};
};

// Never fails: a frame with no good block gives a record with every field absent.
Rs41Frame decode_rs41_frame(std::span<const std::uint8_t> frame);

// The air temperature in degrees Celsius, once fragments 3 to 6 have arrived.
std::optional<double> rs41_temperature(const Rs41Calibration& calibration,
                                       const std::array<std::uint32_t, 12>& measurements);
// The relative humidity in percent, 0 to 100, once fragment 7 has arrived.
std::optional<double> rs41_humidity(const Rs41Calibration& calibration,
                                    const std::array<std::uint32_t, 12>& measurements, double temperature);

struct Geodetic {
    double latitude = 0.0;   // degrees, north positive
    double longitude = 0.0;  // degrees, east positive
    double height = 0.0;     // metres above the WGS-84 ellipsoid
};
Geodetic ecef_to_geodetic(double x, double y, double z);

// Where the calibration values lie in the 816 bytes (32-bit floats, least significant byte first).
inline constexpr std::size_t rs41_rf1_at = 61, rs41_rf2_at = 65;
inline constexpr std::size_t rs41_p0_at = 77, rs41_p1_at = 81, rs41_p2_at = 85;
inline constexpr std::size_t rs41_c0_at = 89, rs41_c1_at = 93, rs41_c2_at = 97;
inline constexpr std::size_t rs41_h0_at = 117;

}  // namespace bw
