/*
 * Checks how the main window turns keys into commands, and when the radio may start by itself. A
 * key press goes through shortcut_for_key with Ctrl, Shift and the focused control; the character
 * it makes then goes through char_action, which decides whether the control may see it. The two
 * have to agree, or a shortcut would also type into a box, and one test compares them letter by
 * letter. Most tests are tables whose row names are printed on failure. They share constants but
 * no changing state, so they can run in any order.
 */
#include "src/shell/keys.h"

#include <gtest/gtest.h>

#include <optional>

namespace bw {
namespace {

using C = ShortcutCommand;
using K = ControlKind;
constexpr K Freq = K::FrequencyBox, Squelch = K::SquelchBox, List = K::PresetsList, ReadOnly = K::ReadOnlyBox;
// The controls that the volume and letter test loops over. A new ControlKind has to be added here
// by hand to be covered by it.
constexpr K all_kinds[] = {Freq, Squelch, List, ReadOnly};

// Windows virtual keys.
constexpr std::uint32_t Back = 0x08, Enter = 0x0D, Space = 0x20, PageUp = 0x21, PageDown = 0x22, Up = 0x26, Down = 0x28,
                        Delete = 0x2E, F1 = 0x70, F2 = 0x71, F5 = 0x74, F8 = 0x77, Escape = 0x1B;

// Wraps the expected command in an optional so that it compares directly with the lookup's result.
// The number is the quick preset, 1 to 10, and stays 0 for commands that have none.
std::optional<Shortcut> cmd(C c, std::uint8_t n = 0) {
    return Shortcut{c, n};
}
// An empty result means the key is no shortcut there and is left to the control, for example
// Backspace in the frequency box.
const std::optional<Shortcut> not_taken = std::nullopt;

// One row for each rule or exception, since the same key can differ by control. Enter tunes in the
// frequency box, sets the squelch in its box, opens a row in the list and does nothing in a
// read-only box.
TEST(ShortcutKeys, TableOfCases) {
    struct Case {
        const char* name;
        std::uint32_t key;
        bool ctrl, shift;
        K kind;
        std::optional<Shortcut> expected;
    };
    // Digits and letters are given as characters because their Windows virtual key codes equal the
    // ASCII codes of '0' to '9' and 'A' to 'Z'. Modifiers matter for some keys and not for others:
    // F1 and Enter are taken even with Ctrl and Shift, while F5 has one command alone, another
    // with Shift and none with Ctrl. Ctrl+0 stands for quick preset 10, not 0.
    const Case cases[] = {
        {"Backspace shows the banks in the list", Back, false, false, List, cmd(C::ShowBanks)},
        {"Backspace edits in the frequency box", Back, false, false, Freq, not_taken},
        {"Enter tunes the typed frequency", Enter, false, false, Freq, cmd(C::TuneTypedFrequency)},
        {"Enter with Ctrl still tunes", Enter, true, true, Freq, cmd(C::TuneTypedFrequency)},
        {"Enter sets the squelch", Enter, false, false, Squelch, cmd(C::EnterSquelch)},
        {"Enter opens the list row", Enter, false, false, List, cmd(C::ActivatePresetsRow)},
        {"Enter in a read-only box does nothing", Enter, false, false, ReadOnly, not_taken},
        {"Space alone types", Space, false, false, Freq, not_taken},
        {"Ctrl+Space in the list", Space, true, false, List, cmd(C::StartOrStopRadio)},
        {"Ctrl+Shift+Space", Space, true, true, ReadOnly, cmd(C::StartOrStopRadio)},
        {"Ctrl+Page Up is the previous band", PageUp, true, false, Freq, cmd(C::PreviousBand)},
        {"Ctrl+Page Down is the next band", PageDown, true, true, List, cmd(C::NextBand)},
        {"Ctrl+Up scans up in the frequency box", Up, true, false, Freq, cmd(C::ScanUp)},
        {"Ctrl+Down scans down in the frequency box", Down, true, false, Freq, cmd(C::ScanDown)},
        {"Up steps the channel", Up, false, true, Freq, cmd(C::ChannelUp)},
        {"Down steps the channel", Down, false, false, Freq, cmd(C::ChannelDown)},
        {"Ctrl+Up in the list moves in the list", Up, true, false, List, not_taken},
        {"Down in the list moves in the list", Down, false, false, List, not_taken},
        {"Up in a read-only box", Up, false, false, ReadOnly, not_taken},
        {"Up changes the squelch", Up, false, false, Squelch, cmd(C::SquelchUp)},
        {"Ctrl+Up changes the squelch too", Up, true, false, Squelch, cmd(C::SquelchUp)},
        {"Ctrl+Shift+Down changes the squelch too", Down, true, true, Squelch, cmd(C::SquelchDown)},
        {"Delete in the list", Delete, false, false, List, cmd(C::DeletePresetOrBank)},
        {"Delete in the frequency box edits", Delete, false, false, Freq, not_taken},
        {"F1 opens the manual", F1, true, true, Squelch, cmd(C::OpenManual)},
        {"F2 renames in the list", F2, false, false, List, cmd(C::RenamePresetOrBank)},
        {"F2 elsewhere", F2, false, false, Freq, not_taken},
        {"F5 scans the bank", F5, false, false, ReadOnly, cmd(C::ScanSelectedBank)},
        {"Shift+F5 chooses banks", F5, false, true, Freq, cmd(C::OpenScanBanksDialog)},
        {"Ctrl+F5", F5, true, false, List, not_taken},
        {"Ctrl+Shift+F5", F5, true, true, List, not_taken},
        {"F8 closes planes and ACARS", F8, false, false, List, cmd(C::ClosePlanesAndAcars)},
        {"Ctrl+F8", F8, true, false, List, not_taken},
        {"Shift+F8", F8, false, true, List, not_taken},
        {"Ctrl+1 recalls quick preset 1", '1', true, false, Freq, cmd(C::RecallQuickPreset, 1)},
        {"Ctrl+9 recalls quick preset 9", '9', true, false, List, cmd(C::RecallQuickPreset, 9)},
        {"Ctrl+0 recalls quick preset 10", '0', true, false, Freq, cmd(C::RecallQuickPreset, 10)},
        {"Ctrl+Shift+0 saves quick preset 10", '0', true, true, ReadOnly, cmd(C::SaveQuickPreset, 10)},
        {"A digit alone types", '5', false, false, Freq, not_taken},
        {"Ctrl+A belongs to the box", 'A', true, false, Freq, not_taken},
        {"Ctrl+Shift+A opens APRS", 'A', true, true, Freq, cmd(C::OpenAprsWindow)},
        {"Ctrl+B marks the call garbled", 'B', true, false, Squelch, cmd(C::MarkLastCallGarbled)},
        {"Ctrl+D steps the mode", 'D', true, false, List, cmd(C::NextMode)},
        {"Ctrl+Shift+D logs a note", 'D', true, true, List, cmd(C::AskListeningLogNote)},
        {"Ctrl+J opens planes", 'J', true, false, ReadOnly, cmd(C::OpenPlanesWindow)},
        {"Ctrl+Shift+J opens ACARS", 'J', true, true, ReadOnly, cmd(C::OpenAcarsWindow)},
        {"Ctrl+M mutes", 'M', true, false, Freq, cmd(C::ToggleMute)},
        {"Ctrl+N names the last heard", 'N', true, false, Freq, cmd(C::NameLastHeard)},
        {"Ctrl+Shift+O opens the Radios window", 'O', true, true, Freq, cmd(C::OpenRadiosWindow)},
        {"Ctrl+Shift+S is the signal tone", 'S', true, true, Freq, cmd(C::ToggleSignalTone)},
        {"Ctrl+U", 'U', true, false, Freq, not_taken},
        {"Ctrl+Shift+U opens the space station", 'U', true, true, Freq, cmd(C::OpenIssWindow)},
        {"Ctrl+Shift+W opens sensors", 'W', true, true, Freq, cmd(C::OpenSensorsWindow)},
        {"Ctrl+C belongs to the box", 'C', true, false, Freq, not_taken},
        {"Ctrl+Shift+C", 'C', true, true, Freq, not_taken},
        {"a letter without Ctrl types", 'M', false, false, Freq, not_taken},
        {"Shift with a letter types", 'M', false, true, List, not_taken},
        {"Escape is not a shortcut", Escape, false, false, Freq, not_taken},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shortcut_for_key(c.key, c.ctrl, c.shift, c.kind), c.expected) << c.name;
    }
}

// These shortcuts must not depend on the focus. The Page Down line also holds Shift, which must
// make no difference to the volume.
TEST(ShortcutKeys, VolumeAndLetterShortcutsWorkOnEveryControl) {
    for (K kind : all_kinds) {
        EXPECT_EQ(shortcut_for_key(PageUp, false, false, kind), cmd(C::VolumeUp));
        EXPECT_EQ(shortcut_for_key(PageDown, false, true, kind), cmd(C::VolumeDown));
        EXPECT_EQ(shortcut_for_key('R', true, false, kind), cmd(C::ToggleRecording));
        EXPECT_EQ(shortcut_for_key('T', true, true, kind), cmd(C::TogglePagerListening));
    }
}

TEST(ShortcutKeys, EveryLetterWithCtrlOrCtrlShift) {
    // The letters the table names with Ctrl, and those with Ctrl+Shift; the rest are not taken.
    const char* ctrl_letters = "BDEFGIJKLMNOPRSTW";
    // Differs from the string above by A and U, which are taken with Ctrl+Shift but not with Ctrl
    // alone. A new letter shortcut must be added to the matching string, or this test fails.
    const char* ctrl_shift_letters = "ABDEFGIJKLMNOPRSTUW";
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // Tests both ways: a listed letter must give a command and an unlisted one must not. Which
        // command it gives is left to the table test.
        const bool with_ctrl = std::string_view(ctrl_letters).find(letter) != std::string_view::npos;
        const bool with_both = std::string_view(ctrl_shift_letters).find(letter) != std::string_view::npos;
        EXPECT_EQ(shortcut_for_key(letter, true, false, Freq).has_value(), with_ctrl) << letter;
        EXPECT_EQ(shortcut_for_key(letter, true, true, Freq).has_value(), with_both) << letter;
    }
}

// The second step, after the key itself: Drop keeps a character from the control, Pass lets it
// through, and TypeAhead uses it to search the list.
TEST(CharacterDrops, TableOfCases) {
    using A = CharAction;
    struct Case {
        const char* name;
        std::uint32_t c;
        bool ctrl;
        K kind;
        bool scanning;
        A expected;
    };
    const Case cases[] = {
        {"Ctrl+K", 0x0B, true, Freq, false, A::Drop},
        {"Ctrl+L in the list", 0x0C, true, List, false, A::Drop},
        {"Ctrl+U in a read-only box", 0x15, true, ReadOnly, false, A::Drop},
        {"Backspace edits", 0x08, false, Freq, false, A::Pass},
        {"Ctrl+Backspace", 0x08, true, Freq, false, A::Drop},
        {"Backspace in the list", 0x08, false, List, false, A::Drop},
        {"Tab in the squelch box", 0x09, false, Squelch, false, A::Pass},
        {"Ctrl+I makes a tab", 0x09, true, Squelch, false, A::Drop},
        {"Escape while scanning", 0x1B, false, Freq, true, A::StopScanAndDrop},
        {"Escape in the list while scanning", 0x1B, false, List, true, A::StopScanAndDrop},
        {"Escape with no scan: dropped, no beep", 0x1B, false, Freq, false, A::Drop},
        {"a letter in the list goes to type-ahead", 'k', false, List, false, A::TypeAhead},
        {"an accented letter in the list", 0xE9, false, List, false, A::TypeAhead},
        {"a surrogate in the list", 0xD800, false, List, false, A::Drop},
        {"Ctrl+Backspace's character in the list", 0x7F, true, List, false, A::Drop},
        {"a control character in the list", 0x01, true, List, false, A::Drop},
        {"Space in the list", 0x20, false, List, false, A::Pass},
        {"Ctrl+Space in the list", 0x20, true, List, false, A::Drop},
        {"typing in the frequency box", '1', false, Freq, false, A::Pass},
        {"Space types", 0x20, false, Freq, false, A::Pass},
        {"Ctrl+Space in a box", 0x20, true, Freq, false, A::Drop},
        {"Enter", 0x0D, false, Freq, false, A::Drop},
        {"Ctrl+M", 0x0D, true, ReadOnly, false, A::Drop},
        {"Ctrl+B", 0x02, true, Freq, false, A::Drop},
        {"Ctrl+F", 0x06, true, Squelch, false, A::Drop},
        {"Ctrl+J", 0x0A, true, Freq, false, A::Drop},
        {"Ctrl+A selects in the box", 0x01, true, Freq, false, A::Pass},
        {"Ctrl+C copies", 0x03, true, ReadOnly, false, A::Pass},
        {"Ctrl+V pastes", 0x16, true, Freq, false, A::Pass},
        {"Ctrl+X cuts", 0x18, true, Freq, false, A::Pass},
        {"Ctrl+Z undoes", 0x1A, true, Squelch, false, A::Pass},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(char_action(c.c, c.ctrl, c.kind, c.scanning), c.expected) << c.name;
    }
}

TEST(CharacterDrops, EveryCharacterOfATakenCtrlLetterIsDroppedInTheBoxes) {
    // Ctrl with a letter makes the character letter - 0x40. When the table takes Ctrl+letter,
    // the box must not also see its character.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // Letters that are not shortcuts are skipped, since their characters may pass; Ctrl+C, for
        // example, has to reach the box to copy.
        if (!shortcut_for_key(letter, true, false, Freq)) continue;
        // For 'B' this gives 0x42 - 0x40 = 0x02, the character that Ctrl+B sends.
        const std::uint32_t c = static_cast<std::uint32_t>(letter - 0x40);
        // The presets list is left out because this rule is about boxes that would edit their
        // text; the table above has the list's own rows.
        for (K kind : {Freq, Squelch, ReadOnly}) {
            EXPECT_NE(char_action(c, true, kind, false), CharAction::Pass) << "Ctrl+" << letter;
        }
    }
}

TEST(MainWindowKeys, DialogCodesAccessKeysAndMediaKeys) {
    // The codes are built from parts. The list has 0x81, the two boxes tried here add 0x08, and
    // true as the second argument adds 0x04, so a read-only box with true gives 0x81 + 0x08 + 0x04
    // = 0x8D.
    EXPECT_EQ(dialog_code(List, false), 0x81u);
    EXPECT_EQ(dialog_code(List, true), 0x85u);
    EXPECT_EQ(dialog_code(Freq, false), 0x89u);
    EXPECT_EQ(dialog_code(ReadOnly, true), 0x8Du);

    using T = AccessTarget;
    struct Case {
        std::uint32_t c;
        std::optional<AccessKey> expected;
    };
    // Capital and small letters must both work, as the two rows for F show. The last two rows are
    // not characters at all, a lone surrogate and a value above the Unicode limit of 0x10FFFF, and
    // must give no target.
    const Case keys[] = {
        {'F', AccessKey{T::FrequencyBox, true}},
        {'f', AccessKey{T::FrequencyBox, true}},
        {'G', AccessKey{T::SignalBox, false}},
        {'L', AccessKey{T::PresetsList, false}},
        {'O', AccessKey{T::InfoBox, false}},
        {'Q', AccessKey{T::SquelchBox, true}},
        {'t', AccessKey{T::StatusBox, false}},
        {'R', std::nullopt},  // Alt+R opens the Radio menu
        {0xDC00, std::nullopt},
        {0x110000, std::nullopt},
    };
    for (const Case& k : keys) EXPECT_EQ(access_key_target(k.c), k.expected) << k.c;

    EXPECT_EQ(media_key_command(1), MediaCommand::ScanUp);
    EXPECT_EQ(media_key_command(2), MediaCommand::ScanDown);
    EXPECT_EQ(media_key_command(3), MediaCommand::ToggleMute);
    // 0 and 4 lie just outside the three known values and must give no command.
    EXPECT_EQ(media_key_command(0), std::nullopt);
    EXPECT_EQ(media_key_command(4), std::nullopt);
}

// Starts from marks for which the automatic start is due, then changes them case by case to find
// what holds it back.
TEST(AutomaticStart, WaitsForEveryMark) {
    AutoStartMarks ready;
    ready.auto_start_pending = true;
    ready.updates_start_pending = false;
    EXPECT_TRUE(automatic_start_due(ready));

    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything and work
        // on the marks they are given.
        void (*change)(AutoStartMarks&);
        bool due;
    };
    // A pending updates step holds the start back while no mode is chosen, and also with mode 1
    // when an update is recorded. With mode 0 chosen and no update recorded the start may go
    // ahead. A recorded update alone does not matter once the step has run.
    const Case cases[] = {
        {"not pending", [](AutoStartMarks& m) { m.auto_start_pending = false; }, false},
        {"updates step to come, no mode chosen", [](AutoStartMarks& m) { m.updates_start_pending = true; }, false},
        {"updates step to come after an update",
         [](AutoStartMarks& m) {
             m.updates_start_pending = true;
             m.updates_mode = 1;
             m.updated_from_recorded = true;
         },
         false},
        {"updates step to come, mode chosen",
         [](AutoStartMarks& m) {
             m.updates_start_pending = true;
             m.updates_mode = 0;
         },
         true},
        {"update recorded but the step has run", [](AutoStartMarks& m) { m.updated_from_recorded = true; }, true},
        {"start-up in progress", [](AutoStartMarks& m) { m.startup_in_progress = true; }, false},
        {"a dialog window open", [](AutoStartMarks& m) { m.child_window_open = true; }, false},
        {"a stick window open", [](AutoStartMarks& m) { m.stick_window_open = true; }, false},
        {"a driver installation runs", [](AutoStartMarks& m) { m.driver_install_running = true; }, false},
    };
    for (const Case& c : cases) {
        // Works on a copy, so that a change made for one case does not reach the next.
        AutoStartMarks m = ready;
        c.change(m);
        EXPECT_EQ(automatic_start_due(m), c.due) << c.name;
    }
}

}  // namespace
}  // namespace bw
