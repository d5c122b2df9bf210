#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "src/base/files.h"
#include "src/base/text.h"
#include "src/ham/iss.h"
#include "testkit/temp_folder.h"

namespace bw {
namespace {

constexpr double epoch_saved = 1'775'822'400.0;                // 2026 day 100.5
constexpr double epoch_fetched = epoch_saved + 10 * 86'400.0;  // 2026 day 110.5

// A three-line answer as the service sends it, with the epoch day given.
std::string elements_text(const std::string& day, const std::string& line_end = "\r\n") {
    // This makes 68 characters when the day has its 12, as in 100.50000000; the checksum becomes
    // the 69th.
    std::string line1 = "1 25544U 98067A   26" + day + "  .00016717  00000-0  30270-3 0  999";
    // Digits count as their value, a minus as 1 and anything else as 0. For day 100.50000000 the
    // sum is 131, so the last digit is 1.
    int sum = 0;
    for (char c : line1) sum += (c >= '0' && c <= '9') ? c - '0' : (c == '-' ? 1 : 0);
    line1 += static_cast<char>('0' + sum % 10);
    return "ISS (ZARYA)" + line_end + line1 + line_end +
           "2 25544  51.6399 120.0000 0005000  90.0000 270.0000 15.49500000500000" + line_end;
}
const std::string saved_text = elements_text("100.50000000");
const std::string fetched_text = elements_text("110.50000000");

// Each test gets an empty folder and its own request log. The log is not cleared between fetches,
// so its size counts the downloads of the whole test.
class OrbitFetchTest : public ::testing::Test {
protected:
    OrbitFetchTest() {
        // A run that was cut short may have left files behind, and a leftover orbit file would
        // change which path a fetch takes.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    ~OrbitFetchTest() override { std::filesystem::remove_all(folder_); }

    // The saved file, modified `age` seconds before `now`.
    void save(const std::string& text, double age) {
        // The stream is a temporary, closed at the end of this statement. It has to be closed
        // before date() runs, or the late write would reset the modification time.
        std::ofstream(file_, std::ios::binary) << text;
        date(age);
    }
    // The age is counted back from now_, not from the real clock, so now_ must be set first. A
    // negative age dates the file in the future.
    void date(double age) {
        const auto modified = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(now_ - age)));
        std::filesystem::last_write_time(file_, std::chrono::file_clock::from_sys(modified));
    }
    std::string file_bytes() const { return read_file_bytes(file_).value_or("(missing)"); }
    // The service answers `answer` (nothing: curl failed).
    Result<OrbitElements> fetch(std::optional<std::string> answer) {
        return fetch_space_station_orbit(now_, file_, [&](const CurlRequest& request) {
            requests_.push_back(request);
            return answer;
        });
    }

    std::filesystem::path folder_ = testkit::test_folder_path("orbit");
    std::filesystem::path file_ = folder_ / orbit_file_name;
    double now_ = epoch_saved + 3 * 86'400.0;
    std::vector<CurlRequest> requests_;
};

TEST_F(OrbitFetchTest, AFreshFileIsUsedWithoutDownloading) {
    // Files 11 hours old count as fresh and files 13 hours old as stale; the tests stay on either
    // side of the limit.
    save(saved_text, 11 * 3'600.0);
    const auto orbit = fetch(fetched_text);
    ASSERT_TRUE(orbit);
    EXPECT_EQ(orbit->epoch, epoch_saved);
    EXPECT_TRUE(requests_.empty());
    // A file dated in the future counts as fresh too.
    save(saved_text, -3'600.0);
    EXPECT_EQ(fetch(fetched_text)->epoch, epoch_saved);
    EXPECT_TRUE(requests_.empty());
}

TEST_F(OrbitFetchTest, AStaleFileStandsInForAFailedDownloadFor14DaysOfItsEpoch) {
    save(saved_text, 13 * 3'600.0);
    const auto orbit = fetch(std::nullopt);
    ASSERT_TRUE(orbit);
    EXPECT_EQ(orbit->epoch, epoch_saved);
    EXPECT_EQ(requests_.size(), 1u);

    // The file is again modified 13 hours ago, as above, so only the 15-day age of its epoch can
    // make the difference.
    now_ = epoch_saved + 15 * 86'400.0;
    save(saved_text, 13 * 3'600.0);
    const auto too_old = fetch(std::nullopt);
    ASSERT_FALSE(too_old);
    EXPECT_EQ(too_old.error(), orbit_fetch_failed_text);
}

TEST_F(OrbitFetchTest, TheSentences) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // none: no file
        double now;
        std::optional<std::string> answer;
        const char* error;
    };
    // An answer that can't be read and no answer at all give different sentences, whatever state
    // the file is in.
    const Case cases[] = {
        {"no file, no answer", std::nullopt, epoch_saved, std::nullopt, orbit_fetch_failed_text},
        {"no file, a web page", std::nullopt, epoch_saved, "<html><body>Try later</body></html>",
         orbit_answer_unreadable_text},
        {"no file, an empty answer", std::nullopt, epoch_saved, "", orbit_answer_unreadable_text},
        {"elements 15 days old, a web page", saved_text, epoch_saved + 15 * 86'400.0, "<html></html>",
         orbit_answer_unreadable_text},
        {"a file that doesn't parse, no answer", "garbage", epoch_saved, std::nullopt, orbit_fetch_failed_text},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(file_);
        // Set before save(), which dates the file relative to it.
        now_ = c.now;
        if (c.file) save(*c.file, 13 * 3'600.0);
        const auto orbit = fetch(c.answer);
        ASSERT_FALSE(orbit) << c.name;
        EXPECT_EQ(orbit.error(), c.error) << c.name;
        // The file is left as it was.
        EXPECT_EQ(file_bytes(), c.file.value_or("(missing)")) << c.name;
    }
}

TEST_F(OrbitFetchTest, AGoodAnswerReplacesTheFileEvenWhileTheOldOneWasValid) {
    save(saved_text, 13 * 3'600.0);
    const auto orbit = fetch(fetched_text);
    ASSERT_TRUE(orbit);
    EXPECT_EQ(orbit->epoch, epoch_fetched);
    // The answer is kept byte for byte, with its name line and CRLF ends.
    EXPECT_EQ(file_bytes(), fetched_text);
    EXPECT_EQ(read_orbit_file(file_)->epoch, epoch_fetched);
}

TEST_F(OrbitFetchTest, AFreshFileThatDoesNotParseOrIsTooOldDownloads) {
    for (const std::string& text : {std::string("ISS (ZARYA)\r\n1 25544U broken\r\n"), std::string()}) {
        // At 60 seconds old the file would be used as it is if its age were the only test.
        save(text, 60.0);
        const auto orbit = fetch(fetched_text);
        ASSERT_TRUE(orbit);
        EXPECT_EQ(orbit->epoch, epoch_fetched);
    }
    EXPECT_EQ(requests_.size(), 2u);
    // Renewed an hour ago, but its elements are 15 days old: never used without end.
    now_ = epoch_saved + 15 * 86'400.0;
    save(saved_text, 3'600.0);
    EXPECT_EQ(fetch(fetched_text)->epoch, epoch_fetched);
    EXPECT_EQ(requests_.size(), 3u);
}

TEST_F(OrbitFetchTest, AnUnreadableAnswerKeepsTheGoodFile) {
    save(saved_text, 13 * 3'600.0);
    const std::string bad_checksum = elements_text("100.50000001");
    for (const std::string& answer : {std::string("<html>Not the elements</html>"), bad_checksum.substr(0, 60),
                                      std::string("1 25544U\r\n2 25544\r\n")}) {
        const auto orbit = fetch(answer);
        ASSERT_TRUE(orbit);
        EXPECT_EQ(orbit->epoch, epoch_saved);
        EXPECT_EQ(file_bytes(), saved_text);
    }
}

TEST_F(OrbitFetchTest, InvalidTextIsSavedWithReplacementCharacters) {
    // The first 11 characters are the name, so this swaps it for one with two bytes that are not
    // valid UTF-8. Each becomes the three-byte replacement character, and the element lines still
    // parse.
    const std::string answer = "ISS \xff\xfe" + fetched_text.substr(11);
    ASSERT_TRUE(fetch(answer));
    EXPECT_EQ(file_bytes(), "ISS \xEF\xBF\xBD\xEF\xBF\xBD" + fetched_text.substr(11));
}

TEST_F(OrbitFetchTest, TheRequestAndItsArguments) {
    // A failed download still leaves its request in the log.
    ASSERT_FALSE(fetch(std::nullopt));
    ASSERT_EQ(requests_.size(), 1u);
    const std::string url = std::string(BW_CELESTRAK_BASE) + "/NORAD/elements/gp.php?CATNR=25544&FORMAT=TLE";
    EXPECT_TRUE(url.starts_with("https://"));
    // The "=" before https permits that protocol alone, and --proto-redir holds redirects followed
    // by -L to the same.
    EXPECT_EQ(curl_arguments(requests_[0]),
              (std::vector<std::string>{"-s", "-f", "-L", "-m", "20", "--max-filesize", "10000", "-A",
                                        "Brindlewicks-SDR", "--proto", "=https", "--proto-redir", "=https", url}));
    EXPECT_EQ(requests_[0].largest_body, 10'000u);
}

TEST_F(OrbitFetchTest, AReaderNeverSeesAPartOfTheFile) {
    // Two answers of different lengths written over and over while another thread reads.
    const std::string longer =
        "ISS (ZARYA) with a much longer name line than the other answer has\r\n" + fetched_text.substr(13);
    std::atomic<bool> done{false};
    std::atomic<int> bad_reads{0}, reads{0};
    // The file must exist before the reader starts, or its first reads would count as bad.
    save(saved_text, 13 * 3'600.0);
    std::thread reader([&] {
        while (!done) {
            if (!read_orbit_file(file_)) ++bad_reads;
            ++reads;
        }
    });
    for (int i = 0; i < 300; ++i) {
        // The previous round has just rewritten the file; dating it back makes it stale, so every
        // round downloads and writes.
        date(13 * 3'600.0);
        ASSERT_TRUE(fetch(i % 2 ? saved_text : longer));
    }
    done = true;
    reader.join();
    // Without at least one read, a count of no bad reads would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(bad_reads.load(), 0);
}

TEST(OrbitFile, IsInTheProgramFolder) {
    EXPECT_EQ(orbit_file_path().filename(), "space station orbit.txt");
    EXPECT_EQ(orbit_file_path().parent_path(), program_folder());
}

}  // namespace
}  // namespace bw
