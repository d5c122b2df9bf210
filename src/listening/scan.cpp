/*
 * Steps a receiver through a channel list or a frequency range and finds the signals in that
 * range. Scanner and RangeScan are state machines fed with level readings and times: they stop on
 * a signal, wait until it has been quiet for the pause and move on. find_signals() turns power
 * spectra into frequencies: look_geometry() picks the bins, a noise floor is estimated, peaks over
 * it are located and rounded in a way that suits the mode, and near duplicates are merged.
 * RangeScan::next_signal() takes such a list and chooses where to go next from the current
 * frequency, the direction and the skip list.
 */
#include "src/listening/scan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>

#include "src/base/text.h"

namespace bw {

// ---- The channel-list scanner ----

Scanner Scanner::create(const StartScan& command) {
    Scanner s;
    s.channels = command.channels;
    s.pause = command.pause;
    s.level = command.level;
    s.direction = command.direction;
    const std::uint64_t last = s.channels.empty() ? 0 : s.channels.size() - 1;
    // A start past the end lands on the last channel: 9 in a list of four becomes 3. An empty list
    // gives 0.
    s.index = std::min<std::uint64_t>(command.start_index, last);
    return s;
}

std::uint64_t Scanner::next_position() const {
    const std::uint64_t n = channels.size();
    if (n == 0) return 0;
    // Direction 1 is up and any other value is down. Adding n before taking 1 away keeps the
    // unsigned index from wrapping below 0: from 0 in a list of five it goes to 4.
    return direction == 1 ? (index + 1) % n : (index + n - 1) % n;
}

ScanStep Scanner::check_level(float reading, bool neighbour_leak) {
    quiet_since.reset();
    // A reading caused by a strong neighbour moves on however high it is.
    if (!neighbour_leak && reading >= static_cast<float>(level)) {
        stopped = true;
        return ScanStep{ScanStep::Kind::Stopped, index};
    }
    index = next_position();
    stopped = false;
    return ScanStep{ScanStep::Kind::Moved, index};
}

ScanStep Scanner::wait_for_quiet(float level_now, SteadyTime now) {
    // Holding needs 3 less than stopping did, so a signal hovering at the threshold isn't dropped.
    // With a level of 10 the scan stops at 10 and the quiet time starts only below 7.
    if (level_now >= static_cast<float>(level) - 3.0f) {
        quiet_since.reset();
        return ScanStep{ScanStep::Kind::Holding, index};
    }
    // Set by the first quiet reading and cleared by any louder one, so the pause has to pass
    // without a break.
    if (!quiet_since) quiet_since = now;
    // A time earlier than the start counts as no time at all, not as a negative wait.
    const Duration elapsed = now > *quiet_since ? now - *quiet_since : Duration::zero();
    if (elapsed < pause) return ScanStep{ScanStep::Kind::Holding, index};
    index = next_position();
    stopped = false;
    quiet_since.reset();
    return ScanStep{ScanStep::Kind::Moved, index};
}

// Moves at once in the new direction, even off a signal being held.
ScanStep Scanner::turn(std::uint8_t new_direction) {
    direction = new_direction;
    index = next_position();
    stopped = false;
    quiet_since.reset();
    return ScanStep{ScanStep::Kind::Moved, index};
}

ScanRange ScanRange::create(std::string_view name, std::uint32_t start, std::uint32_t end, std::uint32_t step,
                            Mode mode) {
    return ScanRange{clean_name(name), start, end, step, mode};
}


// On a listed frequency this steps through the list in its own order, wrapping at the ends.
// Otherwise it goes by frequency: with 100, 200 and 300 and current at 250, up gives index 2 and
// down index 1. Past the outermost channel it wraps, so 350 going up gives index 0. Of equal
// frequencies, up takes the first and down the last. An empty list gives 0.
std::uint64_t next_band_channel(std::span<const ChannelTuning> channels, std::uint32_t current, bool up) {
    const std::size_t n = channels.size();
    if (n == 0) return 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (channels[i].frequency == current) return up ? (i + 1) % n : (i + n - 1) % n;
    }
    std::optional<std::size_t> best;
    if (up) {
        for (std::size_t i = 0; i < n; ++i) {
            if (channels[i].frequency > current && (!best || channels[i].frequency < channels[*best].frequency)) best = i;
        }
        if (best) return *best;
        best = 0;
        for (std::size_t i = 1; i < n; ++i) {
            if (channels[i].frequency < channels[*best].frequency) best = i;
        }
        return *best;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (channels[i].frequency < current && (!best || channels[i].frequency >= channels[*best].frequency)) best = i;
    }
    if (best) return *best;
    best = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (channels[i].frequency >= channels[*best].frequency) best = i;
    }
    return *best;
}

// The result is a position in the list with the skipped entries removed, not in frequencies. For
// 10, 20, 30, 40 with 20 skipped and current at 10, the kept indices are 0, 2, 3; the first after
// index 0 is 2, at position 1. The result is 0 if current isn't listed, if nothing kept follows
// it, or if everything is skipped.
std::uint64_t scan_start_index(std::span<const std::uint32_t> frequencies, std::span<const std::uint32_t> skip_list,
                               std::uint32_t current) {
    const auto not_skipped = [&](std::size_t position) {
        return std::find(skip_list.begin(), skip_list.end(), frequencies[position]) == skip_list.end();
    };
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        if (not_skipped(i)) kept.push_back(i);
    }
    // Looked up in the full list, so the scan carries on from the right place even when the
    // current frequency is itself skipped.
    const auto on = std::find(frequencies.begin(), frequencies.end(), current);
    if (on == frequencies.end()) return 0;
    const auto i = static_cast<std::size_t>(on - frequencies.begin());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (kept[k] > i) return k;
    }
    return 0;
}

std::string band_scan_text(bool up, std::string_view band_name) {
    return std::string("scanning ") + (up ? "up" : "down") + " the " + std::string(band_name) + " band";
}

std::string band_scan_text_spoken(bool up, std::string_view band_name) {
    return std::string("Scanning ") + (up ? "up" : "down") + " the " + std::string(band_name) + " band";
}

// ---- Range scan stepping ----

std::uint32_t next_signal_gap(Mode mode) {
    switch (mode) {
        case Mode::Am:
        case Mode::Nfm:
        case Mode::P25: return 3'000;
        case Mode::Wfm: return 50'000;
        case Mode::Usb:
        case Mode::Lsb: return 600;
        case Mode::Cw: return 150;
    }
    return 3'000;
}

std::uint32_t RangeScan::current_frequency() const {
    // A current frequency left outside the range, for example after the range was changed, falls
    // back to the start.
    return has_current && range.contains(current) ? current : range.start;
}

bool RangeScan::signal_gone(float level_now, SteadyTime now) {
    if (!stopped) return false;
    if (level_now >= static_cast<float>(level) - 3.0f) {
        quiet_since.reset();
        return false;
    }
    if (!quiet_since) quiet_since = now;
    const Duration elapsed = now > *quiet_since ? now - *quiet_since : Duration::zero();
    if (elapsed < pause) return false;
    // Clearing stopped makes this return true once per signal. Clearing exhausted means the next
    // search won't go straight back to the signal that just ended.
    stopped = false;
    exhausted = false;
    quiet_since.reset();
    return true;
}

std::vector<FoundSignal> next_signal_not_skipped(std::span<const FoundSignal> found,
                                                 std::span<const std::uint32_t> skip_list, Mode mode) {
    const std::int64_t tolerance = next_signal_gap(mode);
    std::vector<FoundSignal> out;
    for (const auto& s : found) {
        const bool skipped = std::any_of(skip_list.begin(), skip_list.end(), [&](std::uint32_t f) {
            // Signed 64-bit values keep the difference of two unsigned frequencies from wrapping.
            // The limit is inclusive: for AM, a signal 3,000 Hz from a skipped frequency is
            // dropped and one at 3,001 Hz stays.
            return std::llabs(std::int64_t{f} - std::int64_t{s.frequency}) <= tolerance;
        });
        if (!skipped) out.push_back(s);
    }
    return out;
}

// Looks first beyond the gap in the scan direction, then wraps and takes the outermost frequency
// at the far end that is also beyond the gap. With current at 7,100,000, a gap of 3,000 and
// 7,050,000 and 7,102,000 found, going up passes over 7,102,000 as the same signal and wraps to
// 7,050,000. Without a current frequency it starts at the bottom going up and at the top going
// down.
std::optional<std::uint32_t> next_frequency_with_gap(std::span<const std::uint32_t> frequencies, bool has_current,
                                                     std::uint32_t current, bool up, std::uint32_t gap,
                                                     bool exhausted) {
    std::vector<std::uint32_t> sorted(frequencies.begin(), frequencies.end());
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty()) return std::nullopt;
    if (!has_current) return up ? sorted.front() : sorted.back();
    const auto distance = [&](std::uint32_t f) { return f > current ? f - current : current - f; };
    if (up) {
        for (std::uint32_t f : sorted) {
            if (f > current && f - current > gap) return f;
        }
        for (std::uint32_t f : sorted) {
            if (distance(f) > gap) return f;
        }
    } else {
        for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
            if (*it < current && current - *it > gap) return *it;
        }
        for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
            if (distance(*it) > gap) return *it;
        }
    }
    // Only signals within the gap are left, in effect the current one. It is given only after an
    // earlier search has already come up empty.
    if (!exhausted) return std::nullopt;
    std::uint32_t best = sorted.front();
    for (std::uint32_t f : sorted) {
        if (distance(f) < distance(best)) best = f;  // the lower of two as near
    }
    return best;
}

std::optional<FoundSignal> RangeScan::next_signal(std::span<const FoundSignal> found) {
    const std::vector<FoundSignal> kept = next_signal_not_skipped(found, skip_list, range.mode);
    std::vector<std::uint32_t> frequencies;
    frequencies.reserve(kept.size());
    for (const auto& s : kept) frequencies.push_back(s.frequency);
    const auto f = next_frequency_with_gap(frequencies, has_current, current, direction == 1,
                                           next_signal_gap(range.mode), exhausted);
    if (!f) {
        // Lets the next call settle on the current signal again if it is still the only one.
        exhausted = true;
        return std::nullopt;
    }
    has_current = true;
    current = *f;
    stopped = true;
    exhausted = false;
    quiet_since.reset();
    for (const auto& s : kept) {
        if (s.frequency == *f) return s;
    }
    return FoundSignal{*f, 0.0f};
}

// ---- Finding signals ----

namespace {

constexpr double look_rate = 1'152'000.0;
// Leaves out the outer edges of the 576,000 Hz on either side of the centre.
constexpr double usable_half_span = 506'000.0;
// Bins this close to the centre are kept out of the noise estimate and can't be a peak.
constexpr double spike_guard_hz = 3'000.0;
constexpr std::size_t noise_block = 32;
constexpr std::size_t min_noise_reach = 128;
constexpr float noise_factor = 1.0956903f;
// Keeps the noise estimate above 0, as window levels divide by it.
constexpr float power_floor = 1e-12f;

struct ModeShape {
    double bandwidth;
    double merge_distance;
};

ModeShape mode_shape(Mode mode) {
    switch (mode) {
        case Mode::Am: return {10'000, 3'000};
        case Mode::Nfm: return {16'000, 3'000};
        case Mode::Wfm: return {200'000, 50'000};
        case Mode::P25: return {16'000, 3'000};
        case Mode::Usb:
        case Mode::Lsb: return {2'800, 600};
        case Mode::Cw: return {500, 150};
    }
    return {10'000, 3'000};
}

// Halves away from zero.
double round_half_away(double x) { return std::round(x); }

// A bin index from a position, stopped at 0 below.
std::size_t to_bin(double position) {
    const double r = round_half_away(position);
    // Written as a negated test so that NaN gives 0 as well; converting NaN or a negative value to
    // an unsigned type is undefined.
    if (!(r > 0.0)) return 0;
    if (r >= static_cast<double>(std::numeric_limits<std::size_t>::max())) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(r);
}

// Hz from a frequency, stopped at 0 below and at the largest 32-bit value above.
std::uint32_t to_hz(double hz) {
    if (!(hz > 0.0)) return 0;
    if (hz >= 4'294'967'295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(hz);
}

// Orders floats totally, NaN included, so a damaged spectrum can't upset a sort.
std::uint32_t float_order_key(float x) {
    const auto u = std::bit_cast<std::uint32_t>(x);
    // Inverting a negative number's bits puts larger magnitudes lower, and setting the top bit of
    // the others puts them above every negative: -1.0 becomes 0x407FFFFF and 1.0 becomes
    // 0xBF800000. A plain < with NaN present would break the ordering std::stable_sort requires.
    return (u & 0x8000'0000u) ? ~u : (u | 0x8000'0000u);
}

// Counts of values present by rank, to find the k-th smallest of a sliding set of bins.
class RankCounts {
public:
    explicit RankCounts(std::size_t n) : tree_(n + 1, 0), size_(n) {
        step_ = 1;
        while (step_ * 2 <= n) step_ *= 2;
    }
    void add(std::size_t rank, int delta) {
        // i & (~i + 1) is the lowest set bit of i, the length of the run slot i covers.
        for (std::size_t i = rank + 1; i <= size_; i += i & (~i + 1)) tree_[i] += delta;
    }
    // The rank holding the k-th present value (0-based).
    std::size_t kth(std::size_t k) const {
        std::size_t pos = 0;
        std::size_t remaining = k + 1;
        for (std::size_t s = step_; s > 0; s /= 2) {
            if (pos + s <= size_ && static_cast<std::size_t>(tree_[pos + s]) < remaining) {
                pos += s;
                remaining -= static_cast<std::size_t>(tree_[pos]);
            }
        }
        return pos;  // 1-based position pos + 1, so rank pos
    }

private:
    std::vector<int> tree_;
    std::size_t size_;
    std::size_t step_;
};

}  // namespace

float level_above_noise(std::span<const float> mean, std::span<const float> noise, std::size_t bin) {
    // Taking away one and a half times the noise leaves ordinary noise bins at or near 0, so they
    // hardly pull on the centres of gravity: mean 4 over noise 2 gives 1, mean 2.5 gives 0.
    return std::max(0.0f, mean[bin] - 1.5f * noise[bin]);
}

// Each look is one power spectrum with the centre frequency in bin d / 2. Looks of no use, or a
// range that this centre doesn't cover, give an empty list and not an error.
std::vector<FoundSignal> find_signals(std::span<const std::vector<float>> looks, std::uint32_t centre,
                                      const RangeScan& scan, float level) {
    std::vector<FoundSignal> out;
    if (looks.empty()) return out;
    const std::size_t d = looks.front().size();
    if (d <= 16) return out;
    // Every look must cover the first one's bins.
    for (const auto& look : looks) {
        if (look.size() < d) return out;
    }
    const ScanRange& range = scan.range;
    const auto geometry = look_geometry(d, centre, range);
    if (!geometry) return out;
    const double b = look_rate / static_cast<double>(d);
    const double mid = static_cast<double>(d / 2);
    const double c_hz = centre;
    // The frequency of a bin. With 1,152 bins each is 1,000 Hz wide, so bin 600 lies 24,000 Hz
    // above the centre at bin 576.
    const auto f = [&](std::size_t j) { return c_hz + (static_cast<double>(j) - mid) * b; };
    const auto in_spike = [&](std::size_t j) { return std::fabs(f(j) - c_hz) <= spike_guard_hz; };
    const std::size_t w = geometry->window;
    const std::size_t half = geometry->half;
    const std::size_t first = geometry->first;
    const std::size_t last = geometry->last;

    // The mean spectrum.
    std::vector<float> mean(d, 0.0f);
    const float count = static_cast<float>(looks.size());
    for (const auto& look : looks) {
        for (std::size_t j = first; j <= last; ++j) mean[j] += look[j] / count;
    }

    // The noise floor, a block of 32 bins at a time, from the 30th percentile of the bins around
    // the block. The percentile comes from a sliding set kept as counts by rank.
    std::vector<float> noise(d, power_floor);
    {
        const std::size_t reach = geometry->noise_reach;
        const std::size_t n = last - first + 1;
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), first);
        // Ranks are fixed once here, so sliding the set only adds and removes counts and nothing
        // is sorted again for each block.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t x, std::size_t y) { return float_order_key(mean[x]) < float_order_key(mean[y]); });
        std::vector<std::size_t> rank_of(d, 0);
        for (std::size_t r = 0; r < n; ++r) rank_of[order[r]] = r;
        RankCounts present(n);
        std::size_t in_set = 0;
        // The set holds the kept bins of [lo, hi].
        std::size_t lo = first, hi = first;  // empty: hi is one past
        const auto add = [&](std::size_t k) {
            if (!in_spike(k)) {
                present.add(rank_of[k], +1);
                ++in_set;
            }
        };
        const auto remove = [&](std::size_t k) {
            if (!in_spike(k)) {
                present.add(rank_of[k], -1);
                --in_set;
            }
        };
        for (std::size_t block = first; block <= last; block += noise_block) {
            // Both edges only move up, so each bin enters and leaves the set at most once. The
            // comparison keeps block - reach from wrapping below 0.
            const std::size_t want_lo = block >= first + reach ? block - reach : first;
            const std::size_t want_hi = std::min(block + noise_block + reach, last) + 1;
            while (hi < want_hi) add(hi++);
            while (lo < want_lo) remove(lo++);
            float floor_value = power_floor;
            if (in_set > 0) {
                // With ten bins present k is 3, the fourth smallest. A low percentile stays on the
                // noise even when signals fill much of the neighbourhood.
                floor_value = mean[order[present.kth(in_set * 3 / 10)]] * noise_factor;
                // The negated test also replaces NaN.
                if (!(floor_value >= power_floor)) floor_value = power_floor;
            }
            for (std::size_t j = block; j < block + noise_block && j <= last; ++j) noise[j] = floor_value;
        }
    }

    // Window levels: each look's power over the noise in a window as wide as a channel.
    std::vector<float> best(d, std::numeric_limits<float>::lowest());
    std::vector<std::uint8_t> hits(d, 0);
    for (const auto& look : looks) {
        double signal = 0.0, noise_sum = 0.0;
        // Bins at the centre count as exactly the noise, so the spike there neither lifts a window
        // nor leaves a hole in it.
        const auto bin_signal = [&](std::size_t k) { return in_spike(k) ? noise[k] : look[k]; };
        for (std::size_t k = first; k < first + w; ++k) {
            signal += bin_signal(k);
            noise_sum += noise[k];
        }
        for (std::size_t s = first; s + w <= last; ++s) {
            if (s > first) {
                // Moves the sums one bin on in place of adding up the window again. Rounding can
                // leave a sum slightly off, even below 0, hence the lower limits before the
                // logarithm.
                signal += bin_signal(s + w - 1);
                signal -= bin_signal(s - 1);
                noise_sum += noise[s + w - 1];
                noise_sum -= noise[s - 1];
            }
            const double ratio = std::max(signal, 1e-12) / std::max(noise_sum, 1e-12);
            const float db = 10.0f * std::log10(static_cast<float>(ratio));
            const std::size_t c = s + half;
            best[c] = std::max(best[c], db);
            if (db >= level && hits[c] < 255) ++hits[c];
        }
    }

    // With several looks a level must be reached in at least two, so a single burst of noise isn't
    // taken for a signal.
    const std::uint8_t required_hits = looks.size() == 1 ? 1 : 2;
    const std::size_t u = geometry->peak_radius;
    const std::size_t r = std::min<std::size_t>(u, 2);
    const auto weight = [&](std::size_t k) { return static_cast<double>(level_above_noise(mean, noise, k)); };

    struct Peak {
        std::uint32_t frequency;
        float strength;
    };
    std::vector<Peak> peaks;
    for (std::size_t c = first + half; c + w <= last + half; ++c) {
        if (!(best[c] >= level)) continue;
        if (in_spike(c)) continue;
        bool is_peak = true;
        // Strictly higher than the bins before but only as high as those after, so a flat top
        // gives one peak, at its first bin.
        for (std::size_t k = (c >= first + u ? c - u : first); k < c && is_peak; ++k) is_peak = best[k] < best[c];
        for (std::size_t k = c + 1; k <= std::min(c + u, last) && is_peak; ++k) is_peak = best[k] <= best[c];
        if (!is_peak) continue;
        std::uint8_t most_hits = 0;
        // Hits may sit up to two bins away, since the strongest bin can shift a little from look
        // to look.
        for (std::size_t k = (c >= r ? c - r : 0); k <= std::min(c + r, last); ++k) most_hits = std::max(most_hits, hits[k]);
        if (most_hits < required_hits) continue;

        std::uint32_t hz = 0;
        switch (range.mode) {
            case Mode::Am:
            case Mode::Nfm:
            case Mode::Wfm:
            case Mode::P25: {
                double n_hz = f(c);
                // Takes the centre of gravity of the power above noise, then repeats it with the
                // window moved there. A window first placed off to one side thus closes in on the
                // middle of the signal. With no power above noise the estimate stays.
                for (int pass = 0; pass < 3; ++pass) {
                    const double pos = round_half_away((n_hz - c_hz) / b + mid);
                    const std::size_t p = std::clamp<std::size_t>(pos > 0 ? static_cast<std::size_t>(pos) : 0, first, last);
                    double sum = 0.0, weighted = 0.0;
                    for (std::size_t k = (p >= first + half ? p - half : first); k <= std::min(p + half, last); ++k) {
                        const double wk = weight(k);
                        sum += wk;
                        weighted += wk * f(k);
                    }
                    if (sum > 0.0) n_hz = weighted / sum;
                }
                hz = rounded_channel_frequency(n_hz, range);
                break;
            }
            case Mode::Cw: {
                // A carrier is far narrower than the window, so the strongest bin is found first
                // and only two bins on either side refine it.
                std::size_t strongest = c >= first + half ? c - half : first;
                for (std::size_t k = strongest; k <= std::min(c + half, last); ++k) {
                    if (mean[k] >= mean[strongest]) strongest = k;  // the later bin on a tie
                }
                double sum = 0.0, weighted = 0.0;
                for (std::size_t k = (strongest >= first + 2 ? strongest - 2 : first); k <= std::min(strongest + 2, last); ++k) {
                    const double wk = weight(k);
                    sum += wk;
                    weighted += wk * f(k);
                }
                hz = rounded_cw_frequency(sum > 0.0 ? weighted / sum : f(strongest));
                break;
            }
            case Mode::Usb:
            case Mode::Lsb: {
                const bool upper = range.mode == Mode::Usb;
                const std::size_t l = std::max<std::size_t>(to_bin(2'800.0 / b), 1);
                const std::size_t s_lo = c >= first + l ? c - l : first;
                const std::size_t s_end = std::min(c + l, last);
                // Too close to the edge to slide a full voice band, so the peak is taken as the
                // middle of the speech, 1,500 Hz from the carrier.
                if (s_end < s_lo + l) {
                    hz = to_hz(upper ? round_half_away((f(c) - 1'500.0) / 100.0) * 100.0
                                     : round_half_away((f(c) + 1'500.0) / 100.0) * 100.0);
                    break;
                }
                const std::size_t s_hi = s_end - l + 1;
                std::vector<double> energy;
                energy.reserve(s_hi - s_lo + 1);
                double strongest = 0.0;
                for (std::size_t s = s_lo; s <= s_hi; ++s) {
                    double e = 0.0;
                    for (std::size_t k = s; k < s + l; ++k) e += weight(k);
                    energy.push_back(e);
                    strongest = std::max(strongest, e);
                }
                // Several positions of the voice band hold nearly all the energy. Of those within
                // 5% of the best, the one furthest from the carrier is used, because its near edge
                // then sits where the speech begins.
                const double threshold = 0.95 * strongest;
                double carrier = 0.0;
                if (upper) {
                    std::size_t o = s_lo;
                    for (std::size_t s = s_lo; s <= s_hi; ++s) {
                        if (energy[s - s_lo] >= threshold) o = s;
                    }
                    // Speech is taken to begin 300 Hz from the carrier, and half a bin leads from
                    // the bin's middle to its edge. With 100 Hz bins and the edge bin at
                    // 14,200,350 the carrier is 14,200,000.
                    carrier = f(o) - b / 2.0 - 300.0;
                } else {
                    std::size_t o = s_hi + l - 1;
                    // Counts down so that the lowest position wins; this form of the loop reaches
                    // s_lo without the unsigned index wrapping.
                    for (std::size_t s = s_hi + 1; s-- > s_lo;) {
                        if (energy[s - s_lo] >= threshold) o = s + l - 1;
                    }
                    carrier = f(o) + b / 2.0 + 300.0;
                }
                hz = rounded_sideband_frequency(carrier);
                break;
            }
        }
        // Checked after rounding, which can carry a frequency across the range's ends, and because
        // the look reaches past the range by a margin.
        if (!range.contains(hz)) continue;
        peaks.push_back(Peak{hz, best[c]});
    }

    std::vector<FoundSignal> found;
    found.reserve(peaks.size());
    for (const auto& p : peaks) found.push_back(FoundSignal{p.frequency, p.strength});
    return merge_found_signals(found, range.mode);
}

// Works out which bins to use. With 1,152 bins of 1,000 Hz and AM, the window is 10 bins, the
// usable bins are 70 to 1,082 and the margin is 25,000 Hz. The range plus the margin narrows that
// further, and nothing is returned unless more than one window fits.
std::optional<LookGeometry> look_geometry(std::size_t d, std::uint32_t centre, const ScanRange& range) {
    if (d <= 16) return std::nullopt;
    const ModeShape shape = mode_shape(range.mode);
    const double b = look_rate / static_cast<double>(d);
    const double mid = static_cast<double>(d / 2);
    LookGeometry g;
    g.window = std::max<std::size_t>(to_bin(shape.bandwidth / b), 1);
    g.half = g.window / 2;
    g.usable_low = to_bin(mid - usable_half_span / b);
    g.usable_high = to_bin(mid + usable_half_span / b);
    const double margin = std::max(2.0 * shape.bandwidth, 25'000.0);
    const std::size_t range_low = to_bin(mid + (static_cast<double>(range.start) - margin - centre) / b);
    const std::size_t range_high = to_bin(mid + (static_cast<double>(range.end) + margin - centre) / b);
    g.first = std::max(g.usable_low, range_low);
    g.last = std::min({d - 1, g.usable_high, range_high});
    // The margin is 25 bins in that example, so the minimum of 128 applies and the percentile has
    // enough bins to draw on.
    g.noise_reach = std::max<std::size_t>(static_cast<std::size_t>(std::floor(margin / b)), min_noise_reach);
    g.peak_radius = std::max<std::size_t>(range.mode == Mode::Cw ? to_bin(300.0 / b) : g.half, 1);
    if (!(g.first + g.window < g.last)) return std::nullopt;
    return g;
}

std::uint32_t rounded_channel_frequency(double hz, const ScanRange& range) {
    const double step = range.step;
    // The grid starts at the range's start, not at 0. With start 118,000,000 and step 25,000, an
    // AM signal at 118,026,200 snaps to 118,025,000. One at 118,031,200 is 6,200 away, over the
    // limit of 3,000, and becomes 118,031,000, the nearest 500.
    const double grid = range.start + round_half_away((hz - range.start) / step) * step;
    // Wide FM may be off by half a step, so it always lands on the grid.
    const double tolerance = range.mode == Mode::Wfm ? step / 2.0 : std::min(step / 2.0, 3'000.0);
    return to_hz(std::fabs(hz - grid) <= tolerance ? round_half_away(grid) : round_half_away(hz / 500.0) * 500.0);
}

std::uint32_t rounded_sideband_frequency(double carrier) {
    const double by_100 = round_half_away(carrier / 100.0) * 100.0;
    const double by_1000 = round_half_away(carrier / 1'000.0) * 1'000.0;
    // Prefers whole kilohertz when the nearest 100 is next to one: 14,199,930 gives 14,200,000,
    // while 14,200,220 stays at 14,200,200.
    return to_hz(std::fabs(by_100 - by_1000) <= 150.0 ? by_1000 : by_100);
}

std::uint32_t rounded_cw_frequency(double hz) { return to_hz(round_half_away(hz / 50.0) * 50.0); }

std::vector<FoundSignal> merge_found_signals(std::span<const FoundSignal> signals, Mode mode) {
    const double distance = mode_shape(mode).merge_distance;
    std::vector<std::size_t> by_strength(signals.size());
    std::iota(by_strength.begin(), by_strength.end(), 0);
    // Strongest first, so of two signals too close together the weaker is dropped; equal ones keep
    // their input order.
    std::stable_sort(by_strength.begin(), by_strength.end(),
                     [&](std::size_t x, std::size_t y) { return signals[x].strength > signals[y].strength; });
    std::vector<FoundSignal> out;
    for (std::size_t i : by_strength) {
        // Compares with kept signals only, so a chain doesn't collapse into one. For AM at 0,
        // 3,000 and 6,000 Hz apart with falling strength, the middle one goes and the last stays.
        const bool near = std::any_of(out.begin(), out.end(), [&](const FoundSignal& kept) {
            return std::fabs(static_cast<double>(kept.frequency) - signals[i].frequency) <= distance;
        });
        if (!near) out.push_back(signals[i]);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const FoundSignal& x, const FoundSignal& y) { return x.frequency < y.frequency; });
    return out;
}

}  // namespace bw
