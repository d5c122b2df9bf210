/*
 * Checks how stick choices travel between radios.txt, the RadioChoices record and the StickChoice
 * that a job ends up with. Text is parsed line by line into a record, setters change the record,
 * and the formatter writes it back in one fixed order with CR LF line ends. The last tests put
 * RadioChoicesCache in front of a real file in a folder of their own, and check what is kept in
 * memory, what reaches the disk and how the counters move.
 */
#include "testkit/temp_folder.h"
#include "src/sticks/sticks/choices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "src/base/files.h"

namespace bw {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Lets a table row build its expected record in place. The parameter is a plain function pointer,
// so the lambdas passed in can't capture anything.
RadioChoices with(void (*fill)(RadioChoices&)) {
    RadioChoices r;
    fill(r);
    return r;
}

struct ParseCase {
    const char* name;
    const char* text;
    RadioChoices expected;
    // Often differs from text, because parsing drops, trims and reorders lines before they are
    // written again.
    const char* written;  // format_radios_file of the result
};

TEST(RadiosFile, ParsesAndWritesBack) {
    // A line is split at its first "=", so "wxwatch = a=b" gives the value "a=b". Lines with a
    // blank value, an unknown key or no "=" are skipped without an error, and "band=C" is skipped
    // too because it names no band.
    const ParseCase cases[] = {
        {"the last radio line wins", "radio=A\r\nradio=B\r\n", with([](RadioChoices& r) { r.radio = "B"; }),
         "radio=B\r\n"},
        {"seen keeps the first of duplicates", "seen=K\r\nseen=L\r\nseen=K\r\n", with([](RadioChoices& r) {
             // The second K is dropped and the first keeps its place, the opposite of what band
             // and name lines do.
             r.seen = {"K", "L"};
         }),
         "seen=K\r\nseen=L\r\n"},
        {"band lines re-appended at the end", "band fm=A\r\nband wx=B\r\nband fm=C\r\n", with([](RadioChoices& r) {
             // A repeated band drops its earlier entry and goes to the end: fm=A, wx=B, fm=C
             // leaves wx=B, then fm=C.
             r.band_choices = {{"wx", "B"}, {"fm", "C"}};
         }),
         "band wx=B\r\nband fm=C\r\n"},
        {"empty and blank values skipped", "planes=\r\nplanes=   \r\nacars= \t\r\n", RadioChoices{}, ""},
        {"keys are case-sensitive", "Radio=A\r\nPLANES=B\r\nband=C\r\nnoequals\r\nab=c\r\n", RadioChoices{}, ""},
        {"only and a key stays Only", "ft8=only Realtek|RTL2838UHIDIR|1\r\n",
         with([](RadioChoices& r) { r.ft8 = "only Realtek|RTL2838UHIDIR|1"; }), "ft8=only Realtek|RTL2838UHIDIR|1\r\n"},
        {"names trimmed, last wins, moved to the end", "name K=  Kitchen \r\nname L=Loft\r\nname K=Den\r\n",
         with([](RadioChoices& r) {
             r.names = {{"L", "Loft"}, {"K", "Den"}};
         }),
         "name L=Loft\r\nname K=Den\r\n"},
        {"key and value trimmed, value may hold =", "  wxwatch  =  a=b  \n",
         with([](RadioChoices& r) { r.wxwatch = "a=b"; }), "wxwatch=a=b\r\n"},
        {"LF, CR LF and no final line end", "aprs=X\nsensors=Y\r\nsstv=Z", with([](RadioChoices& r) {
             // The three values end in LF, in CR LF and at the end of the text. All are written
             // back with CR LF.
             r.aprs = "X";
             r.sensors = "Y";
             r.sstv = "Z";
         }),
         "aprs=X\r\nsensors=Y\r\nsstv=Z\r\n"},
        {"an empty file is an empty record", "", RadioChoices{}, ""},
        {"a bad byte costs only its own line", "radio=A\r\nplanes=\xFF\xFE\r\nseen=K\r\n", with([](RadioChoices& r) {
             // The bytes FF FE can't occur in UTF-8, so the planes line is dropped while the lines
             // before and after it are still read.
             r.radio = "A";
             r.seen = {"K"};
         }),
         "radio=A\r\nseen=K\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RadioChoices got = parse_radios_file(c.text);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(format_radios_file(got), c.written);
    }
}

// The fields are filled in the reverse of the file's order, so the expected text shows that the
// order belongs to the formatter. Parsing that text must give back an equal record.
TEST(RadiosFile, WritesEveryLineInItsOrder) {
    RadioChoices r;
    r.seen = {"S1", "S2"};
    r.names = {{"K", "Kitchen"}};
    r.band_choices = {{"p25", "only K"}};
    r.wxwatch = "W";
    r.sstv = "V";
    r.sensors = "E";
    r.wspr = "R";
    r.ft8 = "F";
    r.balloons = "B";
    r.aprs = "P";
    r.acars = "A";
    r.planes = "L";
    r.radio = "M";
    const std::string text = format_radios_file(r);
    EXPECT_EQ(text,
              "radio=M\r\nplanes=L\r\nacars=A\r\naprs=P\r\nballoons=B\r\nft8=F\r\nwspr=R\r\nsensors=E\r\n"
              "sstv=V\r\nwxwatch=W\r\nband p25=only K\r\nname K=Kitchen\r\nseen=S1\r\nseen=S2\r\n");
    EXPECT_EQ(parse_radios_file(text), r);
}

TEST(StickChoiceText, ParsesAndWritesEachForm) {
    struct Case {
        const char* name;
        std::optional<std::string_view> text;
        StickChoice expected;
    };
    // "only" counts as a prefix only in lower case and with a key after it; otherwise the whole
    // text is taken as a key. Spaces around the key are trimmed, and missing and blank text both
    // mean any stick.
    const Case cases[] = {
        {"missing", std::nullopt, StickChoice::any()},
        {"empty", "  ", StickChoice::any()},
        {"a key", " K|P|S ", StickChoice::prefer("K|P|S")},
        {"only and a key", "only  K|P|S ", StickChoice::only("K|P|S")},
        {"only alone is a key", "only", StickChoice::prefer("only")},
        {"Only in capitals is a key", "Only K", StickChoice::prefer("Only K")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_stick_choice(c.text), c.expected);
    }
    // Any stick is written as no text at all, which is also how a missing line reads.
    EXPECT_EQ(stick_choice_text(StickChoice::any()), std::nullopt);
    EXPECT_EQ(stick_choice_text(StickChoice::prefer("K")), "K");
    EXPECT_EQ(stick_choice_text(StickChoice::only("K")), "only K");
}

TEST(RadioChoiceAccessors, JobBandAndNameChoices) {
    RadioChoices r;
    set_job_choice(r, Job::Radio, "M");
    set_job_choice(r, Job::Ft8, "only F");
    set_job_choice(r, Job::Wspr, "W");
    // Setting nothing clears the earlier "W", so the job reads as never chosen.
    set_job_choice(r, Job::Wspr, std::nullopt);
    EXPECT_EQ(r.radio, "M");
    EXPECT_EQ(job_choice(r, Job::Ft8), "only F");
    EXPECT_EQ(job_choice(r, Job::Wspr), std::nullopt);

    set_band_choice(r, "wx", "X");
    set_band_choice(r, "fm", "Y");
    // Setting wx again moves it behind fm, the same rule the parser follows for repeated band
    // lines.
    set_band_choice(r, "wx", "Z");
    EXPECT_EQ(r.band_choices, (Pairs{{"fm", "Y"}, {"wx", "Z"}}));
    EXPECT_EQ(band_choice(r, "wx"), "Z");
    EXPECT_EQ(band_choice(r, "WX"), std::nullopt);
    set_band_choice(r, "fm", std::nullopt);
    EXPECT_EQ(r.band_choices, (Pairs{{"wx", "Z"}}));

    // Job 0 follows its band line when there is one; the other jobs their own line whatever the band.
    EXPECT_EQ(job_stick_choice(r, Job::Radio, std::string_view("wx")), StickChoice::prefer("Z"));
    // No entry exists for air, so Job::Radio falls back to its own line, "M". With wx above, the
    // band's "Z" won over it.
    EXPECT_EQ(job_stick_choice(r, Job::Radio, std::string_view("air")), StickChoice::prefer("M"));
    EXPECT_EQ(job_stick_choice(r, Job::Radio, std::nullopt), StickChoice::prefer("M"));
    EXPECT_EQ(job_stick_choice(r, Job::Ft8, std::string_view("wx")), StickChoice::only("F"));
    EXPECT_EQ(job_stick_choice(r, Job::Planes, std::nullopt), StickChoice::any());
    // The key alone, without "only"; a job that takes any stick has no key to give.
    EXPECT_EQ(job_stick_key(r, Job::Ft8, std::nullopt), "F");
    EXPECT_EQ(job_stick_key(r, Job::Planes, std::nullopt), std::nullopt);

    set_stick_name(r, "K", "  Kitchen  ");
    set_stick_name(r, "L", "Loft");
    EXPECT_EQ(r.names, (Pairs{{"K", "Kitchen"}, {"L", "Loft"}}));
    // A blank name removes the entry, just as nothing does for L below.
    set_stick_name(r, "K", "   ");
    EXPECT_EQ(r.names, (Pairs{{"L", "Loft"}}));
    set_stick_name(r, "L", std::nullopt);
    EXPECT_TRUE(r.names.empty());
}

// Each name as the rename gives it: what is kept writes one line and reads back the same.
TEST(RadioChoiceAccessors, EveryStickNameSavesAndReadsBackEqual) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        std::string typed;
        Pairs kept;
    };
    // CR and LF each become a space, hence the two spaces in "Kitchen  radio=X", and the name
    // stays on one line. Control characters at the ends disappear, and a name made of nothing else
    // isn't stored. The bad byte becomes U+FFFD, because the parser would drop a line that holds
    // invalid UTF-8 and the name would be lost on the next load.
    const Case cases[] = {
        {"ordinary", "Kitchen", {{"K", "Kitchen"}}},
        {"a line break inside", "Kitchen\r\nradio=X", {{"K", "Kitchen  radio=X"}}},
        {"control characters", "\x7FLoft\x01", {{"K", "Loft"}}},
        {"control characters alone", "\x01\x7F", {}},
        {"bad UTF-8", "Caf\xE9", {{"K", "Caf\xEF\xBF\xBD"}}},
    };
    for (const auto& c : cases) {
        RadioChoices r;
        set_stick_name(r, "K", c.typed);
        EXPECT_EQ(r.names, c.kept) << c.name;
        const RadioChoices back = parse_radios_file(format_radios_file(r));
        EXPECT_EQ(back, r) << c.name;
        // If the line break had been kept, "radio=X" would have been read back as the main radio's
        // choice.
        EXPECT_FALSE(back.radio) << c.name;
    }
}

// Gives each test an empty folder and a new cache on a radios.txt that doesn't exist yet. A test
// that needs a file writes it before the first load, since the cache doesn't look at the disk
// again.
class RadiosSave : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testkit::test_folder_path("radios");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        file = dir / "radios.txt";
        radios.emplace(file);
    }
    void TearDown() override {
        radios.reset();
        std::filesystem::remove_all(dir);
    }
    // Writes past the cache. Binary mode keeps the bytes as given; text mode on Windows would turn
    // each LF into CR LF.
    void write_raw(std::string_view bytes) {
        std::ofstream out(file, std::ios::binary);
        out << bytes;
    }
    std::filesystem::path dir;
    std::filesystem::path file;
    std::optional<RadioChoicesCache> radios;
};

TEST_F(RadiosSave, MissingFileLoadsEmptyAndSaveWritesIt) {
    EXPECT_EQ(radios->load(), RadioChoices{});
    RadioChoices r;
    r.radio = "K";
    r.seen = {"K"};
    // Both counters are compared with their values before the save, so the test doesn't depend on
    // where they start.
    const auto gen = radios->generation();
    const auto saved = radios->saved_count();
    EXPECT_TRUE(radios->save(r));
    EXPECT_EQ(radios->generation(), gen + 1);
    EXPECT_EQ(radios->saved_count(), saved + 1);
    EXPECT_EQ(*read_file_bytes(file), "radio=K\r\nseen=K\r\n");
    EXPECT_EQ(radios->load(), r);
    // The cache is read once: a change by another program is not seen.
    write_raw("radio=Other\r\n");
    EXPECT_EQ(radios->load(), r);
}

TEST_F(RadiosSave, OneBadByteKeepsEveryOtherChoice) {
    // C3 opens a two-byte UTF-8 sequence, but a CR follows it, so the line with A's name is
    // invalid and is the only one lost.
    write_raw("radio=A\r\nname A=Kitchen \xC3\r\nname B=Loft\r\nseen=A\r\nseen=B\r\n");
    RadioChoices r = radios->load();
    EXPECT_EQ(r.radio, "A");
    EXPECT_EQ(r.names, (Pairs{{"B", "Loft"}}));
    EXPECT_EQ(r.seen, (std::vector<std::string>{"A", "B"}));
    // What the shell's tick would save next keeps them.
    r.seen.push_back("C");
    ASSERT_TRUE(radios->save(r));
    EXPECT_EQ(*read_file_bytes(file), "radio=A\r\nname B=Loft\r\nseen=A\r\nseen=B\r\nseen=C\r\n");
}

TEST_F(RadiosSave, FailedWriteStillUpdatesCacheAndCounters) {
    // A folder where the file should be: it can't be replaced.
    std::filesystem::create_directories(file);
    RadioChoices r;
    r.acars = "only X";
    const auto gen = radios->generation();
    const auto saved = radios->saved_count();
    // The save reports the failure, yet the cache holds the new choices and both counters move as
    // they do after a successful write. A caller has to check the result to learn that the file
    // wasn't written.
    EXPECT_FALSE(radios->save(r));
    EXPECT_EQ(radios->load(), r);
    EXPECT_EQ(radios->generation(), gen + 1);
    EXPECT_EQ(radios->saved_count(), saved + 1);
}

TEST_F(RadiosSave, SaveReplacesTheWholeFileAndLeavesNoTemporaryFile) {
    write_raw("radio=A\r\nplanes=B\r\nseen=A\r\n");
    RadioChoices r = radios->load();
    // The planes line must vanish from the file, which shows that a save writes the whole record
    // and doesn't merge it with the old text.
    r.planes.reset();
    ASSERT_TRUE(radios->save(r));
    EXPECT_EQ(*read_file_bytes(file), "radio=A\r\nseen=A\r\n");
    // Counts every entry in the folder: one means that only radios.txt is left after the save.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace bw
