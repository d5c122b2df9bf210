#pragma once
// An on-off keyed transmitter of the four outdoor sensor layouts on 433.92 MHz, built from their
// published message formats: the AcuRite tower sensor (7 bytes) and 5-in-1 station (8 bytes, a
// wind-and-rain and a wind-and-temperature message) with their even parity bits and byte-sum
// checksum, the La Crosse sensor (5 bytes) with its LFSR digest, and the Ambient Weather sensor
// (6 bytes) with its LFSR digest, Manchester coded in 500 microsecond halves. Beside them, a
// transmitter that is no weather sensor: the common 24-bit remote-control coding of EV1527 chips
// (3 bytes, no check), which shares the band and must give no reading.
//
// The pulse-width layouts send a 0 as a 200 microsecond pulse, a 1 as a 400 microsecond one and
// sync pulses of 600 (AcuRite) or 800 (La Crosse) microseconds before each repeat; every width
// may be jittered. On the air each burst has its own start, carrier offset (up to ±40 kHz
// inside the stick's 250 kHz) and phase; a sample carries the share of its period the carrier
// was on. The signal-to-noise ratio is the carrier-on power over the complex noise power of the
// whole sampled band, with noise of 2.5 steps RMS a component.
//
//     auto bytes = testkit::tower_message({.id = 4660, .channel = 'A', .celsius = 22.5, .humidity = 45});
//     testkit::OokBurst burst{testkit::sensor_pulses(testkit::SensorLayout::Tower, bytes, 30.0, 1)};
//     auto iq = testkit::sensor_iq({&burst, 1}, pairs, testkit::sensor_noise_rms, 7);
#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/sensors/sensors/slicer.h"
#include "testkit/scene.h"

namespace bw::testkit {

inline constexpr double sensor_rate = 250'000.0;
// 2.5 steps of the 8-bit samples, in full-scale units.
inline constexpr float sensor_noise_rms = 2.5f / 127.5f;
// The carrier amplitude (full scale 1) at snr_db over noise of `noise_rms` a component.
float sensor_amplitude(double snr_db, float noise_rms = sensor_noise_rms);

enum class SensorLayout : std::uint8_t { Tower, FiveInOne, LaCrosse, Ambient, Ev1527 };

// ---- Messages ---------------------------------------------------------------------------------

// Sets bit 7 of bytes 2 to L - 2 for even parity and the last byte to the sum of the others.
void seal_acurite(std::span<std::uint8_t> message);
std::uint8_t lacrosse_digest(std::span<const std::uint8_t> bytes0_to_3);
std::uint8_t ambient_digest(std::span<const std::uint8_t> bytes0_to_4);

struct TowerFields {
    std::uint16_t id = 1;  // 14 bits
    char channel = 'A';    // 'A', 'B' or 'C'
    bool battery_low = false;
    double celsius = 20.0;
    std::optional<unsigned> humidity = 50;  // none: 127
};
std::vector<std::uint8_t> tower_message(const TowerFields& fields);

struct FiveInOneFields {
    std::uint16_t id = 1;  // 12 bits
    char channel = 'A';
    bool battery_low = false;
    double wind_mph = 0.0;
    // The wind-and-rain message (type 0x31) with these; else the wind-and-temperature one (0x38).
    bool wind_and_rain = true;
    double wind_direction = 0.0;  // to the nearest 22.5 degrees
    double rain_inches = 0.0;
    double celsius = 20.0;
    unsigned humidity = 50;
};
std::vector<std::uint8_t> five_in_one_message(const FiveInOneFields& fields);
// The station's wind raw value for a speed, the inverse of its kilometres-an-hour scale.
unsigned five_in_one_wind_raw(double mph);

struct LaCrosseFields {
    std::uint8_t id = 1;
    unsigned channel = 1;  // 1-4
    bool battery_low = false;
    double celsius = 20.0;
    unsigned humidity = 50;
};
std::vector<std::uint8_t> lacrosse_message(const LaCrosseFields& fields);

struct AmbientFields {
    std::uint8_t id = 1;
    unsigned channel = 1;  // 1-8
    bool battery_low = false;
    double celsius = 20.0;
    unsigned humidity = 50;
};
std::vector<std::uint8_t> ambient_message(const AmbientFields& fields);

// ---- On the air ------------------------------------------------------------------------------

struct OokPulse {
    double on_us = 0.0;
    double off_us = 0.0;  // the last pulse's is the silence after the burst
};

// One transmission of a message as its sensor sends it: AcuRite three repeats of four sync
// pulses and the bits, La Crosse four repeats, Ambient Weather three repeats of a preamble and
// the message; an EV1527 remote twelve repeats of its sync (1 T on, 31 T off) and 24 bits
// (0: 1 T on, 3 T off; 1: 3 T on, 1 T off) with T = 300 microseconds, its 9.3 ms sync gaps
// too short to end a packet, so all twelve make one. Each width is moved by up to ±jitter_us at
// random.
std::vector<OokPulse> sensor_pulses(SensorLayout layout, std::span<const std::uint8_t> message, double jitter_us,
                                    std::uint32_t seed);
// The packet the slicer would hand on for these pulses heard without noise.
SensorPacket ideal_sensor_packet(std::span<const OokPulse> pulses);

struct OokBurst {
    std::vector<OokPulse> pulses;
    double start = 0.0;      // seconds
    double offset_hz = 0.0;  // from the emitter's frequency (from the centre for sensor_iq)
    double phase = 0.0;      // radians at the start
    float amplitude = 0.3f;  // of the carrier, full scale 1
};

double ook_burst_seconds(const OokBurst& burst);
// Adds the burst to out[k], which covers t0 + k / rate to t0 + (k + 1) / rate, heard
// `carrier_hz` from the centre (the burst's own offset on top).
void add_ook_burst(std::span<std::complex<float>> out, double t0, double rate, double carrier_hz,
                   const OokBurst& burst);

// `pairs` interleaved I, Q bytes at 250,000 pairs a second from time 0, centred on the bursts'
// frequency, with white Gaussian noise of `noise_rms` a component, quantised as the stick does.
std::vector<std::uint8_t> sensor_iq(std::span<const OokBurst> bursts, std::size_t pairs, float noise_rms,
                                    std::uint32_t seed);

// A random message of the layout: random number, channel, battery and readings in range (the
// 5-in-1 station's two messages in turn by the seed's lowest bit); for a remote, a random code.
std::vector<std::uint8_t> random_sensor_message(SensorLayout layout, std::uint32_t seed);

struct SensorTransmission {
    SensorLayout layout = SensorLayout::Tower;
    std::vector<std::uint8_t> message;
    OokBurst burst;
};

struct SensorTrafficOptions {
    double first_start = 0.02;  // seconds
    double least_gap = 0.03;    // of silence between one burst's end and the next start
    double most_gap = 0.08;
    double most_offset_hz = 40'000.0;
    float amplitude = 0.3f;
    double jitter_us = 30.0;
    std::uint32_t seed = 1;
};
// Random messages of the layouts in turn, one burst after another, each at a random offset and
// phase and with its own jitter.
std::vector<SensorTransmission> sensor_traffic(std::span<const SensorLayout> layouts, std::size_t count,
                                               const SensorTrafficOptions& options = {});
// The pairs from 0 to a little after the last burst.
std::size_t sensor_traffic_pairs(std::span<const SensorTransmission> traffic);

// Gaussian noise quickly, for long stretches of it: 8-bit samples of noise alone.
class SensorNoise {
public:
    SensorNoise(float noise_rms, std::uint32_t seed);
    void fill(std::span<std::uint8_t> bytes);

private:
    float rms_;
    std::uint64_t state_;
};

// ---- A sensor in a scene -------------------------------------------------------------------

struct SensorStation {
    SensorLayout layout = SensorLayout::Tower;
    // Sent in turn, one per transmission (the 5-in-1 station alternates its two messages).
    std::vector<std::vector<std::uint8_t>> messages;
    double every = 30.0;     // seconds between transmissions
    double first = 1.0;      // seconds: the first transmission
    float amplitude = 0.3f;  // full scale 1
    double jitter_us = 20.0;
    std::uint32_t seed = 1;
};

// A sensor transmitting without end at `hz`, each transmission with its own jitter and phase.
class SensorEmitter final : public Emitter {
public:
    SensorEmitter(double hz, SensorStation station);
    void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) override;
    bool heard(double centre_hz, double rate) const override;

private:
    const OokBurst& burst(std::uint64_t n);

    double hz_;
    SensorStation station_;
    std::uint64_t cached_ = ~std::uint64_t{0};
    OokBurst burst_;
};

}  // namespace bw::testkit
