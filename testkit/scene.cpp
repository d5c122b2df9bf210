#include "testkit/scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace bw::testkit {

namespace {
// 1 << 20 Gaussian values: long enough that tests see no repetition within a few blocks.
constexpr std::size_t noise_table_size = 1u << 20;
}  // namespace

void Carrier::render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) {
    const double offset = hz_ - centre_hz;
    const double two_pi = 2.0 * std::numbers::pi;
    // Phase from absolute time, reduced to one turn so large t0 keeps its precision.
    double phase = std::fmod(offset * t0, 1.0) * two_pi;
    const double step = two_pi * offset / rate;
    for (auto& v : out) {
        v += std::complex<float>(amplitude_ * static_cast<float>(std::cos(phase)),
                                 amplitude_ * static_cast<float>(std::sin(phase)));
        phase += step;
        if (phase > two_pi) phase -= two_pi;
        if (phase < -two_pi) phase += two_pi;
    }
}

Scene::Scene() {
    noise_table_.resize(noise_table_size);
    std::mt19937 rng(12345);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (auto& v : noise_table_) v = normal(rng);
}

void Scene::add(std::shared_ptr<Emitter> emitter) {
    std::lock_guard lock(mutex_);
    emitters_.push_back(std::move(emitter));
}

void Scene::clear() {
    std::lock_guard lock(mutex_);
    emitters_.clear();
}

void Scene::set_noise(float rms) {
    std::lock_guard lock(mutex_);
    noise_rms_ = rms;
}

void Scene::render_complex(std::vector<std::complex<float>>& out, std::size_t pairs, double centre_hz, double rate,
                           double t0) {
    std::lock_guard lock(mutex_);
    out.assign(pairs, {0.0f, 0.0f});
    for (auto& e : emitters_) e->render(out, centre_hz, rate, t0);
    if (noise_rms_ > 0.0f) {
        for (auto& v : out) {
            const float i = noise_table_[noise_pos_];
            const float q = noise_table_[noise_pos_ + 1];
            noise_pos_ = (noise_pos_ + 2) % noise_table_size;
            v += std::complex<float>(noise_rms_ * i, noise_rms_ * q);
        }
    }
}

void Scene::render_iq(std::vector<std::uint8_t>& out, std::size_t pairs, double centre_hz, double rate, double t0) {
    render_complex(scratch_, pairs, centre_hz, rate, t0);
    out.resize(pairs * 2);
    const auto quantise = [](float x) {
        const float b = std::round(127.5f + 127.5f * x);
        return static_cast<std::uint8_t>(std::clamp(b, 0.0f, 255.0f));
    };
    for (std::size_t k = 0; k < pairs; ++k) {
        out[2 * k] = quantise(scratch_[k].real());
        out[2 * k + 1] = quantise(scratch_[k].imag());
    }
}

}  // namespace bw::testkit
