#include "src/base/calendar.h"

#include <chrono>

namespace bw {

LocalTime utc_calendar(WallTime t) {
    using namespace std::chrono;
    const auto day = floor<days>(t);
    const year_month_day date{day};
    const auto in_day = duration_cast<seconds>(t - day).count();
    LocalTime out;
    out.year = static_cast<int>(date.year());
    out.month = static_cast<int>(static_cast<unsigned>(date.month()));
    out.day = static_cast<int>(static_cast<unsigned>(date.day()));
    out.hour = static_cast<int>(in_day / 3600);
    out.minute = static_cast<int>(in_day / 60 % 60);
    out.second = static_cast<int>(in_day % 60);
    out.weekday = static_cast<int>(weekday{day}.c_encoding());
    return out;
}

}  // namespace bw
