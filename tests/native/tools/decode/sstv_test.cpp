// decode sstv run as a user runs it on I/Q, as the picture listener's stick gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/files.h"
#include "src/ham/sstv_listener.h"
#include "testkit/scene.h"
#include "testkit/sstv_signals.h"
#include "testkit/temp_folder.h"
#include "tests/native/tools/decode/decode_run.h"

namespace bw {
namespace {

TEST(DecodeSstv, AnIqRecordingGivesTheTestCardBack) {
    const std::filesystem::path dir = testkit::test_folder_path("decode-sstv");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    constexpr double rate = 1'152'000.0;
    testkit::Scene scene;
    scene.set_noise(0.02f);
    scene.add(testkit::sstv_on_air(437'550'000.0, SstvMode::Robot36,
                                   {.level = 0.3f, .start_s = 0.3, .every_s = 0.0, .orbit = {}, .place = {}}));
    // 38 s with the picture 250 kHz above the centre, written block by block.
    std::string iq;
    std::vector<std::uint8_t> block;
    constexpr std::size_t pairs = 32'768;
    for (std::size_t b = 0; b * pairs < static_cast<std::size_t>(38.0 * rate); ++b) {
        scene.render_iq(block, pairs, 437'300'000.0, rate, static_cast<double>(b * pairs) / rate);
        iq.append(reinterpret_cast<const char*>(block.data()), block.size());
    }
    ASSERT_TRUE(write_file_whole(dir / "pass.cu8", iq));

    const DecodeRun run = run_decode(dir, {"sstv", "--out", (dir / "card.png").string(), (dir / "pass.cu8").string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> lines = split_lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0], "Robot 36 320x240 " + (dir / "card.png").string());
    EXPECT_EQ(lines[1].rfind("1 results, ", 0), 0u) << lines[1];
    // The file is the picture that the listener's chain makes of the same blocks, and that
    // picture is the test card within the decoder's error at a good signal.
    SstvReceiver receiver;
    SstvDecoder decoder;
    std::vector<float> sound;
    std::vector<SstvPicture> pictures;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(iq.data()), iq.size());
    for (std::size_t at = 0; at < bytes.size(); at += 2 * pairs) {
        sound.clear();
        receiver.process(bytes.subspan(at, std::min(2 * pairs, bytes.size() - at)), sound);
        for (SstvOutput& out : decoder.process(sound))
            if (auto* picture = std::get_if<SstvPicture>(&out.payload)) pictures.push_back(std::move(*picture));
    }
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_LE(testkit::sstv_picture_error(pictures[0], testkit::sstv_test_card(320, 240)), 20.0);
    const std::vector<std::uint8_t> png = encode_png(pictures[0]);
    EXPECT_EQ(read_file_bytes(dir / "card.png").value_or(""),
              std::string(reinterpret_cast<const char*>(png.data()), png.size()));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bw
