// decode sensors run as a user runs it, on a recording of the test transmitter's four kinds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/files.h"
#include "testkit/sensor_signals.h"
#include "testkit/temp_folder.h"
#include "tests/native/tools/decode/run_decode.h"

namespace bw {
namespace {

// These tests send on-off keyed bursts of four sensor layouts through the decode program and
// compare the text it prints. The first test places the bursts one after another in a single I/Q
// recording, each at its own offset from the centre, and expects one line for each in the order
// sent, then a summary. The second checks the refusals, and that naming the expected rate outright
// is accepted. Both work in a folder that the fixture empties before each test and removes
// afterwards.
class DecodeSensors : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testkit::test_folder_path("decode-sensors");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(DecodeSensors, PrintsEachReadingWithItsFieldsThenTheSummary) {
    using testkit::SensorLayout;
    std::vector<testkit::OokBurst> bursts;
    double at = 0.05;
    // Appends one burst starting at the current time. The number of bursts so far goes into two of
    // the arguments, so that no two bursts are built from the same values.
    auto send = [&](SensorLayout layout, const std::vector<std::uint8_t>& message, double offset_hz) {
        testkit::OokBurst b{testkit::sensor_pulses(layout, message, 30.0, static_cast<std::uint32_t>(bursts.size())),
                            at, offset_hz, 0.3 * static_cast<double>(bursts.size()), testkit::sensor_amplitude(16.0)};
        // The next burst starts 50 ms after the end of this one, so they never overlap. The length
        // has to be taken before the move below, which gives away the contents of b.
        at += testkit::ook_burst_seconds(b) + 0.05;
        bursts.push_back(std::move(b));
    };
    // The messages are given as finished bytes, and the expected lines below hold the values they
    // carry, so a change to one needs a change to the other. The offsets lie on both sides of the
    // centre.
    send(SensorLayout::Tower, {0xD2, 0x34, 0x44, 0x2D, 0x09, 0xC9, 0x49}, 12'000.0);
    send(SensorLayout::FiveInOne, {0x03, 0x21, 0x71, 0x81, 0xA0, 0x09, 0xD2, 0x91}, -40'000.0);
    send(SensorLayout::LaCrosse, {0x5A, 0x02, 0xD5, 0x2D, 0x63}, 39'000.0);
    send(SensorLayout::Ambient, {0x45, 0x9C, 0x04, 0x65, 0x28, 0x4C}, -25'000.0);
    // At 250,000 pairs a second this gives the 2.0 s in the summary. It must stay longer than all
    // the bursts and their gaps together, or the last ones would be cut off.
    const std::size_t pairs = 500'000;  // 2 s
    const auto iq = testkit::sensor_iq(bursts, pairs, testkit::sensor_noise_rms, 3);
    ASSERT_TRUE(
        write_file_whole(dir / "air.cu8", std::string_view(reinterpret_cast<const char*>(iq.data()), iq.size())));

    const DecodeRun run = run_decode(dir, {"sensors", (dir / "air.cu8").string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = split_lines(run.out);
    ASSERT_EQ(lines.size(), 5u) << run.out;
    EXPECT_EQ(lines[0], "AcuRite tower sensor|4660|A temperature_f=72.5 humidity=45 battery_low=no");
    EXPECT_EQ(lines[1],
              "AcuRite 5-in-1 weather station|801|C battery_low=no wind_mph=5.77 wind_direction=315 rain_inches=12.34");
    EXPECT_EQ(lines[2], "La Crosse sensor|90|1 temperature_f=72.5 humidity=45 battery_low=no");
    EXPECT_EQ(lines[3], "Ambient Weather sensor|156|1 temperature_f=72.5 humidity=40 battery_low=no");
    // The speed after this prefix depends on the machine, so the next check looks only for its
    // unit.
    EXPECT_EQ(lines[4].rfind("4 results, 2.0 s of signal, ", 0), 0u) << lines[4];
    EXPECT_NE(lines[4].find(" x real time"), std::string::npos);
}

TEST_F(DecodeSensors, AnotherRateOrABadRecordingIsRefused) {
    ASSERT_TRUE(write_file_whole(dir / "odd.cu8", std::string(101, '\x80')));
    ASSERT_TRUE(write_file_whole(dir / "fine.cu8", std::string(100, '\x80')));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    // Two cases use the well-formed file, so that the option alone can be the cause of the
    // refusal. The message about --mode starts with "decode: " and not with "decode sensors: ".
    const Case cases[] = {
        {"another rate",
         {"sensors", "--rate", "1024000", (dir / "fine.cu8").string()},
         "decode sensors: the sensors are read at 250,000 pairs a second only\n"},
        {"a pair cut in half",
         {"sensors", (dir / "odd.cu8").string()},
         "decode sensors: " + (dir / "odd.cu8").string() + " ends in the middle of a sample pair\n"},
        {"no --mode", {"sensors", "--mode", "am", (dir / "fine.cu8").string()}, "decode: sensors takes no --mode\n"},
    };
    for (const auto& c : cases) {
        const DecodeRun run = run_decode(dir, c.args);
        EXPECT_EQ(run.exit_code, 2) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
    }
    // Giving --rate is no error in itself, only another value is. The file's 50 pairs last 0.2 ms,
    // which is printed as 0.0 s, and its constant bytes hold no burst to report.
    const DecodeRun same_rate = run_decode(dir, {"sensors", "--rate", "250000", (dir / "fine.cu8").string()});
    EXPECT_EQ(same_rate.exit_code, 0);
    EXPECT_EQ(same_rate.out.rfind("0 results, 0.0 s of signal, ", 0), 0u) << same_rate.out;
}

}  // namespace
}  // namespace bw
