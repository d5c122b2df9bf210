/*
 * Speaks text through the speech label and, under the tray conditions, repeats it in a balloon.
 * The platform object must be installed first, since speak() reaches the window calls through it.
 * Both announce functions take the same path; the balloon variant only forces the echo flag for
 * one call.
 */
#include "src/shell/main/announce.h"

#include <algorithm>

#include "src/base/unicode.h"
#include "src/shell/speak.h"

namespace bw {
namespace {

constexpr DWORD live_region_changed = 0x8019;  // EVENT_OBJECT_LIVEREGIONCHANGED

class WindowsSpeech final : public SpeechPlatform {
public:
    WindowRef root_of(WindowRef label) override { return GetAncestor(static_cast<HWND>(label), GA_ROOT); }
    WindowRef foreground() override { return GetForegroundWindow(); }
    bool exists(WindowRef window) override { return IsWindow(static_cast<HWND>(window)) != FALSE; }
    void set_text(WindowRef label, std::string_view utf8) override { gui::set_text(static_cast<HWND>(label), utf8); }
    void raise_live_region(WindowRef label) override {
        NotifyWinEvent(live_region_changed, static_cast<HWND>(label), OBJID_CLIENT, CHILDID_SELF);
    }
};

}  // namespace

void install_windows_speech() {
    // Static because only its address is handed over, so the object has to outlive this call.
    static WindowsSpeech speech;
    set_speech_platform(&speech);
}

void set_balloon_text(NOTIFYICONDATAW& request, std::string_view text) {
    // The zero fill supplies the terminator: 255 units at most are copied into 256 places, so the
    // last stays zero.
    std::fill(std::begin(request.szInfo), std::end(request.szInfo), L'\0');
    const std::u16string units = balloon_units(text);
    std::copy(units.begin(), units.end(), request.szInfo);
}

NOTIFYICONDATAW balloon_request(HWND main_window, std::string_view text) {
    NOTIFYICONDATAW request{};
    request.cbSize = sizeof request;
    request.hWnd = main_window;
    request.uID = 1;
    request.uFlags = NIF_INFO | NIF_REALTIME;
    request.dwInfoFlags = NIIF_NOSOUND;
    set_balloon_text(request, text);
    return request;
}

void announce(App& app, std::string_view text) {
    speak(app.speech_label, text);
    // Blank text is spoken but gets no balloon, as an empty szInfo would take down one already
    // showing.
    if (app.balloon_echo.get() && app.in_tray.get() && app.tray_icon_shown.get() && !trim_white_space(text).empty()) {
        NOTIFYICONDATAW request = balloon_request(app.main_window.handle(), text);
        Shell_NotifyIconW(NIM_MODIFY, &request);
    }
}

void announce_with_balloon(App& app, std::string_view text) {
    // Restoring the earlier value keeps an echo that was already on.
    const bool before = app.balloon_echo.get();
    app.balloon_echo.set(true);
    announce(app, text);
    app.balloon_echo.set(before);
}

}  // namespace bw
