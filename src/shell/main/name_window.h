#pragma once
// The one-line name window (a prompt, a text box, a first button and Cancel) opened for one of ten
// purposes, and the program's yes/no box.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "src/presets/presets/saves.h"
#include "src/shell/main/app.h"

namespace bw {

struct SaveInSlot {
    std::size_t bank, slot;
};
struct QuickPreset {
    std::optional<std::pair<std::size_t, std::size_t>> tuned_preset;  // bank, slot
    std::uint8_t number;  // 1-10
};
struct RenamePreset {
    std::size_t bank, slot;
};
struct BankName {
    bool rename;
    std::size_t bank;
};
struct NewBankSlots {};
struct AddSlots {
    std::size_t bank;
};
struct RemoveEmptySlots {
    std::size_t bank;
};
struct PagerTones {
    float tone_a, tone_b;
};
struct TalkgroupName {
    std::uint16_t talkgroup;
};
struct ListeningLogNote {};

using NamePurpose = std::variant<SaveInSlot, QuickPreset, RenamePreset, BankName, NewBankSlots, AddSlots,
                                 RemoveEmptySlots, PagerTones, TalkgroupName, ListeningLogNote>;

// What the radio was tuned to when the window opened.
using StationSnapshot = TunedStation;

class NameWindow final : public ChildWindow {
public:
    HWND window() const override { return window_.handle(); }

    gui::Window window_;
    HWND prompt = nullptr, text_box = nullptr, first_button = nullptr, cancel_button = nullptr;
    NamePurpose purpose;
    std::optional<StationSnapshot> station;
    // The App the window was opened on; a Save may open the next name window on it.
    AppWeak app;
    // Dropped before the window.
    std::optional<gui::Binding> key_binding, escape_binding, focus_binding, event_binding;
};

inline constexpr const char* name_window_failed = "The name window couldn't be opened.";

// The typed text as it is used: cleaned as every name the program keeps (clean_name: control
// characters, a tab or a pasted line break among them, made spaces, then trimmed).
std::string typed_text(std::string_view raw);

void open_name_window(const AppRef& app, NamePurpose purpose);
void save_name_window(App& app, bool confirmed);

bool ask_yes_no(App& app, std::string_view question, bool default_yes);

}  // namespace bw
