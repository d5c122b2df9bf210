/*
 * Follows an update check from the decision to start it, through the fetching, to what the user is
 * told. The first two tests are tables over plain decision functions: whether to start and
 * download, and whether an outcome leads to a sentence, an offer or a parked download. The last
 * runs the thread functions directly with a map in place of the web. Their outcomes go into shared
 * slots that the test empties with take(), while a counting notice records the wake signals.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "src/base/sha256.h"
#include "src/shell/updates/check.h"

namespace bw {
namespace {

// The version given here comes back in the expected sentences and headings, and "What changed"
// must come back as the body of an offer.
UpdateAvailable available(const std::string& version) {
    return UpdateAvailable{UpdateInfo{version, "a.zip", std::string(64, '0'), "", 1}, "What changed"};
}

// A running check comes first: nothing starts, and only an announced request gets a sentence. An
// announced check starts even in mode 2 but never downloads. A quiet one downloads just in mode 0
// with nothing parked already.
TEST(CheckStart, RunningChecksAnnouncingAndDownloading) {
    struct Case {
        const char* name;
        bool running, announce;
        std::uint8_t mode;
        bool parked;
        // The expected values stand in the order start, download, sentence.
        CheckStart expected;
    };
    const Case cases[] = {
        {"the user's check while one runs", true, true, 1, false, {false, false, already_checking_sentence}},
        {"a quiet one while one runs", true, false, 0, false, {false, false, std::nullopt}},
        {"the user's check never downloads", false, true, 0, false, {true, false, checking_sentence}},
        {"the user's check in don't-check mode", false, true, 2, false, {true, false, checking_sentence}},
        {"quiet and automatic", false, false, 0, false, {true, true, std::nullopt}},
        {"quiet, automatic, one parked", false, false, 0, true, {true, false, std::nullopt}},
        {"quiet and ask first", false, false, 1, false, {true, false, std::nullopt}},
    };
    for (const auto& c : cases) {
        const CheckStart got = check_start(c.running, c.announce, c.mode, c.parked);
        EXPECT_EQ(got.start, c.expected.start) << c.name;
        EXPECT_EQ(got.download, c.expected.download) << c.name;
        EXPECT_EQ(got.sentence, c.expected.sentence) << c.name;
    }
}

TEST(ResultAction, Cases) {
    struct Case {
        const char* name;
        FetchResult fetch;
        CheckDownload download;
        bool announce;
        ResultContext context;
        std::optional<std::string> sentence;
        bool offers;
        bool parks;
    };
    // The first field is the running version, quoted in the "newest version" sentence. The second
    // is a version the user skipped, the third one put off with "not now". Either silences a quiet
    // check for 0.7.2, but an announced check offers it all the same.
    const ResultContext plain{"0.7.1", std::nullopt, std::nullopt};
    const ResultContext skipped{"0.7.1", "0.7.2", std::nullopt};
    const ResultContext not_now{"0.7.1", std::nullopt, "0.7.2"};
    const Case cases[] = {
        {"newest, asked", NoNewerVersion{}, DownloadNotTried{}, true, plain, "You have the newest version, 0.7.1.",
         false, false},
        {"newest, quiet", NoNewerVersion{}, DownloadNotTried{}, false, plain, std::nullopt, false, false},
        {"failed, asked", FetchFailed{website_unreachable}, DownloadNotTried{}, true, plain, website_unreachable, false,
         false},
        {"failed, quiet", FetchFailed{website_unreachable}, DownloadNotTried{}, false, plain, std::nullopt, false,
         false},
        {"downloaded", available("0.7.2"), std::string("zip"), false, plain,
         "Version 0.7.2 is downloaded. It goes in when you close the program.", false, true},
        {"offered", available("0.7.2"), DownloadNotTried{}, false, plain, std::nullopt, true, false},
        {"a failed download is offered, untold", available("0.7.2"), DownloadFailed{download_not_whole}, false, plain,
         std::nullopt, true, false},
        {"skipped, quiet", available("0.7.2"), DownloadNotTried{}, false, skipped, std::nullopt, false, false},
        {"skipped, asked", available("0.7.2"), DownloadNotTried{}, true, skipped, std::nullopt, true, false},
        {"not now, quiet", available("0.7.2"), DownloadNotTried{}, false, not_now, std::nullopt, false, false},
        {"not now, asked", available("0.7.2"), DownloadNotTried{}, true, not_now, std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        const ResultAction got = result_action(CheckOutcome{c.fetch, c.download, c.announce}, c.context);
        EXPECT_EQ(got.sentence, c.sentence) << c.name;
        EXPECT_EQ(got.offer.has_value(), c.offers) << c.name;
        EXPECT_EQ(got.park.has_value(), c.parks) << c.name;
        // Heading and body matter only with an offer, so they are compared only then. Rows without
        // one leave the texts unchecked.
        if (got.offer) {
            EXPECT_EQ(got.texts.heading, "&Version " + got.offer->version + " is out. What's new:") << c.name;
            EXPECT_EQ(got.texts.body, "What changed") << c.name;
        }
    }
}

TEST(UpdateCheckThread, DownloadsOnlyWhenAskedAndHandsOverThroughTheSlot) {
    const std::string zip = "zip bytes";
    // The text must agree with the zip for the download to succeed: "zip bytes" has 9 bytes, and
    // the hash is computed from the same string. Version 99.0 is high enough to count as newer
    // than the running program.
    const std::string info =
        "Brindlewick's SDR update information\nVersion: 99.0\nZip: a.zip\nSize: 9\nSHA-256: " +
        sha256_hex(sha256(zip)) + "\n\nVersion 99.0 - x\nnews\n";
    std::map<std::string, std::string> web;
    web[std::string(update_base_address()) + "/update.txt"] = info;
    web[std::string(update_base_address()) + "/a.zip"] = zip;
    int requests = 0;
    // An unknown address gives nullopt, like a failed fetch. The plain counter needs no lock
    // because the thread functions are called on the test's own thread.
    const WebFetcher fetch = [&](const std::string& url, std::uint64_t, std::uint32_t) -> std::optional<std::string> {
        ++requests;
        const auto it = web.find(url);
        return it == web.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    auto notice = std::make_shared<CountingNotice>();

    // The first argument asks for the download, the second is the announce flag. Without a
    // download only update.txt is fetched, hence one request.
    update_check_thread(false, true, WakeSender(notice), fetch);
    EXPECT_EQ(notice->count(), 1u);
    EXPECT_EQ(requests, 1);
    // An outcome never taken is replaced by the next.
    update_check_thread(true, false, WakeSender(notice), fetch);
    // The slot holds one outcome. The quiet flag and the zip prove it is the second check's, and
    // the take() further down finds the slot empty.
    auto outcome = update_check_slot().take();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->announce);
    EXPECT_EQ(std::get<std::string>(outcome->download), zip);
    EXPECT_FALSE(update_check_slot().take());

    update_download_thread(std::get<UpdateAvailable>(outcome->fetch).info, WakeSender(notice), fetch);
    // Two checks and one download have each signalled once.
    EXPECT_EQ(notice->count(), 3u);
    auto downloaded = update_download_slot().take();
    ASSERT_TRUE(downloaded);
    EXPECT_EQ(*downloaded, DownloadOutcome(zip));
}

}  // namespace
}  // namespace bw
