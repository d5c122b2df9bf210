#pragma once
// The running main window with a radio link of the test's own: the commands the window sends are
// read back, the radio's events are the test's, and the speech is recorded.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/base/files.h"
#include "src/shell/main/radio_event_handler.h"
#include "src/shell/main/status_line.h"
#include "src/shell/settings.h"
#include "src/shell/speak.h"
#include "tests/windows/shell/recording_speech.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw::testing {

class Scanning : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        previous_speech_ = set_speech_platform(&speech);
    }
    void TearDown() override {
        gui::testing::fail_windows_titled("");
        set_speech_platform(previous_speech_);
        ShellTest::TearDown();
    }

    // A radio that plays: the commands go to the test, and the events come from it.
    void play() {
        auto [commands, received] = make_channel<RadioCommand>();
        app->radio_commands.set(std::move(commands));
        commands_ = std::move(received);
        auto [events, receiver] = make_channel<RadioEvent>();
        app->radio_events.set(std::move(receiver));
        events_ = std::move(events);
        set_status(*app, "playing");
        speech.said.clear();
    }
    std::vector<RadioCommand> sent() {
        std::vector<RadioCommand> list;
        if (!commands_) return list;
        while (auto r = commands_->try_receive()) list.push_back(std::move(*r));
        return list;
    }
    void radio_says(RadioEvent event) {
        events_->send(std::move(event));
        handle_radio_events(*app);
        pump();
    }
    void tune(std::uint32_t hz, std::optional<Band> band, Mode mode) {
        app->frequency.set(hz);
        app->band.set(band);
        app->mode.set(mode);
        gui::set_text(app->frequency_box, frequency_number_text(hz, band));
    }
    std::string status_line() { return window_text(app->status_box); }
    std::string settings_file() { return read_file_bytes(settings_path()).value_or("(no file)"); }
    void menu(const gui::MenuItem& item) {
        SendMessageW(app->main_window.handle(), WM_COMMAND, MAKEWPARAM(item.id, 0), 0);
        pump();
    }

    RecordingSpeech speech;
    std::optional<Receiver<RadioCommand>> commands_;
    std::optional<Sender<RadioEvent>> events_;

private:
    SpeechPlatform* previous_speech_ = nullptr;
};

}  // namespace bw::testing
