// decode adsb and decode uat run as a user runs them, on recordings of the test transmitters:
// each frame's hexadecimal line, then the line of what the planes window reads in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/files.h"
#include "testkit/modes_signals.h"
#include "testkit/temp_folder.h"
#include "testkit/uat_signals.h"
#include "tests/native/tools/decode/decode_run.h"

namespace bw {
namespace {

class DecodePlanes : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testkit::test_folder_path("decode-planes");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Returns the full path so that the call can stand straight in the argument list. A failed
    // write is noted and the test goes on, since a function that returns a value can't use ASSERT.
    std::string write(const std::string& name, const std::vector<std::uint8_t>& iq) {
        const auto path = dir / name;
        EXPECT_TRUE(write_file_whole(path, std::string_view(reinterpret_cast<const char*>(iq.data()), iq.size())));
        return path.string();
    }

    std::filesystem::path dir;
};

// With no `feet` the frame carries a position without an altitude, and the expected words then
// have no alt.
testkit::ModeSBytes position(std::uint32_t address, double lat, double lon, bool odd, std::optional<int> feet) {
    return testkit::airborne_position_frame(address, lat, lon, odd, feet);
}

// High half of each byte first: 0xA1 gives digits[10] and digits[1], "A1". Leading zeros stay, so
// a line has two digits for every byte.
std::string upper_hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST_F(DecodePlanes, ModeSFramesAreFollowedByWhatTheySay) {
    struct Case {
        testkit::ModeSBytes frame;
        const char* words;
    };
    // The order is part of the test. For C0FFEE the even frame alone gives only an altitude, the
    // odd one after it completes the place, and the third is placed from that one: 0.06 degrees
    // further east than 179.99 is 180.05, printed as -179.95. The velocity case moves 250 kt due
    // south, hence track 180. In the last case 6 << 3 puts kind 6 in the top five bits of the
    // first byte.
    const Case cases[] = {
        {testkit::modes_from_hex("8D4840D6202CC371C32CE0576098"), "  icao 4840D6 call KLM1023"},
        // An odd position alone gives no place; with the even one after it, the pair does.
        {testkit::modes_from_hex("8D40621D58C386435CC412692AD6"), "  icao 40621D alt 38000 ft"},
        {testkit::modes_from_hex("8D40621D58C382D690C8AC2863A7"), "  icao 40621D alt 38000 ft lat 52.2572 lon 3.9194"},
        {testkit::modes_from_hex("8D485020994409940838175B284F"), "  icao 485020 gs 159 kt trk 183"},
        {testkit::df17_frame(0xABC123, testkit::velocity_me(testkit::ground_velocity(0, -250, 1200))),
         "  icao ABC123 gs 250 kt trk 180"},
        // Over the date line: each later position from the one before, kept within -180 to 180.
        {position(0xC0FFEE, 52.0, 179.99, false, 35'000), "  icao C0FFEE alt 35000 ft"},
        {position(0xC0FFEE, 52.0, 179.99, true, 35'000), "  icao C0FFEE alt 35000 ft lat 52.0000 lon 179.9900"},
        {position(0xC0FFEE, 52.0, -179.95, false, std::nullopt), "  icao C0FFEE lat 52.0000 lon -179.9500"},
        // A frame of a kind the window doesn't read: its address alone.
        {testkit::df17_frame(0xC0FFEE, testkit::AdsbMe{6 << 3}), "  icao C0FFEE"},
    };
    std::vector<testkit::ModeSBytes> frames;
    for (const auto& c : cases) frames.push_back(c.frame);
    const auto bursts = testkit::modes_traffic(frames);
    // The recording runs on for 300 microseconds after the last burst starts. A long Mode S frame
    // lasts 120 microseconds with its preamble, so the last one is whole.
    const auto pairs = static_cast<std::size_t>((bursts.back().start + 300e-6) * testkit::modes_rate);
    const auto iq = testkit::modes_iq(bursts, pairs, testkit::modes_noise_rms(0.5f, 30.0), 7);
    const DecodeRun run = run_decode(dir, {"adsb", write("sky.cu8", iq)});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = split_lines(run.out);
    // Nine cases give 19 lines. ASSERT, because the loop below indexes up to the last of them.
    ASSERT_EQ(lines.size(), 2 * std::size(cases) + 1) << run.out;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(lines[2 * k], testkit::modes_hex(cases[k].frame)) << "the first line stays the frame";
        EXPECT_EQ(lines[2 * k + 1], cases[k].words) << k;
    }
    // The summary counts frames and not printed lines: 9, although each frame has two.
    EXPECT_EQ(lines.back().rfind(std::to_string(std::size(cases)) + " results, ", 0), 0u) << lines.back();
}

TEST_F(DecodePlanes, UatFramesAreFollowedByWhatTheySay) {
    // Nothing north and 120 kt east make the expected gs 120 and trk 90. The 640 given with them
    // has no word in the expected line.
    testkit::UatPayloadFields whole;
    whole.address = 0xA1B2C3;
    whole.latitude = 40.1;
    whole.longitude = -75.2;
    whole.altitude_feet = 5000;
    whole.call_sign = "N123AB";
    testkit::set_uat_velocity(whole, 0, 120, 640);
    // The short frame sets no altitude, call sign or velocity, and the expected words leave each
    // of those keys out instead of printing a zero. The address 0x00BEEF keeps its leading zeros.
    testkit::UatPayloadFields basic;
    basic.long_frame = false;
    basic.type_code = 0;
    basic.qualifier = 2;
    basic.address = 0x00BEEF;
    basic.latitude = -33.9;
    basic.longitude = 151.2;
    struct Case {
        testkit::UatBytes payload;
        const char* words;
    };
    const Case cases[] = {
        {testkit::uat_payload(whole),
         "  addr A1B2C3 qual 0 call N123AB alt 5000 ft lat 40.1000 lon -75.2000 gs 120 kt trk 90"},
        {testkit::uat_payload(basic), "  addr 00BEEF qual 2 lat -33.9000 lon 151.2000"},
    };
    std::vector<testkit::UatBytes> frames;
    // Parity is added only for sending. The expected hexadecimal line is made from the payload
    // alone, so the decoder has to take the parity off again.
    for (const auto& c : cases) frames.push_back(testkit::uat_frame_with_parity(c.payload));
    const auto bursts = testkit::uat_traffic(frames);
    // Here the last burst's own length is added before the 300 microseconds of margin, so the end
    // is right whether that burst is a long or a short frame.
    const auto pairs = static_cast<std::size_t>(
        (bursts.back().start + testkit::uat_burst_seconds(bursts.back()) + 300e-6) * testkit::uat_rate);
    const auto iq = testkit::uat_iq(bursts, pairs, testkit::uat_noise_rms(0.5f, 30.0), 9);
    const DecodeRun run = run_decode(dir, {"uat", write("uat.cu8", iq)});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const auto lines = split_lines(run.out);
    ASSERT_EQ(lines.size(), 2 * std::size(cases) + 1) << run.out;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(lines[2 * k], upper_hex(cases[k].payload)) << "the first line stays the frame";
        EXPECT_EQ(lines[2 * k + 1], cases[k].words) << k;
    }
    EXPECT_EQ(lines.back().rfind("2 results, ", 0), 0u) << lines.back();
}

}  // namespace
}  // namespace bw
