/*
 * Takes raw stick bytes to decoded FT8 turns. For each opened stick the listener makes one
 * Ft8Receiver, which shifts and thins the I/Q to real sound, and one Ft8Slots, which collects that
 * sound by wall-clock slot. When a block falls in a new slot, the finished one is decoded and sent
 * to the window as Results. Receiver and slots both carry state from block to block, so blocks
 * must arrive in order. The band plan lookups are separate and keep no state.
 */
#include "src/ham/ft8watch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>

#include "src/base/text.h"
#include "src/ham/hf_listener.h"

namespace bw {

namespace {

// The band list is filled in this order and a chosen row is used as an index into it.
constexpr std::array<BandPlanEntry, 10> ft8_plan{{
    {"160 meters", 1'840'000},
    {"80 meters", 3'573'000},
    {"60 meters", 5'357'000},
    {"40 meters", 7'074'000},
    {"30 meters", 10'136'000},
    {"20 meters", 14'074'000},
    {"17 meters", 18'100'000},
    {"15 meters", 21'074'000},
    {"12 meters", 24'915'000},
    {"10 meters", 28'074'000},
}};

// The rates follow the two decimations: 1,152,000 / 10 = 115,200, then 115,200 / 9 = 12,800.
constexpr double first_rate = 1'152'000.0, second_rate = 115'200.0;
// The sound kept is the dial plus 0 to 3,000 Hz: centred on 1,500 Hz while it is narrowed.
constexpr double sound_centre_hz = 1'500.0;

}  // namespace

// ---- Band plans ----

std::span<const BandPlanEntry> ft8_band_plan() {
    return ft8_plan;
}

std::optional<std::size_t> band_plan_row(std::span<const BandPlanEntry> plan, std::uint64_t dial_hz) {
    for (std::size_t i = 0; i < plan.size(); ++i)
        if (plan[i].dial_hz == dial_hz) return i;
    return std::nullopt;
}

std::string band_name_or_mhz_text(std::span<const BandPlanEntry> plan, std::uint32_t dial_hz) {
    if (const auto row = band_plan_row(plan, dial_hz)) return std::string(plan[*row].name);
    return mhz_text(dial_hz) + " MHz";
}

// ---- The HF stick ----

// ---- The FT8 receive chain ----

Ft8Receiver::Ft8Receiver()
    : first_(static_cast<double>(hf_dial_offset), first_rate),
      first_low_(lowpass_taps(64, 40'000.0f, static_cast<float>(first_rate)), ft8_first_decimation),
      second_(FrequencyShift::for_frequency(-sound_centre_hz, second_rate)),
      second_low_(lowpass_taps(255, 1'500.0f, static_cast<float>(second_rate)), ft8_second_decimation),
      third_(FrequencyShift::for_frequency(sound_centre_hz, static_cast<double>(ft8_rate))) {}

// The work buffers are members, cleared for each block, so their memory is used again; `out` is
// not cleared, which is left to the caller. A tone at dial + 1,000 Hz is at 1,000 Hz after the
// first mix, at -500 Hz after the second, passes the 1,500 Hz low-pass and returns to 1,000 Hz.
// One at dial - 500 Hz lands on -2,000 Hz and is filtered out.
void Ft8Receiver::process(std::span<const std::uint8_t> iq, std::vector<float>& out) {
    mixed_i_.clear();
    mixed_q_.clear();
    first_.process(iq, mixed_i_, mixed_q_);
    narrow_i_.clear();
    narrow_q_.clear();
    first_low_.process(mixed_i_, mixed_q_, narrow_i_, narrow_q_);
    shifted_i_.clear();
    shifted_q_.clear();
    second_.process(narrow_i_, narrow_q_, shifted_i_, shifted_q_);
    sound_i_.clear();
    sound_q_.clear();
    second_low_.process(shifted_i_, shifted_q_, sound_i_, sound_q_);
    third_.process_real(sound_i_, sound_q_, out);
}

// ---- The slots of the wall clock ----

std::optional<std::vector<float>> Ft8Slots::add(double stamp, std::span<const float> sound) {
    // The stamp marks the block's end, so its length is taken off to find when it began.
    const double start = stamp - static_cast<double>(sound.size()) / static_cast<double>(ft8_rate);
    // A negative start is caught before the cast, as converting it to an unsigned number is
    // undefined. A start of 47.2 s gives slot 3, which began at 45 s.
    const std::uint64_t k = start < 0.0 ? 0 : static_cast<std::uint64_t>(std::floor(start / ft8_slot_seconds));
    // A block belongs wholly to the slot it begins in; sound running past the boundary is cut when
    // the slot is finished.
    if (seen_ && k == slot_) {
        if (!skipping_) buffer_.insert(buffer_.end(), sound.begin(), sound.end());
        return std::nullopt;
    }
    std::optional<std::vector<float>> finished;
    // A slot is known to be over only when a block of another slot arrives, so its sound is given
    // out then.
    if (seen_ && !skipping_ && buffer_.size() > ft8_fewest_samples) {
        buffer_.resize(ft8_slot_samples, 0.0f);
        finished = std::move(buffer_);
    }
    seen_ = true;
    buffer_.clear();
    slot_ = k;
    // Silence fills the gap before the first sound so that positions in the buffer keep their
    // meaning: a start 0.5 s late puts in 6,400 zeros. At 2.2 s late, 28,160 samples exceed the
    // limit and the slot's later blocks are dropped too.
    const double late = (start - ft8_slot_seconds * static_cast<double>(k)) * static_cast<double>(ft8_rate);
    const std::size_t lead_in = late > 0.0 ? static_cast<std::size_t>(std::floor(late)) : 0;
    skipping_ = lead_in > ft8_latest_lead_in;
    if (!skipping_) {
        buffer_.reserve(ft8_slot_samples);
        buffer_.assign(lead_in, 0.0f);
        buffer_.insert(buffer_.end(), sound.begin(), sound.end());
    }
    return finished;
}

// ---- The listener ----

void send_ft8_event(const Ft8EventLink& link, Ft8Event event) {
    send_job_event(link, std::move(event));
}

void ft8_listener(std::uint32_t dial_hz, Receiver<StopRequest> stop, Ft8EventLink link) {
    // One receive chain and one slot cutter per open stick.
    const auto new_stick = [&link] {
        // A new chain for each stick keeps mixer phase, filter history and a half-filled slot from
        // leaking into the next one.
        struct Chain {
            Ft8Receiver receiver;
            Ft8Slots slots;
            std::vector<float> sound;
        };
        // std::function needs a copyable callable; through the shared pointer its copies work on
        // the same chain.
        return HfBlockHandler([&link, chain = std::make_shared<Chain>()](double stamp, std::span<const std::uint8_t> iq,
                                                                         const HfStopTest&) {
            chain->sound.clear();
            chain->receiver.process(iq, chain->sound);
            if (auto finished = chain->slots.add(stamp, chain->sound))
                send_ft8_event(link, listener::Results<Ft8Decode>{ft8_decode(*finished)});
            return true;
        });
    };
    try {
        hf_listener<Ft8Decode>(Job::Ft8, dial_hz, stop, link, new_stick);
    } catch (...) {
        // Nothing may escape the thread; its reader was stopped and its stick given back on the way out.
    }
}

}  // namespace bw
