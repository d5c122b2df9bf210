#pragma once
// What the ACARS messages window shows, apart from the window itself: its items (newest first,
// at most 500) and the row map that names each row's item, the row and details texts, the status
// line, the tray's summary, and how a refill chooses the rows and the selection.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/acars/acars/demod.h"

namespace bw {

// One message in the list: the local time the window took it ("3:07 PM"), the message and its
// plain words.
struct AcarsListItem {
    std::string heard;
    AcarsMessage message;
    std::string words;
};

inline constexpr std::size_t ACARS_MOST_ITEMS = 500;

inline constexpr const char* acars_no_messages_text = "No messages in the list yet.";
inline constexpr const char* acars_no_plane_text = "That message doesn't say which plane it's from.";

// The items, newest first, and for each row of the list from the top the index of its item.
struct AcarsList {
    std::vector<AcarsListItem> items;
    std::vector<std::size_t> row_map;
};

// The item goes on top; the items beyond 500 go; each row still names its item.
void insert_acars_item(AcarsList& list, AcarsListItem item);

// What a refill shows: the rows' texts, the new row map, and the row of the item that was
// selected when it is still shown (none: the first row, or none without rows).
struct AcarsRefill {
    std::vector<std::string> rows;
    std::vector<std::size_t> row_map;
    std::optional<std::size_t> chosen_row;
};
AcarsRefill plan_acars_refill(const AcarsList& list, std::optional<std::size_t> selected_row, bool show_pings);

// The selected row's item; none without a selection or for a row that names no item.
const AcarsListItem* acars_item_at_row(const AcarsList& list, std::optional<std::size_t> row);

// "{heard}, {flight, tail, from the plane or from the ground}: {words}".
std::string acars_row_text(std::string_view heard, const AcarsMessage& message, std::string_view words);
// The details box's lines, joined with CR LF.
std::string acars_details_text(const AcarsListItem& item);
// "No messages yet", "1 message", "{} messages".
std::string acars_count_text(std::size_t items);
// "{count}, {listening}" and ", {followed}" when a plane is followed.
std::string acars_status_text(std::size_t items, std::string_view listening,
                              const std::optional<std::string>& followed);
// "listening on 6 channels".
std::string acars_listening_text();

// The tray's summary: the number of items and the newest's sender (its flight, else its tail
// number without white space and dots at either end), none when it names neither.
struct AcarsTraySummary {
    std::uint64_t messages = 0;
    std::optional<std::string> newest_sender;
    bool operator==(const AcarsTraySummary&) const = default;
};
AcarsTraySummary acars_tray_summary(const AcarsList& list);

}  // namespace bw
