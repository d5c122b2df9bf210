/*
 * Looks for radiosondes across their band and listens to the strongest signals in turn. Each pass
 * of hold captures a stretch around every search centre, picks peaks out of the spectra, and gives
 * up to three of them to follow, which retunes the stick and runs the samples through a
 * SondeReceiver, the demodulator and the frame decoder. Frames worth telling leave as events
 * through the link. Any flow other than Carry, from a failed read or a stop, ends the pass at once
 * and goes back up to the job runner.
 */
#include "src/sensors/sondewatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "src/dsp/fft.h"
#include "src/sensors/sonde/demod.h"

namespace bw {

// The two stages lower the rate by 4 and then by 6, 24 in all. The second filter's taps are worked
// out for a quarter of the stick's rate, because that is what reaches it; a change to the first
// factor must be made there too.
SondeReceiver::SondeReceiver()
    : mixer_(sonde_offset_hz, sonde_stick_rate),
      first_(lowpass_taps(48, 40'000.0f, static_cast<float>(sonde_stick_rate)), 4),
      second_(lowpass_taps(96, 9'000.0f, sonde_stick_rate / 4.0f), 6),
      discriminator_(1.0f, FmDiscriminator::Angle::Exact) {
    discriminator_.set_previous(1.0f, 0.0f);
}

void SondeReceiver::process(std::span<const std::uint8_t> iq, std::vector<float>& out) {
    // The working lists are members, so their memory is reused from block to block. The caller's
    // list isn't cleared here; follow clears it before each call.
    for (auto* list : {&mixed_i_, &mixed_q_, &first_i_out_, &first_q_out_, &second_i_out_, &second_q_out_})
        list->clear();
    mixer_.process(iq, mixed_i_, mixed_q_);
    first_.process(mixed_i_, mixed_q_, first_i_out_, first_q_out_);
    second_.process(first_i_out_, first_q_out_, second_i_out_, second_q_out_);
    discriminator_.process(second_i_out_, second_q_out_, out);
}

}  // namespace bw

namespace bw {

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t search_half_width = 450'000, search_hole = 30'000, peak_merge_hz = 10'000;
constexpr float peak_least_strength = 20.0f;
constexpr std::size_t peaks_followed = 3;
constexpr auto silent_peak_time = 12s, after_last_frame = 30s;
constexpr int pause_steps = 25;
constexpr auto pause_step = 200ms;

// Follows one peak until it falls silent; Carry when it did.
Flow follow(JobRun& run, const BalloonEventLink& link, RtlSdr& stick, std::uint32_t frequency,
            std::vector<std::uint8_t>& buffer) {
    send_job_event(link, BalloonEvent{BalloonListening{frequency}});
    // Tunes below the peak by the offset the receiver's mixer takes out again. The test keeps the
    // unsigned subtraction from wrapping round.
    const std::uint32_t tuned = frequency > sonde_offset_hz ? frequency - sonde_offset_hz : 0;
    if (!stick.set_center_freq(tuned) || !stick.reset_buffer()) return run.read_failed();
    // Receiver and demodulator are made anew for each peak, so no filter state or half a frame
    // carries over from another frequency.
    SondeReceiver receiver;
    Rs41Demod demod(static_cast<float>(sonde_sound_rate));
    std::vector<float> sound;
    const SteadyTime began = clock().steady_now();
    std::optional<SteadyTime> last_frame;
    (void)stick.read_sync(buffer);
    for (;;) {
        const auto got = stick.read_sync(buffer);
        if (!got) return run.read_failed();
        sound.clear();
        receiver.process(std::span<const std::uint8_t>(buffer).first(*got), sound);
        for (const auto& bytes : rs41_demodulate(demod, sound)) {
            Rs41Frame frame = decode_rs41_frame(bytes);
            // Both fields come from blocks with a good CRC. A frame with neither is dropped before
            // the time is noted, so noise taken for a header can't keep a dead peak alive.
            if (!frame.serial && !frame.position) continue;
            send_job_event(link, BalloonEvent{BalloonFrame{std::move(frame), frequency}});
            last_frame = clock().steady_now();
        }
        if (const Flow f = run.checks(); f != Flow::Carry) return f;
        const SteadyTime now = clock().steady_now();
        // A peak gets 12 seconds to give its first frame, and after that 30 seconds from the
        // latest one.
        if (last_frame ? now - *last_frame > after_last_frame : now - began > silent_peak_time) return Flow::Carry;
    }
}

// Searches, follows and pauses, pass after pass, until the stick must go back.
Flow hold(JobRun& run, const BalloonEventLink& link, RtlSdr& stick, std::vector<std::uint8_t>& buffer) {
    for (;;) {
        send_job_event(link, BalloonEvent{BalloonSearching{}});
        std::vector<BalloonPeak> peaks;
        for (const std::uint32_t centre : balloon_search_centres()) {
            const auto capture = sondewatch_capture(stick, centre, sonde_capture_seconds);
            if (!capture) return run.read_failed();
            const auto found =
                sondewatch_search(power_spectrum(*capture, sonde_spectrum_bins), centre, sonde_stick_rate);
            peaks.insert(peaks.end(), found.begin(), found.end());
            if (const Flow f = run.checks(); f != Flow::Carry) return f;
        }
        // Each centre's peaks are sorted already, but the joined list isn't. Strengths are ratios
        // to their own capture's noise, so peaks from different centres can be compared, and the
        // three strongest are kept.
        std::stable_sort(peaks.begin(), peaks.end(),
                         [](const BalloonPeak& a, const BalloonPeak& b) { return a.strength > b.strength; });
        if (peaks.size() > peaks_followed) peaks.resize(peaks_followed);
        for (const BalloonPeak& peak : peaks)
            if (const Flow f = follow(run, link, stick, peak.frequency, buffer); f != Flow::Carry) return f;
        // 25 steps of 200 ms make a pause of 5 seconds, cut up so that a stop or another check is
        // acted on without waiting it out.
        for (int step = 0; step < pause_steps; ++step) {
            if (run.wait_for_stop(pause_step)) return Flow::Stop;
            if (const Flow f = run.checks(); f != Flow::Carry) return f;
        }
    }
}

}  // namespace

std::vector<std::uint32_t> balloon_search_centres() {
    // The centres lie 900 kHz apart, twice the half width searched around each, so the windows
    // meet edge to edge from 400.0 to 406.3 MHz.
    return {400'450'000, 401'350'000, 402'250'000, 403'150'000, 404'050'000, 404'950'000, 405'850'000};
}

std::vector<BalloonPeak> sondewatch_search(std::span<const float> spectrum, std::uint32_t centre_hz,
                                           std::uint32_t rate) {
    std::vector<BalloonPeak> peaks;
    const std::size_t n = spectrum.size();
    if (n < 3) return peaks;
    // The noise is the median of a sorted copy, which a few strong signals barely move. The
    // spectrum itself must keep its order for the neighbour tests below.
    std::vector<float> sorted(spectrum.begin(), spectrum.end());
    std::sort(sorted.begin(), sorted.end());
    // A capture of silence has no noise to speak of: it is taken as 1e-9, so nothing stands out.
    const float noise = std::max(sorted[n / 2], 1e-9f);
    const double bin_hz = static_cast<double>(rate) / static_cast<double>(n);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // Bin n / 2 is the centre frequency. With 1,000 bins at 1,000,000 pairs a second a bin is
        // 1 kHz wide, and bin 600 lies 100 kHz above the centre.
        const double offset = bin_hz * (static_cast<double>(i) - static_cast<double>(n / 2));
        if (std::abs(offset) < search_hole || std::abs(offset) > search_half_width) continue;
        const float p = spectrum[i];
        // A peak is at least 20 times the noise and no lower than either neighbour. Two equal bins
        // side by side both pass, and the merging below makes them one.
        if (!(p >= peak_least_strength * noise) || p < spectrum[i - 1] || p < spectrum[i + 1]) continue;
        const double hz = std::max(0.0, std::round((centre_hz + offset) / 1'000.0) * 1'000.0);
        if (hz < sonde_band_low_hz || hz > sonde_band_high_hz) continue;
        const auto frequency = static_cast<std::uint32_t>(hz);
        const float strength = p / noise;
        // One signal can show several tops, so those less than 10 kHz apart count as one and the
        // stronger gives the frequency: 403.000 MHz at 50 and 403.006 MHz at 80 leave 403.006. The
        // 64-bit cast lets the difference go negative.
        const auto near = std::find_if(peaks.begin(), peaks.end(), [&](const BalloonPeak& peak) {
            return std::abs(static_cast<std::int64_t>(peak.frequency) - frequency) < peak_merge_hz;
        });
        if (near == peaks.end())
            peaks.push_back({frequency, strength});
        else if (strength > near->strength)
            *near = {frequency, strength};
    }
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const BalloonPeak& a, const BalloonPeak& b) { return a.strength > b.strength; });
    return peaks;
}

StickSetup sondewatch_setup() {
    // No frequency is set and the buffer isn't reset here, since capture and follow each tune the
    // stick and reset it themselves.
    StickSetup setup = StickSetup::by_hand(sonde_gain_tenths, std::nullopt, sonde_stick_rate);
    setup.reset_buffer = false;
    return setup;
}

std::optional<std::vector<std::uint8_t>> sondewatch_capture(RtlSdr& stick, std::uint32_t frequency_hz, float seconds) {
    if (!stick.set_center_freq(frequency_hz) || !stick.reset_buffer()) return std::nullopt;
    std::vector<std::uint8_t> block(sonde_block_bytes);
    // The first block after tuning is read and thrown away, so the capture starts with the second.
    if (!stick.read_sync(block)) return std::nullopt;
    // Each pair is two bytes, hence the 2. Whole reads are appended, so the result can run over by
    // less than one block, which the reserve allows for.
    const auto wanted = static_cast<std::size_t>(static_cast<double>(seconds) * 2.0 * sonde_stick_rate);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(wanted + sonde_block_bytes);
    while (bytes.size() < wanted) {
        const auto got = stick.read_sync(block);
        // A read of nothing counts as a failure; otherwise the loop could go round for ever.
        if (!got || *got == 0) return std::nullopt;
        bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(*got));
    }
    return bytes;
}

void balloon_thread(Receiver<StopRequest> stop, BalloonEventLink link) {
    try {
        // Declared before the plan because its callbacks hold the buffer by reference; each peak
        // followed reuses it.
        std::vector<std::uint8_t> buffer(sonde_block_bytes, 0);
        JobPlan plan(Job::Balloons, sondewatch_setup, tell_on(link), [&link, &buffer](JobRun&) {
            return StickWork::driven(
                [&link, &buffer](RtlSdr& stick, JobRun& run) { return hold(run, link, stick, buffer); });
        });
        // The job reads the stick itself, as hold must retune between reads, which a handler that
        // is only given blocks couldn't do.
        plan.reading = Reading::ByTheJob;
        run_job(plan, stop);
    } catch (...) {
        // Nothing may escape the thread; the stick has been given back on the way out.
    }
}

void start_balloons(BalloonListener& listener, WakeSender notice) {
    listener.start(balloon_thread, std::move(notice));
}

}  // namespace bw
