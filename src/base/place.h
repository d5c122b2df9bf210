#pragma once
// The user's place, which the planes, weather and ham code measure distances from.

namespace bw {

// The user's place in degrees: latitude north positive (at most 90 either way), longitude east
// positive (at most 180 either way).
struct HomeLocation {
    double latitude;
    double longitude;

    bool operator==(const HomeLocation&) const = default;
};

}  // namespace bw
