/*
 * Runs the radio thread's two scans, one through a list of channels and one across a frequency
 * range; starting either ends the other. Commands mostly set flags, and the next `step` acts on
 * them: it takes the DSP worker's replies, decides whether to stay or move on, retunes the stick
 * and asks for the next measurement. Requests are numbered so that replies to superseded ones are
 * ignored. With no stick present the request is marked as owed and goes out in a later step, once
 * there is one.
 */
#include "src/listening/radio/scans.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "src/base/text.h"
#include "src/listening/audio/radio_shared.h"

namespace bw {

namespace {

// The values must match the printf pattern; text beyond 255 characters is cut off.
std::string format(const char* pattern, auto... values) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

class ThreadScans final : public RadioScans {
public:
    explicit ThreadScans(ScanPrinter printer) : print_(std::move(printer)) {
        // A string_view need not end in a zero byte, so the default printer writes by length.
        if (!print_) print_ = [](std::string_view text) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
        };
    }

    bool running() const override { return list_.has_value() || range_.has_value(); }

    // Voice calls may move the tuner only when no scan is using it: a list scan must be stopped on
    // a channel, and a range scan must also have no new look pending.
    bool allows_voice_retune() const override {
        if (list_) return list_->stopped;
        if (range_) return range_->stopped && !look_needed_;
        return true;
    }

    void start_scan(RadioThread& radio, StartScan command) override {
        // An empty list is ignored and leaves a running scan as it is.
        if (command.channels.empty()) return;
        range_.reset();
        clear_look_flags();
        // At least 1, because stop_scans stores 0 when a scan ends.
        radio.shared->scan_level.store(std::max<std::uint32_t>(command.level, 1));
        list_ = Scanner::create(command);
        // Makes the next step tune to the starting channel and measure it.
        channel_change_ = list_->index;
        radio.following = false;
    }

    void start_range_scan(RadioThread& radio, RangeScan command) override {
        list_.reset();
        measure_owed_ = false;
        radio.shared->scan_level.store(std::max<std::uint32_t>(command.level, 1));
        // The mode change is queued here, ahead of the first look, which is requested only in a
        // later step.
        if (command.range.mode != radio.mode) {
            radio.mode = command.range.mode;
            send_to_dsp(radio.dsp, DspMessage{DspMessage::SetMode{radio.mode}});
        }
        range_ = std::move(command);
        look_needed_ = true;
        awaiting_look_ = false;
        look_owed_ = false;
        radio.following = false;
    }

    // Moves a scan on in the given direction, whether it is stopped or still searching.
    // ScanResumed is sent only if it was stopped. The move itself happens in the next step.
    void scan_control(RadioThread& radio, std::uint8_t direction) override {
        if (range_) {
            if (range_->stopped) radio.send_event(RadioEvent::ScanResumed{});
            range_->direction = direction;
            range_->stopped = false;
            range_->exhausted = false;
            range_->quiet_since.reset();
            // Besides asking for a new look, this makes range_step discard a reply still on its
            // way.
            look_needed_ = true;
        } else if (list_) {
            if (list_->stopped) radio.send_event(RadioEvent::ScanResumed{});
            channel_change_ = list_->turn(direction).index;
        }
    }

    void stop_scan(RadioThread& radio) override {
        // Has to come before stop_scans, which clears range_ and retunes to this same frequency.
        if (range_ && range_->current_frequency() != radio.tuned) radio.following = false;
        stop_scans(radio);
        clear_measure_flags();
        clear_look_flags();
    }

    void step(RadioThread& radio) override {
        if (list_) list_step(radio);
        if (range_) range_step(radio);
        // A channel change lasts for one step at most; list_step has already acted on it.
        channel_change_.reset();
    }

    void stop_scans(RadioThread& radio) override {
        if (list_) {
            const std::uint64_t index = list_->index;
            list_.reset();
            radio.shared->scanning.store(false);
            radio.shared->scan_level.store(0);
            radio.send_event(RadioEvent::ListScanStopped{index});
        }
        if (range_) {
            // Read before the reset, since a stopped range scan leaves the radio on the scan's
            // current frequency rather than on the one used for looking.
            const std::uint32_t target = range_->current_frequency();
            range_.reset();
            if (target != radio.tuned) {
                // Without a stick only the wanted frequency is noted.
                if (!radio.stick) {
                    radio.tuned = target;
                } else if (!radio.retune_stick(target)) {
                    radio.was_disconnected = false;
                }
            }
            radio.shared->scanning.store(false);
            radio.shared->scan_level.store(0);
            // Sent after the retune so that the window gets the frequency the radio ended up with.
            radio.send_event(RadioEvent::RangeScanStopped{radio.tuned});
        }
        channel_change_.reset();
    }

    void clear_measure_flags() override { measure_owed_ = false; }

    void clear_look_flags() override {
        look_needed_ = false;
        look_owed_ = false;
        awaiting_look_ = false;
    }

private:
    void measure(RadioThread& radio) {
        // Raising the number first makes readings for earlier requests stale: once step_ is 7, a
        // reading for step 6 is skipped.
        ++step_;
        send_to_dsp(radio.dsp, DspMessage{DspMessage::MeasureLevel{step_}});
    }

    void start_look(RadioThread& radio) {
        ++look_;
        send_to_dsp(radio.dsp, DspMessage{DspMessage::StartLook{look_}});
    }

    // Handles waiting level readings first, then the wait for quiet on a stopped channel, then a
    // channel change from either of these or from a command. The loop repeats only while there are
    // readings to take.
    void list_step(RadioThread& radio) {
        Scanner& scan = *list_;
        while (true) {
            if (auto reading = radio.levels.try_receive()) {
                // A pending channel change also voids the reading, as it belongs to the channel
                // being left.
                if (reading->step != step_ || scan.stopped || channel_change_) continue;
                if (radio.scan_log) {
                    print_(mhz_text(scan.channels[scan.index].frequency) + " MHz: " + format("%.1f", reading->level) +
                           (reading->neighbour_leak ? " (neighbor leak)" : "") + "\n");
                }
                const ScanStep s = scan.check_level(reading->level, reading->neighbour_leak);
                if (s.kind == ScanStep::Kind::Stopped) {
                    radio.shared->scanning.store(false);
                    radio.shared->beep_request.store(beep_scan_stopped);
                    radio.send_event(RadioEvent::ListScanHit{s.index});
                } else {
                    channel_change_ = s.index;
                }
                continue;
            }
            if (scan.stopped && !channel_change_) {
                // Clearing quiet_since while following makes the quiet period start afresh
                // afterwards.
                if (radio.following) {
                    scan.quiet_since.reset();
                } else {
                    const ScanStep s = scan.wait_for_quiet(radio.shared->signal_level.load(), clock().steady_now());
                    if (s.kind == ScanStep::Kind::Moved) {
                        radio.send_event(RadioEvent::ScanResumed{});
                        channel_change_ = s.index;
                    }
                }
            }
            if (channel_change_) {
                // Mode, tuning and measurement go in this order; the worker's queue keeps its
                // order, so the new mode takes effect before the level is measured.
                const ChannelTuning channel = scan.channels[*channel_change_];
                radio.shared->scanning.store(true);
                if (channel.mode != radio.mode) {
                    radio.mode = channel.mode;
                    send_to_dsp(radio.dsp, DspMessage{DspMessage::SetMode{radio.mode}});
                }
                if (!radio.retune_stick(channel.frequency)) radio.was_disconnected = false;
                radio.following = false;
                if (radio.stick) {
                    measure(radio);
                } else {
                    measure_owed_ = true;
                }
            } else if (measure_owed_ && radio.stick) {
                measure(radio);
                measure_owed_ = false;
            }
            return;
        }
    }

    // Takes the answer to the current look and either stops on a signal or asks for another look.
    // A stopped scan goes on looking once its signal is gone.
    void range_step(RadioThread& radio) {
        RangeScan& scan = *range_;
        bool looked = false;
        while (auto look = radio.looks.try_receive()) {
            // Accepts only the latest look, and only if no command has asked for a new one since.
            if (!awaiting_look_ || look_needed_ || look->look != look_) continue;
            looked = true;
            const std::vector<FoundSignal> signals =
                find_signals(look->spectra, scan.look_centre, scan, static_cast<float>(scan.level));
            if (radio.scan_log) {
                std::string text = "Look at " + scan.range.name + ": ";
                if (signals.empty()) text += "nothing";
                for (std::size_t i = 0; i < signals.size(); ++i) {
                    if (i > 0) text += ", ";
                    text += mhz_text(signals[i].frequency) + " MHz (" + format("%.1f", signals[i].strength) + ")";
                }
                print_(text + "\n");
                if (std::getenv("SDR_LOOK_DUMP")) print_(look_profile_text(look->spectra));
            }
            const auto next = scan.next_signal(signals);
            if (next) {
                if (!radio.retune_stick(next->frequency)) radio.was_disconnected = false;
                send_to_dsp(radio.dsp, DspMessage{DspMessage::SetLevel{next->strength}});
                radio.shared->scanning.store(false);
                radio.shared->beep_request.store(beep_scan_stopped);
                radio.send_event(RadioEvent::RangeScanHit{next->frequency});
                radio.following = false;
            }
            // Finding no further signal leads straight to another look below, in this same step.
            look_needed_ = !next;
            awaiting_look_ = false;
        }
        bool resume = false;
        // A look handled in this step skips the quiet check, so a fresh hit is not judged by the
        // signal level at once.
        if (!looked && scan.stopped && !look_needed_) {
            if (radio.following) {
                scan.quiet_since.reset();
            } else if (scan.signal_gone(radio.shared->signal_level.load(), clock().steady_now())) {
                radio.send_event(RadioEvent::ScanResumed{});
                resume = true;
            }
        } else if (look_needed_) {
            resume = true;
        }
        if (resume) {
            radio.shared->scanning.store(true);
            awaiting_look_ = true;
            // While following, the stick is retuned even if radio.tuned already equals the look
            // frequency.
            if (scan.look_frequency != radio.tuned || radio.following) {
                if (!radio.retune_stick(scan.look_frequency)) radio.was_disconnected = false;
            }
            radio.following = false;
            look_needed_ = false;
            if (radio.stick) {
                start_look(radio);
            } else {
                look_owed_ = true;
            }
        }
        // Sends the look put off for want of a stick; without one it stays owed.
        if (look_owed_ && radio.stick) {
            start_look(radio);
            look_owed_ = false;
        }
    }

    ScanPrinter print_;
    std::optional<Scanner> list_;
    std::optional<RangeScan> range_;
    std::uint64_t step_ = 0;
    bool measure_owed_ = false;
    // Index of the list channel to tune to in this step or the next; empty when there is no move
    // to make.
    std::optional<std::uint64_t> channel_change_;
    std::uint64_t look_ = 0;
    // look_needed_ asks for a new look, look_owed_ marks one that waits for a stick, and
    // awaiting_look_ is set while an answer is due.
    bool look_needed_ = false;
    bool look_owed_ = false;
    bool awaiting_look_ = false;
};

}  // namespace

std::unique_ptr<RadioScans> make_radio_scans(ScanPrinter printer) {
    return std::make_unique<ThreadScans>(std::move(printer));
}

// Averages the spectra and prints the power around the middle of the band in dB over a noise
// estimate. Returns empty text if there are no spectra or the first has fewer than 16 bins.
std::string look_profile_text(std::span<const std::vector<float>> spectra) {
    if (spectra.empty() || spectra.front().size() < 16) return {};
    const std::size_t n = spectra.front().size();
    const auto bin_mean = [&](std::size_t j) {
        double sum = 0.0;
        // Bins missing from a shorter spectrum count as zero.
        for (const auto& s : spectra) sum += j < s.size() ? s[j] : 0.0f;
        return sum / static_cast<double>(spectra.size());
    };
    std::vector<double> mean;
    // Leaves out the outer tenth at each end: 16,384 bins give bins 1,638 to 14,744.
    for (std::size_t j = n / 10; j < 9 * n / 10; ++j) mean.push_back(bin_mean(j));
    std::vector<double> sorted = mean;
    std::sort(sorted.begin(), sorted.end());
    // The value three tenths up the sorted list stands for the noise, so strong signals hardly
    // affect it; the floor prevents division by zero.
    const double noise = std::max(sorted[(3 * sorted.size()) / 10], 1e-12);
    std::string text = "  around the middle (dB over the noise further out):";
    // At 1,152,000 samples a second a bin of 16,384 is about 70.3 Hz wide, so 28 bins make roughly
    // 2 kHz; the labels run from -80k to +78k.
    for (int i = -40; i < 40; ++i) {
        double power = 0.0;
        const long first = static_cast<long>(n / 2) + 28L * i;
        for (long j = first; j < first + 28; ++j) {
            if (j >= 0 && static_cast<std::size_t>(j) < n) power += bin_mean(static_cast<std::size_t>(j));
        }
        // Still divides by 28 when some bins lie outside the spectrum, so those count as zero
        // power.
        power /= 28.0;
        text += format(" %+dk:%.1f", 2 * i, 10.0 * std::log10(std::max(power, 1e-300) / noise));
    }
    return text + "\n";
}

}  // namespace bw
