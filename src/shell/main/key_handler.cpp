/*
 * Turns the key messages of the main window's controls into commands. A handler bound to each
 * control looks a key-down up by Ctrl, Shift and the control's kind and runs it as a shortcut; Alt
 * keys move the focus or a row of the presets list; the character a key-down leaves behind is
 * passed on, dropped or used for type-ahead. Media keys reach the main window as hot keys and run
 * a smaller set of commands. The handlers hold the App weakly and lock it for one message, so a
 * message that comes after the App is gone is left alone. The automatic start of the radio is
 * decided here too, from marks gathered out of the App.
 */
#include "src/shell/main/key_handler.h"

#include "src/listening/pagers_ui.h"
#include "src/listening/talkgroups_ui.h"
#include "src/sky/talking_ui.h"
#include "src/presets/banks_ui.h"
#include "src/presets/ranges_ui.h"
#include "src/presets/scan_ui.h"
#include "src/shell/info_ui.h"
#include "src/shell/log_ui.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/main/recording.h"
#include "src/shell/main/sound_card_window.h"
#include "src/shell/main/status_line.h"
#include "src/shell/status.h"
#include "src/sticks/jobs_ui.h"
#include "src/sticks/radios_ui.h"
#include "src/weather/weather_ui.h"

namespace bw {
namespace {

// The high bit of GetKeyState is set while the key is down; the low bit is the toggle state and is
// masked off. The answer belongs to the message being handled, not to the present moment, so a
// Ctrl let go before a slow handler runs still counts for its key.
bool key_down(int virtual_key) {
    return (GetKeyState(virtual_key) & 0x8000) != 0;
}

// The null after the switch stands for a target that has no case here.
HWND control_of(const App& app, AccessTarget target) {
    switch (target) {
        case AccessTarget::FrequencyBox:
            return app.frequency_box;
        case AccessTarget::SignalBox:
            return app.signal_box;
        case AccessTarget::PresetsList:
            return app.presets_list;
        case AccessTarget::InfoBox:
            return app.info_box;
        case AccessTarget::SquelchBox:
            return app.squelch_box;
        case AccessTarget::StatusBox:
            return app.status_box;
    }
    return nullptr;
}

}  // namespace

// The decoder table is searched first and the first matching row ends the search, so a command
// that had both a row and a case below would never reach its case. A row's open is called without
// a test and must be set. A row that leaves its shortcut at the default holds the enum's zero
// value and would match the command with that value.
void run_shortcut(const AppRef& ref, Shortcut shortcut) {
    App& app = *ref;
    for (const JobWindowKind& row : decoder_table()) {
        if (row.shortcut != shortcut.command) continue;
        row.open(ref);
        return;
    }
    switch (shortcut.command) {
        case ShortcutCommand::TuneTypedFrequency:
            tune_typed_frequency(app);
            break;
        case ShortcutCommand::EnterSquelch:
            enter_squelch(app);
            break;
        case ShortcutCommand::StartOrStopRadio:
            start_or_stop_radio(app);
            break;
        case ShortcutCommand::VolumeUp:
            change_volume(app, VolumeDirection::Up);
            break;
        case ShortcutCommand::VolumeDown:
            change_volume(app, VolumeDirection::Down);
            break;
        case ShortcutCommand::PreviousBand:
            go_to_band(app, previous_band(app.band.get()));
            break;
        case ShortcutCommand::NextBand:
            go_to_band(app, next_band(app.band.get()));
            break;
        case ShortcutCommand::SquelchUp:
            step_squelch(app, StepDirection::Up);
            break;
        case ShortcutCommand::SquelchDown:
            step_squelch(app, StepDirection::Down);
            break;
        case ShortcutCommand::ChannelUp:
            step_channel(app, StepDirection::Up);
            break;
        case ShortcutCommand::ChannelDown:
            step_channel(app, StepDirection::Down);
            break;
        case ShortcutCommand::OpenManual:
            shell_open(app);
            break;
        case ShortcutCommand::NextMode:
            set_mode(app, next_mode(app.mode.get()));
            break;
        case ShortcutCommand::ToggleMute:
            toggle_mute(app);
            break;
        case ShortcutCommand::ToggleSpeakMorse:
            toggle_speak_morse(app);
            break;
        case ShortcutCommand::ToggleRecording:
            toggle_recording(app);
            break;
        case ShortcutCommand::OpenRecordingsFolder:
            open_recordings_folder(app);
            break;
        case ShortcutCommand::SpeakSignal:
            speak_signal(app);
            break;
        case ShortcutCommand::ToggleSignalTone:
            toggle_signal_tone(app);
            break;
        case ShortcutCommand::SpeakInfoField:
            speak_info_field(app);
            break;
        case ShortcutCommand::ChooseSoundCardWindow:
            choose_sound_card_window(app);
            break;
        case ShortcutCommand::OpenRadiosWindow:
            open_radios_window(app);
            break;
        // True scans up and false down, as the media keys pass it too.
        case ShortcutCommand::ScanUp:
            scan_step(app, true);
            break;
        case ShortcutCommand::ScanDown:
            scan_step(app, false);
            break;
        case ShortcutCommand::ToggleSkip:
            toggle_skip(app);
            break;
        case ShortcutCommand::OpenLastHeardWindow:
            open_last_heard_window(app);
            break;
        case ShortcutCommand::GoBackFromWeatherAlert:
            go_back_from_weather_alert(app);
            break;
        case ShortcutCommand::OpenScanRangesWindow:
            open_scan_ranges_window(app);
            break;
        case ShortcutCommand::ClosePlanesAndAcars:
            close_planes_and_acars(ref);
            break;
        case ShortcutCommand::ShowBanks:
            show_banks(app);
            break;
        case ShortcutCommand::ActivatePresetsRow:
            activate_presets_row(ref);
            break;
        case ShortcutCommand::DeletePresetOrBank:
            delete_preset_or_bank(app);
            break;
        case ShortcutCommand::RenamePresetOrBank:
            rename_preset_or_bank(ref);
            break;
        case ShortcutCommand::ScanSelectedBank:
            scan_selected_bank(app);
            break;
        case ShortcutCommand::OpenScanBanksDialog:
            open_scan_banks_dialog(ref);
            break;
        // The shortcut's quick_preset is read for this command and for the save below; the other
        // commands ignore it.
        case ShortcutCommand::RecallQuickPreset:
            recall_quick_preset(app, shortcut.quick_preset);
            break;
        case ShortcutCommand::SaveQuickPreset:
            save_quick_preset(ref, shortcut.quick_preset);
            break;
        case ShortcutCommand::OpenAddPresetDialog:
            open_add_preset_dialog(ref);
            break;
        case ShortcutCommand::MarkLastCallGarbled:
            mark_last_call_garbled(app);
            break;
        case ShortcutCommand::ToggleTalkgroupFollowing:
            toggle_talkgroup_following(app);
            break;
        case ShortcutCommand::ToggleTalkgroupSpeaking:
            toggle_talkgroup_speaking(app);
            break;
        case ShortcutCommand::OpenCallsFolder:
            open_calls_folder(app);
            break;
        case ShortcutCommand::ToggleIgnorePlayingTalkgroup:
            toggle_ignore_playing_talkgroup(app);
            break;
        case ShortcutCommand::OpenTalkgroupsWindow:
            open_talkgroups_window(app);
            break;
        case ShortcutCommand::NameLastHeard:
            name_last_heard(ref);
            break;
        case ShortcutCommand::OpenPagesFolder:
            open_pages_folder(app);
            break;
        case ShortcutCommand::TogglePagerListening:
            toggle_pager_listening(app);
            break;
        case ShortcutCommand::SpeakWhosTalking:
            speak_whos_talking(app);
            break;
        case ShortcutCommand::AskListeningLogNote:
            ask_listening_log_note(ref);
            break;
        case ShortcutCommand::OpenListeningLog:
            open_listening_log(ref);
            break;
        default:  // a decoder window's shortcut, run from the table above
            break;
    }
}

// True means that the key had a command, even if the command then found nothing to do; false
// leaves the key to the control. Ctrl and Shift are read at the time of the call, so it must be
// called while the key's own message is being handled.
bool handle_shortcut_key(const AppRef& app, ControlKind kind, std::uint32_t virtual_key) {
    const auto shortcut = shortcut_for_key(virtual_key, key_down(VK_CONTROL), key_down(VK_SHIFT), kind);
    if (!shortcut) return false;
    run_shortcut(app, *shortcut);
    return true;
}

// The character is the virtual-key code of WM_SYSKEYDOWN. For letters and digits that code equals
// the upper-case character: Alt with F arrives as 0x46, which is 'F', whether or not Shift or Caps
// Lock is on.
bool focus_by_access_key(App& app, std::uint32_t character) {
    const auto key = access_key_target(character);
    if (!key) return false;
    const HWND control = control_of(app, key->target);
    gui::focus(control);
    // With the old text selected, the first character typed replaces it.
    if (key->select_all) gui::select_all(control);
    return true;
}

// A value ends the message with that answer; nullopt leaves it to the control. The locked ref
// lives until the return, so the App can't go away while a command run from here opens or closes
// windows.
std::optional<LRESULT> control_key_handler(const AppWeak& weak, ControlKind kind, HWND control, UINT message,
                                           WPARAM wparam, LPARAM lparam) {
    const AppRef app = weak.lock();
    if (!app) return std::nullopt;
    switch (message) {
        case WM_SETFOCUS:
            // A status text that was left waiting is written as the focus arrives, so that what is
            // read in the box is current. The flag is cleared before the refresh, so a new
            // deferral made during it would not be lost. The message still goes on, since the
            // control needs it to take the focus.
            if (control == app->status_box && app->deferred_status.get()) {
                app->deferred_status.set(false);
                refresh_status(*app);
            }
            return std::nullopt;
        case WM_GETDLGCODE:
            // The dialog code tells the dialog which keys the control wants for itself. The system
            // passes the key message it is asking about in lparam, or null for a general question,
            // which is how Enter and Escape can get an answer of their own.
            return static_cast<LRESULT>(dialog_code(kind, gui::asks_about_enter_or_escape(lparam)));
        case WM_CONTEXTMENU:
            // The other controls keep their own menu, such as the Cut, Copy and Paste of an edit
            // box. The message comes for the right mouse button and also for Shift+F10 and the
            // menu key.
            if (kind != ControlKind::PresetsList) return std::nullopt;
            show_presets_context_menu(*app);
            return 0;
        case WM_KEYDOWN:
            // In the usual message loop the key's WM_CHAR is already queued when this runs, so
            // taking the key here doesn't take its character; the WM_CHAR case below has to deal
            // with that.
            if (handle_shortcut_key(app, kind, static_cast<std::uint32_t>(wparam))) return 0;
            return std::nullopt;
        case WM_SYSKEYDOWN:
            // Alt+Up passes true and Alt+Down false. The arrows are tried before the access keys,
            // and in the other controls they go on to the access key search.
            if (kind == ControlKind::PresetsList && (wparam == VK_UP || wparam == VK_DOWN)) {
                move_preset_or_bank(*app, wparam == VK_UP);
                return 0;
            }
            if (focus_by_access_key(*app, static_cast<std::uint32_t>(wparam))) {
                // Alt with a letter also leaves a WM_SYSCHAR, and the system beeps when no menu
                // answers to it. It was posted to the control that got the key, so that control is
                // named here and not the one that has the focus now.
                gui::drop_system_character(control);
                return 0;
            }
            return std::nullopt;
        case WM_CHAR: {
            // A running scan is part of the choice, because a character can then mean stopping the
            // scan.
            const CharAction action =
                char_action(static_cast<std::uint32_t>(wparam), key_down(VK_CONTROL), kind, scan_running(*app));
            // Every other action ends with 0, so the control never sees the character. For
            // type-ahead this matters as well: the list's own search by letter would otherwise
            // move the selection a second time.
            if (action == CharAction::Pass) return std::nullopt;
            if (action == CharAction::StopScanAndDrop) stop_scan(*app);
            if (action == CharAction::TypeAhead) presets_type_ahead(*app, static_cast<char32_t>(wparam));
            return 0;
        }
        default:
            return std::nullopt;
    }
}

// The system sends WM_HOTKEY whichever program is in front, with the hot key's id in wparam. An id
// that maps to none of the three commands runs nothing, but the message still counts as taken.
std::optional<LRESULT> media_key_handler(const AppWeak& weak, UINT message, WPARAM wparam) {
    if (message != WM_HOTKEY) return std::nullopt;
    const AppRef app = weak.lock();
    if (!app) return std::nullopt;
    const auto command = media_key_command(static_cast<std::uint64_t>(wparam));
    if (command == MediaCommand::ScanUp) scan_step(*app, true);
    if (command == MediaCommand::ScanDown) scan_step(*app, false);
    if (command == MediaCommand::ToggleMute) toggle_mute(*app);
    return 0;
}

// Copies the state into a plain record and leaves the decision to automatic_start_due. When the
// start isn't due the pending mark stays as it is, so a later call can try again.
void try_automatic_start(App& app) {
    AutoStartMarks marks;
    marks.auto_start_pending = app.auto_start_pending.get();
    marks.updates_start_pending = app.updates_start_pending.get();
    marks.updates_mode = app.updates_mode.get();
    marks.updated_from_recorded = app.updated_from.borrow()->has_value();
    marks.startup_in_progress = app.startup_in_progress.get();
    marks.child_window_open = any_child_window_open(app);
    marks.stick_window_open = stick_window_open(app);
    marks.driver_install_running = app.driver_install_running.get();
    if (!automatic_start_due(marks)) return;
    // Cleared before the start, so a call made while the radio is starting finds nothing pending,
    // and a start that fails isn't repeated automatically.
    app.auto_start_pending.set(false);
    start_radio(app);
}

// A control whose binding fails is left out, so the result can be shorter than the table and an
// index in it doesn't stand for a certain control. The caller keeps the bindings for as long as
// the keys are to work.
std::vector<gui::Binding> bind_control_handlers(const AppRef& app) {
    // The three read-only boxes share one kind, which is why the handler tells the status box
    // apart by its window handle.
    const std::pair<HWND, ControlKind> controls[] = {
        {app->frequency_box, ControlKind::FrequencyBox}, {app->presets_list, ControlKind::PresetsList},
        {app->squelch_box, ControlKind::SquelchBox},     {app->signal_box, ControlKind::ReadOnlyBox},
        {app->status_box, ControlKind::ReadOnlyBox},     {app->info_box, ControlKind::ReadOnlyBox},
    };
    std::vector<gui::Binding> bindings;
    // A strong ref in the handlers would keep the App alive for as long as the bindings last.
    const AppWeak weak = app;
    for (const auto& [control, kind] : controls) {
        auto binding = gui::bind_raw(control, control_keys_id, [weak, kind](HWND h, UINT m, WPARAM w, LPARAM l) {
            return control_key_handler(weak, kind, h, m, w, l);
        });
        if (binding) bindings.push_back(std::move(*binding));
    }
    return bindings;
}

// WM_HOTKEY goes to a window and not to the control with the focus, so the main window itself is
// bound. None when the binding fails.
std::optional<gui::Binding> bind_media_key_handler(const AppRef& app) {
    const AppWeak weak = app;
    auto binding = gui::bind_raw(app->main_window.handle(), media_keys_id,
                                 [weak](HWND, UINT m, WPARAM w, LPARAM) { return media_key_handler(weak, m, w); });
    if (!binding) return std::nullopt;
    return std::move(*binding);
}

}  // namespace bw
