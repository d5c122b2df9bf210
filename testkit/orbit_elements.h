#pragma once
// The space station's two-line elements as the orbit service gives them, with an epoch of the
// test's choosing: the name line, line 1 with its checksum, line 2, each ending in CR LF.
#include <cstdint>
#include <cstdio>
#include <string>

#include "src/base/clock.h"
#include "testkit/fake_clock.h"

namespace bw::testkit {

inline std::string station_elements_text(double epoch_unix) {
    const LocalTime day = calendar_of_seconds(static_cast<std::int64_t>(epoch_unix));
    const double day_of_year =
        static_cast<double>(days_from_civil(day.year, day.month, day.day) - days_from_civil(day.year, 1, 1) + 1) +
        static_cast<double>(day.hour * 3'600 + day.minute * 60 + day.second) / 86'400.0;
    char field[32];
    std::snprintf(field, sizeof field, "%02d%012.8f", day.year % 100, day_of_year);
    std::string line1 = std::string("1 25544U 98067A   ") + field + "  .00016717  00000-0  30270-3 0  999";
    int sum = 0;
    for (char c : line1) sum += (c >= '0' && c <= '9') ? c - '0' : (c == '-' ? 1 : 0);
    line1 += static_cast<char>('0' + sum % 10);
    return "ISS (ZARYA)\r\n" + line1 + "\r\n2 25544  51.6399 120.0000 0005000  90.0000 270.0000 15.49500000500000\r\n";
}

}  // namespace bw::testkit
