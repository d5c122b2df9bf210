#pragma once
// RDS from the wide FM multiplex (288,000 samples a second, 75 kHz deviation = 1.0): the 57 kHz
// subcarrier mixed to 0 Hz and filtered to 12,000 a second, a biphase matched filter with a
// ten-bin symbol clock at 1,187.5 bits a second, differential decoding, and block sync on the
// 10-bit check words with their offsets A, B, C, C' and D. Groups 0 (station name) and 2
// (radiotext) are read; a name is given once it has held for 10 s, a radiotext once every
// segment it needs has come in twice unchanged.
#include <array>
#include <complex>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "src/dsp/fir.h"
#include "src/dsp/mixer.h"

namespace bw {

struct RdsItem {
    enum class Kind : std::uint8_t { StationName = 0, RadioText = 1 };
    Kind kind;
    std::string text;
};

// Each newline byte made a space and every byte outside printable ASCII 32-126 dropped.
std::string rds_char_filter(std::span<const std::uint8_t> bytes);
// rds_char_filter, then the words joined with single spaces, leading and trailing spaces gone.
std::string rds_text(std::span<const std::uint8_t> bytes);

// The syndrome of a 26-bit block: for an error-free block, its offset word.
std::uint32_t rds_syndrome(std::uint32_t block);

class RdsDecoder {
public:
    RdsDecoder();

    // Appends the items completed in this multiplex block to `out`, in the order they complete.
    void process(std::span<const float> multiplex, std::vector<RdsItem>& out);

    // Whether the block boundaries are known.
    bool synced() const { return synced_; }

private:
    void symbol(std::complex<float> sample, std::vector<RdsItem>& out);
    void block_sync(std::vector<RdsItem>& out);
    void take_block(int index, std::uint32_t syndrome, std::vector<RdsItem>& out);
    void handle_group(std::vector<RdsItem>& out);
    void station_name_group(std::vector<RdsItem>& out);
    void radiotext_group(bool version_b, std::vector<RdsItem>& out);

    // Block-sync search.
    bool candidate_seen_ = false;
    std::uint64_t candidate_bits_ = 0;
    int candidate_index_ = 0;

    // 57 kHz down-mixer: a unit phasor turned by e^(-j 2 pi 57,000 / 288,000) each sample.
    BasicNco<double, double, NcoWrap::Phasor> mixer_;

    ComplexFir first_;   // to 24,000 a second
    ComplexFir second_;  // to 12,000 a second
    std::vector<float> mixed_i_, mixed_q_, mid_i_, mid_q_, out_i_, out_q_;

    std::array<std::complex<float>, 10> window_{};
    std::size_t window_count_ = 0;
    std::size_t window_next_ = 0;

    struct Block {
        bool valid = false;
        std::uint16_t data = 0;
    };
    std::array<Block, 4> group_{};

    double clock_phase_ = 0.0;
    std::array<float, 10> energy_{};
    std::size_t chosen_bin_ = 0;
    bool sampled_ = false;
    std::complex<float> previous_sum_{};

    std::uint32_t register_ = 0;
    std::uint64_t bit_count_ = 0;
    int expected_index_ = 0;
    int bits_left_ = 26;
    int bad_blocks_ = 0;
    bool synced_ = false;

    std::array<std::uint8_t, 8> name_bytes_;
    unsigned name_received_ = 0;
    std::string name_;
    double name_changed_ = 0.0;
    std::string name_sent_;

    std::array<std::uint8_t, 64> text_bytes_;
    int text_flag_ = -1;  // none yet
    unsigned text_received_ = 0;
    unsigned text_confirmed_ = 0;
    std::string text_;
    std::string text_sent_;

    double time_ = 0.0;  // seconds of multiplex received
};

}  // namespace bw
