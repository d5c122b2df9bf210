/*
 * Turns AX.25 fields into the sound of a packet through a chain of steps: ax25_frame joins the
 * addresses and the information, with_ax25_fcs appends the check, hdlc_bits stuffs and flags the
 * bits, and afsk_sound makes the tones. aprs_packet_sound runs them in that order, which matters
 * because the check covers the unstuffed bytes. Between the steps each bit is held as a whole byte
 * of 0 or 1. Noise is a separate step on the finished sound.
 */
#include "testkit/aprs_signals.h"

#include <cmath>
#include <numbers>

#include "src/dsp/bits/crc.h"
#include "src/ham/aprs_demod.h"
#include "testkit/sstv_signals.h"

namespace bw::testkit {

namespace {
constexpr double rate = 48'000.0;
// 48,000 samples / 1,200 baud.
constexpr int samples_per_bit = 40;
}  // namespace

std::vector<std::uint8_t> ax25_address(const Ax25Address& address, bool last) {
    std::vector<std::uint8_t> bytes;
    std::string call = address.call.substr(0, 6);
    call.resize(6, ' ');
    // The shift leaves bit 0 clear in each character ('A', 0x41, becomes 0x82), since in an
    // address that bit marks the end of the list.
    for (const char c : call) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) << 1));
    // Only the low four bits of the SSID are kept. SSID 7 gives 0x6E, 0xEE when repeated, and 0x6F
    // as the last address.
    std::uint8_t ssid = static_cast<std::uint8_t>(0x60 | ((address.ssid & 15) << 1));
    if (address.repeated) ssid |= 0x80;
    if (last) ssid |= 0x01;
    bytes.push_back(ssid);
    return bytes;
}

std::vector<std::uint8_t> ax25_frame(const Ax25Fields& fields) {
    std::vector<std::uint8_t> frame = ax25_address(fields.destination, false);
    // Exactly one address carries the end mark: the source when the path is empty, otherwise the
    // final path entry.
    const auto source = ax25_address(fields.source, fields.path.empty());
    frame.insert(frame.end(), source.begin(), source.end());
    for (std::size_t i = 0; i < fields.path.size(); ++i) {
        const auto digi = ax25_address(fields.path[i], i + 1 == fields.path.size());
        frame.insert(frame.end(), digi.begin(), digi.end());
    }
    frame.push_back(fields.control);
    frame.push_back(fields.protocol);
    frame.insert(frame.end(), fields.information.begin(), fields.information.end());
    return frame;
}

std::vector<std::uint8_t> with_ax25_fcs(std::vector<std::uint8_t> frame) {
    const auto fcs = static_cast<std::uint16_t>(Crc(ax25_fcs_parameters()).bytes(frame));
    frame.push_back(static_cast<std::uint8_t>(fcs & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(fcs >> 8));
    return frame;
}

void append_flag(std::vector<std::uint8_t>& bits) {
    for (const std::uint8_t b : {0, 1, 1, 1, 1, 1, 1, 0}) bits.push_back(b);
}

std::vector<std::uint8_t> hdlc_bits(const std::vector<std::uint8_t>& bytes, unsigned flags) {
    std::vector<std::uint8_t> bits;
    for (unsigned i = 0; i < flags; ++i) append_flag(bits);
    // The count runs on across byte boundaries, as the receiver sees one stream. 0xFF goes out as
    // 111110111 and leaves a count of three for the next byte.
    int ones = 0;
    for (const std::uint8_t byte : bytes) {
        for (int k = 0; k < 8; ++k) {
            const std::uint8_t bit = (byte >> k) & 1;
            bits.push_back(bit);
            ones = bit ? ones + 1 : 0;
            if (ones == 5) {
                bits.push_back(0);
                ones = 0;
            }
        }
    }
    // Flags bypass the stuffing, so their six ones in a row cannot occur in the stuffed bytes.
    for (unsigned i = 0; i < flags; ++i) append_flag(bits);
    return bits;
}

std::vector<float> afsk_sound(const std::vector<std::uint8_t>& bits, const AfskOptions& options) {
    std::vector<float> sound;
    sound.reserve(bits.size() * samples_per_bit);
    bool mark = true;
    double phase = 0.0;
    for (const std::uint8_t bit : bits) {
        // The tone changes before the bit's samples are made, so a first 0 already sounds as
        // space.
        if (!bit) mark = !mark;
        const double step = 2.0 * std::numbers::pi * (mark ? 1'200.0 : 2'200.0) / rate;
        const float level = mark ? options.mark_level : options.space_level;
        for (int k = 0; k < samples_per_bit; ++k) {
            sound.push_back(level * static_cast<float>(std::sin(phase)));
            // A space bit holds about 1.83 cycles, so it ends partway through one; carrying the
            // phase over avoids a jump at the next bit.
            phase = std::fmod(phase + step, 2.0 * std::numbers::pi);
        }
    }
    return sound;
}

std::vector<float> aprs_packet_sound(const Ax25Fields& fields, const AfskOptions& options) {
    // The default of 20 flags puts 160 bits, about 133 ms, on each side of the frame.
    return afsk_sound(hdlc_bits(with_ax25_fcs(ax25_frame(fields))), options);
}

void add_aprs_noise(std::vector<float>& sound, float level, double snr_db, std::uint64_t seed) {
    add_sstv_noise(sound, rate, level, snr_db, seed);
}

}  // namespace bw::testkit
