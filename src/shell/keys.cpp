/*
 * Turns key codes, characters and start-up marks into decisions, without window calls and without
 * state kept between calls. One key press can pass through several of these functions: dialog_code
 * claims it from the dialog manager, shortcut_for_key looks for a command, and char_action deals
 * with the character Windows makes from the same press. The last two have to agree: a Ctrl+letter
 * added to letter_rows also needs its control character dropped in char_action, or the box
 * receives it after the command has run.
 */
#include "src/shell/keys.h"

namespace bw {

namespace {

// Windows virtual-key codes.
constexpr std::uint32_t vk_back = 0x08, vk_return = 0x0D, vk_space = 0x20, vk_prior = 0x21, vk_next = 0x22,
                        vk_up = 0x26, vk_down = 0x28, vk_delete = 0x2E, vk_f1 = 0x70, vk_f2 = 0x71, vk_f5 = 0x74,
                        vk_f8 = 0x77;

using C = ShortcutCommand;

// A number of 0 means that the command carries no quick preset.
std::optional<Shortcut> take(C command, std::uint8_t number = 0) {
    return Shortcut{command, number};
}

// Ctrl and Ctrl+Shift with a letter; none: not taken.
struct LetterRow {
    char letter;
    std::optional<C> ctrl;
    std::optional<C> ctrl_shift;
};

// Capital letters equal their virtual-key codes, so the rows compare directly with the key. C, V,
// X and Z have no row and A has no Ctrl command, which leaves select all, copy, paste, cut and
// undo to the boxes.
constexpr LetterRow letter_rows[] = {
    {'A', std::nullopt, C::OpenAprsWindow},
    {'B', C::MarkLastCallGarbled, C::OpenBalloonsWindow},
    {'D', C::NextMode, C::AskListeningLogNote},
    {'E', C::GoBackFromWeatherAlert, C::OpenScanRangesWindow},
    {'F', C::ToggleTalkgroupFollowing, C::OpenFt8Window},
    {'G', C::ToggleTalkgroupSpeaking, C::OpenCallsFolder},
    {'I', C::ToggleIgnorePlayingTalkgroup, C::OpenTalkgroupsWindow},
    {'J', C::OpenPlanesWindow, C::OpenAcarsWindow},
    {'K', C::ToggleSkip, C::OpenTalkingPlanesWindow},
    {'L', C::OpenLastHeardWindow, C::OpenListeningLog},
    {'M', C::ToggleMute, C::ToggleSpeakMorse},
    {'N', C::NameLastHeard, C::OpenPagesFolder},
    {'O', C::ChooseSoundCardWindow, C::OpenRadiosWindow},
    {'P', C::OpenAddPresetDialog, C::OpenWsprWindow},
    {'R', C::ToggleRecording, C::OpenRecordingsFolder},
    {'S', C::SpeakSignal, C::ToggleSignalTone},
    {'T', C::SpeakInfoField, C::TogglePagerListening},
    {'U', std::nullopt, C::OpenIssWindow},
    {'W', C::SpeakWhosTalking, C::OpenSensorsWindow},
};

// Unicode ends at 0x10FFFF, and 0xD800 to 0xDFFF are the halves of UTF-16 pairs, which are no
// characters by themselves.
bool is_valid_character(std::uint32_t c) {
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

}  // namespace

// Keys named in the switch return from it or reach the default, so digits and letters are looked
// at only afterwards. Shift matters just for F5, F8, digits and letters; Shift+Page Up still gives
// VolumeUp.
std::optional<Shortcut> shortcut_for_key(std::uint32_t key, bool ctrl, bool shift, ControlKind kind) {
    const bool freq = kind == ControlKind::FrequencyBox;
    const bool squelch = kind == ControlKind::SquelchBox;
    const bool list = kind == ControlKind::PresetsList;
    switch (key) {
        case vk_back:
            if (list) return take(C::ShowBanks);
            return std::nullopt;
        case vk_return:
            if (freq) return take(C::TuneTypedFrequency);
            if (squelch) return take(C::EnterSquelch);
            if (list) return take(C::ActivatePresetsRow);
            return std::nullopt;
        case vk_space:
            if (ctrl) return take(C::StartOrStopRadio);
            return std::nullopt;
        case vk_prior:
            return take(ctrl ? C::PreviousBand : C::VolumeUp);
        case vk_next:
            return take(ctrl ? C::NextBand : C::VolumeDown);
        case vk_up:
            // The squelch box is tested before Ctrl, so Ctrl+Up there still raises the squelch,
            // while in the frequency box it starts a scan upwards.
            if (squelch) return take(C::SquelchUp);
            if (freq) return take(ctrl ? C::ScanUp : C::ChannelUp);
            return std::nullopt;
        case vk_down:
            if (squelch) return take(C::SquelchDown);
            if (freq) return take(ctrl ? C::ScanDown : C::ChannelDown);
            return std::nullopt;
        case vk_delete:
            if (list) return take(C::DeletePresetOrBank);
            return std::nullopt;
        case vk_f1:
            return take(C::OpenManual);
        case vk_f2:
            if (list) return take(C::RenamePresetOrBank);
            return std::nullopt;
        case vk_f5:
            if (ctrl) return std::nullopt;
            return take(shift ? C::OpenScanBanksDialog : C::ScanSelectedBank);
        case vk_f8:
            if (ctrl || shift) return std::nullopt;
            return take(C::ClosePlanesAndAcars);
        default:
            break;
    }
    if (key >= '0' && key <= '9') {
        if (!ctrl) return std::nullopt;
        // The 0 key stands for the tenth preset: Ctrl+0 recalls 10, and Ctrl+Shift+3 saves 3.
        const auto number = static_cast<std::uint8_t>(key == '0' ? 10 : key - '0');
        return take(shift ? C::SaveQuickPreset : C::RecallQuickPreset, number);
    }
    if (key >= 'A' && key <= 'Z') {
        if (!ctrl) return std::nullopt;
        for (const LetterRow& row : letter_rows) {
            if (static_cast<std::uint32_t>(row.letter) != key) continue;
            // Shift picks the other column and doesn't fall back to the plain Ctrl command. An
            // empty cell, as for Ctrl+A, leaves the key to the control.
            const std::optional<C> command = shift ? row.ctrl_shift : row.ctrl;
            if (command) return take(*command);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The tests run from special to general: characters dropped for all kinds of control first, then
// the list's own rules, then the text boxes.
CharAction char_action(std::uint32_t c, bool ctrl, ControlKind kind, bool scan_running) {
    const bool list = kind == ControlKind::PresetsList;
    // Ctrl+K, Ctrl+L, Ctrl+U.
    if (c == 0x0B || c == 0x0C || c == 0x15) return CharAction::Drop;
    // Backspace and Tab (also Ctrl+H and Ctrl+I).
    if (c == 0x08 || c == 0x09) {
        // Backspace and Ctrl+H share one character, as do Tab and Ctrl+I, so only the Ctrl state
        // tells them apart. In the list a plain Backspace is dropped too, because the key already
        // gave ShowBanks.
        if (ctrl || list) return CharAction::Drop;
        return CharAction::Pass;
    }
    // Escape is dropped with no scan running as well, so it doesn't reach the control.
    if (c == 0x1B) return scan_running ? CharAction::StopScanAndDrop : CharAction::Drop;
    if (list) {
        // Ctrl+Space has already started or stopped the radio; a plain space remains the list's
        // own.
        if (c == 0x20) return ctrl ? CharAction::Drop : CharAction::Pass;
        // 0x7F is what Ctrl+Backspace makes after the list took Backspace; it is no letter to search for.
        if (c == 0x7F) return CharAction::Drop;
        // A lone surrogate such as 0xD83D is dropped, so the type-ahead receives whole characters
        // only.
        if (c >= 0x21) return is_valid_character(c) ? CharAction::TypeAhead : CharAction::Drop;
        return CharAction::Drop;
    }
    if (c > 0x20) return CharAction::Pass;
    if (c == 0x20) return ctrl ? CharAction::Drop : CharAction::Pass;
    switch (c) {
        // The characters of Ctrl+B, D, E, F, G, J, M (and Enter), N, O, P, R, S, T and W, whose
        // keys are shortcuts; Ctrl+A, C, V, X and Z still reach the box.
        case 0x02:
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x07:
        case 0x0A:
        case 0x0D:
        case 0x0E:
        case 0x0F:
        case 0x10:
        case 0x12:
        case 0x13:
        case 0x14:
        case 0x17:
            return CharAction::Drop;
        default:
            return CharAction::Pass;
    }
}

// The boxes get 0x89, which is 0x80 + 0x08 + 0x01; the list has no text to select and so leaves
// out 0x08. For Enter and Escape these become 0x8D and 0x85. Other keys don't get the 0x04 bit, so
// Tab is left to the dialog manager.
std::uint32_t dialog_code(ControlKind kind, bool enter_or_escape) {
    // DLGC_WANTARROWS 0x01, DLGC_WANTALLKEYS 0x04, DLGC_HASSETSEL 0x08, DLGC_WANTCHARS 0x80.
    const std::uint32_t code = kind == ControlKind::PresetsList ? 0x81 : 0x89;
    return enter_or_escape ? code | 0x04 : code;
}

// Capitals are folded first, so Shift or Caps Lock makes no difference. The letters have to match
// the ampersands in the labels. Only the two boxes the user types in have their text selected.
std::optional<AccessKey> access_key_target(std::uint32_t c) {
    if (!is_valid_character(c)) return std::nullopt;
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    switch (c) {
        case 'f':
            return AccessKey{AccessTarget::FrequencyBox, true};
        case 'g':
            return AccessKey{AccessTarget::SignalBox, false};
        case 'l':
            return AccessKey{AccessTarget::PresetsList, false};
        case 'o':
            return AccessKey{AccessTarget::InfoBox, false};
        case 'q':
            return AccessKey{AccessTarget::SquelchBox, true};
        case 't':
            return AccessKey{AccessTarget::StatusBox, false};
        default:
            return std::nullopt;
    }
}

// The ids must be the ones the hot keys are registered under; any other id gives none.
std::optional<MediaCommand> media_key_command(std::uint64_t id) {
    switch (id) {
        case 1:
            return MediaCommand::ScanUp;
        case 2:
            return MediaCommand::ScanDown;
        case 3:
            return MediaCommand::ToggleMute;
        default:
            return std::nullopt;
    }
}

// Changes no mark, so after a false the start stays pending and the caller can ask again. The
// update marks hold it back only while updates_start_pending is set: an updates_mode of 255 blocks
// the start before that step and no longer matters after it.
bool automatic_start_due(const AutoStartMarks& m) {
    if (!m.auto_start_pending) return false;
    // Before the start-up updates step has run, the first-use question or the "What's new"
    // window may still come.
    if (m.updates_start_pending && (m.updates_mode == 255 || m.updated_from_recorded)) return false;
    return !m.startup_in_progress && !m.child_window_open && !m.stick_window_open && !m.driver_install_running;
}

}  // namespace bw
