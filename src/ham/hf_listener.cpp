#include "src/ham/hf_listener.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "src/base/clock.h"
#include "src/ham/ft8watch.h"
#include "src/sticks/sticks/readers.h"

namespace bw {

namespace {

using namespace std::chrono_literals;

constexpr auto between_tries = 2s;
constexpr auto block_wait = 200ms;

// Waits out the pause between tries; true when a stop came meanwhile (or no stop can come).
bool stop_during(Receiver<StopRequest>& stop, Duration pause) {
    return stop.receive_until(clock().steady_now() + pause).status != ReceiveStatus::TimedOut;
}

enum class RunEnd : std::uint8_t { Reopen, Stop };

// Listening on one open stick until its reader ends, a choice changes, a move is due or a stop
// comes. Whatever the handler kept for this stick goes with the run.
RunEnd listen(Job job, Receiver<StopRequest>& stop, JobStick& job_stick, OpenedStick opened,
              const std::function<HfBlockHandler()>& new_stick) {
    const std::uint32_t open_number = opened.open_number;
    auto [block_sender, block_receiver] = make_channel<StampedBlock>();
    StopFlag reader_stop = std::make_shared<std::atomic<bool>>(false);
    std::thread reader_thread(hf_read_samples, std::move(opened), std::move(block_sender), reader_stop);
    // Stops and joins the reader, then releases the stick, however the run ends.
    RunningReader<StampedBlock> reader(std::move(block_receiver), reader_stop, std::move(reader_thread), open_number);
    const HfBlockHandler handle = new_stick();
    ChoiceWatch watch(job);
    // The stop message is taken by the first look that sees it: later looks must still see it.
    bool stop_seen = false;
    const HfStopTest stopped = [&] { return stop_seen || (stop_seen = stop_requested(stop)); };
    for (;;) {
        Received<StampedBlock> got = reader.blocks().receive_until(clock().steady_now() + block_wait);
        if (got) {
            if (!handle(got.value->unix_seconds, got.value->block, stopped)) return RunEnd::Stop;
        } else if (got.status == ReceiveStatus::Closed) {
            job_stick.read_failed();
            return RunEnd::Reopen;
        }
        if (stopped()) return RunEnd::Stop;
        if (watch.changed()) return RunEnd::Reopen;
        if (job_stick.move_due()) return RunEnd::Reopen;
    }
}

}  // namespace

void run_hf_listener(Job job, std::uint32_t dial_hz, Receiver<StopRequest>& stop,
                     const std::function<void(HfNews)>& tell, const std::function<HfBlockHandler()>& new_stick) {
    JobStick job_stick(job);
    int failures = 0;
    for (;;) {
        std::optional<OpenedStick> opened = hf_open_stick(dial_hz, job_stick);
        if (!opened) {
            if (failures < 3) ++failures;  // only whether it has just reached 2 matters
            if (const auto notice = job_stick.unplugged_notice()) {
                // An empty sentence: the loss was told before, and says no more now.
                if (!notice->first.empty()) tell(listener::Unplugged{notice->first, notice->second});
            } else if (failures == 2) {
                tell(listener::NoRadio{});
            }
            if (stop_during(stop, between_tries)) return;
            continue;
        }
        failures = 0;
        tell(listener::Started{dial_hz});
        if (opened->note) tell(listener::Say{*opened->note});
        if (listen(job, stop, job_stick, std::move(*opened), new_stick) == RunEnd::Stop) return;
    }
}

}  // namespace bw
