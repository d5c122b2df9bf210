/*
 * Runs the decoder on a job thread: acars_thread builds a plan whose block callback feeds
 * acars_decode and sends what comes out over the event link.
 */
#include "src/acars/acars/job.h"

#include <memory>
#include <utility>

namespace bw {

AcarsJobHandle start_acars(WakeSender notice) {
    AcarsJobHandle handle;
    handle.start(acars_thread, std::move(notice));
    return handle;
}

void send_acars_event(const AcarsEventLink& link, AcarsEvent event) {
    send_job_event(link, std::move(event));
}

StickSetup acars_setup() {
    return StickSetup::by_hand(ACARS_GAIN_TENTHS, ACARS_CENTRE_HZ, ACARS_SAMPLE_RATE);
}

void acars_thread(Receiver<StopRequest> stop, AcarsEventLink link) {
    try {
        JobPlan plan(Job::Acars, acars_setup, tell_on(link), [&link](JobRun&) {
            auto demod = std::make_shared<AcarsDemod>();
            // The demodulator is held by shared pointer, so copies of this callback go on with the
            // same carried-over state.
            return StickWork::on_blocks([&link, demod](const JobBlock& block, JobRun&) {
                std::vector<AcarsMessage> messages = acars_decode(*demod, block.iq);
                // Blocks without a message send nothing, which keeps the promise that Messages is
                // never empty.
                if (!messages.empty()) send_acars_event(link, acars::Messages{std::move(messages)});
                return Flow::Carry;
            });
        });
        plan.reading = Reading::AcarsReader;
        plan.backlog_limit = ACARS_MAX_WAITING_BLOCKS;
        run_job(plan, stop);
    } catch (...) {
        // Nothing may escape the thread; the reader was stopped and the stick given back on the way out.
    }
}

}  // namespace bw
