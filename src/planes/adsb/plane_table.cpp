/*
 * Keeps one record per aircraft address, built from decoded ADS-B frames, and prunes and lists
 * those records. For a frame, heard finds or makes the plane, then the handler for the message
 * kind updates it. Position codes repeat from zone to zone, so a plane's first position needs an
 * even and an odd frame, paired through pending_, and later ones are decoded against its last
 * position. planes_ and pending_ share the address as key, so pruning clears both.
 */
#include "src/planes/adsb/plane_table.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <numbers>
#include <variant>

#include "src/base/geo.h"
#include "src/planes/adsb/messages.h"

namespace bw {

namespace {

constexpr double nearest_miles_taken = 300.0;
// An even and an odd frame further apart than this may belong to positions too far apart to
// decode together.
constexpr double pair_seconds = 10.0;
constexpr double cpr_scale = 131'072.0;  // 2^17
constexpr double radians_a_degree = 0.017453292519943295;
constexpr double one_less_cos_of_a_zone = 0.00547810463172671;  // 1 - cos(pi / 30)

// Floored remainder, never negative for a positive b: mod(-7, 60) is 53, where std::fmod gives -7.
double mod(double a, double b) {
    return a - b * std::floor(a / b);
}

template <class... F>
struct Visitor : F... {
    using F::operator()...;
};

double order_key(const Plane& plane, double home_latitude, double home_longitude) {
    const auto miles = plane_distance_miles(plane.position, home_latitude, home_longitude);
    return miles ? *miles : std::numeric_limits<double>::max();
}

// std::strong_order ranks even a NaN key, so the sort has a consistent order whatever the
// distances are; the address settles equal keys.
bool key_before(double key_a, std::uint32_t address_a, double key_b, std::uint32_t address_b) {
    const auto c = std::strong_order(key_a, key_b);
    if (c != 0) return c < 0;
    return address_a < address_b;
}

}  // namespace

PlaneTable::PlaneTable(double home_latitude, double home_longitude)
    : home_latitude_(home_latitude), home_longitude_(home_longitude) {}

Plane& PlaneTable::heard(std::uint32_t address, double now) {
    auto [it, made] = planes_.try_emplace(address);
    Plane& plane = it->second;
    if (made) {
        plane.address = address;
        plane.first_heard = now;
    }
    plane.last_heard = now;
    ++plane.messages;
    return plane;
}

bool PlaneTable::near_home(const LatLon& position) const {
    const auto miles =
        distance_and_bearing(home_latitude_, home_longitude_, position.latitude, position.longitude).miles;
    return miles < nearest_miles_taken;
}

void apply_adsb_frame(PlaneTable& table, const ModeSFrame& frame, double now) {
    const AdsbMessage message = decode_adsb_message(frame);
    Plane& plane = table.heard(message.address, now);
    std::visit(Visitor{
                   [&](const AdsbIdentification& id) {
                       if (!id.call_sign.empty()) plane.call_sign = id.call_sign;
                   },
                   [&](const AdsbPosition& p) {
                       if (p.altitude) plane.altitude = p.altitude;
                       if (plane.position) {
                           const auto local = cpr_local_decode(p.odd, p.latitude_code, p.longitude_code,
                                                               plane.position->latitude, plane.position->longitude);
                           // A refused decode leaves the last position in place, and that stays
                           // the reference for the next frame.
                           if (local && table.near_home(*local)) plane.position = *local;
                           return;
                       }
                       // A first position decoded against the home point alone lands a whole zone
                       // off for a plane more than half a zone (about 207 miles) away, and every
                       // later position would follow it; so it comes from an even and an odd
                       // frame decoded together.
                       auto& pending = table.pending_[message.address];
                       (p.odd ? pending.odd : pending.even) =
                           PlaneTable::PositionCodes{p.latitude_code, p.longitude_code, now};
                       const auto& other = p.odd ? pending.even : pending.odd;
                       // Written as a negated <= so that a NaN time difference is refused too.
                       // Exactly 10 seconds apart still pairs.
                       if (!other || !(std::fabs(now - other->heard) <= pair_seconds)) return;
                       const auto& even = *pending.even;
                       const auto& odd = *pending.odd;
                       const auto global = cpr_global_decode(even.latitude_code, even.longitude_code, odd.latitude_code,
                                                             odd.longitude_code, p.odd);
                       if (global && table.near_home(*global)) {
                           plane.position = *global;
                           // From here on the branch above handles this plane, so its codes are no
                           // longer needed. The erase leaves the reference `pending` dangling.
                           // When the decode is refused, both codes stay for the next frame to
                           // pair with.
                           table.pending_.erase(message.address);
                       }
                   },
                   [&](const AdsbVelocity& v) {
                       plane.speed = v.speed;
                       plane.heading = v.heading;
                       plane.climb = v.climb;
                   },
                   [](const AdsbOther&) {},
               },
               message.kind);
}

void prune_planes(PlaneTable& table, double now, double longest_silence) {
    for (auto it = table.planes_.begin(); it != table.planes_.end();) {
        // A difference that is not a number goes too.
        if (now - it->second.last_heard <= longest_silence) {
            ++it;
            continue;
        }
        // Must come before the erase below, which invalidates `it`. Codes left behind could pair
        // with a frame of the same address if it is heard again.
        table.pending_.erase(it->first);
        it = table.planes_.erase(it);
    }
}

// The pointers lead into the table's map: adding planes leaves them valid, but pruning a plane
// ends its pointer.
std::vector<const Plane*> planes_by_distance(const PlaneTable& table) {
    struct Keyed {
        double key;
        const Plane* plane;
    };
    std::vector<Keyed> keyed;
    for (const auto& [address, plane] : table.planes()) {
        if (plane.messages > 1)
            keyed.push_back({order_key(plane, table.home_latitude(), table.home_longitude()), &plane});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return key_before(a.key, a.plane->address, b.key, b.plane->address);
    });
    std::vector<const Plane*> out;
    out.reserve(keyed.size());
    for (const auto& k : keyed) out.push_back(k.plane);
    return out;
}

std::optional<double> plane_distance_miles(const std::optional<LatLon>& position, double latitude, double longitude) {
    if (!position) return std::nullopt;
    return distance_and_bearing(latitude, longitude, position->latitude, position->longitude).miles;
}

int cpr_nl(double latitude) {
    const double a = std::fabs(latitude);
    // At the equator the formula comes to 2 pi / (pi / 30) = 60, one zone too many, so 59 is given
    // directly. At 45 degrees it gives about 42.4, hence 42.
    if (a < 1e-9) return 59;
    if (std::fabs(a - 87.0) < 1e-9) return 2;
    // Closer to the pole the argument of acos falls below -1 and the result would be NaN, which
    // can't be cast to int.
    if (a > 87.0) return 1;
    const double c = std::cos(a * radians_a_degree);
    return static_cast<int>(std::floor(2.0 * std::numbers::pi / std::acos(1.0 - one_less_cos_of_a_zone / (c * c))));
}

std::optional<LatLon> cpr_local_decode(bool odd, std::uint32_t latitude_code, std::uint32_t longitude_code,
                                       double reference_latitude, double reference_longitude) {
    const double i = odd ? 1.0 : 0.0;
    const double y = latitude_code / cpr_scale;
    const double x = longitude_code / cpr_scale;
    const double dlat = 360.0 / (60.0 - i);
    const double zone_lat = std::floor(reference_latitude / dlat);
    // The floor term is -1, 0 or 1 and picks the zone that puts the result nearest the reference.
    // With an even code, reference 35.9 and y = 0.1, zone_lat is 5 and the term is floor(0.983 -
    // 0.1 + 0.5) = 1, giving 6 × 6.1 = 36.6 rather than 30.6.
    const double latitude = dlat * (zone_lat + std::floor((reference_latitude - dlat * zone_lat) / dlat - y + 0.5) + y);
    // The zone count comes from the latitude just decoded, not from the reference. The minimum of
    // 1 avoids a division by zero for an odd frame where cpr_nl is 1.
    const double dlon = 360.0 / std::max(cpr_nl(latitude) - i, 1.0);
    const double zone_lon = std::floor(reference_longitude / dlon);
    const double longitude =
        dlon * (zone_lon + std::floor((reference_longitude - dlon * zone_lon) / dlon - x + 0.5) + x);
    return earth_position(latitude, longitude);
}

std::optional<LatLon> cpr_global_decode(std::uint32_t even_latitude_code, std::uint32_t even_longitude_code,
                                        std::uint32_t odd_latitude_code, std::uint32_t odd_longitude_code,
                                        bool odd_is_newer) {
    const double y0 = even_latitude_code / cpr_scale, y1 = odd_latitude_code / cpr_scale;
    const double x0 = even_longitude_code / cpr_scale, x1 = odd_longitude_code / cpr_scale;
    // The latitude zone index that both codes agree on.
    const double j = std::floor(59.0 * y0 - 60.0 * y1 + 0.5);
    // At latitude -40, y0 is 0.3333 and y1 is 0.4444, so j is -7 and mod makes it 53. lat0 is then
    // 6 × 53.3333 = 320, which the fold below turns into -40.
    double lat0 = 360.0 / 60.0 * (mod(j, 60.0) + y0);
    double lat1 = 360.0 / 59.0 * (mod(j, 59.0) + y1);
    if (lat0 >= 270.0) lat0 -= 360.0;
    if (lat1 >= 270.0) lat1 -= 360.0;
    if (std::fabs(lat0) > 90.0 || std::fabs(lat1) > 90.0) return std::nullopt;
    const int nl = cpr_nl(lat0);
    // The longitude step below needs one zone count for both frames; across a boundary the two
    // codes divide the circle differently.
    if (nl != cpr_nl(lat1)) return std::nullopt;
    const double i = odd_is_newer ? 1.0 : 0.0;
    const double zones = std::max(nl - i, 1.0);
    // The longitude zone index, found as j was. At latitude 40 and longitude 20, nl is 45, x0 is
    // 0.5 and x1 is 0.4444, so m = floor(22 - 20 + 0.5) = 2, and the even frame gives 8 × 2.5 =
    // 20.
    const double m = std::floor(x0 * (nl - 1) - x1 * nl + 0.5);
    const double longitude = 360.0 / zones * (mod(m, zones) + (odd_is_newer ? x1 : x0));
    return earth_position(odd_is_newer ? lat1 : lat0, longitude);
}

}  // namespace bw
