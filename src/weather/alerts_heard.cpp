/*
 * Builds the text of a heard alert, keeps the list of them newest first and capped, and works out
 * which row to select after a refill.
 */
#include "src/weather/alerts_heard.h"

#include <algorithm>

#include "src/base/text.h"

namespace bw {

std::string_view heard_status_word(HeardStatus status) {
    switch (status) {
        case HeardStatus::Spoken:
            return "spoken";
        case HeardStatus::QuietNotChecked:
            return "quiet, not checked";
        case HeardStatus::AlreadySaid:
            return "already said";
    }
    // Reached only by a value outside the three named ones.
    return "spoken";
}

std::string alert_heard_entry(std::string_view alert, std::string_view source, HeardStatus status,
                              const LocalTime& now) {
    std::string entry(alert);
    entry += ", ";
    entry += source;
    entry += ", ";
    entry += heard_status_word(status);
    entry += ", ";
    entry += twelve_hour_text(now.hour, now.minute);
    entry += ".";
    return entry;
}

void add_alert_heard_entry(std::vector<std::string>& entries, std::string entry) {
    entries.insert(entries.begin(), std::move(entry));
    if (entries.size() > alerts_heard_limit) entries.resize(alerts_heard_limit);
}

int row_after_new_entry(int selected_before, std::size_t rows) {
    if (rows == 0) return -1;
    if (selected_before < 0) return 0;
    // Widened first so that adding 1 can't overflow an int. In a full list of 500 with row 499
    // selected, below is 500 and the result stays 499.
    const long long below = static_cast<long long>(selected_before) + 1;
    return static_cast<int>(std::min<long long>(below, static_cast<long long>(rows) - 1));
}

}  // namespace bw
