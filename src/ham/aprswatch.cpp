#include "src/ham/aprswatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <thread>
#include <utility>

#include "src/base/clock.h"
#include "src/ham/iss.h"
#include "src/sticks/sticks/readers.h"
#include "src/sticks/sticks/registry.h"

namespace bw {

namespace {

using namespace std::chrono_literals;

constexpr auto between_tries = 2s;
constexpr auto block_wait = 200ms;
constexpr auto doppler_every = 1s;
constexpr auto orbit_retry_every = 2s;

enum class RunEnd : std::uint8_t { Reopen, Stop };

// What the thread keeps across its stick runs: the channel, the place it follows the station
// from, and the orbit once it has been read.
struct Relay {
    std::uint32_t frequency = 0;
    std::optional<HomeLocation> place;
    std::optional<OrbitElements> orbit;

    bool following() const { return place && orbit; }
    std::int32_t offset_now() const { return doppler_offset(frequency, orbit, place, unix_now_seconds()); }
};

// Listening on one open stick until its reader ends, a choice changes, a move is due or a stop
// comes. A packet under way goes with the run.
RunEnd listen(Receiver<StopRequest>& stop, const AprsEventLink& link, JobStick& job_stick, OpenedStick opened,
              Relay& relay, std::int32_t applied) {
    const std::uint32_t open_number = opened.open_number;
    ChoiceWatch watch(Job::Aprs);
    StopFlag reader_stop = std::make_shared<std::atomic<bool>>(false);
    SharedFrequency centre = std::make_shared<std::atomic<std::uint32_t>>(aprs_centre(relay.frequency, applied));
    auto [block_sender, block_receiver] = make_channel<SampleBlock>();
    std::thread reader_thread(aprs_read_samples, std::move(opened), std::move(block_sender), reader_stop, centre);
    // Stops and joins the reader, then releases the stick, however the run ends.
    RunningReader<SampleBlock> reader(std::move(block_receiver), reader_stop, std::move(reader_thread), open_number);
    AprsReceiver receiver;
    SteadyTime last_check = clock().steady_now();
    SteadyTime last_retry = last_check;
    for (;;) {
        Received<SampleBlock> got = reader.blocks().receive_until(clock().steady_now() + block_wait);
        if (got) {
            std::vector<AprsReport> reports = parse_aprs_frames(receiver.process(*got.value));
            if (!reports.empty()) send_aprs_event(link, listener::Results<AprsReport>{std::move(reports)});
        } else if (got.status == ReceiveStatus::Closed) {
            job_stick.read_failed();
            return RunEnd::Reopen;
        }
        if (stop_requested(stop)) return RunEnd::Stop;
        if (watch.changed() || job_stick.move_due()) return RunEnd::Reopen;
        const SteadyTime now = clock().steady_now();
        if (relay.following() && now - last_check >= doppler_every) {
            last_check = now;
            const std::int32_t offset = relay.offset_now();
            if (aprs_doppler_moved(applied, offset)) {
                centre->store(aprs_centre(relay.frequency, offset));
                send_aprs_event(link, listener::Extra{offset});
                applied = offset;
            }
        }
        if (now - last_retry >= orbit_retry_every) {
            last_retry = now;
            if (relay.place && !relay.orbit) relay.orbit = iss_read_orbit_file();
        }
    }
}

void run(Relay relay, Receiver<StopRequest>& stop, const AprsEventLink& link) {
    if (relay.place) relay.orbit = iss_read_orbit_file();
    JobStick job_stick(Job::Aprs);
    int failures = 0;
    for (;;) {
        const std::int32_t offset = relay.offset_now();
        std::optional<OpenedStick> opened = aprs_open_stick(relay.frequency, offset, job_stick);
        if (!opened) {
            if (failures < 3) ++failures;  // only whether it has just reached 2 matters
            if (const auto notice = job_stick.unplugged_notice()) {
                // An empty sentence: the loss was told before, and says no more now.
                if (!notice->first.empty()) send_aprs_event(link, listener::Unplugged{notice->first, notice->second});
            } else if (failures == 2) {
                send_aprs_event(link, listener::NoRadio{});
            }
            if (stop.receive_until(clock().steady_now() + between_tries).status != ReceiveStatus::TimedOut) return;
            continue;
        }
        failures = 0;
        send_aprs_event(link, listener::Started{});
        if (opened->note) send_aprs_event(link, listener::Say{*opened->note});
        if (relay.following()) send_aprs_event(link, listener::Extra{offset});
        if (listen(stop, link, job_stick, std::move(*opened), relay, offset) == RunEnd::Stop) return;
    }
}

}  // namespace

std::uint32_t aprs_centre(std::uint32_t frequency, std::int32_t doppler) {
    const std::int64_t centre = static_cast<std::int64_t>(frequency) - aprs_channel_offset + doppler;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(centre, 0, std::numeric_limits<std::uint32_t>::max()));
}

bool aprs_doppler_moved(std::int32_t applied, std::int32_t offset) {
    const std::int64_t moved = static_cast<std::int64_t>(offset) - applied;
    return moved >= aprs_doppler_step || moved <= -aprs_doppler_step;
}

AprsReceiver::AprsReceiver() : demod_(Demodulator::create(Mode::Nfm)) {}

std::vector<std::vector<std::uint8_t>> AprsReceiver::process(std::span<const std::uint8_t> iq) {
    frames_.clear();
    demod_.process(iq, frames_);
    sound_.clear();
    for (const StereoFrame& frame : frames_) sound_.push_back(frame[0]);
    return aprs_demodulate(afsk_, sound_);
}

void send_aprs_event(const AprsEventLink& link, AprsEvent event) {
    send_job_event(link, std::move(event));
}

std::optional<OpenedStick> aprs_open_stick(std::uint32_t frequency, std::int32_t doppler, JobStick& job_stick) {
    std::optional<OpenedStick> opened = job_stick.open();
    if (!opened) return std::nullopt;
    RtlSdr& sdr = opened->stick;
    const std::int32_t gain = nearest_gain(sdr.get_tuner_gains(), aprs_gain_tenths);
    const bool set_up = sdr.set_tuner_gain(TunerGain::Manual(gain)) && sdr.set_bias_tee(false) && sdr.reset_buffer() &&
                        sdr.set_center_freq(aprs_centre(frequency, doppler)) && sdr.set_sample_rate(aprs_sample_rate);
    if (!set_up) {
        opened->note.reset();
        stick_registry().give_back_stick(std::move(*opened));
        return std::nullopt;
    }
    return opened;
}

void aprs_listener(std::uint32_t frequency, std::optional<HomeLocation> relay_place, Receiver<StopRequest> stop,
                   AprsEventLink link) {
    try {
        run(Relay{frequency, relay_place, std::nullopt}, stop, link);
    } catch (...) {
        // Nothing may escape the thread; its reader was stopped and its stick given back on the way out.
    }
}

}  // namespace bw
