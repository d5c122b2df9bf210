#pragma once
// A running main window for the shell's tests, and helpers to pump its messages.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio_out.h"
#include "src/base/unicode.h"
#include "testkit/win32/one_at_a_time.h"
#include "src/shell/main/app.h"
#include "src/base/text.h"
#include "src/shell/main/radio_link.h"
#include "src/presets/presets/file.h"
#include "src/shell/main/startup.h"
#include "testkit/fake_audio_out.h"
#include "tests/windows/shell/answer_boxes.h"

namespace bw::testing {

// Handles what is waiting, as the program's loop would.
inline void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        const HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        if (root && IsDialogMessageW(root, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class ShellTest : public ::testing::Test {
protected:
    static constexpr const char* data_files[] = {"pagers.txt", "settings.txt", "presets.txt", "talkgroups.txt",
                                                 "talkgroup choices.txt"};
    void SetUp() override {
        // The data files live beside the program: keep the build folder's copies.
        for (const char* name : data_files) {
            const auto file = program_folder() / name;
            std::error_code ec;
            if (std::filesystem::exists(file)) std::filesystem::rename(file, program_folder() / (std::string(name) + ".kept"), ec);
        }
        before_start();
        // The first run asks whether to bring presets in from another program: No.
        const bool first_run = !std::filesystem::exists(presets_path());
        auto started = [&] {
            AnswerBoxes boxes(first_run ? std::vector<int>{IDNO} : std::vector<int>{});
            auto result = start_program(settings);
            first_run_boxes = boxes.seen();
            return result;
        }();
        ASSERT_TRUE(started.has_value());
        running = std::move(*started);
        app = running.app;
        // F1 is taken in every window: no test starts the shell's browser.
        app->manual_opener = [this](const std::filesystem::path& file) { manuals_opened.push_back(file); };
        SetForegroundWindow(app->main_window.handle());
        pump();
        settle_automatic_start();
    }
    // Start-up starts the radio by itself; without a stick it soon says so. The tests begin once
    // that outcome is in, with the radio stopped again and the speech label cleared, so nothing of
    // it can land in the middle of a test.
    void settle_automatic_start() {
        for (int i = 0; i < 1000 && app->status_text.get() == "starting"; ++i) {
            Sleep(10);
            pump();
        }
        automatic_start_status = app->status_text.get();
        automatic_start_speech = window_text(app->speech_label);
        stop_radio(*app);
        pump();
        SetWindowTextW(app->speech_label, L"");
    }
    std::string automatic_start_status, automatic_start_speech;
    // The boxes start-up showed: the first run's question, when there was no presets.txt.
    std::vector<BoxSeen> first_run_boxes;
    void TearDown() override {
        running = {};
        app.reset();
        pump();
        for (const char* name : data_files) {
            const auto file = program_folder() / name;
            const auto kept = program_folder() / (std::string(name) + ".kept");
            std::error_code ec;
            std::filesystem::remove(file, ec);
            if (std::filesystem::exists(kept)) std::filesystem::rename(kept, file, ec);
        }
    }

    // Runs with the build folder's files kept aside, right before start-up: a test can put its
    // own files beside the program there.
    virtual void before_start() {}

    // What start-up is given; a test's constructor may change it. The question for the user's
    // place is taken as asked (the tests of that question ask for it themselves), and with no
    // updates mode chosen a first start waits for the first-use window, so the tests start with
    // "updates=off".
    Settings settings = [] {
        Settings s;
        s.weather_asked = true;
        s.updates = updates_off;
        // The weather watch would take a second stick and speak of it: its own tests switch it on.
        s.weather_watch = false;
        return s;
    }();
    Running running;
    AppRef app;
    // The manuals asked for, in order.
    std::vector<std::filesystem::path> manuals_opened;
};

// One sound card, "Speakers", in place of the system's for the life of the object.
class OneSoundCard {
public:
    OneSoundCard() {
        host.devices = {{"Speakers", audio::OutputConfig{48'000, 2, audio::SampleFormat::F32}, {}, {}, {}}};
        audio::set_audio_host(&host);
    }
    ~OneSoundCard() { audio::set_audio_host(nullptr); }
    OneSoundCard(const OneSoundCard&) = delete;
    OneSoundCard& operator=(const OneSoundCard&) = delete;

private:
    ::testkit::FakeAudioHost host;
};

}  // namespace bw::testing
