/*
 * These tests write stereo float frames through WavWriter and read the finished file back byte by
 * byte. A helper checks each header field against the file's real length and returns the samples,
 * and another makes frames that count upwards, so a lost, repeated or misplaced frame shows as a
 * wrong number. The tests cover the conversion to 16 bits, the size limit, and the rule that the
 * file name is taken only by finish(). A writer dropped before that must leave an older file as it
 * was.
 */
#include "tools/decode/wav_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "src/base/files.h"
#include "testkit/temp_folder.h"

namespace bw::decode {
namespace {

// WAV numbers are stored low byte first: 80 BB 00 00 reads as 0xBB80, which is 48,000. The step
// through unsigned char matters where char is signed, since 0x80 would otherwise widen to
// 0xFFFFFF80 and overwrite the higher bytes. The caller must make sure that four bytes are there.
std::uint32_t u32_at(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t u16_at(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// The samples of a 48 kHz stereo 16-bit WAV whose header and sizes all agree with its length.
std::vector<std::int16_t> checked_samples(const std::string& b) {
    std::vector<std::int16_t> samples;
    EXPECT_GE(b.size(), 44u);
    // An EXPECT records the failure and goes on, and an ASSERT cannot be used in a function that
    // returns a value, so this return keeps the reads below inside the string.
    if (b.size() < 44) return samples;
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own tag and itself, 8 bytes in all. Ten frames make 40 bytes of
    // sound in a file of 84, so the two sizes are 76 and 40.
    EXPECT_EQ(u32_at(b, 4), b.size() - 8);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32_at(b, 16), 16u);
    EXPECT_EQ(u16_at(b, 20), 1u);  // PCM
    EXPECT_EQ(u16_at(b, 22), 2u);
    EXPECT_EQ(u32_at(b, 24), 48'000u);
    // Bytes a second: 48,000 frames of 2 channels with 2 bytes each. The next field is the size of
    // one frame, 4 bytes.
    EXPECT_EQ(u32_at(b, 28), 192'000u);
    EXPECT_EQ(u16_at(b, 32), 4u);
    EXPECT_EQ(u16_at(b, 34), 16u);
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(u32_at(b, 40), b.size() - 44);
    EXPECT_EQ((b.size() - 44) % 4, 0u);
    for (std::size_t at = 44; at + 1 < b.size(); at += 2) samples.push_back(static_cast<std::int16_t>(u16_at(b, at)));
    return samples;
}

// Frames whose left sample counts up in steps of 1/32,767 from `first` and whose right is its negative.
std::vector<StereoFrame> counting(std::size_t n, int first = 1) {
    std::vector<StereoFrame> out;
    for (std::size_t i = 0; i < n; ++i) {
        // Scaled by 32,767 and rounded, the value gives back the whole number it was made from, so
        // tests can compare samples with plain counts.
        const float v = static_cast<float>(first + static_cast<int>(i)) / 32'767.0f;
        out.push_back({v, -v});
    }
    return out;
}

class WavWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testkit::test_folder_path("wav");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        file = dir / "sound.wav";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir, file;
};

TEST_F(WavWriterTest, WritesTheFramesAsTheyComeAndTheSizesAtTheEnd) {
    auto wav = WavWriter::create(file);
    ASSERT_TRUE(wav) << wav.error();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values beyond full scale are held at 32,767, so 1.3 and 1.0 give the same sample. Half scale
    // is 16,383.5 and becomes 16,384, and a NaN becomes 0.
    const std::vector<StereoFrame> edges = {{1.3f, -1.3f}, {0.5f, -0.5f}, {nan, 0.0f}, {1.0f, -1.0f}};
    ASSERT_TRUE(wav->write(counting(1'000)));
    ASSERT_TRUE(wav->write({}));
    ASSERT_TRUE(wav->write(edges));
    // The count goes on from the first 1,000 frames, which makes the last right sample -1,003.
    ASSERT_TRUE(wav->write(counting(3, 1'001)));
    EXPECT_EQ(wav->data_bytes(), 1'007u * 4);
    EXPECT_FALSE(wav->full());
    EXPECT_FALSE(std::filesystem::exists(file)) << "the name is taken only when finished";
    ASSERT_TRUE(wav->finish());

    const auto bytes = read_file_bytes(file);
    ASSERT_TRUE(bytes);
    const auto samples = checked_samples(*bytes);
    ASSERT_EQ(samples.size(), 1'007u * 2);
    for (std::size_t i = 0; i < 1'000; ++i) {
        ASSERT_EQ(samples[2 * i], static_cast<int>(i) + 1) << i;
        ASSERT_EQ(samples[2 * i + 1], -static_cast<int>(i) - 1) << i;
    }
    // The first 1,000 frames take 2,000 samples, so the four edge frames are samples 2,000 to
    // 2,007.
    const std::vector<std::int16_t> edge_samples(samples.begin() + 2'000, samples.begin() + 2'008);
    EXPECT_EQ(edge_samples, (std::vector<std::int16_t>{32'767, -32'767, 16'384, -16'384, 0, 0, 32'767, -32'767}));
    EXPECT_EQ(samples.back(), -1'003);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1)
        << "no temporary file is left";
}

TEST_F(WavWriterTest, EndsTheFileAtItsLimitAndTakesNothingMore) {
    // 4,294,967,256 bytes: with the 36 header bytes it counts, the RIFF size is 0xFFFFFFFC, and
    // one more frame would not fit in 32 bits.
    EXPECT_EQ(WavWriter::format_limit, 4'294'967'256u);
    EXPECT_LE(WavWriter::format_limit + 36, 0xFFFF'FFFFull);
    EXPECT_GT(WavWriter::format_limit + 4 + 36, 0xFFFF'FFFFull);

    struct Case {
        const char* name;
        std::uint64_t limit;  // bytes of sound
        std::vector<std::size_t> blocks;
        std::size_t frames;      // in the file
        std::size_t full_after;  // the block after which the writer is full; 0 for never
    };
    // A limit of 40 bytes holds 10 frames. With blocks of 7, 7 and 5, the second is cut to 3
    // frames and the third is dropped. The writer is full only once a frame has been turned away,
    // so 4 and 6 end exactly on the limit without filling it. A limit of 3 bytes leaves a file
    // with a header and no sound.
    const Case cases[] = {
        {"a block that crosses the limit is cut", 40, {7, 7, 5}, 10, 2},
        {"a limit inside a frame counts whole frames", 43, {7, 7}, 10, 2},
        {"a block that ends on the limit is not yet full", 40, {4, 6}, 10, 0},
        {"the next frame then fills it", 40, {4, 6, 1, 3}, 10, 3},
        {"empty blocks change nothing", 40, {0, 10, 0}, 10, 0},
        {"a limit below one frame", 3, {0, 2}, 0, 2},
        {"under the limit", 400, {7, 7}, 14, 0},
    };
    for (const auto& c : cases) {
        auto wav = WavWriter::create(file, c.limit);
        ASSERT_TRUE(wav) << c.name;
        int next = 1;
        for (std::size_t b = 0; b < c.blocks.size(); ++b) {
            ASSERT_TRUE(wav->write(counting(c.blocks[b], next))) << c.name;
            // The count moves on by the whole block even when the writer cut it, so a frame
            // wrongly kept from a later block would not continue the sequence.
            next += static_cast<int>(c.blocks[b]);
            // Once full, the writer must stay full for the blocks that follow, and write() still
            // reports success for them.
            EXPECT_EQ(wav->full(), c.full_after != 0 && b + 1 >= c.full_after) << c.name << ", block " << b;
        }
        EXPECT_EQ(wav->data_bytes(), c.frames * 4) << c.name;
        ASSERT_TRUE(wav->finish()) << c.name;
        const auto bytes = read_file_bytes(file);
        ASSERT_TRUE(bytes) << c.name;
        const auto samples = checked_samples(*bytes);
        ASSERT_EQ(samples.size(), c.frames * 2) << c.name;
        // The file holds the first frames, in order.
        for (std::size_t i = 0; i < c.frames; ++i) ASSERT_EQ(samples[2 * i], static_cast<int>(i) + 1) << c.name;
    }
}

TEST_F(WavWriterTest, AnUnfinishedWriterLeavesTheOldFileAndNoOther) {
    ASSERT_TRUE(write_file_whole(file, "old"));
    {
        // The inner scope ends both writers, the moved-from one and the one that took over, before
        // the folder is looked at. Neither was finished, so their temporary file has to be gone by
        // then.
        auto wav = WavWriter::create(file);
        ASSERT_TRUE(wav);
        ASSERT_TRUE(wav->write(counting(100)));
        auto moved = std::move(*wav);
        ASSERT_TRUE(moved.write(counting(100)));
    }
    EXPECT_EQ(*read_file_bytes(file), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);

    // A missing folder is not made on the way; create() hands back an error text instead of a
    // writer.
    const auto nowhere = WavWriter::create(dir / "no such folder" / "sound.wav");
    ASSERT_FALSE(nowhere);
    EXPECT_NE(nowhere.error().find("couldn't be made"), std::string::npos) << nowhere.error();
}

}  // namespace
}  // namespace bw::decode
