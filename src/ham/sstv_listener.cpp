/*
 * Runs the picture job from radio samples to window events. The job runner is given a stick set-up
 * and a maker of per-stick work; that work turns each I/Q block into sound, feeds the decoder and
 * sends what it reports over the event link. Between blocks a second callback retunes for Doppler.
 * Both callbacks share one state object, so the receiver's filters and the decoder carry on from
 * block to block.
 */
#include "src/ham/sstv_listener.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <utility>

#include "src/base/clock.h"

namespace bw {

namespace {

using namespace std::chrono_literals;

constexpr auto doppler_every = 1s;

// Whether an offset is told: the first one unless it is 0, later ones when they moved 500 Hz.
bool doppler_worth_telling(std::optional<std::int32_t> last, std::int32_t offset) {
    if (!last) return offset != 0;
    // Widened to 64 bits before subtracting, so that no pair of offsets can overflow. After 3,000
    // Hz was told, 2,600 stays quiet and 2,500 is told.
    return std::llabs(static_cast<long long>(offset) - *last) >= sstv_doppler_step_hz;
}

// One open stick's listening: a picture under way goes with it, and the next stick starts with a
// new decoder.
StickWork sstv_stick_work(const PictureListening& listening, const PictureEventLink& link) {
    struct Run {
        SstvReceiver receiver;
        SstvDecoder decoder;
        // The first check comes a second after the start, as `tune_hz` below already holds the
        // shift of this moment.
        SteadyTime last_check = clock().steady_now();
        std::optional<std::int32_t> last_told;
        std::vector<float> sound;
    };
    auto run = std::make_shared<Run>();
    StickWork work;
    work.tune_hz = doppler_tuning(listening.picture_hz, listening.orbit, listening.place).first;
    work.block = [run, &link](const JobBlock& block, JobRun&) {
        // The receiver appends, so without this the decoder would get old sound again.
        run->sound.clear();
        run->receiver.process(block.iq, run->sound);
        // Not const, so that a finished picture's pixels can be moved into its event; `as` gives
        // only a const pointer.
        for (SstvOutput& output : run->decoder.process(run->sound)) {
            if (const auto* incoming = output.as<SstvOutput::Incoming>())
                send_job_event(link, PictureEvent{picture::Incoming{incoming->mode}});
            else if (auto* finished = std::get_if<SstvPicture>(&output.payload))
                send_job_event(link, PictureEvent{std::move(*finished)});
        }
        return Flow::Carry;
    };
    work.pass = [run, &listening, &link](JobRun& job_run) {
        if (!listening.orbit) return;
        const SteadyTime now = clock().steady_now();
        if (now - run->last_check < doppler_every) return;
        run->last_check = now;
        const auto [tuned, offset] = doppler_tuning(listening.picture_hz, listening.orbit, listening.place);
        // Retuned at each check, even when the change is too small to tell.
        job_run.tune(tuned);
        if (doppler_worth_telling(run->last_told, offset)) {
            send_job_event(link, PictureEvent{picture::Doppler{offset}});
            // Kept only when told, so that small drifts add up to a step: 300 Hz and then 300 more
            // is told as 600.
            run->last_told = offset;
        }
    };
    return work;
}

}  // namespace

StickSetup sstv_setup(std::uint32_t picture_hz) {
    // 437,550,000 Hz gives a centre of 437,300,000; the test keeps the unsigned subtraction from
    // wrapping.
    const std::uint32_t centre = picture_hz > sstv_picture_offset ? picture_hz - sstv_picture_offset : 0;
    return StickSetup::by_hand(sstv_gain_tenths, centre, sstv_sample_rate);
}

SstvReceiver::SstvReceiver() : demodulator_(Demodulator::create(Mode::Nfm)), filter_(sstv_sound_filter()) {}

void SstvReceiver::process(std::span<const std::uint8_t> iq, std::vector<float>& out) {
    frames_.clear();
    demodulator_.process(iq, frames_);
    left_.clear();
    left_.reserve(frames_.size());
    for (const StereoFrame& frame : frames_) left_.push_back(frame[0]);
    filter_.process(left_, out);
}

void iss_picture_listener(PictureListening listening, Receiver<StopRequest> stop, PictureEventLink link) {
    try {
        JobPlan plan(
            Job::SpacePictures, [&listening] { return sstv_setup(listening.picture_hz); },
            tell_on(link, listening.picture_hz),
            [&listening, &link](JobRun&) { return sstv_stick_work(listening, link); });
        plan.reading = Reading::SstvReader;
        run_job(plan, stop);
    } catch (...) {
        // Nothing may escape the thread; its reader was stopped and its stick given back on the way out.
    }
}

}  // namespace bw
