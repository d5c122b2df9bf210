/*
 * Checks how AX.25 frame bytes, without an FCS, become an AprsReport. Most tests put an
 * information text into Ax25Fields, let the testkit encode the frame, parse it and compare the
 * report's fields. A frame with a broken header gives no report, while a good header with
 * unreadable information still gives one, with the fields in question left empty. The later tests
 * feed in cut, altered and random frames, and a list of frames. The tests share no state, and the
 * random ones start from a fixed seed.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "src/ham/aprs.h"
#include "testkit/aprs_signals.h"

namespace bw {
namespace {

using testkit::Ax25Fields;

Ax25Fields fields(std::string information) {
    Ax25Fields f;
    f.information = std::move(information);
    return f;
}

// A refused frame is recorded as a failure, but the test goes on with an empty report, so an empty
// optional is never read.
AprsReport parsed(const Ax25Fields& f) {
    const auto report = aprs_parse_packet(testkit::ax25_frame(f));
    EXPECT_TRUE(report.has_value());
    return report.value_or(AprsReport{});
}

AprsReport parsed(std::string information) {
    return parsed(fields(std::move(information)));
}

// Bytes from 128 up are negative where char is signed and above 126 where it is not, so one of the
// two limits catches them either way.
bool printable(const std::string& text) {
    for (const char c : text)
        if (c < 32 || c > 126) return false;
    return true;
}

TEST(AprsParser, AddressAndUiChecks) {
    auto frame = testkit::ax25_frame(fields(""));
    // Two addresses of 7 bytes, the control byte and the protocol byte make 16; a packet needs at
    // least one byte of information after them.
    ASSERT_EQ(frame.size(), 16u);
    EXPECT_FALSE(aprs_parse_packet(frame).has_value());
    frame.push_back('>');
    EXPECT_TRUE(aprs_parse_packet(frame).has_value());

    Ax25Fields other = fields(">hello");
    other.protocol = 0xCF;
    EXPECT_FALSE(aprs_parse_packet(testkit::ax25_frame(other)).has_value());
    // The protocol is set back to 0xF0 so that the control byte alone is wrong: 0x13 is the 0x03
    // of a UI frame with the poll bit added.
    other.protocol = 0xF0;
    other.control = 0x13;
    EXPECT_FALSE(aprs_parse_packet(testkit::ax25_frame(other)).has_value());

    // A digipeater address cut short.
    Ax25Fields cut = fields(">hello");
    cut.path = {{"RELAY", 0, true}};
    auto cut_frame = testkit::ax25_frame(cut);
    // Leaves 5 of the 7 bytes of the relay's address after the two 7-byte addresses.
    cut_frame.resize(14 + 5);
    EXPECT_FALSE(aprs_parse_packet(cut_frame).has_value());
    EXPECT_FALSE(aprs_parse_packet(std::vector<std::uint8_t>(15, 0x40)).has_value());
}

TEST(AprsParser, AddressesAndPath) {
    Ax25Fields f = fields(">hi");
    f.source = {"K1AB", 0, false};
    f.destination = {"APRS", 7, false};
    // Entries marked true are kept unless they are WIDE or WIDE2; NOTYET is not marked and drops
    // out. WID is kept, so a name only close to WIDE is not enough to be left out.
    f.path = {{"WIDE2", 1, true}, {"RELAY", 3, true}, {"NOTYET", 0, false}, {"WIDE", 0, true}, {"WID", 2, true}};
    const AprsReport report = parsed(f);
    EXPECT_EQ(report.source, "K1AB");
    EXPECT_EQ(report.destination, "APRS-7");
    EXPECT_EQ(report.path, (std::vector<std::string>{"RELAY-3", "WID-2"}));
    EXPECT_EQ(report.status, "hi");
}

TEST(AprsParser, ControlCharactersInAddressesBecomeSpaces) {
    Ax25Fields f = fields(">x");
    auto frame = testkit::ax25_frame(f);
    // Source "N\r\nX": CR and LF shifted left into the address bytes.
    const std::uint8_t source[6] = {'N', '\r', '\n', 'X', ' ', ' '};
    // AX.25 stores each address character shifted left by one bit. CR and LF become spaces, which
    // stay inside the name, while the padding after the X is cut off.
    for (int i = 0; i < 6; ++i) frame[7 + i] = static_cast<std::uint8_t>(source[i] << 1);
    // The bell becomes a space as well and is trimmed from the front, so APRS turns into PRS.
    frame[0] = static_cast<std::uint8_t>(0x07 << 1);  // a bell at the start of the destination
    const auto report = aprs_parse_packet(frame);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->source, "N  X");
    EXPECT_EQ(report->destination, "PRS");
    // 0x14 is a line feed shifted left; six of them become spaces and are trimmed to nothing. 0x60
    // holds SSID 0, which adds no suffix.
    EXPECT_EQ(decode_ax25_address(std::vector<std::uint8_t>{0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x60}), "");
}

TEST(AprsParser, Positions) {
    struct Case {
        const char* information;
        std::optional<std::pair<double, double>> position;
        // Both stay 0 when no position could be read.
        char32_t table, code;
        // What is left after the position, symbol and extensions, trimmed and without leading
        // slashes. With no position the whole text stays, as in "/092345".
        std::string comment;
        // 000 means unknown and 361 lies past the circle; both leave the course empty, but the
        // speed of 10 knots beside 361 is kept.
        std::optional<std::uint32_t> course;
        std::optional<double> speed;
        // Feet, taken out of the comment: "x/A=12x" gives 12 and leaves "xx". A number too large
        // for the type is not cut down but stays in the comment.
        std::optional<std::int32_t> altitude;
    };
    // 4903.50 is 49 degrees and 3.50 minutes, so 49 + 3.50 / 60 = 49.058333. Blank digits are read
    // as 5, the middle of the range they leave open: "49  .  " becomes 49 degrees 55.55 minutes,
    // or 49.925833. A wrong hemisphere letter, a latitude of 91 degrees or a letter among the
    // digits leaves the report without a position.
    const Case cases[] = {
        {"!4903.50N/07201.75W-Test", std::pair{49.058333, -72.029167}, U'/', U'-', "Test", {}, {}, {}},
        {"=4903.50S/07201.75E-", std::pair{-49.058333, 72.029167}, U'/', U'-', "", {}, {}, {}},
        {"!49  .  N/072  .  W-", std::pair{49.925833, -72.925833}, U'/', U'-', "", {}, {}, {}},
        {"!4903.50X/07201.75W-Test", {}, 0, 0, "", {}, {}, {}},
        {"!4903.50N/07201.75Q-Test", {}, 0, 0, "", {}, {}, {}},
        {"!9103.50N/07201.75W-", {}, 0, 0, "", {}, {}, {}},
        {"!4903.5xN/07201.75W-", {}, 0, 0, "", {}, {}, {}},
        {"!4903.50N/07201.75W>088/036 going",
         std::pair{49.058333, -72.029167},
         U'/',
         U'>',
         "going",
         88,
         36 * 1.150779,
         {}},
        {"!4903.50N/07201.75W>000/000", std::pair{49.058333, -72.029167}, U'/', U'>', "", {}, {}, {}},
        {"!4903.50N/07201.75W>361/010", std::pair{49.058333, -72.029167}, U'/', U'>', "", {}, 10 * 1.150779, {}},
        {"!4903.50N/07201.75W>/A=001234 hi", std::pair{49.058333, -72.029167}, U'/', U'>', "hi", {}, {}, 1234},
        {"!4903.50N/07201.75W>x/A=12x", std::pair{49.058333, -72.029167}, U'/', U'>', "xx", {}, {}, 12},
        {"!4903.50N/07201.75W>/A=-0050", std::pair{49.058333, -72.029167}, U'/', U'>', "", {}, {}, -50},
        {"!4903.50N/07201.75W>/A=x", std::pair{49.058333, -72.029167}, U'/', U'>', "A=x", {}, {}, {}},
        {"!4903.50N/07201.75W>/A=99999999999",
         std::pair{49.058333, -72.029167},
         U'/',
         U'>',
         "A=99999999999",
         {},
         {},
         {}},
        {"@092345z4903.50N/07201.75W>//hello ", std::pair{49.058333, -72.029167}, U'/', U'>', "hello", {}, {}, {}},
        {"/092345", {}, 0, 0, "/092345", {}, {}, {}},
        {"Tracker !4903.50N/07201.75W-x", std::pair{49.058333, -72.029167}, U'/', U'-', "x", {}, {}, {}},
        {"  just words  ", {}, 0, 0, "just words", {}, {}, {}},
        // Compressed: the example position with course 88 and speed 36.2 knots, then an altitude.
        {"!/5L!!<*e7>7P[", std::pair{49.5, -72.750004}, U'/', U'>', "", 88, (std::pow(1.08, 47) - 1) * 1.150779, {}},
        {"=/5L!!<*e7OS]S", std::pair{49.5, -72.750004}, U'/', U'O', "", {}, {}, 10004},
        {"!/5L!!<*e7> sT", std::pair{49.5, -72.750004}, U'/', U'>', "", {}, {}, {}},
        {"!/5L!~<*e7>7P[", {}, 0, 0, "", {}, {}, {}},
        // Four base-91 digits reach past the poles and the date line: such a position is no place.
        {"=/{{{{{{{{>   ", {}, 0, 0, "", {}, {}, {}},
        {"!/{{{{<*e7>7P[", {}, 0, 0, "", {}, {}, {}},
        {"!/5L!!{{{{>7P[", {}, 0, 0, "", {}, {}, {}},
        {"!/!!!!<*e7>7P[", std::pair{90.0, -72.750004}, U'/', U'>', "", 88, (std::pow(1.08, 47) - 1) * 1.150779, {}},
    };
    // In the compressed cases each character less 33 is a base-91 digit. "5L!!" is 20, 43, 0, 0,
    // which makes 15,427,503; divided by 380,926 that is 40.5, and 90 - 40.5 = 49.5. "7P" gives
    // course 22 x 4 = 88 and speed 1.08^47 - 1 = 36.2 knots. "S]" as an altitude is 1.002^4610 =
    // 10,004 feet. "{{{{" comes to about -90.02 degrees of latitude or 180.04 of longitude, just
    // outside the map, while "!!!!" is exactly 90 and is accepted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.information);
        const AprsReport r = parsed(c.information);
        // Ends the test on a mismatch, so the position is not read below when there is none.
        ASSERT_EQ(r.position.has_value(), c.position.has_value());
        if (c.position) {
            EXPECT_NEAR(r.position->first, c.position->first, 1e-5);
            EXPECT_NEAR(r.position->second, c.position->second, 1e-5);
        }
        EXPECT_EQ(r.symbol_table, c.table);
        EXPECT_EQ(r.symbol_code, c.code);
        EXPECT_EQ(r.comment, c.comment);
        EXPECT_EQ(r.course, c.course);
        ASSERT_EQ(r.speed.has_value(), c.speed.has_value());
        if (c.speed) {
            EXPECT_NEAR(*r.speed, *c.speed, 1e-6);
        }
        EXPECT_EQ(r.altitude, c.altitude);
    }
    EXPECT_NEAR(parsed("!4903.50N/07201.75W>088/036").speed.value_or(0), 41.43, 0.005);
}

TEST(AprsParser, ObjectsItemsMessagesStatus) {
    // The name field is nine characters wide, so HAMFEST has two spaces of padding, which are
    // trimmed. The star, the time and the position follow it.
    const AprsReport object = parsed(";HAMFEST  *092345z4903.50N/07201.75W-Big day");
    EXPECT_EQ(object.object_name, "HAMFEST");
    EXPECT_EQ(object.comment, "Big day");
    EXPECT_TRUE(object.position.has_value());
    EXPECT_EQ(parsed(";SHORT").object_name, std::nullopt);
    // Too short to be an object, so the whole text, semicolon included, becomes the comment.
    EXPECT_EQ(parsed(";SHORT").comment, ";SHORT");

    // An item's name has no fixed width and runs up to the exclamation mark, so it may hold spaces
    // and signs.
    const AprsReport item = parsed(")AID #2!4903.50N/07201.75W-");
    EXPECT_EQ(item.object_name, "AID #2");
    EXPECT_TRUE(item.position.has_value());
    // Two letters are too few for an item name. Unlike the short object above, the text does not
    // turn up in the comment.
    EXPECT_EQ(parsed(")AB!4903.50N/07201.75W-").object_name, std::nullopt);
    EXPECT_EQ(parsed(")AB!4903.50N/07201.75W-").comment, "");

    // The addressee is padded to nine characters before the second colon, and the message number
    // from the brace on is cut off.
    const AprsReport message = parsed(":BLN1     :Hello{12");
    ASSERT_TRUE(message.message.has_value());
    EXPECT_EQ(message.message->first, "BLN1");
    EXPECT_EQ(message.message->second, "Hello");
    // Without the padding the second colon is not in its place, so this is no message and the text
    // is kept as a comment.
    EXPECT_EQ(parsed(":BLN1:Hello").message, std::nullopt);
    EXPECT_EQ(parsed(":BLN1:Hello").comment, ":BLN1:Hello");

    EXPECT_EQ(parsed(">  On the air \t").status, "On the air");
    // The status is present but empty, which is not the same as no status.
    EXPECT_EQ(parsed(">   ").status, "");
    EXPECT_EQ(parsed(">On\x01the air  ").information, ">On the air");
}

TEST(AprsParser, Weather) {
    // The eight digits after the underscore are a time and are skipped; the weather fields begin
    // at the c.
    const AprsReport r = parsed("_10090556c220s004g005t077r000p000P000h50b09900");
    ASSERT_TRUE(r.weather.has_value());
    const AprsWeather& w = *r.weather;
    EXPECT_EQ(w.wind_direction, (AprsWeatherValue{true, 220}));
    EXPECT_EQ(w.wind_speed, (AprsWeatherValue{true, 4}));
    EXPECT_EQ(w.gust, (AprsWeatherValue{true, 5}));
    EXPECT_EQ(w.temperature, (AprsWeatherValue{true, 77}));
    // A rain reading of zero still counts as given, which the true marks.
    EXPECT_EQ(w.rain_hour, (AprsWeatherValue{true, 0}));
    EXPECT_EQ(w.rain_midnight, (AprsWeatherValue{true, 0}));
    EXPECT_EQ(w.humidity, (AprsWeatherValue{true, 50}));
    EXPECT_EQ(w.pressure, (AprsWeatherValue{true, 9900}));
    EXPECT_EQ(r.comment, "");
    EXPECT_EQ(r.symbol_table, U'/');
    EXPECT_EQ(r.symbol_code, U'_');

    struct Case {
        const char* text;
        std::string rest;
        bool weather;
        AprsWeatherValue humidity, temperature;
    };
    // h00 stands for 100 percent, as two digits cannot hold it. "t..." is a field without a
    // reading, so weather exists but the value is marked false. "t07" has one digit too few and is
    // left in the text, and an unknown letter stops the reading before the t077 behind it. The L
    // field is consumed without being checked here.
    const Case cases[] = {
        {"h00", "", true, {true, 100}, {}},
        {"t-05h1 rest", "rest", true, {true, 1}, {true, -5}},
        {"t...x", "x", true, {}, {false, 0}},
        {"t07", "t07", false, {}, {}},
        {"q123t077", "q123t077", false, {}, {}},
        {"t077L123xyz", "xyz", true, {}, {true, 77}},
        {"", "", false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AprsReport report;
        EXPECT_EQ(aprs_parse_weather(c.text, report), c.rest);
        // Weather stays unset until a field has been recognised, so plain text does not make a
        // weather report.
        ASSERT_EQ(report.weather.has_value(), c.weather);
        if (c.weather) {
            EXPECT_EQ(report.weather->humidity, c.humidity);
            EXPECT_EQ(report.weather->temperature, c.temperature);
        }
    }

    // A weather station's position: wind from the course/speed extension, then the fields.
    const AprsReport station = parsed("!4903.50N/07201.75W_220/004g005t077 Home WX");
    ASSERT_TRUE(station.weather.has_value());
    EXPECT_EQ(station.weather->wind_direction, (AprsWeatherValue{true, 220}));
    EXPECT_EQ(station.weather->wind_speed, (AprsWeatherValue{true, 4}));
    EXPECT_EQ(station.weather->temperature, (AprsWeatherValue{true, 77}));
    EXPECT_EQ(station.comment, "Home WX");
    EXPECT_EQ(station.course, std::nullopt);
    // Four digits are too short for the time that has to come before the fields.
    EXPECT_EQ(parsed("_1009").weather, std::nullopt);
}

TEST(AprsParser, MicE) {
    // Destination S32UVT (V adds 100 degrees of longitude): 33 25.64 N; longitude bytes for 112 07.74 W, speed 20
    // knots, course 251.
    Ax25Fields f = fields(std::string("`") + char(112 - 100 + 28) + char(7 + 28) + char(74 + 28) + char(2 + 28) +
                          char(0 * 10 + 2 + 28) + char(51 + 28) + ">/" + "]\"4T}Mobile ");
    // The letters carry digits too: S is 3, U is 5, V is 6 and T is 4, so S32UVT reads 33 25.64.
    // The letters in the last three places also mark north, the extra 100 degrees and west.
    f.destination = {"S32UVT", 0, false};
    const AprsReport r = parsed(f);
    ASSERT_TRUE(r.position.has_value());
    EXPECT_NEAR(r.position->first, 33 + 25.64 / 60, 1e-6);
    // Less 28, the longitude bytes are 12, 7 and 74: 12 + 100 degrees and 7.74 minutes, negative
    // for west.
    EXPECT_NEAR(r.position->second, -(112 + 7.74 / 60), 1e-6);
    EXPECT_NEAR(r.speed.value_or(0), 20 * 1.150779, 1e-6);
    // The byte between speed and course holds 2, which is 0 knots to add to the speed and 200
    // degrees to add to 51.
    EXPECT_EQ(r.course, 251u);
    EXPECT_EQ(r.symbol_code, U'>');
    EXPECT_EQ(r.symbol_table, U'/');
    // The three characters before the brace are 1, 19 and 51 in base 91, which is 10,061. Less the
    // offset of 10,000 that is 61 metres, or 200 feet after the cast drops the fraction.
    EXPECT_EQ(r.altitude,
              static_cast<std::int32_t>((('"' - 33) * 8281 + ('4' - 33) * 91 + ('T' - 33) - 10'000) * 3.2808));
    EXPECT_EQ(r.comment, "Mobile");

    Ax25Fields bad = f;
    // The sixth place of the destination is only padding here, so the latitude lacks its last
    // digit.
    bad.destination = {"S32UV", 0, false};
    EXPECT_EQ(parsed(bad).position, std::nullopt);
    // The SSID of the destination plays no part in the position.
    bad.destination = {"S32UVT", 5, false};
    EXPECT_TRUE(parsed(bad).position.has_value());
    bad.destination = {"S32#VT", 0, false};
    EXPECT_EQ(parsed(bad).position, std::nullopt);
    bad = f;
    bad.information[1] = static_cast<char>(110 + 28);  // 210 degrees of longitude
    EXPECT_EQ(parsed(bad).position, std::nullopt);
    bad = f;
    // Seven bytes after the first are one too few: six for longitude, speed and course, and two
    // for the symbol.
    bad.information = "`abcdefg";
    EXPECT_EQ(parsed(bad).position, std::nullopt);
}

TEST(AprsParser, RandomAndTruncatedFramesGiveOnlyPrintableTexts) {
    std::mt19937 random(45);
    const auto check = [](const std::vector<std::uint8_t>& frame) {
        const auto report = aprs_parse_packet(frame);
        // A refusal is a valid outcome for a broken frame; only accepted frames have texts to
        // check.
        if (!report) return;
        for (const std::string* text : {&report->source, &report->destination, &report->comment, &report->information})
            EXPECT_TRUE(printable(*text)) << *text;
        for (const auto& digi : report->path) EXPECT_TRUE(printable(digi));
        if (report->status) {
            EXPECT_TRUE(printable(*report->status));
        }
        if (report->object_name) {
            EXPECT_TRUE(printable(*report->object_name));
        }
        if (report->message) {
            EXPECT_TRUE(printable(report->message->first) && printable(report->message->second));
        }
        (void)aprs_report_text(*report, HomeLocation{40, -75});
    };
    const char* samples[] = {"!4903.50N/07201.75W_220/004g005t077",
                             "`(_fn\"Oj/]\"4T}",
                             ";HAMFEST  *092345z4903.50N/07201.75W-",
                             ":BLN1     :Hello{12",
                             "_10090556c220s004g005t077r000p000P000h50b09900",
                             "=/5L!!<*e7OS]S",
                             ")AID #2!4903.50N/07201.75W-",
                             "@092345z4903.50N/07201.75W>088/036/A=001234"};
    for (const char* sample : samples) {
        Ax25Fields f = fields(sample);
        // This destination lets the sample that starts with a backtick be read as Mic-E; the other
        // samples do not depend on it.
        f.destination = {"S32UVT", 0, false};
        f.path = {{"RELAY", 1, true}};
        const auto frame = testkit::ax25_frame(f);
        // Cuts at each length from empty up to the whole frame, so every field is broken off at
        // each of its bytes.
        for (std::size_t n = 0; n <= frame.size(); ++n)
            check(std::vector<std::uint8_t>(frame.begin(), frame.begin() + n));
        for (int round = 0; round < 300; ++round) {
            auto changed = frame;
            // Changes start at byte 14 and leave both addresses whole. They can hit the path,
            // control and protocol bytes as well as the information.
            for (int k = 0; k < 3; ++k)
                changed[14 + random() % (changed.size() - 14)] = static_cast<std::uint8_t>(random());
            check(changed);
        }
    }
    for (int round = 0; round < 3'000; ++round) {
        std::vector<std::uint8_t> frame(16 + random() % 80);
        for (auto& b : frame) b = static_cast<std::uint8_t>(random());
        // Purely random headers would almost always be refused, so odd rounds get a proper one:
        // the low bit of byte 13 ends the addresses, and 0x03 and 0xF0 mark a UI frame without a
        // layer 3 protocol. The random bytes then reach the code that reads the information.
        if (round % 2) {
            frame[13] |= 1;
            frame[14] = 0x03;
            frame[15] = 0xF0;
        }
        check(frame);
    }
}

TEST(AprsParser, FramesInOrderWithoutTheOthers) {
    // The ten zero bytes are too short for a frame; they must vanish without leaving an empty
    // report between the other two.
    const std::vector<std::vector<std::uint8_t>> frames = {
        testkit::ax25_frame(fields(">one")), std::vector<std::uint8_t>(10, 0), testkit::ax25_frame(fields(">two"))};
    const auto reports = parse_aprs_frames(frames);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].status, "one");
    EXPECT_EQ(reports[1].status, "two");
}

}  // namespace
}  // namespace bw
