#pragma once
// The angle of a point, atan2(y, x), in single precision from a polynomial instead of the
// library's atan2: within 3.6e-7 rad of the exact angle everywhere (the library's own is within
// 2.4e-7; the rounding of a result near ±π alone is 1.2e-7), several times faster, and the same
// bits on every machine and in both forms below, the one-at-a-time form and the four-lane form.
//
// The smaller of |x| and |y| over the larger gives t in [0, 1]; atan(t) = t × P(t²) with P
// of degree 7 fitted to atan(t)/t (error 1.2e-7 before rounding); then the octant is restored
// (π/2 - r when |y| > |x|, π - r when x is negative, the sign of y last). atan2(0, 0) is 0,
// and the signs of zero go as the library's do: atan2(±0, -0) is ±π.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "src/dsp/lanes.h"

namespace bw {

namespace angle_detail {

// P(u) = Σ a[k] u^k, evaluated pairwise (Estrin) so that its latency is three steps, not seven.
// The result is odd in t bit for bit: t and -t give r and -r.
inline constexpr float a0 = 0.999999881996f, a1 = -0.333318126556f, a2 = 0.199669618296f, a3 = -0.140032901847f,
                       a4 = 0.0986886545813f, a5 = -0.0588297531431f, a6 = 0.0237805185972f, a7 = -0.00455979198613f;
inline constexpr float half_pi = 1.5707964f;
inline constexpr float pi = 3.1415927f;

template <class T>
inline T octant_arctangent(T t) {
    const T u = t * t;
    const T u2 = u * u;
    const T u4 = u2 * u2;
    const T p01 = a0 + a1 * u;
    const T p23 = a2 + a3 * u;
    const T p45 = a4 + a5 * u;
    const T p67 = a6 + a7 * u;
    const T p03 = p01 + p23 * u2;
    const T p47 = p45 + p67 * u2;
    return t * p03 + (t * u4) * p47;
}

}  // namespace angle_detail

inline float fast_atan2(float y, float x) {
    using namespace angle_detail;
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    const bool steep = ay > ax;
    const float big = steep ? ay : ax;
    const float small = steep ? ax : ay;
    const float t = small / (big > 0.0f ? big : 1.0f);  // the origin gives 0 / 1
    float r = octant_arctangent(t);
    r = steep ? half_pi - r : r;
    r = std::signbit(x) ? pi - r : r;
    return std::copysign(r, y);
}

inline lanes::Lanes fast_atan2(lanes::Lanes y, lanes::Lanes x) {
    using namespace angle_detail;
    using lanes::Lanes;
    typedef std::int32_t Ints __attribute__((vector_size(16)));
    const Ints sign = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    Ints xi, yi;
    std::memcpy(&xi, &x, sizeof xi);
    std::memcpy(&yi, &y, sizeof yi);
    const Ints axi = xi & ~sign;
    const Ints ayi = yi & ~sign;
    Lanes ax, ay;
    std::memcpy(&ax, &axi, sizeof ax);
    std::memcpy(&ay, &ayi, sizeof ay);
    const Ints steep = ay > ax;
    const Lanes big = steep ? ay : ax;
    const Lanes small = steep ? ax : ay;
    const Lanes zero = {0.0f, 0.0f, 0.0f, 0.0f};
    const Lanes one = {1.0f, 1.0f, 1.0f, 1.0f};
    const Lanes t = small / (big > zero ? big : one);
    Lanes r = octant_arctangent(t);
    r = steep ? half_pi - r : r;
    r = (xi & sign) != 0 ? pi - r : r;
    Ints ri;
    std::memcpy(&ri, &r, sizeof ri);
    ri = (ri & ~sign) | (yi & sign);
    std::memcpy(&r, &ri, sizeof r);
    return r;
}

}  // namespace bw
