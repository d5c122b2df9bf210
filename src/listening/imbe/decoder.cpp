#include "src/listening/imbe/decoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "src/dsp/fft.h"
#include "src/listening/imbe/tables.h"

namespace bw {

namespace {

constexpr double pi = std::numbers::pi;
constexpr int frame = static_cast<int>(imbe_frame_samples);
// The noise of a frame spans two frames (320 samples), padded to a power of two.
constexpr int noise_span = 2 * frame;
constexpr int noise_fft = 512;
// Output per unit of harmonic amplitude: a steady frame at the loudest gain index, its other
// fields in the middle of their ranges, peaks below 7,600 at every pitch, voiced or not (the
// largest, 31,200 units, with 56 unvoiced bands); anything louder is held at full scale.
constexpr double output_scale = 0.24;
// Amplitudes are held below 2^40 so that their squares and sums stay finite.
constexpr double highest_log2_amplitude = 40.0;

// The rising half of a 320-sample Hann window; the falling half is 1 − it.
const std::array<double, imbe_frame_samples>& rising() {
    static const auto w = [] {
        std::array<double, imbe_frame_samples> a{};
        for (int n = 0; n < frame; ++n) a[n] = 0.5 - 0.5 * std::cos(pi * n / frame);
        return a;
    }();
    return w;
}

bool any_unvoiced(const ImbeParameters& p) {
    for (int l = 1; l <= p.harmonics; ++l) {
        if (!p.voiced[l]) return true;
    }
    return false;
}

}  // namespace

ImbeParameters imbe_parameters(const ImbeFields& fields, ImbePrediction& prediction) {
    ImbeParameters p;
    const int L = fields.harmonics;
    const int K = fields.bands;
    const auto row = static_cast<std::size_t>(L - imbe::lowest_harmonics);
    p.harmonics = L;
    p.w0 = 4.0 * pi / (static_cast<double>(fields.b[0]) + 39.5);

    // Harmonics 1 … 3 take voicing bit K − 1, 4 … 6 bit K − 2, and so on; the last keep bit 0.
    for (int l = 1; l <= L; ++l) {
        const int bit = std::max(K - 1 - (l - 1) / 3, 0);
        p.voiced[l] = ((fields.b[1] >> bit) & 1u) != 0;
    }

    // The gains G1 … G6 and the six block means, their inverse DCT.
    std::array<double, 7> gain{};
    gain[1] = imbe::gain_levels[fields.b[2] & 63];
    for (int i = 2; i <= 6; ++i) {
        const int bits = static_cast<int>(imbe::gain_bits_steps[row][2 * (i - 2)]);
        const double step = imbe::gain_bits_steps[row][2 * (i - 2) + 1];
        if (bits <= 0) continue;
        gain[i] = step * (static_cast<double>(fields.b[i + 1]) - std::ldexp(1.0, bits - 1) + 0.5);
    }

    // Each block's coefficients: its mean, then the higher-order ones; the residuals T_l by the
    // block's inverse DCT, blocks in order.
    std::array<double, 58> residual{};
    std::size_t coefficient = 0;
    int l = 1;
    for (int i = 1; i <= 6; ++i) {
        const int J = imbe::block_lengths[row][i - 1];
        std::array<double, 11> c{};
        for (int m = 1; m <= 6; ++m) {
            const double a = m == 1 ? 1.0 : 2.0;
            c[1] += a * gain[m] * std::cos(pi * (m - 1) * (i - 0.5) / 6.0);
        }
        for (int k = 2; k <= J && k <= 10; ++k, ++coefficient) {
            const int bits = imbe::higher_order_bits[row][coefficient];
            if (bits == 0) continue;
            const double step = imbe::quantstep[static_cast<std::size_t>(bits - 1)];
            const double value = static_cast<double>(fields.b[8 + coefficient]);
            c[k] = step * imbe::standdev[static_cast<std::size_t>(k - 2)] * (value - std::ldexp(1.0, bits - 1) + 0.5);
        }
        for (int j = 1; j <= J && l <= L; ++j, ++l) {
            double t = 0;
            for (int k = 1; k <= J && k <= 10; ++k) {
                const double a = k == 1 ? 1.0 : 2.0;
                t += a * c[k] * std::cos(pi * (k - 1) * (j - 0.5) / J);
            }
            residual[l] = t;
        }
    }

    // Prediction from the previous frame's log-amplitudes, resampled to this frame's L, less its
    // mean so that it shapes the spectrum without changing the level.
    const double rho = L <= 15 ? 0.4 : L <= 24 ? 0.03 * L - 0.05 : 0.7;
    const int before = prediction.harmonics;
    std::array<double, 59> previous{};
    for (int n = 1; n <= 57; ++n) {
        previous[n] = prediction.log2_amplitude[static_cast<std::size_t>(std::min(n, before))];
    }
    previous[0] = 0.0;
    std::array<double, 58> predicted{};
    double sum = 0;
    for (int n = 1; n <= L; ++n) {
        const double x = static_cast<double>(n) * before / L;
        const int whole = static_cast<int>(std::floor(x));
        const double delta = x - whole;
        predicted[n] = (1.0 - delta) * previous[whole] + delta * previous[whole + 1];
        sum += predicted[n];
    }
    for (int n = 1; n <= L; ++n) p.log2_amplitude[n] = residual[n] + rho * predicted[n] - rho / L * sum;

    prediction.harmonics = L;
    prediction.log2_amplitude = {};
    for (int n = 1; n <= L; ++n) prediction.log2_amplitude[n] = p.log2_amplitude[n];
    return p;
}

ImbeDecoder::ImbeDecoder() : re_(noise_fft), im_(noise_fft) {
    // Spread starting phases keep the harmonics of a first frame from all peaking together.
    for (int l = 1; l <= 56; ++l) phase_[l] = std::fmod(pi * l * l / 57.0, 2.0 * pi);
}

void ImbeDecoder::start_afresh() {
    prediction_ = ImbePrediction();
    current_ = ImbeParameters();
    have_last_ = false;
    repeats_ = 0;
}

int ImbeDecoder::decode_frame(const ImbeFrameBits& bits, std::span<float, imbe_frame_samples> samples) {
    const ImbeCorrection corrected = correct_imbe_frame(bits);
    const std::uint8_t b0 = imbe_pitch_index(corrected.info);
    previous_ = current_;
    previous_amplitude_ = amplitude_;
    if (b0 >= 216 && b0 <= 219) {
        start_afresh();
    } else {
        const auto fields = read_imbe_fields(corrected.info);
        if (!fields || corrected.errors > max_errors) {
            if (have_last_ && repeats_ < max_repeats) {
                ++repeats_;  // current_ plays again
            } else {
                start_afresh();
            }
        } else {
            current_ = imbe_parameters(*fields, prediction_);
            have_last_ = true;
            repeats_ = 0;
        }
    }
    enhance();
    synthesise(samples);
    return corrected.errors;
}

void ImbeDecoder::enhance() {
    // Formants sharpened: harmonics above the lowest eighth are weighted by how they stand in the
    // spectrum's first two autocorrelation terms, then the frame's energy is restored.
    amplitude_ = {};
    const int L = current_.harmonics;
    if (L == 0) return;
    const double w0 = current_.w0;
    double r0 = 0, r1 = 0;
    for (int l = 1; l <= L; ++l) {
        const double m = std::exp2(std::min(current_.log2_amplitude[l], highest_log2_amplitude));
        amplitude_[l] = m;
        r0 += m * m;
        r1 += m * m * std::cos(w0 * l);
    }
    const double denominator = w0 * r0 * (r0 * r0 - r1 * r1);
    if (!(r0 > 0) || !(denominator > 1e-12 * r0 * r0 * r0) || !std::isfinite(denominator)) return;
    double weighted = 0;
    for (int l = 1; l <= L; ++l) {
        double m = amplitude_[l];
        if (8 * l > L) {
            const double shape = 0.96 * pi * (r0 * r0 + r1 * r1 - 2.0 * r0 * r1 * std::cos(w0 * l)) / denominator;
            const double w = std::sqrt(m) * std::pow(std::max(shape, 0.0), 0.25);
            m *= std::clamp(w, 0.5, 1.2);
        }
        amplitude_[l] = m;
        weighted += m * m;
    }
    if (weighted > 0) {
        const double gamma = std::sqrt(r0 / weighted);
        for (int l = 1; l <= L; ++l) amplitude_[l] *= gamma;
    }
}

void ImbeDecoder::synthesise(std::span<float, imbe_frame_samples> samples) {
    const auto& up = rising();
    std::array<double, imbe_frame_samples> out{};

    // One harmonic from `phase` at `step` a sample, weighted by the rising or falling window.
    auto add_harmonic = [&](double amplitude, double phase, double step, bool fading_in) {
        double c = std::cos(phase) * amplitude, s = std::sin(phase) * amplitude;
        const double dc = std::cos(step), ds = std::sin(step);
        for (int n = 0; n < frame; ++n) {
            out[n] += (fading_in ? up[n] : 1.0 - up[n]) * c;
            const double next = c * dc - s * ds;
            s = s * dc + c * ds;
            c = next;
        }
    };
    for (int l = 1; l <= previous_.harmonics; ++l) {
        if (previous_.voiced[l] && previous_amplitude_[l] > 0) {
            add_harmonic(previous_amplitude_[l], phase_[l], l * previous_.w0, false);
        }
    }
    for (int l = 1; l <= current_.harmonics; ++l) {
        if (current_.voiced[l] && amplitude_[l] > 0) add_harmonic(amplitude_[l], phase_[l], l * current_.w0, true);
    }
    // The phases run on at this frame's pitch (a silent frame keeps the last one).
    const double w0 = current_.harmonics > 0 ? current_.w0 : previous_.w0;
    for (int l = 1; l <= 56; ++l) phase_[l] = std::fmod(phase_[l] + l * w0 * frame, 2.0 * pi);

    // Unvoiced bands: white noise over two frames, each unvoiced band's bins scaled to the power
    // of a harmonic of the band's amplitude, the rest cleared; Hann-windowed and overlap-added.
    for (int n = 0; n < frame; ++n) out[n] += noise_tail_[n];
    noise_tail_ = {};
    if (current_.harmonics > 0 && any_unvoiced(current_)) {
        std::fill(re_.begin(), re_.end(), 0.0f);
        std::fill(im_.begin(), im_.end(), 0.0f);
        for (int n = 0; n < noise_span; ++n) {
            noise_seed_ = noise_seed_ * 1'664'525u + 1'013'904'223u;
            re_[n] = static_cast<float>(static_cast<double>(noise_seed_ >> 8) / 8'388'608.0 - 1.0);
        }
        fft(re_, im_);
        const int L = current_.harmonics;
        const double w0 = current_.w0;
        auto band_of = [&](int k) { return static_cast<int>(std::floor(2.0 * pi * k / noise_fft / w0 + 0.5)); };
        int k = 0;
        for (int l = 0; l <= L + 1 && k <= noise_fft / 2; ++l) {
            // The bins of band l, while they last.
            const int first = k;
            double energy = 0;
            while (k <= noise_fft / 2 && band_of(k) <= l) {
                energy += static_cast<double>(re_[k]) * re_[k] + static_cast<double>(im_[k]) * im_[k];
                ++k;
            }
            double gain = 0;
            if (l >= 1 && l <= L && !current_.voiced[l] && energy > 0) {
                const double a = amplitude_[l];
                gain = std::sqrt(a * a * noise_span * noise_fft / 4.0 / energy);
            }
            for (int b = first; b < k; ++b) {
                re_[b] = static_cast<float>(re_[b] * gain);
                im_[b] = static_cast<float>(im_[b] * gain);
            }
        }
        for (; k <= noise_fft / 2; ++k) re_[k] = im_[k] = 0.0f;
        re_[0] = im_[0] = 0.0f;
        // A real signal: the negative frequencies mirror the positive ones; the inverse by the
        // forward transform of the conjugate.
        for (int b = 1; b < noise_fft / 2; ++b) {
            re_[noise_fft - b] = re_[b];
            im_[noise_fft - b] = -im_[b];
        }
        im_[noise_fft / 2] = 0.0f;
        for (auto& v : im_) v = -v;
        fft(re_, im_);
        const double inverse = 1.0 / noise_fft;
        for (int n = 0; n < frame; ++n) {
            out[n] += up[n] * re_[n] * inverse;
            noise_tail_[n] = static_cast<float>((1.0 - up[n]) * re_[n + frame] * inverse);
        }
    }

    for (int n = 0; n < frame; ++n) {
        const double v = out[n] * output_scale;
        samples[n] =
            std::isfinite(v) ? static_cast<float>(std::clamp(v, -double{full_scale}, double{full_scale})) : 0.0f;
    }
}

}  // namespace bw
