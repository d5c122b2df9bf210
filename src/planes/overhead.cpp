/*
 * Makes the decisions and texts of the overhead window from a PlaneTable, without keeping state of
 * its own. The caller owns the set of announced addresses: announce_new_planes adds to it and
 * keep_announced_in_table trims it to the planes still in the table. Counts cover the whole table,
 * while announcements and the nearest plane go by planes_by_distance, which leaves out planes
 * heard once.
 */
#include "src/planes/overhead.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "src/base/unicode.h"
#include "src/sky/texts.h"

namespace bw {

std::uint32_t clamp_announce_miles(std::uint32_t miles) {
    if (miles == 0) return 1;
    return miles > most_announce_miles ? most_announce_miles : miles;
}

std::uint32_t announce_miles_up(std::uint32_t miles) {
    // The clamp holds the top step: 250 makes 255 and comes back as 250. From 1 the first step is
    // 5.
    return clamp_announce_miles(miles / 5 * 5 + 5);
}

std::uint32_t announce_miles_down(std::uint32_t miles) {
    const std::uint32_t floor5 = miles / 5 * 5;
    // The test for 5 or more keeps the unsigned subtraction from wrapping at 0. 27 gives 25, 25
    // gives 20, and both 5 and 3 give 0, which the clamp raises to 1.
    const std::uint32_t down = floor5 == miles ? (miles >= 5 ? miles - 5 : 0) : floor5;
    return clamp_announce_miles(down);
}

// Checks the form and the 32-bit range, not the 1 to 250 limit: "0" and "900" both parse. A lone
// "+" or a second one is refused.
std::optional<std::uint32_t> parse_announce_miles(std::string_view typed) {
    std::string_view t = trim_white_space(typed);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so the value stays small enough that the next multiplication
        // can't overflow 64 bits.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::string announce_miles_refused_text() {
    return "Type a number of miles from 1 to " + std::to_string(most_announce_miles) + ".";
}

std::string announcing_within_text(std::uint32_t miles) {
    return "Announcing planes within " + std::to_string(miles) + " miles";
}

std::optional<std::string> announce_new_planes(const PlaneTable& table, std::set<std::uint32_t>& announced,
                                               std::uint32_t miles) {
    const double lat = table.home_latitude(), lon = table.home_longitude();
    const double within = static_cast<double>(miles);
    std::string sentence;
    for (const Plane* plane : planes_by_distance(table)) {
        const std::optional<double> away = plane_distance_miles(plane->position, lat, lon);
        if (!away || *away > within) continue;
        // Inserted after the distance test, so a plane first heard far away is still announced
        // when it comes within range. One that leaves and returns is not announced again while its
        // address stays in the set.
        if (!announced.insert(plane->address).second) continue;
        if (!sentence.empty()) sentence += ". ";
        sentence += plane_state_text(*plane, lat, lon);
    }
    if (sentence.empty()) return std::nullopt;
    return sentence;
}

void keep_announced_in_table(std::set<std::uint32_t>& announced, const PlaneTable& table) {
    // A plane that was pruned and is heard again later counts as new and can be announced once
    // more.
    std::erase_if(announced, [&](std::uint32_t address) { return !table.planes().contains(address); });
}

std::string planes_counts_text(const PlaneTable* table) {
    if (!table || table->planes().empty()) return "No planes yet";
    std::size_t with_position = 0;
    for (const auto& [address, plane] : table->planes())
        if (plane.position) ++with_position;
    const std::size_t n = table->planes().size();
    const std::string placed = std::to_string(with_position) + " with a position";
    if (n == 1) return "1 plane, " + placed;
    return std::to_string(n) + " planes, " + placed;
}

std::string planes_status_text(const PlaneTable* table, std::string_view status_word, std::uint64_t message_count) {
    char rate[32];
    // The count must cover one refresh period for this to be a rate: 13 messages over 5 seconds is
    // 2.6, shown as 3.
    std::snprintf(rate, sizeof rate, "%.0f", static_cast<double>(message_count) / planes_refresh_seconds);
    return planes_counts_text(table) + ", " + std::string(status_word) + ", " + rate + " messages a second";
}

std::string nearest_plane_text(const PlaneTable& table) {
    const std::vector<const Plane*> listed = planes_by_distance(table);
    // Planes heard only once are in the table but not listed: there is no nearest plane to say.
    if (listed.empty()) return no_planes_heard_text;
    // When no listed plane has a position, the front one is simply that with the smallest address.
    return plane_state_text(*listed.front(), table.home_latitude(), table.home_longitude());
}

PlanesTraySummary planes_tray_summary(const PlaneTable* table) {
    PlanesTraySummary summary;
    if (!table) return summary;
    // Counts planes heard once too, so the count can be above 0 while nearest stays empty.
    summary.count = table->planes().size();
    const std::vector<const Plane*> listed = planes_by_distance(*table);
    if (listed.empty()) return summary;
    const Plane& nearest = *listed.front();
    if (auto where = plane_position_text(nearest, table->home_latitude(), table->home_longitude()))
        summary.nearest = std::make_pair(plane_flight_text(nearest), std::move(*where));
    return summary;
}

std::string talking_status_text(bool session, std::size_t rows, std::size_t overhead,
                                const std::optional<std::string>& followed_name) {
    std::string status;
    if (!session) {
        status = sky_not_listening_text;
        if (followed_name) status += " Following " + *followed_name;
        return status;
    }
    const std::string split =
        std::to_string(overhead) + " overhead, " + std::to_string(rows - overhead) + " by ACARS only";
    if (rows == 0)
        status = "No planes heard now";
    else if (rows == 1)
        status = "1 plane heard now: " + split;
    else
        status = std::to_string(rows) + " planes heard now: " + split;
    if (followed_name) status += ". Following " + *followed_name;
    return status;
}

}  // namespace bw
