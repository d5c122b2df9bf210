#pragma once
// The main window's keyboard as plain decisions over key codes: the shortcut table (a virtual
// key with Ctrl, Shift and the kind of control in focus gives one command), which typed
// characters the six controls drop after a shortcut took their key, the dialog codes, the
// labels' access keys, the media-key hot keys and the rule of the radio's automatic start.
// Key codes are the Windows virtual-key and character values, taken as plain integers.
#include <cstdint>
#include <optional>

namespace bw {

// The six controls of the main window that carry the shortcut keys, by kind.
enum class ControlKind : std::uint8_t {
    FrequencyBox = 0,
    SquelchBox = 1,
    PresetsList = 2,
    ReadOnlyBox = 3,  // signal, status and info boxes
};

enum class ShortcutCommand : std::uint8_t {
    ShowBanks,
    TuneTypedFrequency,
    EnterSquelch,
    ActivatePresetsRow,
    StartOrStopRadio,
    VolumeUp,
    VolumeDown,
    PreviousBand,  // go_to_band with previous_band
    NextBand,      // go_to_band with next_band
    SquelchUp,
    SquelchDown,
    ChannelUp,
    ChannelDown,
    ScanUp,
    ScanDown,
    DeletePresetOrBank,
    OpenManual,
    RenamePresetOrBank,
    ScanSelectedBank,
    OpenScanBanksDialog,
    ClosePlanesAndAcars,
    RecallQuickPreset,  // with the number 1-10
    SaveQuickPreset,    // with the number 1-10
    OpenAprsWindow,
    MarkLastCallGarbled,
    OpenBalloonsWindow,
    NextMode,
    AskListeningLogNote,
    GoBackFromWeatherAlert,
    OpenScanRangesWindow,
    ToggleTalkgroupFollowing,
    OpenFt8Window,
    ToggleTalkgroupSpeaking,
    OpenCallsFolder,
    ToggleIgnorePlayingTalkgroup,
    OpenTalkgroupsWindow,
    OpenPlanesWindow,
    OpenAcarsWindow,
    ToggleSkip,
    OpenTalkingPlanesWindow,
    OpenLastHeardWindow,
    OpenListeningLog,
    ToggleMute,
    ToggleSpeakMorse,
    NameLastHeard,
    OpenPagesFolder,
    ChooseSoundCardWindow,
    OpenRadiosWindow,
    OpenAddPresetDialog,
    OpenWsprWindow,
    ToggleRecording,
    OpenRecordingsFolder,
    SpeakSignal,
    ToggleSignalTone,
    SpeakInfoField,
    TogglePagerListening,
    OpenIssWindow,
    SpeakWhosTalking,
    OpenSensorsWindow,
};

struct Shortcut {
    ShortcutCommand command;
    std::uint8_t quick_preset = 0;  // 1-10 for the quick-preset commands, else 0

    bool operator==(const Shortcut&) const = default;
};

// The command of a key press, or none when the key is not taken and the control's own
// processing goes on.
std::optional<Shortcut> shortcut_for_key(std::uint32_t virtual_key, bool ctrl, bool shift, ControlKind kind);

// What a control does with a WM_CHAR.
enum class CharAction : std::uint8_t {
    Pass,             // the control's own processing goes on
    Drop,             // handled: neither inserted nor beeped at
    StopScanAndDrop,  // Escape while a scan runs
    TypeAhead,        // handled: the presets list's type-ahead takes it
};
CharAction char_action(std::uint32_t character, bool ctrl, ControlKind kind, bool scan_running);

// The WM_GETDLGCODE answer; Enter and Escape key-downs (`enter_or_escape`) are kept from the
// dialog manager.
std::uint32_t dialog_code(ControlKind kind, bool enter_or_escape);

// The labels' access keys.
enum class AccessTarget : std::uint8_t { FrequencyBox, SignalBox, PresetsList, InfoBox, SquelchBox, StatusBox };
struct AccessKey {
    AccessTarget target;
    bool select_all;  // select the whole text, from 0 to its length in UTF-16 units

    bool operator==(const AccessKey&) const = default;
};
std::optional<AccessKey> access_key_target(std::uint32_t character);

// The media-key hot keys, by id: 1 next track, 2 previous track, 3 play/pause.
enum class MediaCommand : std::uint8_t { ScanUp, ScanDown, ToggleMute };
std::optional<MediaCommand> media_key_command(std::uint64_t hot_key_id);

// The marks the automatic start of the radio waits on.
struct AutoStartMarks {
    bool auto_start_pending = false;
    bool updates_start_pending = false;
    std::uint8_t updates_mode = 255;  // 255 while no mode is chosen
    bool updated_from_recorded = false;
    bool startup_in_progress = false;
    bool child_window_open = false;
    bool stick_window_open = false;
    bool driver_install_running = false;
};
// Whether the radio starts now (the caller then clears auto_start_pending and starts it).
bool automatic_start_due(const AutoStartMarks& marks);

}  // namespace bw
