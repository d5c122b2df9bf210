// The WSPR receive chain from the stick's 8-bit I/Q to 375 samples a second, and the band plan.
#include "src/ham/wspr/receiver.h"

#include <array>

#include "src/base/text.h"

namespace bw {

namespace {

constexpr float stick_rate = static_cast<float>(wspr_stick_rate);
constexpr float first_rate = stick_rate / 16.0f;   // 72,000
constexpr float second_rate = first_rate / 16.0f;  // 4,500

constexpr std::array<BandPlanEntry, 10> wspr_plan{{
    {"160 meters", 1'836'600},
    {"80 meters", 3'568'600},
    {"60 meters", 5'364'700},
    {"40 meters", 7'038'600},
    {"30 meters", 10'138'700},
    {"20 meters", 14'095'600},
    {"17 meters", 18'104'600},
    {"15 meters", 21'094'600},
    {"12 meters", 24'924'600},
    {"10 meters", 28'124'600},
}};

}  // namespace

// 251,500 Hz at 1,152,000 pairs a second repeats after 2,304 pairs, so the mixer runs from its
// table of that period, each entry computed in double precision.
WsprReceiver::WsprReceiver()
    : mixer_(wspr_mix_hz, static_cast<double>(wspr_stick_rate)),
      first_(lowpass_taps(64, 20'000.0f, stick_rate), 16),
      second_(lowpass_taps(128, 1'200.0f, first_rate), 16),
      third_(lowpass_taps(128, 150.0f, second_rate), 12) {}

void WsprReceiver::process(std::span<const std::uint8_t> iq, std::vector<std::complex<float>>& out) {
    mixed_i_.clear();
    mixed_q_.clear();
    mixer_.process(iq, mixed_i_, mixed_q_);
    for (auto* list : {&a_i_, &a_q_, &b_i_, &b_q_, &c_i_, &c_q_}) list->clear();
    first_.process(mixed_i_, mixed_q_, a_i_, a_q_);
    second_.process(a_i_, a_q_, b_i_, b_q_);
    third_.process(b_i_, b_q_, c_i_, c_q_);
    const std::size_t n = std::min(c_i_.size(), c_q_.size());
    for (std::size_t k = 0; k < n; ++k) out.emplace_back(c_i_[k], c_q_[k]);
}

std::span<const BandPlanEntry> wspr_band_plan() {
    return wspr_plan;
}

std::string wspr_band_text(std::uint32_t dial_hz) {
    const auto row = band_plan_row(wspr_plan, dial_hz);
    const std::string name = row ? std::string(wspr_plan[*row].name) : std::string("WSPR");
    return name + ", " + mhz_text(dial_hz) + " MHz";
}

}  // namespace bw
