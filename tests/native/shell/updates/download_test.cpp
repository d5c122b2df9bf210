/*
 * Runs the download of an update and the fetch of the update information against a website kept in
 * a map, so the answers don't depend on a network. Each test fills in answers by full address,
 * hands the fetcher to the function under test and checks the outcome. The record of requests then
 * shows what the outcome can't: how many addresses were tried, and which limits were passed along.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "src/base/sha256.h"
#include "src/shell/updates/download.h"

namespace bw {
namespace {

constexpr const char* base = "https://example.test/sdr";

// A website of fixed answers that records every request.
struct FakeWeb {
    std::map<std::string, std::string> answers;
    std::vector<std::string> asked;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> limits;

    // The returned function holds this object by address, so the FakeWeb has to outlive it and
    // stay where it is. An address without an entry gives nullopt, so a missing page and a dead
    // connection look the same to the caller.
    WebFetcher fetcher() {
        return [this](const std::string& url, std::uint64_t largest, std::uint32_t seconds) -> std::optional<std::string> {
            asked.push_back(url);
            limits.emplace_back(largest, seconds);
            const auto it = answers.find(url);
            if (it == answers.end()) return std::nullopt;
            return it->second;
        };
    }
};

// Digest and size both come from body, so an answer equal to body passes. A test breaks one of
// them by changing that field afterwards.
UpdateInfo info_for(const std::string& zip, const std::string& body) {
    return UpdateInfo{"0.7.2", zip, sha256_hex(sha256(body)), "", body.size()};
}

TEST(DownloadUpdateFile, TheFirstAddressWithItsLimits) {
    FakeWeb web;
    // An answer is found only if the address matches to the byte, so this entry also checks the
    // encoding: the space must arrive as %20 and the tilde as %7E.
    web.answers[std::string(base) + "/download.php?f=sdr%200.7.2%7E.zip&from=update"] = "the zip";
    const auto got = download_update_file(info_for("sdr 0.7.2~.zip", "the zip"), base, web.fetcher());
    EXPECT_EQ(got, DownloadOutcome(std::string("the zip")));
    ASSERT_EQ(web.asked.size(), 1u);
    // The fake only records the limits and doesn't enforce them.
    EXPECT_EQ(web.limits[0], (std::pair<std::uint64_t, std::uint32_t>{100'000'000, 300}));
}

TEST(DownloadUpdateFile, Cases) {
    const std::string body = "PK zip bytes";
    struct Case {
        const char* name;
        std::string zip;
        std::map<std::string, std::string> answers;  // by address, after the base
        UpdateInfo info;
        DownloadOutcome expected;
        // 2 if the fallback was tried too, 1 if the first answer settled it, 0 if the name was
        // refused before anything was asked.
        std::size_t requests;
    };
    UpdateInfo wrong_digest = info_for("a.zip", body);
    // The first digit becomes 0, or 1 if it was 0 already. The digest then surely differs but
    // keeps its form, so it's the comparison that has to fail.
    wrong_digest.sha256_text[0] = wrong_digest.sha256_text[0] == '0' ? '1' : '0';
    UpdateInfo one_byte_more = info_for("a.zip", body);
    // The body has 12 bytes and the information now says 13. The digest still fits, so only the
    // size can give it away.
    one_byte_more.size += 1;
    // Only a missing answer leads on to the second address. A wrong body from the first one ends
    // the download, even where the fallback holds the right bytes.
    const Case cases[] = {
        {"an HTTP error, then the fallback", "a.zip", {{"/a.zip", body}}, info_for("a.zip", body), body, 2},
        {"neither address", "a.zip", {}, info_for("a.zip", body), DownloadFailed{website_unreachable}, 2},
        {"a first-address body is never replaced",
         "a.zip",
         {{"/download.php?f=a.zip&from=update", "wrong"}, {"/a.zip", body}},
         info_for("a.zip", body),
         DownloadFailed{download_not_whole},
         1},
        {"one byte short", "a.zip", {{"/a.zip", body}}, one_byte_more, DownloadFailed{download_not_whole}, 2},
        {"a wrong digest", "a.zip", {{"/a.zip", body}}, wrong_digest, DownloadFailed{download_not_whole}, 2},
        {"two dots", "sdr..zip", {}, info_for("sdr..zip", body), DownloadFailed{unusual_zip_name}, 0},
        {"dots inside a name", "a..b.zip", {}, info_for("a..b.zip", body), DownloadFailed{unusual_zip_name}, 0},
        {"a slash", "x/a.zip", {}, info_for("x/a.zip", body), DownloadFailed{unusual_zip_name}, 0},
        {"a backslash", "x\\a.zip", {}, info_for("x\\a.zip", body), DownloadFailed{unusual_zip_name}, 0},
    };
    for (const auto& c : cases) {
        FakeWeb web;
        for (const auto& [path, answer] : c.answers) web.answers[std::string(base) + path] = answer;
        EXPECT_EQ(download_update_file(c.info, base, web.fetcher()), c.expected) << c.name;
        EXPECT_EQ(web.asked.size(), c.requests) << c.name;
    }
}

// Two sections, so that a running 0.7.1 has to be shown the first and not the second.
const std::string info_body =
    "Brindlewick's SDR update information\r\nVersion: 0.7.2\r\nZip: a.zip\r\nSize: 3\r\n"
    "SHA-256: 0000000000000000000000000000000000000000000000000000000000000000\r\n\r\n"
    "Version 0.7.2 - May\r\n- new\r\nVersion 0.7.1 - April\r\n- old\r\n";

TEST(FetchUpdateInfo, NewerSameUnreachableAndUnreadable) {
    FakeWeb web;
    web.answers[std::string(base) + "/update.txt"] = info_body;
    const auto newer = fetch_update_info(base, "0.7.1", web.fetcher());
    ASSERT_TRUE(std::holds_alternative<UpdateAvailable>(newer));
    EXPECT_EQ(std::get<UpdateAvailable>(newer).info.version, "0.7.2");
    EXPECT_EQ(std::get<UpdateAvailable>(newer).whats_new, "Version 0.7.2 - May\r\n- new");
    EXPECT_EQ(web.limits[0], (std::pair<std::uint64_t, std::uint32_t>{1'000'000, 20}));

    EXPECT_TRUE(std::holds_alternative<NoNewerVersion>(fetch_update_info(base, "0.7.2", web.fetcher())));
    // An older version on the website counts as no newer one, so going back is never offered here.
    EXPECT_TRUE(std::holds_alternative<NoNewerVersion>(fetch_update_info(base, "0.8", web.fetcher())));

    web.answers[std::string(base) + "/update.txt"] = "<html>not it</html>";
    const auto unreadable = fetch_update_info(base, "0.7.1", web.fetcher());
    ASSERT_TRUE(std::holds_alternative<FetchFailed>(unreadable));
    EXPECT_EQ(std::get<FetchFailed>(unreadable).sentence, update_info_unreadable);

    // The fetcher looks into the map at each call, so emptying it makes the website unreachable
    // from now on.
    web.answers.clear();
    const auto unreachable = fetch_update_info(base, "0.7.1", web.fetcher());
    ASSERT_TRUE(std::holds_alternative<FetchFailed>(unreachable));
    EXPECT_EQ(std::get<FetchFailed>(unreachable).sentence, website_unreachable);
}

}  // namespace
}  // namespace bw
