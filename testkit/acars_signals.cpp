/*
 * Builds ACARS blocks byte by byte, spreads them into bits and adds them to a scene's I/Q samples
 * as AM audio. acars_block lays out the characters without parity and hands them to
 * acars_block_from_characters, which adds parity, check and closing byte; acars_burst_bits then
 * puts the preamble in front. AcarsEmitter works out each bit's tone and starting phase once, in
 * its constructor. Its render therefore keeps nothing between calls and takes every phase from
 * absolute time. acars_iq wraps the emitter in a scene to get bytes.
 */
#include "testkit/acars_signals.h"

#include <bit>
#include <cmath>
#include <numbers>

#include "testkit/analog_emitters.h"

namespace bw::testkit {

namespace {
constexpr double two_pi = 2.0 * std::numbers::pi;
constexpr double baud = 2'400.0;
constexpr std::uint8_t stx = 0x02, etx = 0x03, etb = 0x17, del = 0x7F;
}  // namespace

// The input's top bit is dropped first, so applying this twice gives the same byte. 'A' (0x41) has
// two ones and becomes 0xC1; 'C' (0x43) has three and stays 0x43.
std::uint8_t acars_parity(std::uint8_t value) {
    const std::uint8_t v = value & 0x7F;
    return (std::popcount(static_cast<unsigned>(v)) % 2 == 0) ? static_cast<std::uint8_t>(v | 0x80) : v;
}

std::uint16_t acars_check_bit_by_bit(const std::vector<std::uint8_t>& bytes) {
    std::uint16_t crc = 0;
    for (const std::uint8_t b : bytes) {
        for (int k = 0; k < 8; ++k) {
            const bool out = ((crc ^ (b >> k)) & 1) != 0;
            crc = static_cast<std::uint16_t>(crc >> 1);
            // 0x8408 is 0x1021 with its bits reversed, which fits shifting right and taking each
            // byte from bit 0. The single byte 0x01 gives 0x1189; no bytes give 0.
            if (out) crc ^= 0x8408;
        }
    }
    return crc;
}

std::vector<std::uint8_t> acars_block_from_characters(const std::vector<std::uint8_t>& characters) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint8_t c : characters) bytes.push_back(acars_parity(c));
    // The check runs over the bytes with their parity bits set, so it must follow the loop above.
    // The closing DEL is added after it and is not covered.
    const std::uint16_t check = acars_check_bit_by_bit(bytes);
    bytes.push_back(static_cast<std::uint8_t>(check & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(check >> 8));
    bytes.push_back(acars_parity(del));
    return bytes;
}

std::vector<std::uint8_t> acars_block(const AcarsFields& f) {
    std::vector<std::uint8_t> c;
    // Pads with spaces or cuts to exactly the width, so that later fields keep their positions:
    // "UA12" at width 6 gains two spaces.
    const auto add = [&](std::string_view s, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) c.push_back(static_cast<std::uint8_t>(i < s.size() ? s[i] : ' '));
    };
    c.push_back(static_cast<std::uint8_t>(f.mode));
    add(f.address, 7);
    c.push_back(static_cast<std::uint8_t>(f.ack));
    add(f.label, 2);
    c.push_back(static_cast<std::uint8_t>(f.block_id));
    if (f.has_text) {
        c.push_back(stx);
        // Only a digit as block identifier puts the message number and flight before the text;
        // with any other, the text follows STX directly.
        if (f.block_id >= '0' && f.block_id <= '9') {
            add(f.message_number, 4);
            add(f.flight, 6);
        }
        for (const char ch : f.text) c.push_back(static_cast<std::uint8_t>(ch));
        c.push_back(f.more_parts ? etb : etx);
    } else {
        c.push_back(etx);
    }
    return acars_block_from_characters(c);
}

std::vector<bool> acars_burst_bits(const std::vector<std::uint8_t>& block) {
    std::vector<bool> bits;
    const auto send = [&](std::uint8_t byte) {
        for (int k = 0; k < 8; ++k) bits.push_back(((byte >> k) & 1) != 0);
    };
    // 16 bytes of ones are 128 bits, about 53 ms at 2,400 bit/s.
    for (int i = 0; i < 16; ++i) send(0xFF);
    send(acars_parity('+'));
    send(acars_parity('*'));
    // SYN (three ones) and SOH (one) already have odd parity, so they go out as they are.
    send(0x16);
    send(0x16);
    send(0x01);
    for (const std::uint8_t b : block) send(b);
    return bits;
}

AcarsEmitter::AcarsEmitter(std::vector<AcarsBurst> bursts, float amplitude) : amplitude_(amplitude) {
    for (auto& b : bursts) {
        Prepared p;
        double phase = 0.0;
        bool previous = true;  // the pre-key's ones
        for (const bool bit : b.bits) {
            const bool same = bit == previous;
            // With same_bit_high a repeated bit gets 2,400 Hz; without it the comparison turns
            // round and a changed bit does.
            const double hz = (same == b.same_bit_high) ? 2'400.0 : 1'200.0;
            p.phase_at_bit.push_back(phase);
            p.tone_hz.push_back(hz);
            // A bit at 2,400 Hz advances the audio by one whole turn and one at 1,200 Hz by half a
            // turn. Carrying the phase into the next bit keeps the audio free of jumps.
            phase = std::fmod(phase + two_pi * hz / baud, two_pi);
            previous = bit;
        }
        // Must be read before the move on the next line, which takes the bits away from b.
        p.end_s = b.start_s + static_cast<double>(b.bits.size()) / baud;
        p.burst = std::move(b);
        bursts_.push_back(std::move(p));
    }
}

void AcarsEmitter::render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) {
    const double t1 = t0 + static_cast<double>(out.size()) / rate;
    for (const Prepared& p : bursts_) {
        if (p.end_s <= t0 || p.burst.start_s >= t1) continue;
        const double offset = static_cast<double>(p.burst.channel_hz) - centre_hz;
        // Skips straight to the burst. The cast rounds down, so this sample can lie just before
        // the start; the test for a negative `into` drops it.
        const std::size_t first = p.burst.start_s > t0 ? static_cast<std::size_t>((p.burst.start_s - t0) * rate) : 0;
        for (std::size_t i = first; i < out.size(); ++i) {
            const double t = t0 + static_cast<double>(i) / rate;
            if (t >= p.end_s) break;
            const double into = t - p.burst.start_s;
            if (into < 0.0) continue;
            const auto bit = static_cast<std::size_t>(into * baud);
            // Rounding near the end of the burst could give an index one past the last bit.
            if (bit >= p.tone_hz.size()) break;
            const double audio =
                std::sin(p.phase_at_bit[bit] + two_pi * p.tone_hz[bit] * (into - static_cast<double>(bit) / baud));
            const double carrier = std::fmod(offset * t, 1.0) * two_pi;
            // At depth 0.8 the envelope swings between 0.2 and 1.8 times the amplitude, so an
            // amplitude of 0.1 peaks at 0.18.
            out[i] += std::polar(static_cast<float>(amplitude_ * (1.0 + 0.8 * audio)), static_cast<float>(carrier));
        }
    }
}

std::vector<std::uint8_t> acars_iq(const std::vector<AcarsBurst>& bursts, double seconds, float amplitude,
                                   std::optional<double> snr_db) {
    Scene scene;
    scene.add(std::make_shared<AcarsEmitter>(bursts, amplitude));
    // Without an SNR no noise is set. At 20 dB the RMS is the amplitude × sqrt(48 / 100), about
    // 0.69 of it.
    if (snr_db) scene.set_noise(noise_rms_for_snr(amplitude, *snr_db, 25'000.0, 2'400'000.0));
    std::vector<std::uint8_t> out;
    const auto pairs = static_cast<std::size_t>(seconds * 2'400'000.0);
    scene.render_iq(out, pairs, 130'787'500.0, 2'400'000.0, 0.0);
    return out;
}

}  // namespace bw::testkit
