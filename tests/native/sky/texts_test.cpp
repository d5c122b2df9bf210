/*
 * Checks the wording shown for a plane, from its short position and state line to the full
 * multi-line description. Each test fills in just the fields it needs on a default plane, then
 * compares the text seen from a fixed home point. Fields left unset show which pieces are dropped
 * and which are replaced by a "not known yet" phrase. Airline names come from small tables held by
 * the fixture, not from an argument.
 */
#include "src/sky/texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "src/sky/places.h"
#include "testkit/point_away.h"

namespace bw {
namespace {

constexpr double home_lat = 40.0, home_lon = -80.0;

// The point `miles` from home on the initial bearing.
LatLon away(double miles, double bearing) {
    return testkit::point_away(home_lat, home_lon, miles, bearing);
}

class PlaneTexts : public ::testing::Test {
protected:
    // Rows are tab-separated: code, airline name, radio call sign. The NCS row stops after the
    // name, which gives the case of an airline without a radio call sign. As a fixture member, the
    // tables last for the whole of each test.
    testing::FixturePlaceTables tables{{{}, "UAL\tUnited Airlines\tUNITED\nNCS\tNo Call Sign Air\n", {}, {}}};
};

TEST_F(PlaneTexts, PositionTextByDistanceAndBearing) {
    struct Case {
        const char* name;
        double miles, bearing;
        const char* text;
    };
    // Distance rounds to whole miles, and anything that rounds to zero is overhead. Directions are
    // eight sectors of 45 degrees centred on the compass points, so northwest ends at 337.5: 337.4
    // still falls inside it and 350 is north.
    const Case cases[] = {
        {"just under half a mile", 0.49, 200, "right overhead"},
        {"a mile to the northeast", 1.2, 45, "1 mile northeast"},
        {"a mile and a half", 1.5001, 90, "2 miles east"},
        {"due west", 12.3, 270, "12 miles west"},
        {"350 degrees is north", 20, 350, "20 miles north"},
        {"337.4 degrees is northwest", 20, 337.4, "20 miles northwest"},
    };
    for (const auto& c : cases) {
        Plane plane;
        plane.position = away(c.miles, c.bearing);
        EXPECT_EQ(plane_position_text(plane, home_lat, home_lon), c.text) << c.name;
    }
    // Without a position there is no text at all; the state line and the description supply their
    // own wording for that case.
    EXPECT_EQ(plane_position_text(Plane{}, home_lat, home_lon), std::nullopt);
}

TEST_F(PlaneTexts, StateLineHasThePiecesThePlaneHas) {
    Plane full;
    full.call_sign = "UAL42";
    full.position = away(12.3, 45);
    full.altitude = 35'000;
    full.climb = 1'200;
    full.heading = 90;
    EXPECT_EQ(plane_state_text(full, home_lat, home_lon),
              "United Airlines 42, 12 miles northeast, 35,000 feet, climbing, heading east");
    EXPECT_EQ(plane_state_text(Plane{}, home_lat, home_lon), "Unknown flight, position not known yet");

    struct Case {
        std::optional<std::int32_t> altitude, climb;
        const char* text;
    };
    // Climb is named from 300 feet a minute in either direction, so 299 and -299 add nothing. It
    // doesn't depend on the altitude being known, and a negative altitude is printed as it is.
    const Case cases[] = {
        {std::nullopt, 299, "Unknown flight, position not known yet"},
        {std::nullopt, -299, "Unknown flight, position not known yet"},
        {std::nullopt, 300, "Unknown flight, position not known yet, climbing"},
        {std::nullopt, -300, "Unknown flight, position not known yet, descending"},
        {std::nullopt, 500, "Unknown flight, position not known yet, climbing"},
        {-500, std::nullopt, "Unknown flight, position not known yet, -500 feet"},
    };
    for (const auto& c : cases) {
        Plane plane;
        plane.altitude = c.altitude;
        plane.climb = c.climb;
        EXPECT_EQ(plane_state_text(plane, home_lat, home_lon), c.text);
    }
}

TEST_F(PlaneTexts, FlightName) {
    Plane plane;
    EXPECT_EQ(plane_flight_text(plane), "Unknown flight");
    plane.call_sign = "UAL42";
    EXPECT_EQ(plane_flight_text(plane), "United Airlines 42");
    // No airline row matches this call sign, so it comes back unchanged instead of being split
    // into name and number.
    plane.call_sign = "N123AB";
    EXPECT_EQ(plane_flight_text(plane), "N123AB");
}

TEST_F(PlaneTexts, DescriptionOfAPlaneKnownInFull) {
    Plane plane;
    plane.call_sign = "UAL42";
    plane.position = away(12.34, 45);
    plane.altitude = 35'000;
    plane.climb = -1'500;
    plane.speed = 100;
    plane.heading = 0;
    plane.address = 0xA00725;
    plane.first_heard = 10;
    plane.messages = 1'234;
    plane.heard_on_978 = true;
    // Speed is converted from knots: 100 x 1.15078 is about 115 miles per hour. Heard time is 160
    // - 10 = 150 seconds, and the part minute is cut off, giving 2. Lines are joined by CRLF with
    // none after the last.
    EXPECT_EQ(plane_description(plane, home_lat, home_lon, 160),
              "United Airlines 42 (radio call sign UNITED)\r\n"
              "Flight number as sent: UAL42\r\n"
              "12.3 miles northeast of you (45 degrees)\r\n"
              "Height: 35,000 feet, descending 1,500 feet a minute\r\n"
              "Speed: 115 miles per hour, heading north (0 degrees)\r\n"
              "ID code: A00725\r\n"
              "Tail number: N10000\r\n"
              "Heard on 978 MHz, the small planes' frequency\r\n"
              "Heard for 2 minutes, 1,234 messages");
}

TEST_F(PlaneTexts, DescriptionOfAPlaneKnownByItsAddressAlone) {
    Plane plane;
    plane.address = 0x00A1B2;
    // The climb rate is part of the height line, so it isn't shown while the altitude is unknown,
    // unlike in the state line.
    plane.climb = 500;
    plane.speed = 300;  // no heading: no speed line
    plane.messages = 3;
    plane.first_heard = 100;
    EXPECT_EQ(plane_description(plane, home_lat, home_lon, 130),
              "Flight number not heard yet\r\n"
              "Position not known yet\r\n"
              "Height not known yet\r\n"
              "ID code: 00A1B2\r\n"
              "Heard for less than a minute, 3 messages");
}

TEST_F(PlaneTexts, DescriptionLinesOfEachCase) {
    // Returns line n, counted from zero, by skipping n line breaks. The text must have more than n
    // lines: a failed find plus 2 wraps round to index 1. On the last line the end isn't found,
    // and substr stops at the end of the text.
    const auto line = [](const Plane& plane, double now, std::size_t n) {
        const std::string text = plane_description(plane, home_lat, home_lon, now);
        std::size_t start = 0;
        for (std::size_t i = 0; i < n; ++i) start = text.find("\r\n", start) + 2;
        return text.substr(start, text.find("\r\n", start) - start);
    };
    Plane plane;
    plane.call_sign = "UAL";
    EXPECT_EQ(line(plane, 0, 0), "UAL") << "three characters never get the radio call sign";
    plane.call_sign = "NCS12";
    EXPECT_EQ(line(plane, 0, 0), "No Call Sign Air 12") << "an airline without a radio call sign";
    plane.call_sign = "QQQ12";
    EXPECT_EQ(line(plane, 0, 0), "QQQ12");

    Plane bare;
    bare.altitude = 12'000;
    bare.climb = 299;
    EXPECT_EQ(line(bare, 0, 2), "Height: 12,000 feet");
    bare.climb = 300;
    EXPECT_EQ(line(bare, 0, 2), "Height: 12,000 feet, climbing 300 feet a minute");
    bare.climb = -300;
    EXPECT_EQ(line(bare, 0, 2), "Height: 12,000 feet, descending 300 feet a minute");

    Plane qualified;
    // The low 24 bits are the address that gives N10000 in the full description; the bit above
    // them marks this one as different. Finding the 978 MHz line at index 4, straight after the ID
    // line, shows that no tail number came between.
    qualified.address = 0x1A00725;  // a self-assigned 978 MHz address: no tail number either
    qualified.heard_on_978 = true;
    qualified.relayed = true;
    EXPECT_EQ(line(qualified, 0, 3), "ID code: a made-up one (the plane isn't sending its own)");
    EXPECT_EQ(line(qualified, 0, 4), "Heard on 978 MHz, sent for the plane by a ground station's radar");

    struct Heard {
        double first, now;
        const char* text;
    };
    // Whole minutes are cut, not rounded, so 59.9 seconds is still under a minute and 150 gives 2.
    // A current time earlier than the first one, here 50 against 100, also reads as less than a
    // minute.
    const Heard heard[] = {{0, 30, "less than a minute"},
                           {0, 59.9, "less than a minute"},
                           {0, 60, "1 minute"},
                           {0, 150, "2 minutes"},
                           {100, 50, "less than a minute"}};
    for (const auto& h : heard) {
        Plane p;
        p.first_heard = h.first;
        p.messages = 2;
        EXPECT_EQ(line(p, h.now, 4), "Heard for " + std::string(h.text) + ", 2 messages") << h.now;
    }
}

}  // namespace
}  // namespace bw
