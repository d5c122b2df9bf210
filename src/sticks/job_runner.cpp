/*
 * Runs a decoder job on its own thread: opens a stick, feeds its samples to the job, and opens
 * again after a loss until a stop is heard. JobRunner loops between open, which tries until it has
 * a stick, and listen, which works it in the way the plan's reading asks for. Each step answers
 * with a Flow: Carry goes on, Reopen gives the stick back and returns to open, Stop ends the job.
 * A JobRun lives for one opening and is the job's handle for checks and tuning. The stop flag is
 * shared by all of them and, once set, stays set.
 */
#include "src/sticks/job_runner.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "src/sticks/sticks/held_stick.h"
#include "src/sticks/sticks/registry.h"

namespace bw {

namespace {

using namespace std::chrono_literals;

constexpr auto between_tries = 2s;
// Every wait for a block is at most this long, so the checks run five times a second.
constexpr auto block_wait = 200ms;

// The three overloads bring each reader's message to one JobBlock, with 0.0 as the time where the
// message carries none.
JobBlock block_of(const SampleBlock& b) {
    return JobBlock{b, 0.0};
}
JobBlock block_of(const StampedBlock& b) {
    return JobBlock{b.block, b.unix_seconds};
}
JobBlock block_of(const CountedBlock& b) {
    return JobBlock{b.block, 0.0, b.retune_count};
}

}  // namespace

std::optional<OpenedStick> open_job_stick(JobStick& job_stick, const StickSetup& setup) {
    std::optional<OpenedStick> opened = job_stick.open();
    if (!opened) return std::nullopt;
    RtlSdr& sdr = opened->stick;
    // A wanted gain is moved to the nearest one the tuner offers, since a tuner takes only the
    // steps on its own list.
    const bool gain_set =
        setup.gain_tenths
            ? sdr.set_tuner_gain(TunerGain::Manual(nearest_gain(sdr.get_tuner_gains(), *setup.gain_tenths))).has_value()
            : sdr.set_tuner_gain(TunerGain::Auto()).has_value();
    // Asked for on a Blog model, direct sampling is passed over and doesn't count as a failure.
    const bool direct = setup.direct_sampling && sdr.blog() == BlogModel::None;
    // The steps run from left to right and the first failure skips the rest. The bias tee is set
    // either way, so a setting of off is sent to the stick too.
    const bool set_up = gain_set && sdr.set_bias_tee(setup.bias_tee) &&
                        (!direct || sdr.set_direct_sampling(DirectSampleMode::OnSwapped)) &&
                        (!setup.reset_buffer || sdr.reset_buffer()) &&
                        (!setup.centre_hz || sdr.set_center_freq(*setup.centre_hz)) && sdr.set_sample_rate(setup.rate);
    if (!set_up) {
        // The note goes first, so nothing is said about a stick the job never got to use. The
        // stick is then given back, and the caller sees a plain failed try.
        opened->note.reset();
        stick_registry().give_back_stick(std::move(*opened));
        return std::nullopt;
    }
    return opened;
}

JobRun::JobRun(JobStick& job_stick, const std::function<bool(Duration)>& hear_stop, bool& stop_seen)
    : job_stick_(job_stick), hear_stop_(hear_stop), stop_seen_(stop_seen) {}

bool JobRun::stopped() {
    // The stop message is taken by the first look that sees it: later looks must still see it.
    if (!stop_seen_) stop_seen_ = hear_stop_(Duration::zero());
    return stop_seen_;
}

Flow JobRun::checks() {
    // Stop is asked first, so it wins over any reason to reopen. The others are asked in turn only
    // until one says yes.
    if (stopped()) return Flow::Stop;
    if (claimed_ && claimed_()) return Flow::Reopen;
    if (watch_ && watch_->changed()) return Flow::Reopen;
    if (job_stick_.move_due()) return Flow::Reopen;
    return Flow::Carry;
}

Flow JobRun::read_failed() {
    // The loss is recorded in job_stick_, which outlives this run and is asked for its unplugged
    // notice when tries fail.
    job_stick_.read_failed();
    return Flow::Reopen;
}

bool JobRun::wait_for_stop(Duration pause) {
    // Returns early when a stop arrives, and at once when one was already seen.
    if (!stop_seen_) stop_seen_ = hear_stop_(pause);
    return stop_seen_;
}

void JobRun::tune(std::uint32_t hz) {
    // Does nothing while there is no reader thread. That includes the job's new_stick call, which
    // comes before centre_ is made: the first frequency comes from tune_hz.
    if (centre_) centre_->store(hz);
}

void JobRun::retune(std::uint32_t hz) {
    // The frequency is stored before the count goes up, so a reader that sees the new count also
    // finds the new frequency.
    tune(hz);
    if (retunes_) retunes_->fetch_add(1);
}

std::uint32_t JobRun::retunes() const {
    return retunes_ ? retunes_->load() : 0;
}

std::string JobRun::stick_key() const {
    return job_stick_.stick_key();
}

// Keeps what must outlast a single stick: the stop flag and job_stick_. The plan is held by
// reference and must live until run returns.
class JobRunner {
public:
    JobRunner(const JobPlan& plan, std::function<bool(Duration)> hear_stop)
        : plan_(plan), hear_stop_(std::move(hear_stop)), job_stick_(plan.job) {}

    void run() {
        std::vector<std::uint8_t> buffer;
        // Only reading on this thread needs the buffer; it is made once and used again for each
        // opening.
        if (plan_.reading == Reading::OnThisThread) buffer.assign(plan_.block_bytes, 0);
        for (;;) {
            std::optional<OpenedStick> opened = open();
            if (!opened) return;
            plan_.tell(listener::Opened{});
            // Said after Opened, and taken out of the stick so that it doesn't travel on with it.
            if (opened->note) plan_.tell(listener::Say{*std::exchange(opened->note, std::nullopt)});
            // A new run for each opening, so the claim check, frequency and counters of the last
            // stick don't carry over.
            JobRun run(job_stick_, hear_stop_, stop_seen_);
            run.watch_.emplace(plan_.job);
            if (listen(run, std::move(*opened), buffer) == Flow::Stop) return;
        }
    }

private:
    // One try at once, then one every 2 s; none once stopped.
    std::optional<OpenedStick> open() {
        // Counts failed tries within this call, so each loss starts from zero again.
        int failures = 0;
        for (;;) {
            if (stopped()) return std::nullopt;
            const TryGate gate = plan_.gate ? plan_.gate() : TryGate::Try;
            // Holding off isn't a failure: the count stays and nothing is told.
            if (gate == TryGate::HoldOff) {
                pause();
                continue;
            }
            std::optional<OpenedStick> opened;
            // A gate answer that is neither HoldOff nor Try skips the stick but still counts as a
            // failed try.
            if (gate == TryGate::Try) opened = open_job_stick(job_stick_, plan_.setup());
            if (opened) return opened;
            // With failures at 0 s, 2 s and 4 s the count goes 1, 2, 3 and stays at 3, so NoRadio
            // is told once, at the second try.
            if (failures < 3) ++failures;  // only whether it has just reached 2 matters
            // At most one of these speaks for a failed try, the job's own news first. A plan with
            // no_radio has it called at each try without a notice, in place of the single NoRadio.
            if (plan_.claim_news && plan_.claim_news()) {
                // The job told why it has no stick.
            } else if (const auto notice = job_stick_.unplugged_notice(); notice && !notice->first.empty()) {
                plan_.tell(listener::Unplugged{notice->first, notice->second});
            } else if (!notice && plan_.no_radio) {
                plan_.no_radio();
            } else if (!notice && failures == 2) {
                // An empty sentence above: the loss was told before, and says no more now, not even NoRadio.
                plan_.tell(listener::NoRadio{});
            } else if (plan_.quiet_try) {
                plan_.quiet_try();
            }
            pause();
        }
    }

    void pause() {
        // A job whose pause doesn't hear the stop sleeps the full 2 s, and the next look in open
        // finds it.
        if (!plan_.pause_hears_stop)
            clock().sleep_for(between_tries);
        else if (!stop_seen_)
            stop_seen_ = hear_stop_(between_tries);
    }

    bool stopped() {
        if (!stop_seen_) stop_seen_ = hear_stop_(Duration::zero());
        return stop_seen_;
    }

    // The job's work on the stick, with its claim check handed to the run's checks.
    StickWork work_for(JobRun& run) {
        StickWork work = plan_.new_stick(run);
        // Handed over before any block is read, so the first checks already ask it.
        run.claimed_ = work.claimed;
        return work;
    }

    Flow listen(JobRun& run, OpenedStick opened, std::vector<std::uint8_t>& buffer) {
        switch (plan_.reading) {
            case Reading::OnThisThread:
                return read_here(run, std::move(opened), buffer);
            case Reading::ByTheJob: {
                // Declared before the work, so the work is destroyed first and never outlives the
                // stick it drives.
                HeldStick held(std::move(opened));
                StickWork work = work_for(run);
                return work.drive(held.stick(), run);
            }
            case Reading::AcarsReader:
                return through_reader<SampleBlock>(
                    run, std::move(opened), [](OpenedStick s, Sender<SampleBlock> out, StopFlag stop, SharedFrequency) {
                        acars_read_samples(std::move(s), std::move(out), std::move(stop));
                    });
            case Reading::HfReader:
                return through_reader<StampedBlock>(
                    run, std::move(opened),
                    [](OpenedStick s, Sender<StampedBlock> out, StopFlag stop, SharedFrequency) {
                        hf_read_samples(std::move(s), std::move(out), std::move(stop));
                    });
            case Reading::AprsReader:
                return through_reader<SampleBlock>(run, std::move(opened), aprs_read_samples);
            case Reading::SstvReader:
                return through_reader<SampleBlock>(run, std::move(opened), sstv_read_samples);
            case Reading::CountedReader:
                // Made before the call below, because the reader's function copies these pointers
                // when it is built.
                run.retunes_ = std::make_shared<std::atomic<std::uint32_t>>(0);
                run.dropped_ = std::make_shared<std::atomic<std::uint64_t>>(0);
                return through_reader<CountedBlock>(
                    run, std::move(opened),
                    [retunes = run.retunes_, dropped = run.dropped_](OpenedStick s, Sender<CountedBlock> out,
                                                                     StopFlag stop, SharedFrequency centre) {
                        wxwatch_read_samples(std::move(s), std::move(out), std::move(stop), std::move(centre), retunes,
                                             dropped);
                    });
        }
        return Flow::Reopen;
    }

    // Reads on this thread; the stick goes back however the run ends.
    Flow read_here(JobRun& run, OpenedStick opened, std::vector<std::uint8_t>& buffer) {
        HeldStick held(std::move(opened));
        StickWork work = work_for(run);
        // The first block after an opening holds what the stick buffered while it was set up.
        bool first_block = true;
        for (;;) {
            // Looked at before each read, so a stop or a claim waits for one block at most.
            if (const Flow f = run.checks(); f != Flow::Carry) return f;
            if (work.pass) work.pass(run);
            const auto got = held.stick().read_sync(buffer);
            if (!got) return run.read_failed();
            // The dropped block still leads back through the checks.
            if (std::exchange(first_block, false)) continue;
            // A short read passes on only the bytes that came: 4096 of 16384 gives a block of
            // 4096. The block points into buffer, which the next read overwrites.
            const JobBlock block{std::span<const std::uint8_t>(buffer).first(std::min(*got, buffer.size()))};
            if (const Flow f = work.block(block, run); f != Flow::Carry) return f;
        }
    }

    // Reads through a sample reader thread, which owns the stick until it is stopped and joined;
    // only then is the stick's entry handed back.
    template <class Message, class Reader>
    Flow through_reader(JobRun& run, OpenedStick opened, Reader reader_body) {
        StickWork work = work_for(run);
        // Kept now, because the stick itself is moved into the thread below.
        const std::uint32_t open_number = opened.open_number;
        StopFlag reader_stop = std::make_shared<std::atomic<bool>>(false);
        run.centre_ = std::make_shared<std::atomic<std::uint32_t>>(work.tune_hz);
        auto [sender, receiver] = make_channel<Message>();
        std::thread thread;
        try {
            thread = std::thread(reader_body, std::move(opened), std::move(sender), reader_stop, run.centre_);
        } catch (...) {
            std::fputs("failed to spawn thread\n", stderr);
            std::abort();
        }
        // Each return below destroys the reader before the work declared above it.
        RunningReader<Message> reader(std::move(receiver), reader_stop, std::move(thread), open_number);
        for (;;) {
            // Asked on every turn, also after a wait that brought no block.
            if (work.before_block) {
                if (const Flow f = work.before_block(run); f != Flow::Carry) return f;
            }
            // Trimmed before the take, so a job that has fallen behind gets a block that survived
            // the cut. A limit of 0 keeps the whole backlog.
            if (plan_.backlog_limit > 0) (void)trim_backlog(reader.blocks(), plan_.backlog_limit);
            Received<Message> got = reader.blocks().receive_until(clock().steady_now() + block_wait);
            // The channel closes when the reader has ended by itself, which counts as a lost
            // stick. A timeout is no failure and goes on to the checks.
            if (got.status == ReceiveStatus::Closed) return run.read_failed();
            if (got) {
                JobBlock block = block_of(*got.value);
                // Counted after this block was taken, so 0 means the job has caught up.
                block.waiting = reader.blocks().pending();
                if (run.dropped_) block.dropped = run.dropped_->load();
                if (const Flow f = work.block(block, run); f != Flow::Carry) return f;
            }
            if (const Flow f = run.checks(); f != Flow::Carry) return f;
            if (work.pass) work.pass(run);
        }
    }

    const JobPlan& plan_;
    const std::function<bool(Duration)> hear_stop_;
    // Set once and never cleared, as the stop message can be received only once; afterwards
    // hear_stop_ isn't called again.
    bool stop_seen_ = false;
    JobStick job_stick_;
};

void run_job(const JobPlan& plan, Receiver<StopRequest>& stop) {
    JobRunner(plan, [&stop](Duration pause) {
        // A pause of zero only looks and a longer one waits. Anything but a timeout is a stop, so
        // a dropped sender ends the job just as a message does.
        if (pause <= Duration::zero()) return stop_requested(stop);
        return stop.receive_until(clock().steady_now() + pause).status != ReceiveStatus::TimedOut;
    }).run();
}

void run_job(const JobPlan& plan) {
    // Here the plan's own commands function hears the stop: it is called with the time it may wait
    // and returns true to end the job.
    JobRunner(plan, plan.commands).run();
}

}  // namespace bw
