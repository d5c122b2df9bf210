/*
 * Checks the text side of updating: reading the update information, ordering versions, cutting
 * notes down to what is newer than the running version, and building addresses and paths. Most
 * tests are tables of small inputs whose names are printed on failure. The parsing tests put their
 * text together from shared valid pieces, so a case can change one thing and a refusal points to
 * that change. The change log test alone writes files, in a folder it removes again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "src/shell/updates/info.h"
#include "testkit/temp_folder.h"

namespace bw {
namespace {

// 64 digits in lower case. It has letters in it, so the upper-case cases really differ from it.
const std::string digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The default for after first ends the last header line, then adds the empty line that closes the
// header. Tests pass their own text to leave that empty line out or to put other notes behind it.
std::string info_text(const std::string& header_lines, const std::string& after = "\n\nnotes") {
    return "Brindlewick's SDR update information\n" + header_lines + after;
}

// There is no line end after the last key, so a case can add more lines before the header is
// closed.
std::string usual_keys() { return "Version: 0.7.2\nZip: sdr-0.7.2.zip\nSize: 1234\nSHA-256: " + digest; }

TEST(ParseUpdateInfo, ReadsTheFourKeysAndTheNotes) {
    const auto info = parse_update_info(info_text(usual_keys(), "\n\nVersion 0.7.2 - today\nNew things\n"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, "0.7.2");
    EXPECT_EQ(info->zip, "sdr-0.7.2.zip");
    EXPECT_EQ(info->size, 1234u);
    EXPECT_EQ(info->sha256_text, digest);
    EXPECT_EQ(info->notes, "Version 0.7.2 - today\nNew things\n");
}

TEST(ParseUpdateInfo, EdgeCases) {
    std::string upper = digest;
    // toupper is undefined for negative values other than EOF, and char may be signed, hence the
    // cast to unsigned char first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Everything but the size, with a line end, so each size case adds just its own line.
    const std::string keys_but = "Version: 0.7.2\nZip: a.zip\nSHA-256: " + digest + "\n";
    struct Case {
        const char* name;
        std::string text;
        bool readable;
    };
    // The header needs its closing empty line even if no notes follow. The size has to fit 64
    // unsigned bits: 18446744073709551615 is the largest, and one more is refused. A repeated key
    // takes its last line even if that line is unusable, so a good Version followed by 0.7.x
    // leaves no version and the whole text is unreadable.
    const Case cases[] = {
        {"no closing empty line", info_text(usual_keys(), "\n"), false},
        {"no line end at all", info_text(usual_keys(), ""), false},
        {"empty notes", info_text(usual_keys(), "\n\n"), true},
        {"wrong title", "Some other update information\n" + usual_keys() + "\n\n", false},
        {"title with blanks around", "  Brindlewick's SDR update information \t\n" + usual_keys() + "\n\n", true},
        {"upper-case digest", info_text("Version: 0.7.2\nZip: a.zip\nSize: 1\nSHA-256: " + upper), true},
        {"63 digits", info_text("Version: 0.7.2\nZip: a.zip\nSize: 1\nSHA-256: " + digest.substr(1)), false},
        {"65 digits", info_text("Version: 0.7.2\nZip: a.zip\nSize: 1\nSHA-256: " + digest + "0"), false},
        {"not hexadecimal", info_text("Version: 0.7.2\nZip: a.zip\nSize: 1\nSHA-256: " + digest.substr(1) + "g"), false},
        {"size with plus", info_text(keys_but + "Size: +5"), true},
        {"size with minus", info_text(keys_but + "Size: -5"), false},
        {"size with an inner space", info_text(keys_but + "Size: 1 2"), false},
        {"size without digits", info_text(keys_but + "Size: +"), false},
        {"size of 64 bits", info_text(keys_but + "Size: 18446744073709551615"), true},
        {"size above 64 bits", info_text(keys_but + "Size: 18446744073709551616"), false},
        {"missing key", info_text("Version: 0.7.2\nZip: a.zip\nSize: 1"), false},
        {"keys are case-sensitive", info_text("version: 0.7.2\nZip: a.zip\nSize: 1\nSHA-256: " + digest), false},
        {"unknown keys and lines without colon", info_text(usual_keys() + "\nColour: blue\njust words"), true},
        {"a last unusable line clears", info_text(usual_keys() + "\nVersion: 0.7.x"), false},
        {"a last empty zip line clears", info_text(usual_keys() + "\nZip:"), false},
        {"invalid version", info_text("Version: 0..7\nZip: a.zip\nSize: 1\nSHA-256: " + digest), false},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_update_info(c.text).has_value(), c.readable) << c.name;
}

TEST(ParseUpdateInfo, TheLastLineOfAKeyCountsAndTheDigestIsKeptInLowerCase) {
    std::string upper = digest;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The keys stand in an unusual order and Zip comes twice. The later line wins, without the
    // blanks around its value, and +5 reads as 5.
    const auto info =
        parse_update_info(info_text("Zip: first.zip\nVersion: 0.7.2\nSize: +5\nSHA-256: " + upper + "\nZip:  last.zip "));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->zip, "last.zip");
    EXPECT_EQ(info->size, 5u);
    EXPECT_EQ(info->sha256_text, digest);
}

TEST(ParseUpdateInfo, TwoByteOrderMarksAndCrLfReadLikeNone) {
    const std::string plain = info_text(usual_keys(), "\n\nVersion 0.7.2 - x\nline\n");
    // The mark is the three bytes EF BB BF, here twice in a row. If one were left, the first line
    // would no longer equal the title.
    std::string dressed = "\xEF\xBB\xBF\xEF\xBB\xBF";
    for (char c : plain) {
        if (c == '\n') dressed += '\r';
        dressed += c;
    }
    // Two failed reads would be equal as well, so the check after this one makes sure that
    // something was read.
    EXPECT_EQ(parse_update_info(dressed), parse_update_info(plain));
    ASSERT_TRUE(parse_update_info(dressed));
}

TEST(ParseUpdateInfo, EveryLineEndOfTheNotesIsOneLf) {
    struct Case {
        const char* name;
        std::string notes;
        std::string read;
    };
    // CRs belong to a line end only if an LF follows their run: a, CR, CR, LF becomes a, LF. CRs
    // before another character or at the very end stay as they are. Each LF closes its own run, so
    // empty lines are kept and none are added.
    const Case cases[] = {
        {"CR LF", "a\r\nb\r\n", "a\nb\n"},
        {"LF", "a\nb\n", "a\nb\n"},
        {"CR CR LF", "Version 0.7.2 - x\r\r\n- new\r\r\n", "Version 0.7.2 - x\n- new\n"},
        {"a longer run of CRs", "a\r\r\r\r\nb", "a\nb"},
        {"an empty line of CR CR LF", "a\r\r\n\r\r\nb", "a\n\nb"},
        {"a CR inside a line is no line end", "a\rb\r\n", "a\rb\n"},
        {"CRs at the very end", "a\r\r", "a\r\r"},
        {"an LF before CR LF", "a\n\r\nb", "a\n\nb"},
    };
    for (const auto& c : cases) {
        // The header is closed with CR LF twice, and the notes begin with the very next byte.
        const auto info = parse_update_info(info_text(usual_keys(), "\r\n\r\n" + c.notes));
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->notes, c.read) << c.name;
    }
    // A whole file of CR CR LF line ends reads like one of LF: its header ends at its empty line.
    const std::string plain = info_text(usual_keys(), "\n\nVersion 0.7.2 - x\nline\n");
    std::string doubled;
    for (char c : plain) doubled += c == '\n' ? std::string("\r\r\n") : std::string(1, c);
    ASSERT_TRUE(parse_update_info(plain));
    EXPECT_EQ(parse_update_info(doubled), parse_update_info(plain));
}

TEST(ParseUpdateInfo, InvalidBytesReadAsReplacementCharacters) {
    // Decoding comes before parsing. The byte FF can't occur in UTF-8, so it turns into U+FFFD,
    // which is the three bytes EF BF BD.
    const std::string text = decode_utf8_lossy(info_text(usual_keys(), "\n\nbad \xFF byte"));
    const auto info = parse_update_info(text);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->notes, "bad \xEF\xBF\xBD byte");
}

TEST(Versions, ParseAndOrder) {
    struct Case {
        const char* name;
        const char* candidate;
        const char* than;
        bool newer;
    };
    // Parts are compared as numbers from the left, so 10 comes after 9 and 01 equals 1. If one
    // version is the beginning of the other, the longer one is newer, even when the extra part is
    // 0. Blanks and a plus sign before a number are accepted: " 0 . +8 " is 0.8.
    const Case cases[] = {
        {"one more part", "0.7.1.0", "0.7.1", true},
        {"a leading zero is the same number", "0.7.01", "0.7.1", false},
        {"shorter is older", "0.7", "0.7.1", false},
        {"higher part", "0.7.2", "0.7.1", true},
        {"ten after nine", "0.10", "0.9", true},
        {"blanks and plus signs", " 0 . +8 ", "0.7.9", true},
        {"equal", "0.7.1", "0.7.1", false},
    };
    for (const auto& c : cases) {
        const auto a = parse_version(c.candidate), b = parse_version(c.than);
        ASSERT_TRUE(a && b) << c.name;
        EXPECT_EQ(version_newer(*a, *b), c.newer) << c.name;
    }
    // One bad or empty part spoils the whole version. A part has to fit 32 unsigned bits, so
    // 4294967296 is refused, while 4294967295 is read below.
    for (const char* bad : {"", "0..7", ".7", "7.", "+", "-1", "1.a", "4294967296", "1 2", "v1"})
        EXPECT_FALSE(parse_version(bad)) << bad;
    EXPECT_EQ(parse_version("4294967295.0"), (Version{4294967295u, 0}));
}

TEST(WhatsNew, SectionsNewerThanTheRunningVersion) {
    // The line ends are mixed on purpose: the result joins its lines with CR LF whatever the notes
    // used, and has no line end after the last line.
    const std::string notes =
        "Version 0.7.3 - June\n- three\r\nVersion 0.7.2 - May\n- two\nVersion 0.7.1 - April\n- one\n";
    EXPECT_EQ(whats_new_text(notes, "0.7.1"), "Version 0.7.3 - June\r\n- three\r\nVersion 0.7.2 - May\r\n- two");
    EXPECT_EQ(whats_new_text(notes, "0.7.3"), "");
    // Lines under no version heading belong to no section and are left out.
    EXPECT_EQ(whats_new_text("Just words\nand more\n", "0.1"), "");
    // An unreadable running version counts every section as newer.
    EXPECT_EQ(whats_new_text("Version 0.1 - a\nx\n", "not a version"), "Version 0.1 - a\r\nx");
    // A line beginning "Version " without " - " is an ordinary line; a heading with no version ends a section.
    EXPECT_EQ(whats_new_text("Version 0.8 - a\nVersion history follows\nVersion x - b\nhidden\n", "0.7"),
              "Version 0.8 - a\r\nVersion history follows");
    // A heading has to begin at the start of its line. With blanks before it, it's an ordinary
    // line outside any section.
    EXPECT_EQ(whats_new_text("\n  Version 0.8 - a  \n\n", "0.7"), "");
    // Blanks and empty lines at the end of a section are cut off.
    EXPECT_EQ(whats_new_text("Version 0.8 - a  \n\n", "0.7"), "Version 0.8 - a");
}

// One sentence answers four cases: no file, no section newer than the given version, bytes that
// aren't valid UTF-8, and an empty folder path.
TEST(ChangeLog, WhatsNewOrTheSentenceWhenNothing) {
    const auto folder = testkit::test_folder_path("changelog");
    // A run that broke off may have left a change log here, and the first check needs it missing.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    EXPECT_EQ(read_change_log("0.7.1", folder), change_log_missing);
    {
        // Binary mode keeps the CR LF pairs as written. The block closes the stream before the
        // file is read; otherwise the text could still be in its buffer.
        std::ofstream f(folder / "Change log.txt", std::ios::binary);
        f << "Version 0.7.2 - May\r\n- better\r\nVersion 0.7.1 - April\r\n- first\r\n";
    }
    EXPECT_EQ(read_change_log("0.7.1", folder), "Version 0.7.2 - May\r\n- better");
    EXPECT_EQ(read_change_log("0.7.2", folder), change_log_missing);
    {
        std::ofstream f(folder / "Change log.txt", std::ios::binary);
        // One invalid byte makes the whole file unusable here, unlike the update information,
        // where such a byte is read as a replacement character.
        f << "Version 0.7.2 - May\r\n- \xFF\r\n";
    }
    EXPECT_EQ(read_change_log("0.7.1", folder), change_log_missing);
    EXPECT_EQ(read_change_log("0.7.1", {}), change_log_missing);
    std::filesystem::remove_all(folder);
}

TEST(PercentEncode, KeepsOnlyTheUnreservedFew) {
    EXPECT_EQ(percent_encode("Brindlewick's SDR 0.7.2.zip"), "Brindlewick%27s%20SDR%200.7.2.zip");
    // The tilde is encoded although the URL standard counts it as unreserved; underscore and
    // hyphen stay.
    EXPECT_EQ(percent_encode("a~b_c-d"), "a%7Eb_c-d");
    // Encoding goes byte by byte, so é, two bytes in UTF-8, becomes two groups.
    EXPECT_EQ(percent_encode("é&=?#%+/"), "%C3%A9%26%3D%3F%23%25%2B%2F");
    EXPECT_EQ(percent_encode("AZaz09"), "AZaz09");
}

TEST(ProgramPaths, TheFileAndItsFolderOrASentence) {
    // An empty path means that no file was found. A bare name has a file but an empty parent, so
    // it gets the sentence about the folder.
    EXPECT_EQ(program_paths_of({}).error(), "This program couldn't find its own file.");
    EXPECT_EQ(program_paths_of("sdr.exe").error(), "This program couldn't find its own folder.");
    const auto paths = program_paths_of("/opt/sdr/sdr.exe");
    ASSERT_TRUE(paths);
    EXPECT_EQ(paths->second, std::filesystem::path("/opt/sdr"));
    // The real path differs between machines, so only its presence is checked.
    EXPECT_TRUE(own_program_paths().has_value());
}

// Paths such as /update.txt bring their own slash, so one at the end of the base would be doubled.
TEST(UpdateAddress, HttpsWithoutTrailingSlash) {
    EXPECT_TRUE(update_base_address().starts_with("https://"));
    EXPECT_FALSE(update_base_address().ends_with("/"));
    EXPECT_EQ("https://" + std::string(update_site()), update_base_address());
}

}  // namespace
}  // namespace bw
