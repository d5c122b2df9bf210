#pragma once
// Planes flying through a scene without end: each sends its messages every `every` seconds, on
// 1090 MHz as Mode S extended squitters (an airborne position, even and odd in turn, a velocity
// and an identification) or on 978 MHz as one long UAT frame (state vector and call sign), from
// where it is then: it flies from its starting point at its speed and heading and climbs at its
// rate. Nothing is kept between renders, so every receiver, whenever it tunes in, hears the same
// plane at the same time.
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/modes_signals.h"
#include "testkit/scene.h"
#include "testkit/uat_signals.h"

namespace bw::testkit {

struct FlyingPlane {
    bool on_978 = false;  // UAT on 978 MHz, else Mode S on 1090 MHz
    std::uint32_t address = 0;
    double latitude = 0.0, longitude = 0.0;  // degrees at scene time 0
    int altitude_feet = 5'000;
    std::string call_sign;  // none sent when empty
    double knots = 0.0;     // ground speed
    double heading = 0.0;   // degrees from true north
    int climb_feet_a_minute = 0;
    double every = 0.5;  // seconds between its messages
    float level = 0.3f;  // carrier amplitude, full scale 1

    bool operator==(const FlyingPlane&) const = default;
};

struct PlaneWhere {
    double latitude = 0.0, longitude = 0.0;
    int altitude_feet = 0;
};
// Where the plane is `seconds` into the scene.
PlaneWhere plane_at(const FlyingPlane& plane, double seconds);

// The Mode S frames the plane sends at that time: its position (the odd one when `odd`), its
// velocity and, with a call sign, its identification.
std::vector<ModeSBytes> plane_modes_frames(const FlyingPlane& plane, double seconds, bool odd);
// The UAT frame, with its parity, that the plane sends at that time.
UatBytes plane_uat_frame(const FlyingPlane& plane, double seconds);

class PlaneEmitter final : public Emitter {
public:
    // `seed` varies the carrier phase and offset of each send and the plane's first send time.
    PlaneEmitter(FlyingPlane plane, std::uint32_t seed);
    void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) override;
    bool heard(double centre_hz, double rate) const override;

private:
    double send_time(std::uint64_t n) const;

    FlyingPlane plane_;
    std::uint64_t seed_;
    double hz_;
    double first_;    // seconds to the first send
    double longest_;  // seconds on the air of one send
};

}  // namespace bw::testkit
