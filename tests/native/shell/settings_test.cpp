/*
 * Pins down the text form of the settings record in both directions, and how that text gets to and
 * from the disk. Two literal texts hold the exact bytes format_settings must write, one for the
 * default record and one for a record with everything set. A table of short inputs then goes
 * through parse_settings, and each result is compared as a whole record, so a line that touches an
 * unrelated field fails as well. The last tests work on real files in a folder made afresh for
 * each test, and cover first runs, damaged bytes and the replacing of an old file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "testkit/temp_folder.h"
#include "src/base/files.h"
#include "src/shell/settings.h"

namespace bw {

// Failures show the record as its file text.
void PrintTo(const Settings& s, std::ostream* os) { *os << "\n" << format_settings(s); }

namespace {

// Compared byte for byte, so a new key, a moved line or a changed default has to be entered here
// too. An unset value shows in one of two ways: sound card, home zip, scan level and alert file
// keep their line with nothing after the =, while home, skip version and updated from have no line
// at all. The main frequency is in MHz, but the ft8, wspr and space station frequencies are whole
// numbers of Hz.
const char* const default_file =
    "frequency=100.7\r\n"
    "volume=60\r\n"
    "band=fm\r\n"
    "mode=wfm\r\n"
    "squelch=0\r\n"
    "signal tone=off\r\n"
    "sound card=\r\n"
    "home zip=\r\n"
    "announce planes=on\r\n"
    "announce within miles=25\r\n"
    "acars speak every plane=off\r\n"
    "acars pings=off\r\n"
    "aprs speak=on\r\n"
    "aprs log=on\r\n"
    "balloons speak=on\r\n"
    "ft8 speak=off\r\n"
    "ft8 frequency=14074000\r\n"
    "planes on 978=off\r\n"
    "sensors speak=on\r\n"
    "sensor log every=3\r\n"
    "wspr speak=off\r\n"
    "wspr frequency=14095600\r\n"
    "speak morse=on\r\n"
    "space station warnings=off\r\n"
    "space station pictures frequency=437550000\r\n"
    "aprs space station=off\r\n"
    "aprs space station frequency=437825000\r\n"
    "scan level=\r\n"
    "scan pause=5\r\n"
    "media keys=off\r\n"
    "pager tones=off\r\n"
    "page alert=both\r\n"
    "speak calls=on\r\n"
    "follow calls=on\r\n"
    "stay with a talkgroup=5\r\n"
    "alert sound=1\r\n"
    "alert file=\r\n"
    "alert volume=50\r\n"
    "weather watch=on\r\n"
    "weather watch channel=strongest\r\n"
    "update check=0\r\n"
    "start in the system tray=off\r\n";

// Every optional field set and every list filled, so that all 56 keys appear.
Settings full_record() {
    Settings s;
    // Held in Hz and written in MHz without trailing zeros, so 162'550'000 becomes 162.55. The
    // band set below has to hold this frequency: reading moves a band that doesn't, and the record
    // would not come back equal.
    s.frequency = 162'550'000;
    s.volume = 35;
    s.band = Band::WeatherRadio;
    s.mode = Mode::Nfm;
    s.squelch = 12;
    s.signal_tone = true;
    s.sound_card = "Speakers (USB Audio)";
    // The file keeps four decimals, so a place given here with more of them would not compare
    // equal after reading.
    s.home = HomeLocation{45.5231, -122.6765};
    s.home_zip = "97201";
    s.announce_planes = false;
    s.announce_within_miles = 40;
    s.acars_speak_every_plane = true;
    s.acars_pings = true;
    s.aprs_speak = false;
    s.aprs_log = false;
    s.balloons_speak = false;
    s.ft8_speak = true;
    s.ft8_frequency = 7'074'000;
    s.planes_on_978 = true;
    s.sensors_speak = false;
    s.sensor_log_every = 10;
    s.wspr_speak = true;
    s.wspr_frequency = 10'138'700;
    s.speak_morse = false;
    s.space_station_warnings = true;
    s.space_station_pictures_frequency = 145'800'000;
    s.aprs_space_station = true;
    s.aprs_space_station_frequency = 145'825'000;
    s.plane_logs = false;
    // Each pair becomes its own line with the band's short name inside the key and the frequency
    // in MHz: last cb=27.185 and last fm=99.5.
    s.band_last_frequencies = {{Band::Cb, 27'185'000}, {Band::FmBroadcast, 99'500'000}};
    s.scan_level = 9;
    s.scan_pause = 12;
    s.media_keys = true;
    // The higher frequency stands first on purpose of the check: a writer that sorted the list
    // upwards would no longer match full_file.
    s.skip_list = {162'550'000, 146'520'000};
    s.pager_tones = true;
    s.page_alert = page_alert_sound;
    s.speak_calls = false;
    s.follow_calls = false;
    // Zero is a value of its own here and comes back as 0, unlike scan pause, where a 0 is read as
    // 1.
    s.stay_with_a_talkgroup = 0;
    s.speak_songs = true;
    s.alert_sound = 4;
    // The = inside the path shows that a line is split at its first = only. Split at the last one,
    // the key would be unknown and the path lost.
    s.alert_file = "C:\\Sounds\\a=b.wav";
    s.alert_volume = 80;
    s.weather_asked = true;
    s.weather_watch = false;
    // This and the found channel have to be weather channels in Hz, since the reader passes over
    // other frequencies such as 146520000.
    s.weather_watch_channel = 162'475'000;
    s.weather_watch_found = 162'400'000;
    // County codes are text, not numbers, so the leading zero of 06037 survives.
    s.weather_watch_counties = std::vector<std::string>{"48453", "06037"};
    // The reader gives alerts back in an order of its own, not in the order of the line. These two
    // have to be known names in that order, or the record would differ after reading.
    s.alert_checklist = std::vector<std::string>{"Tornado Warning", "Flood Watch"};
    s.weather_watch_second_stick_said = true;
    s.updates = updates_ask;
    s.update_check = 30;
    s.skip_version = "0.7.2";
    s.updated_from = "0.6.9";
    s.driver_dont_ask = true;
    s.start_in_the_system_tray = true;
    return s;
}

// Used in both directions: as the text full_record() must produce and as the text that must read
// back to it. Most flags are written on or off, but weather asked, weather watch second stick said
// and driver don't ask are written yes, and the reader takes only the word that belongs to the
// key.
const char* const full_file =
    "frequency=162.55\r\n"
    "volume=35\r\n"
    "band=wx\r\n"
    "mode=nfm\r\n"
    "squelch=12\r\n"
    "signal tone=on\r\n"
    "sound card=Speakers (USB Audio)\r\n"
    "home=45.5231,-122.6765\r\n"
    "home zip=97201\r\n"
    "announce planes=off\r\n"
    "announce within miles=40\r\n"
    "acars speak every plane=on\r\n"
    "acars pings=on\r\n"
    "aprs speak=off\r\n"
    "aprs log=off\r\n"
    "balloons speak=off\r\n"
    "ft8 speak=on\r\n"
    "ft8 frequency=7074000\r\n"
    "planes on 978=on\r\n"
    "sensors speak=off\r\n"
    "sensor log every=10\r\n"
    "wspr speak=on\r\n"
    "wspr frequency=10138700\r\n"
    "speak morse=off\r\n"
    "space station warnings=on\r\n"
    "space station pictures frequency=145800000\r\n"
    "aprs space station=on\r\n"
    "aprs space station frequency=145825000\r\n"
    "plane logs=off\r\n"
    "last cb=27.185\r\n"
    "last fm=99.5\r\n"
    "scan level=9\r\n"
    "scan pause=12\r\n"
    "media keys=on\r\n"
    "skip=162.55\r\n"
    "skip=146.52\r\n"
    "pager tones=on\r\n"
    "page alert=sound\r\n"
    "speak calls=off\r\n"
    "follow calls=off\r\n"
    "stay with a talkgroup=0\r\n"
    "speak songs=on\r\n"
    "alert sound=4\r\n"
    "alert file=C:\\Sounds\\a=b.wav\r\n"
    "alert volume=80\r\n"
    "weather asked=yes\r\n"
    "weather watch=off\r\n"
    "weather watch channel=162475000\r\n"
    "weather watch found=162400000\r\n"
    "weather watch counties=48453,06037\r\n"
    "alert checklist=Tornado Warning,Flood Watch\r\n"
    "weather watch second stick said=yes\r\n"
    "updates=ask\r\n"
    "update check=30\r\n"
    "skip version=0.7.2\r\n"
    "updated from=0.6.9\r\n"
    "driver don't ask=yes\r\n"
    "start in the system tray=on\r\n";

TEST(SettingsFormat, DefaultRecordWritesItsFortyTwoLines) {
    EXPECT_EQ(format_settings(Settings{}), default_file);
    // The CR LF after the last line does not count as the start of another, empty line, so 42 keys
    // give 42.
    EXPECT_EQ(split_lines(default_file).size(), 42u);
}

TEST(SettingsFormat, EveryKeyInItsOrder) {
    EXPECT_EQ(format_settings(full_record()), full_file);
    // 56 keys, with two "last" and two "skip" lines.
    EXPECT_EQ(split_lines(full_file).size(), 58u);
    // Whole records are compared, so a key that is written but not read, or read into the wrong
    // field, fails here.
    EXPECT_EQ(parse_settings(full_file), full_record());
}

// Covers values that full_record() doesn't have: the other choices for updates and page alert, the
// opposite flags, a southern and eastern home, and lists that are set but empty.
TEST(SettingsFormat, ReadsBackWhatItWrites) {
    Settings s = full_record();
    s.home = HomeLocation{-33.868820, 151.209290};
    s.updates = updates_automatic;
    s.page_alert = page_alert_speak;
    s.plane_logs = true;
    s.speak_songs = false;
    // A list that is set but empty differs from one that was not set: it writes its key with
    // nothing after the =, and that line reads back as an empty list. A default record writes no
    // line for it.
    s.weather_watch_counties = std::vector<std::string>{};
    s.alert_checklist = std::vector<std::string>{};
    Settings back = parse_settings(format_settings(s));
    // Changed only after the record was written, so that s now holds what the file can keep:
    // -33.868820 is rounded to -33.8688 and 151.209290 to 151.2093.
    s.home = HomeLocation{-33.8688, 151.2093};  // four decimals in the file
    EXPECT_EQ(back, s);
    EXPECT_NE(format_settings(s).find("\r\nweather watch counties=\r\nalert checklist=\r\n"), std::string::npos);
}

// A line end inside a text would start a new line in the file, and here the rest would be read as
// volume=100. CR and LF each become a blank when written, which is why two blanks stand in the
// expected name and the volume stays at its default 60.
TEST(SettingsFormat, TextsCannotBreakTheirLine) {
    Settings s;
    s.sound_card = "Speakers\r\nvolume=100";
    const Settings back = parse_settings(format_settings(s));
    EXPECT_EQ(back.volume, 60u);
    EXPECT_EQ(back.sound_card, "Speakers  volume=100");
}

struct ReadCase {
    const char* name;
    const char* text;
    // A plain function pointer, so the lambdas in the table can't capture anything. An empty body
    // means the text must leave the record at its defaults.
    void (*expect)(Settings&);  // turns the default record into the expected one
};

// Numbers follow two rules. Most are pulled to the nearest limit, so volume=150 gives 100 and scan
// pause=61 gives 60, but a value that doesn't fit 32 bits, like 4294967296, is no number and
// changes nothing. Settings with fixed steps drop other values: update check=45 is ignored, 60 is
// taken. Two-line cases tell "kept" from "reset": updates=never leaves the earlier off standing,
// while page alert=loud undoes the earlier speak. Band and frequency must agree whichever comes
// first, and 25 MHz ends with no band.
const ReadCase read_cases[] = {
    // frequency and band
    {"frequency in MHz with its unit", "frequency=146.52 MHz\nband=ham2",
     [](Settings& s) { s.frequency = 146'520'000, s.band = Band::Ham2; }},
    {"frequency out of range: unchanged", "frequency=5000", [](Settings&) {}},
    {"band that doesn't hold the frequency is moved", "band=wx\nfrequency=100.7", [](Settings&) {}},
    {"band follows the first band holding it", "band=fm\nfrequency=162.55",
     [](Settings& s) { s.frequency = 162'550'000, s.band = Band::WeatherRadio; }},
    {"current band kept when it holds it", "frequency=162.55\nband=psvhf",
     [](Settings& s) { s.frequency = 162'550'000, s.band = Band::PublicSafetyVhf; }},
    {"unknown band is no band", "band=xyz", [](Settings& s) { s.band.reset(); }},
    {"band none stays none", "band=none\nfrequency=162.55",
     [](Settings& s) { s.frequency = 162'550'000, s.band.reset(); }},
    {"band leaves a frequency no band holds", "frequency=25\nband=sw",
     [](Settings& s) { s.frequency = 25'000'000, s.band.reset(); }},
    {"mode key", "mode= usb ", [](Settings& s) { s.mode = Mode::Usb; }},
    {"mode in capitals: unchanged", "mode=NFM", [](Settings&) {}},
    // numbers and their clamps
    {"volume above 100", "volume=150", [](Settings& s) { s.volume = 100; }},
    {"volume not a number", "volume=abc", [](Settings&) {}},
    {"volume with a plus", "volume=+30", [](Settings& s) { s.volume = 30; }},
    {"volume negative", "volume=-5", [](Settings&) {}},
    {"volume past 32 bits", "volume=4294967296", [](Settings&) {}},
    {"volume at the 32-bit top", "volume=4294967295", [](Settings& s) { s.volume = 100; }},
    {"blanks around key and value", "  volume \t=  30 ", [](Settings& s) { s.volume = 30; }},
    {"key in another case", "Volume=30", [](Settings&) {}},
    {"squelch not a number", "squelch=abc", [](Settings&) {}},
    {"squelch above 40", "squelch=99", [](Settings& s) { s.squelch = 40; }},
    {"announce within 0 miles", "announce within miles=0", [](Settings& s) { s.announce_within_miles = 1; }},
    {"announce within too many miles", "announce within miles=900",
     [](Settings& s) { s.announce_within_miles = 250; }},
    {"announce within no number", "announce within miles=x", [](Settings&) {}},
    {"sensor log every 2", "sensor log every=2", [](Settings&) {}},
    {"sensor log every 5", "sensor log every=5", [](Settings& s) { s.sensor_log_every = 5; }},
    {"ft8 frequency any value", "ft8 frequency=7", [](Settings& s) { s.ft8_frequency = 7; }},
    {"ft8 frequency in MHz: unchanged", "ft8 frequency=14.074", [](Settings&) {}},
    {"aprs relay frequency not taken", "aprs space station frequency=144390000", [](Settings&) {}},
    {"scan pause 0", "scan pause=0", [](Settings& s) { s.scan_pause = 1; }},
    {"scan pause too long", "scan pause=61", [](Settings& s) { s.scan_pause = 60; }},
    {"scan level empty", "scan level=7\nscan level=", [](Settings&) {}},
    {"scan level 0", "scan level=0", [](Settings& s) { s.scan_level = 1; }},
    {"scan level above 40", "scan level=41", [](Settings& s) { s.scan_level = 40; }},
    {"stay with a talkgroup not a number", "stay with a talkgroup=?", [](Settings&) {}},
    {"stay with a talkgroup above 60", "stay with a talkgroup=61", [](Settings& s) { s.stay_with_a_talkgroup = 60; }},
    {"alert sound 0", "alert sound=0", [](Settings& s) { s.alert_sound = 1; }},
    {"alert sound 9", "alert sound=9", [](Settings& s) { s.alert_sound = 4; }},
    {"alert volume above 100", "alert volume=101", [](Settings& s) { s.alert_volume = 100; }},
    {"alert volume not a number", "alert volume=x", [](Settings&) {}},
    {"update check 45", "update check=45", [](Settings&) {}},
    {"update check 60", "update check=60", [](Settings& s) { s.update_check = 60; }},
    // flags and choices
    {"on-flag takes only on", "signal tone=yes\nmedia keys=on", [](Settings& s) { s.media_keys = true; }},
    {"off-flag takes only off", "speak morse=no\naprs log=off", [](Settings& s) { s.aprs_log = false; }},
    {"yes-flag takes only yes", "weather asked=on\ndriver don't ask=yes", [](Settings& s) { s.driver_dont_ask = true; }},
    {"plane logs maybe", "plane logs=on\nplane logs=maybe", [](Settings&) {}},
    {"speak songs off", "speak songs=off", [](Settings& s) { s.speak_songs = false; }},
    {"page alert loud", "page alert=speak\npage alert=loud", [](Settings&) {}},
    {"page alert speak", "page alert=speak", [](Settings& s) { s.page_alert = page_alert_speak; }},
    {"updates unknown word: unchanged", "updates=off\nupdates=never", [](Settings& s) { s.updates = updates_off; }},
    {"updates automatic", "updates=automatic", [](Settings& s) { s.updates = updates_automatic; }},
    // texts
    {"value keeps every = after the first", "alert file=C:\\a=b.wav", [](Settings& s) { s.alert_file = "C:\\a=b.wav"; }},
    {"empty text is unset", "sound card=Speakers\nsound card=  ", [](Settings&) {}},
    {"versions", "skip version= 0.8 \nupdated from=0.7", [](Settings& s) { s.skip_version = "0.8", s.updated_from = "0.7"; }},
    // lists
    {"skip twice gives one entry", "skip=162.55\nskip=162.55", [](Settings& s) { s.skip_list = {162'550'000}; }},
    {"skip drops unit letters", "skip=760 kHz", [](Settings& s) { s.skip_list = {760'000'000}; }},
    {"skip out of range", "skip=5000", [](Settings&) {}},
    {"last replaces the band's pair", "last fm=99.5\nlast cb=27.185\nlast fm=101.1",
     [](Settings& s) { s.band_last_frequencies = {{Band::Cb, 27'185'000}, {Band::FmBroadcast, 101'100'000}}; }},
    {"last of an unknown band", "last xyz=100", [](Settings&) {}},
    {"last out of range", "last fm=0.05", [](Settings&) {}},
    {"last with blanks in the key", "last  ham2 = 146.52 MHz",
     [](Settings& s) { s.band_last_frequencies = {{Band::Ham2, 146'520'000}}; }},
    {"last without a band name", "last=100", [](Settings&) {}},
    // weather choices
    {"weather channel in MHz is not a whole number", "weather watch channel=162.55", [](Settings&) {}},
    {"weather channel in Hz", "weather watch channel=162550000",
     [](Settings& s) { s.weather_watch_channel = 162'550'000; }},
    {"weather channel not a weather channel", "weather watch channel=146520000", [](Settings&) {}},
    {"weather channel strongest", "weather watch channel=162400000\nweather watch channel=strongest",
     [](Settings&) {}},
    {"weather found", "weather watch found=162425000", [](Settings& s) { s.weather_watch_found = 162'425'000; }},
    {"weather found elsewhere", "weather watch found=162412500", [](Settings&) {}},
    {"counties keep five-digit codes", "weather watch counties=48453, 4845, abcde,06037",
     [](Settings& s) { s.weather_watch_counties = std::vector<std::string>{"48453", "06037"}; }},
    {"counties empty", "weather watch counties=", [](Settings& s) { s.weather_watch_counties = std::vector<std::string>{}; }},
    {"counties replaced by a later line", "weather watch counties=11111\nweather watch counties=22222",
     [](Settings& s) { s.weather_watch_counties = std::vector<std::string>{"22222"}; }},
    {"alert checklist through the alert names", "alert checklist=Flood Watch,tornado watch, Not Real,Flood Watch",
     [](Settings& s) { s.alert_checklist = std::vector<std::string>{"Tornado Watch", "Flood Watch"}; }},
    {"alert checklist empty", "alert checklist=", [](Settings& s) { s.alert_checklist = std::vector<std::string>{}; }},
    // lines that are passed over
    {"lines without =, empty keys and unknown keys",
     "volume 30\n=30\n  =40\ncolour=blue\nlast\n\n", [](Settings&) {}},
    {"CR LF lines, a last line without LF", "volume=30\r\nsquelch=4\r",
     [](Settings& s) { s.volume = 30, s.squelch = 4; }},
    {"a later line wins", "volume=30\nvolume=40", [](Settings& s) { s.volume = 40; }},
    {"empty text", "", [](Settings&) {}},
};

TEST(SettingsRead, EveryReadingRule) {
    for (const auto& c : read_cases) {
        Settings expected;
        c.expect(expected);
        // EXPECT rather than ASSERT lets the loop go on after a failure, so one run names each
        // broken rule.
        EXPECT_EQ(parse_settings(c.text), expected) << c.name;
    }
}

// Latitude runs from -90 to 90 and longitude from -180 to 180, limits included, and the value must
// be exactly two decimal numbers with a comma between them. Words like nan need their own refusal,
// because comparisons with a NaN are false and a test for "beyond the limit" would let it pass.
TEST(SettingsRead, HomeIsTakenOnlyOnTheGlobe) {
    struct Case { const char* value; std::optional<HomeLocation> home; };
    // The places are compared with plain equality, which works because 45.5 and -122.25 are exact
    // in binary. Signs and exponents are allowed, so +4.5e1,1E2 is 45 and 100, but 1e999 is too
    // large for a double.
    const Case cases[] = {
        {"45.5,-122.25", HomeLocation{45.5, -122.25}},
        {" 45.5 , -122.25 ", HomeLocation{45.5, -122.25}},
        {"-90,180", HomeLocation{-90, 180}},
        {"90,-180", HomeLocation{90, -180}},
        {"+4.5e1,1E2", HomeLocation{45, 100}},
        {"90.0001,0", std::nullopt},
        {"0,-180.5", std::nullopt},
        {"1e999,0", std::nullopt},
        {"nan,0", std::nullopt},
        {"inf,0", std::nullopt},
        {"0x10,0", std::nullopt},
        {"45.5", std::nullopt},
        {"45.5,", std::nullopt},
        {"45,5,6", std::nullopt},
        {"45;5", std::nullopt},
        {"", std::nullopt},
    };
    // Each text is read into a new record whose home starts unset, so nullopt means that the line
    // was passed over.
    for (const auto& c : cases)
        EXPECT_EQ(parse_settings(std::string("home=") + c.value).home, c.home) << c.value;

    // A line that is not taken leaves an earlier place as it was.
    EXPECT_EQ(parse_settings("home=10,20\nhome=100,20").home, (HomeLocation{10, 20}));
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testkit::test_folder_path("settings");
        // Cleared before the test as well as after it: a run that was aborted never reached
        // TearDown, and its leftovers would spoil the file counts and the first-run test.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Only the name is set. The file doesn't exist until a test writes it, and the first-run
        // and failed-write tests count on that.
        path = dir / "settings.txt";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Binary mode keeps the bytes as given; in text mode Windows would turn each LF into CR LF.
    // The stream closes when the function returns, so the bytes are in the file before the test
    // reads it.
    void put(const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // The marker keeps a file that can't be read apart from an empty one, which gives an empty
    // string.
    std::string content(const std::filesystem::path& p) const { return read_file_bytes(p).value_or("<missing>"); }
    // Counts the entries directly in the folder, subfolders included but not what is in them. The
    // {} is a default directory_iterator, which is the end of the range.
    std::size_t files_in_dir() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
    }

    std::filesystem::path dir;
    std::filesystem::path path;
};

// With no file at all the volume starts at 20 instead of the record's default 60, and first_run is
// set. first_run has no key in the file, so saving once is enough to end it, while the volume of
// 20 is kept.
TEST_F(SettingsFile, FirstRunThenSavedThenNotAFirstRun) {
    Settings first = read_settings_or_defaults(path);
    Settings expected;
    expected.volume = 20;
    expected.first_run = true;
    EXPECT_EQ(first, expected);

    ASSERT_TRUE(write_settings_file(path, first));
    // The first two lines are 17 and 11 bytes with their CR LF, 28 in all.
    EXPECT_EQ(content(path).substr(0, 28), "frequency=100.7\r\nvolume=20\r\n");
    const Settings next = read_settings_or_defaults(path);
    EXPECT_FALSE(next.first_run);
    EXPECT_EQ(next.volume, 20u);
}

// A file that is there but gives no settings is not a first run: the volume is 60, not 20, and
// first_run stays false.
TEST_F(SettingsFile, EmptyOrUnreadableFileGivesTheDefaults) {
    put("");
    EXPECT_EQ(read_settings_or_defaults(path), Settings{});
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);  // there, but no file to read
    EXPECT_EQ(read_settings_or_defaults(path), Settings{});
}

TEST_F(SettingsFile, OneBadLineLosesOnlyThatLine) {
    // Starts with a UTF-8 byte order mark, which has to be skipped or the first key would not be
    // recognised and the volume would stay at 60. The lone byte FC is not valid UTF-8, so the
    // sound card line is dropped while the lines after it still count.
    put("\xEF\xBB\xBFvolume=30\r\nsound card=Lautsprecher \xFC\r\nsquelch=7\r\nhome zip=97201\r\n");
    Settings expected;
    expected.volume = 30;
    expected.squelch = 7;
    expected.home_zip = "97201";
    EXPECT_EQ(read_settings_or_defaults(path), expected);
    // Text that is not valid UTF-8 loses the same line.
    EXPECT_EQ(parse_settings("volume=30\nsound card=Lautsprecher \xFC\nsquelch=7\nhome zip=97201"), expected);
}

TEST_F(SettingsFile, WrittenWholeNeverInPlace) {
    put("volume=30\r\n");
    // A second name for the old file: a write in place would show through it.
    const auto old_name = dir / "old settings.txt";
    // Both names now lead to the same data. If the new text is put in as a separate file that
    // takes over the name, only path changes and the old name keeps volume=30.
    std::filesystem::create_hard_link(path, old_name);

    Settings s;
    s.volume = 45;
    ASSERT_TRUE(write_settings_file(path, s));
    EXPECT_EQ(content(path), format_settings(s));
    EXPECT_EQ(content(old_name), "volume=30\r\n");
    EXPECT_EQ(files_in_dir(), 2u);  // no temporary file is left behind
}

// The parent folder is missing, so the write must report false. A count of 0 shows that it neither
// created that folder nor left a temporary file in the one above.
TEST_F(SettingsFile, FailedWriteLeavesNothingBehind) {
    const auto missing = dir / "no such folder" / "settings.txt";
    EXPECT_FALSE(write_settings_file(missing, Settings{}));
    EXPECT_EQ(files_in_dir(), 0u);
}

}  // namespace
}  // namespace bw
