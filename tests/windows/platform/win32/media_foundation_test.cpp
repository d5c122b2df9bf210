/*
 * Runs the speaker output, the sound-file reader and the MP3 recorder against the audio services
 * of the system the tests run on, not against fakes. Speaker frames go into a shared ring that the
 * device's own thread drains, so that test polls for progress with a deadline. The reader tests
 * write small files to a temporary folder, decode them and compare rate, length and samples. The
 * recorder test accepts systems with and without an MP3 encoder, and takes a different path on
 * each.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "src/base/unicode.h"
#include "src/listening/audio/speakers.h"
#include "src/listening/soundfile.h"
#include "testkit/wav_file.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// The source tree as the Windows side sees it (Wine maps the Unix root to Z:).
fs::path source_file(const std::string& relative) {
    // BW_SOURCE_DIR comes from the build. A root of "/src" becomes "Z:/src", while one that starts
    // with a drive letter is used unchanged.
    std::string root = BW_SOURCE_DIR;
    if (!root.empty() && root.front() == '/') root = "Z:" + root;
    return path_from_utf8(root + "/" + relative);
}

// Owns a folder under the system's temporary directory for one scope. Two live objects with the
// same name would share the folder and delete each other's files.
struct TempFolder {
    fs::path path;
    explicit TempFolder(const std::string& name) : path(fs::temp_directory_path() / path_from_utf8("bw sound " + name)) {
        // Leftovers of an earlier run are removed first, and an error there is ignored. Creating
        // the folder uses the throwing overload, so a test can't go on without it.
        std::error_code ec;
        fs::remove_all(path, ec);
        fs::create_directories(path);
    }
    ~TempFolder() {
        // The error code overload keeps an exception from leaving the destructor, which would end
        // the whole test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Waits for the sound device's own thread, which runs in real time; gives up after 10 s.
template <class F>
bool wait_for_device(F done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the deadline, so one that already holds returns true without
    // sleeping.
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(WasapiSpeakers, TheDefaultDeviceOpensAndPullsTheRing) {
    const auto names = output_device_names();
    ASSERT_FALSE(names.empty()) << "the test harness gives Wine an ALSA null device";
    auto shared = std::make_shared<RadioShared>(100);
    // Set beforehand so that finding it false later proves that opening the speakers cleared it.
    shared->sound_lost = true;
    _putenv_s("SDR_SOUND_CHECK", "1");
    ::testing::internal::CaptureStdout();
    auto speakers = open_speakers(shared, names.front());
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // An empty value removes the variable from the environment. This comes before the first
    // assertion on the result, so a failed open can't leave it set for later tests.
    _putenv_s("SDR_SOUND_CHECK", "");
    ASSERT_TRUE(speakers) << speakers.error();
    EXPECT_EQ(speakers->device_name, names.front());
    EXPECT_FALSE(shared->sound_lost.load());
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test.
    EXPECT_EQ(printed.rfind("speakers: " + names.front() + ", format ", 0), 0u) << printed;

    // With 20,000 frames pushed and fewer than 10,000 left, the device has taken more than 10,000.
    // The played count is held only to more than 7,200, so it may lag behind the ring.
    shared->sound_ring.push(std::vector<StereoFrame>(20'000, StereoFrame{0.1f, -0.1f}));
    ASSERT_TRUE(wait_for_device([&] { return shared->sound_ring.size() < 10'000; }))
        << "the device took " << shared->played_frames.load() << " frames";
    EXPECT_GT(shared->played_frames.load(), 7'200u);
    // Closing the stream on purpose must not look like a lost device.
    speakers->stream.reset();
    EXPECT_FALSE(shared->sound_lost.load());

    // An unknown name still opens speakers, and the empty device_name tells the caller that the
    // wanted device isn't the one in use.
    auto unnamed = open_speakers(shared, std::string("No such speakers"));
    ASSERT_TRUE(unnamed) << unnamed.error();
    EXPECT_FALSE(unnamed->device_name);
}

struct SourceReader : ::testing::Test {
    TempFolder dir{"reader"};
    std::string write(const char* name, std::uint16_t channels, std::uint32_t rate, const std::vector<float>& samples,
                      bool float_samples = false) {
        const fs::path p = dir.path / name;
        // A fatal assertion can't be used in a function that returns a value, so a failed write is
        // recorded here and the test runs on.
        EXPECT_TRUE(testkit::write_wav(p, channels, rate, samples, float_samples));
        return path_to_utf8(p);
    }
};

TEST_F(SourceReader, WavFilesDecodeToTheMeanOfTheirChannels) {
    std::vector<float> opposite;
    // Each frame holds 0.5 and -0.5, whose mean is 0. A reader that kept one channel would give
    // 0.5, and one that didn't merge them would give 8,820 samples instead of 4,410.
    for (int i = 0; i < 4'410; ++i) opposite.insert(opposite.end(), {0.5f, -0.5f});
    auto zeros = spawn_sound_reader(write("opposite.wav", 2, 44'100, opposite));
    ASSERT_TRUE(zeros) << zeros.error();
    EXPECT_EQ(zeros->rate, 44'100u);
    ASSERT_EQ(zeros->samples.size(), 4'410u);
    for (float v : zeros->samples) ASSERT_NEAR(v, 0.0f, 1e-4f);

    std::vector<float> tone;
    // 500 Hz at 16,000 samples a second is 32 samples a cycle, so a shifted or dropped sample
    // shows in the comparison below.
    for (int i = 0; i < 8'000; ++i) tone.push_back(0.5f * std::sin(2.0f * 3.14159265f * 500.0f * i / 16'000.0f));
    auto mono = spawn_sound_reader(write("caf\u00E9 tone.wav", 1, 16'000, tone, true));
    ASSERT_TRUE(mono) << mono.error();
    EXPECT_EQ(mono->rate, 16'000u);
    ASSERT_EQ(mono->samples.size(), tone.size());
    for (std::size_t i = 0; i < tone.size(); ++i) ASSERT_NEAR(mono->samples[i], tone[i], 1e-6f) << i;
}

TEST_F(SourceReader, ALongFileGivesFifteenSeconds) {
    // A minute is 2,646,000 samples. The reader must stop at 15 x 44,100 = 661,500.
    const std::vector<float> minute(60 * 44'100, 0.25f);
    auto clip = spawn_sound_reader(write("minute.wav", 1, 44'100, minute));
    ASSERT_TRUE(clip) << clip.error();
    EXPECT_EQ(clip->samples.size(), 661'500u);
}

TEST_F(SourceReader, AnMp3DecodesToItsLength) {
    // One second of 440 Hz at 44,100 samples a second, made by lame at 64 kbit/s.
    auto clip = spawn_sound_reader(path_to_utf8(source_file("tests/windows/platform/win32/data/tone-1s-44100.mp3")));
    ASSERT_TRUE(clip) << clip.error();
    EXPECT_EQ(clip->rate, 44'100u);
    // The encoder's delay and padding may add up to one frame of 1,152 samples.
    EXPECT_GE(clip->samples.size(), 44'100u);
    EXPECT_LE(clip->samples.size(), 44'100u + 1'152u);
    float peak = 0.0f;
    for (float v : clip->samples) peak = std::max(peak, std::fabs(v));
    // The expected peak is about 0.488. The margin of 0.08 leaves room for what lossy coding does
    // to the amplitude.
    EXPECT_NEAR(peak, 16'000.0f / 32'768.0f, 0.08f);
}

TEST_F(SourceReader, FilesWithoutSoundFailWithASentencePart) {
    const fs::path text = dir.path / "notes.wav";
    std::ofstream(text, std::ios::binary) << "This is not a sound file, only some words.\r\n";
    auto not_sound = spawn_sound_reader(path_to_utf8(text));
    ASSERT_FALSE(not_sound);
    const std::string& e = not_sound.error();
    // Which step rejects the text may differ between systems, so four wordings pass. The missing
    // file below has just one.
    EXPECT_TRUE(e.rfind("Windows can't play that file: ", 0) == 0 || e.rfind("the sound couldn't be read: ", 0) == 0 ||
                e.rfind("setup: ", 0) == 0 || e == "there's no sound in it")
        << e;

    auto missing = spawn_sound_reader(path_to_utf8(dir.path / "missing.mp3"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().rfind("Windows can't play that file: ", 0), 0u) << missing.error();

    // A well-formed file without a single frame must be an error too, not a clip of length zero.
    auto empty = spawn_sound_reader(write("empty.wav", 2, 48'000, {}));
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "there's no sound in it");
}

TEST(Mp3Recording, WithoutAnMp3SinkStartingFailsAndLeavesNothingHalfDone) {
    TempFolder dir("recording");
    const fs::path folder = dir.path / "Recordings";
    RadioShared shared(100);
    auto notice = std::make_shared<CountingNotice>();
    // The second attempt shows that a failed start leaves nothing that changes the outcome of the
    // next one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const fs::path path = recording_file_name(folder, "2026-03-05 7-04 PM", "146.52 MHz");
        auto handle = start_recording(path, WakeSender(notice));
        if (handle) {
            // A system with an MP3 encoder records: then the file is finished and saved.
            shared.recording_sender.set(handle->samples);
            shared.send_to_recording(std::vector<StereoFrame>(4'800, StereoFrame{0.1f, 0.1f}));
            // The sender is taken away before the recording is stopped, so no more frames are
            // handed over while the file is being finished.
            shared.recording_sender.set(std::nullopt);
            auto saved = stop_recording(*handle);
            ASSERT_TRUE(saved) << saved.error();
            ASSERT_TRUE(saved->has_value());
            EXPECT_GT(fs::file_size(**saved), 0u);
            // The skip returns from the test, so neither the second attempt nor the checks for a
            // failed start run on such a system.
            GTEST_SKIP() << "this system has an MP3 encoder";
        }
        EXPECT_EQ(handle.error().rfind("the file couldn't be made: ", 0), 0u) << handle.error();
        EXPECT_FALSE(shared.recording_sender.copy().has_value());
        EXPECT_FALSE(shared.send_to_recording(std::vector<StereoFrame>(10)));
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_FALSE(fs::exists(path)) << "attempt " << attempt;
        // The folder itself may stay, but an entry of whatever name in it counts as a failure,
        // including a partial file under another name.
        for (const auto& entry : fs::directory_iterator(folder)) ADD_FAILURE() << "left behind: " << entry.path();
    }
    // The failure is reported through the return value alone, without waking the receiver.
    EXPECT_EQ(notice->count(), 0u);
}

}  // namespace
}  // namespace bw
