/*
 * Recording is checked from the file's name to its last sample. The naming tests cover the time
 * text, the cleaning of typed names and the numbering of clashes. The Recorder tests run
 * start_recording with a fake encoder, send blocks through the handle, call stop_recording, and
 * then read what the encoder logged. Stopping comes before the log is read because it brings back
 * the writer's result. Failures are followed along two routes: the returned error text and a
 * counted notice.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "testkit/temp_folder.h"
#include "src/base/unicode.h"
#include "src/listening/soundfile.h"
#include "testkit/fake_sound_files.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// Removes the folder both before and after a test, so files left by an interrupted run can't
// change the result. It doesn't create the folder: a test that needs it on disk must do so itself.
struct TempFolder {
    fs::path path;
    explicit TempFolder(const char* name) : path(bw::testkit::test_folder_path(std::string("sound-") + name)) {
        fs::remove_all(path);
    }
    ~TempFolder() { fs::remove_all(path); }
};

// The stream is a temporary, so the file is closed again when the statement ends. The parent
// folder must already exist, since a failed open isn't reported here.
void touch(const fs::path& p) { std::ofstream(p, std::ios::binary).put('x'); }

// Scripts for the fake encoder.
::testkit::FakeMp3Script open_fails(const char* text, bool leaves_file = false) {
    ::testkit::FakeMp3Script s;
    s.open_failure = text;
    // With this set, the failed open still leaves a file on disk, which lets a test check that
    // start_recording removes it.
    s.touch_file = leaves_file;
    return s;
}
::testkit::FakeMp3Script open_throws() {
    ::testkit::FakeMp3Script s;
    s.throw_on_open = true;
    // The file is made here as well, so the exception path has something to clean up.
    s.touch_file = true;
    return s;
}
::testkit::FakeMp3Script write_fails(std::size_t index) {
    ::testkit::FakeMp3Script s;
    s.fail_write = index;
    return s;
}
::testkit::FakeMp3Script write_throws() {
    ::testkit::FakeMp3Script s;
    s.throw_on_write = true;
    return s;
}
::testkit::FakeMp3Script finish_fails(const char* text) {
    ::testkit::FakeMp3Script s;
    s.finish_failure = text;
    return s;
}

// Hours 0 and 12 both read as 12, with AM and PM telling them apart, and 19 becomes 7. Minutes
// keep two digits but hours don't, so 1:05 is "1-05". A dash stands in for the colon, which
// Windows doesn't allow in file names.
TEST(RecordingNames, DateAndTimeUseTheTwelveHourClock) {
    struct Case {
        const char* name;
        LocalTime t;
        const char* text;
    };
    const Case cases[] = {
        {"evening", {2026, 3, 5, 19, 4}, "2026-03-05 7-04 PM"},
        {"just after midnight", {2026, 1, 1, 0, 30}, "2026-01-01 12-30 AM"},
        {"noon", {2026, 12, 31, 12, 0}, "2026-12-31 12-00 PM"},
        {"before noon", {2025, 10, 9, 11, 59}, "2025-10-09 11-59 AM"},
        {"one in the morning", {2025, 10, 9, 1, 5}, "2025-10-09 1-05 AM"},
    };
    for (const auto& c : cases) EXPECT_EQ(recording_date_time_text(c.t), c.text) << c.name;
}

// The free number is found from what is on disk, so each name has to be touched before the next
// call can move on to (2) and then (3).
TEST(RecordingNames, AClashTakesTheFirstFreeNumberFromTwo) {
    TempFolder dir("names");
    fs::create_directories(dir.path);
    const auto first = recording_file_name(dir.path, "2026-03-05 7-04 PM", "146.52 MHz");
    EXPECT_EQ(first, dir.path / "2026-03-05 7-04 PM 146.52 MHz.mp3");
    touch(first);
    const auto second = recording_file_name(dir.path, "2026-03-05 7-04 PM", "146.52 MHz");
    EXPECT_EQ(second, dir.path / "2026-03-05 7-04 PM 146.52 MHz (2).mp3");
    touch(second);
    EXPECT_EQ(recording_file_name(dir.path, "2026-03-05 7-04 PM", "146.52 MHz"),
              dir.path / "2026-03-05 7-04 PM 146.52 MHz (3).mp3");
}

TEST(RecordingNames, TypedNamesAreMadeSafeAndStayInsideTheFolder) {
    // Two bytes in UTF-8, so 120 of them make 240 bytes. The limit counts characters: 100 are
    // kept, which is 200 bytes, and no character is split.
    const std::string e_acute = "\u00E9";
    std::string long_accented;
    for (int i = 0; i < 120; ++i) long_accented += e_acute;
    std::string hundred_accented;
    for (int i = 0; i < 100; ++i) hundred_accented += e_acute;
    struct Case {
        const char* name;
        std::string stem;
        std::string safe;
    };
    // Each reserved mark or control character becomes one space and runs aren't merged, which is
    // why a newline followed by \x01 leaves two. Trimming comes after the cut: 99 letters, a space
    // and "b" are cut to 100 characters, and then the space at the end goes, leaving 99. A stem
    // that trims to nothing becomes "Recording".
    const Case cases[] = {
        {"plain", "2026-03-05 7-04 PM 146.52 MHz", "2026-03-05 7-04 PM 146.52 MHz"},
        {"reserved marks", "a\\b/c:d*e?f\"g<h>i|j", "a b c d e f g h i j"},
        {"climbing out", "..\\..\\Windows/evil", ".. .. Windows evil"},
        {"control characters", "Fire\tdispatch\n\x01" "x\x7F" "y", "Fire dispatch  x y"},
        {"trailing dots and spaces", "Marine band. . ..  ", "Marine band"},
        {"nothing left", " ...", "Recording"},
        {"cut to 100 characters", std::string(150, 'a'), std::string(100, 'a')},
        {"characters, not bytes", long_accented, hundred_accented},
        {"cut then trimmed", std::string(99, 'a') + " b", std::string(99, 'a')},
        {"letters of any script kept", "Pompiers \u00C9vry \u6771\u4EAC", "Pompiers \u00C9vry \u6771\u4EAC"},
    };
    for (const auto& c : cases) {
        const std::string safe = safe_recording_stem(c.stem);
        EXPECT_EQ(safe, c.safe) << c.name;
        EXPECT_TRUE(is_valid_utf8(safe)) << c.name;
    }
    const fs::path folder = bw::testkit::test_folder_path("sound-inside") / "Recordings";
    // Joining a path with an absolute one discards the left side, and ".." climbs out of it, so an
    // uncleaned name could leave the folder. The parent must stay exactly the given folder, which
    // also rules out subfolders.
    for (const char* station : {"../../evil", "..", "a/../../b", "C:\\Windows\\x", "/etc/passwd"}) {
        const auto p = recording_file_name(folder, "", station);
        EXPECT_EQ(p.parent_path(), folder) << station;
        // A name of just ".mp3" has no extension in std::filesystem, so this also shows that the
        // stem isn't empty.
        EXPECT_EQ(p.extension(), ".mp3") << station;
    }
}

// The writer thread over a fake encoder.
struct Recorder : ::testing::Test {
    // Declared first because path is built from it. Members are destroyed in reverse order, so the
    // folder is removed last.
    TempFolder dir{"recorder"};
    fs::path path = dir.path / "Recordings" / "2026-03-05 7-04 PM 146.52 MHz.mp3";
    // Shared with the fake encoder, which fills it in as the recording runs. Tests hold its mutex
    // while reading it.
    std::shared_ptr<::testkit::Mp3Log> log = std::make_shared<::testkit::Mp3Log>();
    std::shared_ptr<CountingNotice> failed = std::make_shared<CountingNotice>();

    // Uses whatever log is current at the call, so a test can swap in a fresh one before starting
    // again.
    Result<RecordingHandle> start(::testkit::FakeMp3Script script = {}) {
        return start_recording(path, ::testkit::fake_mp3_encoder(log, script), WakeSender(failed));
    }
    static RecordingMessage block(std::vector<StereoFrame> frames) {
        return RecordingMessage{RecordingMessage::Kind::Block, std::move(frames)};
    }
};

// Times must come from the running frame count, not from adding up rounded durations. The
// 1,000-frame block starts at frame 488, time 101,666, and ends at frame 1,488, time 310,000, so
// it lasts 208,334 units. Rounded down by itself it would be 208,333, and such losses would build
// up into drift.
TEST_F(Recorder, SampleTimesAreExactHundredNanosecondUnitsFromTheFrameCount) {
    auto handle = start();
    ASSERT_TRUE(handle) << handle.error();
    EXPECT_TRUE(fs::is_directory(path.parent_path())) << "the folder is made";
    const std::size_t sizes[] = {1, 7, 0, 480, 1'000, 1, 3, 4'096};
    for (std::size_t n : sizes) handle->samples.send(block(std::vector<StereoFrame>(n, StereoFrame{0.1f, -0.1f})));
    auto stopped = stop_recording(*handle);
    ASSERT_TRUE(stopped) << stopped.error();
    EXPECT_EQ(*stopped, std::optional<fs::path>(path));

    std::lock_guard lock(log->mutex);
    EXPECT_TRUE(log->finished);
    EXPECT_TRUE(log->dropped) << "the encoder is shut down";
    EXPECT_EQ(log->opened, std::vector<fs::path>{path});
    ASSERT_EQ(log->writes.size(), 7u) << "the empty block is skipped";
    std::int64_t frames = 0;
    std::size_t w = 0;
    for (std::size_t n : sizes) {
        if (n == 0) continue;
        const auto& write = log->writes[w++];
        const std::int64_t start = frames * 10'000'000 / 48'000;
        const std::int64_t end = (frames + static_cast<std::int64_t>(n)) * 10'000'000 / 48'000;
        EXPECT_EQ(write.time, start) << n;
        EXPECT_EQ(write.duration, end - start) << n;
        // Two samples a frame, left and right.
        EXPECT_EQ(write.samples.size(), 2 * n);
        frames += static_cast<std::int64_t>(n);
    }
    EXPECT_EQ(log->writes[0].duration, 208);  // 1 frame: 208.3 units
    EXPECT_EQ(failed->count(), 0u);
}

TEST_F(Recorder, ARecordingThatGotNoSoundLeavesNoFile) {
    struct Case {
        const char* name;
        std::vector<std::size_t> blocks;  // frames a block
    };
    const Case cases[] = {
        {"no block at all (the radio waited for its stick)", {}},
        {"empty blocks only", {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case, since the flags set by the previous recording would otherwise
        // still be there.
        log = std::make_shared<::testkit::Mp3Log>();
        ::testkit::FakeMp3Script script;
        script.touch_file = true;  // the encoder makes its file as it opens, as the system's does
        auto handle = start(script);
        ASSERT_TRUE(handle) << handle.error();
        // Shows that the file was there first, so its absence later means that stopping deleted
        // it.
        ASSERT_TRUE(fs::exists(path));
        for (std::size_t n : c.blocks) handle->samples.send(block(std::vector<StereoFrame>(n)));
        auto stopped = stop_recording(*handle);
        ASSERT_TRUE(stopped) << stopped.error();
        // An empty recording is a success without a path, not an error, so a caller has to tell
        // three outcomes apart.
        EXPECT_EQ(*stopped, std::nullopt) << "nothing was recorded";
        EXPECT_FALSE(fs::exists(path)) << "no empty file is left";
        std::lock_guard lock(log->mutex);
        EXPECT_FALSE(log->finished);
        EXPECT_TRUE(log->dropped);
        EXPECT_TRUE(log->writes.empty());
    }
    EXPECT_EQ(failed->count(), 0u);
}

// Samples are clamped to -1..1, scaled by 32,767 and cut toward zero: 0.5 gives 16,383.5 and so
// 16,383. The lowest value is -32,767, not -32,768. NaN becomes 0, and -2e-5 scales to about
// -0.66, which also becomes 0 where rounding would give -1.
TEST_F(Recorder, FramesBecomeClampedSixteenBitSamplesLeftThenRight) {
    auto handle = start();
    ASSERT_TRUE(handle);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    handle->samples.send(block({{1.3f, -1.3f}, {0.5f, -0.5f}, {0.0f, 1.0f}, {nan, -2e-5f}}));
    ASSERT_TRUE(stop_recording(*handle));
    std::lock_guard lock(log->mutex);
    ASSERT_EQ(log->writes.size(), 1u);
    EXPECT_EQ(log->writes[0].samples, (std::vector<std::int16_t>{32'767, -32'767, 16'383, -16'383, 0, 32'767, 0, 0}));
}

TEST_F(Recorder, TheRadioRecordsThroughTheSharedSender) {
    auto handle = start();
    ASSERT_TRUE(handle);
    RadioShared shared(0);
    shared.mute = true;
    // Without a sender the frames are refused, and the return value says so.
    EXPECT_FALSE(shared.send_to_recording(std::vector<StereoFrame>(10)));
    shared.recording_sender.set(handle->samples);
    EXPECT_TRUE(shared.send_to_recording(std::vector<StereoFrame>(480, StereoFrame{0.25f, 0.25f})));
    // The radio's sender is taken away before the stop, so no more frames can come by that route
    // while the recording ends.
    shared.recording_sender.set(std::nullopt);
    auto stopped = stop_recording(*handle);
    ASSERT_TRUE(stopped);
    std::lock_guard lock(log->mutex);
    ASSERT_EQ(log->writes.size(), 1u);
    EXPECT_EQ(log->writes[0].samples.size(), 960u);
    // 0.25 × 32,767 is 8,191.75, cut to 8,191: the full level, although mute is on.
    EXPECT_EQ(log->writes[0].samples[0], 8'191) << "volume and mute don't reach the recording";
}

TEST_F(Recorder, StartFailuresComeBackUnchangedAndLeaveNothingBehind) {
    struct Case {
        const char* name;
        ::testkit::FakeMp3Script script;
        const char* text;
    };
    const Case cases[] = {
        {"file not made", open_fails("the file couldn't be made: Access is denied.", true),
         "the file couldn't be made: Access is denied."},
        {"no encoder", open_fails("Windows has no MP3 encoder for this: Class not registered"),
         "Windows has no MP3 encoder for this: Class not registered"},
        {"writer broke", open_throws(), "the recording couldn't start"},
    };
    for (const auto& c : cases) {
        // The second attempt at the same path must fail in the same way, which shows that the
        // first left nothing behind to change the outcome.
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto handle = start(c.script);
            ASSERT_FALSE(handle) << c.name;
            EXPECT_EQ(handle.error(), c.text) << c.name;
            EXPECT_FALSE(fs::exists(path)) << c.name;
        }
    }
    EXPECT_EQ(failed->count(), 0u) << "a failed start is told by its own sentence";
}

TEST_F(Recorder, AFolderThatCantBeMadeIsTold) {
    fs::create_directories(dir.path);
    touch(dir.path / "Recordings");  // a file where the folder should be
    auto handle = start();
    ASSERT_FALSE(handle);
    // Only the start of the text is compared, because the rest is the system's own wording.
    EXPECT_EQ(handle.error().rfind("the Recordings folder couldn't be made: ", 0), 0u) << handle.error();
}

// Sending a block doesn't report a write error. The writer keeps the error text, signals once, and
// stop_recording hands the text over later.
TEST_F(Recorder, AWriterFailingMidwaySignalsAndKeepsItsFailureForTheStop) {
    auto handle = start(write_fails(1));
    ASSERT_TRUE(handle);
    handle->samples.send(block(std::vector<StereoFrame>(100)));
    handle->samples.send(block(std::vector<StereoFrame>(100)));
    // The notice comes before the result, so the stop that answers it finds the failure.
    auto stopped = stop_recording(*handle);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), "writing: the disk is full");
    EXPECT_EQ(failed->count(), 1u);
    std::lock_guard lock(log->mutex);
    EXPECT_FALSE(log->finished) << "a failed file is left as it is";
    EXPECT_TRUE(log->dropped);
}

TEST_F(Recorder, StopFailuresAreTheWritersText) {
    struct Case {
        const char* name;
        ::testkit::FakeMp3Script script;
        const char* text;
        // A failure to finish happens during the stop, whose caller gets the error directly, so no
        // notice is sent. A writer that breaks while recording sends one.
        std::uint64_t notices;
    };
    const Case cases[] = {
        {"not finished", finish_fails("the file couldn't be finished: The disk is full."),
         "the file couldn't be finished: The disk is full.", 0},
        {"writer broke", write_throws(), "the recording stopped unexpectedly", 1},
    };
    for (const auto& c : cases) {
        // Each case counts on its own notice, as a shared one would add the cases together.
        auto notice = std::make_shared<CountingNotice>();
        auto handle = start_recording(path, ::testkit::fake_mp3_encoder(log, c.script), WakeSender(notice));
        ASSERT_TRUE(handle) << c.name;
        // At least one frame is needed: a recording without sound is dropped before any write or
        // finish, so neither scripted failure would occur.
        handle->samples.send(block(std::vector<StereoFrame>(10)));
        auto stopped = stop_recording(*handle);
        ASSERT_FALSE(stopped) << c.name;
        EXPECT_EQ(stopped.error(), c.text) << c.name;
        EXPECT_EQ(notice->count(), c.notices) << c.name;
    }
}

}  // namespace
}  // namespace bw
