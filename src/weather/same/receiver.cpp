/*
 * Decodes alert headers and the warning tone from one stream of samples. Each sample feeds two
 * paths: blocks that measure the tone, and a pair of correlators whose stronger side gives bits,
 * which are framed into bytes, copies and bursts. The paths meet in the check that reports a tone
 * with no readable header near it. State carries over between calls, so samples must arrive in
 * order and without gaps, and times are compared as sample counts.
 */
#include "src/weather/same/receiver.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "src/dsp/finite.h"

namespace bw {

namespace {

constexpr double baud = 520.8333333333334;
// A full header with 31 locations and an eight-character sender has 252 bytes and fits. The limit
// ends a copy whose closing dashes were never recognised.
constexpr std::size_t max_copy_bytes = 268;
// No rotation of this byte equals the byte itself, so a match within a run of them also gives the
// byte boundary.
constexpr std::uint8_t preamble_byte = 0xAB;
// At 48,000 samples a second the mark steps 25/576 of a turn a sample and the space 25/768.
constexpr float table_rate = 48'000.0f;

bool printable(std::uint8_t b) { return b >= 0x20 && b <= 0x7E; }

// The pattern must have four characters. Callers accept three matches, so one wrong byte doesn't
// lose a burst.
std::size_t matches(std::string_view text, std::string_view pattern) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < 4 && i < text.size(); ++i) n += text[i] == pattern[i];
    return n;
}

// A template because the table and running correlators are different types. Both tones take the
// same sample before their powers are read, so the comparison covers the same window.
template <class Correlator>
void correlate(Correlator& mark, Correlator& space, float x, std::uint32_t& resum_count, double& mark_power,
               double& space_power) {
    mark.push(static_cast<double>(x));
    space.push(static_cast<double>(x));
    if (++resum_count > 99'999) {
        resum_count = 0;
        mark.refresh();
        space.refresh();
    }
    mark_power = mark.power();
    space_power = space.power();
}

}  // namespace

// At 48,000 samples a second a bit is 92.16 samples, so the window is 92 while the bit clock keeps
// the exact fraction. A tone block is 2,400 samples. The lower limits of 1 keep both lengths from
// being zero.
SameDecoder::SameDecoder(float sample_rate)
    : sample_rate_(sample_rate),
      samples_per_bit_(std::max<std::size_t>(static_cast<std::size_t>(std::lround(sample_rate / baud)), 1)),
      bit_clock_(baud / sample_rate, 0.5),
      tone_block_length_(std::max<std::size_t>(static_cast<std::size_t>(sample_rate * 0.05f), 1)),
      tone_(2.0f * std::cos(6597.3447f / sample_rate)) {
    // An exact comparison, because the table fractions give the right tones at this rate alone.
    // Exactly one pair of correlators is made, and process() relies on that.
    if (sample_rate == table_rate) {
        mark_table_.emplace(TableCorrelator::Oscillator::turning(25, 576), samples_per_bit_);
        space_table_.emplace(TableCorrelator::Oscillator::turning(25, 768), samples_per_bit_);
    } else {
        mark_running_.emplace(RunningCorrelator::Oscillator(13089.969389957472 / sample_rate), samples_per_bit_);
        space_running_.emplace(RunningCorrelator::Oscillator(9817.477042468103 / sample_rate), samples_per_bit_);
    }
    tone_buffer_.reserve(tone_block_length_);
}

std::vector<SameEvent> SameDecoder::process(std::span<const float> samples) {
    std::vector<SameEvent> events;
    for (const float raw : samples) {
        // Both paths take this value rather than the raw sample, as one NaN would stay in a
        // running sum until the next refresh.
        const float x = finite_or_silence(raw);
        ++sample_count_;

        // The warning tone, in 50 ms blocks.
        tone_buffer_.push_back(x);
        if (tone_buffer_.size() >= tone_block_length_) tone_block(events);

        // The mark and space correlators over the last bit's worth of samples; their running sums
        // drift, so once every 100,000 samples they start again from the window.
        double mark_power, space_power;
        if (mark_table_) {
            correlate(*mark_table_, *space_table_, x, resum_count_, mark_power, space_power);
        } else {
            correlate(*mark_running_, *space_running_, x, resum_count_, mark_power, space_power);
        }

        // The bit decision and the bit clock, pulled halfway to the middle at every change.
        const bool decision = mark_power > space_power;
        const bool change = decision != last_decision_;
        last_decision_ = decision;
        if (bit_clock_.advance(change)) take_bit(decision, events);
    }

    // A burst of one or two copies that no third copy followed.
    if (!copies_.empty() && static_cast<double>(sample_count_ - last_copy_at_) > static_cast<double>(sample_rate_) * 7.0) {
        finish_burst(events);
    }
    // Whether a tone came with no header that could be read.
    if (unreadable_check_from_ && copies_.empty() &&
        sample_count_ - *unreadable_check_from_ >= static_cast<std::uint64_t>(sample_rate_)) {
        tone_header_check(events);
    }
    return events;
}

// The order matters: the last tone block can start a header check, and the last copy must join its
// burst before the vote, whose result that check then reads.
std::vector<SameEvent> SameDecoder::finish() {
    std::vector<SameEvent> events;
    // Silence fills the tone block under way with zeros, which add nothing to its sums.
    if (!tone_buffer_.empty()) {
        tone_buffer_.resize(tone_block_length_, 0.0f);
        tone_block(events);
    }
    if (framing_ == Framing::Collecting && collected_.size() >= 4) complete_copy(events);
    framing_ = Framing::Hunting;
    collected_.clear();
    if (!copies_.empty()) finish_burst(events);
    if (unreadable_check_from_) tone_header_check(events);
    return events;
}

void SameDecoder::tone_header_check(std::vector<SameEvent>& events) {
    const std::uint64_t tone_at = *unreadable_check_from_;
    unreadable_check_from_.reset();
    // The header time is used up along with the check, so one header doesn't answer for a later
    // tone.
    const std::optional<std::uint64_t> header_at = std::exchange(last_header_at_, std::nullopt);
    const auto thirty = static_cast<std::uint64_t>(static_cast<double>(sample_rate_) * 30.0);
    // A header after the tone counts, and so does one up to 30 seconds before it. Testing the
    // order first keeps the unsigned subtraction from wrapping.
    if (!header_at || (*header_at < tone_at && tone_at - *header_at > thirty)) {
        events.push_back(SameEvent{SameEvent::ToneUnreadable{}});
    }
}

void SameDecoder::tone_block(std::vector<SameEvent>& events) {
    const auto n = static_cast<float>(tone_buffer_.size());
    float energy = 0.0f;
    for (const float x : tone_buffer_) energy += x * x;
    tone_.reset();
    tone_.process(tone_buffer_);
    const float power = tone_.power();
    tone_buffer_.clear();
    // The level test comes first, so a block of zeros never reaches the division by its energy.
    // The second test is the tone's share of the energy, so it doesn't depend on loudness.
    if (energy / n > 0.000001f && 2.0f * power / n / energy > 0.6f) {
        ++tone_blocks_;
        quiet_blocks_ = 0;
    } else if (++quiet_blocks_ > 5) {
        tone_blocks_ = 0;
        tone_said_ = false;
    }
    // Forty tone blocks make the two seconds, and the flag keeps a longer tone from being reported
    // again.
    if (!tone_said_ && static_cast<float>(tone_blocks_) * 0.05f >= 2.0f) {
        tone_said_ = true;
        events.push_back(SameEvent{SameEvent::ToneHeard{}});
        const auto twenty = static_cast<std::uint64_t>(static_cast<double>(sample_rate_) * 20.0);
        // A tone within 20 seconds of the last reported one starts no new header check.
        if (!last_tone_at_ || sample_count_ - *last_tone_at_ > twenty) unreadable_check_from_ = sample_count_;
        last_tone_at_ = sample_count_;
    }
}

void SameDecoder::take_bit(bool mark, std::vector<SameEvent>& events) {
    // The newest bit enters at the top, so after eight bits the first one received is the lowest.
    shift_ = static_cast<std::uint8_t>((shift_ >> 1) | (mark ? 0x80 : 0x00));
    switch (framing_) {
        case Framing::Hunting:
            // Tested at every bit, because the byte boundary is still unknown. From the match on,
            // bytes are taken every eighth bit.
            if (shift_ == preamble_byte) {
                framing_ = Framing::Preamble;
                bit_count_ = 0;
            }
            return;
        case Framing::Preamble:
            if (++bit_count_ < 8) return;
            bit_count_ = 0;
            if (shift_ == preamble_byte) return;
            // The first printable byte after the preamble is already the first character of the
            // copy, so it is stored here.
            if (printable(shift_)) {
                framing_ = Framing::Collecting;
                collected_.assign(1, static_cast<char>(shift_));
            } else {
                framing_ = Framing::Hunting;
            }
            return;
        case Framing::Collecting: {
            if (++bit_count_ < 8) return;
            bit_count_ = 0;
            if (!printable(shift_)) {
                // With four bytes the start has already passed as "ZCZC", so a copy that breaks
                // off is still kept for the vote.
                if (collected_.size() >= 4) {
                    complete_copy(events);
                } else {
                    framing_ = Framing::Hunting;
                }
                return;
            }
            collected_.push_back(static_cast<char>(shift_));
            const std::size_t length = collected_.size();
            if (length == 4) {
                // The fourth byte decides: a header start goes on collecting, an end mark is
                // reported, and anything else returns to the hunt.
                if (matches(collected_, "ZCZC") >= 3) return;
                if (matches(collected_, "NNNN") >= 3) end_of_message(events);
                framing_ = Framing::Hunting;
                return;
            }
            if (length >= max_copy_bytes) {
                complete_copy(events);
                return;
            }
            const auto plus = collected_.find('+');
            // The third dash after the plus closes the sender, so the copy is complete without
            // waiting for an unprintable byte.
            if (plus != std::string::npos &&
                std::count(collected_.begin() + static_cast<std::ptrdiff_t>(plus), collected_.end(), '-') >= 3) {
                complete_copy(events);
            }
            return;
        }
    }
}

void SameDecoder::end_of_message(std::vector<SameEvent>& events) {
    const bool repeat =
        last_end_at_ && static_cast<double>(sample_count_ - *last_end_at_) <= static_cast<double>(sample_rate_) * 7.0;
    if (!repeat) events.push_back(SameEvent{SameEvent::EndOfMessage{}});
    // Updated on repeats too, so the seven seconds run from the latest burst and a series gives
    // one event.
    last_end_at_ = sample_count_;
}

void SameDecoder::complete_copy(std::vector<SameEvent>& events) {
    framing_ = Framing::Hunting;
    std::string copy = std::move(collected_);
    collected_.clear();
    if (matches(copy, "ZCZC") < 3) return;
    // The start may have matched with one wrong byte, but the parser demands it exactly.
    copy.replace(0, 4, "ZCZC");
    copies_.push_back(std::move(copy));
    last_copy_at_ = sample_count_;
    if (copies_.size() == 3) finish_burst(events);
}

void SameDecoder::finish_burst(std::vector<SameEvent>& events) {
    std::vector<std::string> copies = std::move(copies_);
    // Emptied whether or not the vote succeeds, so the next burst starts fresh.
    copies_.clear();
    if (auto header = vote_same_header(copies)) {
        events.push_back(SameEvent{SameEvent::Header{std::move(*header)}});
        // Set for a readable header alone, so a failed vote leaves the tone check free to report.
        last_header_at_ = sample_count_;
    }
}

}  // namespace bw
