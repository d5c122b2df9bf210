#pragma once
// The SAME receiver: finds the header bursts of weather radio alerts in narrow FM sound (AFSK at
// 520 5/6 baud, mark 2083 1/3 Hz, space 1562.5 Hz, bytes least significant bit first after a
// preamble of 0xAB bytes), votes the three copies of a header, notices the "NNNN" end-of-message
// bursts, and hears the 1050 Hz warning tone. It does no I/O: everything it reports depends only
// on the samples given since it was made, and every time is a count of them.
#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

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

    float sample_rate_;
    std::uint64_t sample_count_ = 0;
    std::size_t samples_per_bit_;
    // The oscillators step by exact fractions of a turn at the program's 48,000 a second, so
    // their cosines and sines are tables there; at other rates they are computed.
    double mark_step_, space_step_;
    double mark_phase_ = 0.0, space_phase_ = 0.0;
    std::vector<std::complex<double>> mark_table_, space_table_;
    std::size_t mark_index_ = 0, space_index_ = 0;
    std::vector<std::complex<double>> mark_window_, space_window_;
    std::size_t window_pos_ = 0;
    std::complex<double> mark_sum_{}, space_sum_{};
    std::uint32_t resum_count_ = 0;
    double bit_phase_ = 0.0;
    double bit_step_;
    bool last_decision_ = false;
    std::uint8_t shift_ = 0;
    Framing framing_ = Framing::Hunting;
    std::uint8_t bit_count_ = 0;
    std::string collected_;
    std::vector<std::string> copies_;
    std::uint64_t last_copy_at_ = 0;
    std::size_t tone_block_length_;
    std::vector<float> tone_buffer_;
    float goertzel_coefficient_;
    std::uint32_t tone_blocks_ = 0;
    std::uint32_t quiet_blocks_ = 0;
    bool tone_said_ = false;
    std::optional<std::uint64_t> last_tone_at_;
    std::optional<std::uint64_t> unreadable_check_from_;
    std::optional<std::uint64_t> last_header_at_;
    std::optional<std::uint64_t> last_end_at_;
};

}  // namespace bw
