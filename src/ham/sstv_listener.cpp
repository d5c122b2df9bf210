#include "src/ham/sstv_listener.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

#include "src/base/clock.h"
#include "src/sticks/sticks/readers.h"
#include "src/sticks/sticks/registry.h"

namespace bw {

namespace {

using namespace std::chrono_literals;

constexpr auto between_tries = 2s;
constexpr auto block_wait = 200ms;
constexpr auto doppler_every = 1s;

// Waits out the pause between tries; true when a stop came meanwhile (or no stop can come).
bool stop_during(Receiver<StopRequest>& stop, Duration pause) {
    return stop.receive_until(clock().steady_now() + pause).status != ReceiveStatus::TimedOut;
}

enum class RunEnd : std::uint8_t { Reopen, Stop };

// Whether an offset is told: the first one unless it is 0, later ones when they moved 500 Hz.
bool doppler_worth_telling(std::optional<std::int32_t> last, std::int32_t offset) {
    if (!last) return offset != 0;
    return std::llabs(static_cast<long long>(offset) - *last) >= sstv_doppler_step_hz;
}

// Listening on one open stick until its reader ends, a choice changes, a move is due or a stop
// comes. A picture under way goes with the run, and the next stick starts with a new decoder.
RunEnd listen(const PictureListening& listening, Receiver<StopRequest>& stop, const PictureEventLink& link,
              JobStick& job_stick, OpenedStick opened) {
    const std::uint32_t open_number = opened.open_number;
    SharedFrequency centre = std::make_shared<std::atomic<std::uint32_t>>(
        doppler_tuning(listening.picture_hz, listening.orbit, listening.place).first);
    auto [block_sender, block_receiver] = make_channel<SampleBlock>();
    StopFlag reader_stop = std::make_shared<std::atomic<bool>>(false);
    std::thread reader_thread(sstv_read_samples, std::move(opened), std::move(block_sender), reader_stop, centre);
    // Stops and joins the reader, then releases the stick, however the run ends.
    RunningReader<SampleBlock> reader(std::move(block_receiver), reader_stop, std::move(reader_thread), open_number);
    SstvReceiver receiver;
    SstvDecoder decoder;
    ChoiceWatch watch(Job::SpacePictures);
    SteadyTime last_check = clock().steady_now();
    std::optional<std::int32_t> last_told;
    std::vector<float> sound;
    for (;;) {
        Received<SampleBlock> got = reader.blocks().receive_until(clock().steady_now() + block_wait);
        if (got) {
            sound.clear();
            receiver.process(*got.value, sound);
            for (SstvOutput& output : decoder.process(sound)) {
                if (const auto* incoming = output.as<SstvOutput::Incoming>())
                    send_job_event(link, PictureEvent{picture::Incoming{incoming->mode}});
                else if (auto* finished = std::get_if<SstvPicture>(&output.payload))
                    send_job_event(link, PictureEvent{std::move(*finished)});
            }
        } else if (got.status == ReceiveStatus::Closed) {
            job_stick.read_failed();
            return RunEnd::Reopen;
        }
        if (stop_requested(stop)) return RunEnd::Stop;
        if (watch.changed()) return RunEnd::Reopen;
        if (job_stick.move_due()) return RunEnd::Reopen;
        if (!listening.orbit) continue;
        const SteadyTime now = clock().steady_now();
        if (now - last_check < doppler_every) continue;
        last_check = now;
        const auto [tuned, offset] = doppler_tuning(listening.picture_hz, listening.orbit, listening.place);
        centre->store(tuned);
        if (doppler_worth_telling(last_told, offset)) {
            send_job_event(link, PictureEvent{picture::Doppler{offset}});
            last_told = offset;
        }
    }
}

void run(const PictureListening& listening, Receiver<StopRequest>& stop, const PictureEventLink& link) {
    JobStick job_stick(Job::SpacePictures);
    int failures = 0;
    for (;;) {
        std::optional<OpenedStick> opened = sstv_open_stick(listening.picture_hz, job_stick);
        if (!opened) {
            if (failures < 3) ++failures;  // only whether it has just reached 2 matters
            if (const auto notice = job_stick.unplugged_notice()) {
                // An empty sentence: the loss was told before, and says no more now.
                if (!notice->first.empty())
                    send_job_event(link, PictureEvent{listener::Unplugged{notice->first, notice->second}});
            } else if (failures == 2) {
                send_job_event(link, PictureEvent{listener::NoRadio{}});
            }
            if (stop_during(stop, between_tries)) return;
            continue;
        }
        failures = 0;
        send_job_event(link, PictureEvent{listener::Started{listening.picture_hz}});
        if (opened->note) send_job_event(link, PictureEvent{listener::Say{*opened->note}});
        if (listen(listening, stop, link, job_stick, std::move(*opened)) == RunEnd::Stop) return;
    }
}

}  // namespace

std::optional<OpenedStick> sstv_open_stick(std::uint32_t picture_hz, JobStick& job_stick) {
    std::optional<OpenedStick> opened = job_stick.open();
    if (!opened) return std::nullopt;
    RtlSdr& sdr = opened->stick;
    const std::int32_t gain = nearest_gain(sdr.get_tuner_gains(), sstv_gain_tenths);
    const std::uint32_t centre = picture_hz > sstv_picture_offset ? picture_hz - sstv_picture_offset : 0;
    const bool set_up = sdr.set_tuner_gain(TunerGain::Manual(gain)) && sdr.set_bias_tee(false) && sdr.reset_buffer() &&
                        sdr.set_center_freq(centre) && sdr.set_sample_rate(sstv_sample_rate);
    if (!set_up) {
        opened->note.reset();
        stick_registry().give_back_stick(std::move(*opened));
        return std::nullopt;
    }
    return opened;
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
        run(listening, stop, link);
    } catch (...) {
        // Nothing may escape the thread; its reader was stopped and its stick given back on the way out.
    }
}

}  // namespace bw
