// The orbit program run as a user runs it: the pass search's span of hours is bounded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "src/base/files.h"
#include "testkit/orbit_elements.h"
#include "testkit/temp_folder.h"
#include "tests/native/tools/decode/decode_run.h"

namespace bw {
namespace {

// The orbit program is run on a file of station elements to search for passes over one place, with
// only the number of hours changing. A day must give output and zero hours is allowed, while
// values outside 0 to 8760 and text that is no number end with exit code 2, an exact message and
// no output.
TEST(OrbitProgram, PassesForAYearAtMostAndOnlyForANumberOfHours) {
    const std::filesystem::path dir = testkit::test_folder_path("orbit");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The same fixed time dates the elements and starts the search, so the result does not depend
    // on the day the test is run.
    const double epoch = 1'780'000'000.0;
    ASSERT_TRUE(write_file_whole(dir / "elements.txt", testkit::station_elements_text(epoch)));
    const std::string elements = (dir / "elements.txt").string(), start = std::to_string(epoch);
    auto passes = [&](const char* hours) {
        return run_program(BW_ORBIT_PROGRAM, dir, {elements, "--passes", "40.0", "-105.0", start, hours});
    };
    const DecodeRun day = passes("24");
    EXPECT_EQ(day.exit_code, 0) << day.err;
    EXPECT_GE(split_lines(day.out).size(), 3u) << day.out;
    EXPECT_EQ(passes("0").exit_code, 0);

    struct Case {
        const char* hours;
        std::string err;
    };
    // The upper bound is 365 days of 24 hours. 1e999 is too large for a double but is still
    // answered as out of range, whereas nan gets the usage line, just as a word does.
    const Case cases[] = {
        {"1e9", "orbit: HOURS is 0 to 8760, not 1e9\n"},
        {"8760.5", "orbit: HOURS is 0 to 8760, not 8760.5\n"},
        {"-1", "orbit: HOURS is 0 to 8760, not -1\n"},
        {"1e999", "orbit: HOURS is 0 to 8760, not 1e999\n"},
        {"nan", "usage: orbit ELEMENTS --passes LAT LON START HOURS\n"},
        {"lots", "usage: orbit ELEMENTS --passes LAT LON START HOURS\n"},
    };
    for (const auto& c : cases) {
        const DecodeRun run = passes(c.hours);
        EXPECT_EQ(run.exit_code, 2) << c.hours;
        EXPECT_EQ(run.err, c.err) << c.hours;
        EXPECT_EQ(run.out, "") << c.hours;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bw
