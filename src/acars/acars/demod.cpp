/*
 * Turns raw I/Q bytes into messages, one channel after the other. acars_decode mixes and sums
 * pairs into decimated samples, and decimated_sample lets the slicers due at that sample read a
 * bit, which either hunts for the sync or goes to acars_block_bit. Once a channel has used up the
 * call's pairs, check_blocks tests its finished blocks, drops copies and has decode_block cut out
 * the fields. Partial sums, phasors, filter history and slicers carry over between calls, so input
 * must arrive in order and go to the same AcarsDemod.
 */
#include "src/acars/acars/demod.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <bit>
#include <numbers>
#include <optional>

#include "src/base/unicode.h"
#include "src/dsp/bits/crc.h"
#include "src/dsp/lanes.h"

namespace bw {

namespace {

constexpr std::size_t decimation = 100;   // 2,400,000 pairs to 24,000 samples a second
constexpr std::uint32_t sync_pattern = 0x011616;  // SYN, SYN, SOH as heard, least significant first
constexpr std::uint8_t stx = 0x02, etx = 0x03, etb = 0x17, nak = 0x15, del = 0x7F;
constexpr std::uint64_t recent_lifetime = 4'800'000;  // two seconds of pairs

bool odd_parity(std::uint8_t b) { return (std::popcount(static_cast<unsigned>(b)) & 1) != 0; }

bool printable(std::uint8_t v) { return v == 0x0A || (v >= 0x20 && v <= 0x7E); }

enum class LineFeeds : std::uint8_t { Kept, Dropped };

// Line feeds belong to the text alone: a tail number, message number or flight shown with one
// would break the list's row and the details line in two.
std::string printable_text(const std::uint8_t* c, std::size_t n, LineFeeds line_feeds = LineFeeds::Dropped) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        // Unprintable characters are left out, not replaced, so the result can be shorter than n.
        if (printable(c[i]) && (c[i] != 0x0A || line_feeds == LineFeeds::Kept)) out.push_back(static_cast<char>(c[i]));
    }
    return out;
}

const Crc& block_check() {
    static const Crc crc({16, 0x1021, 0, true, 0});
    return crc;
}

// The step turns against the channel's offset from the centre: 130,025,000 Hz lies 762,500 Hz
// below it, so theta is about +2.0 radians a pair. The 40 slicers cover ten phases times four
// polarities; m = 7 gets phase 1 and hypothesis 3.
void set_up_channel(AcarsChannel& ch, std::uint32_t frequency) {
    ch = AcarsChannel{};
    ch.frequency = frequency;
    const double theta = -2.0 * std::numbers::pi * (static_cast<double>(frequency) - ACARS_CENTRE_HZ) / ACARS_SAMPLE_RATE;
    ch.step = {static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta))};
    std::complex<double> power{1.0, 0.0};
    // Widened from the already rounded single-precision step, so that the powers follow the same
    // rotation as `step`.
    const std::complex<double> step{ch.step.real(), ch.step.imag()};
    for (std::size_t k = 0; k < decimation; ++k) {
        ch.powers_re[k] = static_cast<float>(power.real());
        ch.powers_im[k] = static_cast<float>(power.imag());
        power *= step;
    }
    ch.step_100 = {static_cast<float>(power.real()), static_cast<float>(power.imag())};
    for (std::uint32_t m = 0; m < ch.slicers.size(); ++m) {
        AcarsSlicer& s = ch.slicers[m];
        s.home_phase = m / 4;
        s.hypothesis = static_cast<std::uint8_t>(m % 4);
        // The first ten samples are skipped because bit_back holds no sample from one bit earlier
        // until then.
        s.next = m / 4 + 10;
    }
}

// Σ x[k] · step^k over a whole decimated sample, four lanes at a time.
std::complex<float> mix_window(const float* re, const float* im, const AcarsChannel& ch) {
    using lanes::Lanes;
    Lanes acc_re{0, 0, 0, 0}, acc_im{0, 0, 0, 0};
    // Steps by four, so decimation must stay a multiple of four and both inputs must hold 100
    // values.
    for (std::size_t k = 0; k < decimation; k += 4) {
        const Lanes xr = lanes::load(re + k), xi = lanes::load(im + k);
        const Lanes wr = lanes::load(ch.powers_re.data() + k), wi = lanes::load(ch.powers_im.data() + k);
        acc_re += xr * wr - xi * wi;
        acc_im += xr * wi + xi * wr;
    }
    return {(acc_re[0] + acc_re[1]) + (acc_re[2] + acc_re[3]), (acc_im[0] + acc_im[1]) + (acc_im[2] + acc_im[3])};
}

}  // namespace

bool acars_block_bit(AcarsSlicer& s, bool bit, AcarsChannel& ch) {
    // Bits arrive least significant first: each enters at the top and moves down, so after eight
    // the first one is in bit 0.
    s.character = static_cast<std::uint8_t>((bit ? 0x80 : 0x00) | (s.character >> 1));
    if (++s.character_bits < 8) return false;
    s.character_bits = 0;
    s.block.push_back(s.character);
    const std::size_t length = s.block.size();
    const std::uint8_t v = s.character & 0x7F;
    // The two check bytes are counted, not examined: they skip the parity test and may hold an ETX
    // value without ending anything.
    if (s.trailing > 0) {
        if (--s.trailing > 0) return false;
        ch.finished.push_back(std::move(s.block));
        s.block.clear();
        return true;
    }
    if (!odd_parity(s.character)) ++s.parity_errors;
    // Byte 13 is where STX stands when there is text, so an ETX there ends a block without any.
    // Earlier ETX or ETB values belong to the header fields and must not end the block. With the
    // two check bytes the shortest finished block is 15 bytes.
    if ((length >= 14 && (v == etx || v == etb)) || (length == 13 && v == etx)) {
        s.trailing = 2;
        return false;
    }
    // Bounds a block whose end was missed or that began on a chance sync: it is dropped at the
    // 241st byte or the seventh parity error, unless that very byte is an end character, which is
    // tested first.
    if (length > 240 || s.parity_errors > 6) {
        if (length > 10 && std::getenv("ACARS_DEBUG")) {
            std::printf("gave up after %zu bytes: %s\n", length, acars_char(s.block).c_str());
            std::fflush(stdout);
        }
        s.block.clear();
        return true;
    }
    return false;
}

void acars_start_block(AcarsSlicer& s) {
    s.in_block = true;
    s.block.clear();
    s.character = 0;
    s.character_bits = 0;
    s.parity_errors = 0;
    s.trailing = 0;
}

namespace {

// One decimated sample of a channel: the envelope, the audio mixer and filter, the phase turn
// over a bit, the timing energies and the slicers that act now.
void decimated_sample(AcarsDemod& demod, AcarsChannel& ch, std::complex<float> sum) {
    const float a = std::abs(sum) / 100.0f;
    ch.level = ch.level + (a - ch.level) * 0.02f;
    const float e = a - ch.level;
    const std::uint64_t n = ch.n;
    // The mixer repeats after 40 samples because 1,800 Hz makes exactly three turns in 40 samples
    // at 24,000 a second.
    ch.history[n % 31] = e * demod.mixer[n % 40];
    std::complex<float> y{};
    // Tap 0 meets the sample just stored and tap 30 the oldest. Adding 31 before subtracting k
    // keeps the unsigned index from wrapping below zero.
    for (std::size_t k = 0; k < 31; ++k) y += demod.taps[k] * ch.history[(n + 31 - k) % 31];
    // At ten samples a bit, this slot still holds the filtered sample from exactly one bit ago, so
    // it must be read before y replaces it.
    const std::complex<float> p = ch.bit_back[n % 10];
    ch.bit_back[n % 10] = y;
    // The imaginary part of y times the conjugate of p: positive when the phase advanced over the
    // bit, negative when it fell back.
    const float d = y.imag() * p.real() - y.real() * p.imag();
    const float magnitudes = std::abs(y) * std::abs(p);
    if (magnitudes > 0.0f) {
        float& energy = ch.energies[n % 10];
        // Divided by both magnitudes, |d| is the sine of the turn, from 0 to 1 whatever the signal
        // strength. Its running mean is kept for each of the ten phases, and the phase nearest the
        // true bit timing scores highest.
        energy = energy + (std::fabs(d) / magnitudes - energy) * 0.1f;
    }
    const std::array<float, 10> copy = ch.energies;
    for (AcarsSlicer& s : ch.slicers) {
        // Matched by equality, so `next` must always be set to a later sample; a slicer whose
        // `next` had passed would never act again.
        if (s.next != n) continue;
        // The bit is differential: hypotheses 0 and 1 flip the state when the phase did not
        // advance, 2 and 3 when it did. The odd hypotheses then invert the result, since the
        // starting state is unknown.
        s.state = s.state ^ (d > 0.0f) ^ (s.hypothesis < 2);
        const bool bit = s.state ^ ((s.hypothesis % 2) != 0);
        if (!s.in_block) {
            s.sync = ((bit ? 1u : 0u) << 23) | (s.sync >> 1);
            s.bits_seen = std::min<std::uint32_t>(s.bits_seen + 1, 24);
            // The count makes sure that all 24 bits were received: the pattern's lowest bit is 0,
            // so after a reset 23 bits on a zeroed register would already match.
            if (s.bits_seen == 24 && s.sync == sync_pattern) acars_start_block(s);
        } else if (acars_block_bit(s, bit, ch)) {
            s.in_block = false;
            s.sync = 0;
            s.bits_seen = 0;
        }
        s.next = n + 10;
        if (s.in_block) {
            // Within a block the slicer follows the timing: a neighbouring phase must beat the
            // present one by 0.02 to move it by one sample. At phase 0 the earlier neighbour is
            // phase 9, and stepping there means acting after 9 samples instead of 10.
            const float centre = copy[n % 10], earlier = copy[(n + 9) % 10], later = copy[(n + 1) % 10];
            if (earlier > centre + 0.02f && earlier >= later) {
                s.next = n + 9;
            } else if (later > centre + 0.02f) {
                s.next = n + 11;
            }
        } else if (n % 10 != s.home_phase) {
            // After a block the slicer goes back to its home phase, so the ten phases stay covered
            // for the next sync. The wait is 6 to 15 samples: from n = 123 with home phase 7 it
            // acts next at 137.
            std::uint64_t next = n + 6;
            while (next % 10 != s.home_phase) ++next;
            s.next = next;
        }
    }
    ++ch.n;
}

std::optional<AcarsMessage> decode_block(const std::vector<std::uint8_t>& bytes, std::uint32_t frequency) {
    if (bytes.size() < 15) return std::nullopt;
    // The check bytes are left off, so c ends with the ETX or ETB.
    const std::size_t length = bytes.size() - 2;
    std::vector<std::uint8_t> c(length);
    for (std::size_t i = 0; i < length; ++i) c[i] = bytes[i] & 0x7F;
    AcarsMessage m;
    m.frequency = frequency;
    m.mode = static_cast<char>(c[0]);
    std::string tail = printable_text(&c[1], 7);
    // Leading dots pad a short tail number: ".N12345" becomes "N12345", and all dots become an
    // empty tail.
    const auto dots = tail.find_first_not_of('.');
    tail = dots == std::string::npos ? std::string() : tail.substr(dots);
    m.tail = std::string(trim_white_space(tail));
    m.ack = c[8] == nak ? '!' : static_cast<char>(c[8]);
    m.label = std::string(1, static_cast<char>(c[9]));
    m.label.push_back(c[10] == del ? 'd' : static_cast<char>(c[10]));
    m.block_id = static_cast<char>(c[11]);
    m.from_plane = c[11] >= '0' && c[11] <= '9';
    m.more_parts = c[length - 1] == etb;
    if (c[12] == stx) {
        std::size_t text_start = 13;
        // Four characters of message number and six of flight fill c[13] to c[22], so with the end
        // character at least 24 are needed. Shorter blocks, and those from the ground, keep all of
        // it as text.
        if (length >= 24 && m.from_plane) {
            m.message_number = printable_text(&c[13], 4);
            m.flight = std::string(trim_white_space(printable_text(&c[17], 6)));
            text_start = 23;
        }
        // The end character is not text: with length 30 and text_start 23, six characters are
        // taken. With length 24 there are none.
        if (text_start < length - 1) m.text = printable_text(&c[text_start], length - 1 - text_start, LineFeeds::Kept);
    }
    return m;
}

void check_blocks(AcarsDemod& demod, AcarsChannel& ch, std::uint64_t call_start,
                  std::vector<AcarsMessage>& out) {
    for (auto& bytes : ch.finished) {
        // Run over the block with its own check bytes, the CRC comes to zero when nothing was
        // damaged.
        if (block_check().bytes(bytes) != 0) continue;
        // Several slicers often read the same transmission, and each puts its reading on the list.
        // The first good one is remembered at once, so this catches copies within one call as well
        // as in later ones. Equal bytes on another channel are not a copy.
        const bool copy = std::any_of(demod.recent.begin(), demod.recent.end(), [&](const RecentBlock& r) {
            return r.frequency == ch.frequency && r.bytes == bytes;
        });
        if (copy) continue;
        auto message = decode_block(bytes, ch.frequency);
        // Moves the bytes away, so decode_block has to run first.
        demod.recent.push_back(RecentBlock{std::move(bytes), ch.frequency, call_start});
        if (message) out.push_back(std::move(*message));
    }
    ch.finished.clear();
}

}  // namespace

AcarsDemod::AcarsDemod() {
    for (std::size_t i = 0; i < channels.size(); ++i) set_up_channel(channels[i], ACARS_CHANNELS_HZ[i]);
    for (std::size_t i = 0; i < mixer.size(); ++i) {
        const float phi = static_cast<float>(i) * -11309.733f / 24000.0f;
        mixer[i] = {std::cos(phi), std::sin(phi)};
    }
    // In single precision, as the rest of the chain.
    constexpr float pi = std::numbers::pi_v<float>;
    // A Hamming-windowed sinc low-pass cutting off at about 1,800 Hz. The centre tap, k = 15, has
    // x = 0 and needs the special case to avoid dividing zero by zero; it comes to 0.15.
    for (std::size_t k = 0; k < taps.size(); ++k) {
        const float x = 0.15f * (static_cast<float>(k) - 15.0f);
        const float sinc = x == 0.0f ? 1.0f : std::sin(pi * x) / (pi * x);
        const float window = 0.54f - 0.46f * std::cos(2.0f * pi * static_cast<float>(k) / 30.0f);
        taps[k] = 0.15f * sinc * window;
    }
}

std::vector<AcarsMessage> acars_decode(AcarsDemod& demod, std::span<const std::uint8_t> iq) {
    const std::size_t pairs = iq.size() / 2;
    demod.re_.resize(pairs);
    demod.im_.resize(pairs);
    for (std::size_t i = 0; i < pairs; ++i) {
        demod.re_[i] = static_cast<float>(iq[2 * i]) - 127.4f;
        demod.im_[i] = static_cast<float>(iq[2 * i + 1]) - 127.4f;
    }
    const std::uint64_t call_start = demod.sample_count;
    std::vector<AcarsMessage> out;
    for (AcarsChannel& ch : demod.channels) {
        std::size_t i = 0;
        while (i < pairs) {
            // A decimated sample may span calls. With 30 pairs carried over and 250 new ones, the
            // loop takes 70, then 100 by mix_window, then leaves 80 in `sum` for the next call.
            const std::size_t have = static_cast<std::size_t>(ch.count);
            const std::size_t take = std::min(decimation - have, pairs - i);
            std::complex<float> s = ch.sum;
            if (have == 0 && take == decimation) {
                s = mix_window(&demod.re_[i], &demod.im_[i], ch);
            } else {
                for (std::size_t j = 0; j < take; ++j) {
                    const std::complex<float> x{demod.re_[i + j], demod.im_[i + j]};
                    s += x * std::complex<float>{ch.powers_re[have + j], ch.powers_im[have + j]};
                }
            }
            i += take;
            ch.count = have + take;
            if (ch.count < decimation) {
                ch.sum = s;
                break;
            }
            // The powers start again at step^0 for each decimated sample, so the phasor supplies
            // the rotation built up before it.
            const std::complex<float> sum = ch.phasor * s;
            ch.sum = {};
            ch.count = 0;
            ch.phasor *= ch.step_100;
            // Scaled back to length 1, as rounding would otherwise slowly change the phasor's size
            // and with it the level.
            ch.phasor /= std::abs(ch.phasor);
            decimated_sample(demod, ch, sum);
        }
        check_blocks(demod, ch, call_start, out);
    }
    demod.sample_count += pairs;
    // Age counts from the start of the accepting call, and old entries go only after every channel
    // has been checked.
    std::erase_if(demod.recent,
                  [&](const RecentBlock& r) { return demod.sample_count - r.sample_count >= recent_lifetime; });
    return out;
}

std::string acars_char(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const std::uint8_t b : bytes) {
        if (!odd_parity(b)) {
            out.push_back('#');
        } else {
            const std::uint8_t v = b & 0x7F;
            out.push_back(v >= 0x20 && v <= 0x7E ? static_cast<char>(v) : '.');
        }
    }
    return out;
}

}  // namespace bw
