/*
 * Starts and ends the MP3 recording, takes typed and stepped squelch levels, and opens folders in
 * the shell. A handle in app.recording means that a recording is under way; toggle_recording
 * chooses by it, and a writer's failure ends through the same end_recording as a normal stop. The
 * samples reach the file through app.radio_shared->recording_sender, which is set once the file
 * has started and cleared before it is finished.
 */
#include "src/shell/main/recording.h"

#include <shellapi.h>

#include <charconv>

#include "src/base/unicode.h"
#include "src/listening/rds/squelch_tones.h"
#include "src/presets/scan_ui.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/message_boxes.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/main/status_line.h"

namespace bw {
namespace {

void start_new_recording(App& app) {
    // The file's label is the name of the current scan range or, without one, the tuned frequency.
    // A squelch code, if there is one, follows after a space.
    const auto range = current_scan_range(app);
    std::string label = range ? range->first.name : frequency_text(app.frequency.get(), app.band.get());
    const SquelchCode code = app.event_fields.borrow()->squelch_code;
    if (code.kind != SquelchKind::None) label += " " + squelch_code_text(code);
    const std::string when = recording_date_time_text(clock().local_now());
    const std::filesystem::path path = recording_file_name(recordings_folder(), when, label);
    Result<RecordingHandle> started = app.mp3_encoder
                                          ? start_recording(path, app.mp3_encoder, app.recording_failed_notice.sender())
                                          : start_recording(path, app.recording_failed_notice.sender());
    // A failed start returns before anything has changed: no sender, no beep and no check mark.
    if (!started) {
        announce(app, "Recording couldn't start: " + started.error());
        return;
    }
    // The sender must be read before the next line moves the handle away.
    app.radio_shared->recording_sender.set(started->samples);
    app.recording.set(std::move(*started));
    app.radio_shared->beep_request.store(beep_recording_started);
    gui::check_item(app.items.record, true);
    refresh_status(app);
    announce(app, "Recording");
}

void end_recording(App& app) {
    // Taking the handle first makes a second call do nothing, as when a failure notice comes after
    // the recording was already stopped.
    std::optional<RecordingHandle> handle = app.recording.take();
    if (!handle) return;
    // From here on no samples go to the file.
    app.radio_shared->recording_sender.set(std::nullopt);
    app.radio_shared->beep_request.store(beep_recording_stopped);
    gui::check_item(app.items.record, false);
    refresh_status(app);
    // There are three outcomes: an error, success without a file, or the saved path, of which only
    // the file name is spoken.
    const Result<std::optional<std::filesystem::path>> saved = stop_recording(*handle);
    if (!saved)
        announce(app, "The recording couldn't be saved: " + saved.error());
    else if (!*saved)
        announce(app, nothing_recorded_text);
    else
        announce(app, "Recording saved: " + path_to_utf8((*saved)->filename()));
}

// A whole number with an optional leading plus sign, digits only, at most 4,294,967,295.
std::optional<std::uint32_t> whole_number(std::string_view text) {
    // "+7" gives 7, while "+", "-3" and "4.5" give none.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint32_t value = 0;
    // The digit check can't catch size: 4294967296 passes it and fails here as out of range.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

void toggle_recording(App& app) {
    if (app.recording.borrow()->has_value())
        end_recording(app);
    else
        start_new_recording(app);
}

void on_recording_failed(App& app) {
    end_recording(app);
}

void enter_squelch(App& app) {
    const std::string text(trim_white_space(gui::get_text(app.squelch_box)));
    const std::optional<std::uint32_t> level = whole_number(text);
    // 41 is refused here, where set_squelch_level would lower it to 40. The box goes back to the
    // level still in force.
    if (!level || *level > 40) {
        gui::set_text(app.squelch_box, std::to_string(app.radio_shared->squelch.load()));
        announce(app, "Type a squelch from 0 (off) to 40.");
        return;
    }
    set_squelch_level(app, *level);
    announce(app, *level == 0 ? std::string("Squelch off") : "Squelch " + std::to_string(*level));
}

void step_squelch(App& app, StepDirection direction) {
    const std::uint32_t level = app.radio_shared->squelch.load();
    // The ends hold: 40 up stays 40 and 0 down stays 0, with 0 tested first because the unsigned
    // level would wrap.
    const std::uint32_t next =
        direction == StepDirection::Up ? std::min<std::uint32_t>(level + 1, 40) : (level == 0 ? 0 : level - 1);
    set_squelch_level(app, next);
    // Other steps show only in the squelch box.
    if (next == 0) announce(app, "Squelch off");
}

void open_recordings_folder(App& app) {
    make_and_open_folder(app, recordings_folder());
}

namespace {
std::function<void(const std::filesystem::path&)>& folder_opener() {
    // Made on first use and shared by the setter and make_and_open_folder; it is empty until a
    // function is set.
    static std::function<void(const std::filesystem::path&)> opener;
    return opener;
}
}  // namespace

namespace folder_testing {
void set_folder_opener(std::function<void(const std::filesystem::path&)> opener) {
    folder_opener() = std::move(opener);
}
}  // namespace folder_testing

void make_and_open_folder(App& app, const std::filesystem::path& folder) {
    std::error_code ec;
    // With ec given, a failure is not thrown, and the opening is still tried.
    std::filesystem::create_directories(folder, ec);
    if (folder_opener()) {
        folder_opener()(folder);
        return;
    }
    const std::wstring path = gui::wide(path_to_utf8(folder));
    ShellExecuteW(app.main_window.handle(), L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void show_about(App& app) {
    counted_message_box(app, app.main_window.handle(), about_text, "About", MB_OK | MB_ICONINFORMATION);
}

}  // namespace bw
