/*
 * Drives the plane and ACARS logs against a real folder on disk and compares file names and texts,
 * line ends included. Test planes go through pass() or straight into write_plane_log(), which
 * keeps its state in a PlaneLogs between passes; ACARS messages go through write_acars_log() into
 * the same folder. Time is a plain number of seconds plus ready-made clock texts, so no test waits
 * or depends on the real clock. Tests that need a start without memory make another PlaneLogs on
 * the same folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "src/sky/places.h"
#include "src/sky/planelog.h"
#include "testkit/temp_folder.h"

namespace bw {
namespace {

constexpr double home_lat = 40.0, home_lon = -80.0;
constexpr double degrees_a_mile = 360.0 / (7917.6 * 3.141592653589793);

// Tabs part the fields: a three-letter code, the airline's name and a third name. The code is what
// a call sign starts with, so UAL123 is logged as United Airlines 123.
constexpr std::string_view fixture_airlines =
    "UAL\tUnited Airlines\tUNITED\nDAL\tDelta Air Lines\tDELTA\nSLS\tSlash/Colon: Air\tSLASH\n";
constexpr std::string_view fixture_designators = "UA\tUAL\nDL\tDAL\n";

// N123AB, and an address outside the US block.
constexpr std::uint32_t us_plane = 0xA05ED9;
constexpr std::uint32_t foreign_plane = 0x4CA123;

// The time heads every entry; the date joins it in the first line of a plane's visit and in ACARS
// entries.
const ClockTexts at_307{"3:07 PM", "December 18, 2026"};

ClockTexts at(std::string time) {
    return {std::move(time), "December 18, 2026"};
}

// Along a meridian a mile is the same part of a degree at any latitude, so the distance comes back
// as asked and the direction is plain north.
LatLon north_of_home(double miles) {
    return {home_lat + miles * degrees_a_mile, home_lon};
}

// What a test leaves out stays unset, as for a plane that hasn't sent it yet. last_heard isn't set
// here: pass() or the test itself fills it in.
Plane plane(std::uint32_t address, std::optional<std::string> call_sign = {}, std::optional<double> miles = {},
            std::optional<std::int32_t> altitude = {}, std::optional<double> heading = {},
            std::optional<double> speed = {}) {
    Plane p;
    p.address = address;
    p.call_sign = std::move(call_sign);
    if (miles) p.position = north_of_home(*miles);
    p.altitude = altitude;
    p.heading = heading;
    p.speed = speed;
    p.messages = 2;
    return p;
}

class PlaneLogsTest : public ::testing::Test {
protected:
    // Clears what an aborted run may have left. The folder isn't made here, so the logs have to
    // make it at their first write.
    void SetUp() override { std::filesystem::remove_all(root); }
    void TearDown() override { std::filesystem::remove_all(root); }

    // One pass over these planes, heard now.
    void pass(std::vector<Plane> planes, double now, const ClockTexts& clock) {
        // The pointers lead into this call's own copy of the planes and end with it, so
        // write_plane_log() must not rely on them in a later pass.
        std::vector<const Plane*> list;
        for (Plane& p : planes) {
            // Zero counts as not set; a time already filled in stays.
            if (p.last_heard == 0.0) p.last_heard = now;
            list.push_back(&p);
        }
        write_plane_log(logs, list, home_lat, home_lon, now, clock);
    }

    std::string read(const std::string& name) const {
        // Binary mode keeps \r\n as it is on disk, so line ends are compared too. A file that
        // isn't there reads as an empty text.
        std::ifstream in(folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::set<std::string> files() const {
        std::set<std::string> names;
        // With an error code, a folder that isn't there gives an empty set instead of an
        // exception, which is how tests see that nothing was written. The set also makes the order
        // of the listing irrelevant.
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            names.insert(e.path().filename().string());
        return names;
    }
    // The default text ends with an empty line as log entries do, so whatever is appended starts
    // as a new entry. An existing file of that name is replaced.
    void make_file(const std::string& name, const std::string& text = "old\r\n\r\n") const {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary) << text;
    }

    // Airlines are the second table and designators the third; the outer two stay empty.
    testing::FixturePlaceTables tables{{{}, fixture_airlines, fixture_designators, {}}};
    // Members are made in the order they are declared: folder needs root, and logs needs folder,
    // so these three can't be swapped.
    const std::filesystem::path root = testkit::test_folder_path("planelogs");
    const std::filesystem::path folder = root / "Plane logs";
    PlaneLogs logs{folder};
};

// A US address brings its N-number into the name, and then a missing airline leaves no gap to
// fill. An address without an N-number takes "Unknown" in the airline's place.
TEST_F(PlaneLogsTest, FileNamesOfAPlane) {
    EXPECT_EQ(log_file_name("United Airlines", us_plane), "United Airlines, N123AB, A05ED9.txt");
    EXPECT_EQ(log_file_name(std::nullopt, us_plane), "N123AB, A05ED9.txt");
    EXPECT_EQ(log_file_name("United Airlines", foreign_plane), "United Airlines, 4CA123.txt");
    EXPECT_EQ(log_file_name(std::nullopt, foreign_plane), "Unknown, 4CA123.txt");
    // The address is padded with zeros to six digits.
    EXPECT_EQ(log_file_name(std::nullopt, 0x00ABCD), "Unknown, 00ABCD.txt");
    // The nine characters Windows forbids in file names drop out with nothing in their place; the
    // space and the é stay.
    EXPECT_EQ(log_file_name("A\\b/c:d*e?f\"g<h>i|j é", foreign_plane), "Abcdefghij é, 4CA123.txt");
    // An airline made of forbidden characters alone becomes empty but still counts as given, so
    // its comma stays and "Unknown" doesn't step in.
    EXPECT_EQ(log_file_name("/:", foreign_plane), ", 4CA123.txt");
    EXPECT_EQ(plane_logs_folder(), program_folder() / "Plane logs");
    EXPECT_EQ(logs.folder, folder);
    EXPECT_FALSE(logs.first_failure);
}

TEST_F(PlaneLogsTest, APlanesFileIsFoundByItsAddressInAnyCase) {
    EXPECT_EQ(find_plane_log_file(folder, 0xA61B07), std::nullopt) << "no folder yet";
    // The address must be a whole part of the name and .txt its end: the X in front of one and the
    // .bak behind the other rule both out.
    make_file("XA61B07.txt");
    make_file("A61B07.txt.bak");
    EXPECT_EQ(find_plane_log_file(folder, 0xA61B07), std::nullopt);
    make_file("my plane, a61b07.txt");
    EXPECT_EQ(find_plane_log_file(folder, 0xA61B07), folder / "my plane, a61b07.txt");
    std::filesystem::remove(folder / "my plane, a61b07.txt");
    // The extension counts in any case too, and the path comes back with the name as it is spelled
    // on disk.
    make_file("A61B07.TXT");
    EXPECT_EQ(find_plane_log_file(folder, 0xA61B07), folder / "A61B07.TXT");
}

TEST_F(PlaneLogsTest, AppendsRemakeTheFolderAndKeepTheFirstFailure) {
    append_plane_log(logs, folder / "a.txt", "one\r\n\r\n");
    // Takes "one" away with the folder. The next append has to make the folder again, so the file
    // then holds "two" alone.
    std::filesystem::remove_all(folder);
    append_plane_log(logs, folder / "a.txt", "two\r\n\r\n");
    EXPECT_EQ(read("a.txt"), "two\r\n\r\n");
    EXPECT_FALSE(logs.first_failure);

    // A folder where each file should be: neither append can open its file.
    std::filesystem::create_directories(folder / "b.txt");
    std::filesystem::create_directories(folder / "c.txt");
    append_plane_log(logs, folder / "b.txt", "lost");
    const auto first = logs.first_failure;
    // Ends the test here if there is no failure, since the next lines look inside the optional.
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->starts_with("A plane log couldn't be written: ")) << *first;
    // Being longer than the fixed beginning shows that a reason follows it.
    EXPECT_GT(first->size(), std::string("A plane log couldn't be written: ").size());
    append_plane_log(logs, folder / "c.txt", "lost too");
    EXPECT_EQ(logs.first_failure, first);
}

TEST_F(PlaneLogsTest, APlaneWithACallSignStartsItsFileInItsFirstPass) {
    // Speed goes in as knots and comes out as miles an hour: 400 * 1.15078 is about 460.3, shown
    // as 460. Heading 90 reads as east. With a call sign there is no waiting, so the dated line
    // and the first entry are both on disk after one pass.
    pass({plane(us_plane, "UAL123", 12.0, 35000, 90.0, 400.0)}, 100.0, at_307);
    EXPECT_EQ(files(), std::set<std::string>{"United Airlines, N123AB, A05ED9.txt"});
    EXPECT_EQ(read("United Airlines, N123AB, A05ED9.txt"),
              "December 18, 2026, 3:07 PM: United Airlines 123\r\n\r\n"
              "3:07 PM: United Airlines 123, 12 miles north, 35,000 feet, heading east, 460 mph\r\n\r\n");
    EXPECT_EQ(logged_addresses(logs), std::vector<std::uint32_t>{us_plane});
    EXPECT_TRUE(logs.plane_states.at(us_plane).started);
}

TEST_F(PlaneLogsTest, APlaneWithoutACallSignGetsItsFileAfterThirtySeconds) {
    pass({plane(foreign_plane, {}, 20.0, 10000)}, 0.0, at("3:00 PM"));
    // Nothing changes and 30 seconds haven't gone by, so these passes add no entry: pending still
    // holds just the one from time 0.
    for (const double t : {5.0, 10.0, 15.0, 20.0, 25.0})
        pass({plane(foreign_plane, {}, 20.0, 10000)}, t, at("3:00 PM"));
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(logs.plane_states.at(foreign_plane).pending.size(), 1u);
    // The file starts now. Its first line and the held entry keep 3:00 PM, when the plane was
    // first seen, and a new entry is due as well, 30 seconds after the last one.
    pass({plane(foreign_plane, {}, 20.0, 10000)}, 30.0, at("3:01 PM"));
    EXPECT_EQ(read("Unknown, 4CA123.txt"),
              "December 18, 2026, 3:00 PM: Unknown flight\r\n\r\n"
              "3:00 PM: Unknown flight, 20 miles north, 10,000 feet\r\n\r\n"
              "3:01 PM: Unknown flight, 20 miles north, 10,000 feet\r\n\r\n");
}

TEST_F(PlaneLogsTest, APlaneDroppedBeforeItsFileStartedStillGetsOne) {
    pass({plane(foreign_plane, {}, 0.4)}, 0.0, at("3:00 PM"));
    pass({plane(foreign_plane, {}, 0.4)}, 20.0, at("3:00 PM"));
    EXPECT_TRUE(files().empty());
    // A plane missing from the pass counts as dropped. The held entry is written out first, then
    // the closing line. It was heard from 0 to 20 seconds, which is less than a minute, and 0.4
    // miles rounds to 0, which reads as right overhead.
    pass({}, 25.0, at("3:01 PM"));
    EXPECT_EQ(read("Unknown, 4CA123.txt"),
              "December 18, 2026, 3:00 PM: Unknown flight\r\n\r\n"
              "3:00 PM: Unknown flight, right overhead\r\n\r\n"
              "3:01 PM: Dropped off. Heard for less than a minute, came right overhead.\r\n\r\n");
    EXPECT_TRUE(logs.plane_states.empty());
}

TEST_F(PlaneLogsTest, EntriesComeEveryThirtySecondsOrOnABigChange) {
    struct Case {
        const char* what;
        std::optional<std::int32_t> altitude_before, altitude_after;
        std::optional<double> heading_before, heading_after;
        bool entry;
    };
    // A change of exactly 1,000 feet or 45 degrees is enough. Headings are compared the short way
    // round: 350 to 20 is 30 degrees and 350 to 35 is 45, where plain subtraction would give 330
    // and 315. A value heard for the first time has nothing to be compared with and makes no
    // entry.
    const Case cases[] = {
        {"999 feet", 10000, 10999, {}, {}, false},          {"1,000 feet", 10000, 11000, {}, {}, true},
        {"1,000 feet down", 11000, 10000, {}, {}, true},    {"30 degrees", {}, {}, 350.0, 20.0, false},
        {"45 degrees", {}, {}, 350.0, 35.0, true},          {"45 degrees back", {}, {}, 35.0, 350.0, true},
        {"a height first heard", {}, 10000, {}, {}, false}, {"a heading first heard", {}, {}, {}, 90.0, false},
    };
    for (const auto& c : cases) {
        // A state kept from the case before would bring its altitude, heading and entry time along
        // and decide the next case.
        PlaneLogs fresh{folder};
        const auto one = [&](double now, auto altitude, auto heading) {
            Plane p = plane(us_plane, "UAL123", {}, altitude, heading);
            p.last_heard = now;
            const Plane* list[] = {&p};
            write_plane_log(fresh, list, home_lat, home_lon, now, at_307);
        };
        one(0.0, c.altitude_before, c.heading_before);
        // Ten seconds is well short of the regular 30, so an entry here can come from the change
        // alone. It then moves last_entry from 0 to 10.
        one(10.0, c.altitude_after, c.heading_after);
        EXPECT_EQ(fresh.plane_states.at(us_plane).last_entry, c.entry ? 10.0 : 0.0) << c.what;
        std::filesystem::remove_all(folder);
    }

    // Without a change: 29 seconds after the last entry none, 30 seconds after it the next.
    pass({plane(us_plane, "UAL123", {}, 10000)}, 0.0, at_307);
    pass({plane(us_plane, "UAL123", {}, 10000)}, 29.0, at_307);
    EXPECT_EQ(logs.plane_states.at(us_plane).last_entry, 0.0);
    pass({plane(us_plane, "UAL123", {}, 10000)}, 30.0, at("3:08 PM"));
    EXPECT_EQ(logs.plane_states.at(us_plane).last_entry, 30.0);
    EXPECT_EQ(read("United Airlines, N123AB, A05ED9.txt"),
              "December 18, 2026, 3:07 PM: United Airlines 123\r\n\r\n"
              "3:07 PM: United Airlines 123, position not known yet, 10,000 feet\r\n\r\n"
              "3:08 PM: United Airlines 123, position not known yet, 10,000 feet\r\n\r\n");
}

TEST_F(PlaneLogsTest, TheClosingLineSaysHowLongAndHowClose) {
    struct Case {
        double heard_seconds;
        std::optional<double> closest;
        const char* line;
    };
    // Times round to the nearest minute with halves going up: 30 and 89 seconds give 1, 90 gives
    // 2, and anything under 30 is less than a minute. Miles round alike: 1.2 to 1, 1.5 to 2, and
    // 0.4 to 0. If the 50 seconds until the drop counted, the cases of 29 and 89 would be 79 and
    // 139 seconds and read 1 and 2 minutes.
    const Case cases[] = {
        {29.0, {}, "Dropped off. Heard for less than a minute."},
        {30.0, 1.2, "Dropped off. Heard for 1 minute, came as close as 1 mile."},
        {89.0, 1.5, "Dropped off. Heard for 1 minute, came as close as 2 miles."},
        {90.0, 0.4, "Dropped off. Heard for 2 minutes, came right overhead."},
    };
    for (const auto& c : cases) {
        PlaneLogs fresh{folder};
        Plane p = plane(us_plane, "UAL123", c.closest);
        p.last_heard = 0.0;
        // The list points at p itself, so the later change of last_heard reaches the second pass
        // without a new list.
        const Plane* list[] = {&p};
        write_plane_log(fresh, list, home_lat, home_lon, 0.0, at_307);
        p.last_heard = c.heard_seconds;
        write_plane_log(fresh, list, home_lat, home_lon, c.heard_seconds, at_307);
        // Dropped off 50 seconds after it was last heard: the time heard ends at its last message.
        write_plane_log(fresh, {}, home_lat, home_lon, c.heard_seconds + 50.0, at("3:09 PM"));
        const std::string text = read("United Airlines, N123AB, A05ED9.txt");
        // The empty line in front shows that the closing line stands as an entry of its own.
        EXPECT_TRUE(text.ends_with(std::string("\r\n\r\n3:09 PM: ") + c.line + "\r\n\r\n")) << text;
        std::filesystem::remove_all(folder);
    }
}

TEST_F(PlaneLogsTest, StoppingMeasuresUpToTheStopAndClosesEveryPlane) {
    pass({plane(us_plane, "UAL123"), plane(foreign_plane, "DAL42")}, 0.0, at("3:00 PM"));
    // Both planes were last heard at 0, so counting to the last message would give less than a
    // minute. Counted to the stop it is 90 seconds, 1.5 minutes, which rounds to 2.
    finish_plane_logs(logs, 90.0, at("3:02 PM"));
    EXPECT_TRUE(logs.plane_states.empty());
    EXPECT_TRUE(read("United Airlines, N123AB, A05ED9.txt")
                    .ends_with("3:02 PM: Stopped listening. Heard for 2 minutes.\r\n\r\n"));
    EXPECT_TRUE(
        read("Delta Air Lines, 4CA123.txt").ends_with("3:02 PM: Stopped listening. Heard for 2 minutes.\r\n\r\n"));
    // Nothing is followed any more: a second stop writes nothing.
    const auto before = read("Delta Air Lines, 4CA123.txt");
    finish_plane_logs(logs, 95.0, at("3:02 PM"));
    EXPECT_EQ(read("Delta Air Lines, 4CA123.txt"), before);
}

TEST_F(PlaneLogsTest, AnEmptyPassClosesEveryLog) {
    pass({plane(us_plane, "UAL123"), plane(foreign_plane, "DAL42"), plane(0xA00001)}, 0.0, at("3:00 PM"));
    // The third plane has no call sign and so no file yet, but it is followed and therefore
    // listed. The result is a vector, so its order is part of the comparison.
    EXPECT_EQ(logged_addresses_not_in(logs, {us_plane}), (std::vector<std::uint32_t>{foreign_plane, 0xA00001}));
    pass({}, 5.0, at("3:00 PM"));
    EXPECT_TRUE(logs.plane_states.empty());
    EXPECT_EQ(files(), (std::set<std::string>{"United Airlines, N123AB, A05ED9.txt", "Delta Air Lines, 4CA123.txt",
                                              "N1, A00001.txt"}));
    for (const auto& name : files())
        EXPECT_TRUE(read(name).ends_with("3:00 PM: Dropped off. Heard for less than a minute.\r\n\r\n")) << name;
}

TEST_F(PlaneLogsTest, AnUnknownFileTakesTheAirlinesNameOnceItIsKnown) {
    pass({plane(foreign_plane)}, 0.0, at("3:00 PM"));
    // Without a call sign the file needs this second pass, 30 seconds after the first, to start.
    pass({plane(foreign_plane)}, 30.0, at("3:00 PM"));
    // Ends the visit and drops the plane's state, so the next visit has to find the file on disk
    // by its address.
    pass({}, 35.0, at("3:01 PM"));
    ASSERT_EQ(files(), std::set<std::string>{"Unknown, 4CA123.txt"});
    const std::string first_visit = read("Unknown, 4CA123.txt");

    // The renamed file keeps the first visit's text, and the new visit follows it with a dated
    // line of its own.
    pass({plane(foreign_plane, "DAL42")}, 100.0, at("3:05 PM"));
    EXPECT_EQ(files(), std::set<std::string>{"Delta Air Lines, 4CA123.txt"});
    EXPECT_EQ(read("Delta Air Lines, 4CA123.txt"), first_visit +
                                                       "December 18, 2026, 3:05 PM: Delta Air Lines 42\r\n\r\n"
                                                       "3:05 PM: Delta Air Lines 42, position not known yet\r\n\r\n");

    // A name that already starts with an airline stays.
    pass({}, 105.0, at("3:06 PM"));
    pass({plane(foreign_plane, "UAL9")}, 200.0, at("3:10 PM"));
    EXPECT_EQ(files(), std::set<std::string>{"Delta Air Lines, 4CA123.txt"});
}

TEST_F(PlaneLogsTest, FilesNamedByTailNumberOrAddressAloneAreRenamedToo) {
    // The lower-case name is found because the address matches in any case; after the rename it
    // has the usual capitals.
    for (const char* old_name : {"N123AB, A05ED9.txt", "a05ed9.txt"}) {
        make_file(old_name);
        PlaneLogs fresh{folder};
        Plane p = plane(us_plane, "UAL123");
        const Plane* list[] = {&p};
        write_plane_log(fresh, list, home_lat, home_lon, 0.0, at_307);
        EXPECT_EQ(files(), std::set<std::string>{"United Airlines, N123AB, A05ED9.txt"}) << old_name;
        EXPECT_TRUE(read("United Airlines, N123AB, A05ED9.txt").starts_with("old\r\n\r\nDecember 18")) << old_name;
        std::filesystem::remove_all(folder);
    }
}

TEST_F(PlaneLogsTest, ARenameNeverWritesOverAnotherFile) {
    // Two files of one address: the first found is renamed only while the new name is free.
    make_file("United Airlines, N123AB, A05ED9.txt", "the other log\r\n\r\n");
    make_file("N123AB, A05ED9.txt", "this log\r\n\r\n");
    // The second round starts without memory, as after a restart. It meets the same two files
    // again and must leave both in place.
    for (int round = 0; round < 2; ++round) {
        PlaneLogs fresh{folder};
        Plane p = plane(us_plane, "UAL123");
        const Plane* list[] = {&p};
        write_plane_log(fresh, list, home_lat, home_lon, 0.0, at_307);
    }
    EXPECT_EQ(files(), (std::set<std::string>{"United Airlines, N123AB, A05ED9.txt", "N123AB, A05ED9.txt"}));
    // Which file is found first depends on the folder's listing, so both are joined and searched
    // as one text.
    const std::string both = read("United Airlines, N123AB, A05ED9.txt") + read("N123AB, A05ED9.txt");
    EXPECT_NE(both.find("the other log\r\n\r\n"), std::string::npos);
    EXPECT_NE(both.find("this log\r\n\r\n"), std::string::npos);
    std::size_t first_lines = 0;
    // The line break right after the flight number matches the first line of a visit but not its
    // entries, where a comma follows. Two rounds therefore make two matches, in whichever file
    // they landed.
    for (auto at = both.find("United Airlines 123\r\n"); at != std::string::npos;
         at = both.find("United Airlines 123\r\n", at + 1))
        ++first_lines;
    EXPECT_EQ(first_lines, 2u) << both;
}

// ACARS entries.

AcarsMessage message(std::string tail, std::string flight, std::string text = "HELLO", std::string label = "H1",
                     bool from_plane = true) {
    AcarsMessage m;
    m.frequency = 131'550'000;
    m.mode = '2';
    m.tail = std::move(tail);
    m.label = std::move(label);
    // The block id follows from_plane, a digit from the plane and a letter to it, so the two can't
    // disagree in a test.
    m.block_id = from_plane ? '1' : 'A';
    m.flight = std::move(flight);
    m.text = std::move(text);
    m.from_plane = from_plane;
    return m;
}

TEST_F(PlaneLogsTest, AcarsMessagesFollowTheirPlanesFile) {
    // The dot in front of the tail number drops off, and the N-number gives the address. The ACARS
    // side thus arrives at the name a plane without a known airline gets. The message also ties
    // flight UA0123 to this plane.
    write_acars_log(logs, message(".N123AB", "UA0123"), "Hello.", at_307);
    const std::string first =
        "December 18, 2026, 3:07 PM: ACARS from the plane, flight UA0123, message to or from the terminal (H1):\r\n"
        "In plain words: Hello.\r\n"
        "As sent: HELLO\r\n\r\n";
    EXPECT_EQ(files(), std::set<std::string>{"N123AB, A05ED9.txt"});
    EXPECT_EQ(read("N123AB, A05ED9.txt"), first);

    // Without a tail number the flight leads to the file, through the tie made by the message
    // before.
    write_acars_log(logs, message("", "UA0123", "AGAIN", "5Z", false), "Again.", at("3:08 PM"));
    EXPECT_EQ(read("N123AB, A05ED9.txt"),
              first +
                  "December 18, 2026, 3:08 PM: ACARS to the plane, flight UA0123, label 5Z (5Z):\r\n"
                  "In plain words: Again.\r\n"
                  "As sent: AGAIN\r\n\r\n");

    // No earlier message tied DL0042 to a plane, and the next one has neither tail number nor
    // flight. Both go into one file named for the day, and the words about the flight are left out
    // where there is none.
    write_acars_log(logs, message("", "DL0042", "WHO", "q0"), "Who.", at("3:09 PM"));
    write_acars_log(logs, message("", "", "NOBODY"), "Nobody.", at("3:10 PM"));
    EXPECT_EQ(read("Unknown, December 18, 2026.txt"),
              "December 18, 2026, 3:09 PM: ACARS from the plane, flight DL0042, label q0 (q0):\r\n"
              "In plain words: Who.\r\n"
              "As sent: WHO\r\n\r\n"
              "December 18, 2026, 3:10 PM: ACARS from the plane, message to or from the terminal (H1):\r\n"
              "In plain words: Nobody.\r\n"
              "As sent: NOBODY\r\n\r\n");
}

TEST_F(PlaneLogsTest, AnUnprintableLabelIsLoggedWithDots) {
    // The literal is in two pieces because "\x015" would be read as one character; the break ends
    // the escape before the 5.
    write_acars_log(logs, message("", "", "ODD", "\x01" "5"), "Odd.", at_307);
    EXPECT_EQ(read("Unknown, December 18, 2026.txt"),
              "December 18, 2026, 3:07 PM: ACARS from the plane, label .5 (.5):\r\n"
              "In plain words: Odd.\r\n"
              "As sent: ODD\r\n\r\n");
}

TEST_F(PlaneLogsTest, AnAcarsMessageFindsThePlanesWindowsFile) {
    make_file("United Airlines, N123AB, A05ED9.txt");
    // Spaces and small letters don't matter: the text still gives N123AB and so A05ED9, which
    // finds the file although an airline stands in front.
    write_acars_log(logs, message(" n123ab ", "", "HI"), "Hi.", at_307);
    EXPECT_EQ(files(), std::set<std::string>{"United Airlines, N123AB, A05ED9.txt"});
    EXPECT_TRUE(
        read("United Airlines, N123AB, A05ED9.txt").starts_with("old\r\n\r\nDecember 18, 2026, 3:07 PM: ACARS"));
}

TEST_F(PlaneLogsTest, AForeignTailNumberFindsAFileWithItAsAPart) {
    // A tail number outside the US gives no address, so it names the file by itself.
    write_acars_log(logs, message("C-FABC", "AC0100"), "One.", at_307);
    EXPECT_EQ(files(), std::set<std::string>{"C-FABC.txt"});
    write_acars_log(logs, message("c-fabc", ""), "Two.", at_307);
    EXPECT_EQ(files(), std::set<std::string>{"C-FABC.txt"});

    std::filesystem::remove_all(folder);
    // The tail number matches as a part between commas, in any case, so the message joins this
    // file instead of starting C-FABC.txt.
    make_file("Air Canada, c-fabc, C0FFEE.txt");
    write_acars_log(logs, message("C-FABC", ""), "Three.", at_307);
    EXPECT_EQ(files(), std::set<std::string>{"Air Canada, c-fabc, C0FFEE.txt"});
    EXPECT_NE(read("Air Canada, c-fabc, C0FFEE.txt").find("In plain words: Three."), std::string::npos);
}

TEST_F(PlaneLogsTest, AMessageWithoutTextWritesNothing) {
    // White space alone counts as no text. Even the flight isn't tied to the tail number then, so
    // flight_files stays empty.
    write_acars_log(logs, message("N123AB", "UA0123", " \n\r\t "), "", at_307);
    write_acars_log(logs, message("", "", ""), "", at_307);
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(logs.flight_files.empty());
    EXPECT_FALSE(logs.first_failure);
}

TEST_F(PlaneLogsTest, TheMessageIsWrittenWithCrLfAndTrimmed) {
    // \n, \r\n and a lone \r each become one \r\n. White space around the whole text goes, and the
    // entry ends with its usual empty line.
    write_acars_log(logs, message("N123AB", "", "  LINE ONE\nLINE TWO\r\nLINE THREE\rLINE FOUR\n\n  \n"), "Lines.",
                    at_307);
    EXPECT_TRUE(
        read("N123AB, A05ED9.txt").ends_with("As sent: LINE ONE\r\nLINE TWO\r\nLINE THREE\r\nLINE FOUR\r\n\r\n"));
}

TEST_F(PlaneLogsTest, MessagesByFlightFollowTheirPlaneAfterARename) {
    // The ACARS side names the file by the tail number first ...
    write_acars_log(logs, message("N123AB", "UA0123"), "One.", at_307);
    ASSERT_EQ(files(), std::set<std::string>{"N123AB, A05ED9.txt"});
    // ... then the planes window learns the airline and renames it ...
    PlaneLogs planes_window{folder};
    Plane p = plane(us_plane, "UAL123");
    const Plane* list[] = {&p};
    write_plane_log(planes_window, list, home_lat, home_lon, 0.0, at_307);
    ASSERT_EQ(files(), std::set<std::string>{"United Airlines, N123AB, A05ED9.txt"});
    // ... and a message by flight alone goes into the renamed file.
    write_acars_log(logs, message("", "UA0123"), "Two.", at("3:08 PM"));
    // Appending to the name from the first message would bring N123AB, A05ED9.txt back beside the
    // renamed file; a single name in the folder rules that out.
    EXPECT_EQ(files(), std::set<std::string>{"United Airlines, N123AB, A05ED9.txt"});
    EXPECT_NE(read("United Airlines, N123AB, A05ED9.txt").find("In plain words: Two."), std::string::npos);
}

TEST_F(PlaneLogsTest, TailsThatNameNoFileGoToTheDaysUnknownFile) {
    // Windows keeps CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 for devices, in any case and
    // even with an extension, so CON.txt can't be a log. C.O.N is treated like CON, and the last
    // two hold no letter or digit.
    for (const char* tail : {"CON", "nul", "Prn", "AUX", "COM1", "lpt9", "C.O.N", "!!!", "..."}) {
        write_acars_log(logs, message(tail, "XX0001"), "Odd.", at_307);
        EXPECT_EQ(files(), std::set<std::string>{"Unknown, December 18, 2026.txt"}) << tail;
        // The flight was sent with such a tail just before, and that must not lead a later message
        // to a file of that name.
        write_acars_log(logs, message("", "XX0001"), "By flight.", at_307);
        EXPECT_EQ(files(), std::set<std::string>{"Unknown, December 18, 2026.txt"}) << tail;
        std::filesystem::remove_all(folder);
    }
    // Names beside the devices' are plain tail numbers.
    for (const char* tail : {"COM0", "COM10", "CONS", "LPT"}) {
        write_acars_log(logs, message(tail, ""), "Fine.", at_307);
        EXPECT_EQ(files(), std::set<std::string>{std::string(tail) + ".txt"}) << tail;
        std::filesystem::remove_all(folder);
    }
}

TEST(AcarsLabelKinds, KnownLabelsAndTheRest) {
    // Labels match whole and by case: Q0 is a ping but q0 isn't, and neither H nor H1X passes for
    // H1. The rest are repeated after "label ", even when empty.
    const std::pair<const char*, const char*> cases[] = {
        {"_d", "ping"},
        {"Q0", "ping"},
        {"SQ", "ground station ping"},
        {"H1", "message to or from the terminal"},
        {"44", "position report"},
        {"4J", "position and weather"},
        {"40", "free text from the ground"},
        {":;", "radio frequency change"},
        {"MA", "media advisory"},
        {"5Z", "label 5Z"},
        {"q0", "label q0"},
        {"H", "label H"},
        {"H1X", "label H1X"},
        {"", "label "},
    };
    for (const auto& [label, kind] : cases) EXPECT_EQ(acars_label_kind(label), kind) << label;
}

}  // namespace
}  // namespace bw
