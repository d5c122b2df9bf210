#pragma once
// What the planes job knows of each aircraft it hears, by address: built up from accepted Mode S
// frames (and, beside them, from the 978 MHz reports), with positions decoded from their compact
// position codes and measured from the home point, quiet planes pruned, and the planes listed
// closest first. Times are seconds on the planes window's clock.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/base/geo.h"
#include "src/planes/adsb/modes.h"
#include "src/sky/plane.h"

namespace bw {

class PlaneTable {
public:
    PlaneTable(double home_latitude, double home_longitude);

    double home_latitude() const { return home_latitude_; }
    double home_longitude() const { return home_longitude_; }
    const std::map<std::uint32_t, Plane>& planes() const { return planes_; }
    std::map<std::uint32_t, Plane>& planes() { return planes_; }

    // The steps every frame or report takes first: the plane of the address, made with nothing
    // known when it is new (first heard now, no messages), then heard now with one message more.
    Plane& heard(std::uint32_t address, double now);

    // A position for this plane when it lies less than 300 miles from home.
    bool near_home(const LatLon& position) const;

private:
    friend void apply_adsb_frame(PlaneTable& table, const ModeSFrame& frame, double now);
    friend void prune_planes(PlaneTable& table, double now, double longest_silence);

    // The latest even and odd position codes of a plane that has no position yet.
    struct PositionCodes {
        std::uint32_t latitude_code = 0, longitude_code = 0;
        double heard = 0.0;
    };
    struct PendingPositions {
        std::optional<PositionCodes> even, odd;
    };

    double home_latitude_;
    double home_longitude_;
    std::map<std::uint32_t, Plane> planes_;
    std::map<std::uint32_t, PendingPositions> pending_;
};

// Applies one accepted frame: the plane is found or made, counts it, and takes the call sign,
// altitude, position or velocity that it carries.
void apply_adsb_frame(PlaneTable& table, const ModeSFrame& frame, double now);

// Removes every plane last heard more than `longest_silence` seconds before now (exactly that
// long stays).
void prune_planes(PlaneTable& table, double now, double longest_silence);

// The planes heard more than once, closest to the home point first, planes without a position
// last, equal distances by address, the smaller first.
std::vector<const Plane*> planes_by_distance(const PlaneTable& table);

// Miles from the point to the plane, none without a position.
std::optional<double> plane_distance_miles(const std::optional<LatLon>& position, double latitude, double longitude);

// Compact position reporting of airborne positions (17-bit codes).

// The number of longitude zones at a latitude: 59 at the equator down to 1 above 87 degrees.
int cpr_nl(double latitude);

// One even (odd = false) or odd position decoded against a reference point within half a zone
// of it, its longitude folded into -180..180; nothing when the codes put it beyond a pole (as
// they can for a reference near one).
std::optional<LatLon> cpr_local_decode(bool odd, std::uint32_t latitude_code, std::uint32_t longitude_code,
                                       double reference_latitude, double reference_longitude);

// An even and an odd position of one plane decoded together, the position of the newer one;
// nothing when their latitudes fall in different longitude zone counts or off the globe.
std::optional<LatLon> cpr_global_decode(std::uint32_t even_latitude_code, std::uint32_t even_longitude_code,
                                        std::uint32_t odd_latitude_code, std::uint32_t odd_longitude_code,
                                        bool odd_is_newer);

}  // namespace bw
