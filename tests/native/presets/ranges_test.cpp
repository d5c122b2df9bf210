/*
 * Checks scan ranges from their limits and tuning to their texts and their file. A range is a
 * name, a start, an end and a step in hertz, and a mode; create cleans the name, and check_range
 * separately returns the first problem as a sentence. The file tests write ranges as lines with
 * tabs between the fields and read them back, in a folder of their own for each test. The
 * standing_in flag runs through them: it marks built-in ranges that are in use because the user's
 * file could not be read.
 */
#include "src/presets/ranges.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "testkit/temp_folder.h"

namespace bw {
namespace {

// The name comes last so that it can be left out; R is enough to pass the name check.
ScanRange range(std::uint32_t start, std::uint32_t end, std::uint32_t step, Mode mode, std::string name = "R") {
    return ScanRange::create(name, start, end, step, mode);
}

const ScanRange& built_in(std::string_view name) {
    // The list is static because the function returns a reference into it; a local list would be
    // gone by the time the caller used it.
    static const auto all = ham_band_ranges();
    for (const auto& r : all) {
        if (r.name == name) return r;
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so some valid range still has to
    // be returned.
    ADD_FAILURE() << "no built-in range " << name;
    return all.front();
}

TEST(ScanRanges, CheckGivesTheFirstProblemInOrder) {
    struct Case {
        const char* name;
        ScanRange range;
        std::optional<std::string> sentence;
    };
    const std::string steps = "That's more than 50000 steps. Make the step bigger or the range smaller.";
    // The numbers sit on both sides of each limit: 99,999 Hz is just below 0.1 MHz, and steps of 9
    // and 10,000,001 Hz are just outside 10 to 10,000,000. From 0.1 to 1100 MHz, 10 kHz steps make
    // 109,990 and are refused, while 25 kHz steps make 43,996 and pass. The last row has 70,000
    // steps but passes, because the 50,000 limit does not apply to a range that fits one tuning.
    const Case cases[] = {
        {"blank name and bad step: the name", range(146'000'000, 147'000'000, 1, Mode::Nfm, "  "), "Type a name for the range."},
        {"start below 0.1 MHz", range(99'999, 1'000'000, 1'000, Mode::Am), "The start and end have to be between 0.1 and 1750 MHz."},
        {"end above 1750 MHz", range(1'000'000, 1'750'000'001, 1'000'000, Mode::Am), "The start and end have to be between 0.1 and 1750 MHz."},
        {"end equal to the start", range(146'000'000, 146'000'000, 1'000, Mode::Nfm), "The end has to be above the start."},
        {"step 9", range(146'000'000, 146'100'000, 9, Mode::Nfm), "Type a step from 0.01 kHz (10 Hz) up."},
        {"step 10,000,001", range(146'000'000, 146'100'000, 10'000'001, Mode::Nfm), "Type a step from 0.01 kHz (10 Hz) up."},
        {"step 10", range(146'000'000, 146'100'000, 10, Mode::Nfm), std::nullopt},
        {"step 10,000,000", range(100'000, 1'750'000'000, 10'000'000, Mode::Am), std::nullopt},
        {"0.1 to 1750 MHz passes that check", range(100'000, 1'750'000'000, 100'000, Mode::Am), std::nullopt},
        {"109,990 steps across 25 MHz", range(100'000, 1'100'000'000, 10'000, Mode::Am), steps},
        {"43,996 steps", range(100'000, 1'100'000'000, 25'000, Mode::Am), std::nullopt},
        {"70,000 steps that fit one tuning", range(28'300'000, 29'000'000, 10, Mode::Usb), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(check_range(c.range), c.sentence) << c.name;
}

TEST(ScanRanges, TuningCentres) {
    struct Case {
        const char* name;
        std::optional<RangeTuning> tuning;
    };
    // The first number is the look frequency and the second the look centre, 250 kHz lower. For 2
    // meter simplex, 146.400 to 146.580 MHz, the centre of 146.142 MHz lies 258 kHz below the
    // start and 438 kHz below the end, so the whole range is on one side of it.
    const Case cases[] = {
        {"2 meter simplex", RangeTuning{146'392'000, 146'142'000}},
        {"2 meter repeater outputs", RangeTuning{147'257'500, 147'007'500}},
        {"10 meter sideband voice", RangeTuning{28'900'500, 28'650'500}},
        {"75 meter voice", RangeTuning{3'745'400, 3'495'400}},
        {"40 meter CW", RangeTuning{6'999'750, 6'749'750}},
    };
    for (const auto& c : cases) EXPECT_EQ(fits_one_tuning(built_in(c.name)), c.tuning) << c.name;
    for (const auto& r : ham_band_ranges()) {
        const auto t = fits_one_tuning(r);
        // Every built-in range has to fit one tuning. The assertion also protects the lines below,
        // which read the tuning.
        ASSERT_TRUE(t) << r.name;
        EXPECT_EQ(t->look_centre + 250'000, t->look_frequency) << r.name;
        // The whole range, widened by its signals' edges, lies within 506 kHz of the stick's
        // tuning and stays 3 kHz clear of it.
        const std::int64_t h = mode_half_width(r.mode);
        // The sums are done in signed 64 bits, since a range below the centre gives a negative
        // difference that would wrap around in unsigned arithmetic.
        EXPECT_LE(std::int64_t{r.end} + h - t->look_centre, 506'000) << r.name;
        EXPECT_GE(std::int64_t{r.start} - h - t->look_centre, -506'000) << r.name;
        // The range must lie wholly above or wholly below the centre, 3 kHz clear of it. The third
        // condition lets off ranges too wide for that: if the width, both signal edges and the 3
        // kHz gap come to more than 506 kHz, no one side can hold them.
        EXPECT_TRUE(std::int64_t{r.start} - h - std::int64_t{t->look_centre} >= 3'000 ||
                    std::int64_t{r.end} + h - std::int64_t{t->look_centre} <= -3'000 ||
                    (r.end - r.start) + 2 * h + 3'000 > 506'000)
            << r.name;
    }
    EXPECT_FALSE(tuning_centre(24'900'000, 25'100'000, 1'000, Mode::Am));  // straddles 25 MHz
    // These 20 MHz are far more than the 1,012 kHz that 506 kHz on either side can cover.
    EXPECT_FALSE(tuning_centre(88'000'000, 108'000'000, 200'000, Mode::Wfm));
    // A range whose end equals its start gets no tuning, even though a single frequency would fit.
    EXPECT_FALSE(tuning_centre(146'000'000, 146'000'000, 1'000, Mode::Nfm));
    EXPECT_FALSE(tuning_centre(0, 100'000, 1'000, Mode::Cw));  // no room below for the stick
}

TEST(ScanRanges, FrequenciesClampAndTexts) {
    const auto steps = range_frequencies(range(144'000'000, 144'010'000, 3'000, Mode::Nfm));
    // The steps are 144.000, 144.003, 144.006 and 144.009 MHz. The next would be 144.012, past the
    // end, so the end itself is not among them.
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].first, 144'000'000u);
    EXPECT_EQ(steps[3].first, 144'009'000u);
    EXPECT_EQ(steps[3].second, Mode::Nfm);
    // The list is cut off at 50,000 entries, however many steps the range has.
    EXPECT_EQ(range_frequencies(range(1'000'000, 1'750'000'000, 10, Mode::Am)).size(), 50'000u);
    EXPECT_TRUE(range_frequencies(range(2'000, 1'000, 10, Mode::Am)).empty());
    // A step of 0 has to be caught before the loop, since it would never reach the end.
    EXPECT_TRUE(range_frequencies(range(1'000, 2'000, 0, Mode::Am)).empty());
    // The entries end in 7,000, 7,100 and 7,200. One more step gives 4,294,967,300, which is over
    // the 32-bit maximum of 4,294,967,295 and would wrap to 4, a value that looks as if it were
    // still below the end.
    EXPECT_EQ(range_frequencies(range(4'294'967'000, 4'294'967'295, 100, Mode::Am)).size(), 3u);  // no wrap

    const ScanRange& simplex = built_in("2 meter simplex");
    EXPECT_EQ(clamp_to_range(simplex, true, 146'520'000), 146'520'000u);
    // With false the start is returned even though the frequency lies inside the range. With true
    // a frequency inside is kept, and one below the range becomes the start.
    EXPECT_EQ(clamp_to_range(simplex, false, 146'520'000), 146'400'000u);
    EXPECT_EQ(clamp_to_range(simplex, true, 145'000'000), 146'400'000u);
    EXPECT_EQ(range_label(simplex), "2 meter simplex, 146.400 to 146.580, narrow FM");
    EXPECT_EQ(range_short_label(simplex), "2 meter simplex, 146.400 to 146.580");
    // The two text pieces are joined with nothing between them, so the caller brings its own
    // space, as in the second piece here. The word muted appears only when the last argument is
    // true.
    EXPECT_EQ(scan_status_text(simplex, true, "the first", " and second", 40, true),
              "finding signals in 2 meter simplex, 146.400 to 146.580 MHz, the first and second, volume 40, muted");
    EXPECT_EQ(scan_status_text(simplex, false, "a", "b", 100, false),
              "scanning 2 meter simplex, 146.400 to 146.580 MHz, ab, volume 100");

    // create cleans the name but does not judge the numbers: 1 to 2 Hz goes through here, though
    // check_range would refuse it.
    const ScanRange tabbed = ScanRange::create("  Air\tband  ", 1, 2, 3, Mode::Am);
    EXPECT_EQ(tabbed.name, "Air band");

    struct Digits {
        std::uint32_t hz;
        const char* text;
    };
    // At least three decimals are shown, and more only when the frequency needs them, up to the
    // six that 1 Hz takes.
    for (const Digits& d : {Digits{146'520'000, "146.520"}, Digits{28'000'000, "28.000"}, Digits{7'074'000, "7.074"},
                            Digits{462'562'500, "462.5625"}, Digits{100'000, "0.100"}, Digits{1, "0.000001"}}) {
        EXPECT_EQ(mhz_digits(d.hz), d.text) << d.hz;
    }
}

TEST(ScanRanges, TypedSteps) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> hz;
    };
    // A number without a unit is in kilohertz. Units are read in any case, and blanks are dropped
    // even between digits, so 2 5 KHZ is 25 kHz. The limits are 10 Hz and 10 MHz: 0.005 is 5 Hz
    // and is refused, 10mhz is just allowed and 12 MHz is not. 1e400 and nan are refused too, so
    // neither an overflow nor a non-number reaches the conversion to hertz.
    const Case cases[] = {
        {"12.5", 12'500},      {"25 kHz", 25'000},   {"1 MHz", 1'000'000}, {"500hz", 500},  {"0.01", 10},
        {" 2 5 KHZ ", 25'000}, {"10 Hz", 10},        {"10mhz", 10'000'000}, {"0.005", std::nullopt},
        {"12 MHz", std::nullopt}, {"hz", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt},
        {"-5", std::nullopt},  {"1e400", std::nullopt}, {"nan", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_step(c.text), c.hz) << c.text;
}

TEST(ScanRangesFile, LinesThatAreReadAndSkipped) {
    const std::string text =
        "# a comment first\r\n"
        "Airband\t118000000\t137000000\t25000\tAM\r\n"
        "Airband\t118000000\t137000000\t25000\tam\r\n"
        "#Airband\t118000000\t137000000\t25000\tam\r\n"
        "\r\n"
        "   \n"
        "Short\t1\t2\t3\r\n"
        "Minus\t-146000000\t147000000\t1000\tnfm\n"
        "Plus\t+146000000\t147000000\t1000\tnfm\textra field\n"
        "Spaces\t 146000000 \t 147000000\t 1000 \t nfm \n"
        "Too big\t146000000\t4294967296\t1000\tnfm\n"
        "Bad range\t147000000\t146000000\t1000\tnfm\n"
        "Last without end\t50000000\t50100000\t200\tcw";
    const auto ranges = parse_scan_ranges(text);
    // Four of the lines give a range. A plus sign, a sixth field, blanks around the numbers and a
    // missing line end at the close are all accepted. A minus sign, a missing field, an end of
    // 4294967296, one more than 32 bits hold, and an end below the start each cost only their own
    // line.
    ASSERT_EQ(ranges.size(), 4u);
    EXPECT_EQ(ranges[0], ScanRange::create("Airband", 118'000'000, 137'000'000, 25'000, Mode::Am));
    EXPECT_EQ(ranges[1].name, "Plus");
    EXPECT_EQ(ranges[2].name, "Spaces");
    EXPECT_EQ(ranges[2].mode, Mode::Nfm);
    EXPECT_EQ(ranges[3].name, "Last without end");
}

// What the range dialog stores, and what a hand-made line reads as, comes back from a save.
TEST(ScanRangesFile, EveryRangeSavedReadsBackEqual) {
    struct Case {
        const char* name;
        std::string_view typed;
        std::string_view kept;
    };
    const Case cases[] = {
        {"ordinary", "2 meter simplex", "2 meter simplex"},
        {"a name that begins with a hash", "#1 repeaters", "#1 repeaters"},
        {"only a hash", "#", "#"},
        {"a hash after blanks", "  #2 repeaters", "#2 repeaters"},
        {"a hash after a control character", "\x01#3", "#3"},
        {"a tab and line ends inside", "Fire\tand\r\nrescue", "Fire and  rescue"},
        {"other scripts", "\xc3\x89t\xc3\xa9 #9", "\xc3\x89t\xc3\xa9 #9"},
    };
    std::vector<ScanRange> stored;
    for (const auto& c : cases) {
        const ScanRange range = ScanRange::create(c.typed, 146'000'000, 146'500'000, 12'500, Mode::Nfm);
        // The cleaning happens in create, before anything is saved. A tab or line end left in the
        // name would otherwise split the line into wrong fields or two lines. Bytes of other
        // scripts pass through unchanged.
        EXPECT_EQ(range.name, c.kept) << c.name;
        EXPECT_FALSE(check_range(range)) << c.name;
        stored.push_back(range);
        EXPECT_EQ(parse_scan_ranges(format_scan_ranges({range})), std::vector<ScanRange>{range}) << c.name;
    }
    // Saving them all together also shows that no line swallows the next and that the order is
    // kept.
    EXPECT_EQ(parse_scan_ranges(format_scan_ranges(stored)), stored);

    // Lines as a user may write them by hand: each that reads saves and reads back the same.
    struct Line {
        const char* name;
        std::string_view line;
        std::string_view kept;
    };
    // An empty kept name means that the line is expected to be skipped. A leading space keeps a
    // hash from starting a comment and is then trimmed away, while a leading tab ends the name
    // field before it has any text.
    const Line lines[] = {
        {"a space before a hash", " #1 repeaters\t146000000\t147000000\t1000\tnfm", "#1 repeaters"},
        {"a tab before the name's hash", "\t#x\t146000000\t147000000\t1000\tnfm", ""},
        {"a control character in the name", "A\x01Z\t146000000\t147000000\t1000\tnfm", "A Z"},
        {"an ordinary line", "Airband\t118000000\t137000000\t25000\tam", "Airband"},
    };
    for (const auto& l : lines) {
        const auto read = parse_scan_ranges(l.line);
        if (l.kept.empty()) {
            EXPECT_TRUE(read.empty()) << l.name;  // the name field is the empty one before the tab
            continue;
        }
        ASSERT_EQ(read.size(), 1u) << l.name;
        EXPECT_EQ(read[0].name, l.kept) << l.name;
        EXPECT_EQ(parse_scan_ranges(format_scan_ranges(read)), read) << l.name;
    }

    // A name of nothing readable is refused like an empty one.
    EXPECT_EQ(check_range(ScanRange{"\x01\x02", 146'000'000, 146'500'000, 12'500, Mode::Nfm}),
              "Type a name for the range.");
}

// Gives each test an empty folder and a path inside it where no file exists yet, which the
// missing-file test relies on.
class ScanRangesFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testkit::test_folder_path("ranges");
        // An earlier run that broke off before TearDown may have left files here, so the folder is
        // removed before it is created.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = dir / "scan ranges.txt";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir, path;
};

TEST_F(ScanRangesFileTest, TheBuiltInRangesSaveAndReadBackInOrder) {
    const auto built = ham_band_ranges();
    ASSERT_EQ(built.size(), 27u);
    EXPECT_EQ(built.front().name, "10 meter CW");
    EXPECT_EQ(built.back().name, "12 meter voice");
    // The list is saved with standing_in false, which marks it as the user's own.
    ASSERT_TRUE(write_scan_ranges(path, ScanRangeList{built, false}));
    // Binary mode keeps the carriage returns. getline removes only the line feed, so the expected
    // lines below end in one.
    std::ifstream in(path, std::ios::binary);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "# Brindlewick's SDR scan ranges: name, start (Hz), end (Hz), step (Hz), mode. Tabs between.\r");
    std::string second;
    std::getline(in, second);
    EXPECT_EQ(second, "10 meter CW\t28000000\t28070000\t200\tcw\r");
    const ScanRangeList read = load_scan_ranges(path);
    EXPECT_FALSE(read.standing_in);
    EXPECT_EQ(read.ranges, built);
}

TEST_F(ScanRangesFileTest, AMissingFileGivesTheBuiltInsAnEmptyOneNothing) {
    const ScanRangeList missing = load_scan_ranges(path);
    // A missing file is not a failed read: the built-ins are given without the standing_in mark,
    // so they may be saved as the user's list.
    EXPECT_FALSE(missing.standing_in);
    EXPECT_EQ(missing.ranges.size(), 27u);
    ASSERT_TRUE(write_scan_ranges(path, missing));  // the built-ins become the user's list

    // This replaces the list just saved, and the temporary stream closes at the end of the
    // statement, so the text is on disk before the load.
    std::ofstream(path, std::ios::binary) << "# nothing but a comment\r\nBad\tline\r\n";
    const ScanRangeList empty = load_scan_ranges(path);
    EXPECT_FALSE(empty.standing_in);
    // A file that can be read but holds no valid range stays an empty list. Falling back to the
    // built-ins here would bring back ranges that a user had deleted.
    EXPECT_TRUE(empty.ranges.empty());

    // An invalid byte costs only the text it stands in.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "Caf\xE9 band\t146000000\t147000000\t1000\tnfm\r\n";
    const ScanRangeList odd = load_scan_ranges(path);
    ASSERT_EQ(odd.ranges.size(), 1u);
    // The lone byte E9 is not valid UTF-8 and becomes the replacement character U+FFFD, whose
    // UTF-8 bytes are EF BF BD. The rest of the line is still read.
    EXPECT_EQ(odd.ranges[0].name, "Caf\xEF\xBF\xBD band");
}

TEST_F(ScanRangesFileTest, AFileThatCannotBeReadIsNeverWrittenOverWithTheBuiltIns) {
    struct Blocker {
        const char* name;
        void (*make)(const std::filesystem::path&);
    };
    // In both cases something exists at the path but cannot be read as a file, which has to be
    // told apart from a missing file. The link's target is its own file name, relative to its
    // folder, so following it never ends.
    const Blocker blockers[] = {
        {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
        {"a link to itself", [](const std::filesystem::path& p) { std::filesystem::create_symlink(p.filename(), p); }},
    };
    for (const auto& b : blockers) {
        // Clears the blocker of the round before; without this the next one could not be made at
        // the same path.
        std::filesystem::remove_all(path);
        b.make(path);
        const ScanRangeList list = load_scan_ranges(path);
        EXPECT_TRUE(list.standing_in) << b.name;
        EXPECT_EQ(list.ranges.size(), 27u) << b.name;
        // Saving has to fail while the built-ins are only standing in, or they would take the
        // place of whatever the user has at the path.
        EXPECT_FALSE(write_scan_ranges(path, list)) << b.name;
        std::error_code ec;
        // symlink_status looks at the link itself. The plain status call would follow the link to
        // itself and give an error instead of a type.
        const auto after = std::filesystem::symlink_status(path, ec);
        EXPECT_TRUE(after.type() == std::filesystem::file_type::directory ||
                    after.type() == std::filesystem::file_type::symlink)
            << b.name;
    }
    std::filesystem::remove_all(path);
    std::ofstream(path, std::ios::binary) << "Mine\t146000000\t147000000\t1000\tnfm\r\n";
    const ScanRangeList afresh = load_scan_ranges(path);  // the next load reads the file afresh
    // The mark belongs to the list that was loaded, not to the path, so once the file can be read
    // a new load gives the user's ranges without it.
    EXPECT_FALSE(afresh.standing_in);
    ASSERT_EQ(afresh.ranges.size(), 1u);
    EXPECT_EQ(afresh.ranges[0].name, "Mine");
}

}  // namespace
}  // namespace bw
