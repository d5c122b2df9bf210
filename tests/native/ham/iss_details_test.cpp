/*
 * Checks the words shown for space station passes: which passes are listed, the one-line row for
 * each, and the longer lines about a single pass. The fixture holds the fake clock at one moment
 * in a zone with no offset, so expected clock times can be read straight off the UTC numbers.
 * Made-up passes are compared with written-out sentences; a pass found from real orbit elements is
 * compared with figures worked out again from the same look angles.
 */
#include "src/ham/iss_details.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "src/base/text.h"
#include "testkit/fake_clock.h"

namespace bw {
namespace {

// Unix seconds of a UTC date and time.
double utc(int year, int month, int day, int hour, int minute = 0) {
    return static_cast<double>(days_from_civil(year, month, day) * 86'400 + hour * 3'600 + minute * 60);
}

// The epoch field 26100.5 is noon UTC on 10 April 2026, more than a year after the fixture's now_,
// so tests that use this orbit pass their own time.
OrbitElements elements() {
    const auto orbit = parse_orbit_elements(
        "1 25544U 98067A   26100.50000000  .00016717  00000-0  30270-3 0  9991\n"
        "2 25544  51.6399 120.0000 0005000  90.0000 270.0000 15.49500000500000\n");
    EXPECT_TRUE(orbit);
    return *orbit;
}

class PassDetails : public ::testing::Test {
protected:
    // Both members are initialized before this body runs, so now_ is ready here although it is
    // declared after clock_.
    PassDetails() {
        clock_->set_zone([](WallTime) { return std::int64_t{0}; });
        clock_->set_wall_time(WallTime(std::chrono::seconds(static_cast<std::int64_t>(now_))));
    }
    testkit::ScopedFakeClock clock_;
    double now_ = utc(2025, 3, 10, 15);  // a Monday afternoon, UTC the local time
};

TEST_F(PassDetails, ListedPassesAreThoseStillToComeOrUpAtTenDegreesOrMore) {
    // The fields are rise, set, time of the highest point, its elevation, then the rise and set
    // azimuths. This pass set 300 seconds ago, so its 50 degrees don't keep it.
    const IssPass over{now_ - 900, now_ - 300, now_ - 600, 50, 10, 100};
    const IssPass up_now{now_ - 60, now_ + 240, now_ + 90, 30, 200, 40};
    const IssPass low{now_ + 3'600, now_ + 3'900, now_ + 3'750, 9.9, 0, 90};
    // Exactly 10 degrees is still listed, while the 9.9 above is not. It lasts 360 seconds, hence
    // 6 minutes.
    const IssPass later{now_ + 7'200, now_ + 7'560, now_ + 7'380, 10, 318, 135};
    const auto listed = passes_to_list({over, up_now, low, later}, now_);
    EXPECT_EQ(listed, (std::vector<IssPass>{up_now, later}));
    // With passes to show, the sentence is ignored; it only takes the place of an empty list, as
    // the last check shows.
    EXPECT_EQ(pass_list_rows(listed, std::string("stale sentence"), 0, now_),
              (std::vector<std::string>{
                  "Today at 2:59 PM, 5 minutes, highest 30 degrees, from the south to the northeast",
                  "Today at 5:00 PM, 6 minutes, highest 10 degrees, from the northwest to the southeast"}));
    EXPECT_EQ(pass_list_rows({}, std::nullopt, 0, now_), std::vector<std::string>{"Working out the passes..."});
    EXPECT_EQ(pass_list_rows({}, std::string(pass_place_missing_text), 0, now_),
              std::vector<std::string>{pass_place_missing_text});
}

TEST_F(PassDetails, FourTimeLinesAndWithAnOrbitTheDistanceTheShiftAndItsAge) {
    const OrbitElements orbit = elements();
    const HomeLocation place{40.44, -79.99};
    // A real pass of these elements, and one made up for the example's times and directions.
    const auto passes = find_passes(orbit, place.latitude, place.longitude, orbit.epoch, 24.0);
    ASSERT_FALSE(passes.empty());
    const double tomorrow = utc(2025, 3, 11, 6, 12);
    // 366 seconds from 6:12 ends at 6:18:06, shown as 6:18 and 6 minutes; 47.2 and 318.4 degrees
    // become 47 and 318.
    const IssPass made_up{tomorrow, tomorrow + 366, tomorrow + 180, 47.2, 318.4, 135};
    EXPECT_EQ(pass_details_lines(made_up, std::nullopt, place, 0, now_),
              (std::vector<std::string>{"Comes up tomorrow at 6:12 AM, in the northwest (318 degrees).",
                                        "Highest tomorrow at 6:15 AM, 47 degrees above the horizon.",
                                        "Goes down tomorrow at 6:18 AM, in the southeast (135 degrees).",
                                        "In view for 6 minutes."}));

    const IssPass& pass = passes.front();
    const double then = pass.rise - 600;
    const auto lines = pass_details_lines(pass, orbit, place, 0, then);
    // The four time lines, then the distance, the shift and the age of the orbit.
    ASSERT_EQ(lines.size(), 7u);
    const auto look = look_angles(orbit, place.latitude, place.longitude, pass.highest_time);
    ASSERT_TRUE(look);
    const long long miles = std::llround(look->range * 0.621371);
    ASSERT_GT(miles, 0);
    EXPECT_EQ(lines[4], "At its highest it's " + grouped_number_text(miles) + " miles from you.");
    EXPECT_NE(lines[5].find("Its 437.55 MHz signal is shifted about "), std::string::npos) << lines[5];
    EXPECT_NE(lines[5].find(" kHz up as it comes and "), std::string::npos) << lines[5];
    EXPECT_NE(lines[5].find(" kHz down as it goes; listening for pictures follows that by itself."), std::string::npos);
    EXPECT_EQ(lines[6],
              "The orbit is from CelesTrak, " + decimal_text((then - orbit.epoch) / 86'400.0, 1) + " days old.");
    // Seen from far away the station is above 999 miles off: the distance has its comma.
    const HomeLocation far{-40.0, 100.0};
    // This place is almost exactly opposite the first one on the globe, so the range is about the
    // Earth's diameter.
    const auto far_line = pass_details_lines(pass, orbit, far, 0, then)[4];
    EXPECT_NE(far_line.find(","), std::string::npos) << far_line;
}

}  // namespace
}  // namespace bw
