/*
 * Checks how two-tone pages are heard in FM sound and how names for tone pairs are kept in a text
 * file. The detector tests build a run of tone stretches, feed it to a new PagerDetector in small
 * pieces and compare the tones, the time and the number of pages that come back. The file tests
 * share a fixture with an empty folder; they write bytes or a list, load, save and load again, and
 * compare the exact bytes as well as the values. The remaining tests work on lists in memory,
 * where a page's tones are looked up or a pair is named, renamed or removed.
 */
#include "testkit/temp_folder.h"
#include "src/listening/pagers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "src/base/files.h"
#include "testkit/side_signals.h"

namespace bw {
namespace {

using testkit::ToneStretch;

// 1365 frames are about 28.4 ms at 48000 frames a second. A 0.1 s measuring block has 4800 frames,
// not a whole number of these pieces, so the detector has to carry a partly filled block from one
// call to the next.
constexpr std::size_t sound_block = 1365;  // narrow FM frames from one stick block

struct Page {
    PageTones tones;
    // Counted from the start of the first stretch, after the quiet lead-in, and taken at the end
    // of the piece that returned the page. It can therefore be up to one piece later than the
    // moment the page was complete.
    double at;  // seconds of sound fed when it came
};

// Feeds one new detector per call, so nothing heard in an earlier run can affect the next.
std::vector<Page> listen(std::initializer_list<ToneStretch> stretches, float noise = 0.0f) {
    // Half a second of quiet first, so that every stretch starts on a 0.1 s measuring block.
    std::vector<ToneStretch> all{{0.0f, 0.5}};
    all.insert(all.end(), stretches.begin(), stretches.end());
    // The closing quiet keeps pieces coming after the last tone, so a page completed right at its
    // end still gets out, and a wrong second report would be seen too.
    all.push_back({0.0f, 1.0});
    const auto frames = testkit::to_stereo(testkit::tone_sequence_audio(all, noise));
    PagerDetector detector;
    std::vector<Page> pages;
    for (std::size_t at = 0; at < frames.size(); at += sound_block) {
        // The last piece is shorter when the sound is not a multiple of 1365 frames; without the
        // limit subspan would reach past the end.
        const std::size_t n = std::min(sound_block, frames.size() - at);
        if (auto page = detector.process(std::span<const StereoFrame>(frames).subspan(at, n)))
            pages.push_back({*page, static_cast<double>(at + n) / 48000.0 - 0.5});
    }
    return pages;
}

TEST(PagerDetector, HearsToneAThenToneB) {
    // The timing bounds are the same for every noise level; only the pitch tolerance widens.
    for (float noise : {0.0f, 0.05f, 0.1f}) {
        const auto pages = listen({{1000.0f, 1.0}, {1500.0f, 3.0}}, noise);
        ASSERT_EQ(pages.size(), 1u) << noise;
        // The crossings give the pitch within a tenth of a hertz; noise moves it a little more.
        EXPECT_NEAR(pages[0].tones.tone_a, 1000.0f, noise > 0.0f ? 0.3f : 0.11f) << noise;
        EXPECT_NEAR(pages[0].tones.tone_b, 1500.0f, noise > 0.0f ? 0.3f : 0.11f) << noise;
        // Reported once 25 blocks of tone B have been measured.
        EXPECT_GE(pages[0].at, 1.0 + 2.5) << noise;
        // Tone B's 25th block ends at frame 192000 with the lead-in counted. The first piece to
        // reach it ends at frame 192465, which is 3.51 s after the lead-in, so 0.05 s leaves room
        // for one piece of delay.
        EXPECT_LE(pages[0].at, 1.0 + 2.5 + 0.05) << noise;
    }
    // Neither tone fits a whole number of cycles into 0.1 s: 688.3 Hz gives 68.83 and 2123.4 Hz
    // gives 212.34. The pitch must come out right even when a block cuts a cycle.
    const auto odd = listen({{688.3f, 1.2}, {2123.4f, 2.8}});
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_NEAR(odd[0].tones.tone_a, 688.3f, 0.3f);
    EXPECT_NEAR(odd[0].tones.tone_b, 2123.4f, 0.8f);
    // Taken to the nearest tenth of a hertz.
    EXPECT_FLOAT_EQ(odd[0].tones.tone_a * 10.0f, std::round(odd[0].tones.tone_a * 10.0f));
}

// Each limit is approached from both sides where it has two, so a change by a single block shows
// up as a wrong page count.
TEST(PagerDetector, TimingRulesOfAPage) {
    struct Case {
        const char* name;
        std::vector<ToneStretch> stretches;
        std::size_t pages;
    };
    // Lengths are in seconds and a block is 0.1 s, so 0.8 is 8 blocks. The rows put the least
    // length at 8 blocks for tone A and 25 for tone B, and let one missing block pass inside tone
    // B but not two.
    const Case cases[] = {
        {"tone A of 7 blocks", {{1000.0f, 0.7}, {1500.0f, 3.0}}, 0},
        {"tone A of 8 blocks", {{1000.0f, 0.8}, {1500.0f, 3.0}}, 1},
        {"tone B of 24 blocks", {{1000.0f, 1.0}, {1500.0f, 2.4}}, 0},
        {"tone B of 25 blocks", {{1000.0f, 1.0}, {1500.0f, 2.5}}, 1},
        {"tone B of 60 blocks is reported once", {{1000.0f, 1.0}, {1500.0f, 6.0}}, 1},
        {"tone B 2.5 % from tone A", {{1000.0f, 1.0}, {1025.0f, 3.0}}, 0},
        {"tone B 3.5 % from tone A", {{1000.0f, 1.0}, {1035.0f, 3.0}}, 1},
        {"one block missing inside tone B", {{1000.0f, 1.0}, {1500.0f, 1.5}, {0.0f, 0.1}, {1500.0f, 1.5}}, 1},
        {"two blocks missing inside tone B", {{1000.0f, 1.0}, {1500.0f, 1.5}, {0.0f, 0.2}, {1500.0f, 1.5}}, 0},
        {"7 quiet blocks between the tones", {{1000.0f, 1.0}, {0.0f, 0.7}, {1500.0f, 3.0}}, 1},
        {"8 quiet blocks between the tones", {{1000.0f, 1.0}, {0.0f, 0.8}, {1500.0f, 3.0}}, 0},
        {"a steady single tone", {{1000.0f, 6.0}}, 0},
        {"a reported tone B never becomes a tone A", {{1000.0f, 1.0}, {1500.0f, 3.0}, {2000.0f, 3.0}}, 1},
        {"an unreported tone does", {{1000.0f, 1.0}, {1500.0f, 1.0}, {2000.0f, 3.0}}, 1},
        {"tones below 270 Hz are no tones", {{200.0f, 1.0}, {250.0f, 3.0}}, 0},
    };
    for (const auto& c : cases) {
        std::vector<ToneStretch> all{{0.0f, 0.5}};
        all.insert(all.end(), c.stretches.begin(), c.stretches.end());
        all.push_back({0.0f, 1.0});
        const auto frames = testkit::to_stereo(testkit::tone_sequence_audio(all));
        // A new detector for each case, since a tone left over from the case before could serve as
        // tone A.
        PagerDetector detector;
        std::size_t pages = 0;
        PageTones last{};
        for (std::size_t at = 0; at < frames.size(); at += sound_block) {
            const std::size_t n = std::min(sound_block, frames.size() - at);
            if (auto page = detector.process(std::span<const StereoFrame>(frames).subspan(at, n))) {
                // Counting goes on after the first page, so a 60-block tone B reported again after
                // another 25 blocks would give 2 instead of 1.
                ++pages;
                last = *page;
            }
        }
        EXPECT_EQ(pages, c.pages) << c.name;
        // The 1500 Hz tone lasts 10 blocks: too short for a tone B, long enough for a tone A. The
        // page must then be 1500 with 2000, not 1000 with 2000, which the count alone would not
        // tell.
        if (std::string_view(c.name) == "an unreported tone does") {
            EXPECT_NEAR(last.tone_a, 1500.0f, 0.11f);
            EXPECT_NEAR(last.tone_b, 2000.0f, 0.11f);
        }
    }
}

TEST(PagerDetector, NoiseAndTheBlockSplitsChangeNothing) {
    PagerDetector quiet;
    const auto noise = testkit::to_stereo(testkit::gaussian_noise(48000 * 10, 0.3f, 41));
    // One call returns at most one page, so the whole ten seconds of noise are judged by this
    // single result.
    EXPECT_FALSE(quiet.process(noise));
    // The same page fed in one call and in calls of every odd size is heard alike.
    const auto frames = testkit::to_stereo(
        testkit::tone_sequence_audio(std::vector<ToneStretch>{{0.0f, 0.5}, {900.0f, 1.0}, {1300.0f, 3.0}}, 0.02f));
    PagerDetector whole;
    const auto at_once = whole.process(frames);
    ASSERT_TRUE(at_once);
    PagerDetector pieces;
    std::optional<PageTones> split;
    // The sizes run 1, 6, 11 and so on up to 1001, then start again at 9. The step moves on by the
    // old n before n changes, so no frame is skipped or fed twice.
    for (std::size_t at = 0, n = 1; at < frames.size(); at += n, n = n % 997 + 5) {
        const std::size_t take = std::min(n, frames.size() - at);
        if (auto page = pieces.process(std::span<const StereoFrame>(frames).subspan(at, take))) split = page;
    }
    ASSERT_TRUE(split);
    // Compared without a tolerance: the measured tones must not depend at all on where the calls
    // cut the sound.
    EXPECT_EQ(split->tone_a, at_once->tone_a);
    EXPECT_EQ(split->tone_b, at_once->tone_b);
}

// Gives each file test an empty folder of its own making and removes it afterwards.
class PagersFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testkit::test_folder_path("pagers");
        // Clears what an interrupted earlier run may have left, which would otherwise be there to
        // load.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Only the path is set here; the file does not exist until a test writes or saves it.
        file = dir / "pagers.txt";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Replaces the whole content, which the loops below rely on when they use one file for case
    // after case. A failed assertion leaves only this helper, with the test already marked as
    // failed.
    void write(std::string_view bytes) { ASSERT_TRUE(write_file_whole(file, bytes)); }
    std::filesystem::path dir, file;
};

TEST_F(PagersFile, ReadsBackWhatItWrites) {
    const std::vector<PagerName> pagers = {
        {1000.0f, 1500.0f, "Fire station 3"},
        {1234.56f, 349.0f, "Caf\u00E9 \u2013 night crew"},
    };
    ASSERT_TRUE(save_pagers(file, pagers));
    // One decimal where that is the tone exactly; a typed tone with more keeps its digits.
    EXPECT_EQ(*read_file_bytes(file),
              "1000.0\t1500.0\tFire station 3\r\n1234.56\t349.0\tCaf\u00E9 \u2013 night crew\r\n");
    const auto back = load_pagers(file);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].tone_a, 1000.0f);
    EXPECT_EQ(back[0].name, "Fire station 3");
    EXPECT_EQ(back[1].tone_a, 1234.56f);
    EXPECT_EQ(back[1].tone_b, 349.0f);
    EXPECT_EQ(back[1].name, pagers[1].name);

    // Saving an empty list must empty the file rather than leave the old lines. A file that is not
    // there loads just like an empty one, as no pagers and no error.
    ASSERT_TRUE(save_pagers(file, {}));
    EXPECT_EQ(*read_file_bytes(file), "");
    EXPECT_TRUE(load_pagers(file).empty());
    EXPECT_TRUE(load_pagers(dir / "missing.txt").empty());
}

// Loads a line, saves it and checks the bytes, then twice loads the result and saves it again. Any
// rounding in the written text would show as drift from one round to the next.
TEST_F(PagersFile, EveryPagerItReadsComesBackFromASaveAsItWas) {
    struct Case {
        const char* name;
        const char* line;  // as a user or an older save wrote it
        const char* saved;  // the line a save writes
        float tone_a, tone_b;
        const char* pager;  // the name that loads
    };
    // The saved text must read back as the same float. Near 123456789 floats lie 8 apart, so the
    // value loads as 123456792 and is written that way; 0.05 needs its second decimal, because 0.1
    // would be another tone.
    const Case cases[] = {
        {"tenths keep one decimal", "1000\t1500.5\tStation 1", "1000.0\t1500.5\tStation 1", 1000.0f, 1500.5f,
         "Station 1"},
        {"a tone of .04", "1001\t.04\tStation 9", "1001.0\t0.04\tStation 9", 1001.0f, 0.04f, "Station 9"},
        {"0.05 is not rounded up to 0.1", "0.05\t700\tHalf a tenth", "0.05\t700.0\tHalf a tenth", 0.05f, 700.0f,
         "Half a tenth"},
        {"thousandths", "0.001\t0.00123\tSmall", "0.001\t0.00123\tSmall", 0.001f, 0.00123f, "Small"},
        {"an exponent", "1e-7\t2.5E-3\tTiny", "1e-07\t0.0025\tTiny", 1e-7f, 0.0025f, "Tiny"},
        {"the smallest float", "1.4e-45\t1000\tDenormal", "1e-45\t1000.0\tDenormal", 1e-45f, 1000.0f, "Denormal"},
        {"two decimals", "1000.04\t1499.96\tStation 2", "1000.04\t1499.96\tStation 2", 1000.04f, 1499.96f,
         "Station 2"},
        {"very large", "1e30\t3.4028235e38\tHuge",
         "1000000015047466219876688855040.0\t340282346638528859811704183484516925440.0\tHuge", 1e30f,
         3.4028235e38f, "Huge"},
        {"more digits than a float holds", "123456789.123\t700\tLong", "123456792.0\t700.0\tLong", 123456789.0f,
         700.0f, "Long"},
    };
    for (const auto& c : cases) {
        write(std::string(c.line) + "\r\n");
        const auto first = load_pagers(file);
        ASSERT_EQ(first.size(), 1u) << c.name;
        ASSERT_TRUE(save_pagers(file, first)) << c.name;
        EXPECT_EQ(*read_file_bytes(file), std::string(c.saved) + "\r\n") << c.name;
        // The second load and every one after it give the same pager.
        for (int load = 2; load <= 3; ++load) {
            const auto again = load_pagers(file);
            ASSERT_EQ(again.size(), 1u) << c.name << ", load " << load;
            EXPECT_EQ(again[0].tone_a, c.tone_a) << c.name;
            EXPECT_EQ(again[0].tone_b, c.tone_b) << c.name;
            EXPECT_EQ(again[0].name, c.pager) << c.name;
            // Also compared with the first load, so that the save itself is shown to have changed
            // nothing.
            EXPECT_EQ(again[0].tone_a, first[0].tone_a) << c.name;
            EXPECT_EQ(again[0].tone_b, first[0].tone_b) << c.name;
            // Saving inside the loop makes the third load read what the second one gave, not the
            // first file again.
            ASSERT_TRUE(save_pagers(file, again)) << c.name;
            EXPECT_EQ(*read_file_bytes(file), std::string(c.saved) + "\r\n") << c.name;
        }
    }
}

TEST_F(PagersFile, ControlCharactersInANameAreSavedAsSpaces) {
    struct Case {
        const char* name;
        // A std::string because a name may contain a nul byte, at which a plain C string would
        // end.
        std::string pager;  // the name in memory, as a list may hold it
        const char* saved;  // the name field written
        const char* loaded;
    };
    // Each control character turns into one space, so CR LF leaves two, while the two bytes of a
    // C1 control leave one. Spaces at the ends are then dropped, and a name with nothing left is
    // written as its tone pair.
    const Case cases[] = {
        {"a tab", "Fire\tstation", "Fire station", "Fire station"},
        {"a line feed", "Fire\nstation", "Fire station", "Fire station"},
        {"a carriage return", "Fire\rstation", "Fire station", "Fire station"},
        {"CR LF", "Fire\r\nstation", "Fire  station", "Fire  station"},
        {"a control at the end", "Fire station\r", "Fire station", "Fire station"},
        {"escape, bell and delete", "\x1B[1mFire\x07\x7F", "[1mFire", "[1mFire"},
        {"only control characters", "\x01\x02\x7F", "tones 1000.0 and 1500.0", "tones 1000.0 and 1500.0"},
        {"nothing at all", "", "tones 1000.0 and 1500.0", "tones 1000.0 and 1500.0"},
        {"a nul byte", std::string("Fire\0station", 12), "Fire station", "Fire station"},
        {"C1 next-line control", "Fire\xC2\x85station", "Fire station", "Fire station"},
        {"letters beside C1 stay", "Caf\xC3\xA9 \xC2\xA0noon", "Caf\xC3\xA9 \xC2\xA0noon", "Caf\xC3\xA9 \xC2\xA0noon"},
    };
    for (const auto& c : cases) {
        // The second pager shows whether a line feed left in the first name would break the lines
        // after it.
        const std::vector<PagerName> pagers = {{1000.0f, 1500.0f, c.pager}, {600.0f, 900.0f, "After"}};
        ASSERT_TRUE(save_pagers(file, pagers)) << c.name;
        EXPECT_EQ(*read_file_bytes(file), "1000.0\t1500.0\t" + std::string(c.saved) + "\r\n600.0\t900.0\tAfter\r\n")
            << c.name;
        const auto back = load_pagers(file);
        ASSERT_EQ(back.size(), 2u) << c.name << ": no line is cut apart or lost";
        EXPECT_EQ(back[0].tone_a, 1000.0f) << c.name;
        EXPECT_EQ(back[0].name, c.loaded) << c.name;
        EXPECT_EQ(back[1].name, "After") << c.name;
    }
    // Naming a pair cleans the name the same way, so what is kept is what the file gives back,
    // and a name of control characters alone removes the pair like one of spaces.
    std::vector<PagerName> list;
    set_pager_name(list, 1000.0f, 1500.0f, "\x01Night\r\ncrew\x1F");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Night  crew");
    // Here an empty name means removal, unlike in a save, where a pair with an empty name is kept
    // and gets its tones as text.
    set_pager_name(list, 1000.0f, 1500.0f, "\x01\x02\x7F");
    EXPECT_TRUE(list.empty());
}

// Names as a file may hold them: each pager that loads saves and loads back the same.
TEST_F(PagersFile, EveryNameItReadsComesBackFromASave) {
    struct Case {
        const char* name;
        std::string line;
        const char* loaded;
    };
    // A name field of control characters alone still loads, under the text of its tones, while one
    // of blanks alone is skipped as a line without a name.
    const Case cases[] = {
        {"ordinary", "1000\t1500\tFire station 3", "Fire station 3"},
        {"blanks around", "1000\t1500\t  Fire  ", "Fire"},
        {"only control characters", "1000\t1500\t\x01\x02", "tones 1000.0 and 1500.0"},
        {"control characters around", "1000\t1500\t\x1B Fire \x07", "Fire"},
        {"a lone carriage return inside", "1000\t1500\tFire\rstation", "Fire station"},
        {"C1 controls only", "1000\t1500\t\xC2\x85\xC2\x9F", "tones 1000.0 and 1500.0"},
        {"a nul byte", std::string("1000\t1500\tA\0B", 13), "A B"},
        {"a hash", "1000\t1500\t# 7", "# 7"},
        {"other scripts", "1000\t1500\t\xD0\x9F\xD0\xBE\xD0\xB6\xD0\xB0\xD1\x80",
         "\xD0\x9F\xD0\xBE\xD0\xB6\xD0\xB0\xD1\x80"},
    };
    for (const auto& c : cases) {
        // The line after it must load as well, so a lone carriage return inside a name may not
        // count as a line end.
        write(c.line + "\r\n600\t900\tAfter\r\n");
        const auto first = load_pagers(file);
        ASSERT_EQ(first.size(), 2u) << c.name;
        EXPECT_EQ(first[0].name, c.loaded) << c.name;
        ASSERT_TRUE(save_pagers(file, first)) << c.name;
        const auto again = load_pagers(file);
        ASSERT_EQ(again.size(), 2u) << c.name;
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(again[i].tone_a, first[i].tone_a) << c.name;
            EXPECT_EQ(again[i].tone_b, first[i].tone_b) << c.name;
            EXPECT_EQ(again[i].name, first[i].name) << c.name;
        }
    }
}

TEST_F(PagersFile, SkipsOnlyTheLinesItCannotRead) {
    // A tone has to be a finite number above 0 that fills its field, apart from blanks around it.
    // A bare line feed ends a line too, and the last line needs no end at all.
    write(
        "1000\t1500\tFirst\r\n"
        "1000\t1500\r\n"  // no name field
        "abc\t1500\tBad tone\r\n"
        "1000\t1500\t   \r\n"  // an empty name
        " 800.5 \t 1200 \t  Trimmed  \r\n"
        "\xC3\x28\t1500\tBad bytes\r\n"  // not UTF-8: this line alone is lost
        "0\t1500\tZero\r\n"
        "-700\t1500\tNegative\r\n"
        "nan\t1500\tNot a number\r\n"
        "700\tinf\tEndless\r\n"
        "1000.0x\t1500\tTrailing letter\r\n"
        "600\t900\tFourth field ignored\textra\n"
        "500\t750\tLast, no line end");
    const auto pagers = load_pagers(file);
    std::vector<std::string> names;
    for (const auto& p : pagers) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Trimmed", "Fourth field ignored", "Last, no line end"}));
    ASSERT_EQ(pagers.size(), 4u);
    EXPECT_EQ(pagers[1].tone_a, 800.5f);
    EXPECT_EQ(pagers[1].tone_b, 1200.0f);

    // Naming a new pair and saving keeps every name that could be read.
    auto list = pagers;
    // 1100 and 1700 Hz are far from every loaded pair, so this adds a fifth pager and replaces
    // none.
    set_pager_name(list, 1100.0f, 1700.0f, "New");
    ASSERT_TRUE(save_pagers(file, list));
    EXPECT_EQ(load_pagers(file).size(), 5u);
}

TEST(PagerNames, MatchWithinOneAndAHalfPercentOfTheStoredTones) {
    // The second entry equals the first case's tones exactly, yet Station 1 is expected: the first
    // entry within the limit wins, not the nearest.
    const std::vector<PagerName> pagers = {
        {1000.04f, 1499.96f, "Station 1"},
        {1000.0f, 1500.0f, "Shadowed"},
        {500.0f, 700.0f, "Station 2"},
    };
    struct Case {
        float a, b;
        const char* name;  // empty for none
    };
    // For 1000.04 Hz the limit is 15.0 Hz, so 1015 matches and 1016 does not. 507.5 and 689.5 lie
    // exactly 1.5 % from 500 and 700 and still match. The order of the tones counts, so 1500 then
    // 1000 finds nothing.
    const Case cases[] = {
        {1000.0f, 1500.0f, "Station 1"}, {1015.0f, 1522.0f, "Station 1"},
        {985.1f, 1477.6f, "Station 1"},  {1016.0f, 1500.0f, ""},
        {1000.0f, 1523.0f, ""},          {1500.0f, 1000.0f, ""},
        {507.5f, 689.5f, "Station 2"},   {508.0f, 700.0f, ""},
    };
    for (const auto& c : cases) {
        const auto name = pager_name_for_tones(pagers, c.a, c.b);
        if (*c.name == '\0') {
            EXPECT_FALSE(name) << c.a << " " << c.b;
        } else {
            ASSERT_TRUE(name) << c.a << " " << c.b;
            EXPECT_EQ(*name, c.name);
        }
    }
    // A stored tone of 0, below 0 or not a number matches no page at all.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<PagerName> broken = {{0.0f, 0.0f, "Zero"}, {-1000.0f, -1500.0f, "Negative"}, {nan, nan, "NaN"}};
    EXPECT_FALSE(pager_name_for_tones(broken, 1000.0f, 1500.0f));
    // A bare tolerance check would accept this one, since a difference of 0 is within 1.5 % of 0.
    EXPECT_FALSE(pager_name_for_tones(broken, 0.0f, 0.0f));
}

TEST(PagerNames, SettingNamesReplacesAndRemoves) {
    std::vector<PagerName> pagers = {
        {1000.0f, 1500.0f, "Old"}, {1005.0f, 1495.0f, "Old too"}, {600.0f, 900.0f, "Other"}};
    // Both old entries lie within 1.5 % of this pair, so both go and one new entry is added at the
    // end: three become two.
    set_pager_name(pagers, 1000.0f, 1500.0f, "  Rescue\tteam  ");
    ASSERT_EQ(pagers.size(), 2u);
    EXPECT_EQ(pagers[0].name, "Other");
    EXPECT_EQ(pagers[1].name, "Rescue team");
    set_pager_name(pagers, 1001.0f, 1499.0f, "   ");
    ASSERT_EQ(pagers.size(), 1u);
    EXPECT_EQ(pagers[0].name, "Other");
    // A pair with a tone of 0 could never match a page, so it is not added.
    set_pager_name(pagers, 0.0f, 1500.0f, "Never matched");
    EXPECT_EQ(pagers.size(), 1u);
    EXPECT_EQ(tone_pair_text(1000.0f, 1500.0f), "1000.0 and 1500.0");
    // As a float 2123.45 is slightly less, about 2123.44995, and so rounds down to 2123.4.
    EXPECT_EQ(tone_pair_text(688.34f, 2123.45f), "688.3 and 2123.4");
}

}  // namespace
}  // namespace bw
