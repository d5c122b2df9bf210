/*
 * Receives APRS packets from the stick and retunes it as the space station's Doppler shift
 * changes. aprs_listener keeps one Relay for its whole run and lends it to the plan's callbacks:
 * setup stores the offset the stick opens with, and aprs_stick_work carries on from it. In each
 * run the block callback turns samples into reports, while the pass callback looks after tuning
 * and the orbit.
 */
#include "src/ham/aprswatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <utility>

#include "src/base/clock.h"
#include "src/ham/iss.h"

namespace bw {

namespace {

using namespace std::chrono_literals;

constexpr auto doppler_every = 1s;
constexpr auto orbit_retry_every = 2s;

// What the thread keeps across its stick runs: the channel, the place it follows the station
// from, the orbit once it has been read, and the offset the stick was last opened with.
struct Relay {
    std::uint32_t frequency = 0;
    std::optional<HomeLocation> place;
    std::optional<OrbitElements> orbit;
    std::int32_t opened_offset = 0;

    // Both are needed: the orbit may be read only later, and without a place it isn't read at all.
    bool following() const { return place && orbit; }
    std::int32_t offset_now() const { return doppler_offset(frequency, orbit, place, unix_now_seconds()); }
};

// One open stick's listening: a packet under way goes with it.
StickWork aprs_stick_work(Relay& relay, const AprsEventLink& link) {
    // Starts from the offset setup has just stored, so tune_hz matches how the stick was opened.
    std::int32_t applied = relay.opened_offset;
    if (relay.following()) send_aprs_event(link, listener::Extra{applied});
    auto receiver = std::make_shared<AprsReceiver>();
    const SteadyTime began = clock().steady_now();
    StickWork work;
    work.tune_hz = aprs_centre(relay.frequency, applied);
    // link is held by reference; it belongs to aprs_listener, which outlasts the run. The receiver
    // is shared with the callback so that it lives as long as the work does.
    work.block = [receiver, &link](const JobBlock& block, JobRun&) {
        std::vector<AprsReport> reports = parse_aprs_frames(receiver->process(block.iq));
        if (!reports.empty()) send_aprs_event(link, listener::Results<AprsReport>{std::move(reports)});
        return Flow::Carry;
    };
    // mutable lets the captured offset and times carry over from one pass to the next.
    work.pass = [&relay, &link, applied, last_check = began, last_retry = began](JobRun& run) mutable {
        const SteadyTime now = clock().steady_now();
        if (relay.following() && now - last_check >= doppler_every) {
            last_check = now;
            const std::int32_t offset = relay.offset_now();
            // Compared with the offset last tuned, not the one last computed, so small drifts add
            // up until they reach the step.
            if (aprs_doppler_moved(applied, offset)) {
                run.tune(aprs_centre(relay.frequency, offset));
                send_aprs_event(link, listener::Extra{offset});
                applied = offset;
            }
        }
        if (now - last_retry >= orbit_retry_every) {
            last_retry = now;
            // Tried until it succeeds. The next pass can then retune at once, since last_check
            // hasn't moved while there was no orbit.
            if (relay.place && !relay.orbit) relay.orbit = iss_read_orbit_file();
        }
    };
    return work;
}

}  // namespace

std::uint32_t aprs_centre(std::uint32_t frequency, std::int32_t doppler) {
    // The channel lies aprs_channel_offset above the centre, and a shift of +3000 raises the
    // centre by 3000. Signed 64-bit arithmetic lets a result below zero be clamped to 0 instead of
    // wrapping.
    const std::int64_t centre = static_cast<std::int64_t>(frequency) - aprs_channel_offset + doppler;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(centre, 0, std::numeric_limits<std::uint32_t>::max()));
}

bool aprs_doppler_moved(std::int32_t applied, std::int32_t offset) {
    // Widened so that the difference can't overflow. A move of exactly one step counts, in either
    // direction.
    const std::int64_t moved = static_cast<std::int64_t>(offset) - applied;
    return moved >= aprs_doppler_step || moved <= -aprs_doppler_step;
}

AprsReceiver::AprsReceiver() : demod_(Demodulator::create(Mode::Nfm)) {}

std::vector<std::vector<std::uint8_t>> AprsReceiver::process(std::span<const std::uint8_t> iq) {
    frames_.clear();
    demod_.process(iq, frames_);
    sound_.clear();
    // One channel of each stereo frame is enough for the packet decoder.
    for (const StereoFrame& frame : frames_) sound_.push_back(frame[0]);
    return aprs_demodulate(afsk_, sound_);
}

void send_aprs_event(const AprsEventLink& link, AprsEvent event) {
    send_job_event(link, std::move(event));
}

StickSetup aprs_setup(std::uint32_t frequency, std::int32_t doppler) {
    return StickSetup::by_hand(aprs_gain_tenths, aprs_centre(frequency, doppler), aprs_sample_rate);
}

void aprs_listener(std::uint32_t frequency, std::optional<HomeLocation> relay_place, Receiver<StopRequest> stop,
                   AprsEventLink link) {
    try {
        Relay relay{frequency, relay_place, std::nullopt};
        // Read before the stick opens, so that the first tuning can already include the shift.
        if (relay.place) relay.orbit = iss_read_orbit_file();
        const auto setup = [&relay] {
            // Worked out at each opening, so a reopened stick starts from the present shift.
            relay.opened_offset = relay.offset_now();
            return aprs_setup(relay.frequency, relay.opened_offset);
        };
        JobPlan plan(Job::Aprs, setup, tell_on(link),
                     [&relay, &link](JobRun&) { return aprs_stick_work(relay, link); });
        plan.reading = Reading::AprsReader;
        run_job(plan, stop);
    } catch (...) {
        // Nothing may escape the thread; its reader was stopped and its stick given back on the way out.
    }
}

}  // namespace bw
