/*
 * Turns FM multiplex samples into station names and radiotext. process() mixes and filters its
 * input to 12,000 complex samples a second and hands each to symbol(), which takes one bit per
 * clock period and passes it to block_sync(). From there take_block() fills group_ and
 * handle_group() picks the name or the text reader. All stages keep their state in members, so a
 * signal may be cut into calls anywhere but must arrive in order. A string reaches the caller only
 * after it has held unchanged.
 */
#include "src/listening/rds/rds_decoder.h"

#include <algorithm>
#include <numbers>

namespace bw {

namespace {

constexpr double multiplex_rate = 288000.0;
constexpr double clock_step = 0.09895833333333334;  // 1,187.5 bits a second / 12,000 samples
// The slots are not block indices: C and C' take slots 2 and 3, so block index 3 (D) is slot 4.
constexpr std::uint32_t offset_words[5] = {0x0FC, 0x198, 0x168, 0x350, 0x1B4};  // A, B, C, C', D
constexpr std::uint64_t max_sync_distance = 208;                                // two groups
constexpr int lose_sync_after = 20;                                             // bad blocks in a row
constexpr double name_hold_seconds = 10.0;

// The block index an offset word stands for (C and C' both 2), or -1.
int offset_index(std::uint32_t syndrome) {
    switch (syndrome) {
        case 0x0FC:
            return 0;
        case 0x198:
            return 1;
        case 0x168:
        case 0x350:
            return 2;
        case 0x1B4:
            return 3;
        default:
            return -1;
    }
}

bool is_offset_of(std::uint32_t syndrome, int index) {
    switch (index) {
        case 0:
            return syndrome == offset_words[0];
        case 1:
            return syndrome == offset_words[1];
        case 2:
            return syndrome == offset_words[2] || syndrome == offset_words[3];
        default:
            return syndrome == offset_words[4];
    }
}

}  // namespace

std::string rds_char_filter(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        // Tested before the range check, which would drop byte 10 and join the words on either
        // side.
        if (b == '\n')
            out += ' ';
        else if (b >= 32 && b <= 126)
            out += static_cast<char>(b);
    }
    return out;
}

std::string rds_text(std::span<const std::uint8_t> bytes) {
    const std::string kept = rds_char_filter(bytes);
    std::string out;
    std::size_t i = 0;
    while (i < kept.size()) {
        while (i < kept.size() && kept[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < kept.size() && kept[i] != ' ') ++i;
        if (i > start) {
            if (!out.empty()) out += ' ';
            out.append(kept, start, i - start);
        }
    }
    return out;
}

// Divides the data bits by the generator and XORs the remainder with the received check bits,
// which leaves the offset word. Data 0x0001 has remainder 0x1B9; sent with offset A its check bits
// are 0x145, and 0x1B9 ^ 0x145 gives 0x0FC again.
std::uint32_t rds_syndrome(std::uint32_t block) {
    // Remainder of the 16 data bits times x^10 by x^10 + x^8 + x^7 + x^5 + x^4 + x^3 + 1.
    std::uint32_t value = ((block >> 10) & 0xFFFFu) << 10;
    for (int bit = 25; bit >= 10; --bit)
        if (value & (1u << bit)) value ^= 0x5B9u << (bit - 10);
    return (value & 0x3FFu) ^ (block & 0x3FFu);
}

// The two filters divide the rate by 12 and then by 2: 288,000 to 24,000 to 12,000, the rate
// clock_step is worked out for.
RdsDecoder::RdsDecoder()
    : mixer_(BasicNco<double, double, NcoWrap::Phasor>::phasor(-2.0 * std::numbers::pi * 57'000.0 / multiplex_rate)),
      first_(lowpass_taps(121, 3500.0f, 288000.0f), 12),
      second_(lowpass_taps(81, 2600.0f, 24000.0f), 2) {
    name_bytes_.fill(' ');
    text_bytes_.fill(' ');
}

void RdsDecoder::process(std::span<const float> multiplex, std::vector<RdsItem>& out) {
    // Time is counted in samples, not read from a clock, so the name hold works the same at any
    // processing speed. Everything decoded in one call sees the time at that call's end.
    time_ += static_cast<double>(multiplex.size()) / multiplex_rate;

    mixed_i_.resize(multiplex.size());
    mixed_q_.resize(multiplex.size());
    for (std::size_t k = 0; k < multiplex.size(); ++k) {
        const double x = multiplex[k];
        double c, s;
        mixer_.next(c, s);
        mixed_i_[k] = static_cast<float>(x * c);
        mixed_q_[k] = static_cast<float>(x * s);
    }
    mixer_.end_block();

    mid_i_.clear();
    mid_q_.clear();
    first_.process(mixed_i_, mixed_q_, mid_i_, mid_q_);
    out_i_.clear();
    out_q_.clear();
    second_.process(mid_i_, mid_q_, out_i_, out_q_);

    const std::size_t n = std::min(out_i_.size(), out_q_.size());
    for (std::size_t k = 0; k < n; ++k) symbol({out_i_[k], out_q_[k]}, out);
}

void RdsDecoder::symbol(std::complex<float> sample, std::vector<RdsItem>& out) {
    window_[window_next_] = sample;
    window_next_ = (window_next_ + 1) % window_.size();
    // Nothing is decided, and the clock stands still, until ten samples, about one bit, are in the
    // window.
    if (window_count_ < window_.size()) {
        ++window_count_;
        if (window_count_ < window_.size()) return;
    }
    // Biphase matched filter: the first half of a bit against its second half. window_next_ is
    // now the oldest sample.
    std::complex<float> older{}, newer{};
    for (std::size_t k = 0; k < 5; ++k) older += window_[(window_next_ + k) % 10];
    for (std::size_t k = 5; k < 10; ++k) newer += window_[(window_next_ + k) % 10];
    const std::complex<float> sum = older - newer;

    // The phase in tenths of a bit. A step of 0.099 is smaller than a bin, so each bin is met at
    // least once a bit and sometimes twice; sampled_ stops a second bit being taken then.
    const auto bin = std::min<std::size_t>(static_cast<std::size_t>(clock_phase_ * 10.0), 9);
    // A slow average per bin, over roughly 500 bits. The bin lined up with the bit edges collects
    // the most energy.
    energy_[bin] += (std::norm(sum) - energy_[bin]) * 0.002f;
    if (bin == chosen_bin_ && !sampled_) {
        sampled_ = true;
        // Differential coding: a phase reversal from the previous bit is a 1.
        const std::uint32_t bit = (sum * std::conj(previous_sum_)).real() < 0.0f ? 1 : 0;
        previous_sum_ = sum;
        register_ = ((register_ << 1) | bit) & 0x3FFFFFFu;
        bit_count_ += 1;
        block_sync(out);
    }
    clock_phase_ += clock_step;
    if (clock_phase_ >= 1.0) {
        clock_phase_ -= 1.0;
        sampled_ = false;
        std::size_t best = 0;
        for (std::size_t b = 1; b < energy_.size(); ++b)
            if (energy_[b] >= energy_[best]) best = b;
        // Changed only as the phase wraps, so the sampling point can't move in the middle of a bit
        // period.
        chosen_bin_ = best;
    }
}

void RdsDecoder::block_sync(std::vector<RdsItem>& out) {
    const std::uint32_t syndrome = rds_syndrome(register_);
    if (!synced_) {
        if (bit_count_ < 26) return;
        const int index = offset_index(syndrome);
        if (index < 0) return;
        if (candidate_seen_) {
            // Two offset words must agree in distance and order. B at bit 100 and C at bit 126
            // give d = 26 and (1 + 1) % 4 = 2, a match. One match alone can be chance in random
            // bits.
            const std::uint64_t d = bit_count_ - candidate_bits_;
            if (d <= max_sync_distance && d % 26 == 0 &&
                static_cast<int>((static_cast<std::uint64_t>(candidate_index_) + d / 26) % 4) == index) {
                synced_ = true;
                bad_blocks_ = 0;
                for (auto& b : group_) b.valid = false;
                take_block(index, syndrome, out);
                return;
            }
        }
        candidate_seen_ = true;
        candidate_bits_ = bit_count_;
        candidate_index_ = index;
        return;
    }
    if (--bits_left_ > 0) return;
    if (is_offset_of(syndrome, expected_index_)) {
        bad_blocks_ = 0;
    } else if (++bad_blocks_ >= lose_sync_after) {
        synced_ = false;
        candidate_seen_ = false;
        return;
    }
    take_block(expected_index_, syndrome, out);
}

void RdsDecoder::take_block(int index, std::uint32_t syndrome, std::vector<RdsItem>& out) {
    // Each A slot starts a new group, even when A itself is damaged, so blocks of two groups never
    // mix.
    if (index == 0)
        for (auto& b : group_) b.valid = false;
    if (is_offset_of(syndrome, index)) {
        group_[static_cast<std::size_t>(index)] = {true, static_cast<std::uint16_t>(register_ >> 10)};
    }
    expected_index_ = (index + 1) % 4;
    bits_left_ = 26;
    // Block B holds the group type and segment number, so without it the rest can't be placed.
    if (index == 3 && group_[1].valid) handle_group(out);
}

void RdsDecoder::handle_group(std::vector<RdsItem>& out) {
    const std::uint16_t b = group_[1].data;
    const unsigned type = b >> 12;
    const bool version_b = (b & 0x0800u) != 0;
    if (type == 0)
        station_name_group(out);
    else if (type == 2)
        radiotext_group(version_b, out);
}

void RdsDecoder::station_name_group(std::vector<RdsItem>& out) {
    if (!group_[3].valid) return;
    const unsigned segment = group_[1].data & 0x3u;
    const std::uint16_t d = group_[3].data;
    name_bytes_[2 * segment] = static_cast<std::uint8_t>(d >> 8);
    name_bytes_[2 * segment + 1] = static_cast<std::uint8_t>(d & 0xFF);
    name_received_ |= 1u << segment;
    // The bits are never cleared: once all four pairs have come in, every later group rebuilds the
    // name from the newest bytes.
    if (name_received_ != 0xFu) return;
    std::string name = rds_text(name_bytes_);
    // Any difference restarts the hold, so a name that scrolls faster than every 10 s is not
    // given. Sending also needs a further name group after the hold has passed.
    if (name != name_) {
        name_ = std::move(name);
        name_changed_ = time_;
        return;
    }
    if (!name_.empty() && time_ - name_changed_ >= name_hold_seconds && name_ != name_sent_) {
        name_sent_ = name_;
        out.push_back({RdsItem::Kind::StationName, name_});
    }
}

void RdsDecoder::radiotext_group(bool version_b, std::vector<RdsItem>& out) {
    // A group that lacks the blocks its characters are in changes nothing, not even the flag.
    if (!group_[3].valid || (!version_b && !group_[2].valid)) return;
    const std::uint16_t b = group_[1].data;
    const int flag = (b >> 4) & 1;
    // A flipped flag announces a new text, so the old characters must not fill its gaps.
    if (text_flag_ >= 0 && flag != text_flag_) {
        text_bytes_.fill(' ');
        text_received_ = 0;
    }
    text_flag_ = flag;

    const unsigned segment = b & 0xFu;
    const std::uint16_t c = group_[2].data;
    const std::uint16_t d = group_[3].data;
    if (version_b) {
        text_bytes_[2 * segment] = static_cast<std::uint8_t>(d >> 8);
        text_bytes_[2 * segment + 1] = static_cast<std::uint8_t>(d & 0xFF);
    } else {
        text_bytes_[4 * segment] = static_cast<std::uint8_t>(c >> 8);
        text_bytes_[4 * segment + 1] = static_cast<std::uint8_t>(c & 0xFF);
        text_bytes_[4 * segment + 2] = static_cast<std::uint8_t>(d >> 8);
        text_bytes_[4 * segment + 3] = static_cast<std::uint8_t>(d & 0xFF);
    }
    text_received_ |= 1u << segment;

    const std::size_t limit = version_b ? 32 : 64;
    const std::size_t per_segment = version_b ? 2 : 4;
    std::size_t length = limit;
    for (std::size_t k = 0; k < limit; ++k) {
        if (text_bytes_[k] == 13) {
            length = k;
            break;
        }
    }
    // Only segments before the carriage return (13) are needed. With it at index 10 and four
    // characters a segment, (10 + 3) / 4 = 3 segments and the mask is 0b111. A return at index 0
    // still asks for one.
    const std::size_t segments = std::max<std::size_t>((length + per_segment - 1) / per_segment, 1);
    const unsigned needed = segments >= 16 ? 0xFFFFu : (1u << segments) - 1;
    if ((text_received_ & needed) != needed) return;

    std::string text = rds_text(std::span<const std::uint8_t>(text_bytes_.data(), length));
    if (text != text_) {
        text_ = std::move(text);
        // A changed text counts as confirmed only by the segment that completed it. If that was
        // segment 3 of 0 to 3, segments 0, 1 and 2 must come again without altering the text
        // before it is sent.
        text_confirmed_ = 1u << segment;
    } else {
        text_confirmed_ |= 1u << segment;
    }
    if ((text_confirmed_ & needed) == needed && !text_.empty() && text_ != text_sent_) {
        text_sent_ = text_;
        out.push_back({RdsItem::Kind::RadioText, text_});
    }
}

}  // namespace bw
