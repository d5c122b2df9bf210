#pragma once
// Four single-precision lanes for the filters and the FFT: each lane is one output's own sum, so
// the order of every sum stays the plain order and the results match a one-at-a-time loop bit
// for bit (the build forbids fused multiply-adds).
#include <cstring>

namespace bw::lanes {

typedef float Lanes __attribute__((vector_size(16)));

inline Lanes load(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

}  // namespace bw::lanes
