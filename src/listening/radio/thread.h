#pragma once
// The main radio's own thread: it owns the listening stick, reads its 64 KiB blocks, hands them
// to the DSP worker it starts itself, carries out the main window's commands between blocks,
// follows P25 calls when the worker asks, and forwards every event to the main window.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/base/channel.h"
#include "src/base/clock.h"
#include "src/listening/mode.h"
#include "src/listening/radio/messages.h"
#include "src/listening/radio/stick.h"
#include "src/listening/radio/worker.h"

namespace bw {

class RadioThread;

using WorkerBody = std::function<void(WorkerStart)>;

// The scanning side of the radio thread: the scan command rows, the step of each pass and
// `stop_scans`, over the scanner records of the presets code. Until it is given, no scan can
// exist: the scan commands find no scanner to start and `stop_scans` has nothing to end.
class RadioScans {
public:
    virtual ~RadioScans() = default;
    // A list scan or a range scan exists.
    virtual bool running() const = 0;
    // A P25 voice retune may be followed now: no scan, or the scan rests on a signal.
    virtual bool allows_voice_retune() const = 0;
    virtual void start_scan(RadioThread& radio, StartScan command) = 0;
    virtual void start_range_scan(RadioThread& radio, RangeScan command) = 0;
    virtual void scan_control(RadioThread& radio, std::uint8_t direction) = 0;
    virtual void stop_scan(RadioThread& radio) = 0;
    // The scan step of a pass: the list scan, then the range scan.
    virtual void step(RadioThread& radio) = 0;
    virtual void stop_scans(RadioThread& radio) = 0;
    // The level-measurement and look flags.
    virtual void clear_measure_flags() = 0;
    virtual void clear_look_flags() = 0;
};

struct RadioThreadStart {
    std::uint32_t frequency = 0;
    Mode mode = Mode::Am;
    std::shared_ptr<RadioShared> shared;
    std::optional<SteadyTime> start_deadline;
    Receiver<RadioCommand> commands;
    EventSink sink;
    WorkerBody worker;                  // the DSP worker's body; `dsp_worker` when empty
    std::unique_ptr<RadioScans> scans;  // none: no scans (tests of the thread alone)
};

class RadioThread {
public:
    explicit RadioThread(RadioThreadStart start);
    ~RadioThread();
    RadioThread(const RadioThread&) = delete;
    RadioThread& operator=(const RadioThread&) = delete;

    // The thread body: runs passes until Quit or the command channel's sender is gone.
    void run();

    // One pass; false once the thread must end (RadioStopped has been sent).
    bool pass();

    // --- what the scanning side and the stick code work on ---
    std::uint32_t tuned = 0;
    Mode mode = Mode::Am;
    std::optional<RtlSdr> stick;
    std::optional<RadioStick> stick_info;
    DspLink dsp;
    bool drop_next_block = true;
    bool was_disconnected = false;
    bool following = false;
    std::uint64_t voice_epoch = 0;
    bool scan_log = false;
    std::shared_ptr<RadioShared> shared;
    EventSink sink;
    Receiver<LevelReading> levels;
    Receiver<LookSpectrum> looks;

    // Hot-plug state.
    JobStick lost_note;
    struct PendingMove {
        std::string key;
        bool was_unplugged = false;
    };
    std::optional<PendingMove> pending_move;
    std::optional<std::string> busy_told;
    std::uint32_t generation_seen = 0;
    std::uint32_t saved_seen = 0;
    SteadyTime last_check{};
    bool after_scan = false;
    bool recheck_due = false;
    bool no_radio_told = false;
    std::optional<SteadyTime> start_deadline;

    bool scan_running() const { return scans_ && scans_->running(); }
    void send_event(RadioEvent::Payload payload) { sink.send(RadioEvent{std::move(payload)}); }

    enum class RetuneResult : std::uint8_t { Retuned, TuneFailed, Closed };
    // Moves the radio to g: an ordinary retune, or (crossing 25 MHz on a stick that must then
    // switch direct sampling) the stick is closed and the open step reopens it. A stick that
    // refuses the frequency stays where it was and the user is told.
    RetuneResult retune(std::uint32_t g);
    // False when the stick was closed to cross 25 MHz.
    bool retune_stick(std::uint32_t g) { return retune(g) != RetuneResult::Closed; }
    // Ends both scans.
    void stop_scans();

private:
    void forward_worker_events();
    void take_tune_requests();
    // False once the thread must end.
    bool take_commands();
    bool carry_out(RadioCommand command);
    void step_scans();
    void voice_safety();
    void retune_centre(std::uint32_t frequency);
    void quit();

    // The stick code of stick.cpp.
    void stick_bookkeeping(bool scan_at_start, bool tuned_in_pass);
    void stick_check();
    // The open step; false once the thread must end.
    bool open_step();
    bool wait_without_stick(Duration wait);
    void read_failure();
    void read_block();
    void close_stick();

    Receiver<RadioCommand> commands_;
    Receiver<RadioEvent> worker_events_;
    Receiver<TuneRequest> tune_requests_;
    std::unique_ptr<RadioScans> scans_;
    std::vector<std::uint8_t> buffer_;
    bool tuned_in_pass_ = false;
    // radios.txt was saved during a scan: the re-check waits for the scan's end.
    bool saved_pending_ = false;
};

// The radio thread's body: everything it owns is dropped when it returns (the worker then ends).
void radio_thread(RadioThreadStart start);

// Starts the radio thread (detached) and returns the sending end of its command channel. A zero
// start wait gives no start deadline; otherwise failed opens are retried silently every 0.5 s
// until the wait has passed (the stick driver may still be settling after an installation).
Sender<RadioCommand> spawn_radio_thread(std::uint32_t frequency, Mode mode, std::shared_ptr<RadioShared> shared,
                                        Duration start_wait, EventSink sink);
// The same with the worker body and the scanning side given (tests put stand-ins here).
Sender<RadioCommand> spawn_radio_thread(std::uint32_t frequency, Mode mode, std::shared_ptr<RadioShared> shared,
                                        Duration start_wait, EventSink sink, WorkerBody worker,
                                        std::unique_ptr<RadioScans> scans);

}  // namespace bw
