/*
 * Computes the outputs in blocks of falling size, 56, 16, 4 and then 1, with one index running on
 * through all four loops so that each takes up where the wider one stopped. Within a block, one
 * tap is multiplied into the samples of every output before the next tap is read. Nothing is kept
 * between calls, and earlier contents of the output are overwritten, not added to.
 */
#include "src/dsp/dot.h"

#include "src/dsp/lanes.h"

namespace bw {

using lanes::Lanes;
using lanes::load;
using lanes::store;

// With a count of 79, one block of 56, one of 16 and one of 4 bring j to 76, and three single
// outputs finish.
void dot_products(const float* x, const std::size_t* offset, const float* taps, std::size_t n_taps,
                  std::size_t count, float* out) {
    std::size_t j = 0;
    // Fifty-six outputs at a time: fourteen independent chains of additions keep both adders
    // busy, each tap's offset and value are loaded once for all of them, and the fourteen sums,
    // the tap and one sample fill the sixteen vector registers.
    for (; j + 56 <= count; j += 56) {
        Lanes a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0, a8 = a0, a9 = a0,
              a10 = a0, a11 = a0, a12 = a0, a13 = a0;
        const float* xj = x + j;
        for (std::size_t k = 0; k < n_taps; ++k) {
            // The block reads p[0] to p[55], so x must reach offset[k] + count - 1 for the largest
            // offset.
            const float* p = xj + offset[k];
            const float t = taps[k];
            // Lane i of a0 sums output j + i; output j + 21 is lane 1 of a5.
            a0 = a0 + load(p) * t;
            a1 = a1 + load(p + 4) * t;
            a2 = a2 + load(p + 8) * t;
            a3 = a3 + load(p + 12) * t;
            a4 = a4 + load(p + 16) * t;
            a5 = a5 + load(p + 20) * t;
            a6 = a6 + load(p + 24) * t;
            a7 = a7 + load(p + 28) * t;
            a8 = a8 + load(p + 32) * t;
            a9 = a9 + load(p + 36) * t;
            a10 = a10 + load(p + 40) * t;
            a11 = a11 + load(p + 44) * t;
            a12 = a12 + load(p + 48) * t;
            a13 = a13 + load(p + 52) * t;
        }
        float* o = out + j;
        store(o, a0);
        store(o + 4, a1);
        store(o + 8, a2);
        store(o + 12, a3);
        store(o + 16, a4);
        store(o + 20, a5);
        store(o + 24, a6);
        store(o + 28, a7);
        store(o + 32, a8);
        store(o + 36, a9);
        store(o + 40, a10);
        store(o + 44, a11);
        store(o + 48, a12);
        store(o + 52, a13);
    }
    // Fewer than 56 outputs remain, so this runs at most three times.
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
        // With no taps the sum stays 0, as in the wider loops.
        float y = 0.0f;
        for (std::size_t k = 0; k < n_taps; ++k) y += x[offset[k] + j] * taps[k];
        out[j] = y;
    }
}

}  // namespace bw
