#include "src/planes/skywatch.h"

#include <chrono>
#include <cstdlib>
#include <utility>

#include "src/base/clock.h"
#include "src/planes/uat/demod.h"
#include "src/sticks/sticks/registry.h"

namespace bw {

namespace {

using namespace std::chrono_literals;

// 131,072 pairs: 65.5 ms at 2,000,000 pairs a second, 62.9 ms at 2,083,334.
constexpr std::size_t block_bytes = 262'144;
constexpr std::int32_t wanted_gain = 400;  // 40.0 dB
constexpr std::uint32_t uat_hz = 978'000'000, modes_hz = 1'090'000'000;
constexpr std::uint32_t uat_pairs_a_second = 2'083'334, modes_pairs_a_second = 2'000'000;
constexpr auto between_tries = 2s;
constexpr auto batch_every = 500ms;

// One run's stick, given back (powered down, closed, and only then released) however the run ends.
class HeldStick {
public:
    explicit HeldStick(OpenedStick opened) : opened_(std::move(opened)) {}
    ~HeldStick() { stick_registry().give_back_stick(std::move(opened_)); }
    HeldStick(const HeldStick&) = delete;
    HeldStick& operator=(const HeldStick&) = delete;
    RtlSdr& sdr() { return opened_.stick; }

private:
    OpenedStick opened_;
};

enum class RunEnd : std::uint8_t { Reopen, Stop };

// Waits out the pause between tries; true when a stop came meanwhile.
bool stop_during(Receiver<StopRequest>& stop, Duration pause) {
    return stop.receive_until(clock().steady_now() + pause).status != ReceiveStatus::TimedOut;
}

// Listening on one stick, from its first read to a read error, a changed choice, a due move or
// a stop. The batch not yet sent and the demodulator go with the run.
RunEnd listen(Receiver<StopRequest>& stop, bool on_978, const SkyEventLink& link, JobStick& job_stick, RtlSdr& sdr,
              std::vector<std::uint8_t>& buffer) {
    ChoiceWatch watch(Job::Planes);
    std::optional<ModeSDecoder> modes;
    std::optional<UatDemod> uat;
    if (on_978)
        uat.emplace();
    else
        modes.emplace();
    std::vector<ModeSFrame> frames;
    std::vector<UatReport> reports;
    bool first_block = true;
    SteadyTime batch_start = clock().steady_now();
    for (;;) {
        if (stop_requested(stop)) return RunEnd::Stop;
        const auto read = sdr.read_sync(buffer);
        if (!read) {
            job_stick.read_failed();
            return RunEnd::Reopen;
        }
        // The first block after an open holds what the stick had before it was set up.
        if (first_block) {
            first_block = false;
            continue;
        }
        const auto block = std::span<const std::uint8_t>(buffer).first(std::min(*read, buffer.size()));
        if (uat) {
            for (const UatFrame& frame : uat_demodulate(*uat, block)) {
                if (auto report = parse_uat_report(frame)) reports.push_back(std::move(*report));
            }
        } else {
            const auto found = modes_demodulate(*modes, block);
            frames.insert(frames.end(), found.begin(), found.end());
        }
        if (watch.changed()) return RunEnd::Reopen;
        if (job_stick.move_due()) return RunEnd::Reopen;
        const SteadyTime now = clock().steady_now();
        if (now - batch_start >= batch_every) {
            if (on_978)
                send_sky_event(link, sky::UatReports{std::exchange(reports, {})});
            else
                send_sky_event(link, sky::ModeSFrames{std::exchange(frames, {})});
            batch_start = now;
        }
    }
}

void run(Receiver<StopRequest>& stop, bool on_978, const SkyEventLink& link) {
    std::vector<std::uint8_t> buffer(block_bytes, 0);
    JobStick job_stick(Job::Planes);
    int failures = 0;
    while (!stop_requested(stop)) {
        auto opened = planes_open_stick(on_978, job_stick);
        if (!opened) {
            if (failures < 3) ++failures;  // only whether it is now exactly 2 matters
            const auto notice = job_stick.unplugged_notice();
            // An empty sentence tells of a lost stick already told: "unplugged, stopped until
            // it's back" has said it all, so no "Radio not found" follows it.
            if (notice && !notice->first.empty()) {
                send_sky_event(link, sky::Unplugged{notice->first, notice->second});
            } else if (!notice && failures == 2) {
                send_sky_event(link, sky::NoRadio{});
            } else {
                // Nothing to say, but the window prunes the planes it shows only when woken.
                link.notice.signal();
            }
            if (stop_during(stop, between_tries)) return;
            continue;
        }
        send_sky_event(link, sky::Opened{});
        if (opened->note) send_sky_event(link, sky::Say{*opened->note});
        RunEnd end;
        {
            HeldStick held(std::move(*opened));
            end = listen(stop, on_978, link, job_stick, held.sdr(), buffer);
        }
        failures = 0;
        if (end == RunEnd::Stop) return;
    }
}

}  // namespace

void send_sky_event(const SkyEventLink& link, SkyWatchEvent event) {
    send_job_event(link, std::move(event));
}

std::int32_t planes_gain(std::span<const std::int32_t> gains) {
    return nearest_gain(gains, wanted_gain);
}

std::optional<OpenedStick> planes_open_stick(bool planes_on_978, JobStick& job_stick) {
    auto opened = job_stick.open();
    if (!opened) return std::nullopt;
    RtlSdr& sdr = opened->stick;
    const std::vector<std::int32_t> gains = sdr.get_tuner_gains();
    const bool set_up = sdr.set_tuner_gain(TunerGain::Manual(planes_gain(gains))) && sdr.set_bias_tee(false) &&
                        sdr.reset_buffer() && sdr.set_center_freq(planes_on_978 ? uat_hz : modes_hz) &&
                        sdr.set_sample_rate(planes_on_978 ? uat_pairs_a_second : modes_pairs_a_second);
    if (!set_up) {
        stick_registry().give_back_stick(std::move(*opened));
        return std::nullopt;
    }
    return opened;
}

void skywatch_thread(Receiver<StopRequest> stop, bool planes_on_978, SkyEventLink link) {
    try {
        run(stop, planes_on_978, link);
    } catch (...) {
        // Nothing may escape the thread; its stick was given back on the way out.
    }
}

}  // namespace bw
