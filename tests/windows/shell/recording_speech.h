#pragma once
// A speech platform for the shell's tests that keeps every sentence reaching a speech label.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "src/shell/speak.h"

namespace bw::testing {

// Keeps every sentence that reaches a speech label, in order.
class RecordingSpeech final : public SpeechPlatform {
public:
    WindowRef root_of(WindowRef label) override { return GetAncestor(static_cast<HWND>(label), GA_ROOT); }
    WindowRef foreground() override { return GetForegroundWindow(); }
    bool exists(WindowRef window) override { return IsWindow(static_cast<HWND>(window)); }
    void set_text(WindowRef, std::string_view utf8) override { said.emplace_back(utf8); }
    void raise_live_region(WindowRef) override {}
    std::vector<std::string> said;
};

}  // namespace bw::testing
