#pragma once
// MP3 recording of the radio sound, and decoding a sound file into a mono clip.
//
// A recording runs on a writer thread of its own: the DSP worker sends it blocks of stereo frames
// at 48,000 a second through `recording_sender` of RadioShared; the writer turns them into 16-bit
// samples with exact 100 ns sample times and hands them to the MP3 encoder. Starting waits until
// the encoder is ready, stopping until the file is finished.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sound_files.h"
#include "src/base/channel.h"
#include "src/base/clock.h"
#include "src/base/notice.h"
#include "src/base/result.h"
#include "src/listening/audio/radio_shared.h"

namespace bw {

struct RecordingHandle {
    Sender<RecordingMessage> samples;
    Receiver<Result<std::int64_t>> result;  // the frames written, or the failure
    std::filesystem::path path;
};

// The program folder joined with "Recordings".
std::filesystem::path recordings_folder();

// "2026-03-05 7-04 PM": the date and the time on the 12-hour clock (12 for midnight and noon).
std::string recording_date_time_text(const LocalTime& t);

// The recording's file in `folder`: "{date and time} {station}.mp3", or "... (2).mp3", "(3)" and so
// on, the first whose file doesn't exist yet. The name is made safe for the file system first:
// \ / : * ? " < > | and control characters become spaces, trailing dots and spaces go, and it is
// cut to 100 characters, so the file always lands inside `folder`.
std::filesystem::path recording_file_name(const std::filesystem::path& folder, std::string_view date_time,
                                          std::string_view station);
// The safe form of a name stem, as above ("Recording" when nothing is left).
std::string safe_recording_stem(std::string_view stem);

// Starts the writer thread with the system's MP3 encoder. `writer_failed` is signalled when the
// writer fails in the middle of a recording, so that the recording can be stopped at once (its
// stop_recording then gives the failure).
Result<RecordingHandle> start_recording(const std::filesystem::path& path, WakeSender writer_failed = {});
Result<RecordingHandle> start_recording(const std::filesystem::path& path, const Mp3EncoderFactory& open_encoder,
                                        WakeSender writer_failed = {});

// Sends the end mark and waits for the writer: the finished file's path, none when no sound
// reached the recording (its file is removed, not left empty), or the failure text.
Result<std::optional<std::filesystem::path>> stop_recording(RecordingHandle& handle);

// One block's 16-bit samples: each value clamped to -1 to 1, times 32,767, cut towards zero.
std::int16_t to_pcm16(float value);

// Decodes a sound file into a mono clip of at most 15 seconds at the file's rate, on a thread of
// its own, and waits for it.
Result<SoundClip> spawn_sound_reader(const std::string& path);
Result<SoundClip> spawn_sound_reader(const std::string& path, const SoundFileOpener& open_file);
// The same on the calling thread.
Result<SoundClip> read_sound_file(const std::string& path, const SoundFileOpener& open_file);

}  // namespace bw
