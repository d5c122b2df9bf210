#pragma once
// The dot products every FIR stage is made of, four outputs side by side in single-precision
// lanes: each lane is one output's own sum, from zero in tap order, so the results match a
// one-output-at-a-time loop bit for bit (the build forbids fused multiply-adds).
#include <cstddef>

namespace bw {

// out[j] = Σ over k of x[offset[k] + j] × taps[k], for j = 0 … count - 1.
void dot_products(const float* x, const std::size_t* offset, const float* taps, std::size_t n_taps, std::size_t count,
                  float* out);

}  // namespace bw
