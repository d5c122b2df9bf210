#pragma once
// The shell's running main window with the tray wired to it, the shell's icon calls recorded
// instead of made, and a clock for the single copy's waits.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "src/shell/main/life.h"
#include "src/shell/tray_ui.h"
#include "src/sticks/jobs_ui.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw::testing {

struct NotifyCall {
    DWORD message;
    std::wstring tip;
    UINT flags;
    UINT callback;
};

class LifeTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        if (HasFatalFailure()) return;
        // Start-up has wired the tray and the window messages already.
        tray = app->life->tray;
        tray_testing::set_shell_notify([this](DWORD message, NOTIFYICONDATAW* data) {
            calls.push_back({message, data->szTip, data->uFlags, data->uCallbackMessage});
            return message == NIM_ADD ? add_works : TRUE;
        });
    }
    void TearDown() override {
        tray_testing::set_shell_notify({});
        tray.reset();
        ShellTest::TearDown();
    }
    int count(DWORD message) const {
        int n = 0;
        for (const auto& c : calls) n += c.message == message;
        return n;
    }
    HWND main() const { return app->main_window.handle(); }
    // Hides at once, as the hide notice does a second after F9.
    void hide() {
        send_to_tray(*app, *tray);
        hide_to_tray(*app, *tray);
        pump();
    }

    std::shared_ptr<Tray> tray;
    std::vector<NotifyCall> calls;
    BOOL add_works = FALSE;  // as under Wine without a shell
};

}  // namespace bw::testing
