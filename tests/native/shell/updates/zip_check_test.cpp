/*
 * Checks how a zip is judged before it's unpacked: its directory is read, then each name and link
 * is looked at, and one bad entry refuses the whole zip. The zips are built in memory, and single
 * bytes are changed where a test needs damage.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/shell/updates/zip_check.h"
#include "testkit/stored_zip.h"

namespace bw {
namespace {

using testkit::stored_zip;
using testkit::ZipFileSpec;

TEST(ZipDirectory, ReadsNamesSizesAndLinksInBothForms) {
    // The same entries are read in the ordinary form and in the zip64 form, and both have to give
    // the same answers.
    for (bool zip64 : {false, true}) {
        const std::string zip = stored_zip({{"sdr/", ""},
                                            {"sdr/BrindlewicksSDR.exe", "MZ program"},
                                            {"sdr/link", "target", 0x0314, testkit::unix_link_attributes}},
                                           zip64);
        const auto entries = read_zip_directory(zip);
        ASSERT_TRUE(entries) << zip64;
        ASSERT_EQ(entries->size(), 3u);
        EXPECT_TRUE((*entries)[0].is_folder());
        EXPECT_EQ((*entries)[1].name, "sdr/BrindlewicksSDR.exe");
        EXPECT_EQ((*entries)[1].size, 10u);
        EXPECT_FALSE((*entries)[1].is_link());
        EXPECT_TRUE((*entries)[2].is_link());
        // The contents are stored without compression, so the ten bytes at this offset are the
        // plain text of the entry.
        const auto data = zip_data_offset(zip, (*entries)[1]);
        ASSERT_TRUE(data);
        EXPECT_EQ(zip.substr(*data, 10), "MZ program");
    }
}

TEST(ZipDirectory, DamagedZipsAreNone) {
    const std::string zip = stored_zip({{"a.exe", "MZ"}});
    EXPECT_FALSE(read_zip_directory(""));
    EXPECT_FALSE(read_zip_directory("not a zip at all, just some words"));
    // One byte less is enough, as the record that ends a zip is then no longer whole.
    EXPECT_FALSE(read_zip_directory(zip.substr(0, zip.size() - 1)));
    std::string bad_offset = zip;
    bad_offset[bad_offset.size() - 6] = 0x7F;  // the directory's offset points outside
    EXPECT_FALSE(read_zip_directory(bad_offset));
    // The local header naming another entry than the directory does.
    std::string confused = zip;
    // A local header has 30 bytes before its name, so this turns a.exe into b.exe there while the
    // directory still says a.exe. If that passed, an unpacker going by local headers could write a
    // name that was never checked.
    confused[30] = 'b';
    EXPECT_FALSE(read_zip_directory(confused));
    // The unchanged zip still reads, so the refusals above come from the damage.
    EXPECT_TRUE(read_zip_directory(zip));
    EXPECT_TRUE(read_zip_directory(stored_zip({})));
}

TEST(SafeZipName, StaysInsideTheFolder) {
    struct Case {
        const char* name;
        bool safe;
    };
    // Both kinds of slash divide a name into parts. Windows drops dots and blanks at the end of a
    // name, so "... " and ". ." are refused along with "..", while a..b.txt is an ordinary name. A
    // colon is refused wherever it stands, since it can mark a drive or a hidden stream of a file.
    const Case cases[] = {
        {"BrindlewicksSDR.exe", true},
        {"sdr/tunerworks changed files/a.txt", true},
        {"./a.exe", true},
        {"a..b.txt", true},
        {"../a.exe", false},
        {"sdr/../../a.exe", false},
        {"sdr\\..\\a.exe", false},
        {"..", false},
        {"sdr/... /a.exe", false},
        {"sdr/. ./a.exe", false},
        {"/etc/passwd", false},
        {"\\Windows\\a.exe", false},
        {"C:/Windows/a.exe", false},
        {"C:a.exe", false},
        {"sdr/manual.html:hidden", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(safe_zip_name(c.name), c.safe) << c.name;
}

TEST(CheckUpdateZip, RefusesLinksAndUnsafeNames) {
    EXPECT_TRUE(check_update_zip(stored_zip({{"sdr/a.exe", "MZ"}, {"sdr/manual.html", "<html>"}})));
    const std::string sentence = "The update didn't hold the program as expected, so it wasn't used.";
    // Most lists pair the bad entry with a good program, so a good one can't make up for it.
    const std::vector<std::vector<ZipFileSpec>> refused = {
        {{"sdr/a.exe", "MZ"}, {"../a.exe", "MZ"}},
        {{"/a.exe", "MZ"}},
        {{"D:\\a.exe", "MZ"}},
        {{"sdr/a.exe", "MZ"}, {"sdr/up", "..", 0x0314, testkit::unix_link_attributes}},
        // A Windows entry marked as a reparse point.
        {{"sdr/a.exe", "MZ"}, {"sdr/junction/", "", 0x000A, 0x410}},
    };
    for (const auto& files : refused) {
        const auto checked = check_update_zip(stored_zip(files));
        ASSERT_FALSE(checked) << files.back().name;
        EXPECT_EQ(checked.error(), sentence);
    }
    EXPECT_FALSE(check_update_zip("garbage"));
}

}  // namespace
}  // namespace bw
