#pragma once
// The SAME receiver: finds the header bursts of weather radio alerts in narrow FM sound (AFSK at
// 520 5/6 baud, mark 2083 1/3 Hz, space 1562.5 Hz, bytes least significant bit first after a
// preamble of 0xAB bytes), votes the three copies of a header, notices the "NNNN" end-of-message
// bursts, and hears the 1050 Hz warning tone. It does no I/O: everything it reports depends only
// on the samples given since it was made, and every time is a count of them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "src/dsp/bit_clock.h"
#include "src/dsp/goertzel.h"
#include "src/dsp/tone_correlator.h"
#include "src/weather/same/header.h"

namespace bw {

struct SameEvent {
    struct ToneHeard {
        bool operator==(const ToneHeard&) const = default;
    };
    struct ToneUnreadable {
        bool operator==(const ToneUnreadable&) const = default;
    };
    struct EndOfMessage {
        bool operator==(const EndOfMessage&) const = default;
    };
    struct Header {
        SameHeader header;
        bool operator==(const Header&) const = default;
    };
    std::variant<ToneHeard, ToneUnreadable, EndOfMessage, Header> payload;
    bool operator==(const SameEvent&) const = default;
};

class SameDecoder {
public:
    explicit SameDecoder(float sample_rate);

    // Every sample in order, then the end-of-call checks; the events as they arose.
    std::vector<SameEvent> process(std::span<const float> samples);
    // The end of a recording: at once, what silence after it would still bring. A copy cut off
    // by the end is complete when it has four bytes (silence makes no printable byte), the copies
    // waiting for a third are voted as their time-out would vote them, and a warning tone's
    // header check is made. The sample count stays where the sound ended.
    std::vector<SameEvent> finish();
    // Samples processed since the receiver was made.
    std::uint64_t sample_count() const { return sample_count_; }
    // The header copies of the burst under way, waiting for the third or the time-out.
    const std::vector<std::string>& waiting_copies() const { return copies_; }

private:
    enum class Framing : std::uint8_t { Hunting, Preamble, Collecting };

    void tone_block(std::vector<SameEvent>& events);
    void take_bit(bool mark, std::vector<SameEvent>& events);
    void end_of_message(std::vector<SameEvent>& events);
    void complete_copy(std::vector<SameEvent>& events);
    void finish_burst(std::vector<SameEvent>& events);
    void tone_header_check(std::vector<SameEvent>& events);

    float sample_rate_;
    std::uint64_t sample_count_ = 0;
    std::size_t samples_per_bit_;
    // The mark and space correlators over one bit, in double precision. Their oscillators step by
    // exact fractions of a turn at the program's 48,000 a second, so their cosines and sines are
    // tables there; at other rates they are computed, the phase wrapped at every sample.
    using TableCorrelator = ToneCorrelator<double, NcoWrap::Table>;
    using RunningCorrelator = ToneCorrelator<double, NcoWrap::EachSample>;
    std::optional<TableCorrelator> mark_table_, space_table_;
    std::optional<RunningCorrelator> mark_running_, space_running_;
    std::uint32_t resum_count_ = 0;
    // Pulled halfway to the middle of a bit at every change of decision.
    BitClock<double> bit_clock_;
    bool last_decision_ = false;
    std::uint8_t shift_ = 0;
    Framing framing_ = Framing::Hunting;
    std::uint8_t bit_count_ = 0;
    std::string collected_;
    std::vector<std::string> copies_;
    std::uint64_t last_copy_at_ = 0;
    std::size_t tone_block_length_;
    std::vector<float> tone_buffer_;
    Goertzel tone_;
    std::uint32_t tone_blocks_ = 0;
    std::uint32_t quiet_blocks_ = 0;
    bool tone_said_ = false;
    std::optional<std::uint64_t> last_tone_at_;
    std::optional<std::uint64_t> unreadable_check_from_;
    std::optional<std::uint64_t> last_header_at_;
    std::optional<std::uint64_t> last_end_at_;
};

}  // namespace bw
