/*
 * Listens for aircraft on one of two frequencies and passes what it decodes to the planes window.
 * The thread hands run_job a plan whose callbacks do the rest: the set-up picks frequency and
 * sample rate, and each stick run gets a fresh SkyRun. Its block callback decodes samples into the
 * run's pending list, and its pass callback empties that list into an event once the batch time is
 * up.
 */
#include "src/planes/skywatch.h"

#include <chrono>
#include <memory>
#include <utility>

#include "src/base/clock.h"
#include "src/planes/uat/demod.h"

namespace bw {

namespace {

using namespace std::chrono_literals;

// 131,072 pairs: 65.5 ms at 2,000,000 pairs a second, 62.9 ms at 2,083,334.
constexpr std::size_t block_bytes = 262'144;
constexpr std::int32_t wanted_gain = 400;  // 40.0 dB
constexpr std::uint32_t uat_hz = 978'000'000, modes_hz = 1'090'000'000;
constexpr std::uint32_t uat_pairs_a_second = 2'083'334, modes_pairs_a_second = 2'000'000;
constexpr auto batch_every = 500ms;

// One stick run's decoding: the demodulator and the batch not yet sent go with the run.
struct SkyRun {
    // Exactly one decoder is built, and the callbacks choose their branch by whether uat is set,
    // so that choice stays fixed for the run.
    explicit SkyRun(bool on_978) {
        if (on_978)
            uat.emplace();
        else
            modes.emplace();
    }
    std::optional<ModeSDecoder> modes;
    std::optional<UatDemod> uat;
    std::vector<ModeSFrame> frames;
    std::vector<UatReport> reports;
    SteadyTime batch_start = clock().steady_now();
};

}  // namespace

void send_sky_event(const SkyEventLink& link, SkyWatchEvent event) {
    send_job_event(link, std::move(event));
}

StickSetup planes_setup(bool planes_on_978) {
    return StickSetup::by_hand(wanted_gain, planes_on_978 ? uat_hz : modes_hz,
                               planes_on_978 ? uat_pairs_a_second : modes_pairs_a_second);
}

void skywatch_thread(Receiver<StopRequest> stop, bool planes_on_978, SkyEventLink link) {
    try {
        const auto new_stick = [&link, planes_on_978](JobRun&) {
            // Both callbacks hold the same run, so what the block one gathers is what the pass one
            // sends, and the state lives until the last of them goes.
            auto run = std::make_shared<SkyRun>(planes_on_978);
            StickWork work;
            work.block = [run](const JobBlock& block, JobRun&) {
                if (run->uat) {
                    for (const UatFrame& frame : uat_demodulate(*run->uat, block.iq)) {
                        if (auto report = parse_uat_report(frame)) run->reports.push_back(std::move(*report));
                    }
                } else {
                    const auto found = modes_demodulate(*run->modes, block.iq);
                    run->frames.insert(run->frames.end(), found.begin(), found.end());
                }
                return Flow::Carry;
            };
            // A half second's batch goes even when it is empty.
            work.pass = [run, &link](JobRun&) {
                const SteadyTime now = clock().steady_now();
                // The time is checked only when a pass comes, so 500 ms is the shortest gap
                // between batches, not an exact period.
                if (now - run->batch_start < batch_every) return;
                if (run->uat)
                    send_sky_event(link, sky::UatReports{std::exchange(run->reports, {})});
                else
                    send_sky_event(link, sky::ModeSFrames{std::exchange(run->frames, {})});
                // Counting from now, not from the old start plus 500 ms, keeps a late pass from
                // being followed by a burst of catch-up batches.
                run->batch_start = now;
            };
            return work;
        };
        JobPlan plan(
            Job::Planes, [planes_on_978] { return planes_setup(planes_on_978); }, tell_on(link), new_stick);
        plan.block_bytes = block_bytes;
        // Signals the notice without putting an event on the channel.
        plan.quiet_try = [&link] { link.notice.signal(); };
        run_job(plan, stop);
    } catch (...) {
        // Nothing may escape the thread; its stick was given back on the way out.
    }
}

}  // namespace bw
