#include "src/planes/adsb/modes.h"

#include <algorithm>
#include <cmath>

#include "src/dsp/bits/crc.h"

namespace bw {

namespace {

// The ICAO Annex 10 parity generator without its top term, register starting at 0.
const Crc& modes_crc() {
    static const Crc crc({24, 0xFFF409, 0, false, 0});
    return crc;
}

// Downlink formats 17 and 18 and the ten formats one bit away from either (1, 2, 16, 19, 21,
// 22, 25, 26): a frame of one of these may still become an extended squitter by a one-bit repair.
constexpr std::uint32_t candidate_formats = (1u << 1) | (1u << 2) | (1u << 16) | (1u << 17) | (1u << 18) | (1u << 19) |
                                            (1u << 21) | (1u << 22) | (1u << 25) | (1u << 26);

constexpr bool is_squitter(unsigned df) {
    return df == 17 || df == 18;
}

constexpr std::size_t most_known_addresses = 2000;

void flip(ModeSFrame& frame, unsigned bit) {
    frame[bit / 8] ^= static_cast<std::uint8_t>(0x80u >> (bit % 8));
}

// The four pulses at 0, 1, 3.5 and 4.5 microseconds, quiet between and after them.
bool preamble(const std::uint16_t* m) {
    const unsigned m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3];
    if (!(m0 > m1 && m1 < m2 && m2 > m3 && m3 < m0)) return false;
    const unsigned m4 = m[4], m5 = m[5], m6 = m[6];
    if (!(m4 < m0 && m5 < m0 && m6 < m0)) return false;
    const unsigned m7 = m[7], m8 = m[8], m9 = m[9];
    if (!(m7 > m8 && m8 < m9 && m9 > m6)) return false;
    const unsigned high = (m0 + m2 + m7 + m9) / 6;
    return m4 < high && m5 < high && m[11] < high && m[12] < high && m[13] < high && m[14] < high;
}

// A one is a pulse in the first half of its microsecond; equal halves read as a zero.
ModeSFrame slice(const std::uint16_t* m) {
    ModeSFrame frame;
    for (std::size_t b = 0; b < frame.size(); ++b) {
        const std::uint16_t* h = m + 16 * b;
        unsigned byte = 0;
        for (unsigned k = 0; k < 8; ++k) byte = (byte << 1) | (h[2 * k] > h[2 * k + 1] ? 1u : 0u);
        frame[b] = static_cast<std::uint8_t>(byte);
    }
    return frame;
}

}  // namespace

std::uint32_t modes_syndrome(const ModeSFrame& frame) {
    // The remainder of the 112 bits is the check of the first 88 against the parity sent.
    const auto parity = (std::uint32_t{frame[11]} << 16) | (std::uint32_t{frame[12]} << 8) | frame[13];
    return static_cast<std::uint32_t>(modes_crc().packed_bits(frame, 88)) ^ parity;
}

ModeSDecoder::ModeSDecoder() : magnitudes_(65'536) {
    for (unsigned i = 0; i < 256; ++i) {
        for (unsigned q = 0; q < 256; ++q) {
            // In 32-bit floats, cut toward zero; the values run from 203 to 64,963.
            const float di = static_cast<float>(i) - 127.4f;
            const float dq = static_cast<float>(q) - 127.4f;
            const float m = 360.0f * std::sqrt(di * di + dq * dq);
            magnitudes_[(i << 8) | q] = static_cast<std::uint16_t>(std::clamp(m, 0.0f, 65'535.0f));
        }
    }
    for (unsigned t = 0; t < modes_frame_bits; ++t) {
        ModeSFrame f{};
        flip(f, t);
        one_bit_syndromes_[modes_syndrome(f)] = static_cast<std::uint8_t>(t);
    }
    two_bit_syndromes_.reserve(6216);
    for (unsigned t = 0; t + 1 < modes_frame_bits; ++t) {
        for (unsigned u = t + 1; u < modes_frame_bits; ++u) {
            ModeSFrame f{};
            flip(f, t);
            flip(f, u);
            two_bit_syndromes_[modes_syndrome(f)] = {static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(u)};
        }
    }
}

std::optional<ModeSFrame> modes_check_crc(ModeSDecoder& decoder, const ModeSFrame& frame) {
    const std::uint32_t s = modes_syndrome(frame);
    if (s == 0) {
        if (!is_squitter(modes_downlink_format(frame))) return std::nullopt;
        if (decoder.known_addresses_.size() > most_known_addresses) decoder.known_addresses_.clear();
        decoder.known_addresses_.insert(modes_address(frame));
        return frame;
    }
    ModeSFrame repaired = frame;
    if (const auto one = decoder.one_bit_syndromes_.find(s); one != decoder.one_bit_syndromes_.end()) {
        flip(repaired, one->second);
    } else if (const auto two = decoder.two_bit_syndromes_.find(s); two != decoder.two_bit_syndromes_.end()) {
        flip(repaired, two->second.first);
        flip(repaired, two->second.second);
    } else {
        return std::nullopt;
    }
    // A repair is trusted only for an aircraft already heard cleanly, and never adds one.
    if (!is_squitter(modes_downlink_format(repaired))) return std::nullopt;
    if (!decoder.known_addresses_.contains(modes_address(repaired))) return std::nullopt;
    return repaired;
}

std::vector<ModeSFrame> modes_demodulate(ModeSDecoder& decoder, std::span<const std::uint8_t> block) {
    std::vector<ModeSFrame> found;
    const std::size_t pairs = block.size() / 2;
    auto& m = decoder.scan_;
    m.resize(decoder.carry_ + pairs);
    const std::uint16_t* table = decoder.magnitudes_.data();
    const std::uint8_t* iq = block.data();
    std::uint16_t* to = m.data() + decoder.carry_;
    for (std::size_t k = 0; k < pairs; ++k) to[k] = table[(iq[2 * k] << 8) | iq[2 * k + 1]];

    const std::size_t n = m.size();
    const std::uint16_t* at = m.data();
    std::size_t i = 0;
    while (i + modes_frame_samples < n) {
        if (!preamble(at + i)) {
            ++i;
            continue;
        }
        const ModeSFrame frame = slice(at + i + 16);
        if (((candidate_formats >> modes_downlink_format(frame)) & 1u) == 0) {
            ++i;
            continue;
        }
        if (auto accepted = modes_check_crc(decoder, frame)) {
            found.push_back(*accepted);
            i += modes_frame_samples;
        } else {
            ++i;
        }
    }
    // At most 240 magnitudes are left: the scan stops once a whole frame no longer fits.
    std::copy(m.begin() + static_cast<std::ptrdiff_t>(i), m.end(), m.begin());
    m.resize(n - i);
    decoder.carry_ = n - i;
    return found;
}

}  // namespace bw
