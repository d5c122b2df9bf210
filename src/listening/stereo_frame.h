#pragma once
// One frame of radio sound: left and right, full scale ±1, at 48,000 frames a second.
#include <array>

namespace bw {

using StereoFrame = std::array<float, 2>;

}  // namespace bw
