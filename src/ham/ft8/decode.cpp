/*
 * Turns a slot of audio into FT8 payloads. ft8_decode drives the chain: ft8_waterfall makes
 * decibel spectra, ft8_candidates ranks grid positions by how far the Costas tones stand out, and
 * for each position soft_bits and ldpc_decode try to reach a codeword, whose CRC must match before
 * its payload is kept. The stages after the waterfall work on differences of decibels, so the
 * absolute level of the audio hardly matters. The window, the CRC and the linked parity tables are
 * built on first use and then only read.
 */
#include "src/ham/ft8/decode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "src/dsp/bits/crc.h"
#include "src/dsp/fft.h"
#include "src/dsp/finite.h"
#include "src/ham/ft8/tables.h"

namespace bw {

namespace {

constexpr std::size_t fft_size = 4'096;  // two symbols: 3.125 Hz a bin
constexpr std::size_t half_symbol = 1'024;
constexpr std::size_t codeword_bits = 174;
constexpr std::size_t message_bits = 91;  // 77 payload bits and the 14-bit CRC
constexpr std::size_t check_count = 83;
constexpr std::size_t data_symbols = 58;
constexpr int lowest_time_offset = -10;  // blocks: the first Costas array up to 1.6 s early
// A full slot gives 92 blocks, so at offset 19 only the first symbol of the last Costas array,
// block 91, is still inside the recording.
constexpr int highest_time_offset = 19;
constexpr float least_score = 2.0f;
constexpr int iterations = 25;

// The parity-check matrix numbered from 0, with each connection's place at its other end, so
// that belief propagation reads its messages without a search.
struct Ldpc {
    std::array<std::array<std::uint8_t, 7>, check_count> check_bits{};  // bits of each check
    std::array<std::uint8_t, check_count> check_size{};                  // 6 or 7
    std::array<std::array<std::uint8_t, 7>, check_count> slot_in_bit{};  // which of the bit's 3 checks
    std::array<std::array<std::uint8_t, 3>, codeword_bits> bit_checks{};
    std::array<std::array<std::uint8_t, 3>, codeword_bits> slot_in_check{};  // place in the check's list
};

// The source tables count bits and checks from 1 and pad short check rows with 0, so entries are
// lowered by one and zeros skipped. The inner search then links both directions: which of its
// bit's three checks this one is, and where the bit stands in the check's list.
const Ldpc& ldpc() {
    static const Ldpc table = [] {
        Ldpc t;
        for (std::size_t n = 0; n < codeword_bits; ++n) {
            for (std::size_t k = 0; k < 3; ++k) t.bit_checks[n][k] = static_cast<std::uint8_t>(ft8_ldpc_bits[n][k] - 1);
        }
        for (std::size_t m = 0; m < check_count; ++m) {
            std::uint8_t size = 0;
            for (std::uint8_t bit : ft8_ldpc_checks[m]) {
                if (bit == 0) continue;
                t.check_bits[m][size++] = static_cast<std::uint8_t>(bit - 1);
            }
            t.check_size[m] = size;
            for (std::size_t j = 0; j < size; ++j) {
                const std::size_t n = t.check_bits[m][j];
                for (std::uint8_t k = 0; k < 3; ++k) {
                    if (t.bit_checks[n][k] == m) {
                        t.slot_in_bit[m][j] = k;
                        t.slot_in_check[n][k] = static_cast<std::uint8_t>(j);
                    }
                }
            }
        }
        return t;
    }();
    return table;
}

const std::array<float, fft_size>& hann_window() {
    static const std::array<float, fft_size> window = [] {
        std::array<float, fft_size> w{};
        for (std::size_t i = 0; i < fft_size; ++i) {
            // Dividing by the full size, not size - 1, gives the periodic window: 0 at index 0 and
            // its peak of 1 at index 2,048.
            w[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                          static_cast<double>(fft_size)));
        }
        return w;
    }();
    return window;
}

const Crc& crc14() {
    static const Crc crc({14, 0x2757, 0, false, 0});
    return crc;
}

// Floats ordered as sign and magnitude bits read them: -NaN < -inf < ... < -0 < +0 < ... < +inf < NaN.
std::uint32_t total_order_key(float f) {
    const auto bits = std::bit_cast<std::uint32_t>(f);
    // Negative floats grow in bits as they fall in value, so they are inverted: -1 gives
    // 0x407FFFFF, -2 the smaller 0x3FFFFFFF, and +1 gives 0xBF800000, above both.
    return (bits & 0x8000'0000u) ? ~bits : bits | 0x8000'0000u;
}

// A ratio of polynomials in place of the library call in the inner loop. The ratio grows like x /
// 15 for large x, so the ends must be clamped.
float fast_tanh(float x) {
    if (x < -4.97f) return -1.0f;
    if (x > 4.97f) return 1.0f;
    const float x2 = x * x;
    return x * (945.0f + x2 * (105.0f + x2)) / (945.0f + x2 * (420.0f + 15.0f * x2));
}

// Stays finite where the true function does not: at x = 1 it gives 274 / 120, about 2.28, which
// bounds what a fully certain check can say.
float fast_atanh(float x) {
    const float x2 = x * x;
    return x * (945.0f + x2 * (-735.0f + 64.0f * x2)) / (945.0f + x2 * (-1050.0f + 225.0f * x2));
}

// The magnitudes of one block at a candidate's sub-steps, from its lowest tone up.
const float* tone_row(const Ft8Waterfall& w, std::size_t block, const Ft8Candidate& c) {
    return w.magnitudes.data() + ((block * 2 + c.time_sub) * 2 + c.freq_sub) * Ft8Waterfall::bins + c.freq_offset;
}

// The mean lead, in decibels, of the expected Costas tones over their neighbours: the tones just
// below and above, and the same tone one symbol earlier and later. The caller must keep f + 7
// inside the row.
float costas_score(const Ft8Waterfall& w, unsigned time_sub, unsigned freq_sub, int t, std::size_t f) {
    const auto blocks = static_cast<long>(w.blocks);
    auto row = [&](long block) {
        return w.magnitudes.data() + ((static_cast<std::size_t>(block) * 2 + time_sub) * 2 + freq_sub) * Ft8Waterfall::bins + f;
    };
    float sum = 0.0f;
    int count = 0;
    for (long j = 0; j < 3; ++j) {
        for (long k = 0; k < 7; ++k) {
            const long block = t + 36 * j + k;
            if (block < 0) continue;
            // Blocks rise with k, so the rest of this array lies past the end too; a negative
            // block is merely skipped, as later symbols may still fall inside.
            if (block >= blocks) break;
            const unsigned sm = ft8_costas[static_cast<std::size_t>(k)];
            const float* here = row(block);
            const float m = here[sm];
            if (sm > 0) {
                sum += m - here[sm - 1];
                ++count;
            }
            if (sm < 7) {
                sum += m - here[sm + 1];
                ++count;
            }
            // Neighbours in time are taken only within the array, because the symbol beyond either
            // end may be data on the same tone.
            if (k > 0 && block > 0) {
                sum += m - row(block - 1)[sm];
                ++count;
            }
            if (k < 6 && block + 1 < blocks) {
                sum += m - row(block + 1)[sm];
                ++count;
            }
        }
    }
    // With no symbol inside the recording the score is 0, below the least score, so the position
    // is dropped.
    return count == 0 ? 0.0f : sum / static_cast<float>(count);
}

// The 174 log-likelihoods of a candidate, positive for a 1, scaled to a variance of 24.
void soft_bits(const Ft8Waterfall& w, const Ft8Candidate& c, std::array<float, codeword_bits>& llr) {
    // Symbols outside the recording keep 0, which favours neither bit value and leaves them to the
    // parity checks.
    llr.fill(0.0f);
    for (std::size_t i = 0; i < data_symbols; ++i) {
        // Data symbols skip the Costas arrays: i = 28 is symbol 35, just before the middle array,
        // and i = 29 is symbol 43, just after it.
        const long block = c.time_offset + static_cast<long>(i) + (i < 29 ? 7 : 14);
        if (block < 0 || block >= static_cast<long>(w.blocks)) continue;
        const float* row = tone_row(w, static_cast<std::size_t>(block), c);
        std::array<float, 8> s2{};
        for (std::size_t j = 0; j < 8; ++j) s2[j] = row[ft8_gray[j]];
        auto max4 = [&](std::size_t a, std::size_t b, std::size_t d, std::size_t e) {
            return std::max(std::max(s2[a], s2[b]), std::max(s2[d], s2[e]));
        };
        // Each bit is the loudest tone among values with that bit set minus the loudest among the
        // others. If value 5 stands at 10 dB and the rest at 0, the three results are 10, -10 and
        // 10, which reads as 101.
        llr[3 * i] = max4(4, 5, 6, 7) - max4(0, 1, 2, 3);
        llr[3 * i + 1] = max4(2, 3, 6, 7) - max4(0, 1, 4, 5);
        llr[3 * i + 2] = max4(1, 3, 5, 7) - max4(0, 2, 4, 6);
    }
    double sum = 0.0, squares = 0.0;
    for (float v : llr) {
        sum += v;
        squares += static_cast<double>(v) * v;
    }
    const double n = static_cast<double>(codeword_bits);
    const double variance = (squares - sum * sum / n) / n;
    // Flat input, such as silence, has no variance to divide by and stays unscaled. Otherwise a
    // variance of 6 gives a factor of 2.
    if (variance > 0.0) {
        const auto scale = static_cast<float>(std::sqrt(24.0 / variance));
        for (float& v : llr) v *= scale;
    }
}

// Belief propagation; true with `hard` a codeword, false when it gives up.
bool ldpc_decode(const std::array<float, codeword_bits>& llr, std::array<std::uint8_t, codeword_bits>& hard) {
    const Ldpc& code = ldpc();
    // tov[n][k] is what a bit hears from its k-th check, toc[m][j] what a check hears from its
    // j-th bit. Both start at 0, so the first hard decision rests on the received values alone.
    float tov[codeword_bits][3] = {};
    float toc[check_count][7] = {};
    for (int iteration = 0; iteration < iterations; ++iteration) {
        bool any_one = false;
        for (std::size_t n = 0; n < codeword_bits; ++n) {
            hard[n] = llr[n] + tov[n][0] + tov[n][1] + tov[n][2] > 0.0f ? 1 : 0;
            any_one = any_one || hard[n] != 0;
        }
        // The all-zero word satisfies every check but is never sent: its CRC is not zero.
        if (!any_one) return false;
        bool parity_fails = false;
        for (std::size_t m = 0; m < check_count && !parity_fails; ++m) {
            unsigned parity = 0;
            for (std::size_t j = 0; j < code.check_size[m]; ++j) parity ^= hard[code.check_bits[m][j]];
            parity_fails = parity != 0;
        }
        if (!parity_fails) return true;
        for (std::size_t m = 0; m < check_count; ++m) {
            for (std::size_t j = 0; j < code.check_size[m]; ++j) {
                const std::size_t n = code.check_bits[m][j];
                const std::size_t own = code.slot_in_bit[m][j];
                float t = llr[n];
                for (std::size_t k = 0; k < 3; ++k) {
                    // The check's own last message is left out; otherwise it would hear its
                    // opinion echoed back as fresh evidence.
                    if (k != own) t += tov[n][k];
                }
                // The product rule for even parity wants positive to mean 0, while here positive
                // means 1, so the sign is turned on the way in and again on the way out.
                toc[m][j] = fast_tanh(-t / 2.0f);
            }
        }
        for (std::size_t n = 0; n < codeword_bits; ++n) {
            for (std::size_t k = 0; k < 3; ++k) {
                const std::size_t m = code.bit_checks[n][k];
                const std::size_t own = code.slot_in_check[n][k];
                float p = 1.0f;
                for (std::size_t j = 0; j < code.check_size[m]; ++j) {
                    if (j != own) p *= toc[m][j];
                }
                // If the other bits of the check are firmly 0 except one firm 1, p is -1 and the
                // message is about +4.57: this bit should be 1 to make the parity even.
                tov[n][k] = -2.0f * fast_atanh(p);
            }
        }
    }
    return false;
}

}  // namespace

std::uint16_t ft8_crc(const Ft8Payload& payload) {
    std::array<std::uint8_t, 11> bytes{};
    std::copy(payload.begin(), payload.end(), bytes.begin());
    // Byte 9 holds payload bits 72 to 79, of which only the first five belong to the message;
    // stray low bits would change the CRC.
    bytes[9] &= 0xF8;
    return static_cast<std::uint16_t>(crc14().packed_bits(bytes, 82));
}

Ft8Waterfall ft8_waterfall(std::span<const float> samples) {
    Ft8Waterfall w;
    const std::size_t n = samples.size();
    // Each block needs two whole windows half a symbol apart. For 192,000 samples that is 184
    // steps, or 92 blocks; input shorter than one window gives none.
    w.blocks = n < fft_size ? 0 : ((n - fft_size) / half_symbol + 1) / 2;
    w.magnitudes.resize(w.blocks * 4 * Ft8Waterfall::bins);
    const auto& window = hann_window();
    std::array<float, fft_size> re{}, im{};
    for (std::size_t s = 0; s < 2 * w.blocks; ++s) {
        const float* in = samples.data() + s * half_symbol;
        // One NaN or infinite sample would otherwise spread through the transform into all the
        // bins of this step.
        for (std::size_t i = 0; i < fft_size; ++i) re[i] = finite_or_silence(in[i]) * window[i];
        im.fill(0.0f);
        fft(re, im);
        // Step s is block s / 2 at time sub-step s mod 2; the two frequency sub-steps follow.
        float* out = w.magnitudes.data() + s * 2 * Ft8Waterfall::bins;
        for (std::size_t m = 0; m < Ft8Waterfall::bins; ++m) {
            for (std::size_t sub = 0; sub < 2; ++sub) {
                // Tones are two transform bins apart: m = 0 with sub 0 is bin 64, or 200 Hz, and
                // sub 1 is the half tone above it.
                const std::size_t k = 2 * Ft8Waterfall::lowest_bin + 2 * m + sub;
                // The small constant puts a floor of -120 dB under silence, where the logarithm
                // would be minus infinity.
                out[sub * Ft8Waterfall::bins + m] = 10.0f * std::log10(re[k] * re[k] + im[k] * im[k] + 1e-12f);
            }
        }
    }
    return w;
}

std::vector<Ft8Candidate> ft8_candidates(const Ft8Waterfall& w) {
    std::vector<Ft8Candidate> found;
    if (w.blocks == 0) return found;
    for (unsigned time_sub = 0; time_sub < 2; ++time_sub) {
        for (unsigned freq_sub = 0; freq_sub < 2; ++freq_sub) {
            for (int t = lowest_time_offset; t <= highest_time_offset; ++t) {
                // Stops at 440 so that all eight tones of a signal fit in the 448 bins.
                for (std::size_t f = 0; f + 7 < Ft8Waterfall::bins; ++f) {
                    const float score = costas_score(w, time_sub, freq_sub, t, f);
                    if (score >= least_score) {
                        found.push_back({time_sub, static_cast<unsigned>(f), freq_sub, score, t});
                    }
                }
            }
        }
    }
    // The integer key gives a consistent order for any float, NaN included, which the sort
    // requires; stability keeps equal scores in search order.
    std::stable_sort(found.begin(), found.end(), [](const Ft8Candidate& a, const Ft8Candidate& b) {
        return total_order_key(a.score) > total_order_key(b.score);
    });
    if (found.size() > ft8_max_candidates) found.resize(ft8_max_candidates);
    return found;
}

std::vector<Ft8Decode> ft8_decode(std::span<const float> samples) {
    const Ft8Waterfall w = ft8_waterfall(samples);
    std::vector<Ft8Decode> decodes;
    std::array<float, codeword_bits> llr{};
    std::array<std::uint8_t, codeword_bits> hard{};
    for (const Ft8Candidate& c : ft8_candidates(w)) {
        soft_bits(w, c, llr);
        if (!ldpc_decode(llr, hard)) continue;
        std::array<std::uint8_t, 12> packed{};
        for (std::size_t i = 0; i < message_bits; ++i) {
            if (hard[i]) packed[i / 8] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
        }
        // The 14 CRC bits follow the 77 message bits, so they straddle three bytes: 3 bits, then
        // 8, then 3. They are read before the payload's copy of byte 9 is cleared.
        const auto received = static_cast<std::uint16_t>(((packed[9] & 7u) << 11) | (packed[10] << 3) | (packed[11] >> 5));
        Ft8Payload payload{};
        std::copy_n(packed.begin(), payload.size(), payload.begin());
        payload[9] &= 0xF8;
        if (ft8_crc(payload) != received) continue;
        // A strong signal can decode at several neighbouring positions. Candidates come best
        // first, so the tone and time kept are those of the best score.
        const bool seen = std::any_of(decodes.begin(), decodes.end(), [&](const Ft8Decode& d) { return d.payload == payload; });
        if (seen) continue;
        Ft8Decode d;
        // Bin 128 with sub-step 1 gives 160 x 6.25 + 3.125 = 1,003.125 Hz.
        d.tone_hz = static_cast<float>((Ft8Waterfall::lowest_bin + c.freq_offset) * 6.25 + c.freq_sub * 3.125);
        // Offset 3 with sub-step 1 is 7 half symbols, 0.56 s; a signal that began before the
        // buffer gives a negative time.
        d.time_offset_s = static_cast<float>((c.time_offset * 2 + static_cast<int>(c.time_sub)) * 1024.0 / ft8_sample_rate);
        d.payload = payload;
        decodes.push_back(d);
    }
    return decodes;
}

}  // namespace bw
