/*
 * Mixes emitters and noise into complex samples for one receiver at a time, then quantises them to
 * bytes when asked. The public render calls take the mutex and pass a list of hearings to one
 * shared routine, which clears the output, lets each audible emitter add its signal, and puts
 * noise on top. Emitter and frequency lists run in parallel and must change together. The scratch
 * buffers and the noise position are shared by all receivers, which is why rendering holds the
 * lock throughout.
 */
#include "testkit/scene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace bw::testkit {

namespace {
// 1 << 20 Gaussian values: long enough that tests see no repetition within a few blocks.
constexpr std::size_t noise_table_size = 1u << 20;
// The carrier's phasor is re-anchored from the exact phase this often, so rounding never builds up.
constexpr std::size_t anchor_every = 512;

// Adding 0.5 before the truncating cast rounds to nearest: 0 gives 128, -1 gives 0 and +1 gives
// 255. Clamping comes first because casting an out-of-range float to a byte is undefined.
std::uint8_t quantise(float x) {
    const float b = std::clamp(127.5f + 127.5f * x, 0.0f, 255.0f);
    return static_cast<std::uint8_t>(b + 0.5f);
}
}  // namespace

// Keeps no state between calls: the phase comes from t0 alone, so contiguous blocks join up and a
// retune needs no reset.
void Carrier::render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) {
    const double offset = hz_ - centre_hz;
    const double two_pi = 2.0 * std::numbers::pi;
    const double cycles_per_sample = offset / rate;
    const std::complex<double> turn = std::polar(1.0, two_pi * cycles_per_sample);
    // Phase from absolute time, reduced to one turn so that a large t0 keeps its precision.
    const double start_cycles = std::fmod(offset * t0, 1.0);
    for (std::size_t first = 0; first < out.size(); first += anchor_every) {
        // The phase at the anchor sample is computed directly, not taken from the rotated phasor,
        // so errors from at most 512 multiplications are dropped here.
        const double cycles = start_cycles + std::fmod(cycles_per_sample * static_cast<double>(first), 1.0);
        std::complex<double> z = std::polar(static_cast<double>(amplitude_), two_pi * cycles);
        const std::size_t last = std::min(out.size(), first + anchor_every);
        for (std::size_t i = first; i < last; ++i) {
            out[i] += std::complex<float>(static_cast<float>(z.real()), static_cast<float>(z.imag()));
            z *= turn;
        }
    }
}

bool Carrier::heard(double centre_hz, double rate) const {
    return std::abs(hz_ - centre_hz) < rate / 2.0;
}

Scene::Scene() {
    noise_table_.resize(noise_table_size);
    // The fixed seed gives every scene the same noise table, so runs can be repeated.
    std::mt19937 rng(12345);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (auto& v : noise_table_) v = normal(rng);
}

void Scene::add(std::shared_ptr<Emitter> emitter) {
    // NaN compares unequal to everything, itself included, so switch_off can never match an
    // emitter added without a frequency.
    add(std::move(emitter), std::numeric_limits<double>::quiet_NaN());
}

void Scene::add(std::shared_ptr<Emitter> emitter, double hz) {
    std::lock_guard lock(mutex_);
    emitters_.push_back(std::move(emitter));
    emitter_hz_.push_back(hz);
}

std::size_t Scene::switch_off(double hz) {
    std::lock_guard lock(mutex_);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < emitters_.size(); ++i) {
        // The match is exact, so `hz` must be the very value given to add. Survivors slide down
        // over the removed entries in both lists, keeping their order and their shared index.
        if (emitter_hz_[i] == hz) continue;
        emitters_[kept] = std::move(emitters_[i]);
        emitter_hz_[kept] = emitter_hz_[i];
        ++kept;
    }
    const std::size_t off = emitters_.size() - kept;
    emitters_.resize(kept);
    emitter_hz_.resize(kept);
    return off;
}

void Scene::clear() {
    std::lock_guard lock(mutex_);
    emitters_.clear();
    emitter_hz_.clear();
}

void Scene::set_noise(float rms) {
    std::lock_guard lock(mutex_);
    noise_rms_ = rms;
}

bool Scene::heard_locked(std::size_t i, double centre_hz, double rate) const {
    // A transmitter on a known frequency is heard only near the tuning, whatever its emitter knows
    // of its own band: the tuner's filter takes the rest away. The margin holds a broadcast
    // station's whole channel at the edge.
    constexpr double channel_margin_hz = 200'000.0;
    const double hz = emitter_hz_[i];
    // At 1,152,000 pairs a second the limit is 576,000 + 200,000 = 776,000 Hz from the centre. An
    // emitter inside it must still pass its own test below; one without a frequency faces only
    // that test.
    if (!std::isnan(hz) && std::abs(hz - centre_hz) > rate / 2.0 + channel_margin_hz) return false;
    return emitters_[i]->heard(centre_hz, rate);
}

void Scene::render_locked(std::span<std::complex<float>> out, std::span<const Hearing> hearings, double rate,
                          double t0) {
    std::fill(out.begin(), out.end(), std::complex<float>{});
    for (const Hearing& h : hearings) {
        if (!h.mirrored) {
            for (std::size_t i = 0; i < emitters_.size(); ++i) {
                if (heard_locked(i, h.centre_hz, rate)) emitters_[i]->render(out, h.centre_hz, rate, t0);
            }
            continue;
        }
        bool any = false;
        for (std::size_t i = 0; i < emitters_.size(); ++i) {
            auto& e = emitters_[i];
            if (!heard_locked(i, h.centre_hz, rate)) continue;
            if (!any) {
                // Emitters add to what is there, so the buffer must start at zero. It is separate
                // from `out` because the conjugate must flip only this hearing, not those already
                // summed.
                mirror_.assign(out.size(), {});
                any = true;
            }
            e->render(mirror_, h.centre_hz, rate, t0);
        }
        if (any) {
            for (std::size_t i = 0; i < out.size(); ++i) out[i] += std::conj(mirror_[i]);
        }
    }
    // Noise is added once after all hearings, so a mirrored hearing does not raise its level. The
    // position carries on between calls, whichever receiver makes them, and the table repeats
    // after 524,288 pairs.
    if (noise_rms_ > 0.0f) {
        for (auto& v : out) {
            if (noise_pos_ + 2 > noise_table_size) noise_pos_ = 0;
            v += std::complex<float>(noise_rms_ * noise_table_[noise_pos_], noise_rms_ * noise_table_[noise_pos_ + 1]);
            noise_pos_ += 2;
        }
    }
}

void Scene::render_complex(std::vector<std::complex<float>>& out, std::size_t pairs, double centre_hz, double rate,
                           double t0) {
    const Hearing plain{centre_hz, false};
    std::lock_guard lock(mutex_);
    out.resize(pairs);
    render_locked(out, std::span<const Hearing>(&plain, 1), rate, t0);
}

void Scene::render_iq(std::vector<std::uint8_t>& out, std::size_t pairs, double centre_hz, double rate, double t0) {
    out.resize(pairs * 2);
    const Hearing plain{centre_hz, false};
    // The lock is left to the overload called here; std::mutex is not recursive, so taking it in
    // both would deadlock.
    render_iq(std::span<std::uint8_t>(out), std::span<const Hearing>(&plain, 1), rate, t0);
}

void Scene::render_iq(std::span<std::uint8_t> out, std::span<const Hearing> hearings, double rate, double t0) {
    const std::size_t pairs = (out.size() + 1) / 2;
    std::lock_guard lock(mutex_);
    scratch_.resize(pairs);
    render_locked(scratch_, hearings, rate, t0);
    const std::size_t whole = out.size() / 2;
    for (std::size_t k = 0; k < whole; ++k) {
        out[2 * k] = quantise(scratch_[k].real());
        out[2 * k + 1] = quantise(scratch_[k].imag());
    }
    if (out.size() % 2 != 0) out[out.size() - 1] = quantise(scratch_[pairs - 1].real());
}

}  // namespace bw::testkit
