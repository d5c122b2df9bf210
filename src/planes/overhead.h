#pragma once
// What the Planes overhead window decides apart from its controls: the planes it announces by
// itself, the announce distance and its Up and Down steps, the status line, the nearest plane of
// Ctrl+S and the tray's summary. The window calls these from its handlers on the UI thread.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/planes/adsb/plane_table.h"

namespace bw {

inline constexpr std::uint32_t most_announce_miles = 250;
inline constexpr double planes_refresh_seconds = 5.0;
// A plane unheard for longer is dropped at the next refresh.
inline constexpr double plane_silence_seconds = 60.0;

// 0 becomes 1, more than 250 becomes 250.
std::uint32_t clamp_announce_miles(std::uint32_t miles);
// Up: the setting rounded down to a multiple of 5, plus 5 (27 and 25 give 30).
std::uint32_t announce_miles_up(std::uint32_t miles);
// Down: rounded down to a multiple of 5, or 5 less when it is one already; 1 instead of 0.
std::uint32_t announce_miles_down(std::uint32_t miles);
// The typed distance, trimmed: an optional "+" and digits that fit 32 bits; none otherwise.
std::optional<std::uint32_t> parse_announce_miles(std::string_view typed);
// "Type a number of miles from 1 to 250."
std::string announce_miles_refused_text();
// "Announcing planes within {} miles"
std::string announcing_within_text(std::uint32_t miles);

// The planes newly within `miles` of home, nearest first, each added to `announced`; the one
// sentence that speaks them ("{}. {}"), none when there is none.
std::optional<std::string> announce_new_planes(const PlaneTable& table, std::set<std::uint32_t>& announced,
                                               std::uint32_t miles);
// Forgets the announced planes no longer in the table.
void keep_announced_in_table(std::set<std::uint32_t>& announced, const PlaneTable& table);

// "No planes yet", "1 plane, {} with a position", "{} planes, {} with a position".
std::string planes_counts_text(const PlaneTable* table);
// "{counts}, {status word}, {} messages a second", the rate over the 5-second refresh.
std::string planes_status_text(const PlaneTable* table, std::string_view status_word, std::uint64_t message_count);

// Ctrl+S: the state of the nearest plane listed, or "No planes heard yet." when none is listed.
std::string nearest_plane_text(const PlaneTable& table);
inline constexpr const char* no_planes_heard_text = "No planes heard yet.";

// The tray: the planes in the table and, when the nearest listed plane has a position, its name
// and its distance text.
struct PlanesTraySummary {
    std::uint64_t count = 0;
    std::optional<std::pair<std::string, std::string>> nearest;
    bool operator==(const PlanesTraySummary&) const = default;
};
PlanesTraySummary planes_tray_summary(const PlaneTable* table);

// The Talking planes list's status: "No planes heard now", "1 plane heard now: {} overhead, {} by
// ACARS only", "{} planes heard now: ..."; without a session the not-listening sentence; then
// ". Following {}" with the followed plane's name (after the sentence's own full stop, " Following {}").
std::string talking_status_text(bool session, std::size_t rows, std::size_t overhead,
                                const std::optional<std::string>& followed_name);
inline constexpr const char* sky_not_listening_text =
    "Planes and ACARS aren't listening now. Open Planes overhead with Ctrl+J or ACARS messages with Ctrl+Shift+J.";

}  // namespace bw
