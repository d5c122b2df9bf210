/*
 * Feeds hand-made frames to update_balloon_track one after another and checks the events it
 * returns and the state it leaves in the Balloon. That state carries over between calls (last
 * position, greatest height, burst flag, gathered calibration), so the order of updates within a
 * test matters. The last group of tests checks the sentences made from that state; most set the
 * Balloon's fields directly instead of sending frames.
 */
#include "src/sensors/sonde/track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testkit/sonde_signals.h"

namespace bw {
namespace {

using Kind = BalloonTrackEvent::Kind;
using Events = std::vector<BalloonTrackEvent>;

constexpr double foot = 0.3048;
constexpr double lat = 40.0, lon = -75.0;

// A frame with nothing but position and velocity, both turned to Earth-centred axes at the fixed
// place. Mind the order: the arguments run up, east, north, while enu_to_ecef takes east, north,
// up.
Rs41Frame at(double height, double up = 0.0, double east = 0.0, double north = 0.0) {
    const auto [x, y, z] = testkit::geodetic_to_ecef(lat, lon, height);
    const auto [vx, vy, vz] = testkit::enu_to_ecef(lat, lon, east, north, up);
    Rs41Frame f;
    f.position = Rs41Vector{x, y, z};
    f.velocity = Rs41Vector{vx, vy, vz};
    return f;
}

Balloon balloon() {
    return Balloon("S1234567", 403'500'000);
}

// A balloon first heard at 35,000 feet has not been seen crossing 30,000, so Found comes alone.
// The next frame, still between 30,000 and 40,000, brings no event.
TEST(BalloonTrack, FoundAtTheFirstPositionWithoutPassedEvenHighUp) {
    auto b = balloon();
    EXPECT_EQ(update_balloon_track(b, at(35'000 * foot, 5.0)), (Events{{Kind::Found}}));
    ASSERT_TRUE(b.position && b.height && b.velocity);
    EXPECT_NEAR(b.position->latitude, lat, 1e-9);
    EXPECT_NEAR(b.position->longitude, lon, 1e-9);
    EXPECT_NEAR(*b.height, 35'000 * foot, 1e-3);
    EXPECT_NEAR(b.velocity->up, 5.0, 1e-9);
    EXPECT_NEAR(b.velocity->east, 0.0, 1e-9);
    EXPECT_EQ(update_balloon_track(b, at(35'100 * foot, 5.0)), Events{});
    EXPECT_EQ(b.frames_heard, 2u);
}

TEST(BalloonTrack, PassedEachMultipleOfTenThousandFeetOnTheWayUp) {
    auto b = balloon();
    const std::pair<double, Events> steps[] = {
        {29'990, {{Kind::Found}}},
        {30'010, {{Kind::Passed, 30'000}}},
        {30'500, {}},
        {29'000, {}},
        {30'100, {{Kind::Passed, 30'000}}},  // again after dropping below it
        {50'020, {{Kind::Passed, 50'000}}},  // two multiples in one frame: the higher one
        {50'010, {}},
    };
    // The upward speed stays at 1 m/s even on the step down to 29,000 feet. That step is 457 m
    // below the top so far, so a fast enough fall there would count as a burst and end the Passed
    // events.
    for (const auto& [feet, events] : steps) EXPECT_EQ(update_balloon_track(b, at(feet * foot, 1.0)), events) << feet;
}

// A height out of range discards the frame's position and its velocity together: the climb stays
// at 5 m/s, not -30. Battery, satellites and calibration fragment are still taken from the same
// frame.
TEST(BalloonTrack, UnusablePositionsChangeNothingButTheFrameStillCounts) {
    // 60,000 m itself, a millimetre up so that the round trip through the Earth-centred frame
    // can't land just below it.
    for (const double bad_height : {-1500.0, -1000.001, 60'000.001, 70'000.0}) {
        auto b = balloon();
        update_balloon_track(b, at(5'000.0, 5.0));
        // A copy, because the next update works on the same Balloon.
        const auto before_position = *b.position;
        auto f = at(bad_height, -30.0);
        f.battery = 2.7f;
        f.satellites = 4;
        f.fragment = Rs41Fragment{.number = 12, .bytes = testkit::rs41_calibration_fragment(12)};
        EXPECT_EQ(update_balloon_track(b, f), Events{});
        EXPECT_NEAR(*b.height, 5'000.0, 1e-3);
        EXPECT_EQ(*b.position, before_position);
        EXPECT_NEAR(b.velocity->up, 5.0, 1e-9);
        EXPECT_EQ(b.frames_heard, 2u);
        EXPECT_EQ(b.battery, 2.7f);
        EXPECT_EQ(b.satellites, 4);
        EXPECT_TRUE(b.calibration.arrived[12]);
    }
    auto b = balloon();
    Rs41Frame zero;
    // All zeros is the Earth's centre, thousands of kilometres below the surface, so it must not
    // become the first position or bring Found.
    zero.position = Rs41Vector{};
    zero.velocity = Rs41Vector{};
    EXPECT_EQ(update_balloon_track(b, zero), Events{});
    EXPECT_FALSE(b.position || b.height || b.velocity);
    EXPECT_EQ(b.frames_heard, 1u);
}

// Three conditions must hold together: the top so far is above 3,000 m, the balloon is well below
// it, and it is falling fast. The first case meets them with 350 m and 10 m/s, and each other case
// fails exactly one.
TEST(BalloonTrack, BurstOnceWhenFallingFastWellBelowAHighEnoughTop) {
    struct Case {
        double highest, now, up;
        bool burst;
    };
    const Case cases[] = {
        {20'000.0, 19'650.0, -10.0, true},
        {20'000.0, 19'650.0, -5.0, false},   // not falling fast enough
        {20'000.0, 19'750.0, -10.0, false},  // only 250 m below the top
        {2'900.0, 2'000.0, -20.0, false},    // the top is not above 3,000 m
    };
    for (const auto& c : cases) {
        auto b = balloon();
        // Sets the top. Its Found event is dropped here, so that the second update's events stand
        // alone.
        update_balloon_track(b, at(c.highest, 5.0));
        const auto events = update_balloon_track(b, at(c.now, c.up));
        if (c.burst) {
            // The event carries the top in whole feet, not the present height: 20,000 / 0.3048 =
            // 65,616.8, so 65,617.
            EXPECT_EQ(events, (Events{{Kind::Burst, 65'617}}));
        } else {
            EXPECT_EQ(events, Events{}) << c.highest << " " << c.now << " " << c.up;
        }
        EXPECT_EQ(b.burst, c.burst);
        EXPECT_NEAR(b.highest, c.highest, 1e-3);
    }
    // After the burst neither Passed nor Burst comes again.
    auto b = balloon();
    update_balloon_track(b, at(20'000.0, 5.0));
    update_balloon_track(b, at(19'000.0, -20.0));
    EXPECT_EQ(update_balloon_track(b, at(18'000.0, -20.0)), Events{});
    // From 18,000 m up to 25,000 m is from about 59,000 to 82,000 feet. Three multiples of ten
    // thousand are crossed, and the burst flag keeps them all quiet.
    EXPECT_EQ(update_balloon_track(b, at(25'000.0, 5.0)), Events{});
    EXPECT_TRUE(b.burst);
}

// One fragment comes with each frame, in order from 0 to 50. Temperature appears with number 6,
// the last of the four it needs, and humidity has to wait for later ones. No frame here has a
// position, so readings don't depend on one.
TEST(BalloonTrack, CalibrationArrivesFragmentByFragmentThenGivesReadings) {
    auto b = balloon();
    const auto counts = testkit::rs41_counts(-18.1, 35.0);
    for (std::uint8_t n = 0; n < 51; ++n) {
        Rs41Frame f;
        f.fragment = Rs41Fragment{.number = n, .bytes = testkit::rs41_calibration_fragment(n)};
        f.measurements = counts;
        update_balloon_track(b, f);
        if (n < 6) {
            EXPECT_FALSE(b.temperature) << int(n);
        }
        if (n == 6) {
            EXPECT_TRUE(b.temperature);
            EXPECT_FALSE(b.humidity);
        }
    }
    EXPECT_EQ(b.calibration.bytes, testkit::rs41_calibration_bytes());
    ASSERT_TRUE(b.temperature && b.humidity);
    EXPECT_NEAR(*b.temperature, -18.1, 0.01);
    EXPECT_NEAR(*b.humidity, 35.0, 0.05);
    // Counts that give no temperature keep the last readings.
    Rs41Frame f;
    // With all counts zero the references are equal, which gives no temperature. The old readings
    // must survive that.
    f.measurements = std::array<std::uint32_t, 12>{};
    update_balloon_track(b, f);
    EXPECT_NEAR(*b.temperature, -18.1, 0.01);
    EXPECT_TRUE(b.humidity);
}

// Takes east, north, up, unlike at(). No frame is involved, so position and height stay empty.
Balloon moving(double east, double north, double up) {
    auto b = balloon();
    b.velocity = BalloonVelocity{east, north, up};
    return b;
}

// Speeds are spoken to the nearest hundred feet a minute. 0.26 m/s is 51 feet a minute and becomes
// 100, while 0.25 is 49 and counts as steady; 6.1 m/s is 1,201 and becomes 1,200.
TEST(BalloonTexts, ClimbPhrases) {
    const std::pair<double, const char*> cases[] = {
        {0.2, "holding steady"},
        {0.26, "rising at 100 feet a minute"},
        {-0.8, "falling at 200 feet a minute"},
        {6.1, "rising at 1,200 feet a minute"},
        {-0.25, "holding steady"},
        {-25.0, "falling at 4,900 feet a minute"},
    };
    for (const auto& [up, text] : cases) EXPECT_EQ(balloon_climb_text(moving(0, 0, up)), text) << up;
    // With no velocity the climb text is an empty string, whereas the wind text is an empty
    // optional.
    EXPECT_EQ(balloon_climb_text(balloon()), "");
}

TEST(BalloonTexts, WindPhrases) {
    struct Case {
        double east, north;
        const char* text;
    };
    const Case cases[] = {
        {0.0, -10.0, "wind from the north at 22 mph"},
        {0.0, 10.0, "wind from the south at 22 mph"},
        {10.0, 0.0, "wind from the west at 22 mph"},
        {-5.0, -5.0, "wind from the northeast at 16 mph"},
        {0.5, 0.5, "almost no wind"},
        {0.0, 0.0, "almost no wind"},
    };
    for (const auto& c : cases) EXPECT_EQ(balloon_wind_text(moving(c.east, c.north, 0)), c.text) << c.east << c.north;
    EXPECT_FALSE(balloon_wind_text(balloon()));
}

// Celsius goes in and whole Fahrenheit comes out. -18.0 is -0.4 degrees, which rounds to zero and
// must not be spoken as "minus 0"; -18.1 is -0.58 and becomes minus 1.
TEST(BalloonTexts, TemperaturePhrases) {
    const std::pair<double, const char*> cases[] = {
        {-18.0, "0 degrees"},        {-18.1, "minus 1 degrees"}, {0.0, "32 degrees"},
        {-56.5, "minus 70 degrees"}, {21.3, "70 degrees"},
    };
    for (const auto& [c, text] : cases) EXPECT_EQ(balloon_temperature_text(c), text) << c;
}

TEST(BalloonTexts, RowAndReport) {
    auto b = balloon();
    // Even with a home set, there is no distance to give before the first position.
    EXPECT_EQ(balloon_row_text(b, HomeLocation{40.0, -75.0}), "S1234567, no position yet");
    EXPECT_EQ(balloon_report(b, std::nullopt),
              "Balloon: S1234567 (an RS41 weather balloon)\r\nFrequency: 403.5 MHz\r\nWhere: no GPS position "
              "yet\r\nTemperature: not yet (it takes about a minute to learn the balloon's calibration)\r\nFrames "
              "heard: 0");

    // 9,144 m is exactly 30,000 feet, and 5 m/s is 984 feet a minute, spoken as 1,000. The
    // readings below are set by hand because no calibration has arrived.
    update_balloon_track(b, at(9'144.0, 5.0, 0.0, -10.0));
    b.temperature = -18.1;
    b.humidity = 44.6;
    b.battery = 2.9f;
    b.satellites = 9;
    EXPECT_EQ(balloon_row_text(b, std::nullopt),
              "S1234567, 30,000 feet, rising at 1,000 feet a minute, minus 1 degrees, wind from the north at 22 mph");
    // About 13.8 miles south of the place.
    const HomeLocation home{40.2, -75.0};
    EXPECT_EQ(balloon_row_text(b, home),
              "S1234567, 14 miles south, 30,000 feet, rising at 1,000 feet a minute, minus 1 degrees, wind from "
              "the north at 22 mph");
    EXPECT_EQ(balloon_report(b, home),
              "Balloon: S1234567 (an RS41 weather balloon)\r\n"
              "Frequency: 403.5 MHz\r\n"
              "Where: 14 miles south (40.0000, -75.0000)\r\n"
              "Height: 30,000 feet (9,144 meters)\r\n"
              "Highest so far: 30,000 feet\r\n"
              "Going: rising at 1,000 feet a minute\r\n"
              "Temperature: minus 1 degrees\r\n"
              "Humidity: about 45 percent\r\n"
              "Wind: wind from the north at 22 mph\r\n"
              "GPS satellites: 9\r\n"
              "Battery: 2.9 volts\r\n"
              "Frames heard: 1");
    // Without a home the coordinates replace the distance, with a hint on how to get miles.
    const std::string no_place = balloon_report(b, std::nullopt);
    EXPECT_NE(no_place.find("\r\nWhere: 40.0000, -75.0000 (set where you are in the planes window to hear miles)\r\n"),
              std::string::npos);
    // 1,144 m below a top of 9,144 m at 20 m/s down meets the burst conditions, so the report
    // gains its parachute line.
    update_balloon_track(b, at(8'000.0, -20.0));
    EXPECT_NE(balloon_report(b, home).find("\r\nGoing: falling at 3,900 feet a minute\r\nThe balloon has burst; it's "
                                           "coming down on its parachute.\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace bw
