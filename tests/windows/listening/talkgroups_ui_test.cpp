/*
 * Exercises following of trunked radio calls: the window that lists talkgroups, the commands on
 * the keyboard and menu, the status line, the tray text and the files written. Tests feed radio
 * events in as the radio would send them, press keys or choose menu items, and compare the
 * sentences spoken since the last check. One choice therefore shows up in several places that must
 * agree: the list row, the saved file, the values shared with the radio and the speech. Order
 * matters inside a test, since an event or command acts on the call state left by the one before.
 */
#include "src/listening/talkgroups_ui.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/base/files.h"
#include "src/base/text.h"
#include "src/listening/pagers_ui.h"
#include "src/shell/main/name_window.h"
#include "src/shell/main/recording.h"
#include "src/shell/tray.h"
#include "src/shell/tray_ui.h"
#include "tests/windows/presets/scanning_fixture.h"
#include "tests/windows/shell/dialog_testing.h"

namespace bw {
namespace {

using namespace testing::dialogs;
using testing::pump;
using testing::window_text;
using Texts = std::vector<std::string>;
using E = RadioEvent;

class Talkgroups : public testing::Scanning {
protected:
    // The error code form keeps a folder that can't be removed from throwing out of the teardown,
    // which would skip the base class's part.
    void TearDown() override {
        std::error_code ec;
        for (const char* folder : {"Calls", "Pages"}) std::filesystem::remove_all(program_folder() / folder, ec);
        testing::Scanning::TearDown();
    }
    std::shared_ptr<TalkgroupsWindow> open_window() {
        press(app->frequency_box, 'I', true, true);
        return app->talkgroups_window.get_as<TalkgroupsWindow>();
    }
    // A missing file gives text that no choices file would hold, so a failed comparison shows at
    // once that nothing was written.
    std::string choices_file() { return read_file_bytes(talkgroup_choices_path()).value_or("(no file)"); }
    // Compares the full list of sentences and then empties it, so a call covers just what was
    // spoken since the one before. An empty list asserts silence.
    void said(const Texts& expected) {
        EXPECT_EQ(speech.said, expected);
        speech.said.clear();
    }
    // A followed, unencrypted call from radio 77 on the frequency the tests tune to. These numbers
    // come back in the call log as "radio 77" and "851.0125 MHz".
    static E::TalkgroupCall grant(std::uint16_t t) {
        return E::TalkgroupCall{.followed = true,
                                .frequency_known = 1,
                                .frequency = 851'012'500,
                                .grant_kind = 1,
                                .source = 77,
                                .talkgroup = t,
                                .encrypted = 0};
    }
    // The figures reappear in the garbled line: signal 18, 3.0 seconds of speech and 0.5 bit
    // errors a frame. The 0x80 in the encryption field is what the log writes as "clear (alg
    // 0x80)".
    static E::CallEnded ended(std::uint16_t t) {
        return E::CallEnded{.talkgroup = t,
                            .encryption = {1, 0x80, 0},
                            .mean_signal = 18,
                            .speech_seconds = 3.0f,
                            .bit_errors_per_frame = 0.5f,
                            .locked = 1,
                            .locked_after = 0.2f,
                            .speech_heard = 1,
                            .speech_after = 0.4f,
                            .time_on_channel = 3.5f,
                            .terminator_seen = 0};
    }
};

TEST_F(Talkgroups, TheWindowListsRowsAndSpaceIgnoresOne) {
    // Heard in the order 30, 10, 20, with 10 ignored. The mixed order shows that the list sorts
    // its rows while the file keeps the order heard.
    app->talkgroup_choices.set({{30, 10, 20}, {10}});
    // 40 was never heard, yet its name alone gives it a row.
    app->talkgroup_names.set({{20, "bravo"}, {40, "Alpha"}});
    const auto w = open_window();
    ASSERT_TRUE(w);
    EXPECT_EQ(window_text(w->window()), "Brindlewick's SDR - Talkgroups");
    EXPECT_EQ(GetWindow(w->window(), GW_OWNER), app->main_window.handle());
    // The owner is disabled while the window is open, which makes it modal. It has to be enabled
    // again on closing, or the main window would take no input.
    EXPECT_FALSE(IsWindowEnabled(app->main_window.handle()));
    EXPECT_EQ(GetWindowLongW(w->window(), GWL_STYLE) & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    expect_place(w->list_label, 12, 12, 430, 24);
    expect_place(w->list, 12, 40, 430, 220);
    expect_place(w->stay_label, 12, 270, 430, 24);
    expect_place(w->stay_box, 12, 296, 80, 26);
    expect_place(w->close_button, 346, 330, 96, 30);
    expect_place(w->speech_label, 12, 366, 430, 24);
    EXPECT_EQ(window_text(w->list), "Talkgroups");
    EXPECT_EQ(window_text(w->stay_box), "5");
    // Plain byte order would put "Talkgroup 10" ahead of "bravo", as a capital T sorts below a
    // small b. The names come first here all the same.
    EXPECT_EQ(list_rows(w->list),
              (Texts{"Alpha, checked", "bravo, checked", "Talkgroup 10, not checked", "Talkgroup 30, checked"}));
    // With rows present the list gets the focus. With none it goes to the stay box, as the next
    // test checks.
    EXPECT_EQ(GetFocus(), w->list);
    EXPECT_EQ(gui::list_selection(w->list), 0);

    // Space on the followed row 20: not checked now, spoken, saved, and the radio has it.
    SendMessageW(w->list, LB_SETCURSEL, 1, 0);
    press(w->list, VK_SPACE);
    EXPECT_EQ(list_rows(w->list)[1], "bravo, not checked");
    EXPECT_EQ(gui::list_selection(w->list), 1);
    said({"not checked"});
    // The new ignore line follows the older one. Talkgroup 40 is missing because it has a name but
    // was never heard.
    EXPECT_EQ(choices_file(), "heard=30\r\nheard=10\r\nheard=20\r\nignore=10\r\nignore=20\r\n");
    // The radio reads its own shared copy of the ignored numbers, so saving the file alone
    // wouldn't change what it follows.
    EXPECT_EQ(app->radio_shared->ignored_talkgroups.copy(), (std::vector<std::uint16_t>{10, 20}));
    // Row 10 followed again.
    SendMessageW(w->list, LB_SETCURSEL, 2, 0);
    // Row 2 is talkgroup 10, which started out ignored, so this covers a choice loaded from before
    // as well as one made in the window.
    press(w->list, VK_SPACE);
    said({"checked"});
    EXPECT_EQ(app->radio_shared->ignored_talkgroups.copy(), (std::vector<std::uint16_t>{20}));

    // Alt+S and Alt+T move between the two controls.
    alt_key(w->list, 'S');
    EXPECT_EQ(GetFocus(), w->stay_box);
    alt_key(w->stay_box, 'T');
    EXPECT_EQ(GetFocus(), w->list);
    // Escape closes with the stay unchanged: nothing is said.
    press(w->list, VK_ESCAPE);
    EXPECT_FALSE(app->talkgroups_window.filled());
    EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
    said({});
}

TEST_F(Talkgroups, TheStayBoxTakesZeroToSixtySeconds) {
    auto w = open_window();
    ASSERT_TRUE(w);
    EXPECT_TRUE(list_rows(w->list).empty());
    EXPECT_EQ(GetFocus(), w->stay_box);
    // Space toggles a row in the list, so the window must not catch it while the stay box has the
    // focus.
    character(w->stay_box, ' ');
    EXPECT_EQ(window_text(w->stay_box), " ") << "Space types a space in the stay box";

    // One above the range, one below it, nothing typed, and a number with a letter after it.
    for (const char* bad : {"61", "-1", "", "5s"}) {
        gui::set_text(w->stay_box, bad);
        // The message box holds up the key press until it is answered, so the press runs inside a
        // helper that answers the box and hands back what it showed.
        const BoxVisit box = with_box_answered([&] { press(w->stay_box, VK_RETURN); });
        EXPECT_EQ(box.text, "Type how many seconds to stay with a talkgroup, from 0 to 60.") << bad;
        EXPECT_EQ(box.caption, "Brindlewick's SDR") << bad;
        EXPECT_EQ(box.owner, w->window()) << bad;
        EXPECT_TRUE(app->talkgroups_window.filled()) << bad;
        EXPECT_EQ(GetFocus(), w->stay_box) << bad;
    }
    // None of the refused entries reached the radio: it still has the 5 seconds the window opened
    // with.
    EXPECT_EQ(app->radio_shared->talkgroup_stay_seconds.load(), 5u);
    // Spaces around the number are accepted and dropped, while the letter in "5s" was refused.
    gui::set_text(w->stay_box, " 7 ");
    press(w->stay_box, VK_RETURN);
    EXPECT_FALSE(app->talkgroups_window.filled());
    said({"Saved: stay with a talkgroup 7 seconds"});
    EXPECT_EQ(app->radio_shared->talkgroup_stay_seconds.load(), 7u);
    EXPECT_NE(settings_file().find("stay with a talkgroup=7\r\n"), std::string::npos);

    struct Case {
        const char* typed;
        Texts sentence;
    };
    // The cases run in order and build on one another. "+1" is read as 1, which the case before it
    // has just saved, so nothing changed and nothing is said. Zero has a sentence of its own and 1
    // takes the singular "second".
    const Case cases[] = {{"0", {"Saved: any checked talkgroup can be followed as soon as a call ends"}},
                          {"1", {"Saved: stay with a talkgroup 1 second"}},
                          {"+1", {}},
                          {"60", {"Saved: stay with a talkgroup 60 seconds"}}};
    for (const Case& c : cases) {
        w = open_window();
        ASSERT_TRUE(w) << c.typed;
        gui::set_text(w->stay_box, c.typed);
        // The close button saves as Enter does, where Escape in the test above left the stay
        // unchanged.
        click(w->close_button);
        EXPECT_FALSE(app->talkgroups_window.filled()) << c.typed;
        said(c.sentence);
    }
}

TEST_F(Talkgroups, CallsReachTheStatusLineAndCtrlIAndCtrlWActOnThem) {
    play();
    tune(851'012'500, std::nullopt, Mode::P25);
    press(app->frequency_box, 'I', true);
    said({"No talkgroup has played yet"});
    press(app->frequency_box, 'W', true);
    said({"Nothing has played yet"});

    // The code is shown in hexadecimal: 0x1A3 is spoken as 1A3.
    radio_says({E::P25SystemCode{1, 0x1A3}});
    said({"P25 digital, system code 1A3"});
    // The grant is what gets announced. The status line says "playing" once the voice channel
    // event has followed it.
    radio_says({grant(100)});
    said({"Talkgroup 100"});
    radio_says({E::VoiceChannel{100}});
    EXPECT_NE(status_line().find("P25 digital, system code 1A3, playing Talkgroup 100"), std::string::npos)
        << status_line();
    EXPECT_EQ(tray_status_text(main_radio_activity(main_radio_facts_of(*app))), (Texts{"P25", "Talkgroup 100"}));
    press(app->frequency_box, 'W', true);
    said({"Playing Talkgroup 100"});

    // Ctrl+B while it plays, then the call ends: the garbled line and its sentence.
    press(app->frequency_box, 'B', true);
    said({"Marked garbled"});
    // The signal and error figures arrive with the end of the call, so a mark made during it is
    // held until now and then spoken with them.
    radio_says({ended(100)});
    said({"Marked garbled: Talkgroup 100, signal 18, 0.5 errors"});
    // Leaving the voice channel begins the stay, the time in which the same talkgroup is waited
    // for.
    radio_says({E::CallLeft{true, 100}});
    EXPECT_NE(status_line().find(", waiting for Talkgroup 100"), std::string::npos) << status_line();
    press(app->frequency_box, 'W', true);
    said({"Nothing playing. Waiting for Talkgroup 100 to talk again"});

    // Ctrl+I on the talkgroup waited for: ignored, and the waiting text goes at once.
    press(app->frequency_box, 'I', true);
    said({"Talkgroup 100 is ignored now. Ctrl+I again follows it."});
    EXPECT_EQ(status_line().find("waiting"), std::string::npos) << status_line();
    // The grant had already put 100 among the talkgroups heard, so ignoring it adds one line.
    EXPECT_EQ(choices_file(), "heard=100\r\nignore=100\r\n");
    press(app->frequency_box, 'I', true);
    said({"Talkgroup 100 is followed again"});
    press(app->frequency_box, 'W', true);
    // Following the talkgroup again doesn't bring the wait back, so the answer turns to the last
    // call and how long ago it was.
    said({"Nothing playing. Last was Talkgroup 100, less than a minute ago"});
    // Ctrl+B after the call writes it at once.
    press(app->frequency_box, 'B', true);
    said({"Marked garbled: Talkgroup 100, signal 18, 0.5 errors"});

    // The log file is named by the date, the second part of the time stamp.
    const std::string log = read_file_bytes(calls_folder() / (time_stamp_text().second + ".txt")).value_or("(no file)");
    EXPECT_NE(log.find(": Talkgroup 100, radio 77, on 851.0125 MHz, clear (alg 0x80)\r\n\r\n"), std::string::npos)
        << log;
    // The call's own entry and the garbled mark are separate entries in the same day's file, so
    // the mark leaves the first one as it was.
    EXPECT_NE(log.find(": marked garbled by you: Talkgroup 100, voice channel signal 18, 3.0 seconds of speech, "
                       "0.5 bit errors a frame\r\n"),
              std::string::npos)
        << log;
    // Stopping the radio forgets the system and the call state.
    stop_radio(*app);
    EXPECT_EQ(status_line().find("system code"), std::string::npos) << status_line();
}

TEST_F(Talkgroups, TheIgnoredTalkgroupWaitedForLeavesTheStatusLineFromTheWindow) {
    play();
    tune(851'012'500, std::nullopt, Mode::P25);
    radio_says({grant(100)});
    radio_says({E::VoiceChannel{100}});
    radio_says({E::CallLeft{true, 100}});
    // Asserted before the window opens, because the check for the missing word below would pass
    // trivially if the wait had never begun.
    ASSERT_NE(status_line().find(", waiting for Talkgroup 100"), std::string::npos) << status_line();
    const auto w = open_window();
    ASSERT_TRUE(w);
    // The grant made 100 the one row and opening the window selected it, so Space ignores it. The
    // status line changes at once, while the window is still open.
    press(w->list, VK_SPACE);
    EXPECT_EQ(status_line().find("waiting"), std::string::npos) << status_line();
    press(w->list, VK_RETURN);
}

TEST_F(Talkgroups, PagerAndCallCommandsSayTheirSentences) {
    struct Case {
        const char* name;
        std::function<void()> act;
        Texts sentences;
    };
    app->mode.set(Mode::Wfm);
    // The cases run in order and share the app, so a toggle starts from where an earlier case left
    // it. Pager tones go on, off and on again, and the mode set inside the third case stays narrow
    // FM for the rest.
    const Case cases[] = {
        {"pager tones on, wide FM",
         [&] { menu(app->items.listen_pager_tones); },
         {"Listening for pager tones. They're only heard on narrow FM."}},
        {"pager tones off", [&] { press(app->frequency_box, 'T', true, true); }, {"Not listening for pager tones"}},
        {"pager tones on, narrow FM",
         [&] {
             app->mode.set(Mode::Nfm);
             press(app->frequency_box, 'T', true, true);
         },
         {"Listening for pager tones"}},
        {"speak pages", [&] { menu(app->items.page_alert_items[0]); }, {"Pages are spoken"}},
        {"a sound", [&] { menu(app->items.page_alert_items[1]); }, {"Pages play a sound"}},
        {"the same item again", [&] { menu(app->items.page_alert_items[1]); }, {"Pages play a sound"}},
        {"both", [&] { menu(app->items.page_alert_items[2]); }, {"Pages play a sound and are spoken"}},
        {"Ctrl+G", [&] { press(app->frequency_box, 'G', true); }, {"Talkgroup calls are not spoken"}},
        {"speak calls item", [&] { menu(app->items.speak_calls); }, {"Talkgroup calls are spoken"}},
        {"Ctrl+F", [&] { press(app->frequency_box, 'F', true); }, {"Talkgroup calls are not followed"}},
        {"follow calls item", [&] { menu(app->items.follow_calls); }, {"Talkgroup calls are followed"}},
        {"Ctrl+B with no call", [&] { press(app->frequency_box, 'B', true); }, {"No call has played yet"}},
        {"garble item", [&] { menu(app->items.mark_garbled); }, {"No call has played yet"}},
        {"Ctrl+N with nothing heard",
         [&] { press(app->frequency_box, 'N', true); },
         {"No pager tones have been heard yet. Ctrl+N names the last page after one comes in."}},
        {"name the last talkgroup",
         [&] { menu(app->items.name_last_talkgroup); },
         {"No talkgroup calls have been heard yet. They come from a P25 control channel."}},
        {"name the last page",
         [&] { menu(app->items.name_last_page); },
         {"No pager tones have been heard yet. Ctrl+N names the last page after one comes in."}},
        {"who's talking item", [&] { menu(app->items.whos_talking); }, {"Nothing has played yet"}},
        {"ignore item", [&] { menu(app->items.ignore_talkgroup); }, {"No talkgroup has played yet"}},
    };
    for (const Case& c : cases) {
        // Cleared before the act, so what the setup or an earlier case said can't mix with this
        // case's sentences.
        speech.said.clear();
        c.act();
        EXPECT_EQ(speech.said, c.sentences) << c.name;
    }
    // Both end on: pager tones after three toggles from off, following after Ctrl+F turned it off
    // and the menu item turned it on.
    EXPECT_TRUE(app->radio_shared->pager_tones.load());
    EXPECT_TRUE(app->radio_shared->follow_talkgroups.load());
    // The three alert items work as one choice. Picking the sound item twice kept it on, and
    // picking the third unchecks it.
    EXPECT_TRUE(gui::item_checked(app->items.page_alert_items[2]));
    EXPECT_FALSE(gui::item_checked(app->items.page_alert_items[1]));
    const std::string settings = settings_file();
    EXPECT_NE(settings.find("page alert=both\r\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("pager tones=on\r\n"), std::string::npos) << settings;

    // The folder commands make their folders and open them.
    std::vector<std::filesystem::path> opened;
    // Records the folders instead of opening them on the desktop.
    folder_testing::set_folder_opener([&](const std::filesystem::path& f) { opened.push_back(f); });
    press(app->frequency_box, 'N', true, true);
    EXPECT_TRUE(std::filesystem::is_directory(pages_folder()));
    press(app->frequency_box, 'G', true, true);
    EXPECT_TRUE(std::filesystem::is_directory(calls_folder()));
    menu(app->items.pages_folder);
    menu(app->items.calls_folder);
    // The opener refers to the local vector, so it must be removed before the test ends or a later
    // call would write to a vector that is gone.
    folder_testing::set_folder_opener({});
    EXPECT_EQ(opened,
              (std::vector<std::filesystem::path>{pages_folder(), calls_folder(), pages_folder(), calls_folder()}));
    menu(app->items.talkgroups);
    EXPECT_TRUE(app->talkgroups_window.filled());
    press(app->talkgroups_window.get_as<TalkgroupsWindow>()->stay_box, VK_ESCAPE);
}

TEST_F(Talkgroups, CtrlNNamesWhatCameLastAndTheNameWindowSavesTalkgroupNames) {
    play();
    app->settings.borrow_mut()->page_alert = page_alert_speak;
    radio_says({grant(100)});
    // The tones come after the call, so the page is now the last thing heard and Ctrl+N names
    // that.
    radio_says({E::PagerTones{1000.0f, 1500.0f}});
    speech.said.clear();
    press(app->frequency_box, 'N', true);
    auto w = app->name_window.get_as<NameWindow>();
    ASSERT_TRUE(w);
    EXPECT_EQ(window_text(w->prompt), "Name for pager tones 1000.0 and 1500.0:");
    press(w->text_box, VK_ESCAPE);

    // Another call makes the talkgroup the latest again, and the same key now opens the window for
    // it.
    radio_says({grant(100)});
    speech.said.clear();
    press(app->frequency_box, 'N', true);
    w = app->name_window.get_as<NameWindow>();
    ASSERT_TRUE(w);
    EXPECT_EQ(window_text(w->prompt), "Name for talkgroup 100:");
    // The names file puts a tab between the number and the name, so a tab inside a name would
    // break its line. It becomes a space and the outer spaces are dropped.
    gui::set_text(w->text_box, " Fire\tdispatch ");
    press(w->text_box, VK_RETURN);
    said({"Talkgroup 100 is now Fire dispatch"});
    EXPECT_EQ(read_file_bytes(talkgroups_path()).value_or(""), "100\tFire dispatch\r\n");
    // The next call is spoken by that name.
    radio_says({grant(100)});
    said({"Fire dispatch"});

    menu(app->items.name_last_talkgroup);
    w = app->name_window.get_as<NameWindow>();
    ASSERT_TRUE(w);
    EXPECT_EQ(window_text(w->text_box), "Fire dispatch");
    // An empty name removes the entry.
    gui::set_text(w->text_box, "");
    press(w->text_box, VK_RETURN);
    said({"Talkgroup 100 has no name now"});

    // A names file that can't be written: said, and the name kept for this run.
    std::filesystem::remove(talkgroups_path());
    // A folder with something in it now sits where the names file belongs, so the file can be
    // neither written nor put in its place.
    std::filesystem::create_directories(talkgroups_path() / "x");
    menu(app->items.name_last_talkgroup);
    w = app->name_window.get_as<NameWindow>();
    ASSERT_TRUE(w);
    gui::set_text(w->text_box, "Bus");
    press(w->text_box, VK_RETURN);
    said({"The talkgroup names couldn't be saved."});
    EXPECT_EQ(talkgroup_name(*app->talkgroup_names.borrow(), 100), "Bus");
    // The folder has to go again, or later tests couldn't save talkgroup names.
    std::filesystem::remove_all(talkgroups_path());
}

}  // namespace
}  // namespace bw
