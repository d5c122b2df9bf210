/*
 * Turns interleaved unsigned 8-bit I/Q bytes into an averaged power spectrum with zero frequency
 * in the middle. power_spectrum windows one chunk of n samples at a time, has fft transform it in
 * place and sums the squared magnitudes. Adding powers rather than complex values keeps differing
 * phases from cancelling between chunks.
 */
#include "src/listening/spectrum.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace bw {

// A length that isn't a power of two, or spans of unequal length, returns with the data untouched
// and nothing reported, so power_spectrum needs such an n too.
void fft(std::span<float> re, std::span<float> im) {
    const std::size_t len = re.size();
    if (len < 2 || im.size() != len || (len & (len - 1)) != 0) return;

    // j runs through the bit-reversed values of i by carrying from the top bit down: for 8 points,
    // i = 1, 2, 3 gives j = 4, 2, 6. Swapping only when i < j keeps a pair from being swapped
    // back.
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

    for (std::size_t m = 2; m <= len; m <<= 1) {
        const double theta = -2.0 * std::numbers::pi / static_cast<double>(m);
        const float wr = static_cast<float>(std::cos(theta));
        const float wi = static_cast<float>(std::sin(theta));
        const std::size_t half = m >> 1;
        for (std::size_t g = 0; g < len; g += m) {
            float w_re = 1.0f;
            float w_im = 0.0f;
            for (std::size_t j = 0; j < half; ++j) {
                const std::size_t a = g + j;
                const std::size_t b = a + half;
                const float t_re = w_re * re[b] - w_im * im[b];
                const float t_im = w_re * im[b] + w_im * re[b];
                re[b] = re[a] - t_re;
                im[b] = im[a] - t_im;
                re[a] = re[a] + t_re;
                im[a] = im[a] + t_im;
                const float next_re = w_re * wr - w_im * wi;
                const float next_im = w_im * wr + w_re * wi;
                w_re = next_re;
                w_im = next_im;
            }
        }
    }
}

std::vector<float> power_spectrum(std::span<const std::uint8_t> iq, std::size_t n) {
    std::vector<float> result(n, 0.0f);
    if (n == 0) return result;
    std::vector<float> re(n);
    std::vector<float> im(n);

    // Periodic Hann window over n, the same for every chunk.
    constexpr float two_pi = 6.2831855f;
    std::vector<float> window(n);
    for (std::size_t j = 0; j < n; ++j)
        window[j] = 0.5f - 0.5f * std::cos(static_cast<float>(j) * two_pi / static_cast<float>(n));

    // Two bytes make one sample, and a last partial chunk is left out: n = 1,024 with 5,000 bytes
    // gives 2 chunks.
    const std::size_t chunks = iq.size() / (2 * n);
    const std::size_t half = n / 2;
    for (std::size_t c = 0; c < chunks; ++c) {
        const std::uint8_t* bytes = iq.data() + c * 2 * n;
        for (std::size_t j = 0; j < n; ++j) {
            re[j] = (static_cast<float>(bytes[2 * j]) - 127.5f) * window[j];
            im[j] = (static_cast<float>(bytes[2 * j + 1]) - 127.5f) * window[j];
        }
        fft(re, im);
        for (std::size_t l = 0; l < n; ++l) {
            // Rotates by half: with n = 8, result[0] takes bin 4 and result[4] takes bin 0.
            const std::size_t s = (l + half) % n;
            result[l] += re[s] * re[s] + im[s] * im[s];
        }
    }
    if (chunks > 0) {
        const float count = static_cast<float>(chunks);
        for (float& v : result) v /= count;
    }
    return result;
}

}  // namespace bw
