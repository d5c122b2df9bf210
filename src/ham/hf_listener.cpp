/*
 * Builds the plan that runs an HF listener on the job runner: how to set up the stick and what to
 * do with each block. Each opened stick gets its own handler, and a false from it becomes
 * Flow::Stop.
 */
#include "src/ham/hf_listener.h"

#include "src/ham/ft8watch.h"

namespace bw {

StickSetup hf_setup(std::uint32_t dial_hz) {
    StickSetup setup;
    // So 12 meters (24,915,000 Hz) is sampled directly, while 10 meters (28,074,000 Hz) is tuned.
    setup.direct_sampling = dial_hz <= hf_direct_sampling_top;
    // The test keeps the unsigned subtraction from wrapping: 14,074,000 gives 13,824,000, and
    // 250,000 or less gives 0.
    setup.centre_hz = dial_hz > hf_dial_offset ? dial_hz - hf_dial_offset : 0;
    setup.rate = hf_sample_rate;
    return setup;
}

void run_hf_listener(Job job, std::uint32_t dial_hz, Receiver<StopRequest>& stop,
                     const std::function<void(StickNews)>& tell, const std::function<HfBlockHandler()>& new_stick) {
    JobPlan plan(
        job, [dial_hz] { return hf_setup(dial_hz); }, tell,
        [&new_stick](JobRun&) {
            // Whatever the handler keeps for this stick goes with the run.
            return StickWork::on_blocks([handle = new_stick()](const JobBlock& block, JobRun& run) {
                const HfStopTest stopped = [&run] { return run.stopped(); };
                return handle(block.unix_seconds, block.iq, stopped) ? Flow::Carry : Flow::Stop;
            });
        });
    plan.reading = Reading::HfReader;
    run_job(plan, stop);
}

}  // namespace bw
