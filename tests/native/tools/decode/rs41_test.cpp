// decode rs41 run as a user runs it, on I/Q and on sound of the test transmitter.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/files.h"
#include "src/sensors/sonde/frame.h"
#include "testkit/sonde_signals.h"
#include "testkit/temp_folder.h"
#include "testkit/wav_file.h"
#include "tests/native/tools/decode/decode_run.h"

namespace bw {
namespace {

// These tests build radiosonde frames with known fields, turn them into I/Q or sound files, run
// the decode program on those files and compare its exit code, output and error text. The fixture
// gives each test an empty folder, which also holds the recordings the program reads. Two tests
// check what is printed for good recordings: a line with serial and raw position, then an indented
// line with what could be read from the frame. The last one checks that unfit input ends with exit
// code 2 and prints no results.
class DecodeRs41 : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testkit::test_folder_path("decode-rs41");
        // A run that was cut short never reaches TearDown, so its files are cleared here before
        // they can be mistaken for new ones.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

// Three frames: a whole one, one whose status block is damaged (its position alone is printed),
// and one with neither a serial nor a position (not printed).
std::vector<std::vector<std::uint8_t>> frames() {
    testkit::Rs41Fields f;
    f.serial = "S1234567";
    // Positions are whole centimetres and are printed in metres with two decimals: 123,456 becomes
    // 1234.56 and -789 becomes -7.89.
    f.position_cm = {{123'456, -789, 400'000'001}};
    std::vector<std::vector<std::uint8_t>> out{testkit::rs41_frame(f)};
    f.position_cm = {{-5, 10, 2'000}};
    out.push_back(testkit::rs41_frame(f));
    // One flipped bit is enough to lose the block. The frame still carries S1234567, so the dash
    // printed in place of its serial shows that the damaged block was not used.
    out.back()[rs41_first_block + 6] ^= 0x01;
    // A fresh set of fields is needed here, because f would bring its position along and the frame
    // would then be printed.
    testkit::Rs41Fields bare;
    bare.serial = "no serial";
    out.push_back(testkit::rs41_frame(bare));
    return out;
}

TEST_F(DecodeRs41, PrintsSerialAndPositionFromIqAndFromSound) {
    const auto sent = frames();
    const auto iq = testkit::rs41_iq(sent, {.eb_n0_db = 25.0});
    ASSERT_TRUE(
        write_file_whole(dir / "air.cu8", std::string_view(reinterpret_cast<const char*>(iq.data()), iq.size())));
    const auto sound = testkit::rs41_sound(sent, 25.0, 2);
    ASSERT_TRUE(::testkit::write_wav(dir / "sound.wav", 1, 48'000, sound, true));
    for (const char* name : {"air.cu8", "sound.wav"}) {
        const DecodeRun run = run_decode(dir, {"rs41", (dir / name).string()});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const auto lines = split_lines(run.out);
        // Two lines for each of the two printed frames, and the summary: 2 * 2 + 1 = 5.
        ASSERT_EQ(lines.size(), 5u) << run.out;
        EXPECT_EQ(lines[0], "S1234567 1234.56 -7.89 4000000.01");
        // Inside the Earth: no place the balloons window would take.
        EXPECT_EQ(lines[1], "  serial S1234567 frame 0 battery 2.9 V");
        EXPECT_EQ(lines[2], "- -0.05 0.10 20.00");
        // Its status block damaged: the balloon heard last, no frame number or battery.
        EXPECT_EQ(lines[3], "  serial S1234567");
        // The third frame gives no result but still counts as signal, so 2 results stand beside
        // 3.0 s. Only the start is compared, since the rest of the line varies from run to run.
        EXPECT_EQ(lines[4].rfind("2 results, 3.0 s of signal, ", 0), 0u) << lines[4];
    }
}

TEST_F(DecodeRs41, SaysWhatTheBalloonsWindowReadsInEachFrameOfAFlight) {
    const testkit::Rs41Flight flight{.serial = "S7654321", .start_height = 9000.0, .climb = 5.0};
    std::vector<std::vector<std::uint8_t>> sent;
    // The loop counter is both the second of the flight and the frame number expected in the
    // output. Nine frames are enough to see temperature in frames 6 to 8 and humidity in frames 7
    // and 8.
    for (std::uint32_t s = 0; s < 9; ++s) sent.push_back(testkit::rs41_frame(testkit::rs41_flight_fields(flight, s)));
    ASSERT_TRUE(::testkit::write_wav(dir / "flight.wav", 1, 48'000, testkit::rs41_sound(sent, 25.0, 3), true));
    const DecodeRun run = run_decode(dir, {"rs41", (dir / "flight.wav").string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const auto lines = split_lines(run.out);
    ASSERT_EQ(lines.size(), 2 * sent.size() + 1) << run.out;
    for (std::uint32_t s = 0; s < sent.size(); ++s) {
        // Even lines hold the raw position and odd lines the words checked here: frame 4 has its
        // words in lines[9].
        const std::string& words = lines[2 * s + 1];
        SCOPED_TRACE(words);
        ASSERT_EQ(words.rfind("  serial S7654321 frame " + std::to_string(s) + " lat ", 0), 0u);
        const auto at = testkit::rs41_flight_point(flight, s);
        EXPECT_NEAR(number_after(words, "lat"), at.latitude, 1e-4);
        EXPECT_NEAR(number_after(words, "lon"), at.longitude, 1e-4);
        EXPECT_NEAR(number_after(words, "height"), at.height, 0.1);
        EXPECT_EQ(word_after(words, "battery"), "2.9");
        // Calibration fragment s comes with frame s: the temperature needs 3 to 6, the humidity 7.
        if (s < 6) {
            // After frame 5 only fragments 0 to 5 have come, so the word must be missing
            // altogether; a value worked out from part of the calibration would fail here.
            EXPECT_EQ(word_after(words, "temp"), std::nullopt);
        } else {
            EXPECT_NEAR(number_after(words, "temp"), testkit::rs41_air_celsius(at.height), 0.1);
        }
        if (s < 7) {
            EXPECT_EQ(word_after(words, "humidity"), std::nullopt);
        } else {
            EXPECT_NEAR(number_after(words, "humidity"), flight.humidity, 0.1);
        }
    }
}

TEST_F(DecodeRs41, AnotherRateOrABadRecordingIsRefused) {
    // A sample pair takes two bytes, so 101 bytes are 50 pairs and one byte over. The 100 bytes of
    // fine.cu8 are whole pairs, which leaves the rate as the only reason to refuse it.
    ASSERT_TRUE(write_file_whole(dir / "odd.cu8", std::string(101, '\x80')));
    ASSERT_TRUE(write_file_whole(dir / "fine.cu8", std::string(100, '\x80')));
    const std::vector<float> quiet(100, 0.0f);
    // Each of these two sound files is wrong in one thing only, the rate or the channel count, so
    // each reaches its own message.
    ASSERT_TRUE(::testkit::write_wav(dir / "slow.wav", 1, 24'000, quiet));
    ASSERT_TRUE(::testkit::write_wav(dir / "stereo.wav", 2, 48'000, quiet));
    // The twelve bytes have the RIFF and WAVE marks but no chunk after them, so there is neither a
    // format nor any sound to read.
    ASSERT_TRUE(write_file_whole(dir / "broken.wav", "RIFF1234WAVE"));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"rs41", "--rate", "1024000", (dir / "fine.cu8").string()},
         "decode rs41: I/Q must be at 1,152,000 pairs a second\n"},
        {{"rs41", (dir / "odd.cu8").string()},
         "decode rs41: " + (dir / "odd.cu8").string() + " ends in the middle of a sample pair\n"},
        {{"rs41", (dir / "slow.wav").string()}, "decode rs41: the sound must run at 48,000 samples a second\n"},
        {{"rs41", (dir / "stereo.wav").string()}, "decode rs41: the sound must be mono, not 2 channels\n"},
    };
    for (const auto& c : cases) {
        const DecodeRun run = run_decode(dir, c.args);
        EXPECT_EQ(run.exit_code, 2) << c.args.back();
        EXPECT_EQ(run.err, c.err) << c.args.back();
        EXPECT_EQ(run.out, "");
    }
    const DecodeRun broken = run_decode(dir, {"rs41", (dir / "broken.wav").string()});
    EXPECT_EQ(broken.exit_code, 2);
    // Only the program's own prefix is fixed here; the wording of the reason after it may change
    // without breaking the test.
    EXPECT_EQ(broken.err.rfind("decode rs41: ", 0), 0u) << broken.err;
}

}  // namespace
}  // namespace bw
