#include "src/ham/sstv.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "src/dsp/finite.h"
#include "src/dsp/mixer.h"

namespace bw {

namespace {

constexpr std::array<SstvModeInfo, 3> modes = {{
    {"Robot 36", 8, 320, 240, 36'000.0, 864'000},
    {"PD 120", 95, 640, 496, 126'103.04, 3'026'473},
    {"PD 180", 96, 640, 496, 187'051.52, 4'489'236},
}};

constexpr double rate = 24'000.0;
// The mixer brings the middle of the picture band, 1,900 Hz, to 0 Hz.
constexpr double mixer_step = -2.0 * std::numbers::pi * 1'900.0 / rate;
constexpr float hz_per_radian = 3'819.7185f;  // 24,000 / 2 pi
constexpr float centre_hz = 1'900.0f;

// Every mean test allows less than 70 Hz either way.
constexpr double tolerance_hz = 70.0;
constexpr double leader_hz = 1'900.0;
constexpr double sync_hz = 1'200.0;
constexpr double one_hz = 1'100.0;
constexpr double zero_hz = 1'300.0;
constexpr double edge_hz = 1'550.0;  // halfway from the leader down to the start bit

// The header search, in samples from the candidate start bit e or from its edge i.
constexpr std::int64_t header_span = 7'320;   // the most a candidate needs after it, with margin
constexpr std::int64_t leader_room = 6'000;   // a candidate needs the leader before it
constexpr std::int64_t candidate_step = 24;   // 1 ms, when there is no start bit or leader
constexpr std::int64_t rejected_step = 720;   // 30 ms, past a header that failed a later test
constexpr std::int64_t header_length = 7'200; // start bit, eight bits and stop bit: 300 ms
// While searching, more than 4 s of frequencies are cut back to the newest 2 s.
constexpr std::size_t searching_limit = 96'000;
constexpr std::size_t searching_keep = 48'000;
constexpr std::int64_t picture_margin = 720;  // 30 ms after the picture's last sample
// Room kept beyond a picture's end when the buffer is made ready for it: a second of calls.
constexpr std::size_t picture_room = 24'000;

constexpr float black_hz = 1'500.0f;
constexpr float hz_per_level = 3.137255f;  // 800 / 255
constexpr float sync_below_hz = 1'350.0f;
constexpr int sync_reach = 72;             // candidates 3 ms either side of the expected start

// Robot 36 lines, in samples from the line start.
constexpr double robot_line = 3'600.0;
constexpr std::size_t robot_sync_window = 216;
constexpr std::size_t robot_sync_needed = 152;
constexpr double robot_luma_start = 288.0;
constexpr double robot_pixel = 6.6;
constexpr double robot_separator_start = 2'412.0;
constexpr double robot_separator_end = 2'496.0;
constexpr double robot_chroma_start = 2'544.0;
constexpr std::size_t robot_width = 320;
constexpr std::size_t robot_chroma_width = 160;
constexpr std::size_t robot_lines = 240;

// PD line pairs: sync, porch, then four segments (Y of the even row, R-Y, B-Y, Y of the odd row).
constexpr std::size_t pd_sync_window = 480;
constexpr std::size_t pd_sync_needed = 337;
constexpr double pd_porch_end_ms = 22.08;
constexpr std::size_t pd_width = 640;
constexpr std::size_t pd_pairs = 248;

struct PdTiming {
    double segment_ms;
    double pair_period;  // samples
};

PdTiming pd_timing(SstvMode mode) {
    return mode == SstvMode::Pd120 ? PdTiming{121.6, 12'203.52} : PdTiming{183.04, 18'101.76};
}

// round() with halves away from zero, and a position below 0 taken as 0.
std::int64_t position(double x) {
    const double r = std::round(x);
    return r < 0.0 ? 0 : static_cast<std::int64_t>(r);
}

bool within(const std::optional<double>& mean, double hz) { return mean && std::fabs(*mean - hz) < tolerance_hz; }

double sum(std::span<const float> f) {
    double s = 0.0;
    for (float v : f) s += v;
    return s;
}

// The best sync near `expected` among every second sample within 3 ms, by the count of
// frequencies below 1,350 Hz in its window (the earliest of equal counts); `expected` itself
// when no candidate reaches `needed`.
double find_line_start(std::span<const float> f, double expected, std::size_t window, std::size_t needed) {
    // Counts below the threshold from `lo` on, so that each candidate's count is one subtraction.
    const std::int64_t lo = position(expected - sync_reach);
    const auto hi = std::min<std::int64_t>(position(expected + sync_reach) + static_cast<std::int64_t>(window),
                                           static_cast<std::int64_t>(f.size()));
    std::vector<std::uint32_t> below(1, 0);
    for (std::int64_t k = lo; k < hi; ++k) below.push_back(below.back() + (f[static_cast<std::size_t>(k)] < sync_below_hz));

    std::size_t best = 0;
    double best_start = expected;
    bool any = false;
    for (int o = -sync_reach; o <= sync_reach; o += 2) {
        const double p = expected + o;
        if (p < 0.0) continue;
        const std::int64_t r = position(p);
        if (r + static_cast<std::int64_t>(window) > static_cast<std::int64_t>(f.size())) break;
        const std::size_t count = below[static_cast<std::size_t>(r - lo) + window] - below[static_cast<std::size_t>(r - lo)];
        if (!any || count > best) {
            best = count;
            best_start = p;
            any = true;
        }
    }
    return any && best >= needed ? best_start : expected;
}

void put_rgb(std::vector<std::uint8_t>& rgb, std::size_t at, const std::array<std::uint8_t, 3>& c) {
    rgb[at] = c[0];
    rgb[at + 1] = c[1];
    rgb[at + 2] = c[2];
}

struct RobotLine {
    std::vector<float> luma;
    std::vector<float> chroma;
    bool blue = false;  // the colour difference is B-Y (else R-Y)
};

SstvPicture build_robot36(std::span<const float> f) {
    std::vector<RobotLine> lines(robot_lines);
    double expected = 0.0;
    for (auto& line : lines) {
        const double t = find_line_start(f, expected, robot_sync_window, robot_sync_needed);
        line.luma = sstv_line_pixels(t + robot_luma_start, robot_pixel, f, robot_width);
        const std::int64_t a = position(t + robot_separator_start);
        const std::int64_t b = std::min<std::int64_t>(position(t + robot_separator_end), static_cast<std::int64_t>(f.size()));
        if (a < b) {
            const double m = sum(f.subspan(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a))) /
                             static_cast<double>(b - a);
            line.blue = m > leader_hz;
        }
        line.chroma = sstv_line_pixels(t + robot_chroma_start, robot_pixel, f, robot_chroma_width);
        expected = t + robot_line;
    }

    SstvPicture picture;
    picture.mode = SstvMode::Robot36;
    picture.width = static_cast<unsigned>(robot_width);
    picture.height = static_cast<unsigned>(robot_lines);
    picture.rgb.resize(robot_width * robot_lines * 3);
    // The colour differences in use; each row takes its own and its partner's, the partner's last,
    // and keeps the row before's for a kind neither of them sends.
    std::vector<float> b_y(robot_width, 128.0f);
    std::vector<float> r_y(robot_width, 128.0f);
    for (std::size_t row = 0; row < robot_lines; ++row) {
        for (const std::size_t l : {row, row ^ 1}) (lines[l].blue ? b_y : r_y) = lines[l].chroma;
        for (std::size_t j = 0; j < robot_width; ++j) {
            const float cb = b_y[j * b_y.size() / robot_width];
            const float cr = r_y[j * r_y.size() / robot_width];
            put_rgb(picture.rgb, (row * robot_width + j) * 3, sstv_rgb(lines[row].luma[j], cb, cr));
        }
    }
    return picture;
}

SstvPicture build_pd(SstvMode mode, std::span<const float> f) {
    const PdTiming timing = pd_timing(mode);
    double segment_start[4];
    for (int k = 0; k < 4; ++k) segment_start[k] = (k * timing.segment_ms + pd_porch_end_ms) * rate / 1'000.0;
    const double step = timing.segment_ms * rate / 1'000.0 / static_cast<double>(pd_width);

    SstvPicture picture;
    picture.mode = mode;
    picture.width = static_cast<unsigned>(pd_width);
    picture.height = static_cast<unsigned>(2 * pd_pairs);
    picture.rgb.resize(pd_width * 2 * pd_pairs * 3);
    double expected = 0.0;
    for (std::size_t pair = 0; pair < pd_pairs; ++pair) {
        const double t = find_line_start(f, expected, pd_sync_window, pd_sync_needed);
        const auto y_even = sstv_line_pixels(t + segment_start[0], step, f, pd_width);
        const auto r_y = sstv_line_pixels(t + segment_start[1], step, f, pd_width);
        const auto b_y = sstv_line_pixels(t + segment_start[2], step, f, pd_width);
        const auto y_odd = sstv_line_pixels(t + segment_start[3], step, f, pd_width);
        for (std::size_t j = 0; j < pd_width; ++j) {
            put_rgb(picture.rgb, ((2 * pair) * pd_width + j) * 3, sstv_rgb(y_even[j], b_y[j], r_y[j]));
            put_rgb(picture.rgb, ((2 * pair + 1) * pd_width + j) * 3, sstv_rgb(y_odd[j], b_y[j], r_y[j]));
        }
        expected = t + timing.pair_period;
    }
    return picture;
}

}  // namespace

const SstvModeInfo& sstv_mode_info(SstvMode mode) { return modes[static_cast<std::size_t>(mode)]; }

std::optional<SstvMode> sstv_mode_of_code(unsigned code) {
    for (std::size_t m = 0; m < modes.size(); ++m) {
        if (modes[m].vis_code == code) return static_cast<SstvMode>(m);
    }
    return std::nullopt;
}

std::vector<float> sstv_line_pixels(double start, double step, std::span<const float> frequencies,
                                    std::size_t count) {
    std::vector<float> levels(count, 0.0f);
    const auto size = static_cast<std::int64_t>(frequencies.size());
    for (std::size_t n = 0; n < count; ++n) {
        const std::int64_t a = position(start + static_cast<double>(n) * step);
        const std::int64_t b = std::min(std::max(position(start + static_cast<double>(n + 1) * step), a + 1), size);
        if (a >= b) continue;
        const double m = sum(frequencies.subspan(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a))) /
                         static_cast<double>(b - a);
        // Infinities clamp like any frequency out of range; a NaN (a window holding one, or both
        // infinities) is black, as a pixel with no frequency is.
        const float level = (static_cast<float>(m) - black_hz) / hz_per_level;
        levels[n] = std::isnan(level) ? 0.0f : std::clamp(level, 0.0f, 255.0f);
    }
    return levels;
}

std::vector<double> sstv_line_starts(SstvMode mode, std::span<const float> frequencies) {
    std::vector<double> starts;
    double expected = 0.0;
    if (mode == SstvMode::Robot36) {
        for (std::size_t l = 0; l < robot_lines; ++l) {
            starts.push_back(find_line_start(frequencies, expected, robot_sync_window, robot_sync_needed));
            expected = starts.back() + robot_line;
        }
    } else {
        const PdTiming timing = pd_timing(mode);
        for (std::size_t p = 0; p < pd_pairs; ++p) {
            starts.push_back(find_line_start(frequencies, expected, pd_sync_window, pd_sync_needed));
            expected = starts.back() + timing.pair_period;
        }
    }
    return starts;
}

SstvPicture sstv_build_picture(SstvMode mode, std::span<const float> frequencies) {
    return mode == SstvMode::Robot36 ? build_robot36(frequencies) : build_pd(mode, frequencies);
}

std::array<std::uint8_t, 3> sstv_rgb(float y, float b_y, float r_y) {
    // BT.601 studio range, the coefficients scaled by 256.
    const float c = (y - 16.0f) * 298.082f;
    const float u = b_y - 128.0f;
    const float v = r_y - 128.0f;
    const float scale = 0.003906f;
    const float red = std::round((v * 408.583f + c) * scale);
    const float green = std::round(((u * -100.291f + c) + v * -208.12f) * scale);
    const float blue = std::round((u * 516.411f + c) * scale);
    // A level that is not a number is black rather than an undefined cast.
    auto byte = [](float x) {
        return std::isnan(x) ? std::uint8_t{0} : static_cast<std::uint8_t>(std::clamp(x, 0.0f, 255.0f));
    };
    return {byte(red), byte(green), byte(blue)};
}

FirFilter sstv_sound_filter() { return FirFilter(lowpass_taps(64, 4'000.0f, 48'000.0f), 2); }

SstvDecoder::SstvDecoder() : mixer_(mixer_step), filter_(lowpass_taps(63, 1'000.0f, static_cast<float>(rate)), 1) {}

void SstvDecoder::front_end(std::span<const float> sound) {
    mixed_i_.resize(sound.size());
    mixed_q_.resize(sound.size());
    for (std::size_t k = 0; k < sound.size(); ++k) {
        float c, s;
        mixer_.next(c, s);
        const float x = finite_or_silence(sound[k]);
        mixed_i_[k] = x * c;
        mixed_q_[k] = x * s;
    }
    filtered_i_.clear();
    filtered_q_.clear();
    filter_.process(mixed_i_, mixed_q_, filtered_i_, filtered_q_);
    const std::size_t n = std::min(filtered_i_.size(), filtered_q_.size());
    for (std::size_t k = 0; k < n; ++k) {
        const float i = filtered_i_[k];
        const float q = filtered_q_[k];
        const float turn = std::atan2(previous_i_ * q - previous_q_ * i, previous_i_ * i + previous_q_ * q);
        frequencies_.push_back(turn * hz_per_radian + centre_hz);
        previous_i_ = i;
        previous_q_ = q;
    }
}

std::uint64_t SstvDecoder::picture_done() const {
    return picture_start_ + sstv_mode_info(*mode_).samples + picture_margin;
}

std::optional<double> SstvDecoder::mean(std::int64_t a, std::int64_t b) const {
    const auto lo = static_cast<std::int64_t>(base_);
    const auto hi = lo + static_cast<std::int64_t>(frequencies_.size());
    a = std::max(a, lo);
    b = std::min(b, hi);
    if (a >= b) return std::nullopt;
    return sum(std::span<const float>(frequencies_).subspan(static_cast<std::size_t>(a - lo),
                                                            static_cast<std::size_t>(b - a))) /
           static_cast<double>(b - a);
}

std::vector<SstvOutput> SstvDecoder::process(std::span<const float> sound) {
    std::vector<SstvOutput> out;
    front_end(sound);
    for (;;) {
        if (!mode_ && !search_header(out)) break;
        if (!finish_picture(out)) break;
    }
    return out;
}

// Tests the candidate start bits from `resume` on; true when a header was accepted.
bool SstvDecoder::search_header(std::vector<SstvOutput>& out) {
    const std::int64_t end = static_cast<std::int64_t>(base_ + frequencies_.size());
    if (end < header_span) return false;
    const std::int64_t last = end - header_span;
    std::int64_t e = std::max(static_cast<std::int64_t>(resume_), static_cast<std::int64_t>(base_) + leader_room);
    while (e <= last) {
        // The start bit from 5 ms to 25 ms into it, the leader from 240 ms to 10 ms before it.
        if (!within(mean(e + 120, e + 600), sync_hz) || !within(mean(e - 5'760, e - 240), leader_hz)) {
            e += candidate_step;
            continue;
        }
        // The start bit's leading edge, within 8 ms of the candidate: where the leader's 1,900 Hz
        // has fallen halfway. The bits and the stop bit are timed from it.
        std::int64_t i = e - 192;
        while (i < e + 192) {
            const auto m = mean(i, i + 24);
            if (!m || *m <= edge_hz) break;
            ++i;
        }
        // The stop bit from 8 ms to 22 ms into it, 270 ms after the edge.
        bool good = within(mean(i + 6'672, i + 7'008), sync_hz);
        unsigned bits = 0;
        unsigned parity = 0;
        // 8 ms to 22 ms into each 30 ms bit; the eighth is the parity bit.
        for (unsigned k = 1; k <= 8 && good; ++k) {
            const auto m = mean(i + 720 * k + 192, i + 720 * k + 528);
            const unsigned bit = !m || *m < sync_hz ? 1 : 0;
            good = within(m, one_hz) || within(m, zero_hz);
            parity ^= bit;
            if (k <= 7) bits |= bit << (k - 1);
        }
        const auto mode = good && parity == 0 ? sstv_mode_of_code(bits) : std::nullopt;
        if (!mode) {
            e += rejected_step;
            continue;
        }
        picture_start_ = static_cast<std::uint64_t>(i + header_length);
        resume_ = picture_start_;
        mode_ = mode;
        // The whole picture stays in the buffer; made room for at once, it never grows to twice
        // its size on the way.
        frequencies_.reserve(static_cast<std::size_t>(picture_done() - base_) + picture_room);
        out.emplace_back().payload.emplace<SstvOutput::Incoming>(*mode);
        return true;
    }
    // Just after the last candidate this call could test.
    resume_ = static_cast<std::uint64_t>(end - header_span + 1);
    if (frequencies_.size() > searching_limit) {
        const std::size_t drop = frequencies_.size() - searching_keep;
        frequencies_.erase(frequencies_.begin(), frequencies_.begin() + static_cast<std::ptrdiff_t>(drop));
        base_ += drop;
    }
    return false;
}

// Builds the picture under way once its last sample has come; true when it did.
bool SstvDecoder::finish_picture(std::vector<SstvOutput>& out) {
    const std::uint64_t end = base_ + frequencies_.size();
    const std::uint64_t done = picture_done();
    if (end < done) return false;
    const std::span<const float> picture_frequencies =
        std::span<const float>(frequencies_).subspan(static_cast<std::size_t>(picture_start_ - base_));
    out.push_back(SstvOutput{sstv_build_picture(*mode_, picture_frequencies)});
    frequencies_.erase(frequencies_.begin(), frequencies_.begin() + static_cast<std::ptrdiff_t>(done - base_));
    base_ = done;
    resume_ = done;
    mode_.reset();
    return true;
}

}  // namespace bw
