#pragma once
// The Weather alerts heard list: every alert that reaches the main window from the internet or
// the weather radio, newest first, with its source, what was done with it and the local time. It
// lives only in memory and holds at most 500 entries.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/clock.h"

namespace bw {

// What was done with an alert.
enum class HeardStatus : std::uint8_t { Spoken = 0, QuietNotChecked = 1, AlreadySaid = 2 };

inline constexpr std::size_t alerts_heard_limit = 500;
inline constexpr const char* no_alerts_heard_text = "No weather alerts heard yet.";
inline constexpr const char* alerts_heard_failed = "The weather alerts heard window couldn't be opened.";

// "spoken", "quiet, not checked", "already said".
std::string_view heard_status_word(HeardStatus status);

// "{alert}, {source}, {status word}, {3:05 PM}." at the local time given.
std::string alert_heard_entry(std::string_view alert, std::string_view source, HeardStatus status,
                              const LocalTime& now);

// Puts the entry first, dropping the oldest beyond the 500th.
void add_alert_heard_entry(std::vector<std::string>& entries, std::string entry);

// The row to select once a new entry went in at the top of the refilled list of `rows` rows: the
// one below the row selected before (-1 none), at most the last; the first with none selected.
int row_after_new_entry(int selected_before, std::size_t rows);

}  // namespace bw
