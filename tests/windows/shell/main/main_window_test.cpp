/*
 * Checks the started program's main window mostly from the outside, by asking Windows for its
 * controls, menus and check marks. Most tests get a running App from the fixture and compare what
 * Windows reports with tables of expected texts, sizes and order; the last one starts the program
 * itself, so that it can choose the settings. Two small helpers turn window classes and menus into
 * strings that can be compared whole. Commands go in as the messages a user's click would cause,
 * and the tests then read the App, the menu marks and the settings file to see that all three
 * agree.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/shell/main/main_window.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using testing::ShellTest;
using testing::window_text;

// The buffer starts as zeros, so a handle Windows doesn't know gives an empty string and not
// leftover memory. Names longer than 63 characters would be cut, which the standard control
// classes are far from.
std::string class_of(HWND h) {
    wchar_t buf[64]{};
    GetClassNameW(h, buf, 64);
    return gui::narrow(buf);
}

// The texts of a menu's entries, "-" for a separator, "{text} >" for a submenu.
std::vector<std::string> entries(HMENU menu) {
    // A bad menu handle makes GetMenuItemCount return -1, so the loop never runs and the result is
    // an empty list, which then fails the comparison with the expected texts.
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // The buffer and the info are made anew for each entry, because GetMenuItemInfoW writes
        // the length of the text back into cch. Reused, a short text would leave too small a size
        // for the next one and cut it.
        wchar_t buf[256]{};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_SUBMENU;
        info.dwTypeData = buf;
        info.cch = 256;
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        // A separator still takes a place in the list, so an index into the result is also the
        // position in the menu.
        if (info.fType & MFT_SEPARATOR) {
            out.push_back("-");
            continue;
        }
        std::string text = gui::narrow(buf);
        // A submenu is known by its handle, not its text: "Alert &volume" comes out as "Alert
        // &volume >". The ampersands and the tab before a shortcut stay in, so the tests cover
        // those too.
        if (info.hSubMenu) text += " >";
        out.push_back(text);
    }
    return out;
}

using ShellMainWindow = ShellTest;

// Walks the window's children in sibling order and compares each with the next row of the table,
// so a control created in the wrong place fails even when its text and position are right.
TEST_F(ShellMainWindow, ControlsHaveTheirTextsKindsAndPlacesInTabOrder) {
    const HWND w = app->main_window.handle();
    EXPECT_EQ(window_text(w), "Brindlewick's SDR");
    const LONG style = GetWindowLongW(w, GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    RECT client{};
    GetClientRect(w, &client);
    HDC dc = GetDC(nullptr);
    // The table is written for 96 dots per inch. At 120 the scale is 1.25, so the client area of
    // 440 by 432 is expected as 550 by 540. The tolerance of one pixel throughout allows for
    // rounding.
    const double scale = GetDeviceCaps(dc, LOGPIXELSY) / 96.0;
    ReleaseDC(nullptr, dc);
    EXPECT_NEAR(client.right, 440 * scale, 1);
    EXPECT_NEAR(client.bottom, 432 * scale, 1);

    // The size comes before the place: 150, 24, 12, 14 is a control 150 wide and 24 high at 12,
    // 14. The read-only flag is compared only for Edit controls, so on labels and the list its
    // value has no effect.
    struct Row {
        HWND control;
        const char* cls;
        const char* text;
        int width, height, x, y;
        bool read_only;
    };
    const Row rows[] = {
        {app->frequency_label, "Static", "&Frequency (MHz):", 150, 24, 12, 14, false},
        // Start-up puts the tuned frequency and the status line in.
        {app->frequency_box, "Edit", "100.7", 140, 26, 170, 12, false},
        {app->presets_label, "Static", "Presets &list:", 150, 24, 12, 48, false},
        {app->presets_list, "ListBox", "Presets list", 252, 110, 170, 46, false},
        {app->squelch_label, "Static", "S&quelch:", 150, 24, 12, 168, false},
        {app->squelch_box, "Edit", "0", 60, 26, 170, 166, false},
        {app->signal_label, "Static", "Si&gnal strength:", 150, 24, 12, 202, false},
        {app->signal_box, "Edit", "0", 60, 26, 170, 200, true},
        {app->status_label, "Static", "S&tatus:", 150, 24, 12, 240, false},
        {app->status_box, "Edit", "FM broadcast, 100.7 MHz, wide FM, stopped, volume 60", 410, 26, 12, 266,
         true},
        {app->info_label, "Static", "S&ong:", 150, 24, 12, 302, false},
        {app->info_box, "Edit", "No song info from this station", 410, 26, 12, 328, true},
        {app->speech_label, "Static", "", 410, 24, 12, 366, false},
    };
    // GW_CHILD gives the first child and GW_HWNDNEXT the one after it. Keyboard navigation in the
    // dialog manner follows this same order, which is why it stands for the tab order.
    HWND expected_next = GetWindow(w, GW_CHILD);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(r.control, expected_next) << "creation order is the tab order";
        // Window class names don't depend on case, so the comparison doesn't either.
        EXPECT_STRCASEEQ(class_of(r.control).c_str(), r.cls);
        EXPECT_EQ(window_text(r.control), r.text);
        RECT rc{};
        GetWindowRect(r.control, &rc);
        // GetWindowRect answers in screen coordinates. The rectangle is passed as two points, its
        // top left and bottom right corners, and moved into the main window's client coordinates,
        // which the table uses.
        MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&rc), 2);
        EXPECT_NEAR(rc.left, r.x * scale, 1);
        EXPECT_NEAR(rc.top, r.y * scale, 1);
        EXPECT_NEAR(rc.right - rc.left, r.width * scale, 1);
        EXPECT_NEAR(rc.bottom - rc.top, r.height * scale, 1);
        const LONG cs = GetWindowLongW(r.control, GWL_STYLE);
        // Labels are passed over by Tab, while the list and the boxes are stops, the read-only
        // ones included, so the signal, status and song texts can be reached from the keyboard.
        if (class_of(r.control) == "Static") {
            EXPECT_TRUE(cs & SS_NOPREFIX) << "labels show the ampersand";
            EXPECT_FALSE(cs & WS_TABSTOP);
        } else {
            EXPECT_TRUE(cs & WS_TABSTOP);
        }
        if (class_of(r.control) == "Edit") {
            EXPECT_EQ((cs & ES_READONLY) != 0, r.read_only);
        }
        expected_next = GetWindow(r.control, GW_HWNDNEXT);
    }
}

TEST_F(ShellMainWindow, MenuBarHoldsTheNineMenusAndTheRadioMenuLacksRadiosAfterStart) {
    const HMENU bar = GetMenu(app->main_window.handle());
    EXPECT_EQ(entries(bar), (std::vector<std::string>{"&Radio >", "&Band >", "&Mode >", "&Presets >", "&Scan >",
                                                      "P&agers >", "&Digital >", "&Weather >", "&Help >"}));
    const std::vector<std::string> radio = entries(app->radio_menu.handle());
    // An assert and not an expect, because the lines below index up to 26 and would read past the
    // end of a shorter list.
    ASSERT_EQ(radio.size(), 27u);
    EXPECT_EQ(radio[0], "&Start or stop\tCtrl+Space");
    EXPECT_EQ(radio[9], "Sound &output...\tCtrl+O");
    EXPECT_EQ(radio[10], "&Record\tCtrl+R") << "the Radios item is taken out at start";
    EXPECT_EQ(radio[15], "APRS: ham radio &beacons...\tCtrl+Shift+A");
    EXPECT_EQ(radio[23], "-");
    EXPECT_EQ(radio[24], "Send to the system tray\tF9");
    EXPECT_EQ(radio[25], "Start in the system tray");
    EXPECT_EQ(radio[26], "E&xit");
    EXPECT_FALSE(app->radios_item_shown.get());
    // The tick puts it back by command, before Record, with its short text.
    ASSERT_TRUE(gui::insert_item_before(app->items.radios, app->items.record, "Ra&dios...\tCtrl+Shift+O"));
    // Inserting before Record takes over its position: index 10, where Record stood above, now
    // holds the Radios item.
    EXPECT_EQ(entries(app->radio_menu.handle())[10], "Ra&dios...\tCtrl+Shift+O");
}

// Compares whole lists, so a missing, extra or moved entry fails, as does a changed shortcut text.
// The popups aren't on the menu bar and are reached through the handles the App keeps.
TEST_F(ShellMainWindow, EveryOtherMenuHasItsEntriesInOrder) {
    struct Case {
        const char* name;
        HMENU menu;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"band", app->band_menu.handle(),
         {"FM broadcast", "AM broadcast", "Shortwave", "Aviation", "Weather radio", "Train", "Marine", "Ham 10 meters",
          "Ham 6 meters", "Ham 2 meters", "Ham 1.25 meters", "Ham 70 centimeters", "FRS", "GMRS", "MURS", "CB",
          "Public safety VHF", "Public safety UHF", "-", "&Next band\tCtrl+Page Down", "&Previous band\tCtrl+Page Up"}},
        {"mode", app->mode_menu.handle(),
         {"&AM", "&Narrow FM", "&Wide FM", "&P25 digital", "&Upper sideband (USB)", "&Lower sideband (LSB)",
          "&CW (Morse code)", "-", "Next &mode\tCtrl+D"}},
        {"presets", app->presets_menu.handle(),
         {"New &bank...", "&Add the frequency you're on\tCtrl+P", "&Rename\tF2", "&Delete\tDelete",
          "&Save as a quick preset...", "&Import presets from a file...", "Add the &nearest airport's frequencies",
          "Add the nearest t&owered airport's frequencies", "Add the WWV &time station frequencies", "-",
          // Start-up's first refill of the presets list has rewritten the quick-preset items.
          "Quick preset &1: empty\tCtrl+1", "Quick preset &2: empty\tCtrl+2", "Quick preset &3: empty\tCtrl+3",
          "Quick preset &4: empty\tCtrl+4", "Quick preset &5: empty\tCtrl+5", "Quick preset &6: empty\tCtrl+6",
          "Quick preset &7: empty\tCtrl+7", "Quick preset &8: empty\tCtrl+8", "Quick preset &9: empty\tCtrl+9",
          "Quick preset 1&0: empty\tCtrl+0"}},
        {"scan", app->scan_menu.handle(),
         {"Scan &up\tCtrl+Up arrow", "Scan &down\tCtrl+Down arrow", "Scan this &bank\tF5",
          "Scan &chosen banks...\tShift+F5", "Scan the nearest &airport", "Scan the nearest t&owered airport",
          "Scan &ranges...\tCtrl+Shift+E", "&Stop scanning\tEscape", "-", "S&kip this frequency\tCtrl+K",
          "Last &heard...\tCtrl+L", "Scan s&ettings...", "Use the &media keys"}},
        {"pagers", app->pagers_menu.handle(),
         {"&Listen for pager tones\tCtrl+Shift+T", "-", "&Speak each page", "Play a s&ound for each page",
          "&Both: a sound, then speak it", "-", "&Name the last page's tones...\tCtrl+N",
          "Open the pages &folder\tCtrl+Shift+N"}},
        {"digital", app->digital_menu.handle(),
         {"&Speak talkgroup calls\tCtrl+G", "&Follow talkgroup calls\tCtrl+F", "Mark the call as &garbled\tCtrl+B",
          "&Talkgroups to follow...\tCtrl+Shift+I", "&Ignore or follow the talkgroup playing\tCtrl+I",
          "&Who's talking\tCtrl+W", "-", "&Name the last talkgroup...\tCtrl+N", "Open the calls &folder\tCtrl+Shift+G"}},
        {"slot popup", app->slot_menu.handle(),
         {"&Tune to it\tEnter", "&Rename\tF2", "&Delete\tDelete", "&Move to a bank...", "Move &up\tAlt+Up",
          "Move do&wn\tAlt+Down", "-", "&Add the frequency you're on\tCtrl+P", "&Scan this bank\tF5"}},
        {"bank popup", app->bank_menu.handle(),
         {"&Open\tEnter", "&New bank...", "&Rename\tF2", "&Add slots...", "R&emove empty slots...", "Move &up\tAlt+Up",
          "Move do&wn\tAlt+Down", "&Scan this bank\tF5", "Scan &chosen banks...\tShift+F5", "&Delete bank\tDelete"}},
        {"quick bank popup", app->quick_bank_menu.handle(),
         {"&Open\tEnter", "&New bank...", "&Scan this bank\tF5", "Scan &chosen banks...\tShift+F5"}},
        {"weather", app->weather_menu.handle(),
         {"&Go back from the weather alert\tCtrl+E", "-", "Alert sound &1: chime", "Alert sound &2: rising bells",
          "Alert sound &3: soft pulses", "Your &own sound...", "&Play the alert sound", "Alert &volume >", "-",
          "&Weather watch on", "Weather watch &channel...", "Weather watch coun&ties...", "&Alert checklist...",
          "Weather alerts &heard..."}},
        {"alert volume", app->alert_volume_menu.handle(), {"&30", "&40", "&50", "&60", "&70", "&80"}},
        {"help", app->help_menu.handle(),
         {"&Manual\tF1", "&Check for updates", "&Updates >", "Install the radio &driver", "&About"}},
        {"updates", app->updates_menu.handle(),
         {"Update &automatically", "Ask me &first", "&Don't check", "-", "Check only when the program &opens",
          "Check every &15 minutes", "Check every &30 minutes", "Check every &hour"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entries(c.menu), c.texts);
    }
    // These lists hold only the entries that belong to a group of choices, without separators and
    // commands. The band menu has 21 entries, for example: 18 bands, a separator and the next and
    // previous commands.
    EXPECT_EQ(app->items.band_items.size(), 18u);
    EXPECT_EQ(app->items.mode_items.size(), 7u);
    EXPECT_EQ(app->items.quick_preset_items.size(), 10u);
    EXPECT_EQ(app->items.alert_volume_items.size(), 6u);
    EXPECT_EQ(app->items.update_interval_items.size(), 4u);
}

// Reads the marks by index into the item lists, which here follow the order of the menu entries; a
// reordered menu means new indexes below.
TEST_F(ShellMainWindow, CheckMarksFollowTheSettingsAtStart) {
    // Settings{}: page alert both, calls spoken and followed, alert sound 1, volume 50; the fixture's
    // "updates=off".
    const MainMenuItems& m = app->items;
    EXPECT_FALSE(gui::item_checked(m.page_alert_items[0]));
    EXPECT_TRUE(gui::item_checked(m.page_alert_items[2]));
    EXPECT_TRUE(gui::item_checked(m.speak_calls));
    EXPECT_TRUE(gui::item_checked(m.follow_calls));
    EXPECT_TRUE(gui::item_checked(m.alert_sound_items[0]));
    EXPECT_FALSE(gui::item_checked(m.own_sound));
    // The volumes run from 30 to 80 in steps of 10, so index 2 is 50.
    EXPECT_TRUE(gui::item_checked(m.alert_volume_items[2]));
    EXPECT_FALSE(gui::item_checked(m.update_mode_items[0]));
    EXPECT_FALSE(gui::item_checked(m.update_mode_items[1]));
    // Index 2 is "Don't check", the choice that stands for updates being off. The interval below
    // keeps its own mark at index 0, checking only when the program opens, even though updates are
    // off.
    EXPECT_TRUE(gui::item_checked(m.update_mode_items[2]));
    EXPECT_TRUE(gui::item_checked(m.update_interval_items[0]));
    EXPECT_FALSE(gui::item_checked(m.start_in_tray));
    // The tests' start-up has the weather watch off (its own tests switch it on).
    EXPECT_EQ(app->wxwatch.get().status, "Off.");
    EXPECT_FALSE(gui::item_checked(m.weather_watch_on));
}

TEST_F(ShellMainWindow, StartInTheTrayItemFlipsTheSettingAndItsMarkAndSaves) {
    // A menu choice arrives as WM_COMMAND with the item's id in the low word and zero in the high
    // word. SendMessageW returns only after the handler has run, so the results can be read at
    // once.
    SendMessageW(app->main_window.handle(), WM_COMMAND, app->items.start_in_tray.id, 0);
    EXPECT_TRUE(gui::item_checked(app->items.start_in_tray));
    EXPECT_TRUE(app->settings.get().start_in_the_system_tray);
    // Reads the file again, because the App's own copy would look right even if nothing had been
    // written.
    const auto saved = read_settings_or_defaults(settings_path());
    EXPECT_TRUE(saved.start_in_the_system_tray);
    // The same command a second time must undo the first, in the mark and in the file.
    SendMessageW(app->main_window.handle(), WM_COMMAND, app->items.start_in_tray.id, 0);
    EXPECT_FALSE(gui::item_checked(app->items.start_in_tray));
    EXPECT_FALSE(read_settings_or_defaults(settings_path()).start_in_the_system_tray);
}

TEST_F(ShellMainWindow, ClosingTheWindowSavesAndEndsTheLoopWithoutDestroyingIt) {
    // Set after start-up, when the frequency was 100.7 MHz, so finding 162.55 MHz in the file
    // proves that closing did the saving.
    app->frequency.set(162'550'000);
    SendMessageW(app->main_window.handle(), WM_CLOSE, 0, 0);
    // The default handling of WM_CLOSE destroys the window. Here it must live on, with its handle
    // still valid for whatever runs after the message loop.
    EXPECT_TRUE(IsWindow(app->main_window.handle()));
    MSG msg;
    bool quit = false;
    // Closing stops the radio and sets the status, so a repaint waits too; it must be dispatched.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The result is gathered over the whole queue, since other messages may come before or
        // after the quit. WM_QUIT belongs to no window, so it isn't dispatched. A repaint must be:
        // PeekMessageW doesn't take WM_PAINT off the queue, and undispatched it would come back
        // forever.
        quit = quit || msg.message == WM_QUIT;
        if (msg.message != WM_QUIT) DispatchMessageW(&msg);
    }
    EXPECT_TRUE(quit);
    EXPECT_EQ(read_settings_or_defaults(settings_path()).frequency, 162'550'000u);
}

// Starts the program with its own settings and follows each one to where it ends up. Some go to
// two places, such as the signal tone, which is both a flag in the radio's shared record and a
// mark in the menu, and both are checked.
TEST(ShellStartUp, SettingsGoIntoTheAppTheRadioRecordAndTheControls) {
    // Without a presets.txt beside the program the first run asks about other programs' presets: No.
    testing::AnswerBoxes boxes({IDNO});
    // The values differ from those the start test above sees, so a setting that was dropped on the
    // way shows up as a wrong mark or number.
    Settings s;
    s.band = Band::from_key("air");
    s.frequency = 121'500'000;
    s.mode = Mode::Am;
    s.volume = 35;
    s.squelch = 12;
    s.signal_tone = true;
    s.pager_tones = true;
    s.follow_calls = false;
    s.stay_with_a_talkgroup = 9;
    s.speak_morse = false;
    s.page_alert = page_alert_speak;
    // The built-in sounds are 1 to 3, so 4 marks the user's own sound and leaves the numbered ones
    // unmarked.
    s.alert_sound = 4;
    s.alert_volume = 80;
    s.updates = updates_ask;
    s.update_check = 30;
    s.weather_watch = false;
    s.start_in_the_system_tray = true;
    s.first_run = true;
    s.weather_asked = true;  // no question for the user's place here
    auto running = start_program(s);
    ASSERT_TRUE(running.has_value());
    // A reference into the running program, so it may be used only while that object lives. The
    // assert above comes first because the program is reached through the optional result.
    App& app = *running->app;
    EXPECT_EQ(app.frequency.get(), 121'500'000u);
    EXPECT_EQ(app.band.get(), s.band);
    // With a band set, the tuning step is the band's own; the end of this test covers the case
    // without one.
    EXPECT_EQ(app.tuning_step.get(), s.band->info().step);
    EXPECT_EQ(app.mode.get(), Mode::Am);
    EXPECT_EQ(app.radio_shared->volume.load(), 35u);
    EXPECT_EQ(app.radio_shared->squelch.load(), 12u);
    EXPECT_EQ(testing::window_text(app.squelch_box), "12");
    EXPECT_TRUE(app.radio_shared->signal_tone.load());
    EXPECT_TRUE(app.radio_shared->pager_tones.load());
    EXPECT_FALSE(app.radio_shared->follow_talkgroups.load());
    EXPECT_EQ(app.radio_shared->talkgroup_stay_seconds.load(), 9u);
    const MainMenuItems& m = app.items;
    EXPECT_TRUE(gui::item_checked(m.signal_tone));
    EXPECT_FALSE(gui::item_checked(m.speak_morse));
    EXPECT_TRUE(gui::item_checked(m.listen_pager_tones));
    // Speaking is the first of the three page alert choices and both is the last, so index 0 must
    // be marked and index 2 must not.
    EXPECT_TRUE(gui::item_checked(m.page_alert_items[0]));
    EXPECT_FALSE(gui::item_checked(m.page_alert_items[2]));
    EXPECT_FALSE(gui::item_checked(m.follow_calls));
    EXPECT_TRUE(gui::item_checked(m.own_sound));
    EXPECT_FALSE(gui::item_checked(m.alert_sound_items[0]));
    // Index 5 is 80, the last of the six volumes.
    EXPECT_TRUE(gui::item_checked(m.alert_volume_items[5]));
    EXPECT_TRUE(gui::item_checked(m.update_mode_items[1]));
    // The intervals are at opening, 15 minutes, 30 minutes and an hour, so 30 is index 2.
    EXPECT_TRUE(gui::item_checked(m.update_interval_items[2]));
    EXPECT_TRUE(gui::item_checked(m.start_in_tray));
    // The last step of start-up sent it to the tray, as the setting asks.
    EXPECT_FALSE(app.send_to_tray_pending.get());
    EXPECT_TRUE(app.first_run.get());
    EXPECT_EQ(app.wxwatch.get().status, "Off.");
    EXPECT_FALSE(gui::item_checked(m.weather_watch_on));
    EXPECT_EQ(GetFocus(), app.frequency_box);

    // Without a band the free step is 100 kHz.
    s.band.reset();
    // Only the band was taken away, so any difference in the step comes from that. The first
    // program is still in scope and ends after this one.
    auto unbanded = start_program(s);
    ASSERT_TRUE(unbanded.has_value());
    EXPECT_EQ(unbanded->app->tuning_step.get(), 100'000u);
}

}  // namespace
}  // namespace bw
