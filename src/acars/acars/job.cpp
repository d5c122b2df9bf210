#include "src/acars/acars/job.h"

#include <chrono>
#include <thread>
#include <utility>

#include "src/base/clock.h"
#include "src/sticks/sticks/registry.h"

namespace bw {

namespace {

using namespace std::chrono_literals;

constexpr auto between_tries = 2s;
constexpr auto block_wait = 200ms;

enum class RunEnd : std::uint8_t { Reopen, Stop };

// Waits out the pause between tries; true when a stop came meanwhile or the sender is gone.
bool stop_during(Receiver<StopRequest>& stop, Duration pause) {
    return stop.receive_until(clock().steady_now() + pause).status != ReceiveStatus::TimedOut;
}

// Listening on one opened stick, from its first block to a failed read, a stop, a changed choice
// or a due move. The reader is stopped and the stick given back when this returns.
RunEnd listen(Receiver<StopRequest>& stop, const AcarsEventLink& link, JobStick& job_stick, OpenedStick opened) {
    ChoiceWatch watch(Job::Acars);
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto [sender, receiver] = make_channel<SampleBlock>();
    const std::uint32_t open_number = opened.open_number;
    RunningReader<SampleBlock> reader(std::move(receiver), flag,
                                      std::thread(acars_read_samples, std::move(opened), std::move(sender), flag),
                                      open_number);
    AcarsDemod demod;
    for (;;) {
        (void)acars_trim_backlog(reader.blocks());
        Received<SampleBlock> block = reader.blocks().receive_until(clock().steady_now() + block_wait);
        if (block.status == ReceiveStatus::Closed) {
            job_stick.read_failed();
            return RunEnd::Reopen;
        }
        if (block) {
            std::vector<AcarsMessage> messages = acars_decode(demod, *block.value);
            if (!messages.empty()) send_acars_event(link, acars::Messages{std::move(messages)});
        }
        if (stop_requested(stop)) return RunEnd::Stop;
        if (watch.changed()) return RunEnd::Reopen;
        if (job_stick.move_due()) return RunEnd::Reopen;
    }
}

void run(Receiver<StopRequest>& stop, const AcarsEventLink& link) {
    JobStick job_stick(Job::Acars);
    for (;;) {
        int failures = 0;
        std::optional<OpenedStick> opened;
        for (;;) {
            opened = acars_open_stick(job_stick);
            if (opened) break;
            if (failures < 3) ++failures;  // only whether it is now exactly 2 matters
            const auto notice = job_stick.unplugged_notice();
            if (notice) {
                // An empty sentence tells of a loss already told.
                if (!notice->first.empty()) send_acars_event(link, acars::Unplugged{notice->first, notice->second});
            } else if (failures == 2) {
                send_acars_event(link, acars::NoRadio{});
            }
            if (stop_during(stop, between_tries)) return;
        }
        send_acars_event(link, acars::Opened{});
        if (opened->note) send_acars_event(link, acars::Say{*std::exchange(opened->note, std::nullopt)});
        if (listen(stop, link, job_stick, std::move(*opened)) == RunEnd::Stop) return;
    }
}

}  // namespace

AcarsJobHandle start_acars(WakeSender notice) {
    AcarsJobHandle handle;
    handle.start(acars_thread, std::move(notice));
    return handle;
}

void send_acars_event(const AcarsEventLink& link, AcarsEvent event) {
    send_job_event(link, std::move(event));
}

std::optional<OpenedStick> acars_open_stick(JobStick& job_stick) {
    auto opened = job_stick.open();
    if (!opened) return std::nullopt;
    RtlSdr& sdr = opened->stick;
    const std::int32_t gain = nearest_gain(sdr.get_tuner_gains(), ACARS_GAIN_TENTHS);
    const bool set_up = sdr.set_tuner_gain(TunerGain::Manual(gain)) && sdr.set_bias_tee(false) && sdr.reset_buffer() &&
                        sdr.set_center_freq(ACARS_CENTRE_HZ) && sdr.set_sample_rate(ACARS_SAMPLE_RATE);
    if (!set_up) {
        opened->note.reset();
        stick_registry().give_back_stick(std::move(*opened));
        return std::nullopt;
    }
    return opened;
}

std::size_t acars_trim_backlog(Receiver<SampleBlock>& blocks) {
    std::size_t dropped = 0;
    blocks.with_queue([&](std::deque<SampleBlock>& queue) {
        while (queue.size() > ACARS_MAX_WAITING_BLOCKS) {
            queue.pop_front();
            ++dropped;
        }
    });
    return dropped;
}

void acars_thread(Receiver<StopRequest> stop, AcarsEventLink link) {
    try {
        run(stop, link);
    } catch (...) {
        // Nothing may escape the thread; the reader was stopped and the stick given back on the way out.
    }
}

}  // namespace bw
