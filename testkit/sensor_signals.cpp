/*
 * Turns sensor readings into message bytes, the bytes into on/off pulse lists, and the pulses into
 * complex carrier samples or 8-bit I/Q with noise. Field values are scaled and clamped to their
 * bit widths, packed, and then closed with a checksum or digest, which must come last because it
 * covers the packed bytes. Pulse lists carry only durations; a burst adds start, offset, phase and
 * amplitude, and the renderer works out each sample from absolute time. Randomness comes from
 * explicit seeds, so equal arguments repeat the same signal. The scene emitter rebuilds
 * transmission n from its number alone, which lets a burst span several render calls.
 */
#include "testkit/sensor_signals.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <random>

namespace bw::testkit {

namespace {

// The 5-in-1 station's direction code for each sixteenth of the circle from north.
constexpr std::array<std::uint8_t, 16> direction_codes = [] {
    // Indexed by code, giving the sixteenth it stands for; the loop inverts it so that the encoder
    // can look up by direction. Code 6 holds step 0, so codes[0] becomes 6 for north. The table
    // must stay a permutation of 0 to 15, or some direction would be left at code 0.
    constexpr std::array<unsigned, 16> steps{14, 11, 13, 12, 15, 10, 0, 9, 3, 6, 4, 5, 2, 7, 1, 8};
    std::array<std::uint8_t, 16> codes{};
    for (unsigned code = 0; code < 16; ++code) codes[steps[code]] = static_cast<std::uint8_t>(code);
    return codes;
}();

// The two-bit result goes to the top of byte 0, so 'A' gives 3 << 6 = 0xC0.
std::uint8_t acurite_channel_code(char channel) {
    switch (channel) {
        case 'A':
            return 3;
        case 'B':
            return 2;
        case 'C':
            return 0;
        default:
            return 1;  // no channel the decoder takes
    }
}

// Rounds to whole tenths before adding the offset that keeps negative readings positive: 22.5 with
// offset 1000 gives 225 + 1000 = 1225. The clamp must come before the cast, since converting a
// negative double to unsigned is undefined, and it keeps the value inside the field's bits.
unsigned raw_tenths(double value, double offset, unsigned most) {
    const double raw = std::round(value * 10.0) + offset;
    return static_cast<unsigned>(std::clamp(raw, 0.0, static_cast<double>(most)));
}

double fahrenheit(double celsius) {
    return celsius * 9.0 / 5.0 + 32.0;
}

// Pulse-width timings in microseconds.
constexpr double zero_on = 200.0, one_on = 400.0, bit_period = 600.0;
// Used for both the on and the off time of a sync pulse, so one sync cycle lasts 1200 or 1600
// microseconds against 600 for a data bit.
constexpr double acurite_sync = 600.0, lacrosse_sync = 800.0;
constexpr double half_bit = 500.0;           // Ambient Weather's Manchester halves
// Must be a whole number of halves, as it is inserted as 2000 / 500 = 4 low halves.
constexpr double ambient_between = 2'000.0;  // silence between its repeats
constexpr double remote_t = 300.0;           // an EV1527 remote's time unit

// Sends the highest bit first. The off time fills up the 600 microsecond period, so a message
// takes the same time whatever its bits: 7 bytes last 56 * 600 = 33,600 microseconds.
void add_bits(std::vector<OokPulse>& pulses, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            const double on = ((byte >> bit) & 1u) ? one_on : zero_on;
            pulses.push_back({on, bit_period - on});
        }
    }
}

// Manchester halves (1 high, 0 low) turned into pulses; leading silence is dropped.
std::vector<OokPulse> pulses_of_halves(const std::vector<std::uint8_t>& halves) {
    std::vector<OokPulse> pulses;
    std::size_t k = 0;
    while (k < halves.size() && halves[k] == 0) ++k;
    // Each pass starts on a high half, because the leading lows are skipped and the low run before
    // it stopped at a 1. Equal neighbours merge: the bits 1, 0 are the halves 1 0 0 1, which give
    // a 500 microsecond pulse, 1000 of silence and the start of the next pulse.
    while (k < halves.size()) {
        std::size_t high = 0, low = 0;
        while (k < halves.size() && halves[k] == 1) ++high, ++k;
        while (k < halves.size() && halves[k] == 0) ++low, ++k;
        pulses.push_back({static_cast<double>(high) * half_bit, static_cast<double>(low) * half_bit});
    }
    return pulses;
}

// xorshift64*: quick and good enough for noise.
std::uint64_t next_random(std::uint64_t& s) {
    // The state must never be zero, as the shifts and XORs would then keep it at zero for good;
    // seed_state provides a starting value that is not.
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 0x2545F4914F6CDD1DULL;
}

// Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53, so the
// result is at least 0 and below 1.
double unit_random(std::uint64_t& s) {
    return static_cast<double>(next_random(s) >> 11) * 0x1.0p-53;
}

// Two independent standard normal values (the polar method).
std::pair<float, float> normal_pair(std::uint64_t& s) {
    for (;;) {
        const double u = 2.0 * unit_random(s) - 1.0;
        const double v = 2.0 * unit_random(s) - 1.0;
        const double r = u * u + v * v;
        // Points outside the unit circle would spoil the distribution, and r = 0 has no logarithm.
        // About 79 % of the points (pi / 4) are kept, so the number of random words used per pair
        // varies.
        if (r >= 1.0 || r == 0.0) continue;
        const double f = std::sqrt(-2.0 * std::log(r) / r);
        return {static_cast<float>(u * f), static_cast<float>(v * f)};
    }
}

// Widening before adding 1 keeps the largest seed from wrapping to 0, and the 1 keeps seed 0 from
// giving a zero state.
std::uint64_t seed_state(std::uint32_t seed) {
    std::uint64_t s = 0x9E3779B97F4A7C15ULL * (static_cast<std::uint64_t>(seed) + 1);
    return s == 0 ? 1 : s;
}

// Maps -1 to 1 onto 0 to 255 with rounding: 0 gives floor(128.0) = 128 and 1 gives floor(255.5) =
// 255. Louder values are clipped at the ends instead of wrapping round.
std::uint8_t quantised(float v) {
    const float x = std::floor(127.5f + 127.5f * v + 0.5f);
    return static_cast<std::uint8_t>(std::clamp(x, 0.0f, 255.0f));
}

}  // namespace

float sensor_amplitude(double snr_db, float noise_rms) {
    const double noise_power = 2.0 * static_cast<double>(noise_rms) * static_cast<double>(noise_rms);
    return static_cast<float>(std::sqrt(noise_power * std::pow(10.0, snr_db / 10.0)));
}

// Works in place on a message whose last byte is reserved for the sum; anything under 3 bytes is
// left as it is. Parity has to be set first because the sum includes the parity bits.
void seal_acurite(std::span<std::uint8_t> message) {
    const std::size_t length = message.size();
    if (length < 3) return;
    for (std::size_t k = 2; k + 1 < length; ++k) {
        // Clearing bit 7 first makes the result independent of what it held, so sealing twice
        // changes nothing. 0x04 has one bit set and becomes 0x84; 0x44 has two and stays.
        message[k] &= 0x7F;
        if (std::popcount(message[k]) % 2 != 0) message[k] |= 0x80;
    }
    unsigned sum = 0;
    for (std::size_t k = 0; k + 1 < length; ++k) sum += message[k];
    // The cast keeps the sum modulo 256.
    message[length - 1] = static_cast<std::uint8_t>(sum);
}

std::uint8_t lacrosse_digest(std::span<const std::uint8_t> bytes) {
    // Each message bit, taken from the last byte back and each byte from its lowest bit, adds the
    // key as it stands; the key steps as a left-shifting LFSR with generator 0x31.
    std::uint8_t sum = 0, key = 0xF4;
    for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((*byte >> bit) & 1u) sum ^= key;
            // The key steps for 0 bits too, which ties each key value to a bit position. From 0xF4
            // the top bit is set, so the next key is 0xE8 ^ 0x31 = 0xD9.
            key = static_cast<std::uint8_t>((key << 1) ^ ((key & 0x80) ? 0x31 : 0x00));
        }
    }
    return sum;
}

std::uint8_t ambient_digest(std::span<const std::uint8_t> bytes) {
    // As above in the other direction: bytes in order, highest bit first, the key shifting right
    // with generator 0x98.
    std::uint8_t sum = 0, key = 0x3E;
    for (const std::uint8_t byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            if ((byte >> bit) & 1u) sum ^= key;
            // The bit shifted out decides the XOR: 0x3E ends in 0 and becomes 0x1F, which ends in
            // 1 and becomes 0x0F ^ 0x98 = 0x97.
            key = static_cast<std::uint8_t>((key >> 1) ^ ((key & 1u) ? 0x98 : 0x00));
        }
    }
    return sum;
}

// Bytes 2 to 5 carry seven bits each, leaving bit 7 for the parity that seal_acurite sets, and the
// final 0 holds the place of the sum. At 22.5 degrees raw is 1225, split into 9 and 73; sealing
// leaves 0x09 and turns 0x49 into 0xC9.
std::vector<std::uint8_t> tower_message(const TowerFields& f) {
    const unsigned raw = raw_tenths(f.celsius, 1000.0, 0x3FFF);
    std::vector<std::uint8_t> m{
        static_cast<std::uint8_t>((acurite_channel_code(f.channel) << 6) | ((f.id >> 8) & 0x3F)),
        static_cast<std::uint8_t>(f.id & 0xFF),
        static_cast<std::uint8_t>((f.battery_low ? 0x00 : 0x40) | 0x04),
        static_cast<std::uint8_t>(f.humidity ? (*f.humidity & 0x7F) : 127),
        static_cast<std::uint8_t>((raw >> 7) & 0x7F),
        static_cast<std::uint8_t>(raw & 0x7F),
        0};
    seal_acurite(m);
    return m;
}

unsigned five_in_one_wind_raw(double mph) {
    // Written as a negated comparison so that NaN returns 0 as well as zero and negative speeds.
    if (!(mph > 0.0)) return 0;
    // 10 mph is 16.09 km/h, and (16.09 - 1) / 0.8278 rounds to 18. Speeds under 1 km/h come out at
    // or below zero and are clamped to 0.
    const double raw = std::round((mph * 1.609344 - 1.0) / 0.8278);
    return static_cast<unsigned>(std::clamp(raw, 0.0, 255.0));
}

std::vector<std::uint8_t> five_in_one_message(const FiveInOneFields& f) {
    const unsigned wind = five_in_one_wind_raw(f.wind_mph);
    std::vector<std::uint8_t> m(8, 0);
    m[0] = static_cast<std::uint8_t>((acurite_channel_code(f.channel) << 6) | ((f.id >> 8) & 0x0F));
    m[1] = static_cast<std::uint8_t>(f.id & 0xFF);
    m[2] = static_cast<std::uint8_t>((f.battery_low ? 0x00 : 0x40) | (f.wind_and_rain ? 0x31 : 0x38));
    // The eight wind bits are split over two bytes in both message types: the upper five here, the
    // lower three in bits 4 to 6 of byte 4. A raw 18 is sent as 2 and 2.
    m[3] = static_cast<std::uint8_t>((wind >> 3) & 0x1F);
    if (f.wind_and_rain) {
        // The remainder brings a direction that rounds up to a full circle back to north: 350 /
        // 22.5 rounds to 16 and becomes 0. fmod keeps the sign, so -90 degrees gives -4, and
        // adding 16 makes it 12, which is west.
        double step = std::fmod(std::round(f.wind_direction / 22.5), 16.0);
        if (step < 0) step += 16.0;
        // Hundredths of an inch in 14 bits, seven to a byte: 1.5 inches is 150, sent as 1 and 22.
        const unsigned rain = static_cast<unsigned>(std::clamp(std::round(f.rain_inches * 100.0), 0.0, 16383.0));
        m[4] = static_cast<std::uint8_t>(((wind & 7) << 4) | direction_codes[static_cast<std::size_t>(step)]);
        m[5] = static_cast<std::uint8_t>((rain >> 7) & 0x7F);
        m[6] = static_cast<std::uint8_t>(rain & 0x7F);
    } else {
        // Tenths of a degree Fahrenheit plus 400 in 11 bits: 20 degrees Celsius is 68.0, so raw is
        // 1080, sent as 8 in the low half of byte 4 and 56 in byte 5.
        const unsigned raw = raw_tenths(fahrenheit(f.celsius), 400.0, 0x7FF);
        m[4] = static_cast<std::uint8_t>(((wind & 7) << 4) | ((raw >> 7) & 0x0F));
        m[5] = static_cast<std::uint8_t>(raw & 0x7F);
        m[6] = static_cast<std::uint8_t>(f.humidity & 0x7F);
    }
    seal_acurite(m);
    return m;
}

// Channels 1 to 4 are sent as 0 to 3. The 12-bit temperature puts its top four bits beside the
// channel: 20 degrees gives 200 + 500 = 700 = 0x2BC, sent as 2 and 0xBC. There are no parity bits
// here, so bytes use all eight bits.
std::vector<std::uint8_t> lacrosse_message(const LaCrosseFields& f) {
    const unsigned raw = raw_tenths(f.celsius, 500.0, 0xFFF);
    std::vector<std::uint8_t> m{f.id,
                                static_cast<std::uint8_t>((f.battery_low ? 0x80 : 0x00) |
                                                          (((f.channel - 1) & 0x03) << 4) | ((raw >> 8) & 0x0F)),
                                static_cast<std::uint8_t>(raw & 0xFF), static_cast<std::uint8_t>(f.humidity), 0};
    // The digest covers the four bytes before it, so any later change to them needs a new digest.
    m[4] = lacrosse_digest(std::span(m).first(4));
    return m;
}

std::vector<std::uint8_t> ambient_message(const AmbientFields& f) {
    const unsigned raw = raw_tenths(fahrenheit(f.celsius), 400.0, 0xFFF);
    std::vector<std::uint8_t> m{0x45,
                                f.id,
                                static_cast<std::uint8_t>((f.battery_low ? 0x80 : 0x00) |
                                                          (((f.channel - 1) & 0x07) << 4) | ((raw >> 8) & 0x0F)),
                                static_cast<std::uint8_t>(raw & 0xFF),
                                static_cast<std::uint8_t>(f.humidity),
                                0};
    // The fixed XOR belongs to the message and not to ambient_digest; code comparing that
    // function's result with byte 5 has to apply it too. The leading 0x45 is covered by the
    // digest.
    m[5] = static_cast<std::uint8_t>(ambient_digest(std::span(m).first(5)) ^ 0x64);
    return m;
}

std::vector<OokPulse> sensor_pulses(SensorLayout layout, std::span<const std::uint8_t> message, double jitter_us,
                                    std::uint32_t seed) {
    // The nominal pulses are built first and the jitter is applied at the end, so the seed matters
    // only when jitter_us is above 0.
    std::vector<OokPulse> pulses;
    switch (layout) {
        case SensorLayout::Tower:
        case SensorLayout::FiveInOne:
            for (int repeat = 0; repeat < 3; ++repeat) {
                for (int k = 0; k < 4; ++k) pulses.push_back({acurite_sync, acurite_sync});
                add_bits(pulses, message);
            }
            break;
        case SensorLayout::LaCrosse:
            for (int repeat = 0; repeat < 4; ++repeat) {
                for (int k = 0; k < 4; ++k) pulses.push_back({lacrosse_sync, lacrosse_sync});
                add_bits(pulses, message);
            }
            break;
        case SensorLayout::Ambient: {
            std::vector<std::uint8_t> halves;
            for (int repeat = 0; repeat < 3; ++repeat) {
                // These low halves lengthen the silence after the last bit of the repeat before: a
                // final 1 already ends low, giving 500 + 2000 microseconds.
                if (repeat != 0) halves.insert(halves.end(), static_cast<std::size_t>(ambient_between / half_bit), 0);
                // Sixteen 1 bits make even 500 on, 500 off pulses. The first 0 of the message then
                // brings the first 1000 microsecond silence.
                std::vector<std::uint8_t> bytes{0xFF, 0xFF};
                bytes.insert(bytes.end(), message.begin(), message.end());
                for (const std::uint8_t byte : bytes) {
                    for (int bit = 7; bit >= 0; --bit) {
                        const std::uint8_t b = (byte >> bit) & 1u;
                        // A 1 is sent as high then low, a 0 as low then high.
                        halves.push_back(b);
                        halves.push_back(b ^ 1u);
                    }
                }
            }
            pulses = pulses_of_halves(halves);
            break;
        }
        case SensorLayout::Ev1527:
            for (int repeat = 0; repeat < 12; ++repeat) {
                pulses.push_back({remote_t, 31.0 * remote_t});
                // Takes 24 bits, highest first; the second condition ends the loop early for a
                // message under three bytes instead of reading past it.
                for (std::size_t k = 0; k < 24 && k / 8 < message.size(); ++k) {
                    const bool one = (message[k / 8] >> (7 - k % 8)) & 1u;
                    pulses.push_back(one ? OokPulse{3.0 * remote_t, remote_t} : OokPulse{remote_t, 3.0 * remote_t});
                }
            }
            break;
    }
    // Ends the burst with its last carrier, so its duration has no trailing silence. This must
    // precede the jitter, which skips zero gaps and so leaves this one at 0.
    if (!pulses.empty()) pulses.back().off_us = 0.0;
    if (jitter_us > 0.0) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> shift(-jitter_us, jitter_us);
        for (OokPulse& p : pulses) {
            // On and off times are drawn separately, so errors do not cancel within a bit.
            // jitter_us should stay below the shortest width, 200 microseconds in the pulse-width
            // layouts, for widths to remain positive.
            p.on_us += shift(rng);
            if (p.off_us > 0.0) p.off_us += shift(rng);
        }
    }
    return pulses;
}

SensorPacket ideal_sensor_packet(std::span<const OokPulse> pulses) {
    SensorPacket packet;
    for (std::size_t k = 0; k < pulses.size(); ++k) {
        // Rounds to the 4 microsecond sample period of 250,000 samples a second: 203 becomes 204.
        // The last gap is set just past the packet end, since the burst itself stores 0 there.
        const auto on = static_cast<std::uint32_t>(std::lround(pulses[k].on_us / 4.0) * 4);
        const auto off = k + 1 < pulses.size() ? static_cast<std::uint32_t>(std::lround(pulses[k].off_us / 4.0) * 4)
                                               : sensor_packet_end_us + 4;
        packet.push_back({on, off});
    }
    return packet;
}

double ook_burst_seconds(const OokBurst& burst) {
    double us = 0.0;
    for (const OokPulse& p : burst.pulses) us += p.on_us + p.off_us;
    return us * 1e-6;
}

void add_ook_burst(std::span<std::complex<float>> out, double t0, double rate, double carrier_hz,
                   const OokBurst& burst) {
    const double omega = 2.0 * std::numbers::pi * (carrier_hz + burst.offset_hz);
    const double period = 1.0 / rate;
    double at = burst.start;
    for (const OokPulse& p : burst.pulses) {
        const double a = at, b = at + p.on_us * 1e-6;
        at = b + p.off_us * 1e-6;
        // Pulses are in time order, so those ended before the buffer are passed over, and the
        // first that starts beyond it ends the loop.
        if (b <= t0) continue;
        const double first = std::floor((a - t0) * rate), last = std::ceil((b - t0) * rate);
        if (first >= static_cast<double>(out.size())) break;
        const auto k0 = static_cast<std::size_t>(std::max(first, 0.0));
        const auto k1 = static_cast<std::size_t>(std::min(last, static_cast<double>(out.size())));
        for (std::size_t k = k0; k < k1; ++k) {
            const double s0 = t0 + static_cast<double>(k) * period, s1 = s0 + period;
            const double lo = std::max(a, s0), hi = std::min(b, s1);
            if (hi <= lo) continue;
            // The lit fraction of the sample: a 200 microsecond pulse starting halfway through a 4
            // microsecond sample gives 0.5, then 49 full samples, then 0.5.
            const double share = (hi - lo) * rate;
            // Taken at the middle of the lit part and counted from the start of the burst, not of
            // the pulse or buffer. The carrier thus stays coherent across pulses and across
            // adjoining buffers.
            const double phase = burst.phase + omega * (0.5 * (lo + hi) - burst.start);
            // Adds to what is there, so bursts may overlap. The phase is reduced in double before
            // the cast, since a float would lose precision on a large angle.
            out[k] += std::polar(static_cast<float>(burst.amplitude * share),
                                 static_cast<float>(std::fmod(phase, 2.0 * std::numbers::pi)));
        }
    }
}

std::vector<std::uint8_t> sensor_iq(std::span<const OokBurst> bursts, std::size_t pairs, float noise_rms,
                                    std::uint32_t seed) {
    std::vector<std::complex<float>> air(pairs);
    for (const OokBurst& b : bursts) add_ook_burst(air, 0.0, sensor_rate, 0.0, b);
    // The noise is drawn in sample order after the bursts are summed, so a given seed yields the
    // same noise whatever is on the air.
    std::uint64_t state = seed_state(seed);
    std::vector<std::uint8_t> iq(2 * pairs);
    for (std::size_t k = 0; k < pairs; ++k) {
        const auto [i, q] = normal_pair(state);
        iq[2 * k] = quantised(air[k].real() + noise_rms * i);
        iq[2 * k + 1] = quantised(air[k].imag() + noise_rms * q);
    }
    return iq;
}

std::vector<std::uint8_t> random_sensor_message(SensorLayout layout, std::uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&](unsigned low, unsigned high) { return std::uniform_int_distribution<unsigned>(low, high)(rng); };
    auto celsius = [&](double low, double high) {
        // Rounded to the tenth that the Celsius layouts send, so packing loses nothing there.
        return std::round(std::uniform_real_distribution<double>(low, high)(rng) * 10.0) / 10.0;
    };
    // Drawn before the layout is looked at, one time in ten on average. Braced initialisers are
    // evaluated in order, so reordering the draws below changes the message a seed gives.
    const bool weak = pick(0, 9) == 0;
    constexpr char channels[] = {'A', 'B', 'C'};
    switch (layout) {
        case SensorLayout::Tower:
            return tower_message({.id = static_cast<std::uint16_t>(pick(1, 0x3FFF)),
                                  .channel = channels[pick(0, 2)],
                                  .battery_low = weak,
                                  .celsius = celsius(-39.9, 69.9),
                                  .humidity = pick(0, 4) == 0 ? std::nullopt : std::optional<unsigned>(pick(1, 100))});
        case SensorLayout::FiveInOne:
            return five_in_one_message({.id = static_cast<std::uint16_t>(pick(1, 0xFFF)),
                                        .channel = channels[pick(0, 2)],
                                        .battery_low = weak,
                                        .wind_mph = static_cast<double>(pick(0, 60)),
                                        .wind_and_rain = (seed & 1u) == 0,
                                        .wind_direction = 22.5 * pick(0, 15),
                                        .rain_inches = pick(0, 9'999) / 100.0,
                                        .celsius = celsius(-39.9, 69.9),
                                        .humidity = pick(0, 100)});
        case SensorLayout::LaCrosse:
            return lacrosse_message({.id = static_cast<std::uint8_t>(pick(1, 255)),
                                     .channel = pick(1, 4),
                                     .battery_low = weak,
                                     .celsius = celsius(-39.9, 60.0),
                                     .humidity = pick(1, 100)});
        case SensorLayout::Ambient:
            return ambient_message({.id = static_cast<std::uint8_t>(pick(0, 255)),
                                    .channel = pick(1, 8),
                                    .battery_low = weak,
                                    .celsius = celsius(-39.9, 60.0),
                                    .humidity = pick(0, 100)});
        case SensorLayout::Ev1527:
            return {static_cast<std::uint8_t>(pick(0, 255)), static_cast<std::uint8_t>(pick(0, 255)),
                    static_cast<std::uint8_t>(pick(0, 255))};
    }
    return {};
}

std::vector<SensorTransmission> sensor_traffic(std::span<const SensorLayout> layouts, std::size_t count,
                                               const SensorTrafficOptions& options) {
    std::vector<SensorTransmission> traffic;
    // Without this the modulo below would divide by zero.
    if (layouts.empty()) return traffic;
    std::mt19937 rng(options.seed);
    std::uniform_real_distribution<double> gap(options.least_gap, options.most_gap);
    std::uniform_real_distribution<double> offset(-options.most_offset_hz, options.most_offset_hz);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
    double at = options.first_start;
    for (std::size_t n = 0; n < count; ++n) {
        SensorTransmission t;
        t.layout = layouts[n % layouts.size()];
        t.message = random_sensor_message(t.layout, static_cast<std::uint32_t>(rng()));
        t.burst.pulses = sensor_pulses(t.layout, t.message, options.jitter_us, static_cast<std::uint32_t>(rng()));
        t.burst.start = at;
        t.burst.offset_hz = offset(rng);
        t.burst.phase = phase(rng);
        t.burst.amplitude = options.amplitude;
        // Advances by the jittered length of this burst and then a gap, so bursts do not overlap
        // as long as the gap limits are not negative.
        at += ook_burst_seconds(t.burst) + gap(rng);
        traffic.push_back(std::move(t));
    }
    return traffic;
}

std::size_t sensor_traffic_pairs(std::span<const SensorTransmission> traffic) {
    if (traffic.empty()) return 0;
    // Looks at the last entry alone, so the list must be in order of start. The added 0.03 seconds
    // are 7,500 pairs after the final pulse.
    const OokBurst& last = traffic.back().burst;
    return static_cast<std::size_t>((last.start + ook_burst_seconds(last) + 0.03) * sensor_rate);
}

SensorNoise::SensorNoise(float noise_rms, std::uint32_t seed) : rms_(noise_rms), state_(seed_state(seed)) {}

// The generator state carries on between calls, so filling in even-sized pieces gives the same
// bytes as one long fill.
void SensorNoise::fill(std::span<std::uint8_t> bytes) {
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
        const auto [i, q] = normal_pair(state_);
        bytes[k] = quantised(rms_ * i);
        bytes[k + 1] = quantised(rms_ * q);
    }
    // An odd last byte uses the first value of a new pair and drops the second; the next call
    // begins with a fresh pair.
    if (bytes.size() % 2 != 0) bytes.back() = quantised(rms_ * normal_pair(state_).first);
}

SensorEmitter::SensorEmitter(double hz, SensorStation station) : hz_(hz), station_(std::move(station)) {}

// Keeps just the latest burst, so the reference holds until another n is asked for. The starting
// value of cached_ is the largest 64-bit number, which makes n = 0 build its burst. messages must
// not be empty; render checks this first.
const OokBurst& SensorEmitter::burst(std::uint64_t n) {
    if (n == cached_) return burst_;
    cached_ = n;
    // Depends on nothing but the station and n, so a burst rebuilt later is identical. The
    // unsigned arithmetic may wrap, which is harmless for a seed.
    const std::uint32_t seed = station_.seed * 1'000'003u + static_cast<std::uint32_t>(n);
    const auto& message = station_.messages[n % station_.messages.size()];
    burst_.pulses = sensor_pulses(station_.layout, message, station_.jitter_us, seed);
    burst_.start = station_.first + static_cast<double>(n) * station_.every;
    burst_.amplitude = station_.amplitude;
    std::mt19937 rng(seed);
    burst_.phase = std::uniform_real_distribution<double>(0.0, 2.0 * std::numbers::pi)(rng);
    return burst_;
}

void SensorEmitter::render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) {
    // An interval that is zero, negative or NaN would leave the loop below without a valid step.
    if (station_.messages.empty() || !(station_.every > 0.0) || rate <= 0.0) return;
    const double t1 = t0 + static_cast<double>(out.size()) / rate;
    // No transmission lasts a second; the first that may still be on the air at t0.
    const double from = std::floor((t0 - station_.first - 1.0) / station_.every);
    // With first = 1, every = 30 and t0 = 61.05 the search starts at floor(59.05 / 30) = 1. That
    // burst, from 31 seconds, is over and skipped; the one from 61 seconds is drawn if it lasts
    // past t0.
    for (double n = std::max(from, 0.0);; n += 1.0) {
        const double start = station_.first + n * station_.every;
        if (start >= t1) break;
        const OokBurst& b = burst(static_cast<std::uint64_t>(n));
        if (start + ook_burst_seconds(b) <= t0) continue;
        add_ook_burst(out, t0, rate, hz_ - centre_hz, b);
    }
}

// Strictly inside half the sample rate, so 125 kHz away is out at 250,000 samples a second. render
// does not test this, and a carrier further out would alias into the band.
bool SensorEmitter::heard(double centre_hz, double rate) const {
    return std::abs(hz_ - centre_hz) < rate / 2.0;
}

}  // namespace bw::testkit
