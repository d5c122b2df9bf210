#include "src/listening/soundfile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <future>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/dsp/finite.h"

namespace bw {
namespace {

constexpr std::int64_t units_per_second = 10'000'000;  // sample times count 100 ns units
constexpr std::int64_t recording_rate = 48'000;
constexpr std::size_t longest_stem = 100;              // characters of a recording's name
constexpr std::uint32_t clip_seconds = 15;

bool is_unsafe_in_file_name(char32_t c) {
    switch (c) {
        case U'\\': case U'/': case U':': case U'*': case U'?': case U'"': case U'<': case U'>': case U'|':
            return true;
        default:
            return c < 0x20 || c == 0x7F;
    }
}

std::string_view trim_end_dots_and_spaces(std::string_view s) {
    while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.remove_suffix(1);
    return s;
}

std::int64_t sample_time(std::int64_t frames) { return frames * units_per_second / recording_rate; }

// The writer thread's body: encoder set-up, then blocks until the end mark. Returns the frames
// written or the failure; `recording` is true from the reported start until the end mark (or the
// last sender) is gone. A recording that got no sound is not finished: its file would be an empty
// recording, so the encoder is dropped without it and the file removed.
Result<std::int64_t> write_recording(const std::filesystem::path& path, Receiver<RecordingMessage>& samples,
                                     const Sender<Status>& start, const Mp3EncoderFactory& open_encoder,
                                     bool file_was_there, bool& recording) {
    auto encoder = open_encoder(path);
    if (!encoder) return failure(encoder.error());
    start.send(Status{});
    recording = true;
    std::int64_t written = 0;
    std::vector<std::int16_t> pcm;
    for (;;) {
        auto message = samples.receive();
        if (!message || message->kind == RecordingMessage::Kind::End) break;
        const auto& frames = message->frames;
        if (frames.empty()) continue;
        pcm.resize(frames.size() * 2);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            pcm[2 * i] = to_pcm16(frames[i][0]);
            pcm[2 * i + 1] = to_pcm16(frames[i][1]);
        }
        const auto n = static_cast<std::int64_t>(frames.size());
        const std::int64_t time = sample_time(written);
        const std::int64_t duration = sample_time(written + n) - time;
        written += n;
        if (auto wrote = (*encoder)->write(pcm, time, duration); !wrote) return failure(wrote.error());
    }
    recording = false;
    if (written == 0) {
        encoder->reset();  // lets go of the file
        std::error_code ec;
        if (!file_was_there) std::filesystem::remove(path, ec);
        return std::int64_t{0};
    }
    if (auto finished = (*encoder)->finish(); !finished) return failure(finished.error());
    return written;
}

void recording_writer_main(std::filesystem::path path, Receiver<RecordingMessage> samples, Sender<Status> start,
                           Sender<Result<std::int64_t>> result, Mp3EncoderFactory open_encoder, bool file_was_there,
                           WakeSender writer_failed) {
    bool recording = false;
    try {
        const Result<std::int64_t> outcome =
            write_recording(path, samples, start, open_encoder, file_was_there, recording);
        // A start already reported makes this send a no-op for the waiting side.
        start.send(outcome ? Status{} : Status(failure(outcome.error())));
        // Nothing more can be written: later blocks are dropped at once instead of piling up.
        samples.close();
        // A failure in the middle of a recording is told at once; one at the stop is the stop's answer.
        if (!outcome && recording) writer_failed.signal();
        result.send(outcome);
    } catch (...) {
        // The closed channels tell the waiting side that the writer ended abnormally.
        if (recording) writer_failed.signal();
    }
}

}  // namespace

std::filesystem::path recordings_folder() { return program_folder() / "Recordings"; }

std::string recording_date_time_text(const LocalTime& t) {
    const int hour = t.hour % 12 == 0 ? 12 : t.hour % 12;
    char text[64];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %d-%02d %s", t.year, t.month, t.day, hour, t.minute,
                  t.hour < 12 ? "AM" : "PM");
    return text;
}

std::string safe_recording_stem(std::string_view stem) {
    std::string out;
    std::size_t characters = 0;
    for (std::size_t pos = 0; pos < stem.size() && characters < longest_stem; ++characters) {
        const char32_t c = next_code_point(stem, pos);
        append_utf8(out, is_unsafe_in_file_name(c) ? U' ' : c);
    }
    out = std::string(trim_end_dots_and_spaces(out));
    if (out.empty()) out = "Recording";
    return out;
}

std::filesystem::path recording_file_name(const std::filesystem::path& folder, std::string_view date_time,
                                          std::string_view station) {
    const std::string stem = safe_recording_stem(std::string(date_time) + " " + std::string(station));
    std::error_code ec;
    std::filesystem::path path = folder / path_from_utf8(stem + ".mp3");
    for (int number = 2; std::filesystem::exists(path, ec); ++number) {
        path = folder / path_from_utf8(stem + " (" + std::to_string(number) + ").mp3");
    }
    return path;
}

std::int16_t to_pcm16(float value) {
    if (std::isnan(value)) return 0;
    return static_cast<std::int16_t>(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
}

Result<RecordingHandle> start_recording(const std::filesystem::path& path, WakeSender writer_failed) {
    return start_recording(path, open_mp3_encoder, std::move(writer_failed));
}

Result<RecordingHandle> start_recording(const std::filesystem::path& path, const Mp3EncoderFactory& open_encoder,
                                        WakeSender writer_failed) {
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) return failure("the Recordings folder couldn't be made: " + ec.message());
    }
    const bool existed = std::filesystem::exists(path, ec);
    auto [sample_sender, sample_receiver] = make_channel<RecordingMessage>();
    auto [start_sender, start_receiver] = make_channel<Status>();
    auto [result_sender, result_receiver] = make_channel<Result<std::int64_t>>();
    try {
        std::thread(recording_writer_main, path, std::move(sample_receiver), std::move(start_sender),
                    std::move(result_sender), open_encoder, existed, std::move(writer_failed))
            .detach();
    } catch (const std::exception&) {
        return failure("the recording couldn't start");
    }
    auto started = start_receiver.receive();
    Status outcome = started ? *started : Status(failure("the recording couldn't start"));
    if (!outcome) {
        // The writer ends right after its failure; waiting for its last channel to close means
        // nothing of this try is still running when the next one starts.
        while (result_receiver.receive().status != ReceiveStatus::Closed) {
        }
        // A file that a failed set-up left behind would be an empty recording nobody made.
        if (!existed) std::filesystem::remove(path, ec);
        return failure(outcome.error());
    }
    return RecordingHandle{std::move(sample_sender), std::move(result_receiver), path};
}

Result<std::optional<std::filesystem::path>> stop_recording(RecordingHandle& handle) {
    handle.samples.send(RecordingMessage{RecordingMessage::Kind::End, {}});
    handle.samples.reset();
    auto result = handle.result.receive();
    if (!result) return failure("the recording stopped unexpectedly");
    if (!*result) return failure(result->error());
    if (**result == 0) return std::optional<std::filesystem::path>{};
    return std::optional<std::filesystem::path>{handle.path};
}

Result<SoundClip> read_sound_file(const std::string& path, const SoundFileOpener& open_file) {
    auto opened = open_file(path_from_utf8(path));
    if (!opened) return failure(opened.error());
    SoundFileDecoder& decoder = **opened;
    const std::size_t channels = std::max<std::uint32_t>(decoder.channels(), 1);
    const std::uint32_t rate = decoder.rate();
    const std::size_t limit = std::size_t{clip_seconds} * rate;
    SoundClip clip;
    clip.rate = rate;
    while (clip.samples.size() < limit) {
        auto piece = decoder.next();
        if (!piece) return failure(piece.error());
        if (!*piece) break;
        const std::vector<float>& values = **piece;
        // A piece of a frame left at the end of a buffer is dropped.
        for (std::size_t i = 0; i + channels <= values.size(); i += channels) {
            float sum = 0.0f;
            for (std::size_t c = 0; c < channels; ++c) sum += finite_or_silence(values[i + c]);
            clip.samples.push_back(finite_or_silence(sum / static_cast<float>(channels)));
        }
    }
    if (clip.samples.size() > limit) clip.samples.resize(limit);
    if (clip.samples.empty()) return failure("there's no sound in it");
    return clip;
}

Result<SoundClip> spawn_sound_reader(const std::string& path) { return spawn_sound_reader(path, open_sound_file); }

Result<SoundClip> spawn_sound_reader(const std::string& path, const SoundFileOpener& open_file) {
    std::promise<Result<SoundClip>> promise;
    auto future = promise.get_future();
    try {
        std::thread reader([&] {
            try {
                promise.set_value(read_sound_file(path, open_file));
            } catch (...) {
                // The future then reports a broken promise or this failure.
                try {
                    promise.set_value(failure("reading it failed"));
                } catch (...) {
                }
            }
        });
        reader.join();
    } catch (const std::exception&) {
        return failure("reading it failed");
    }
    try {
        return future.get();
    } catch (...) {
        return failure("reading it failed");
    }
}

}  // namespace bw
