// The 2-second tick's trunking step and Morse pause on the running main window.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "src/base/files.h"
#include "src/base/text.h"
#include "src/presets/banks_ui.h"
#include "src/presets/presets/file.h"
#include "src/shell/main/life.h"
#include "src/shell/status.h"
#include "tests/windows/presets/scanning_fixture.h"

namespace bw::testing {
namespace {

// Frequencies are in hertz: this is 851.0125 MHz, and the next is 155.475 MHz.
constexpr std::uint32_t control_1 = 851'012'500;
constexpr std::uint32_t vhf_control = 155'475'000;

// Gives the hunt one bank with two stations, of which only the first is a known control channel.
// The hunt thus has a single other place to go, and the test can tell whether it learned that one.
class TrunkingTick : public Scanning {
protected:
    void SetUp() override {
        // The base class must run first, because it creates the app whose presets are replaced
        // below.
        Scanning::SetUp();
        Presets presets = default_presets();
        presets.banks.push_back(
            Bank{"County",
                 {Preset{band_of_frequency(control_1, std::nullopt), "Control", control_1, Mode::Nfm},
                  Preset{band_of_frequency(vhf_control, std::nullopt), "VHF", vhf_control, Mode::P25}},
                 false,
                 false});
        presets.control_channels = {control_1};
        app->presets.set(std::move(presets));
    }
    // The radio as the decoder leaves it: tuned to `hz`, with its running P25 totals grown.
    void radio_on(std::uint32_t hz, std::uint64_t more_frames, std::uint64_t more_control_data) {
        RadioShared& shared = *app->radio_shared;
        shared.wanted_frequency = hz;
        // Control data counts in both totals. For example, 2 more frames and 1 of control data
        // raise the first by 3 and the second by 1. The totals are added to and not reset, so a
        // tick has to judge by their growth.
        shared.p25_frames += more_frames + more_control_data;
        shared.p25_trunking_frames += more_control_data;
    }
    // The placeholder makes a missing file readable in a failure message instead of looking like
    // an empty one.
    static std::string presets_file_text() { return read_file_bytes(presets_path()).value_or("(no file)"); }
};

TEST_F(TrunkingTick, AMoveRetunesWithTheCandidatesBandAndModeQuietlyAndNowOnComesWithItsData) {
    play();
    tune(control_1, band_of_frequency(control_1, std::nullopt), Mode::Nfm);
    radio_on(control_1, 0, 0);
    // Time is passed in as seconds, so nothing here waits. The tick at 0 starts the count, 8 is
    // still too early, and 10 brings the move.
    trunking_on_tick(*app, 0);
    trunking_on_tick(*app, 8);
    EXPECT_TRUE(sent().empty());
    trunking_on_tick(*app, 10);  // 10 s without a frame
    EXPECT_EQ(app->frequency.get(), vhf_control);
    EXPECT_EQ(app->mode.get(), Mode::P25);
    EXPECT_EQ(app->band.get(), band_of_frequency(vhf_control, std::nullopt));
    bool tuned = false, mode_sent = false;
    for (const RadioCommand& c : sent()) {
        // Later commands overwrite the result, so this tells whether the last Tune sent went to
        // the new channel.
        if (const auto* t = std::get_if<RadioCommand::Tune>(&c.payload)) tuned = t->frequency == vhf_control;
        if (const auto* m = std::get_if<RadioCommand::SetMode>(&c.payload)) mode_sent = m->mode == Mode::P25;
    }
    EXPECT_TRUE(tuned);
    EXPECT_TRUE(mode_sent);
    EXPECT_TRUE(speech.said.empty()) << "no mode name, no sentence on the first miss";
    EXPECT_NE(status_line().find(mode_display_name(Mode::P25)), std::string::npos) << status_line();
    EXPECT_NE(settings_file().find("mode="), std::string::npos) << "settings saved";

    set_status(*app, "playing");
    radio_on(vhf_control, 2, 1);
    // The first growth on the new channel brings the sentence but doesn't store the channel yet.
    trunking_on_tick(*app, 12);
    EXPECT_EQ(speech.said, std::vector<std::string>{"Now on 155.475, County."});
    EXPECT_EQ(presets_file_text().find("cc\t-\t155.475"), std::string::npos) << "not learned on the first tick there";
    radio_on(vhf_control, 0, 1);
    // Control data on a second tick in a row makes it a known control channel and saves it,
    // without speaking again.
    trunking_on_tick(*app, 14);
    EXPECT_TRUE(app->presets.borrow()->is_control_channel(vhf_control));
    EXPECT_NE(presets_file_text().find("cc\t-\t155.475\r\n"), std::string::npos) << presets_file_text();
    EXPECT_EQ(speech.said.size(), 1u);
}

TEST_F(TrunkingTick, WhileAScanRunsOrTheRadioIsStoppedTheHuntStaysIdle) {
    tune(control_1, band_of_frequency(control_1, std::nullopt), Mode::Nfm);
    radio_on(control_1, 0, 0);
    // play() isn't called here, and the loop runs to 30 s, well past the 10 s that cause a move
    // while playing. The hunt's state must still equal a newly made one.
    for (double t = 0; t <= 30; t += 2) trunking_on_tick(*app, t);  // stopped
    EXPECT_EQ(app->control_channel_hunt.get(), ControlChannelHunt{});
    EXPECT_EQ(app->frequency.get(), control_1);
    EXPECT_TRUE(speech.said.empty());
}

class MorsePause : public Scanning {
protected:
    // The logs are removed while the base fixture is still up, so a later test doesn't find text
    // from this one.
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(program_folder() / "Morse", ec);
        Scanning::TearDown();
    }
    void tick() {
        ASSERT_TRUE(handle_life_notice(*app, *app->life, NoticeKind::TwoSecond));
        pump();
    }
    std::string morse_log() {
        // Log files are named by date, so the name is worked out anew at each call.
        const auto [time, date] = time_stamp_text();
        return read_file_bytes(program_folder() / "Morse" / (date + ".txt")).value_or("(no file)");
    }
};

TEST_F(MorsePause, TheWordIsSpokenAndTheTextLoggedOnceTheMorseHasPausedFourSeconds) {
    tune(7'050'000, band_of_frequency(7'050'000, std::nullopt), Mode::Cw);
    {
        // The inner scope gives the fields back before the tick, which needs to change them
        // itself.
        auto fields = app->event_fields.borrow_mut();
        fields->speak_morse = true;
        fields->morse_speed = 18;
        fields->morse_log_text = "CQ CQ DE W1AW ";
        fields->morse_speak_text = "W1AW";
        // The pause is set back in time rather than waited for: 1 s ago is short of the four
        // seconds, and the 5 s set further down are past them.
        fields->morse_pause_at = clock().steady_now() - std::chrono::seconds(1);
    }
    tick();
    EXPECT_TRUE(speech.said.empty()) << "not yet";
    app->event_fields.borrow_mut()->morse_pause_at = clock().steady_now() - std::chrono::seconds(5);
    tick();
    EXPECT_EQ(speech.said, std::vector<std::string>{"W1AW"});
    // The entry is compared from after its time stamp, which the test can't predict. The space
    // that ended the Morse text is gone from the log.
    const std::string entry =
        ", " + station_text(7'050'000, app->band.get()) + ", 18 words a minute: CQ CQ DE W1AW\r\n\r\n";
    const std::string log = morse_log();
    EXPECT_TRUE(log.ends_with(entry)) << log;
    EXPECT_TRUE(log.find(" PM, ") != std::string::npos || log.find(" AM, ") != std::string::npos) << log;
    {
        auto fields = app->event_fields.borrow();
        // The emptied fields are what keep the next tick from speaking the word or logging the
        // text a second time.
        EXPECT_FALSE(fields->morse_pause_at);
        EXPECT_TRUE(fields->morse_log_text.empty());
        EXPECT_TRUE(fields->morse_speak_text.empty());
    }
    tick();
    EXPECT_EQ(speech.said.size(), 1u);
    EXPECT_EQ(morse_log(), log);
}

}  // namespace
}  // namespace bw::testing
