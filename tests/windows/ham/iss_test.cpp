#include "src/ham/iss.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/curl.h"
#include "src/base/files.h"
#include "src/base/system.h"
#include "src/ham/iss_ui.h"
#include "src/shell/main/life.h"
#include "src/shell/main/main_events.h"
#include "testkit/orbit_elements.h"
#include "testkit/temp_folder.h"
#include "testkit/win32/standins.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

const std::string orbit_url = std::string(BW_CELESTRAK_BASE) + "/NORAD/elements/gp.php?CATNR=25544&FORMAT=TLE";

// The station's elements with their epoch `days_ago` days before now, as the service answers.
std::string elements_text(double days_ago) {
    return testkit::station_elements_text(unix_now_seconds() - days_ago * 86'400.0);
}

// The fetch as the program makes it, through run_curl and the stand-in curl.exe, on a file of
// the test's own.
class OrbitThroughCurl : public ::testing::Test {
protected:
    OrbitThroughCurl() {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    ~OrbitThroughCurl() override { std::filesystem::remove_all(folder_); }
    Result<OrbitElements> fetch() {
        return fetch_space_station_orbit(unix_now_seconds(), file_,
                                         [](const CurlRequest& request) { return run_curl(request); });
    }
    // A saved copy 13 hours old whose elements are `days_ago` old.
    std::string save_stale(double days_ago) {
        // The temporary stream is closed at the end of its statement, so the write time set next
        // isn't overtaken by a late flush. Without the 13 hours the copy would count as fresh and
        // no curl would run.
        const std::string text = elements_text(days_ago);
        std::ofstream(file_, std::ios::binary) << text;
        std::filesystem::last_write_time(file_, std::filesystem::last_write_time(file_) - std::chrono::hours(13));
        return text;
    }
    // A missing file reads as text no element set could equal, so comparisons fail plainly instead
    // of throwing.
    std::string file_bytes() const { return read_file_bytes(file_).value_or("(missing)"); }
    void answer(const std::string& action) {
        // Emptied first, so an answer set earlier for the same address can't be the one given.
        std::ofstream(standins_.web / "answers.txt", std::ios::binary | std::ios::trunc);
        standins_.answer(orbit_url, action);
    }
    void serve(const std::string& body, bool sized = true) {
        std::ofstream(standins_.web / "answers.txt", std::ios::binary | std::ios::trunc);
        standins_.serve(orbit_url, "gp.txt", body, sized);
    }

    testkit::StandIns standins_;
    std::filesystem::path folder_ = testkit::test_folder_path("orbit");
    // Built from folder_, so it has to stay declared after it.
    std::filesystem::path file_ = folder_ / orbit_file_name;
};

TEST_F(OrbitThroughCurl, AGoodAnswerWithTheExactArgumentsReplacesTheFile) {
    save_stale(3);
    const std::string fresh = elements_text(0.5);
    serve(fresh);
    const auto orbit = fetch();
    ASSERT_TRUE(orbit) << orbit.error();
    EXPECT_EQ(file_bytes(), fresh);
    const auto runs = standins_.curl_runs();
    ASSERT_EQ(runs.size(), 1u);
    // The limits are curl's own: -f turns an HTTP error status into a failure, -m 20 ends a slow
    // transfer, and the two proto options hold the first request and any redirection to https.
    EXPECT_EQ(runs[0], (std::vector<std::string>{"-s", "-f", "-L", "-m", "20", "--max-filesize", "10000", "-A",
                                                 "Brindlewicks-SDR", "--proto", "=https", "--proto-redir", "=https",
                                                 orbit_url}));
    // Now fresh: the next fetch starts no process.
    ASSERT_TRUE(fetch());
    EXPECT_EQ(standins_.curl_runs().size(), 1u);
    // An answer of exactly 10,000 bytes sent without a size is still taken.
    save_stale(3);
    // The filler makes the total exact: with 160 bytes of elements it is 9,838 x's, 2 bytes of
    // line end and the 160, so 10,000. The success of the fetch alone would prove little, since
    // the 3-day-old copy could stand in; the file's bytes show that the answer was taken.
    const std::string padded = std::string(10'000 - fresh.size() - 2, 'x') + "\r\n" + fresh;
    serve(padded, false);
    ASSERT_TRUE(fetch());
    EXPECT_EQ(file_bytes(), padded);
}

TEST_F(OrbitThroughCurl, HostileAnswersLeaveTheFileAsItWas) {
    const std::string web_page = "<html><body>Service unavailable</body></html>";
    std::string bad_checksum = elements_text(0.5);
    // The byte before the second line is the first line's checksum digit. Flipping its lowest bit
    // gives another digit, such as 4 to 5 or 9 to 8, so the line keeps its form and only the sum
    // is wrong.
    bad_checksum[bad_checksum.find("\r\n2 ") - 1] ^= 1;
    // A name line long enough to make the answer one byte too many.
    const std::string fresh = elements_text(0.5);
    // Only the first 11 bytes give way to x's and the element lines stay valid, so size is the one
    // ground for refusal. With 160 bytes of elements that is 9,852 x's and the remaining 149.
    const std::string big = std::string(10'001 - (fresh.size() - 11), 'x') + fresh.substr(11);
    ASSERT_EQ(big.size(), 10'001u);
    struct Case {
        const char* name;
        std::function<void()> set_up;
        const char* sentence;
    };
    // The first six are failures of the transfer itself; in the last two curl succeeds and the
    // text is what gets refused, hence the other sentence.
    const Case cases[] = {
        {"more than 10,000 bytes with a stated size", [&] { serve(big, true); }, orbit_fetch_failed_text},
        {"more than 10,000 bytes without a size", [&] { serve(big, false); }, orbit_fetch_failed_text},
        {"past the time limit", [&] { answer("timeout"); }, orbit_fetch_failed_text},
        {"an HTTP error", [&] { answer("error 503"); }, orbit_fetch_failed_text},
        {"no connection", [&] { answer("no-connect"); }, orbit_fetch_failed_text},
        {"a redirection to http", [&] { answer("redirect http://celestrak.test/gp.txt"); }, orbit_fetch_failed_text},
        {"a web page", [&] { serve(web_page); }, orbit_answer_unreadable_text},
        {"lines with a bad checksum", [&] { serve(bad_checksum); }, orbit_answer_unreadable_text},
    };
    for (const auto& c : cases) {
        // Elements 15 days old: they can't stand in, so the sentence comes.
        const std::string saved = save_stale(15);
        c.set_up();
        const auto orbit = fetch();
        ASSERT_FALSE(orbit) << c.name;
        EXPECT_EQ(orbit.error(), c.sentence) << c.name;
        EXPECT_EQ(file_bytes(), saved) << c.name;
        // Elements 3 days old stand in for every one of them.
        const std::string usable = save_stale(3);
        EXPECT_TRUE(fetch()) << c.name;
        EXPECT_EQ(file_bytes(), usable) << c.name;
    }
}

TEST_F(OrbitThroughCurl, OnlyTheSystemsCurlIsEverRun) {
    serve(elements_text(0.5));
    std::filesystem::remove(standins_.root / "System32" / "curl.exe");
    const auto beside = running_program_path().parent_path() / "curl.exe";
    // Windows looks in the program's own folder first when a process is started by bare name, so a
    // fetch that didn't give the full path would find this copy. A good answer is waiting, which
    // would make such a run succeed.
    std::filesystem::copy_file(running_program_path().parent_path() / "standins" / "curl.exe", beside,
                               std::filesystem::copy_options::overwrite_existing);
    const auto orbit = fetch();
    // Removed before the checks, because a failing ASSERT leaves the test at once and would leave
    // the copy behind for other tests.
    std::filesystem::remove(beside);
    ASSERT_FALSE(orbit);
    EXPECT_EQ(orbit.error(), orbit_fetch_failed_text);
    EXPECT_TRUE(standins_.curl_runs().empty());
    EXPECT_EQ(file_bytes(), "(missing)");
}

// The pass computation on the running main window: its thread, its notice and the hand-over.
class PassThreadTest : public testing::ShellTest {
protected:
    void before_start() override {
        std::error_code ec;
        std::filesystem::remove(orbit_file_path(), ec);
    }
    void TearDown() override {
        testing::ShellTest::TearDown();
        std::error_code ec;
        std::filesystem::remove(orbit_file_path(), ec);
    }
    // Pumps until the pass notice has been handled.
    bool wait_for_result() {
        // At least 15 seconds in steps of 5 ms. Passes or a sentence already there end the wait at
        // once, so callers clear what is left over or wait further themselves.
        for (int i = 0; i < 3000; ++i) {
            testing::pump();
            if (!app->passes.get().empty() || app->pass_status.get()) return true;
            Sleep(5);
        }
        return false;
    }
    testkit::StandIns standins_;
};

TEST_F(PassThreadTest, WithoutAPlaceTheSentenceAndNoComputation) {
    app->settings.borrow_mut()->home.reset();
    spawn_iss_pass_thread(*app);
    // Checked without pumping: the sentence is set inside the call, not by a later notice.
    EXPECT_EQ(app->pass_status.get(), std::string(pass_place_missing_text));
    EXPECT_FALSE(app->pass_computation_start.get());
    EXPECT_FALSE(app->pass_receiver.borrow()->has_value());
    EXPECT_TRUE(standins_.curl_runs().empty());
}

TEST_F(PassThreadTest, ThePassesArriveOnTheNoticeAndAnErrorKeepsThem) {
    app->settings.borrow_mut()->home = HomeLocation{45.52, -122.68};
    standins_.serve(orbit_url, "gp.txt", elements_text(0.5));
    app->pass_status.set(std::string("an older sentence"));
    spawn_iss_pass_thread(*app);
    EXPECT_TRUE(app->pass_computation_start.get());
    // Cleared by hand, or wait_for_result would return on the old sentence before the passes came.
    app->pass_status.set(std::nullopt);
    ASSERT_TRUE(wait_for_result());
    const std::vector<IssPass> passes = app->passes.get();
    EXPECT_GE(passes.size(), 10u);
    EXPECT_FALSE(app->pass_status.get());
    EXPECT_TRUE(iss_read_orbit_file());

    // The next computation fails: its sentence shows, the passes stay.
    std::filesystem::remove(orbit_file_path());
    std::ofstream(standins_.web / "answers.txt", std::ios::binary | std::ios::trunc);
    standins_.answer(orbit_url, "error 500");
    spawn_iss_pass_thread(*app);
    ASSERT_TRUE(wait_for_result());
    // The passes kept from the first computation satisfy wait_for_result at once, so the sentence
    // needs a wait of its own.
    for (int i = 0; i < 3000 && !app->pass_status.get(); ++i) {
        testing::pump();
        Sleep(5);
    }
    EXPECT_EQ(app->pass_status.get(), std::string(orbit_fetch_failed_text));
    EXPECT_EQ(app->passes.get(), passes);
}

TEST_F(PassThreadTest, TheTickStartsTheComputationWhileWarningsAreOn) {
    app->settings.borrow_mut()->home = HomeLocation{45.52, -122.68};
    standins_.serve(orbit_url, "gp.txt", elements_text(0.5));
    {
        // The setting is changed between the two blocks, so each tick works with services built
        // for its own state. Place and answer are ready both times, which leaves the warnings
        // setting as the only difference.
        AppTickServices off(*app, *app->life);
        tick_space_station(off);
    }
    EXPECT_FALSE(app->pass_computation_start.get());
    app->settings.borrow_mut()->space_station_warnings = true;
    {
        AppTickServices on(*app, *app->life);
        tick_space_station(on);
    }
    EXPECT_TRUE(app->pass_computation_start.get());
    ASSERT_TRUE(wait_for_result());
    EXPECT_FALSE(app->passes.get().empty());
}

}  // namespace
}  // namespace bw
