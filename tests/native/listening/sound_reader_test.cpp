/*
 * Scripted fake sound files go through spawn_sound_reader, and the clip or error text that comes
 * back is checked against tables and worked limits. Each fake holds a channel count, a rate and a
 * list of float buffers, which stand for what successive reads deliver. The checks cover three
 * outcomes: mixing down to one channel, stopping at fifteen seconds, and turning failures into
 * text.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "src/listening/soundfile.h"
#include "testkit/fake_sound_files.h"

namespace bw {
namespace {

using testkit::FakeSoundFile;

// Samples in a piece are interleaved by channel, so with two channels {0.2, 0.4, 0.6, 0.8} is two
// frames. Each piece is one buffer, and where it ends matters to the reader.
FakeSoundFile file(std::uint32_t channels, std::uint32_t rate, std::vector<std::vector<float>> pieces) {
    FakeSoundFile f;
    f.channels = channels;
    f.rate = rate;
    f.pieces = std::move(pieces);
    return f;
}

TEST(SoundReader, TheClipIsTheMeanOfTheChannelsAtTheFilesRate) {
    struct Case {
        const char* name;
        FakeSoundFile f;
        std::vector<float> samples;
    };
    // The dropped-frame case shows that leftovers aren't carried over: 0.9 is lost and the next
    // buffer starts afresh, giving (0.6 + 0.8) / 2 = 0.7. Samples that aren't finite become 0
    // before the mean but still count in it, so NaN with 0.5 gives 0.25.
    const Case cases[] = {
        {"opposite stereo cancels", file(2, 44'100, {{0.5f, -0.5f, 0.5f, -0.5f}}), {0.0f, 0.0f}},
        {"mono as it is", file(1, 8'000, {{0.25f, -1.0f}, {0.5f}}), {0.25f, -1.0f, 0.5f}},
        {"three channels", file(3, 22'050, {{0.3f, 0.6f, 0.9f}}), {0.6f}},
        {"no channel count counts as one", file(0, 8'000, {{0.1f, 0.2f}}), {0.1f, 0.2f}},
        {"a piece of a frame at a buffer's end is dropped",
         file(2, 48'000, {{0.2f, 0.4f, 0.9f}, {0.6f, 0.8f}}),
         {0.3f, 0.7f}},
        {"a sample that is no number or infinite is silence",
         file(2, 8'000,
              {{std::numeric_limits<float>::quiet_NaN(), 0.5f, std::numeric_limits<float>::infinity(), 0.25f,
                -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::quiet_NaN()}}),
         {0.25f, 0.125f, 0.0f}},
    };
    for (const auto& c : cases) {
        auto clip = spawn_sound_reader("alert.wav", testkit::fake_sound_file(c.f));
        ASSERT_TRUE(clip) << c.name << ": " << clip.error();
        EXPECT_EQ(clip->rate, c.f.rate) << c.name;
        ASSERT_EQ(clip->samples.size(), c.samples.size()) << c.name;
        for (std::size_t i = 0; i < c.samples.size(); ++i) EXPECT_FLOAT_EQ(clip->samples[i], c.samples[i]) << c.name;
    }
}

TEST(SoundReader, ALongFileStopsAtFifteenSeconds) {
    // 60 s at 44,100 in buffers of 0.1 s, stereo.
    FakeSoundFile f = file(2, 44'100, {});
    for (int i = 0; i < 600; ++i) f.pieces.emplace_back(2 * 4'410, 0.5f);
    auto reads = std::make_shared<std::size_t>(0);
    auto clip = spawn_sound_reader("long.mp3", testkit::fake_sound_file(f, reads));
    ASSERT_TRUE(clip);
    // 15 × 44,100 = 661,500 frames, which is exactly 150 buffers of 4,410.
    EXPECT_EQ(clip->samples.size(), 661'500u);
    EXPECT_EQ(*reads, 150u) << "reading stops once 15 seconds are in";

    // A last buffer that passes the limit is cut.
    FakeSoundFile odd = file(1, 1'000, {std::vector<float>(14'990, 0.1f), std::vector<float>(400, 0.2f)});
    auto cut = spawn_sound_reader("odd.wav", testkit::fake_sound_file(odd));
    ASSERT_TRUE(cut);
    // 14,990 + 400 would be 15,390 frames, so only the first 10 of the second buffer are kept. The
    // last sample is therefore 0.2.
    EXPECT_EQ(cut->samples.size(), 15'000u);
    EXPECT_FLOAT_EQ(cut->samples.back(), 0.2f);
}

TEST(SoundReader, FailuresAreTextsForTheCallersSentence) {
    struct Case {
        const char* name;
        FakeSoundFile f;
        const char* text;
    };
    // The scripted open failure must come back word for word, with nothing added around it.
    FakeSoundFile not_sound;
    not_sound.open_failure = "Windows can't play that file: The byte stream type of the given URL is unsupported.";
    FakeSoundFile bad_read = file(2, 48'000, {{0.1f, 0.1f}, {0.2f, 0.2f}});
    bad_read.fail_read = 1;
    FakeSoundFile broken = file(1, 48'000, {{0.1f}});
    // An exception on the reading thread has to arrive as an ordinary error with a fixed text.
    broken.throw_on_read = true;
    const Case cases[] = {
        {"not a sound file", not_sound, "Windows can't play that file: The byte stream type of the given URL is unsupported."},
        {"no frames", file(2, 48'000, {}), "there's no sound in it"},
        {"only empty buffers", file(2, 48'000, {{}, {}}), "there's no sound in it"},
        {"less than one frame", file(2, 48'000, {{0.5f}}), "there's no sound in it"},
        {"a read fails", bad_read, "the sound couldn't be read: bad data"},
        {"the reading thread breaks", broken, "reading it failed"},
    };
    for (const auto& c : cases) {
        auto clip = spawn_sound_reader("x.wav", testkit::fake_sound_file(c.f));
        ASSERT_FALSE(clip) << c.name;
        EXPECT_EQ(clip.error(), c.text) << c.name;
    }
}

}  // namespace
}  // namespace bw
