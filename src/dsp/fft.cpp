#include "src/dsp/fft.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "src/dsp/lanes.h"

namespace bw {

namespace {

using lanes::Lanes;
using lanes::load;
using lanes::store;

bool power_of_two(std::size_t n) { return n >= 2 && (n & (n - 1)) == 0; }

// Where each index goes in the bit-reversal permutation of len (a power of two), as the
// transform's own swap loop walks it.
std::vector<std::size_t> bit_reversal(std::size_t len) {
    std::vector<std::size_t> to(len);
    for (std::size_t i = 0; i < len; ++i) to[i] = i;
    for (std::size_t i = 1, j = 0; i < len; ++i) {
        std::size_t b = len >> 1;
        while (j & b) {
            j &= ~b;
            b >>= 1;
        }
        j |= b;
        if (i < j) std::swap(to[i], to[j]);
    }
    return to;
}

// The butterfly stages on input already in bit-reversed order.
void stages(std::span<float> re, std::span<float> im) {
    const std::size_t len = re.size();
    // The twiddles of a stage come from the recurrence w ← w × (wr + j·wi) starting at 1; every
    // group of the stage walks the same sequence, so it is run once per stage and kept.
    thread_local std::vector<float> tw_re, tw_im;
    tw_re.resize(len / 2);
    tw_im.resize(len / 2);
    for (std::size_t m = 2; m <= len; m <<= 1) {
        const double theta = -2.0 * std::numbers::pi / static_cast<double>(m);
        const float wr = static_cast<float>(std::cos(theta));
        const float wi = static_cast<float>(std::sin(theta));
        const std::size_t half = m >> 1;
        float w_re = 1.0f;
        float w_im = 0.0f;
        for (std::size_t j = 0; j < half; ++j) {
            tw_re[j] = w_re;
            tw_im[j] = w_im;
            const float next_re = w_re * wr - w_im * wi;
            const float next_im = w_im * wr + w_re * wi;
            w_re = next_re;
            w_im = next_im;
        }
        if (half == 1) {
            // The first stage: one butterfly per pair, twiddle 1.
            for (std::size_t g = 0; g < len; g += 2) {
                const float t_re = tw_re[0] * re[g + 1] - tw_im[0] * im[g + 1];
                const float t_im = tw_re[0] * im[g + 1] + tw_im[0] * re[g + 1];
                re[g + 1] = re[g] - t_re;
                im[g + 1] = im[g] - t_im;
                re[g] = re[g] + t_re;
                im[g] = im[g] + t_im;
            }
            continue;
        }
        for (std::size_t g = 0; g < len; g += m) {
            float* ar = re.data() + g;
            float* ai = im.data() + g;
            float* br = ar + half;
            float* bi = ai + half;
            std::size_t j = 0;
            // Four butterflies side by side; each lane does exactly what the plain loop does.
            for (; j + 4 <= half; j += 4) {
                const Lanes wr4 = load(tw_re.data() + j), wi4 = load(tw_im.data() + j);
                const Lanes xr = load(br + j), xi = load(bi + j);
                const Lanes t_re = wr4 * xr - wi4 * xi;
                const Lanes t_im = wr4 * xi + wi4 * xr;
                const Lanes yr = load(ar + j), yi = load(ai + j);
                store(br + j, yr - t_re);
                store(bi + j, yi - t_im);
                store(ar + j, yr + t_re);
                store(ai + j, yi + t_im);
            }
            for (; j < half; ++j) {
                const float t_re = tw_re[j] * br[j] - tw_im[j] * bi[j];
                const float t_im = tw_re[j] * bi[j] + tw_im[j] * br[j];
                br[j] = ar[j] - t_re;
                bi[j] = ai[j] - t_im;
                ar[j] = ar[j] + t_re;
                ai[j] = ai[j] + t_im;
            }
        }
    }
}

}  // namespace

void fft(std::span<float> re, std::span<float> im) {
    const std::size_t len = re.size();
    if (!power_of_two(len) || im.size() != len) return;
    for (std::size_t i = 1, j = 0; i < len; ++i) {
        std::size_t b = len >> 1;
        while (j & b) {
            j &= ~b;
            b >>= 1;
        }
        j |= b;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    stages(re, im);
}

std::vector<float> power_spectrum(std::span<const std::uint8_t> iq, std::size_t n) {
    std::vector<float> result(n, 0.0f);
    if (n == 0) return result;
    std::vector<float> re(n);
    std::vector<float> im(n);

    // Periodic Hann window over n, the same for every chunk.
    constexpr float two_pi = 6.2831855f;
    thread_local std::vector<float> window;
    thread_local std::vector<std::size_t> order;  // sample index for each bit-reversed place
    if (window.size() != n) {
        window.resize(n);
        for (std::size_t j = 0; j < n; ++j)
            window[j] = 0.5f - 0.5f * std::cos(static_cast<float>(j) * two_pi / static_cast<float>(n));
        order = power_of_two(n) ? bit_reversal(n) : std::vector<std::size_t>{};
    }

    const std::size_t chunks = iq.size() / (2 * n);
    const std::size_t half = n / 2;
    for (std::size_t c = 0; c < chunks; ++c) {
        const std::uint8_t* bytes = iq.data() + c * 2 * n;
        if (!order.empty()) {
            // Windowed straight into bit-reversed order, then the transform's stages.
            for (std::size_t p = 0; p < n; ++p) {
                const std::size_t j = order[p];
                re[p] = (static_cast<float>(bytes[2 * j]) - 127.5f) * window[j];
                im[p] = (static_cast<float>(bytes[2 * j + 1]) - 127.5f) * window[j];
            }
            stages(re, im);
        } else {
            for (std::size_t j = 0; j < n; ++j) {
                re[j] = (static_cast<float>(bytes[2 * j]) - 127.5f) * window[j];
                im[j] = (static_cast<float>(bytes[2 * j + 1]) - 127.5f) * window[j];
            }
            fft(re, im);
        }
        // Element l takes bin (l + n/2) mod n: the upper half of the bins (negative
        // frequencies) first.
        const std::size_t upper = n - half;
        for (std::size_t l = 0; l < upper; ++l) result[l] += re[l + half] * re[l + half] + im[l + half] * im[l + half];
        for (std::size_t l = upper; l < n; ++l) result[l] += re[l - upper] * re[l - upper] + im[l - upper] * im[l - upper];
    }
    if (chunks > 0) {
        const float count = static_cast<float>(chunks);
        for (float& v : result) v /= count;
    }
    return result;
}

}  // namespace bw
