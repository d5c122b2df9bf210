#include "src/ham/ft8watch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>

#include "src/base/clock.h"
#include "src/sticks/sticks/readers.h"
#include "src/sticks/sticks/registry.h"

namespace bw {

namespace {

using namespace std::chrono_literals;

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

constexpr double first_rate = 1'152'000.0, second_rate = 115'200.0;
// The sound kept is the dial plus 0 to 3,000 Hz: centred on 1,500 Hz while it is narrowed.
constexpr double sound_centre_hz = 1'500.0;

constexpr auto between_tries = 2s;
constexpr auto block_wait = 200ms;

// Waits out the pause between tries; true when a stop came meanwhile (or no stop can come).
bool stop_during(Receiver<StopRequest>& stop, Duration pause) {
    return stop.receive_until(clock().steady_now() + pause).status != ReceiveStatus::TimedOut;
}

enum class RunEnd : std::uint8_t { Reopen, Stop };

// Listening on one open stick until its reader ends, a choice changes, a move is due or a stop
// comes. The unfinished slot goes with the run.
RunEnd listen(Receiver<StopRequest>& stop, const Ft8EventLink& link, JobStick& job_stick, OpenedStick opened) {
    const std::uint32_t open_number = opened.open_number;
    auto [block_sender, block_receiver] = make_channel<StampedBlock>();
    StopFlag reader_stop = std::make_shared<std::atomic<bool>>(false);
    std::thread reader_thread(hf_read_samples, std::move(opened), std::move(block_sender), reader_stop);
    // Stops and joins the reader, then releases the stick, however the run ends.
    RunningReader<StampedBlock> reader(std::move(block_receiver), reader_stop, std::move(reader_thread), open_number);
    Ft8Receiver receiver;
    ChoiceWatch watch(Job::Ft8);
    Ft8Slots slots;
    std::vector<float> sound;
    for (;;) {
        Received<StampedBlock> got = reader.blocks().receive_until(clock().steady_now() + block_wait);
        if (got) {
            sound.clear();
            receiver.process(got.value->block, sound);
            if (auto finished = slots.add(got.value->unix_seconds, sound))
                send_ft8_event(link, listener::Results<Ft8Decode>{ft8_decode(*finished)});
        } else if (got.status == ReceiveStatus::Closed) {
            job_stick.read_failed();
            return RunEnd::Reopen;
        }
        if (stop_requested(stop)) return RunEnd::Stop;
        if (watch.changed()) return RunEnd::Reopen;
        if (job_stick.move_due()) return RunEnd::Reopen;
    }
}

void run(std::uint32_t dial_hz, Receiver<StopRequest>& stop, const Ft8EventLink& link) {
    JobStick job_stick(Job::Ft8);
    int failures = 0;
    for (;;) {
        std::optional<OpenedStick> opened = hf_open_stick(dial_hz, job_stick);
        if (!opened) {
            if (failures < 3) ++failures;  // only whether it has just reached 2 matters
            if (const auto notice = job_stick.unplugged_notice()) {
                // An empty sentence: the loss was told before, and says no more now.
                if (!notice->first.empty()) send_ft8_event(link, listener::Unplugged{notice->first, notice->second});
            } else if (failures == 2) {
                send_ft8_event(link, listener::NoRadio{});
            }
            if (stop_during(stop, between_tries)) return;
            continue;
        }
        failures = 0;
        send_ft8_event(link, listener::Started{dial_hz});
        if (opened->note) send_ft8_event(link, listener::Say{*opened->note});
        if (listen(stop, link, job_stick, std::move(*opened)) == RunEnd::Stop) return;
    }
}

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

// ---- The HF stick ----

std::optional<OpenedStick> hf_open_stick(std::uint32_t dial_hz, JobStick& job_stick) {
    std::optional<OpenedStick> opened = job_stick.open();
    if (!opened) return std::nullopt;
    RtlSdr& sdr = opened->stick;
    const bool direct = dial_hz <= hf_direct_sampling_top && sdr.blog() == BlogModel::None;
    const std::uint32_t centre = dial_hz > hf_dial_offset ? dial_hz - hf_dial_offset : 0;
    const bool set_up = sdr.set_tuner_gain(TunerGain::Auto()) && sdr.set_bias_tee(false) &&
                        (!direct || sdr.set_direct_sampling(DirectSampleMode::OnSwapped)) && sdr.reset_buffer() &&
                        sdr.set_center_freq(centre) && sdr.set_sample_rate(hf_sample_rate);
    if (!set_up) {
        stick_registry().give_back_stick(std::move(*opened));
        return std::nullopt;
    }
    return opened;
}

// ---- The FT8 receive chain ----

Ft8Receiver::Ft8Receiver()
    : first_(static_cast<double>(hf_dial_offset), first_rate),
      first_i_(lowpass_taps(64, 40'000.0f, static_cast<float>(first_rate)), ft8_first_decimation),
      first_q_(lowpass_taps(64, 40'000.0f, static_cast<float>(first_rate)), ft8_first_decimation),
      second_(FrequencyShift::for_frequency(-sound_centre_hz, second_rate)),
      second_i_(lowpass_taps(255, 1'500.0f, static_cast<float>(second_rate)), ft8_second_decimation),
      second_q_(lowpass_taps(255, 1'500.0f, static_cast<float>(second_rate)), ft8_second_decimation),
      third_(FrequencyShift::for_frequency(sound_centre_hz, static_cast<double>(ft8_rate))) {}

void Ft8Receiver::process(std::span<const std::uint8_t> iq, std::vector<float>& out) {
    mixed_i_.clear();
    mixed_q_.clear();
    first_.process(iq, mixed_i_, mixed_q_);
    narrow_i_.clear();
    narrow_q_.clear();
    first_i_.process(mixed_i_, narrow_i_);
    first_q_.process(mixed_q_, narrow_q_);
    shifted_i_.clear();
    shifted_q_.clear();
    second_.process(narrow_i_, narrow_q_, shifted_i_, shifted_q_);
    sound_i_.clear();
    sound_q_.clear();
    second_i_.process(shifted_i_, sound_i_);
    second_q_.process(shifted_q_, sound_q_);
    third_.process_real(sound_i_, sound_q_, out);
}

// ---- The slots of the wall clock ----

std::optional<std::vector<float>> Ft8Slots::add(double stamp, std::span<const float> sound) {
    const double start = stamp - static_cast<double>(sound.size()) / static_cast<double>(ft8_rate);
    const std::uint64_t k = start < 0.0 ? 0 : static_cast<std::uint64_t>(std::floor(start / ft8_slot_seconds));
    if (seen_ && k == slot_) {
        if (!skipping_) buffer_.insert(buffer_.end(), sound.begin(), sound.end());
        return std::nullopt;
    }
    std::optional<std::vector<float>> finished;
    if (seen_ && !skipping_ && buffer_.size() > ft8_fewest_samples) {
        buffer_.resize(ft8_slot_samples, 0.0f);
        finished = std::move(buffer_);
    }
    seen_ = true;
    buffer_.clear();
    slot_ = k;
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
    try {
        run(dial_hz, stop, link);
    } catch (...) {
        // Nothing may escape the thread; its reader was stopped and its stick given back on the way out.
    }
}

}  // namespace bw
