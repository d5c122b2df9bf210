/*
 * Runs the radio as a loop of passes, each of which handles what has arrived and then either opens
 * a stick or reads one block. Worker events go on to the sink, tune requests may shift the centre
 * for a voice call, and commands change the frequency, the mode or the scans. Samples go to a
 * worker on its own thread, which answers through channels that are emptied without waiting.
 * `tuned` stays the user's or scan's frequency while `following` says that the centre is
 * elsewhere. A pass returns false only after quit() has released the stick and sent RadioStopped.
 */
#include "src/listening/radio/thread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

#include "src/listening/audio/radio_shared.h"
#include "src/listening/radio/scans.h"
#include "src/listening/radio/worker.h"

namespace bw {

namespace {

// 65,536 bytes: 32,768 pairs, 28.4 ms at 1,152,000 pairs a second.
constexpr std::size_t block_bytes = 65'536;

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

RadioThread::RadioThread(RadioThreadStart start)
    : tuned(start.frequency),
      mode(start.mode),
      shared(std::move(start.shared)),
      sink(std::move(start.sink)),
      lost_note(Job::Radio),
      start_deadline(start.start_deadline),
      commands_(std::move(start.commands)),
      scans_(std::move(start.scans)) {
    // The worker's queue and its four channels back come first, then the worker itself.
    auto [dsp_sender, dsp_receiver] = make_dsp_queue();
    auto [event_sender, event_receiver] = make_channel<RadioEvent>();
    auto [level_sender, level_receiver] = make_channel<LevelReading>();
    auto [tune_sender, tune_receiver] = make_channel<TuneRequest>();
    auto [look_sender, look_receiver] = make_channel<LookSpectrum>();
    dsp.sender = std::move(dsp_sender);
    worker_events_ = std::move(event_receiver);
    levels = std::move(level_receiver);
    tune_requests_ = std::move(tune_receiver);
    looks = std::move(look_receiver);

    WorkerBody body = start.worker ? std::move(start.worker) : WorkerBody([](WorkerStart w) { dsp_worker(std::move(w)); });
    WorkerStart ws{mode,
                   std::move(dsp_receiver),
                   shared,
                   std::move(event_sender),
                   std::move(level_sender),
                   std::move(tune_sender),
                   std::move(look_sender)};
    try {
        // An exception leaving a thread's function would end the whole program, so it stops here
        // and only the worker ends.
        std::thread([body = std::move(body), ws = std::move(ws)]() mutable {
            try {
                body(std::move(ws));
            } catch (...) {
            }
        }).detach();
    } catch (...) {
        broken("failed to spawn thread");
    }

    buffer_.assign(block_bytes, 0);
    drop_next_block = true;
    was_disconnected = false;
    scan_log = std::getenv("SDR_SCAN_LOG") != nullptr;
    // The present counts are the starting point, so only choices and saves made after this count
    // as changes.
    generation_seen = choices_generation();
    saved_seen = radios_saved_count();
    last_check = clock().steady_now();
}

RadioThread::~RadioThread() = default;

void RadioThread::run() {
    while (pass()) {
    }
}

// The order matters: commands and scan steps may close the stick, and the bookkeeping may do so
// too, so the test for a stick comes after them all. A pass that opens a stick reads nothing; the
// first read follows in the next pass.
bool RadioThread::pass() {
    // Taken before the commands, so that the bookkeeping can see a scan that ended during this
    // pass.
    const bool scan_at_start = scan_running();
    tuned_in_pass_ = false;
    forward_worker_events();
    take_tune_requests();
    if (!take_commands()) return false;
    step_scans();
    voice_safety();
    stick_bookkeeping(scan_at_start, tuned_in_pass_);
    if (!stick) return open_step();
    read_block();
    return true;
}

void RadioThread::forward_worker_events() {
    while (true) {
        auto r = worker_events_.try_receive();
        if (!r) return;
        // Read before the event is moved into the sink. Pager tones end the scans, so the radio
        // stays on the page.
        const bool page = r->kind() == RadioEvent::Kind::PagerTones;
        sink.send(std::move(*r));
        if (page) stop_scans();
    }
}

// Moves only the centre and leaves `tuned` alone, which is how a followed call finds its way back.
// The sampling mode is judged by `tuned`, the frequency the stick was set up for.
void RadioThread::retune_centre(std::uint32_t frequency) {
    if (!stick) return;
    const bool direct = stick_info && samples_directly(stick->blog(), tuned);
    (void)stick->set_center_freq(centre_frequency(frequency, direct));
}

void RadioThread::take_tune_requests() {
    while (true) {
        auto r = tune_requests_.try_receive();
        if (!r) return;
        const TuneRequest& req = *r;
        // Kind 0 starts following a call and the other kinds go back to `tuned`. A start is
        // ignored when a scan doesn't allow it, when its epoch is no longer the link's, or when a
        // call is already being followed; a return counts only while following.
        if (req.kind == 0) {
            if (scans_ && !scans_->allows_voice_retune()) continue;
            if (req.epoch != dsp.epoch || following || !stick) continue;
            following = true;
            retune_centre(req.frequency);
        } else {
            if (!following || !stick) continue;
            following = false;
            retune_centre(tuned);
        }
        send_to_dsp(dsp, DspMessage{DspMessage::ResetP25{}});
        drop_next_block = true;
        // Remembered so that voice_safety can notice when the epoch has moved on.
        voice_epoch = dsp.epoch;
    }
}

bool RadioThread::take_commands() {
    while (true) {
        auto r = commands_.try_receive();
        // A command channel without a sender ends the radio just as Quit does.
        if (r.status == ReceiveStatus::Closed) {
            quit();
            return false;
        }
        if (!r) return true;
        if (!carry_out(std::move(*r))) return false;
    }
}

bool RadioThread::carry_out(RadioCommand command) {
    switch (command.kind()) {
        case RadioCommand::Kind::Tune: {
            const auto f = std::get<RadioCommand::Tune>(command.payload).frequency;
            stop_scans();
            const RetuneResult done = retune(f);
            following = false;
            if (scans_) scans_->clear_look_flags();
            recheck_due = true;
            tuned_in_pass_ = true;
            // retune also answers Retuned when no stick is open. Playing is then left to
            // open_step, which sends it once a stick really plays.
            if (done == RetuneResult::Retuned && stick) {
                send_event(RadioEvent::Playing{tuned});
            } else if (done == RetuneResult::Closed) {
                // The coming reopen is part of this tune, so it should report Playing and not
                // Reconnected.
                was_disconnected = false;
            }
            return true;
        }
        case RadioCommand::Kind::SetMode: {
            mode = std::get<RadioCommand::SetMode>(command.payload).mode;
            stop_scans();
            send_to_dsp(dsp, DspMessage{DspMessage::SetMode{mode}});
            if (scans_) scans_->clear_look_flags();
            // A new mode ends a followed call, so the centre returns to `tuned` and the block that
            // may span the change is dropped.
            if (following) {
                following = false;
                if (stick) {
                    retune_centre(tuned);
                    drop_next_block = true;
                }
            }
            return true;
        }
        case RadioCommand::Kind::StartScan:
            if (scans_) scans_->start_scan(*this, std::move(std::get<RadioCommand::StartScan>(command.payload)));
            return true;
        case RadioCommand::Kind::StartRangeScan:
            if (scans_)
                scans_->start_range_scan(*this, std::move(std::get<RadioCommand::StartRangeScan>(command.payload)));
            return true;
        case RadioCommand::Kind::ScanControl:
            if (scans_) scans_->scan_control(*this, std::get<RadioCommand::ScanControl>(command.payload).direction);
            return true;
        case RadioCommand::Kind::StopScan:
            if (scans_) scans_->stop_scan(*this);
            return true;
        case RadioCommand::Kind::Quit:
            quit();
            return false;
    }
    return true;
}

void RadioThread::step_scans() {
    if (scans_) scans_->step(*this);
    if (!scans_ || !scans_->running()) {
        // Answers to looks and measurements of a scan that is gone.
        while (looks.try_receive()) {
        }
        while (levels.try_receive()) {
        }
    }
}

// Ends a followed call once the epoch differs from the one it was followed under, so the centre
// can't stay on a voice channel that belongs to an earlier state.
void RadioThread::voice_safety() {
    if (!following || dsp.epoch == voice_epoch) return;
    if (stick) {
        retune_centre(tuned);
        drop_next_block = true;
    }
    following = false;
}

void RadioThread::stop_scans() {
    if (scans_) scans_->stop_scans(*this);
}

// The device closes before stick_info hands its claim back, so nobody else is given a stick that
// is still open. RadioStopped goes last, when the shared scan state and the sound are already
// cleared.
void RadioThread::quit() {
    if (stick) {
        (void)stick->power_down();
        stick.reset();
    }
    stick_info.reset();
    shared->scanning.store(false);
    shared->scan_level.store(0);
    shared->sound_ring.clear();
    sink.send_owned(RadioEvent{RadioEvent::RadioStopped{}});
}

void RadioThread::read_block() {
    auto n = stick->read_sync(buffer_);
    // An empty read counts as a failure too. read_failure drops the stick, and the next pass goes
    // to the open step.
    if (!n || *n == 0) {
        read_failure();
        return;
    }
    if (*n > block_bytes) broken("sample count above 65,536");
    // The stale block has to be read before it can be thrown away. One block is skipped, 28.4 ms
    // of signal, however often the flag was set.
    if (drop_next_block) {
        drop_next_block = false;
        return;
    }
    DspMessage::Samples s;
    // The bytes are copied because buffer_ is filled again in the next pass while the worker may
    // still be using these.
    s.bytes.assign(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(*n));
    s.time = unix_seconds(clock().wall_now());
    send_to_dsp(dsp, DspMessage{std::move(s)});
}

void radio_thread(RadioThreadStart start) {
    RadioThread radio(std::move(start));
    radio.run();
}

Sender<RadioCommand> spawn_radio_thread(std::uint32_t frequency, Mode mode, std::shared_ptr<RadioShared> shared,
                                        Duration start_wait, EventSink sink, WorkerBody worker,
                                        std::unique_ptr<RadioScans> scans) {
    auto [sender, receiver] = make_channel<RadioCommand>();
    RadioThreadStart start;
    start.frequency = frequency;
    start.mode = mode;
    start.shared = std::move(shared);
    start.start_deadline = deadline_after(start_wait, clock().steady_now());
    start.commands = std::move(receiver);
    start.sink = std::move(sink);
    start.worker = std::move(worker);
    start.scans = std::move(scans);
    try {
        std::thread([start = std::move(start)]() mutable {
            try {
                // An exception from the radio is printed and ends this thread alone, not the
                // program.
                radio_thread(std::move(start));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "radio thread: %s\n", e.what());
            } catch (...) {
            }
        }).detach();
    } catch (...) {
        broken("failed to spawn thread");
    }
    return sender;
}

Sender<RadioCommand> spawn_radio_thread(std::uint32_t frequency, Mode mode, std::shared_ptr<RadioShared> shared,
                                        Duration start_wait, EventSink sink) {
    // The empty worker body makes the constructor fall back to dsp_worker.
    return spawn_radio_thread(frequency, mode, std::move(shared), start_wait, std::move(sink), {}, make_radio_scans());
}

}  // namespace bw
