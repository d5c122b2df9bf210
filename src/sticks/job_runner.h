#pragma once
// The one life of every decoder job on its stick. Opening: one try at once, then one every 2 s,
// with NoRadio at the second failed try in a row (when the stick record has no unplug sentence)
// and the unplug sentence once per lost stick. Opened, with the opening's note as Say. Then the
// work on the stick: blocks read on this thread, through a sample reader thread, or by the job
// itself; before each read (or after each wait for a block) the stop, the changed choice and the
// due move are looked at, in that order. A failed read, a changed choice or a due move gives the
// stick back and opens again; a stop ends it within about 200 ms plus the block under way.
// A job may instead take its stop among its own commands, look before each try whether to try at
// all, and have its own words for having no stick (the weather watch's Paused and Waiting).
//
// A decoder gives its stick set-up, how it reads, and a new block handler for each opened stick:
//
//     JobPlan plan(Job::Sensors, sensorwatch_setup, tell_on(link), [&](JobRun&) {
//         return StickWork::on_blocks([...](const JobBlock& b, JobRun&) { ...; return Flow::Carry; });
//     });
//     run_job(plan, stop);
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "src/base/channel.h"
#include "src/base/clock.h"
#include "src/sticks/job_link.h"
#include "src/sticks/sticks/claims.h"
#include "src/sticks/sticks/listener.h"
#include "src/sticks/sticks/readers.h"

namespace bw {

// How a job's stick is set up after it opened, in this order: gain, bias tee, direct sampling,
// sample buffer reset, centre, rate. The first step refused fails the set-up.
struct StickSetup {
    // None: the tuner's automatic gain. Else the listed gain nearest it (tenths of a dB), by hand.
    std::optional<std::int32_t> gain_tenths;
    bool bias_tee = false;
    // Q-branch direct sampling, unless the stick is an RTL-SDR Blog model (which hears HF itself).
    bool direct_sampling = false;
    bool reset_buffer = true;
    std::optional<std::uint32_t> centre_hz;  // none: left where the job tunes it later
    std::uint32_t rate = 0;

    // The usual set-up: the gain nearest `gain_tenths` by hand, bias tee off, buffer reset.
    static StickSetup by_hand(std::int32_t gain_tenths, std::optional<std::uint32_t> centre_hz, std::uint32_t rate) {
        StickSetup setup;
        setup.gain_tenths = gain_tenths;
        setup.centre_hz = centre_hz;
        setup.rate = rate;
        return setup;
    }
};

// The job's stick through its record, set up. Nothing when none opens or one refuses a setting;
// that one is powered down, closed and given back first, its note dropped.
std::optional<OpenedStick> open_job_stick(JobStick& job_stick, const StickSetup& setup);

// What every job tells its window about its stick; each job turns these into its own events.
using StickNews = std::variant<listener::Opened, listener::NoRadio, listener::Say, listener::Unplugged>;

// How the job's blocks come: read on the runner's thread, through one of the sample readers, or
// read by the job itself between its own retunes (the balloon search's captures). The counted
// reader is the weather watch's: it stamps each block with the retune count, keeps its own backlog
// short, and ends on a failed retune as on a failed read.
enum class Reading : std::uint8_t {
    OnThisThread,
    AcarsReader,
    HfReader,
    AprsReader,
    SstvReader,
    ByTheJob,
    CountedReader
};

// One block of I/Q, with the wall-clock stamp the HF reader gives (0 from the others).
struct JobBlock {
    std::span<const std::uint8_t> iq;
    double unix_seconds = 0.0;
    // The counted reader's: the retune count read before the block was, how many blocks still
    // wait behind it, and how many it has dropped from a full backlog on this stick so far.
    std::uint32_t retune_count = 0;
    std::size_t waiting = 0;
    std::uint64_t dropped = 0;
};

// What the work on a stick goes on with: carry on, give the stick back and open again, or end.
enum class Flow : std::uint8_t { Carry, Reopen, Stop };

// The runner's side of one stick run, as the job's work sees it.
class JobRun {
public:
    // `hear_stop` waits up to the pause it is given (none: not at all) and tells whether a stop came.
    JobRun(JobStick& job_stick, const std::function<bool(Duration)>& hear_stop, bool& stop_seen);
    JobRun(const JobRun&) = delete;
    JobRun& operator=(const JobRun&) = delete;

    // A stop message came or no stop can come any more; never waits, and stays true once seen.
    bool stopped();
    // The stop, then the claim by another job (when the work looks for one), then the changed
    // choice, then the due move.
    Flow checks();
    // A read of the stick failed: the stick record is told, and the stick goes back.
    Flow read_failed();
    // Waits up to `pause` for a stop; true when one came.
    bool wait_for_stop(Duration pause);
    // The centre a retuning reader moves to at its next pass.
    void tune(std::uint32_t hz);
    // The counted reader: the centre it moves to, then the retune count raised, in this order, so
    // a block stamped with the present count was read after the stick was tuned for it.
    void retune(std::uint32_t hz);
    std::uint32_t retunes() const;
    std::string stick_key() const;

private:
    friend class JobRunner;
    JobStick& job_stick_;
    const std::function<bool(Duration)>& hear_stop_;
    bool& stop_seen_;
    std::optional<ChoiceWatch> watch_;
    std::function<bool()> claimed_;
    SharedFrequency centre_;
    RetuneCounter retunes_;
    DropCounter dropped_;
};

// The job's work on one opened stick.
struct StickWork {
    // Each block but the first after the opening.
    std::function<Flow(const JobBlock&, JobRun&)> block;
    // After each pass's checks found nothing: Doppler steps and the like.
    std::function<void(JobRun&)> pass;
    // Where a retuning reader's shared centre starts.
    std::uint32_t tune_hz = 0;
    // `Reading::ByTheJob`: the whole run on the stick; the runner gives the stick back after it.
    std::function<Flow(RtlSdr&, JobRun&)> drive;
    // Reader jobs, both may be empty. `claimed`, looked at by the checks after the stop: true when
    // another job has claimed the stick, which then goes back (the weather watch). `before_block`:
    // each pass before the wait for the next block, the first included; Reopen or Stop ends the
    // run (the weather watch starting a search or a channel).
    std::function<bool()> claimed;
    std::function<Flow(JobRun&)> before_block;

    static StickWork on_blocks(std::function<Flow(const JobBlock&, JobRun&)> block) {
        StickWork work;
        work.block = std::move(block);
        return work;
    }
    static StickWork driven(std::function<Flow(RtlSdr&, JobRun&)> drive) {
        StickWork work;
        work.drive = std::move(drive);
        return work;
    }
};

// What the job's gate lets the next try do (see `JobPlan::gate`).
enum class TryGate : std::uint8_t { Try, NoStick, HoldOff };

struct JobPlan {
    JobPlan(Job j, std::function<StickSetup()> set_up, std::function<void(StickNews)> told,
            std::function<StickWork(JobRun&)> work)
        : job(j), setup(std::move(set_up)), tell(std::move(told)), new_stick(std::move(work)) {}

    Job job;
    // Asked before every try to open.
    std::function<StickSetup()> setup;
    std::function<void(StickNews)> tell;
    // Made for each opened stick, after Opened and its note were told.
    std::function<StickWork(JobRun&)> new_stick;
    Reading reading = Reading::OnThisThread;
    // `Reading::OnThisThread`: one buffer of this size, made once, for every read.
    std::size_t block_bytes = 65'536;
    // Reader jobs: blocks waiting beyond this many are dropped, the oldest first (0: none).
    std::size_t backlog_limit = 0;
    // After a failed try that had nothing to tell (may be empty): the planes window, which has no
    // timer, is woken so that it can drop planes gone quiet while no stick can be had.
    std::function<void()> quiet_try;
    // False: the pause between tries is slept out whole, and a stop asked for meanwhile is seen
    // when it is over (the sensors job); true: the pause ends at the stop.
    bool pause_hears_stop = true;

    // What the weather watch does in its own way; every one may be empty.
    // In place of the stop channel: waits up to the pause it is given (none: not at all) while
    // taking the job's own commands, and tells whether they ask it to stop. Run it by `run_job(plan)`.
    std::function<bool(Duration)> commands;
    // Before each try: Try opens; NoStick is a failed try without opening (one stick, and the radio
    // paused for a job); HoldOff holds no stick and tells nothing, and asks again 2 s later.
    std::function<TryGate()> gate;
    // Asked first after a failed try: true when the job told its own news (the watch's Paused),
    // and then nothing else is told for this try.
    std::function<bool()> claim_news;
    // In place of NoRadio at the second failed try: called at every failed try without an unplug
    // notice (the watch's Waiting, said once for each stretch without a stick).
    std::function<void()> no_radio;
};

// The job's thread body; returns once stopped.
void run_job(const JobPlan& plan, Receiver<StopRequest>& stop);
// The same for a job that takes its stop among its own `commands`.
void run_job(const JobPlan& plan);

// Drops the oldest waiting blocks beyond `limit`; gives how many went.
template <class Message>
std::size_t trim_backlog(Receiver<Message>& blocks, std::size_t limit) {
    std::size_t dropped = 0;
    blocks.with_queue([&](auto& queue) {
        while (queue.size() > limit) {
            queue.pop_front();
            ++dropped;
        }
    });
    return dropped;
}

// The stick news sent on a window's link as that window's own events: Opened as the window's
// Opened, or as Started with `started_value` for the listeners whose events start so; a window
// with neither hears no Opened.
template <class Event>
std::function<void(StickNews)> tell_on(const JobEventLink<Event>& link, std::uint32_t started_value = 0) {
    return [&link, started_value](StickNews news) {
        std::visit(
            [&](auto& n) {
                using N = std::decay_t<decltype(n)>;
                if constexpr (!std::is_same_v<N, listener::Opened>) {
                    send_job_event(link, Event{std::move(n)});
                } else if constexpr (std::is_constructible_v<Event, listener::Opened>) {
                    send_job_event(link, Event{listener::Opened{}});
                } else if constexpr (std::is_constructible_v<Event, listener::Started>) {
                    send_job_event(link, Event{listener::Started{started_value}});
                }
            },
            news);
    };
}

}  // namespace bw
