#pragma once
// The Where you are dialog: the user's place set by a US ZIP code or by latitude and longitude,
// kept in settings.txt. Start-up asks for it once while no place is set, and then shows the
// dialog over the main window; closing that one lets the radio start.
#include <windows.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/base/result.h"
#include "src/shell/main/app.h"
#include "src/sky/places.h"

namespace bw {

class WhereYouAreWindow final : public ChildWindow {
public:
    HWND window() const override { return window_.handle(); }

    gui::Window window_;
    HWND owner = nullptr;
    HWND label = nullptr, zip_choice = nullptr, lat_lon_choice = nullptr, zip_label = nullptr, zip_box = nullptr,
         latitude_label = nullptr, latitude_box = nullptr, longitude_label = nullptr, longitude_box = nullptr,
         ok_button = nullptr, cancel_button = nullptr;
    // Opened by the planes window because no place was set.
    bool asked_first = false;
    // Opened by the start-up question: kept in the App's own slot, owned by the main window.
    bool from_startup = false;
    AppWeak app;
    // Dropped before the window.
    std::vector<gui::Binding> key_bindings;
    std::optional<gui::Binding> escape_binding, focus_binding, event_binding;
};

inline constexpr const char* where_you_are_title = "Brindlewick's SDR - Where you are";

inline constexpr const char* where_you_are_question =
    "Weather alerts need to know where you are, so a watch or warning for your area can switch the radio to the "
    "weather channel.\r\n\r\nSet where you are now? You type your ZIP code, or latitude and longitude. You can change "
    "it any time with the Where you are button in the Planes overhead window (Ctrl+J).";

// Builds the dialog over `owner` (disabled while it is open), filled from the App's place, with
// its handlers bound; the caller keeps it in a slot.
Result<std::shared_ptr<WhereYouAreWindow>> build_where_you_are_window(const AppRef& app, HWND owner);

// The dialog over the main window, as the start-up question's Yes opens it: only while neither
// a Where you are dialog nor the planes window is open; one that can't be built is dropped
// without a word.
void show_where_you_are_over_main_window(const AppRef& app);

// Start-up, once while no place is set and the question wasn't asked before: marks it asked,
// saves the settings and asks; on Yes shows the dialog over the main window.
void ask_for_place_at_startup(const AppRef& app);

// The place the dialog's boxes give, or none after a message box owned by the dialog has said
// what is wrong and the focus is back on the box to correct.
std::optional<TypedLocation> parse_location(App& app, const WhereYouAreWindow& dialog);

// OK's first step: the typed place stored in the App and saved; false when the dialog has said
// what is wrong (nothing is stored then).
bool store_typed_place(App& app, const WhereYouAreWindow& dialog);
// The answered dialog closed to its owner, with the focus on `control` of the owner.
void hide_answered_dialog(const WhereYouAreWindow& dialog, HWND control);

// OK (`save`) or Cancel, Escape and the close box. A dialog no longer in its slot does nothing.
void where_you_are_answer(App& app, const std::shared_ptr<WhereYouAreWindow>& dialog, bool save);

}  // namespace bw
