// decode p25 run as a user runs it, on the test transmitter's voice calls: what --out writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "src/base/files.h"
#include "testkit/imbe_signals.h"
#include "testkit/p25_signals.h"
#include "testkit/temp_folder.h"
#include "tests/native/tools/decode/decode_run.h"

namespace bw {
namespace {

class DecodeP25 : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testkit::test_folder_path("decode-p25");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The sound bytes that --out wrote for a call of 8 LDUs with `algorithm` in its LDU2s.
    std::string sound_of_call(std::uint8_t algorithm) {
        testkit::VoiceCall call;
        call.ldus = 8;
        call.algorithm = algorithm;
        call.key_id = 0x0A0B;
        EXPECT_TRUE(testkit::write_p25_cu8(dir / "call.cu8", testkit::voice_call_symbols(call)));
        const DecodeRun run =
            run_decode(dir, {"p25", "--out", (dir / "call.wav").string(), (dir / "call.cu8").string()});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        const std::string wav = read_file_bytes(dir / "call.wav").value_or("");
        const auto data = wav.find("data");
        EXPECT_NE(data, std::string::npos);
        return data == std::string::npos ? std::string() : wav.substr(data + 8);
    }

    std::filesystem::path dir;
};

TEST_F(DecodeP25, AnEncryptedCallWritesSilenceAndAClearOneItsVoice) {
    const std::string clear = sound_of_call(0x80);
    ASSERT_GT(clear.size(), 48'000u * 4);
    EXPECT_TRUE(std::any_of(clear.begin(), clear.end(), [](char b) { return b != 0; }));
    // Not even the interpolator's tail of the voice before the first encrypted reading.
    const std::string secret = sound_of_call(0x84);
    EXPECT_EQ(secret.size(), clear.size());
    EXPECT_TRUE(std::all_of(secret.begin(), secret.end(), [](char b) { return b == 0; }));
}

}  // namespace
}  // namespace bw
