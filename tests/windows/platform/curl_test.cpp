#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/curl.h"
#include "platform/process.h"
#include "testkit/win32/standins.h"

namespace bw {
namespace {

constexpr const char* site = "https://updates.test/sdr";

TEST(RunCurl, TheExactArgumentListAndTheBody) {
    testkit::StandIns standins;
    standins.serve(std::string(site) + "/update.txt", "update.txt", "the answer");
    const auto body = run_curl(CurlRequest{std::string(site) + "/update.txt", 1'000'000, 20, {}});
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, "the answer");
    const auto runs = standins.curl_runs();
    ASSERT_EQ(runs.size(), 1u);
    // The request's 1'000'000 comes out after --max-filesize and its 20 after -m, as plain decimal
    // digits. The whole vector is compared, so an added, dropped or reordered argument fails the
    // test.
    EXPECT_EQ(runs[0], (std::vector<std::string>{"-s", "-f", "-L", "-m", "20", "--max-filesize", "1000000", "-A",
                                                 "Brindlewick's SDR (update check)", "--proto", "=https",
                                                 "--proto-redir", "=https", std::string(site) + "/update.txt"}));
}

TEST(RunCurl, ABodyFarLargerThanAPipeArrivesWhole) {
    testkit::StandIns standins;
    std::string big(20'000'000, '\0');
    // The low byte of i * 7 repeats every 256 bytes, and i / 4096 shifts the pattern by one per
    // block: byte 0 is 0, byte 4096 is 1. Neighbouring blocks therefore differ, and losing or
    // swapping them shows.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
    standins.serve(std::string(site) + "/big.zip", "big.zip", big);
    const auto body = run_curl(CurlRequest{std::string(site) + "/big.zip", 100'000'000, 300, {}});
    ASSERT_TRUE(body);
    EXPECT_EQ(body->size(), big.size());
    // EXPECT_EQ would print both 20 MB strings on a mismatch.
    EXPECT_TRUE(*body == big);
}

TEST(RunCurl, FailuresGiveNothing) {
    testkit::StandIns standins;
    const std::string ok = std::string(site) + "/ok.txt";
    standins.serve(ok, "ok.txt", "fine");
    standins.serve(std::string(site) + "/unsized", "unsized.bin", std::string(2'000, 'x'), false);
    standins.serve(std::string(site) + "/sized", "sized.bin", std::string(2'000, 'x'));
    // Exactly the 1'000 bytes that the loop below allows, so the limit itself must still pass.
    standins.serve(std::string(site) + "/exact", "exact.bin", std::string(1'000, 'x'), false);
    standins.answer(std::string(site) + "/missing", "error 404");
    standins.answer(std::string(site) + "/to-http", "redirect http://updates.test/sdr/ok.txt");
    standins.answer(std::string(site) + "/to-https", "redirect " + ok);
    standins.answer(std::string(site) + "/slow", "timeout");
    standins.answer(std::string(site) + "/away", "no-connect");
    struct Case {
        const char* name;
        std::string url;
        std::optional<std::string> body;
    };
    const Case cases[] = {
        {"an unsized body over the limit", std::string(site) + "/unsized", std::nullopt},
        {"a sized body over the limit", std::string(site) + "/sized", std::nullopt},
        {"a body of exactly the limit", std::string(site) + "/exact", std::string(1'000, 'x')},
        {"an HTTP error", std::string(site) + "/missing", std::nullopt},
        {"a redirection to http", std::string(site) + "/to-http", std::nullopt},
        {"a redirection within https", std::string(site) + "/to-https", "fine"},
        {"out of time", std::string(site) + "/slow", std::nullopt},
        {"no connection", std::string(site) + "/away", std::nullopt},
        {"an http address", "http://updates.test/sdr/ok.txt", std::nullopt},
    };
    // Comparing optionals keeps a failure apart from an empty body: std::nullopt doesn't equal an
    // empty string.
    for (const auto& c : cases) EXPECT_EQ(run_curl(CurlRequest{c.url, 1'000, 5, {}}), c.body) << c.name;
}

TEST(RunCurl, NothingWithoutTheSystemsCurl) {
    testkit::StandIns standins;
    standins.serve(std::string(site) + "/ok.txt", "ok.txt", "fine");
    // The address stays served, so only the missing program can make the call fail.
    std::filesystem::remove(standins.root / "System32" / "curl.exe");
    // One in the program's own folder and in the current folder is never used.
    const auto beside = running_program_path().parent_path() / "curl.exe";
    // Overwriting copes with a copy left behind by a run that stopped before the removal below.
    std::filesystem::copy_file(running_program_path().parent_path() / "standins" / "curl.exe", beside,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(run_curl(CurlRequest{std::string(site) + "/ok.txt", 1'000, 5, {}}));
    EXPECT_TRUE(standins.curl_runs().empty());
    // The copy sits in the test program's real folder and would outlive this test.
    std::filesystem::remove(beside);
}

}  // namespace
}  // namespace bw
