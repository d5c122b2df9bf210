/*
 * Keeps the received messages newest first and makes the texts shown for them. The rows on show
 * can be fewer than the items, so row_map leads from a row to its item; insert_acars_item keeps it
 * pointing at the same items until plan_acars_refill works out new rows. The remaining functions
 * build the row, details, status and tray texts without changing the list.
 */
#include "src/acars/acars_list.h"

#include <algorithm>
#include <utility>

#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/sky/planelog.h"
#include "src/sky/skysession/session.h"

namespace bw {

namespace {

// The text's lines with CR LF ends: a lone LF, a lone CR or a CR LF each make one line break.
std::string crlf_lines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            // A CR LF pair is taken as one break, while LF CR counts as two: "a\r\nb\nc" gives
            // three lines.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::string_view trim_dots_and_white_space(std::string_view text) {
    const auto dropped = [](char c) { return c == '.' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && dropped(text.front())) text.remove_prefix(1);
    while (!text.empty() && dropped(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

void insert_acars_item(AcarsList& list, AcarsListItem item) {
    list.items.insert(list.items.begin(), std::move(item));
    if (list.items.size() > ACARS_MOST_ITEMS) list.items.resize(ACARS_MOST_ITEMS);
    // The new item pushes every older one back by one place, so the mapped indices must follow.
    // The new item has no row until the next refill, and an index whose item was cut off at the
    // limit now points past the end.
    for (std::size_t& index : list.row_map) ++index;
}

const AcarsListItem* acars_item_at_row(const AcarsList& list, std::optional<std::size_t> row) {
    if (!row || *row >= list.row_map.size()) return nullptr;
    const std::size_t index = list.row_map[*row];
    // The row may still be mapped to an item dropped at the limit, so the index is checked too.
    return index < list.items.size() ? &list.items[index] : nullptr;
}

// Changes nothing in the list; the new rows and their map are handed back together, and one must
// not be used without the other. The selection is remembered as an item index, because row numbers
// shift when messages arrive or pings are hidden.
AcarsRefill plan_acars_refill(const AcarsList& list, std::optional<std::size_t> selected_row, bool show_pings) {
    std::optional<std::size_t> remembered;
    if (selected_row && *selected_row < list.row_map.size() && list.row_map[*selected_row] < list.items.size())
        remembered = list.row_map[*selected_row];
    AcarsRefill refill;
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        const AcarsListItem& item = list.items[i];
        if (!show_pings && acars_is_ping(item.message)) continue;
        // Taken before the row is added, the count is that row's own number. If the selected item
        // is a hidden ping, this is never reached and no row is chosen.
        if (remembered == i) refill.chosen_row = refill.rows.size();
        refill.rows.push_back(acars_row_text(item.heard, item.message, item.words));
        refill.row_map.push_back(i);
    }
    return refill;
}

// Empty fields are left out along with their commas: "14:05, XY12, N123, from the plane: " and
// then the words, or "14:05, from the ground: " when neither flight nor tail is known.
std::string acars_row_text(std::string_view heard, const AcarsMessage& message, std::string_view words) {
    std::vector<std::string> parts;
    if (!message.flight.empty()) parts.push_back(message.flight);
    if (!message.tail.empty()) parts.push_back(message.tail);
    parts.emplace_back(message.from_plane ? "from the plane" : "from the ground");
    return std::string(heard) + ", " + join_texts(parts, ", ") + ": " + std::string(words);
}

std::string acars_details_text(const AcarsListItem& item) {
    const AcarsMessage& m = item.message;
    std::vector<std::string> lines;
    lines.push_back("In plain words: " + item.words);
    lines.push_back("Heard at " + item.heard + " on " + mhz_text(m.frequency) + " MHz");
    lines.emplace_back(m.from_plane ? "From the plane" : "From the ground to the plane");
    if (!m.flight.empty()) lines.push_back("Flight: " + m.flight);
    lines.push_back(m.tail.empty() ? std::string("Tail number: not sent") : "Tail number: " + m.tail);
    lines.push_back("Kind of message: " + acars_label_kind(m.label) + " (label " + acars_label_text(m.label) + ")");
    if (!m.message_number.empty()) lines.push_back("Message number: " + m.message_number);
    if (m.more_parts) lines.emplace_back("More parts of this message follow");
    // An empty entry, which the joining turns into a blank line before the message text.
    lines.emplace_back();
    lines.push_back(acars_is_ping(m) ? std::string("No text (a ping)") : "As sent:\r\n" + crlf_lines(m.text));
    return join_texts(lines, "\r\n");
}

std::string acars_count_text(std::size_t items) {
    if (items == 0) return "No messages yet";
    if (items == 1) return "1 message";
    return std::to_string(items) + " messages";
}

std::string acars_status_text(std::size_t items, std::string_view listening,
                              const std::optional<std::string>& followed) {
    // For two items this gives "2 messages, listening on 6 channels", with the followed text added
    // after another comma if there is one.
    std::string text = acars_count_text(items) + ", " + std::string(listening);
    if (followed) text += ", " + *followed;
    return text;
}

std::string acars_listening_text() {
    return "listening on " + std::to_string(ACARS_CHANNELS_HZ.size()) + " channels";
}

AcarsTraySummary acars_tray_summary(const AcarsList& list) {
    AcarsTraySummary summary;
    summary.messages = list.items.size();
    if (list.items.empty()) return summary;
    // New items go in at the front, so the first is the newest. The flight is preferred to the
    // tail number, and with neither the sender keeps its default.
    const AcarsMessage& newest = list.items.front().message;
    const std::string_view flight = trim_white_space(newest.flight);
    const std::string_view tail = trim_dots_and_white_space(newest.tail);
    if (!flight.empty())
        summary.newest_sender = std::string(flight);
    else if (!tail.empty())
        summary.newest_sender = std::string(tail);
    return summary;
}

}  // namespace bw
