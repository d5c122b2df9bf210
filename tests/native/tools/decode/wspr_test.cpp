// decode wspr run as a user runs it, on 2-channel sound of the decoder's own input and on I/Q.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/files.h"
#include "testkit/temp_folder.h"
#include "testkit/wav_file.h"
#include "testkit/wspr_signals.h"
#include "tests/native/tools/decode/decode_run.h"

namespace bw {
namespace {

// These tests run the WSPR decoder through the decode program. The first joins two turns of
// simulated beacons into one recording, stores it in two sample formats and expects the same lines
// from both. The second feeds silent I/Q at the receiver's rate, which must give no results
// without being an error, and then sound files with a wrong channel count or rate. Each test has
// its own emptied folder.
class DecodeWspr : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testkit::test_folder_path("decode-wspr");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

// Places the beacon on whole steps of frequency and time, so the printed values can be foretold:
// 50 bins apart is 36.6 Hz, and frames 0, 6 and 12 are printed as -1.0, +0.0 and +1.0 s. The text
// must be a message that can be packed, since the result is used without a test.
testkit::WsprTransmission beacon(const char* text, double bin, unsigned frame, double snr) {
    testkit::WsprTransmission t;
    t.bits = *testkit::wspr_pack_message(text);
    t.tone_hz = testkit::wspr_tone_on_bin(bin);
    t.start_s = testkit::wspr_start_on_frame(frame);
    t.snr_db = snr;
    return t;
}

TEST_F(DecodeWspr, TwoTurnsOfSoundInTwoFormats) {
    // Turn 1: two beacons; turn 2 (from sample 45,000): one, and a short tail.
    testkit::WsprTurnOptions o;
    // 120 s at 375 samples a second. The first turn is filled to this length so that the second
    // begins exactly at sample 45,000.
    o.samples = 45'000;
    const std::vector<testkit::WsprTransmission> first{beacon("K1ABC FN42 37", 200, 6, -20.0),
                                                       beacon("W9XYZ EN52 30", 300, 12, -15.0)};
    const std::vector<testkit::WsprTransmission> second{beacon("G4ABC IO91 23", 250, 0, -18.0)};
    auto samples = testkit::wspr_turn(first, o);
    o.samples = wspr_turn_samples;
    o.seed = 2;
    const auto more = testkit::wspr_turn(second, o);
    samples.insert(samples.end(), more.begin(), more.end());
    std::vector<float> interleaved;
    for (const auto& s : samples) {
        interleaved.push_back(s.real());
        interleaved.push_back(s.imag());
    }
    ASSERT_TRUE(::testkit::write_wav(dir / "pcm.wav", 2, 375, interleaved));
    ASSERT_TRUE(::testkit::write_wav(dir / "float.wav", 2, 375, interleaved, true));
    for (const char* name : {"pcm.wav", "float.wav"}) {
        const DecodeRun run = run_decode(dir, {"wspr", (dir / name).string()});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const auto lines = split_lines(run.out);
        ASSERT_EQ(lines.size(), 4u) << run.out;
        // Within a turn the lines need not follow the order of sending: the -15 dB beacon was
        // given second but is printed before the one at -20 dB.
        EXPECT_EQ(lines[0], "W9XYZ EN52 30\t-15 dB\t1534.4 Hz\t+1.0 s");
        EXPECT_EQ(lines[1], "K1ABC FN42 37\t-20 dB\t1461.2 Hz\t+0.0 s");
        EXPECT_EQ(lines[2], "G4ABC IO91 23\t-18 dB\t1497.8 Hz\t-1.0 s");
        EXPECT_EQ(lines[3].rfind("3 results, 234.0 s of signal, ", 0), 0u) << lines[3];
    }
}

TEST_F(DecodeWspr, IqThroughTheReceiveChainAndRefusals) {
    // Two bytes for each of 1,152,000 pairs, which is one second of a constant level.
    ASSERT_TRUE(write_file_whole(dir / "quiet.cu8", std::string(2 * 1'152'000, '\x80')));
    const DecodeRun quiet = run_decode(dir, {"wspr", (dir / "quiet.cu8").string()});
    EXPECT_EQ(quiet.exit_code, 0) << quiet.err;
    EXPECT_EQ(quiet.out.rfind("0 results, 1.0 s of signal, ", 0), 0u) << quiet.out;

    // Each file made from these is wrong in one respect only: mono.wav has the right rate and
    // fast.wav the right number of channels.
    const std::vector<float> few(100, 0.0f);
    ASSERT_TRUE(::testkit::write_wav(dir / "mono.wav", 1, 375, few));
    ASSERT_TRUE(::testkit::write_wav(dir / "fast.wav", 2, 12'000, few));
    const struct {
        const char* name;
        std::string err;
    } cases[] = {
        {"mono.wav", "decode wspr: the recording must have 2 channels (I and Q), not 1\n"},
        {"fast.wav", "decode wspr: the recording must be at 375 samples a second, not 12,000\n"},
    };
    for (const auto& c : cases) {
        const DecodeRun run = run_decode(dir, {"wspr", (dir / c.name).string()});
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err, c.err);
    }
}

}  // namespace
}  // namespace bw
