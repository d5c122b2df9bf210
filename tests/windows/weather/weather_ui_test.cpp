/*
 * Checks what the application does with alert updates: what it says, lists and saves, when it
 * retunes the radio, and how Ctrl+E undoes that. The Alerts tests feed updates in and read the
 * result from app, which starts on 100.7 MHz at volume 20. A report flagged true, the first one,
 * speaks without switching; one flagged false also retunes, raises the volume and requests a sound
 * through cue_request. The AlertSound tests work through menu commands and a replaced file dialog,
 * then compare menu marks, saved settings and the requested sound.
 */
#include "src/weather/weather_ui.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "src/base/files.h"
#include "src/base/unicode.h"
#include "src/shell/main/key_handler.h"
#include "src/shell/main/status_line.h"
#include "src/shell/settings.h"
#include "src/weather/alerts_ui.h"
#include "testkit/temp_folder.h"
#include "testkit/wav_file.h"
#include "tests/windows/weather/weather_fixture.h"

namespace bw {
namespace {

using testing::pump;
using testing::window_text;

class Alerts : public testing::WeatherTest {
protected:
    // 162.55 MHz is where these tests land when no other weather channel was tuned before the
    // alert. A test that tunes one first has to check the frequency itself.
    void expect_tuned_to_weather() {
        EXPECT_EQ(app->frequency.get(), 162'550'000u);
        EXPECT_EQ(app->band.get(), std::optional<Band>(Band::WeatherRadio));
        EXPECT_EQ(app->mode.get(), Mode::Nfm);
    }
    // Looks at three separate traces of a switch: the tuned frequency, the stored way back for
    // Ctrl+E, and a requested sound, where 0 means none.
    void expect_not_switched() {
        EXPECT_EQ(app->frequency.get(), 100'700'000u);
        EXPECT_FALSE(app->weather_go_back.borrow()->has_value());
        EXPECT_EQ(app->radio_shared->cue_request.load(), 0u);
    }
    // The newest entry is first. Tornado Warning followed by Heat Advisory in one report leaves
    // Heat Advisory at index 0, which is why tests read front() for the latest.
    std::vector<std::string> heard() { return app->alerts_heard.get(); }
    // The text between the given start and the closing "M." is not compared.
    static bool entry_is(const std::string& entry, const std::string& start) {
        return entry.rfind(start, 0) == 0 && entry.ends_with("M.");
    }
    // Ctrl+E in the frequency box, as the user presses it.
    void ctrl_e() {
        BYTE keys[256]{};
        GetKeyboardState(keys);
        // The high bit marks a key as held down. WM_KEYDOWN does not say whether Ctrl is held, so
        // the thread's keyboard state has to show it before the message is sent.
        keys[VK_CONTROL] = 0x80;
        SetKeyboardState(keys);
        SendMessageW(app->frequency_box, WM_KEYDOWN, 'E', 0);
        // SendMessageW returns after the key was handled, so Ctrl can be released here. Left down,
        // it would turn later keys of the test into Ctrl combinations.
        keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
        pump();
    }
};

TEST_F(Alerts, TheFirstPollSaysTheCheckedAlertInEffectAndSwitchesNothing) {
    report_alerts({"Tornado Warning", "Heat Advisory"}, true);
    EXPECT_EQ(said(), (std::vector<std::string>{"Weather alert in effect: Tornado Warning. The weather channel is in "
                                                "the Band menu, Weather radio."}));
    const auto entries = heard();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entry_is(entries[0], "Heat Advisory, internet, quiet, not checked, ")) << entries[0];
    EXPECT_TRUE(entry_is(entries[1], "Tornado Warning, internet, spoken, ")) << entries[1];
    expect_not_switched();
    // An alert spoken by the first report is not remembered as said, so the same alert in a later
    // report is not held back by the 300 second rule.
    EXPECT_TRUE(app->alerts_said.borrow()->empty());
    EXPECT_FALSE(radio_running(*app));
}

TEST_F(Alerts, TwoCheckedAlertsLaterSwitchOnceWithTheChimeAndCtrlEGoesBack) {
    play();
    report_alerts({"Tornado Warning", "Flash Flood Warning"}, false);
    EXPECT_EQ(said(),
              (std::vector<std::string>{"Weather alert: Tornado Warning and Flash Flood Warning. Ctrl+E goes back."}));
    const auto entries = heard();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entry_is(entries[0], "Flash Flood Warning, internet, spoken, "));
    EXPECT_TRUE(entry_is(entries[1], "Tornado Warning, internet, spoken, "));
    expect_tuned_to_weather();
    EXPECT_EQ(app->radio_shared->volume.load(), 50u) << "20 raised to the alert volume";
    EXPECT_EQ(app->radio_shared->cue_request.load(), cue_chime) << "one sound";
    EXPECT_TRUE(radio_running(*app));
    EXPECT_NE(window_text(app->status_box).find("Weather radio, 162.55 MHz, narrow FM"), std::string::npos)
        << window_text(app->status_box);
    // Beside it, the weather channel's 1 kHz tone, as much of it as the radio thread has made by now.
    EXPECT_GT(next_half_second_share(659.3), 0.05) << "the chime's first note";
    // Making the sound takes the request and sets it back to 0, so cue_request has to be checked
    // before samples are asked for.
    EXPECT_EQ(app->radio_shared->cue_request.load(), 0u);

    speech.said.clear();
    ctrl_e();
    EXPECT_EQ(said(), (std::vector<std::string>{"Back to FM broadcast, 100.7 MHz"}));
    EXPECT_EQ(app->frequency.get(), 100'700'000u);
    EXPECT_EQ(app->mode.get(), Mode::Wfm);
    EXPECT_EQ(app->radio_shared->volume.load(), 20u);
    EXPECT_TRUE(radio_running(*app)) << "it was playing";
    // The raise to 50 was for the alert alone: the settings file has to hold the user's own 20
    // afterwards.
    EXPECT_NE(read_file_bytes(settings_path())->find("volume=20\r\n"), std::string::npos);
    speech.said.clear();
    // The way back is used up by the first Ctrl+E, so a second one changes nothing and says so.
    ctrl_e();
    EXPECT_EQ(said(), (std::vector<std::string>{"No weather alert to go back from."}));
    EXPECT_EQ(app->frequency.get(), 100'700'000u);
}

TEST_F(Alerts, AnAlertSaidInTheLast300SecondsIsOnlyListedAndAfterThatActsAgain) {
    report_alerts({"Tornado Warning"}, false);
    ASSERT_EQ(said().size(), 1u);
    // Clears the sound requested by the first report, so that a 0 after the second report proves
    // it asked for none.
    app->radio_shared->cue_request.store(0);
    speech.said.clear();
    report_alerts({"Tornado Warning"}, false);
    EXPECT_TRUE(said().empty());
    EXPECT_TRUE(entry_is(heard().front(), "Tornado Warning, internet, already said, ")) << heard().front();
    EXPECT_EQ(app->radio_shared->cue_request.load(), 0u);
    // Five minutes on, the same alert acts again.
    for (AlertSaid& s : *app->alerts_said.borrow_mut()) s.at -= std::chrono::seconds(300);
    // The stored times were moved back instead of waiting. At a full 300 seconds the alert counts
    // as new again, so the limit itself is already outside the quiet period.
    report_alerts({"Tornado Warning"}, false);
    EXPECT_EQ(said(), (std::vector<std::string>{"Weather alert: Tornado Warning. Ctrl+E goes back."}));
    EXPECT_EQ(app->radio_shared->cue_request.load(), cue_chime);
    // Three reports give three entries: spoken, already said, and spoken again. Holding back the
    // speech does not hold back the listing.
    EXPECT_EQ(heard().size(), 3u);
}

// These two event names are dropped entirely, in a later report as well as in a first one, whereas
// an unchecked alert such as Heat Advisory is still listed. The two reachability messages are
// spoken but are not alerts, so they leave no entry either.
TEST_F(Alerts, AnIgnoredAlertAndTheReachabilityMessagesLeaveNoEntry) {
    report_alerts({"Network Message Notification"}, false);
    report_alerts({"National Information Center"}, true);
    EXPECT_TRUE(said().empty());
    report({WeatherAlertsUpdate::Unreachable{}});
    report({WeatherAlertsUpdate::Back{}});
    EXPECT_EQ(said(), (std::vector<std::string>{
                          "Weather alerts can't reach the Weather Service. Check the internet connection.",
                          "Weather alerts are back: the Weather Service can be reached again."}));
    EXPECT_TRUE(heard().empty());
    expect_not_switched();
}

// A single call has to empty the channel; a handler taking one message per call would leave two
// pending. The two sentences said are the reachability messages, and Flood Watch, being unchecked,
// adds just a list entry.
TEST_F(Alerts, SeveralWaitingMessagesAreHandledInOrderInOneRun) {
    poller.send({WeatherAlertsUpdate::Unreachable{}});
    poller.send({WeatherAlertsUpdate::Back{}});
    poller.send({WeatherAlertsUpdate::Alerts{{WeatherAlert{"Flood Watch"}}, true}});
    handle_weather_alerts(*app);
    EXPECT_EQ(said().size(), 2u);
    EXPECT_EQ(heard().size(), 1u);
    EXPECT_EQ(app->weather_alerts_receiver.borrow()->value().pending(), 0u);
}

// The alert volume is a lower limit and not a fixed level: 80 is already above 50, so neither the
// alert nor going back changes it.
TEST_F(Alerts, ALouderRadioStaysLoudAndAQuieterOneComesBack) {
    app->radio_shared->volume.store(80);
    report_alerts({"Tornado Warning"}, false);
    EXPECT_EQ(app->radio_shared->volume.load(), 80u);
    ctrl_e();
    EXPECT_EQ(app->radio_shared->volume.load(), 80u);
}

// The mute flag and the menu's check mark are separate state, so both are compared after the alert
// clears them and again after Ctrl+E sets them.
TEST_F(Alerts, AMutedRadioIsUnmutedAndCtrlEMutesItAgain) {
    play();
    toggle_mute(*app);
    ASSERT_TRUE(gui::item_checked(app->items.mute));
    report_alerts({"Tornado Warning"}, false);
    EXPECT_FALSE(app->radio_shared->mute.load());
    EXPECT_FALSE(gui::item_checked(app->items.mute));
    speech.said.clear();
    ctrl_e();
    EXPECT_EQ(said(), (std::vector<std::string>{"Back to FM broadcast, 100.7 MHz, muted"}));
    EXPECT_TRUE(app->radio_shared->mute.load());
    EXPECT_TRUE(gui::item_checked(app->items.mute));
}

TEST_F(Alerts, ARadioThatWasOffIsStartedAndStoppedAgain) {
    ASSERT_FALSE(radio_running(*app));
    report_alerts({"Tornado Warning"}, false);
    EXPECT_TRUE(radio_running(*app));
    expect_tuned_to_weather();
    // The status arrives some time after the start, so the test waits for it before going back.
    wait_for_status("playing");
    EXPECT_EQ(app->status_text.get(), "playing");
    ctrl_e();
    EXPECT_FALSE(radio_running(*app));
    EXPECT_EQ(app->frequency.get(), 100'700'000u);
}

TEST_F(Alerts, TwoAlertsInARowGoBackToBeforeTheFirst) {
    play();
    report_alerts({"Tornado Warning"}, false);
    set_band(*app, 162'400'000, Band::WeatherRadio);
    report_alerts({"Flash Flood Warning"}, false);
    EXPECT_EQ(app->frequency.get(), 162'400'000u) << "the band's last channel";
    ctrl_e();
    EXPECT_EQ(app->frequency.get(), 100'700'000u);
    EXPECT_EQ(app->band.get(), std::optional<Band>(Band::FmBroadcast));
}

TEST_F(Alerts, WithoutTheAlertSoundTheRadioStillSwitches) {
    // Set after the application was built, so the variable has to be looked up when a sound is
    // wanted and not once at startup. It silences both the alert and the direct call below.
    SetEnvironmentVariableW(L"SDR_NO_ALERT_SOUND", L"");
    report_alerts({"Tornado Warning"}, false);
    expect_tuned_to_weather();
    EXPECT_EQ(app->radio_shared->cue_request.load(), 0u);
    EXPECT_EQ(said().size(), 1u);
    play_alert_sound(*app);
    EXPECT_EQ(app->radio_shared->cue_request.load(), 0u);
}

// A decoder window's record, as its slot holds it while its job has the only stick.
class HeldDecoderWindow final : public ChildWindow {
public:
    // No real window is needed: what counts for the test is that the slot is filled.
    HWND window() const override { return nullptr; }
};

TEST_F(Alerts, TheOnlyStickHeldByADecoderWindowComesBackOnTheWeatherChannelOnceItsJobStopped) {
    // Opening the planes window paused the radio for its job.
    app->decoder_window(DecoderWindow::Planes).fill(std::make_shared<HeldDecoderWindow>());
    app->job_pause.borrow_mut()->radio_paused_by_job = true;
    report_alerts({"Tornado Warning"}, false);
    // The alert retunes at once but leaves the radio stopped. The stored way back still records it
    // as on, since it was paused for the job and not turned off by the user.
    EXPECT_FALSE(radio_running(*app)) << "the radio waits for the planes job to let go of the stick";
    EXPECT_TRUE(app->job_pause.borrow()->radio_paused_by_job);
    expect_tuned_to_weather();
    ASSERT_TRUE(app->weather_go_back.borrow()->has_value());
    EXPECT_TRUE(app->weather_go_back.borrow()->value().radio_on) << "it waited for the job's stick";
    // The window closes and its job stops.
    (void)app->decoder_window(DecoderWindow::Planes).take();
    // The slot is already empty when the notice is signalled. The radio starts while pump()
    // handles the notice, on the weather channel tuned in the meantime.
    app->notices.job_stopped_notice.sender().signal();
    pump();
    EXPECT_TRUE(radio_running(*app));
    wait_for_status("playing");
    EXPECT_EQ(app->status_text.get(), "playing");
    EXPECT_EQ(app->frequency.get(), 162'550'000u);
}

// ---- The alert sound and volume ----

class AlertSound : public testing::WeatherTest {
protected:
    // The chooser is set through a free function and not kept in app, so without this reset a
    // later test could get this test's answer.
    ~AlertSound() override { set_alert_sound_chooser({}); }
    void menu(const gui::MenuItem& item) {
        SendMessageW(app->main_window.handle(), WM_COMMAND, MAKEWPARAM(item.id, 0), 0);
        pump();
    }
    // A settings file that does not exist reads as empty text, so before and after can be compared
    // even when nothing was saved yet.
    std::string settings_text() { return read_file_bytes(settings_path()).value_or(""); }
    // Takes positions counted from 0, not setting values: sound position 1 is saved as alert
    // sound=2, and volume position 4 is 70. An empty optional equals no position, so it requires
    // the whole group to be unmarked.
    void expect_marks(std::optional<std::size_t> sound, bool own, std::optional<std::size_t> volume) {
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(gui::item_checked(app->items.alert_sound_items[i]), sound == i) << "sound item " << i;
        EXPECT_EQ(gui::item_checked(app->items.own_sound), own);
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(gui::item_checked(app->items.alert_volume_items[i]), volume == i) << "volume item " << i;
    }
    // "Your own sound..." with the file dialog answering `path`.
    void choose(std::optional<std::filesystem::path> path) {
        // The path is captured by value because the chooser stays set after choose() has returned.
        set_alert_sound_chooser([path](HWND) -> std::optional<std::string> {
            if (!path) return std::nullopt;
            return path_to_utf8(*path);
        });
        menu(app->items.own_sound);
    }
    // Just the path. Tests that write there create the folder and remove it at their end.
    std::filesystem::path folder = ::bw::testkit::test_folder_path("alert-sound");
};

TEST_F(AlertSound, ChoosingRisingBellsMovesTheMarkSavesItAndPlaysIt) {
    expect_marks(0, false, 2);
    menu(app->items.alert_sound_items[1]);
    expect_marks(1, false, 2);
    EXPECT_NE(settings_text().find("alert sound=2\r\n"), std::string::npos);
    EXPECT_EQ(app->radio_shared->cue_request.load(), cue_rising_bells);
    EXPECT_TRUE(app->sound_output.borrow()->has_value()) << "the sound card opened for it";
    EXPECT_TRUE(said().empty());
}

TEST_F(AlertSound, TheVolumeItemsSaveAndTheNextAlertRaisesTheRadioToIt) {
    menu(app->items.alert_volume_items[4]);
    EXPECT_EQ(said(), (std::vector<std::string>{"Alert volume 70"}));
    expect_marks(0, false, 4);
    EXPECT_NE(settings_text().find("alert volume=70\r\n"), std::string::npos);
    EXPECT_EQ(app->radio_shared->cue_request.load(), 0u) << "no sound";
    report_alerts({"Tornado Warning"}, false);
    EXPECT_EQ(app->radio_shared->volume.load(), 70u);
}

TEST_F(AlertSound, OwnSoundWithoutALoadedFilePlaysTheChime) {
    app->settings.borrow_mut()->alert_sound = 4;
    menu(app->items.play_alert_sound);
    // The request still names the own sound. The chime takes its place later, when the samples are
    // made and no clip is found.
    EXPECT_EQ(app->radio_shared->cue_request.load(), cue_own_sound);
    // The radio is not playing here, so the chime is alone in the output and the share can be held
    // to 0.5, against 0.05 where a weather channel's tone is mixed in.
    EXPECT_GT(next_half_second_share(659.3), 0.5);
}

TEST_F(AlertSound, CancellingTheDialogSaysNothingAndKeepsTheEarlierChoice) {
    const std::string before = settings_text();
    // Sets the wrong mark on purpose. A handler that simply returned on cancel would leave it, so
    // the marks must be set again from the settings.
    gui::check_item(app->items.own_sound, true);  // as a menu shows a click in passing
    choose(std::nullopt);
    EXPECT_TRUE(said().empty());
    expect_marks(0, false, 2);
    EXPECT_EQ(settings_text(), before);
}

TEST_F(AlertSound, AFileThatIsNoSoundIsRefusedWithTheReason) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "notes.txt", std::ios::binary) << "These are words, not a sound.\r\n";
    const std::string before = settings_text();
    choose(folder / "notes.txt");
    ASSERT_EQ(said().size(), 1u);
    EXPECT_EQ(said()[0].rfind("That sound couldn't be used: ", 0), 0u) << said()[0];
    // Requires some reason after the fixed opening words without tying the test to its wording.
    EXPECT_GT(said()[0].size(), std::string("That sound couldn't be used: ").size());
    expect_marks(0, false, 2);
    EXPECT_EQ(app->settings.borrow()->alert_sound, 1u);
    EXPECT_EQ(settings_text(), before);
    std::filesystem::remove_all(folder);
}

TEST_F(AlertSound, AWavFileBecomesTheOwnSoundAndPlays) {
    std::filesystem::create_directories(folder);
    std::vector<float> tone;
    // One second of a 1500 Hz tone: 22050 samples at 22050 per second. The pitch differs from the
    // chime's 659.3 Hz, so falling back to the chime could not pass the check below.
    for (int i = 0; i < 22'050; ++i) tone.push_back(0.8f * std::sin(2.0f * 3.14159265f * 1'500.0f * i / 22'050.0f));
    const auto wav = folder / "my alert.wav";
    ASSERT_TRUE(::testkit::write_wav(wav, 1, 22'050, tone));
    choose(wav);
    EXPECT_EQ(said(), (std::vector<std::string>{"Alert sound: my alert.wav"}));
    expect_marks(std::nullopt, true, 2);
    EXPECT_EQ(app->settings.borrow()->alert_file, std::optional<std::string>(path_to_utf8(wav)));
    EXPECT_NE(settings_text().find("alert sound=4\r\n"), std::string::npos);
    EXPECT_NE(settings_text().find("alert file=" + path_to_utf8(wav) + "\r\n"), std::string::npos);
    EXPECT_TRUE(app->radio_shared->alert_clip.copy().has_value());
    EXPECT_EQ(app->radio_shared->cue_request.load(), cue_own_sound);
    EXPECT_GT(next_half_second_share(1'500.0), 0.5) << "the file's own tone plays";
    // A built-in sound afterwards keeps the file.
    menu(app->items.alert_sound_items[2]);
    // Position 2 replaces the own sound's mark, but the loaded clip and the saved path stay.
    expect_marks(2, false, 2);
    EXPECT_TRUE(app->radio_shared->alert_clip.copy().has_value());
    EXPECT_EQ(app->settings.borrow()->alert_file, std::optional<std::string>(path_to_utf8(wav)));
    std::filesystem::remove_all(folder);
}

class AlertSoundFromOddSettings : public AlertSound {
protected:
    // The settings have to be in place before the fixture builds the application from them, which
    // is why this happens in a constructor and not in the test body.
    AlertSoundFromOddSettings() {
        settings =
            parse_settings("volume=20\r\nalert sound=9\r\nalert volume=55\r\nupdates=off\r\nweather asked=yes\r\n");
    }
};

// The two odd values are treated differently. Sound 9 is brought down to 4, the own sound, while
// volume 55 is kept although it matches none of the six items, so the alert raises 20 to 55.
TEST_F(AlertSoundFromOddSettings, SoundNineIsTheOwnSoundAndVolume55MarksNoItemButRaisesTo55) {
    EXPECT_EQ(app->settings.borrow()->alert_sound, 4u);
    expect_marks(std::nullopt, true, std::nullopt);
    report_alerts({"Tornado Warning"}, false);
    EXPECT_EQ(app->radio_shared->volume.load(), 55u);
}

}  // namespace
}  // namespace bw
