/*
 * Drives the weather watch from outside, through the menu command, the program's tick and the
 * watch's event channel, and checks the speech, the status text, the settings file and the tuned
 * radio. The first test switches the watch on and off with none, one and two simulated sticks; the
 * tests on the other class begin with the watch already on. The watch runs on its own thread, so
 * its effects are polled for while messages are pumped, and a test that stops it must wait before
 * the sticks change or go away. The alert test replaces the event channel and sends the events
 * itself.
 */
#include "src/weather/wxwatch_ui.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/base/files.h"
#include "src/shell/main/life.h"
#include "src/shell/main/main_events.h"
#include "src/shell/settings.h"
#include "src/sticks/sticks.h"
#include "src/weather/same/header.h"
#include "tests/windows/weather/weather_fixture.h"

namespace bw {
namespace {

using testing::pump;

constexpr const char* needs_second_stick = "Weather watch needs a second stick. Internet alerts still work.";

// The main window with the weather watch on or off at start-up, on the fixture's one stick.
class WxWatchUi : public testing::WeatherTest {
protected:
    // A fixed channel: no search runs beside the tests.
    explicit WxWatchUi(bool watch_on = false) {
        // gtest constructs the test object before it calls SetUp, so both values are in place
        // before any SetUp code runs.
        settings.weather_watch = watch_on;
        settings.weather_watch_channel = 162'550'000;
    }
    void TearDown() override {
        // The stop precedes the wait, which only polls: a watch still holding a stick would use up
        // the loop's whole 3 s. Tests that have already stopped the watch come through here too,
        // so a second stop must do no harm.
        stop_weather_watch(*app);
        wait_for_watch_to_end();
        WeatherTest::TearDown();
    }
    // A stopped watch lets its stick go and ends within its 200 ms wait; the simulated sticks
    // must outlive it.
    void wait_for_watch_to_end() {
        // Gives up after 300 rounds of 10 ms without failing the test. A released stick does not
        // mean the thread has ended, hence the fixed sleep after it, longer than the 200 ms wait.
        for (int i = 0; i < 300 && stick_registry().open_key_of_job(Job::WeatherWatch); ++i) Sleep(10);
        Sleep(500);
    }

    void toggle() {
        // SendMessageW returns after the window has handled the command; the pump then runs
        // whatever that handling posted.
        SendMessageW(app->main_window.handle(), WM_COMMAND, app->items.weather_watch_on.id, 0);
        pump();
    }
    std::string settings_text() { return read_file_bytes(settings_path()).value_or(""); }
    // The line end is part of the search, so "weather watch=on" can't match a longer value that
    // begins with "on". An unreadable file counts as empty text and gives false.
    bool saved(const std::string& line) { return settings_text().find(line + "\r\n") != std::string::npos; }
    // Pumps the main window's messages until the watch's status reads `status`, at most 5 s.
    bool status_becomes(const std::string& status) {
        for (int i = 0; i < 500; ++i) {
            if (app->wxwatch.get().status == status) return true;
            Sleep(10);
            pump();
        }
        // The last pump may have brought the status in after the loop's last look.
        return app->wxwatch.get().status == status;
    }
    // Without a worker this gives the default id, and two default ids compare equal, so comparing
    // results means something only while the watch runs.
    std::thread::id watch_thread() {
        auto worker = app->wxwatch_worker.borrow();
        return worker->has_value() ? (*worker)->thread.get_id() : std::thread::id();
    }
    std::shared_ptr<testkit::SimStick> plug_second() {
        testkit::StickConfig config;
        config.serial = UsbString::present("00000002");
        config.paced = true;
        config.scene = scene;
        return usb->plug(config);
    }
};

class WxWatchOnAtStart : public WxWatchUi {
protected:
    WxWatchOnAtStart() : WxWatchUi(true) {}
};

TEST_F(WxWatchUi, SwitchingOnSaysWhetherASecondStickIsThere) {
    struct Case {
        const char* name;
        int sticks;
        bool radio_holds_stick;
        const char* said;
    };
    // The order matters, as the cases share one app and its sticks: the first unplugs the
    // fixture's stick, the second plugs it back, and the third adds another that stays.
    const Case cases[] = {
        {"no stick", 0, false, needs_second_stick},
        {"the only stick, the radio on it", 1, true, needs_second_stick},
        {"two sticks", 2, true, "Weather watch on"},
    };
    std::shared_ptr<testkit::SimStick> second;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sticks == 0) usb->unplug(*stick);
        if (c.sticks >= 1 && !stick->plugged()) usb->plug_back(*stick);
        if (c.sticks == 2) second = plug_second();
        set_radio_paused_for_job(c.radio_holds_stick);
        // Without this the "yes" saved by an earlier case would still be stored in the two-stick
        // case, which expects it absent.
        app->settings.borrow_mut()->weather_watch_second_stick_said = false;
        speech.said.clear();
        toggle();
        EXPECT_TRUE(gui::item_checked(app->items.weather_watch_on));
        EXPECT_TRUE(weather_watch_running(*app));
        ASSERT_FALSE(speech.said.empty());
        EXPECT_EQ(speech.said[0], c.said);
        EXPECT_TRUE(saved("weather watch=on"));
        // The std::string makes this a comparison of text, not of two pointers.
        const bool told = c.said == std::string(needs_second_stick);
        EXPECT_EQ(saved("weather watch second stick said=yes"), told);
        if (c.sticks == 1) {
            EXPECT_TRUE(status_becomes("Waiting while the radio uses the only stick."));
        } else if (c.sticks == 0) {
            EXPECT_TRUE(status_becomes("Needs a second stick."));
        }

        speech.said.clear();
        toggle();
        EXPECT_FALSE(gui::item_checked(app->items.weather_watch_on));
        EXPECT_FALSE(weather_watch_running(*app));
        EXPECT_EQ(speech.said, std::vector<std::string>{"Weather watch off"});
        EXPECT_EQ(app->wxwatch.get().status, "Off.");
        EXPECT_TRUE(saved("weather watch=off"));
        // Events the stopped watch still sends are lost.
        EXPECT_FALSE(app->wxwatch_events.borrow()->has_value());
        // The next case changes the sticks, so the old thread must be done with them first.
        wait_for_watch_to_end();
    }
}

TEST_F(WxWatchOnAtStart, StartingTwiceStartsOneThreadAndClosingStopsIt) {
    EXPECT_TRUE(gui::item_checked(app->items.weather_watch_on));
    ASSERT_TRUE(weather_watch_running(*app));
    const std::thread::id first = watch_thread();
    start_weather_watch(*app);
    EXPECT_EQ(watch_thread(), first);
    on_main_window_close(*app);
    EXPECT_FALSE(weather_watch_running(*app));
    EXPECT_TRUE(saved("weather watch=on")) << "the setting keeps its value for the next start";
}

TEST_F(WxWatchOnAtStart, TheFirstTicksNoticeIsGivenOnceInTheProgramsLife) {
    set_radio_paused_for_job(true);
    app->settings.borrow_mut()->weather_watch_second_stick_said = false;
    speech.said.clear();
    TickState first;
    {
        AppTickServices services(*app, *app->life);
        on_tick(first, services);
        on_tick(first, services);
    }
    EXPECT_EQ(std::count(speech.said.begin(), speech.said.end(), needs_second_stick), 1);
    EXPECT_TRUE(saved("weather watch second stick said=yes"));
    // The next run of the program starts with the mark set: its first tick says nothing.
    speech.said.clear();
    // A fresh TickState stands for a new run while the app's settings stay, so only the saved mark
    // can silence the notice.
    TickState next_run;
    {
        AppTickServices services(*app, *app->life);
        on_tick(next_run, services);
    }
    EXPECT_EQ(std::count(speech.said.begin(), speech.said.end(), needs_second_stick), 0);
}

TEST_F(WxWatchOnAtStart, ASameAlertForTheUsersCountyIsSpokenOnceAndSwitchesTheRadio) {
    // The place near the middle of Travis County, Texas; no county list stored.
    app->settings.borrow_mut()->home = HomeLocation{30.33, -97.78};
    // The test plays the watch's part: its events come from here.
    auto [sender, receiver] = make_channel<WxWatchEvent>();
    app->wxwatch_events.set(std::move(receiver));
    // County code 048453, issued on day 105 at 17:00 UTC and valid for 30 minutes, so it ends at
    // 17:30 UTC; the expected sentence converts that with the machine's own offset and holds in
    // any time zone.
    const auto header = parse_same_header("ZCZC-WXR-TOR-048453+0030-1051700-KEWX/NWS-");
    ASSERT_TRUE(header);
    play();
    // The signal and the pump get the queued event handled before the lambda returns, so checks
    // can follow at once.
    auto send = [&](WxWatchEvent e) {
        sender.send(std::move(e));
        app->notices.weather_watch_notice.sender().signal();
        pump();
    };
    send(wxwatch_event::ListeningOn{"Radio 2", 162'475'000});
    EXPECT_EQ(app->wxwatch.get().status, "Listening to 162.475 on Radio 2.");
    send(wxwatch_event::Same{SameEvent{SameEvent::Header{*header}}});
    const std::string alert = "Weather radio alert: Tornado Warning for Travis County until " +
                              same_end_time_text(*header, local_utc_offset()) + ". Ctrl+E goes back.";
    EXPECT_EQ(said(), std::vector<std::string>{alert});
    // The alert event carries no frequency; this one came with ListeningOn, which must be sent
    // first. It differs from the 162.55 MHz in the settings, so the check tells the two apart.
    EXPECT_EQ(app->frequency.get(), 162'475'000u);
    EXPECT_EQ(app->band.get(), std::optional<Band>(Band::WeatherRadio));
    EXPECT_EQ(app->radio_shared->cue_request.load(), app->settings.get().alert_sound);
    ASSERT_EQ(app->alerts_heard.get().size(), 1u);
    EXPECT_EQ(app->alerts_heard.get()[0].rfind("Tornado Warning for Travis County, weather radio, spoken, ", 0), 0u);
    // The station repeats it a minute later: nothing more.
    speech.said.clear();
    // No minute passes here: it is the identical header that must keep the repeat silent and out
    // of the list.
    send(wxwatch_event::Same{SameEvent{SameEvent::Header{*header}}});
    EXPECT_TRUE(said().empty());
    EXPECT_EQ(app->alerts_heard.get().size(), 1u);
    // The watch's own sentences wait for the 8 s after the alert; the tick says them then.
    send(wxwatch_event::Say{"Radio 2 plugged back in. Weather watch is back on it."});
    EXPECT_TRUE(said().empty());
    EXPECT_EQ(app->wxwatch.get().held_texts.size(), 1u);
}

}  // namespace
}  // namespace bw
