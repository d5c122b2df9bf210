// decode acars run as a user runs it, on a recording of the test transmitter.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "src/acars/acars/demod.h"
#include "src/base/files.h"
#include "testkit/acars_signals.h"
#include "testkit/temp_folder.h"
#include "tests/native/tools/decode/decode_run.h"

namespace bw {
namespace {

// Builds a recording from the test transmitter's bursts or from constant bytes, writes it to a
// folder of the test's own, runs the decode program on it and compares what it prints. The folder
// is emptied before each test as well as removed after it, so files left by a run that broke off
// can't be read by the next. The program's caught output lands in the same folder as the
// recording.
class DecodeAcars : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testkit::test_folder_path("decode-acars");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(DecodeAcars, OneLinePerMessageWithItsFieldsEscapedThenTheSummary) {
    // The newline and the backslash in the text must come out as \n and \\, or one message would
    // spread over two lines. `more_parts` shows as the 1 before the text; the columns not set here
    // show the transmitter's defaults.
    testkit::AcarsFields down;
    down.text = "LINE ONE\nBACK\\SLASH";
    down.more_parts = true;
    testkit::AcarsFields up;
    // The padded address prints as N7 without its dots, and the unprintable 0x7F in the label as a
    // d. The two columns after the block letter stay empty for this message.
    up.address = ".....N7";
    up.ack = 'A';
    up.label = "_\x7F";
    up.block_id = 'B';
    up.text = "UP";
    // The later burst is on the first channel of the table, so the expected order of the lines is
    // that of time, not of channel number.
    const std::vector<testkit::AcarsBurst> bursts{
        {ACARS_CHANNELS_HZ[5], 0.1, testkit::acars_burst_bits(testkit::acars_block(down)), true},
        {ACARS_CHANNELS_HZ[0], 0.6, testkit::acars_burst_bits(testkit::acars_block(up)), false},
    };
    const auto iq = testkit::acars_iq(bursts, 1.2, 0.2f, 20.0);
    ASSERT_TRUE(
        write_file_whole(dir / "air.cu8", std::string_view(reinterpret_cast<const char*>(iq.data()), iq.size())));

    const DecodeRun run = run_decode(dir, {"acars", (dir / "air.cu8").string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = split_lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0], "131550000\t2\tN123AB\t!\tH1\t3\tM01A\tUA0123\t1\tLINE ONE\\nBACK\\\\SLASH");
    EXPECT_EQ(lines[1], "130025000\t2\tN7\tA\t_d\tB\t\t\t0\tUP");
    // `rfind` with position 0 is a test of the line's start; what follows isn't compared.
    EXPECT_EQ(lines[2].rfind("2 results, 1.2 s of signal, ", 0), 0u) << lines[2];
}

TEST_F(DecodeAcars, AnotherRateIsRefused) {
    // 100 bytes are 50 pairs, about 21 microseconds at 2,400,000 pairs a second, hence the 0.0 s
    // in the summary.
    ASSERT_TRUE(write_file_whole(dir / "fine.cu8", std::string(100, '\x80')));
    const DecodeRun other = run_decode(dir, {"acars", "--rate", "2048000", (dir / "fine.cu8").string()});
    EXPECT_EQ(other.exit_code, 2);
    EXPECT_EQ(other.err, "decode acars: ACARS runs at 2,400,000 pairs a second only\n");
    EXPECT_EQ(other.out, "");
    // Naming the rate ACARS does run at is accepted, so it is the value that is refused and not
    // the option.
    const DecodeRun same = run_decode(dir, {"acars", "--rate", "2400000", (dir / "fine.cu8").string()});
    EXPECT_EQ(same.exit_code, 0);
    EXPECT_EQ(same.out.rfind("0 results, 0.0 s of signal, ", 0), 0u) << same.out;
}

}  // namespace
}  // namespace bw
