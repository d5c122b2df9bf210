#include "src/dsp/dot.h"

#include "src/dsp/lanes.h"

namespace bw {

using lanes::Lanes;
using lanes::load;
using lanes::store;

void dot_products(const float* x, const std::size_t* offset, const float* taps, std::size_t n_taps,
                  std::size_t count, float* out) {
    std::size_t j = 0;
    // Thirty-two outputs at a time: eight independent chains of additions keep both adders busy.
    for (; j + 32 <= count; j += 32) {
        Lanes a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
        for (std::size_t k = 0; k < n_taps; ++k) {
            const float* p = x + offset[k] + j;
            const float t = taps[k];
            a0 = a0 + load(p) * t;
            a1 = a1 + load(p + 4) * t;
            a2 = a2 + load(p + 8) * t;
            a3 = a3 + load(p + 12) * t;
            a4 = a4 + load(p + 16) * t;
            a5 = a5 + load(p + 20) * t;
            a6 = a6 + load(p + 24) * t;
            a7 = a7 + load(p + 28) * t;
        }
        store(out + j, a0);
        store(out + j + 4, a1);
        store(out + j + 8, a2);
        store(out + j + 12, a3);
        store(out + j + 16, a4);
        store(out + j + 20, a5);
        store(out + j + 24, a6);
        store(out + j + 28, a7);
    }
    for (; j + 16 <= count; j += 16) {
        Lanes a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0;
        for (std::size_t k = 0; k < n_taps; ++k) {
            const float* p = x + offset[k] + j;
            const float t = taps[k];
            a0 = a0 + load(p) * t;
            a1 = a1 + load(p + 4) * t;
            a2 = a2 + load(p + 8) * t;
            a3 = a3 + load(p + 12) * t;
        }
        store(out + j, a0);
        store(out + j + 4, a1);
        store(out + j + 8, a2);
        store(out + j + 12, a3);
    }
    for (; j + 4 <= count; j += 4) {
        Lanes a = {0, 0, 0, 0};
        for (std::size_t k = 0; k < n_taps; ++k) a = a + load(x + offset[k] + j) * taps[k];
        store(out + j, a);
    }
    for (; j < count; ++j) {
        float y = 0.0f;
        for (std::size_t k = 0; k < n_taps; ++k) y += x[offset[k] + j] * taps[k];
        out[j] = y;
    }
}

}  // namespace bw
