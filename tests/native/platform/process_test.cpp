/*
 * Runs real shell commands through run_process and checks the ProcessRun it returns: whether the
 * child started, its exit code, both streams and the limit flag. The programs come from /bin/sh,
 * so the cases need a POSIX system. The curl test mostly compares the built argument list, without
 * a network.
 */
#include <gtest/gtest.h>

#include "platform/curl.h"
#include "platform/process.h"

namespace bw {
namespace {

TEST(RunProcess, BothOutputsTheExitCodeAndAnEmptyInput) {
    // The leading cat returns only at end of input, so this run finishes only if the child's
    // standard input is empty or closed.
    const ProcessRun run = run_process("/bin/sh", {"-c", "cat; printf out; printf err >&2; exit 3"}, 100);
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.over_limit);
    EXPECT_EQ(run.exit_code, 3u);
    EXPECT_EQ(run.output, "out");
    EXPECT_EQ(run.errors, "err");
}

TEST(RunProcess, OutputLargerThanAPipeArrivesWholeWhileErrorsFlowToo) {
    // The limit equals the size of standard output exactly. The further 300,000 error bytes must
    // not count towards it, or over_limit would be set.
    const ProcessRun run =
        run_process("/bin/sh", {"-c", "head -c 3000000 /dev/zero; head -c 300000 /dev/zero >&2"}, 3'000'000);
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_FALSE(run.over_limit);
    EXPECT_EQ(run.output.size(), 3'000'000u);
}

TEST(RunProcess, OneBytePastTheLimitEndsItAsFailed) {
    // The sleep keeps the shell alive after byte 1001, so a run that waited for its exit would
    // stall for 30 seconds.
    const ProcessRun run = run_process("/bin/sh", {"-c", "head -c 1001 /dev/zero; sleep 30"}, 1000);
    EXPECT_TRUE(run.over_limit);
    EXPECT_TRUE(run.output.empty());
    const ProcessRun exact = run_process("/bin/sh", {"-c", "head -c 1000 /dev/zero"}, 1000);
    EXPECT_FALSE(exact.over_limit);
    EXPECT_EQ(exact.output.size(), 1000u);
}

TEST(RunProcess, AMissingProgramDoesNotStart) {
    EXPECT_FALSE(run_process("/no/such/program", {}, 10).started);
    EXPECT_FALSE(start_process("/no/such/program", {}));
}

TEST(Curl, TheFixedArgumentsThenTheCallersThenTlsOnlyAndTheAddress) {
    const auto args = curl_arguments(CurlRequest{"https://example.test/a", 1000, 20, {"-H", "Accept: text/plain"}});
    EXPECT_EQ(args, (std::vector<std::string>{"-s", "-f", "-L", "-m", "20", "--max-filesize", "1000", "-A",
                                              "Brindlewick's SDR (update check)", "-H", "Accept: text/plain",
                                              "--proto", "=https", "--proto-redir", "=https",
                                              "https://example.test/a"}));
    // The system folder of Windows programs doesn't exist here.
    EXPECT_TRUE(system_program("curl.exe").empty());
    EXPECT_FALSE(run_curl(CurlRequest{"https://example.test/a", 10, 1, {}}));
}

}  // namespace
}  // namespace bw
