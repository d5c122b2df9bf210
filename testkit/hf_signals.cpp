#include "testkit/hf_signals.h"

#include <cmath>
#include <numbers>

#include "src/base/clock.h"
#include "testkit/analog_emitters.h"
#include "testkit/ft8_signals.h"

namespace bw::testkit {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;
// The most streams kept apart at once: one for each stick a test plugs, with room to spare.
constexpr std::size_t most_streams = 8;
constexpr double most_jitter_s = 0.05;

}  // namespace

HfEmitter::HfEmitter(double dial_hz, double period_s) : dial_hz_(dial_hz), period_s_(period_s) {}

void HfEmitter::send(HfTransmission transmission) {
    std::lock_guard lock(mutex_);
    Keyed k;
    double sum = 0.0;
    for (std::uint8_t tone : transmission.symbols) {
        k.turns_before.push_back(sum);
        sum += tone;
    }
    k.sent = std::move(transmission);
    keyed_.push_back(std::move(k));
}

void HfEmitter::set_wall_start(double unix_seconds) {
    std::lock_guard lock(mutex_);
    wall_start_ = unix_seconds;
}

bool HfEmitter::heard(double centre_hz, double rate) const {
    return std::abs(dial_hz_ + 1'500.0 - centre_hz) <= rate / 2.0;
}

// A call that goes on from the last one of a stream (or renders that one again, as a mirror
// image is) belongs to it; any other call starts a stream whose block ends now.
double HfEmitter::wall_offset(double t0, double seconds) {
    if (wall_start_) return *wall_start_;
    const double now = unix_seconds(bw::clock().wall_now()) - (t0 + seconds);
    for (Stream& s : streams_) {
        if (std::abs(t0 - s.next_t0) >= 1e-9 && std::abs(t0 - s.last_t0) >= 1e-9) continue;
        // A stick left behind the clock catches up with a jump in its samples: so does the air.
        // Smaller differences are the jitter of the reads, which must not break the tones' phase.
        if (std::abs(now - s.wall_offset) > most_jitter_s) s.wall_offset = now;
        return s.wall_offset;
    }
    if (streams_.size() >= most_streams) streams_.erase(streams_.begin());
    streams_.push_back({now, t0, t0});
    return streams_.back().wall_offset;
}

void HfEmitter::render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) {
    std::lock_guard lock(mutex_);
    if (out.empty() || rate <= 0.0) return;
    const double seconds = static_cast<double>(out.size()) / rate;
    const double offset = wall_offset(t0, seconds);
    for (Stream& s : streams_) {
        if (std::abs(t0 - s.next_t0) < 1e-9 || std::abs(t0 - s.last_t0) < 1e-9) {
            s.last_t0 = t0;
            s.next_t0 = t0 + seconds;
        }
    }
    const double carrier = dial_hz_ - centre_hz;
    for (const Keyed& k : keyed_) {
        const HfTransmission& h = k.sent;
        const double length = static_cast<double>(h.symbols.size()) * h.symbol_seconds;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = t0 + static_cast<double>(i) / rate;
            const double wall = offset + t;
            const double into = wall - period_s_ * std::floor(wall / period_s_) - h.start_s;
            if (into < 0.0 || into >= length) continue;
            const auto s = static_cast<std::size_t>(into / h.symbol_seconds);
            if (s >= h.symbols.size()) continue;
            const double in_symbol = into - static_cast<double>(s) * h.symbol_seconds;
            const double audio_turns =
                h.base_hz * into + h.spacing_hz * (h.symbol_seconds * k.turns_before[s] + h.symbols[s] * in_symbol);
            double turns = carrier * t + audio_turns;
            turns -= std::floor(turns);
            const double phase = two_pi * turns;
            out[i] += std::complex<float>(h.amplitude * static_cast<float>(std::cos(phase)),
                                          h.amplitude * static_cast<float>(std::sin(phase)));
        }
    }
}

HfTransmission ft8_hf_transmission(const Ft8Payload& payload, double tone_hz, double start_s, float amplitude) {
    const auto symbols = ft8_symbols(payload);
    HfTransmission h;
    h.symbols.assign(symbols.begin(), symbols.end());
    h.base_hz = tone_hz;
    h.spacing_hz = 6.25;
    h.symbol_seconds = 0.16;
    h.start_s = start_s;
    h.amplitude = amplitude;
    return h;
}

float hf_amplitude_for_snr(double snr_db, float noise_rms, double rate) {
    // noise_rms_for_snr is linear in the amplitude.
    const float unit = noise_rms_for_snr(1.0f, snr_db, 2'500.0, rate);
    return unit > 0.0f ? noise_rms / unit : 0.0f;
}

}  // namespace bw::testkit
