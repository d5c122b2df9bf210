/*
 * Builds the main window with its controls, menus and wake-up notices, and stores what it creates
 * in the App. build_main_window creates the window first, because the later steps need its handle.
 * Each step hands its first failure straight up through BW_TRY and BW_TRY_SET, so a success means
 * that everything was made. The menu items and notices kept here are what the event handler later
 * compares incoming ids with, and in the groups of choices an item's position is also its value.
 */
#include "src/shell/main/main_window.h"

#include <array>
#include <cstdio>

#include "src/shell/main/child_windows.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/dialogs.h"

namespace bw {
namespace {

// One entry of a menu: its text, and where the item is kept (none for a separator or an item
// only its group keeps).
struct Entry {
    const char* text;  // nullptr: a separator
    gui::MenuItem* item;
};

// Appends in the order of the list and stops at the first failure, leaving the earlier entries in
// the menu. An item's place is written only after its append has worked, so a failed one keeps its
// former value.
Status add_entries(HMENU menu, std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) {
        if (!e.text) {
            if (auto s = gui::append_separator(menu); !s) return s;
            continue;
        }
        // In a Win32 menu text the & marks the access letter, and what follows the tab is shown as
        // the shortcut in a column of its own. That part is display only: naming a key there does
        // not make the key work.
        auto item = gui::append_item(menu, e.text);
        if (!item) return failure(item.error());
        if (e.item) *e.item = *item;
    }
    return {};
}

// Collects the items in the order of the texts, so an item's position in the group equals its
// text's position in the list. The items are added to what the vector already holds, so it must be
// empty at the start for the positions to count from 0.
Status add_group(HMENU menu, std::vector<gui::MenuItem>& group, std::initializer_list<std::string> texts) {
    for (const std::string& t : texts) {
        auto item = gui::append_item(menu, t);
        if (!item) return failure(item.error());
        group.push_back(*item);
    }
    return {};
}

// Leaves the calling function with the failed Status, so it fits only in functions that return
// one. The do-while makes it a single statement that can stand as the body of a for without
// braces. A macro argument is split at commas outside parentheses, so a braced list must sit
// inside a call's parentheses, as it does in the uses below.
#define BW_TRY(expr)                                      \
    do {                                                  \
        if (auto status_ = (expr); !status_) return status_; \
    } while (0)

// Like BW_TRY, for an expression that yields a value: the value is moved into the target on
// success, and on failure the target is left untouched and the error is returned. The expression
// is evaluated once.
#define BW_TRY_SET(target, expr)                               \
    do {                                                       \
        auto result_ = (expr);                                 \
        if (!result_) return failure(std::move(result_.error())); \
        target = std::move(*result_);                          \
    } while (0)

// The order of creation matters for the keyboard: the access letter of a label, such as Alt+F for
// the frequency, moves the focus to the next control that can take it. Each label is therefore
// created just before its own box or list, and a control put between the two would get the focus
// instead.
Status build_controls(App& app) {
    const HWND w = app.main_window.handle();
    // The four numbers read as width, height, left and top. This label starts at 12 and is 150
    // wide, so it ends at 162, just before the box that starts at 170; the wide boxes further down
    // run from 12 to 422 in a window made with a width of 440.
    BW_TRY_SET(app.frequency_label, gui::create_label(w, "&Frequency (MHz):", {150, 24, 12, 14}));
    BW_TRY_SET(app.frequency_box, gui::create_edit(w, "", {140, 26, 170, 12}, false));
    BW_TRY_SET(app.presets_label, gui::create_label(w, "Presets &list:", {150, 24, 12, 48}));
    BW_TRY_SET(app.presets_list, gui::create_list_box(w, "", {252, 110, 170, 46}));
    // The name the screen reader announces the list by.
    set_control_text(app.presets_list, "Presets list");
    BW_TRY_SET(app.squelch_label, gui::create_label(w, "S&quelch:", {150, 24, 12, 168}));
    BW_TRY_SET(app.squelch_box, gui::create_edit(w, "", {60, 26, 170, 166}, false));
    BW_TRY_SET(app.signal_label, gui::create_label(w, "Si&gnal strength:", {150, 24, 12, 202}));
    BW_TRY_SET(app.signal_box, gui::create_edit(w, "0", {60, 26, 170, 200}, true));
    BW_TRY_SET(app.status_label, gui::create_label(w, "S&tatus:", {150, 24, 12, 240}));
    BW_TRY_SET(app.status_box, gui::create_edit(w, "", {410, 26, 12, 266}, true));
    BW_TRY_SET(app.info_label, gui::create_label(w, "S&ong:", {150, 24, 12, 302}));
    BW_TRY_SET(app.info_box, gui::create_edit(w, "No song info from this station", {410, 26, 12, 328}, true));
    // Starts out empty and has no access letter, as no box belongs to it. Being last, it does not
    // come between another label and its control.
    BW_TRY_SET(app.speech_label, gui::create_label(w, "", {410, 24, 12, 366}));
    return {};
}

// Menus and items appear on screen in the order they are appended here. Items kept singly can be
// moved freely within a menu, since they are found by id, but the ones kept in a group vector
// can't change their order without changing what they stand for.
Status build_menus(App& app) {
    MainMenuItems& m = app.items;
    const HWND w = app.main_window.handle();
    BW_TRY_SET(app.menu_bar, gui::create_menu_bar(w));
    const HMENU bar = app.menu_bar.handle();

    BW_TRY_SET(app.radio_menu, gui::add_submenu(bar, "&Radio"));
    BW_TRY(add_entries(app.radio_menu.handle(),
                       {{"&Start or stop\tCtrl+Space", &m.start_or_stop},
                        {"&Mute\tCtrl+M", &m.mute},
                        {"Volume &up\tPage Up", &m.volume_up},
                        {"Volume &down\tPage Down", &m.volume_down},
                        {"Speak si&gnal strength\tCtrl+S", &m.speak_signal},
                        {"Signal &tone\tCtrl+Shift+S", &m.signal_tone},
                        {"Song t&itle\tCtrl+T", &m.song_title},
                        {"Speak &new songs", &m.speak_new_songs},
                        {"Speak Morse code as it &comes\tCtrl+Shift+M", &m.speak_morse},
                        {"Sound &output...\tCtrl+O", &m.sound_output},
                        {"Radios: &which does what...\tCtrl+Shift+O", &m.radios},
                        {"&Record\tCtrl+R", &m.record},
                        {"Open recordings &folder\tCtrl+Shift+R", &m.recordings_folder}}));
    // The decoder windows' items go between the recordings folder and the log items. The row's
    // pointer to member says where the item is kept, and on_menu looks it up by the same pointer,
    // so one row in the table gives both the item and its command.
    for (const JobWindowKind& row : decoder_table())
        BW_TRY(add_entries(app.radio_menu.handle(), {{row.menu_text, &(m.*row.menu_item)}}));
    BW_TRY(add_entries(app.radio_menu.handle(),
                       {{"Log what I'm h&earing...\tCtrl+Shift+D", &m.log_hearing},
                        {"&Your listening log...\tCtrl+Shift+L", &m.listening_log},
                        {nullptr, nullptr},
                        {"Send to the system tray\tF9", &m.send_to_tray},
                        {"Start in the system tray", &m.start_in_tray},
                        {"E&xit", &m.exit}}));

    BW_TRY_SET(app.band_menu, gui::add_submenu(bar, "&Band"));
    // One item for each row, in the table's order. A click comes back as the position in
    // band_items and is turned into a band by that index, so a row must stand at its band's own
    // index.
    for (const BandInfo& row : band_table()) {
        auto item = gui::append_item(app.band_menu.handle(), row.name);
        if (!item) return failure(item.error());
        m.band_items.push_back(*item);
    }
    BW_TRY(add_entries(app.band_menu.handle(), {{nullptr, nullptr},
                                                {"&Next band\tCtrl+Page Down", &m.next_band},
                                                {"&Previous band\tCtrl+Page Up", &m.previous_band}}));

    BW_TRY_SET(app.mode_menu, gui::add_submenu(bar, "&Mode"));
    // The order is that of the mode bytes, from "AM" as 0 to "CW" as 6. A name put in the middle
    // would shift the modes after it: on_menu hands the position to mode_from_byte without looking
    // at the text.
    BW_TRY(add_group(app.mode_menu.handle(), m.mode_items,
                     {"&AM", "&Narrow FM", "&Wide FM", "&P25 digital", "&Upper sideband (USB)",
                      "&Lower sideband (LSB)", "&CW (Morse code)"}));
    // The separator and "Next mode" are not put into mode_items, so they take no mode number.
    BW_TRY(add_entries(app.mode_menu.handle(), {{nullptr, nullptr}, {"Next &mode\tCtrl+D", &m.next_mode}}));

    BW_TRY_SET(app.presets_menu, gui::add_submenu(bar, "&Presets"));
    BW_TRY(add_entries(app.presets_menu.handle(),
                       {{"New &bank...", &m.new_bank},
                        {"&Add the frequency you're on\tCtrl+P", &m.add_frequency},
                        {"&Rename\tF2", &m.rename},
                        {"&Delete\tDelete", &m.delete_item},
                        {"&Save as a quick preset...", &m.save_quick_preset},
                        {"&Import presets from a file...", &m.import_presets},
                        {"Add the &nearest airport's frequencies", &m.add_nearest_airport},
                        {"Add the nearest t&owered airport's frequencies", &m.add_towered_airport},
                        {"Add the WWV &time station frequencies", &m.add_wwv},
                        {nullptr, nullptr}}));
    // The text counts from 1 and the vector from 0: "Quick preset 10" is at position 9. With its
    // ending zero that longest text takes 16 of the 32 bytes.
    for (int n = 1; n <= 10; ++n) {
        char text[32];
        std::snprintf(text, sizeof text, "Quick preset %d", n);
        auto item = gui::append_item(app.presets_menu.handle(), text);
        if (!item) return failure(item.error());
        m.quick_preset_items.push_back(*item);
    }

    BW_TRY_SET(app.scan_menu, gui::add_submenu(bar, "&Scan"));
    BW_TRY(add_entries(app.scan_menu.handle(), {{"Scan &up\tCtrl+Up arrow", &m.scan_up},
                                                {"Scan &down\tCtrl+Down arrow", &m.scan_down},
                                                {"Scan this &bank\tF5", &m.scan_this_bank},
                                                {"Scan &chosen banks...\tShift+F5", &m.scan_chosen_banks},
                                                {"Scan the nearest &airport", &m.scan_nearest_airport},
                                                {"Scan the nearest t&owered airport", &m.scan_towered_airport},
                                                {"Scan &ranges...\tCtrl+Shift+E", &m.scan_ranges},
                                                {"&Stop scanning\tEscape", &m.stop_scanning},
                                                {nullptr, nullptr},
                                                {"S&kip this frequency\tCtrl+K", &m.skip_frequency},
                                                {"Last &heard...\tCtrl+L", &m.last_heard},
                                                {"Scan s&ettings...", &m.scan_settings},
                                                {"Use the &media keys", &m.media_keys}}));

    BW_TRY_SET(app.pagers_menu, gui::add_submenu(bar, "P&agers"));
    BW_TRY(add_entries(app.pagers_menu.handle(),
                       {{"&Listen for pager tones\tCtrl+Shift+T", &m.listen_pager_tones}, {nullptr, nullptr}}));
    // The positions go to set_page_announcement as they are: 0 speaks the page, 1 plays a sound
    // and 2 does both.
    BW_TRY(add_group(app.pagers_menu.handle(), m.page_alert_items,
                     {"&Speak each page", "Play a s&ound for each page", "&Both: a sound, then speak it"}));
    BW_TRY(add_entries(app.pagers_menu.handle(), {{nullptr, nullptr},
                                                  {"&Name the last page's tones...\tCtrl+N", &m.name_last_page},
                                                  {"Open the pages &folder\tCtrl+Shift+N", &m.pages_folder}}));

    BW_TRY_SET(app.digital_menu, gui::add_submenu(bar, "&Digital"));
    BW_TRY(add_entries(app.digital_menu.handle(),
                       {{"&Speak talkgroup calls\tCtrl+G", &m.speak_calls},
                        {"&Follow talkgroup calls\tCtrl+F", &m.follow_calls},
                        {"Mark the call as &garbled\tCtrl+B", &m.mark_garbled},
                        {"&Talkgroups to follow...\tCtrl+Shift+I", &m.talkgroups},
                        {"&Ignore or follow the talkgroup playing\tCtrl+I", &m.ignore_talkgroup},
                        {"&Who's talking\tCtrl+W", &m.whos_talking},
                        {nullptr, nullptr},
                        {"&Name the last talkgroup...\tCtrl+N", &m.name_last_talkgroup},
                        {"Open the calls &folder\tCtrl+Shift+G", &m.calls_folder}}));

    // The presets list's popups: off the bar, opened by its context-menu key.
    BW_TRY_SET(app.slot_menu, gui::create_popup_menu());
    BW_TRY_SET(app.bank_menu, gui::create_popup_menu());
    BW_TRY_SET(app.quick_bank_menu, gui::create_popup_menu());
    // Gathers what the loop below needs for one popup. The items pointer leads to a vector inside
    // the App, so the items outlive this local table.
    struct Popup {
        HMENU menu;
        std::vector<gui::MenuItem>* items;
        std::vector<const char*> texts;  // nullptr: a separator
    };
    // Separators are not stored, so behind one the position in the vector is lower than the place
    // in the list. In the slot menu "Add the frequency you're on" is the eighth entry, after a
    // separator, and is kept at position 6; "Scan this bank" follows at 7.
    const Popup popups[] = {
        {app.slot_menu.handle(), &m.slot_menu_items,
         {"&Tune to it\tEnter", "&Rename\tF2", "&Delete\tDelete", "&Move to a bank...", "Move &up\tAlt+Up",
          "Move do&wn\tAlt+Down", nullptr, "&Add the frequency you're on\tCtrl+P", "&Scan this bank\tF5"}},
        {app.bank_menu.handle(), &m.bank_menu_items,
         {"&Open\tEnter", "&New bank...", "&Rename\tF2", "&Add slots...", "R&emove empty slots...", "Move &up\tAlt+Up",
          "Move do&wn\tAlt+Down", "&Scan this bank\tF5", "Scan &chosen banks...\tShift+F5", "&Delete bank\tDelete"}},
        {app.quick_bank_menu.handle(), &m.quick_bank_menu_items,
         {"&Open\tEnter", "&New bank...", "&Scan this bank\tF5", "Scan &chosen banks...\tShift+F5"}},
    };
    for (const Popup& p : popups) {
        for (const char* text : p.texts) {
            if (!text) {
                BW_TRY(gui::append_separator(p.menu));
                continue;
            }
            // The text is appended before anything is stored, so a failure leaves this popup's
            // vector holding just the items that were really made.
            auto item = gui::append_item(p.menu, text);
            if (!item) return failure(item.error());
            p.items->push_back(*item);
        }
    }

    BW_TRY_SET(app.weather_menu, gui::add_submenu(bar, "&Weather"));
    const HMENU weather = app.weather_menu.handle();
    BW_TRY(add_entries(weather,
                       {{"&Go back from the weather alert\tCtrl+E", &m.go_back_from_alert}, {nullptr, nullptr}}));
    // The names belong to the sound numbers in this order, and the loop below must not count
    // beyond the array's three entries.
    const std::array<const char*, 3> sound_names = {"chime", "rising bells", "soft pulses"};
    for (int n = 1; n <= 3; ++n) {
        char text[64];
        // The & stands before the number, so the digit is the access key. For n = 2 the name comes
        // from index 1 and the text reads "Alert sound 2: rising bells"; the item is kept at
        // position 1, to which on_menu adds 1 again.
        std::snprintf(text, sizeof text, "Alert sound &%d: %s", n, sound_names[static_cast<std::size_t>(n - 1)]);
        auto item = gui::append_item(weather, text);
        if (!item) return failure(item.error());
        m.alert_sound_items.push_back(*item);
    }
    // "Your own sound" is kept apart from alert_sound_items, so choosing it opens its own command
    // instead of counting as sound number 4.
    BW_TRY(add_entries(weather, {{"Your &own sound...", &m.own_sound}, {"&Play the alert sound", &m.play_alert_sound}}));
    BW_TRY_SET(app.alert_volume_menu, gui::add_submenu(weather, "Alert &volume"));
    // Makes six items, from 30 to 80. on_menu works the volume out from the position and not from
    // the text: the item "60" is at position 3, and 30 + 10 * 3 = 60. The first value and the step
    // here must agree with that sum.
    for (int v = 30; v <= 80; v += 10) {
        char text[16];
        std::snprintf(text, sizeof text, "&%d", v);
        auto item = gui::append_item(app.alert_volume_menu.handle(), text);
        if (!item) return failure(item.error());
        m.alert_volume_items.push_back(*item);
    }
    BW_TRY(add_entries(weather, {{nullptr, nullptr},
                                 {"&Weather watch on", &m.weather_watch_on},
                                 {"Weather watch &channel...", &m.weather_watch_channel},
                                 {"Weather watch coun&ties...", &m.weather_watch_counties},
                                 {"&Alert checklist...", &m.alert_checklist},
                                 {"Weather alerts &heard...", &m.alerts_heard}}));

    BW_TRY_SET(app.help_menu, gui::add_submenu(bar, "&Help"));
    const HMENU help = app.help_menu.handle();
    BW_TRY(add_entries(help, {{"&Manual\tF1", &m.manual}, {"&Check for updates", &m.check_for_updates}}));
    BW_TRY_SET(app.updates_menu, gui::add_submenu(help, "&Updates"));
    const HMENU updates = app.updates_menu.handle();
    BW_TRY(add_group(updates, m.update_mode_items, {"Update &automatically", "Ask me &first", "&Don't check"}));
    // Divides two independent groups in one submenu. Each has its own vector, so the positions of
    // the intervals start again at 0.
    BW_TRY(gui::append_separator(updates));
    // The texts must follow the order of update_intervals, which on_menu indexes by position:
    // "Check every 15 minutes" stands for entry 1. A text without an entry in that table would
    // show in the menu but do nothing.
    BW_TRY(add_group(updates, m.update_interval_items,
                     {"Check only when the program &opens", "Check every &15 minutes", "Check every &30 minutes",
                      "Check every &hour"}));
    BW_TRY(add_entries(help, {{"Install the radio &driver", &m.install_driver}, {"&About", &m.about}}));
    // The bar was filled after its window had been created, and Windows does not redraw a changed
    // menu bar by itself.
    gui::redraw_menu_bar(w);
    return {};
}

// All the notices are tied to the main window, so match_notice tells them apart by their ids. A
// notice added to MainNotices needs a place in this list to be created, and a row in match_notice
// to be recognised.
Status build_notices(App& app) {
    const HWND w = app.main_window.handle();
    MainNotices& n = app.notices;
    // Created in this order; matched in the event handler's own order.
    gui::WakeNotice* order[] = {&n.radio_events_notice,     &n.two_second_notice,     &n.job_stopped_notice,
                                &n.next_window_notice,      &n.restore_notice,        &n.weather_alerts_notice,
                                &n.weather_watch_notice,    &n.update_checked_notice, &n.update_downloaded_notice,
                                &n.passes_notice,           &n.driver_done_notice,    &n.send_to_tray_notice,
                                &n.hide_notice,             &n.one_second_notice};
    // The list holds pointers, so each new notice is written into the App itself. A failure ends
    // the loop, and the notices after it stay as they were.
    for (gui::WakeNotice* notice : order) BW_TRY_SET(*notice, gui::create_notice(w));
    return {};
}

}  // namespace

// The window has to exist before the rest, since the controls, the menu bar and the notices are
// all made with its handle. On a failure the parts already built stay in the App, and the caller
// receives the error of the first step that failed.
Status build_main_window(App& app) {
    BW_TRY_SET(app.main_window, gui::create_window(main_window_shape(main_window_title, 440, 432)));
    BW_TRY(build_controls(app));
    BW_TRY(build_menus(app));
    return build_notices(app);
}

}  // namespace bw
