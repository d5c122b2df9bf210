/*
 * Drives the program's update windows, menu commands and background check through window messages,
 * with speech, the website, the install folder and the program start redirected to the test. A
 * test either publishes an update.txt and a zip for the check to fetch, or puts a finished outcome
 * in the check slot and calls handle_update_result itself. The effects are then read from the
 * app's state, the settings file, the spoken sentences and the files in the test's own program
 * folder. Checks and downloads run on other threads, so a test has to keep pumping messages while
 * it waits, which wait_for does. The redirections are global, so SetUp puts them in and TearDown
 * takes them out around each test.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process.h"
#include "src/base/files.h"
#include "src/base/sha256.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/key_handler.h"
#include "src/shell/main/main_events.h"
#include "src/shell/main/name_window.h"
#include "src/shell/updates/choices.h"
#include "src/shell/updates_ui.h"
#include "testkit/stored_zip.h"
#include "testkit/win32/standins.h"
#include "tests/windows/shell/recording_speech.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

namespace fs = std::filesystem;
using testing::window_text;

// The same base goes into the addresses publish serves and into the direct calls of
// run_update_check, so a check looks exactly where the test put its files.
const std::string base(update_base_address());

class Updates : public testing::ShellTest {
protected:
    // The base fixture comes first because it makes the app that the rest of this set-up changes.
    void SetUp() override {
        ShellTest::SetUp();
        // A failed ASSERT in the base only returns from the base's SetUp, so without this line the
        // code below would go on with an app that may not exist.
        if (HasFatalFailure()) return;
        previous_speech_ = set_speech_platform(&speech);
        // The start-up step of the fixture's own start has nothing to do with these tests.
        app->updates_start_pending.set(false);
        place_folder = standins.root / "program";
        fs::create_directories(place_folder);
        program = place_folder / "BrindlewicksSDR.exe";
        std::ofstream(program, std::ios::binary) << "the running program";
        updates_testing::set_install_place(InstallPlace{program, system_program("tar.exe"), false});
        // Nothing is really launched: the path and arguments are noted and `starts` is the answer.
        // The lambda holds `this`, so TearDown has to remove it before the fixture goes away.
        updates_testing::set_program_starter([this](const fs::path& p, const std::vector<std::string>& args) {
            started.emplace_back(p, args);
            return starts;
        });
        // Nothing left over from another test's check.
        update_check_slot().take();
        update_download_slot().take();
    }
    // The global hooks are undone before the base takes the app down. The speech platform must go
    // back here because `speech` is a member and is destroyed soon after this returns.
    void TearDown() override {
        updates_testing::set_install_place(std::nullopt);
        updates_testing::set_program_starter({});
        gui::testing::fail_windows_titled("");
        set_speech_platform(previous_speech_);
        ShellTest::TearDown();
    }

    // update.txt offering `version`, and its zip behind the download address.
    std::string publish(const std::string& version, const std::string& new_program = "the new program") {
        // The zip has one top folder, "sdr", yet the files are later found directly in the program
        // folder, so the install is expected to drop that level.
        const std::string zip = testkit::stored_zip(
            {{"sdr/BrindlewicksSDR.exe", new_program}, {"sdr/Change log.txt", "Version " + version + " - May\r\n- new\r\n"}});
        // Size and digest are worked out from the very zip served below, so the description and
        // the download agree. The header ends at the blank line, and the change log after it runs
        // from newest to oldest.
        standins.serve(base + "/update.txt", "update.txt",
                       "Brindlewick's SDR update information\r\nVersion: " + version + "\r\nZip: sdr.zip\r\nSize: " +
                           std::to_string(zip.size()) + "\r\nSHA-256: " + sha256_hex(sha256(zip)) + "\r\n\r\nVersion " +
                           version + " - May\r\n- new\r\nVersion 0.7.1 - April\r\n- old\r\n");
        // The f= part repeats the name on the Zip line above; the two have to change together, or
        // the download finds nothing.
        standins.serve(base + "/download.php?f=sdr.zip&from=update", "sdr.zip", zip);
        // Handed back so that a test can park these exact bytes without running a download.
        return zip;
    }
    // Handles what is waiting, as the program's loop would, noting the loop's end.
    void pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // PeekMessageW returns WM_QUIT like other messages, so it is caught here. It is noted
            // rather than posted again, and the loop goes on to empty the queue.
            if (msg.message == WM_QUIT) {
                loop_ended = true;
                continue;
            }
            // A message posted to the thread has no window, so there is no root to look up and the
            // dialog manager is passed over.
            const HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
            // The dialog manager turns Tab and Escape into focus moves and cancels. What it has
            // handled must not be dispatched a second time.
            if (root && IsDialogMessageW(root, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Pumps until `done` or 30 s of real time: the check and download threads run curl.exe.
    template <class F>
    bool wait_for(F&& done) {
        // 3000 rounds of 10 ms make the 30 s; time spent in pump comes on top. `done` is asked
        // before the first sleep, so a condition that already holds returns without handling
        // waiting messages.
        for (int i = 0; i < 3000; ++i) {
            if (done()) return true;
            Sleep(10);
            pump();
        }
        // One more look, because the last pump may have brought the result.
        return done();
    }
    // Set by pump and not cleared again; each test gets a fresh fixture, so it tells about that
    // test alone.
    bool loop_ended = false;
    // Looks only at the running flag, so call it after a check has begun; before that it returns
    // true at once.
    bool wait_for_check() {
        return wait_for([&] { return !app->update_check_running.get(); });
    }
    std::shared_ptr<UpdatesWindow> window() { return app->updates_window.get_as<UpdatesWindow>(); }
    // Matches a whole sentence said at any time in the test. Where order or silence matters,
    // compare speech.said itself.
    bool said(const std::string& sentence) const {
        return std::find(speech.said.begin(), speech.said.end(), sentence) != speech.said.end();
    }
    // BM_CLICK is sent, not posted, so the button's handler has run by the time SendMessageW
    // returns; the pump then handles what that handler posted.
    void click(HWND button) {
        SendMessageW(button, BM_CLICK, 0, 0);
        pump();
    }
    // A key as the program's loop hands it on: through the dialog manager of the window.
    void press(HWND control, WPARAM key) {
        // The message is built by hand and never enters the queue, so the result does not depend
        // on which window has the keyboard. Only the key going down is sent.
        MSG msg{control, WM_KEYDOWN, key, 0, 0, {}};
        if (!IsDialogMessageW(GetAncestor(control, GA_ROOT), &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        pump();
    }
    // The first-use window, as the first tick of a first start opens it.
    std::shared_ptr<UpdatesWindow> open_first_use() {
        // Both values are needed: the pending flag makes the tick do its start-up step, and the
        // unchosen mode makes that step ask the question. Setting them again lets one test open
        // the window several times.
        app->updates_mode.set(updates_not_chosen);
        app->updates_start_pending.set(true);
        updates_tick(app);
        pump();
        return window();
    }
    // A quiet check's outcome offering `version`, handed over as the check thread does.
    void offer(const std::string& version, bool asked = false) {
        UpdateInfo info{version, "sdr.zip", std::string(64, '0'), "", 1};
        // No thread or fetch takes part: the outcome goes into the slot and the next line handles
        // it on this thread. `asked` false plays a background check, true one the user asked for,
        // which gets past an earlier "Not now".
        update_check_slot().put(CheckOutcome{UpdateAvailable{info, "Version " + version + " - May"}, DownloadNotTried{}, asked});
        handle_update_result(app);
        pump();
    }
    // Raw bytes, so tests can look for a setting together with its \r\n. A file that can't be read
    // counts as empty text.
    std::string settings_text() { return read_file_bytes(settings_path()).value_or(""); }

    testkit::StandIns standins;
    testing::RecordingSpeech speech;
    fs::path place_folder, program;
    // One entry for each start asked for, including those answered with false.
    std::vector<std::pair<fs::path, std::vector<std::string>>> started;
    // Set to false to play a new copy that can't be started.
    bool starts = true;

private:
    SpeechPlatform* previous_speech_ = nullptr;
};

TEST_F(Updates, TheFirstUseWindowAsLaidOut) {
    const auto w = open_first_use();
    ASSERT_TRUE(w);
    // The tick uses the flag up, so later ticks don't ask again.
    EXPECT_FALSE(app->updates_start_pending.get());
    EXPECT_EQ(window_text(w->window()), "Brindlewick's SDR - Updates");
    EXPECT_EQ(window_text(w->heading), "&New: updates for Brindlewick's SDR");
    EXPECT_EQ(window_text(w->body), first_use_text(update_site()));
    ASSERT_EQ(w->radio_buttons.size(), 3u);
    EXPECT_EQ(window_text(w->radio_buttons[0]), "Update &automatically");
    EXPECT_EQ(window_text(w->radio_buttons[2]), "&Don't check");
    // The middle choice, ask first, is marked beforehand; pressing OK untouched therefore stores
    // mode 1.
    EXPECT_TRUE(gui::is_checked(w->radio_buttons[1]));
    // With no tab stop on the choices, Tab goes from the text straight to the buttons.
    for (HWND r : w->radio_buttons) EXPECT_FALSE(GetWindowLongW(r, GWL_STYLE) & WS_TABSTOP);
    ASSERT_EQ(w->buttons.size(), 1u);
    EXPECT_EQ(window_text(w->buttons[0]), "OK");
    // Owner and disabled main window together make the dialog modal: it stays above the main
    // window, which takes no input until the dialog closes.
    EXPECT_EQ(GetWindow(w->window(), GW_OWNER), app->main_window.handle());
    EXPECT_FALSE(IsWindowEnabled(app->main_window.handle()));
    EXPECT_EQ(GetFocus(), w->body);
    RECT client{};
    GetClientRect(w->window(), &client);
    // A client rectangle starts at 0, so its bottom is the height.
    EXPECT_GT(client.bottom, 400) << "the first use is the taller kind";
    const LONG style = GetWindowLongW(w->body, GWL_STYLE);
    EXPECT_TRUE((style & WS_HSCROLL) && (style & WS_VSCROLL) && (style & ES_READONLY) && (style & WS_TABSTOP));
    EXPECT_TRUE(style & ES_AUTOHSCROLL) << "lines scroll sideways, not wrapped";
    // Opening it again while it is open does nothing and says nothing.
    open_updates_window(app, UpdatesWindowMode::Updated, "x", "y");
    EXPECT_EQ(window(), w);
    EXPECT_TRUE(speech.said.empty());
}

TEST_F(Updates, OkUntouchedChoosesAskFirstAndChecksQuietly) {
    publish("0.7.1");  // nothing newer: a quiet check says nothing
    const auto w = open_first_use();
    ASSERT_TRUE(w);
    click(w->buttons[0]);
    EXPECT_FALSE(app->updates_window.filled());
    EXPECT_EQ(app->closed_updates_window.get(), w) << "kept hidden, not destroyed";
    EXPECT_FALSE(IsWindowVisible(w->window()));
    EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
    EXPECT_EQ(GetFocus(), app->frequency_box);
    EXPECT_EQ(app->updates_mode.get(), 1);
    EXPECT_TRUE(said("Updates: ask me first"));
    EXPECT_NE(settings_text().find("updates=ask\r\n"), std::string::npos);
    EXPECT_TRUE(gui::item_checked(app->items.update_mode_items[1]));
    EXPECT_FALSE(gui::item_checked(app->items.update_mode_items[2]));
    EXPECT_TRUE(app->update_check_running.get());
    ASSERT_TRUE(wait_for_check());
    // One run means the check read update.txt and fetched no zip. The address is the last argument
    // given to curl.
    ASSERT_EQ(standins.curl_runs().size(), 1u);
    EXPECT_EQ(standins.curl_runs()[0].back(), base + "/update.txt");
    // Comparing the whole list, not just searching it, shows that the quiet check added no
    // sentence.
    EXPECT_EQ(speech.said, (std::vector<std::string>{"Updates: ask me first"}));
}

TEST_F(Updates, DontCheckChecksNothing) {
    const auto w = open_first_use();
    ASSERT_TRUE(w);
    click(w->radio_buttons[2]);
    // Windows may give a radio button the tab stop style when it becomes checked, so the styles
    // are looked at again after the click.
    for (HWND r : w->radio_buttons) EXPECT_FALSE(GetWindowLongW(r, GWL_STYLE) & WS_TABSTOP);
    click(w->buttons[0]);
    EXPECT_EQ(app->updates_mode.get(), 2);
    EXPECT_TRUE(said("Updates: don't check"));
    EXPECT_FALSE(app->update_check_running.get());
    EXPECT_NE(settings_text().find("updates=off\r\n"), std::string::npos);
}

TEST_F(Updates, EscapeInTheBodyCancelsAndTabMovesToTheButtons) {
    auto w = open_first_use();
    ASSERT_TRUE(w);
    press(w->body, VK_TAB);
    EXPECT_EQ(GetFocus(), w->buttons[0]);
    gui::focus(w->body);
    press(w->body, VK_ESCAPE);
    EXPECT_FALSE(app->updates_window.filled());
    EXPECT_EQ(app->updates_mode.get(), updates_not_chosen) << "the choice comes again at the next start";
    EXPECT_FALSE(app->update_check_running.get());
    // The title bar's close and the dialog manager's Escape are cancels too.
    for (UINT how : {WM_CLOSE, WM_COMMAND}) {
        w = open_first_use();
        ASSERT_TRUE(w);
        // IDCANCEL in a WM_COMMAND is what the dialog manager sends for Escape; WM_CLOSE carries
        // no parameters.
        SendMessageW(w->window(), how, how == WM_COMMAND ? IDCANCEL : 0, 0);
        pump();
        EXPECT_FALSE(app->updates_window.filled()) << how;
    }
}

TEST_F(Updates, ACancelledFirstUseLetsTheRadioStart) {
    // Stopped first so that the start awaited below can only be the automatic one.
    stop_radio(*app);
    pump();
    app->auto_start_pending.set(true);
    app->updates_mode.set(updates_not_chosen);
    // The pending question alone has to hold the radio back, before any window exists. The test
    // then follows the flag through three stages: question pending, window open, window closed.
    app->updates_start_pending.set(true);
    try_automatic_start(*app);
    EXPECT_TRUE(app->auto_start_pending.get()) << "the first-use question is still to come";
    updates_tick(app);
    try_automatic_start(*app);
    ASSERT_TRUE(window());
    EXPECT_TRUE(app->auto_start_pending.get()) << "held while the window is open";
    SendMessageW(window()->window(), WM_CLOSE, 0, 0);
    pump();
    EXPECT_FALSE(app->auto_start_pending.get()) << "the radio was started";
    stop_radio(*app);
    pump();
}

TEST_F(Updates, TheVersionOutWindowAndNotNowAndSkip) {
    offer("0.7.2");
    auto w = window();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->mode, UpdatesWindowMode::VersionOut);
    EXPECT_EQ(window_text(w->heading), "&Version 0.7.2 is out. What's new:");
    EXPECT_EQ(window_text(w->body), "Version 0.7.2 - May");
    ASSERT_EQ(w->buttons.size(), 3u);
    EXPECT_EQ(window_text(w->buttons[0]), "&Update now");
    EXPECT_EQ(window_text(w->buttons[1]), "&Not now");
    EXPECT_EQ(window_text(w->buttons[2]), "&Skip this version");
    EXPECT_TRUE(w->radio_buttons.empty());
    // "Not now" is kept in the app's state, while "Skip this version" further down is also written
    // to the settings file.
    click(w->buttons[1]);
    EXPECT_EQ(app->not_now_version.get(), "0.7.2");
    EXPECT_FALSE(app->updates_window.filled());
    // Quiet offers of it are held back for this run; the user's own check still offers it.
    offer("0.7.2");
    EXPECT_FALSE(app->updates_window.filled());
    offer("0.7.2", true);
    w = window();
    ASSERT_TRUE(w);
    click(w->buttons[2]);
    EXPECT_EQ(app->skip_version.get(), "0.7.2");
    EXPECT_NE(settings_text().find("skip version=0.7.2\r\n"), std::string::npos);
    // Cleared so that only the skipped version can hold back the next offer. Without this the test
    // would pass even if skipping did nothing.
    app->not_now_version.set(std::nullopt);
    offer("0.7.2");
    EXPECT_FALSE(app->updates_window.filled());
    // Skipping applies to the one version: 0.7.2 stays quiet, 0.7.3 is offered.
    offer("0.7.3");
    EXPECT_TRUE(app->updates_window.filled());
}

TEST_F(Updates, UpdateNowDownloadsOnceInstallsAndRestarts) {
    publish("0.7.2");
    // The check's own outcome, with the published digest and size.
    update_check_slot().put(run_update_check(false, false, base, "0.7.1", curl_fetcher()));
    handle_update_result(app);
    pump();
    auto w = window();
    ASSERT_TRUE(w);
    click(w->buttons[0]);
    EXPECT_TRUE(said("Downloading version 0.7.2"));
    EXPECT_EQ(app->downloading_version.get(), "0.7.2");
    for (HWND b : w->buttons) EXPECT_FALSE(IsWindowEnabled(b));
    // A second press is impossible, and would find nothing to download.
    click(w->buttons[0]);
    // Calls the handler directly, past the disabled button, so the single download counted below
    // also proves that the handler itself refuses a second go.
    answer_updates_window(*app, 0);
    // The window stays open during the download and closes once the outcome has been dealt with,
    // so its closing marks the end of the install.
    ASSERT_TRUE(wait_for([&] { return !app->updates_window.filled(); }));
    std::size_t downloads = 0;
    // The comparison is made before the addition, so each run adds 1 or 0. The run that read
    // update.txt adds 0.
    for (const auto& run : standins.curl_runs()) downloads += run.back().find("download.php") != std::string::npos;
    EXPECT_EQ(downloads, 1u);
    EXPECT_EQ(read_file_bytes(program).value_or(""), "the new program");
    // The previous program is kept under another name, since Windows doesn't let a running
    // program's file be overwritten but does let it be renamed.
    EXPECT_EQ(read_file_bytes(old_program_path(program)).value_or(""), "the running program");
    EXPECT_EQ(read_file_bytes(place_folder / "Change log.txt").value_or(""), "Version 0.7.2 - May\r\n- new\r\n");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, program);
    EXPECT_EQ(started[0].second, (std::vector<std::string>{"--updated"}));
    // Stored for the new copy, which uses it to show what changed since 0.7.1.
    EXPECT_EQ(app->updated_from.get(), "0.7.1");
    EXPECT_NE(settings_text().find("updated from=0.7.1\r\n"), std::string::npos);
    EXPECT_TRUE(loop_ended) << "this copy closes for the new one";
}

TEST_F(Updates, ANewCopyThatCantStartLeavesThisOneRunningWithItsSentence) {
    publish("0.7.2");
    // The files go in as usual; only the start afterwards is refused, so the sentence must say
    // that the version is in place.
    starts = false;
    update_check_slot().put(run_update_check(false, false, base, "0.7.1", curl_fetcher()));
    handle_update_result(app);
    pump();
    ASSERT_TRUE(window());
    click(window()->buttons[0]);
    ASSERT_TRUE(wait_for([&] { return !app->updates_window.filled(); }));
    EXPECT_TRUE(said("Version 0.7.2 is in place, but it couldn't be started. It starts the next time you open the program."));
    EXPECT_EQ(started.size(), 1u);
    EXPECT_FALSE(loop_ended) << "this copy stays open";
    EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
}

TEST_F(Updates, AFailedDownloadClosesTheWindowWithItsSentence) {
    // Nothing was published, so the download address has no file behind it and the fetch fails.
    offer("0.7.2");
    ASSERT_TRUE(window());
    click(window()->buttons[0]);
    ASSERT_TRUE(wait_for([&] { return !app->updates_window.filled(); }));
    EXPECT_TRUE(said("Version 0.7.2 couldn't be installed. Couldn't reach the program's website. Check your internet "
                     "connection and try again."));
    EXPECT_EQ(read_file_bytes(program).value_or(""), "the running program");
    EXPECT_TRUE(started.empty());
    // An empty downloading version leaves nothing between the words.
    update_download_slot().put(DownloadFailed{"Why."});
    on_update_downloaded(*app);
    EXPECT_TRUE(said("Version  couldn't be installed. Why."));
}

TEST_F(Updates, AnOfferWhileTheNameWindowIsOpenWaitsForIt) {
    // Another dialog already holds the main window disabled, so the offer has to be kept in
    // waiting_offer until a tick finds the way free.
    open_name_window(app, PagerTones{1000.0f, 1500.0f});
    pump();
    ASSERT_TRUE(app->name_window.filled());
    offer("0.7.2");
    EXPECT_FALSE(app->updates_window.filled());
    EXPECT_TRUE(app->waiting_offer.borrow()->has_value());
    updates_tick(app);
    EXPECT_FALSE(app->updates_window.filled()) << "still held while the name window is open";
    // Closes the name window; the offer opens at the next tick, not from this call.
    save_name_window(*app, false);
    pump();
    updates_tick(app);
    pump();
    const auto w = window();
    ASSERT_TRUE(w);
    EXPECT_EQ(window_text(w->heading), "&Version 0.7.2 is out. What's new:");
    EXPECT_FALSE(app->waiting_offer.borrow()->has_value());
    // The first to close gives the main window back: only one dialog was open at a time.
    click(w->buttons[1]);
    EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
}

TEST_F(Updates, AfterAnUpdateTheStartShowsWhatsNewOnceAndRemovesTheOldFile) {
    // Two entries, to show the cut: updating from 0.7.0, the body holds only the 0.7.1 entry,
    // without its final line break.
    std::ofstream(place_folder / "Change log.txt", std::ios::binary) << "Version 0.7.1 - April\r\n- this one\r\nVersion 0.7.0 - March\r\n- older\r\n";
    std::ofstream(old_program_path(program), std::ios::binary) << "the previous program";
    fs::create_directories(place_folder / "update in progress" / "unpacked");
    app->updated_from.set("0.7.0");
    // Ask-first mode would normally check at the start, which is what gives the "no check follows"
    // test below its meaning.
    app->updates_mode.set(1);
    app->updates_start_pending.set(true);
    updates_tick(app);
    pump();
    const auto w = window();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->mode, UpdatesWindowMode::Updated);
    EXPECT_EQ(window_text(w->heading), "&Updated to version 0.7.1. What's new:");
    EXPECT_EQ(window_text(w->body), "Version 0.7.1 - April\r\n- this one");
    ASSERT_EQ(w->buttons.size(), 1u);
    EXPECT_EQ(window_text(w->buttons[0]), "Close");
    EXPECT_FALSE(app->updated_from.get());
    EXPECT_EQ(settings_text().find("updated from"), std::string::npos);
    EXPECT_FALSE(app->update_check_running.get()) << "no check follows at this start";
    EXPECT_FALSE(fs::exists(place_folder / "update in progress"));
    // The old program gets time to disappear, unlike the work folder, which must be gone as soon
    // as the tick is over.
    EXPECT_TRUE(wait_for([&] { return !fs::exists(old_program_path(program)); }));
    click(w->buttons[0]);
    EXPECT_FALSE(app->updates_window.filled());
}

TEST_F(Updates, TheHelpMenusChecksAndChoices) {
    publish("0.7.1");
    const HWND main = app->main_window.handle();
    SendMessageW(main, WM_COMMAND, app->items.check_for_updates.id, 0);
    EXPECT_TRUE(said("Checking for updates"));
    // Sent with no pump in between, so the first check still counts as running. The single curl
    // run counted below shows that this one started nothing.
    SendMessageW(main, WM_COMMAND, app->items.check_for_updates.id, 0);
    EXPECT_TRUE(said("Already checking for updates"));
    ASSERT_TRUE(wait_for_check());
    EXPECT_TRUE(said("You have the newest version, 0.7.1."));
    EXPECT_EQ(standins.curl_runs().size(), 1u);

    SendMessageW(main, WM_COMMAND, app->items.update_mode_items[0].id, 0);
    EXPECT_TRUE(said("Updates: update automatically"));
    SendMessageW(main, WM_COMMAND, app->items.update_interval_items[3].id, 0);
    EXPECT_TRUE(said("Check for updates every hour"));
    SendMessageW(main, WM_COMMAND, app->items.update_interval_items[1].id, 0);
    EXPECT_TRUE(said("Check for updates every 15 minutes"));
    SendMessageW(main, WM_COMMAND, app->items.update_interval_items[0].id, 0);
    EXPECT_TRUE(said("Check for updates only when the program opens"));
    // Last of the four, so it is the one that must be marked and saved: item 2 is 30 minutes,
    // between 15 minutes at item 1 and an hour at item 3.
    SendMessageW(main, WM_COMMAND, app->items.update_interval_items[2].id, 0);
    EXPECT_TRUE(gui::item_checked(app->items.update_mode_items[0]));
    EXPECT_TRUE(gui::item_checked(app->items.update_interval_items[2]));
    EXPECT_FALSE(gui::item_checked(app->items.update_interval_items[0]));
    const Settings saved = load_settings();
    EXPECT_EQ(saved.updates, updates_automatic);
    EXPECT_EQ(saved.update_check, 30u);
    // A mode never chosen leaves all three without a mark.
    app->updates_mode.set(updates_not_chosen);
    // The marks are refreshed by this call; setting the mode directly, as above, is not the menu's
    // own path.
    mark_update_items(*app);
    for (const auto& item : app->items.update_mode_items) EXPECT_FALSE(gui::item_checked(item));
}

TEST_F(Updates, AnAutomaticCheckParksTheUpdateAndTheCloseInstallsIt) {
    publish("0.7.2");
    app->updates_mode.set(updates_automatic);
    check_for_updates(*app, false);
    // The running flag covers the download as well, so the zip is already parked when this
    // returns.
    ASSERT_TRUE(wait_for_check());
    EXPECT_TRUE(said("Version 0.7.2 is downloaded. It goes in when you close the program."));
    ASSERT_TRUE(app->downloaded_update.borrow()->has_value());
    EXPECT_EQ(read_file_bytes(program).value_or(""), "the running program");
    // While it waits, a quiet check downloads nothing, but still offers it.
    check_for_updates(*app, false);
    ASSERT_TRUE(wait_for_check());
    ASSERT_TRUE(window());
    EXPECT_EQ(window_text(window()->heading), "&Version 0.7.2 is out. What's new:");
    std::size_t downloads = 0;
    for (const auto& run : standins.curl_runs()) downloads += run.back().find("download.php") != std::string::npos;
    EXPECT_EQ(downloads, 1u);
    // "Not now" puts off the offer only; the parked zip stays and still goes in at the close.
    click(window()->buttons[1]);
    EXPECT_FALSE(app->updates_window.filled());
    on_main_window_close(*app);
    EXPECT_EQ(read_file_bytes(program).value_or(""), "the new program");
    EXPECT_FALSE(app->downloaded_update.borrow()->has_value());
    EXPECT_TRUE(started.empty()) << "nothing restarts after an install at close";
    // Saved to the file, since this copy is closing and the next start has to read it.
    EXPECT_EQ(load_settings().updated_from, "0.7.1");
    pump();
}

TEST_F(Updates, AVersionParkedForTheCloseCanGoInAtOnceWithUpdateNow) {
    publish("0.7.2");
    app->updates_mode.set(updates_automatic);
    check_for_updates(*app, false);
    ASSERT_TRUE(wait_for_check());
    ASSERT_TRUE(app->downloaded_update.borrow()->has_value());
    // The first check parks the version without opening a window; it takes this second one to
    // bring up the offer with its "Update now" button.
    check_for_updates(*app, false);
    ASSERT_TRUE(wait_for_check());
    ASSERT_TRUE(window()) << "the parked version is offered";
    click(window()->buttons[0]);
    ASSERT_TRUE(wait_for([&] { return !app->updates_window.filled(); }));
    EXPECT_EQ(read_file_bytes(program).value_or(""), "the new program");
    EXPECT_FALSE(app->downloaded_update.borrow()->has_value()) << "the close puts nothing in again";
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].second, (std::vector<std::string>{"--updated"}));
    EXPECT_TRUE(loop_ended);
}

TEST_F(Updates, UpdateNowEmptiesAParkedUpdateSoTheCloseDoesntPutItBack) {
    const std::string parked_zip = publish("0.7.2", "the parked program");
    app->downloaded_update.set(ParkedUpdate{"0.7.2", parked_zip});
    // Served at the same addresses as 0.7.2, so a check now finds only 0.7.3. The differing
    // program texts tell which of the two was installed.
    publish("0.7.3", "the newest program");
    update_check_slot().put(run_update_check(false, false, base, "0.7.1", curl_fetcher()));
    handle_update_result(app);
    pump();
    ASSERT_TRUE(window());
    click(window()->buttons[0]);
    ASSERT_TRUE(wait_for([&] { return !app->updates_window.filled(); }));
    EXPECT_EQ(read_file_bytes(program).value_or(""), "the newest program");
    EXPECT_FALSE(app->downloaded_update.borrow()->has_value());
    EXPECT_EQ(read_file_bytes(program).value_or(""), "the newest program") << "the close installed nothing more";
    pump();
}

TEST_F(Updates, AWindowThatCantBeBuiltSaysSoAndKeepsTheOffer) {
    // Makes the creation of a window with this title fail, so the title has to match the real one
    // exactly.
    gui::testing::fail_windows_titled("Brindlewick's SDR - Updates");
    offer("0.7.2");
    EXPECT_FALSE(app->updates_window.filled());
    EXPECT_TRUE(said("The updates window couldn't be opened."));
    EXPECT_TRUE(app->offered_update.borrow()->has_value());
    // With no dialog to close, nothing would enable the main window again later, so a failed
    // opening must leave it usable.
    EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
}

}  // namespace
}  // namespace bw
