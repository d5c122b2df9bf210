#pragma once
// Sound that comes from outside (a file, a caller) may hold NaN or infinities, which would poison
// every filter, sum and phase after them for good and turn into undefined integer casts; such a
// sample is heard as silence.
#include <cmath>

namespace bw {

inline float finite_or_silence(float x) {
    return std::isfinite(x) ? x : 0.0f;
}

}  // namespace bw
