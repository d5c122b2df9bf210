#include "src/listening/p25.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "src/dsp/bits/symbol_slicer.h"

namespace bw {

namespace {

// The frame sync 0x5575F5FF77FF as its 24 symbols, +3 as +1 and -3 as -1.
constexpr std::array<float, 24> sync_pattern = {+1, +1, +1, +1, +1, -1, +1, +1, -1, -1, +1, +1,
                                                -1, -1, -1, -1, +1, -1, +1, -1, -1, -1, -1, -1};
// The first sync symbol lies 23 symbols before the last one.
constexpr std::size_t sync_span = 230;

// 48,000 / (2π × 10): a phase advance over one symbol as a frequency in Hz.
constexpr float hz_per_radian = 763.9437f;
constexpr float dc_rate = 0.0005f;

constexpr float sync_threshold = 0.9f;
constexpr float near_best = 0.97f;
constexpr std::uint64_t track_window = 4;  // samples either side of the expected sync
constexpr float flywheel_levels = 0.5f;    // a flywheel pick this good gives its own levels
constexpr float flywheel_least = 0.4f;     // below this the transmission counts as gone
constexpr std::uint32_t flywheel_frames = 5;

// Symbols sliced after the last sync symbol: the NID and the body with their status symbols.
constexpr std::size_t sliced_symbols = 850;
constexpr std::size_t status_every = 36;
constexpr std::size_t status_at = 12;  // j mod 36 of a status symbol, j counted from the last sync symbol
constexpr std::size_t nid_dibits = 32;
constexpr std::size_t body_dibits = 794;

// A level scaled so that the outer symbols sit at ±1 as a dibit: +3 is 1, +1 is 0, -1 is 2 and
// -3 (and a level that is not a number) is 3.
const SymbolSlicer<4> dibit_slicer({-2.0f / 3.0f, 0.0f, 2.0f / 3.0f}, {3, 2, 0, 1});

bool is_voice(std::uint8_t duid) {
    return duid == 5 || duid == 10;
}

bool is_usual_unit(std::uint8_t duid) {
    return duid == 3 || duid == 5 || duid == 10 || duid == 15;
}

bool within_two_bits(std::uint16_t a, std::uint16_t b) {
    return std::popcount(static_cast<unsigned>(a ^ b)) <= 2;
}

// The NID's data unit replaced by the one the tracking predicts (its dibits 6 and 7).
void put_duid(P25Frame& frame, std::uint8_t duid) {
    frame.nid[6] = static_cast<std::uint8_t>((duid >> 2) & 3);
    frame.nid[7] = static_cast<std::uint8_t>(duid & 3);
}

}  // namespace

std::uint64_t pack_dibits(std::span<const std::uint8_t, 32> dibits) {
    std::uint64_t word = 0;
    for (std::uint8_t d : dibits) word = (word << 2) | (d & 3u);
    return word;
}

std::uint16_t P25Frame::nac() const {
    return nid_nac(pack_dibits(nid));
}
std::uint8_t P25Frame::duid() const {
    return nid_duid(pack_dibits(nid));
}

P25Receiver::P25Receiver()
    : first_(lowpass_taps(48, 40'000.0f, 1'152'000.0f), 4), second_(lowpass_taps(128, 6'000.0f, 288'000.0f), 6) {
    samples_.reserve(trim_at + 1);
}

void P25Receiver::process(std::span<const std::uint8_t> iq, std::vector<P25Frame>& frames) {
    mixed_i_.clear();
    mixed_q_.clear();
    mixer_.process(iq, mixed_i_, mixed_q_);
    mid_i_.clear();
    mid_q_.clear();
    first_.process(mixed_i_, mixed_q_, mid_i_, mid_q_);
    out_i_.clear();
    out_q_.clear();
    second_.process(mid_i_, mid_q_, out_i_, out_q_);
    const std::size_t n = std::min(out_i_.size(), out_q_.size());
    for (std::size_t k = 0; k < n; ++k) discriminate(out_i_[k], out_q_[k], frames);
}

void P25Receiver::discriminate(float i, float q, std::vector<P25Frame>& frames) {
    // The pair one symbol back.
    const float i0 = ring_i_[ring_at_];
    const float q0 = ring_q_[ring_at_];
    ring_i_[ring_at_] = i;
    ring_q_[ring_at_] = q;
    if (++ring_at_ == ring_i_.size()) ring_at_ = 0;
    const float f = std::atan2(q * i0 - i * q0, i * i0 + q * q0) * hz_per_radian;
    dc_ += (f - dc_) * dc_rate;

    const bool full = samples_.size() >= trim_at;
    samples_.push_back(f - dc_);
    if (full) {
        // One move keeps the work per sample constant: the newest samples a search needs stay.
        const std::size_t drop = samples_.size() - search_start;
        samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(drop));
        base_ += drop;
    }

    if (holdoff_ > 0) {
        --holdoff_;
        return;
    }
    if (samples_.size() < search_start) return;
    search(samples_.size() - search_lag, frames);
}

float P25Receiver::correlation(std::size_t h) const {
    const float* s = samples_.data() + (h - sync_span);
    float sum = 0.0f, magnitude = 0.0f;
    for (std::size_t k = 0; k < sync_pattern.size(); ++k) {
        const float v = s[k * symbol_samples];
        sum += sync_pattern[k] * v;
        magnitude += std::fabs(v);
    }
    return sum / std::max(magnitude, 0.000001f);
}

P25Receiver::Levels P25Receiver::sync_levels(std::size_t h, float polarity) const {
    const float* s = samples_.data() + (h - sync_span);
    float plus = 0.0f, minus = 0.0f;
    int plus_count = 0, minus_count = 0;
    for (std::size_t k = 0; k < sync_pattern.size(); ++k) {
        const float v = s[k * symbol_samples] * polarity;
        if (sync_pattern[k] > 0) {
            plus += v;
            ++plus_count;
        } else {
            minus += v;
            ++minus_count;
        }
    }
    plus /= static_cast<float>(plus_count < 2 ? 1 : plus_count);
    minus /= static_cast<float>(minus_count < 2 ? 1 : minus_count);
    return {(plus + minus) / 2.0f, std::max((plus - minus) / 2.0f, 1.0f)};
}

void P25Receiver::slice(P25Frame& frame, std::size_t h, float polarity, Levels levels) const {
    frame.body.resize(body_dibits);
    const float* s = samples_.data() + h;
    std::size_t out = 0;
    for (std::size_t j = 1; j <= sliced_symbols; ++j) {
        if (j % status_every == status_at) continue;
        const float x = (s[j * symbol_samples] * polarity - levels.centre) / levels.deviation;
        const std::uint8_t dibit = dibit_slicer.slice(x);
        if (out < nid_dibits) {
            frame.nid[out] = dibit;
        } else {
            frame.body[out - nid_dibits] = dibit;
        }
        ++out;
    }
    frame.deviation = levels.deviation;
}

void P25Receiver::search(std::size_t d, std::vector<P25Frame>& frames) {
    if (state_ != searching && d + base_ >= expected_ + track_window) {
        flywheel(frames);
        return;
    }
    if (std::fabs(correlation(d)) < sync_threshold) return;

    // Timing: the middle of the first run of near-best offsets.
    std::array<float, symbol_samples> strength{};
    float best = 0.0f;
    for (std::size_t j = 0; j < symbol_samples; ++j) {
        strength[j] = std::fabs(correlation(d + j));
        best = std::max(best, strength[j]);
    }
    const float t = near_best * best;
    std::size_t first = 0;
    while (first < symbol_samples && strength[first] < t) ++first;
    std::size_t run = 0;
    while (first + run < symbol_samples && strength[first + run] >= t) ++run;
    const std::size_t h = d + first + run / 2;

    const bool was_tracking = state_ != searching;
    const std::uint64_t at = h + base_;
    if (was_tracking && (at > expected_ + track_window || at + track_window < expected_)) return;

    const float c = correlation(h);
    const float polarity = c > 0.0f ? 1.0f : -1.0f;
    const Levels levels = sync_levels(h, polarity);
    P25Frame frame;
    slice(frame, h, polarity, levels);

    const std::uint64_t nid = pack_dibits(frame.nid);
    const std::uint16_t nac = nid_nac(nid);
    std::uint8_t duid = nid_duid(nid);
    const bool near = confirmed_nac_ ? within_two_bits(nac, *confirmed_nac_) : std::fabs(c) >= near_best;
    if (was_tracking && !(confirmed_nac_ && near && is_usual_unit(duid))) {
        duid = predicted_duid_;
        put_duid(frame, duid);
    }
    frame.voice_ok = is_voice(duid) && (was_tracking || near);

    expected_ = at + frame_samples;
    flywheel_count_ = 0;
    centre_ = levels.centre;
    deviation_ = levels.deviation;
    predicted_duid_ = duid == 5 ? 10 : 5;
    state_ = frame.voice_ok ? (polarity > 0 ? 1 : 0) : searching;

    // Two frames in a row found by their sync with one NAC confirm it.
    if (last_nac_ == nac) confirmed_nac_ = nac;
    last_nac_ = nac;

    frame.position = at;
    frame.sync_quality = std::fabs(c);
    frame.positive = polarity > 0;
    frame.flywheel = false;
    frames.push_back(std::move(frame));
    holdoff_ = holdoff_after_frame;
}

void P25Receiver::flywheel(std::vector<P25Frame>& frames) {
    const std::uint8_t tracked = state_;
    const float polarity = tracked == 1 ? 1.0f : -1.0f;
    state_ = searching;

    // The picks stay inside what the search may read: a whole sync before them, and no later
    // than the detection index so the frame after them is in the buffer.
    const std::size_t d = samples_.size() - search_lag;
    if (expected_ < base_ + sync_span + track_window) return;
    const std::size_t e = static_cast<std::size_t>(expected_ - base_);
    const std::size_t lo = std::max(e - track_window, sync_span);
    const std::size_t hi = std::min(e + track_window, d);
    if (lo > hi) return;

    std::size_t pick = lo;
    float v = polarity * correlation(lo);
    for (std::size_t k = lo + 1; k <= hi; ++k) {
        const float c = polarity * correlation(k);
        if (c > v) {
            v = c;
            pick = k;
        }
    }
    const Levels levels = v >= flywheel_levels ? sync_levels(pick, polarity) : Levels{centre_, deviation_};
    if (v < flywheel_least) return;

    P25Frame frame;
    slice(frame, pick, polarity, levels);
    const std::uint64_t nid = pack_dibits(frame.nid);
    std::uint8_t duid = nid_duid(nid);
    if (!(confirmed_nac_ && within_two_bits(nid_nac(nid), *confirmed_nac_) && is_usual_unit(duid))) {
        duid = predicted_duid_;
        put_duid(frame, duid);
    }
    if (is_voice(duid)) {
        ++flywheel_count_;
        if (flywheel_count_ <= flywheel_frames) {
            expected_ = pick + base_ + frame_samples;
            predicted_duid_ = duid == 5 ? 10 : 5;
            state_ = tracked;
        }
    }
    frame.position = pick + base_;
    frame.sync_quality = v;
    frame.positive = polarity > 0;
    frame.flywheel = true;
    frame.voice_ok = is_voice(duid);
    frames.push_back(std::move(frame));
    holdoff_ = holdoff_after_frame;
}

std::optional<P25SystemCodeReport> confirm_system_code(P25SystemCodeState& state, std::size_t block_bytes,
                                                       std::span<const P25Frame> frames) {
    const bool was_adopted = state.adopted;
    const std::uint16_t was_code = state.code;
    state.clock += static_cast<double>(block_bytes) * 0.5 / 1'152'000.0;
    for (const P25Frame& frame : frames) {
        const double now = state.clock;
        std::erase_if(state.recent, [now](const P25SystemCodeState::Seen& s) { return now - s.time > 1.5; });
        const std::uint16_t nac = frame.nac();
        state.recent.push_back({nac, now});
        const auto count = [&](std::uint16_t code) {
            return std::count_if(state.recent.begin(), state.recent.end(),
                                 [code](const P25SystemCodeState::Seen& s) { return s.nac == code; });
        };
        const auto n = count(nac);
        if (!(state.adopted && state.code == nac) && n >= 3 && (!state.adopted || n > 2 * count(state.code))) {
            state.adopted = true;
            state.code = nac;
        }
        // Only the system's own frames hold its code: noise gives a false sync about once a
        // second, with a NAC of its own, and would keep a code that has gone.
        if (state.adopted && nac == state.code) state.last_frame_time = now;
    }
    if (state.adopted && state.clock - state.last_frame_time > 2.0) state.adopted = false;

    if (state.adopted) {
        if (was_adopted && was_code == state.code) return std::nullopt;
        return P25SystemCodeReport{1, state.code};
    }
    if (was_adopted) return P25SystemCodeReport{0, state.code};
    return std::nullopt;
}

}  // namespace bw
