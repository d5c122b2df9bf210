#pragma once
// Signals for the radio tests: a frequency-modulated tone emitter for the synthetic scene, a
// block source that renders a scene the way the listening stick sees it (1,152,000 pairs a
// second, centred 250 kHz below the wanted frequency), and tone measurements on sound frames.
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

#include "src/listening/stereo_frame.h"
#include "testkit/scene.h"

namespace bw::radiotest {

// A carrier at `hz` frequency-modulated by a sum of tones: each (tone Hz, deviation Hz).
class FmTones final : public testkit::Emitter {
public:
    struct Tone {
        double hz;
        double deviation;
    };
    FmTones(double hz, float amplitude, std::vector<Tone> tones) : hz_(hz), amplitude_(amplitude), tones_(std::move(tones)) {}
    void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) override {
        const double two_pi = 2.0 * std::numbers::pi;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = t0 + static_cast<double>(i) / rate;
            // Phase of the carrier offset plus the integral of each tone's deviation.
            double phase = std::fmod((hz_ - centre_hz) * t, 1.0) * two_pi;
            for (const Tone& tone : tones_) phase += tone.deviation / tone.hz * std::sin(two_pi * tone.hz * t);
            out[i] += std::polar(amplitude_, static_cast<float>(phase));
        }
    }

private:
    double hz_;
    float amplitude_;
    std::vector<Tone> tones_;
};

// A carrier at `hz` amplitude-modulated by a tone.
class AmTone final : public testkit::Emitter {
public:
    AmTone(double hz, float amplitude, double tone_hz, double depth) : hz_(hz), amplitude_(amplitude), tone_(tone_hz), depth_(depth) {}
    void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) override {
        const double two_pi = 2.0 * std::numbers::pi;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = t0 + static_cast<double>(i) / rate;
            const double phase = std::fmod((hz_ - centre_hz) * t, 1.0) * two_pi;
            const double a = amplitude_ * (1.0 + depth_ * std::sin(two_pi * tone_ * t));
            out[i] += std::polar(static_cast<float>(a), static_cast<float>(phase));
        }
    }

private:
    double hz_;
    float amplitude_;
    double tone_;
    double depth_;
};

// 65,536-byte blocks of a scene as the listening stick tuned for `wanted` hears it.
class BlockSource {
public:
    explicit BlockSource(std::uint32_t wanted) : centre_(static_cast<double>(wanted) - 250'000.0) {
        scene_ = std::make_shared<testkit::Scene>();
    }
    testkit::Scene& scene() { return *scene_; }
    std::vector<std::uint8_t> next() {
        std::vector<std::uint8_t> out;
        scene_->render_iq(out, 32'768, centre_, 1'152'000.0, t_);
        t_ += 32'768.0 / 1'152'000.0;
        return out;
    }

private:
    std::shared_ptr<testkit::Scene> scene_;
    double centre_;
    double t_ = 0;
};

// The share of the left channel's power at `hz` (Goertzel over the frames), 0 to about 1.
inline double tone_share(std::span<const StereoFrame> frames, double hz, double rate = 48'000.0) {
    if (frames.empty()) return 0;
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0, total = 0, mean = 0;
    for (const auto& f : frames) mean += f[0];
    mean /= static_cast<double>(frames.size());
    for (const auto& f : frames) {
        const double x = f[0] - mean;
        const double s = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
        total += x * x;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    if (total <= 0) return 0;
    return 2.0 * power / (static_cast<double>(frames.size()) * total);
}

// The pitch of the left channel by its upward zero crossings.
inline double crossing_pitch(std::span<const StereoFrame> frames, double rate = 48'000.0) {
    int crossings = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (frames[i - 1][0] < 0 && frames[i][0] >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * rate / static_cast<double>(last - first);
}

}  // namespace bw::radiotest
