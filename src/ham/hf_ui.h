#pragma once
// What the FT8 and WSPR windows have alike: the same controls in the same places (a band list, a
// list of what was heard, a details box, a speech check box and a status field), the band list
// filled from a band plan, Enter on either list, Ctrl+Shift+L opening the window's folder, the
// check box saving its setting, the listener's notice and the close button.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/base/result.h"
#include "src/ham/ft8watch.h"
#include "src/shell/main/job_window.h"
#include "src/shell/main/radio_link.h"

namespace bw {

struct HfControls {
    HWND band_label = nullptr, band_list = nullptr, heard_label = nullptr, heard_list = nullptr,
         details_label = nullptr, details = nullptr, speak_box = nullptr, status_label = nullptr, status_box = nullptr,
         speech_label = nullptr;
};

// The texts in which the two windows differ.
struct HfTexts {
    const char* heard_label;  // "&Messages, newest first:"
    const char* heard_name;   // its list's accessible name
    const char* details_label;
    const char* speak_box;
};

// The controls in creation order; the toolkit's failure when one can't be made.
Result<HfControls> make_hf_controls(HWND parent, const HfTexts& texts);

// The window itself with its controls and its notice, the band list filled and the row of
// `dial_hz` selected, the check box ticked as `speak` says and the focus on the list of what was
// heard; the toolkit's failure when a part can't be made.
struct HfWindowParts {
    HfControls controls;
    gui::WakeNotice notice;
};
Result<HfWindowParts> make_hf_window(JobWindow& window, const AppRef& app, std::string_view title, const HfTexts& texts,
                                     std::span<const BandPlanEntry> plan,
                                     const std::function<std::string(std::uint32_t)>& band_text, std::uint32_t dial_hz,
                                     bool speak);

// The rows of `band_text` for each band of the plan, the row of `dial_hz` selected (none when the
// dial is not in the plan).
void fill_band_list(HWND list, std::span<const BandPlanEntry> plan,
                    const std::function<std::string(std::uint32_t)>& band_text, std::uint32_t dial_hz);
// The dial of the selected row; none without one.
std::optional<std::uint32_t> chosen_band(HWND list, std::span<const BandPlanEntry> plan);

// What a band window does on its keys and its events.
struct HfActions {
    std::function<void()> listen_on_band;  // Enter on the band list
    std::function<void()> show_details;    // Enter on the list of what was heard
    std::function<void()> open_folder;     // Ctrl+Shift+L
    std::function<void()> close;           // Escape, Cancel and the close button
    std::function<void()> manual;          // F1
    std::function<void()> tick;            // the listener's notice
    std::function<void(bool)> speak_set;   // the check box clicked, with its new state
};

// The keys of the five focusable controls with their access letters: B the band list, `heard_letter`
// the list of what was heard, D the details, Y the check box, T the status field.
std::shared_ptr<JobKeys> make_hf_keys(const HfControls& controls, char heard_letter, HfActions actions);

// The window's events: the notice `notice_id` ticks, a click on the check box sets its setting,
// the close request closes.
void on_hf_window_event(const HfControls& controls, UINT notice_id, const HfActions& actions, const gui::Event& event);

// Binds the keys (the focus starting on the list of what was heard) and the events to the
// window's record; gives the keys, which the record keeps.
std::shared_ptr<const JobKeys> bind_hf_window(JobWindow& window, const HfControls& controls, char heard_letter,
                                              UINT notice_id, const HfActions& actions);

// A band window's own routines, from which its actions are made.
template <class W>
struct HfWindowSide {
    void (*listen_on_band)(W&, App&);
    void (*show_details)(W&, App&);
    void (*open_folder)(W&);
    void (*close)(App&);
    void (*tick)(W&, App&);
    bool Settings::*speak;  // the setting of the check box
};

// The actions on the window's record and its App, each done only while both are there.
template <class W>
HfActions hf_actions(const std::weak_ptr<W>& weak, const HfWindowSide<W>& side) {
    const auto with = [weak](std::function<void(W&, App&)> act) {
        return [weak, act = std::move(act)] {
            const std::shared_ptr<W> window = weak.lock();
            const AppRef app = window ? window->app.lock() : nullptr;
            if (app) act(*window, *app);
        };
    };
    HfActions actions;
    actions.listen_on_band = with(side.listen_on_band);
    actions.show_details = with(side.show_details);
    actions.open_folder = with([open = side.open_folder](W& w, App&) { open(w); });
    actions.close = with([close = side.close](W&, App& app) { close(app); });
    actions.manual = with([](W&, App& app) { shell_open(app); });
    actions.tick = with(side.tick);
    actions.speak_set = [weak, speak = side.speak](bool on) {
        const std::shared_ptr<W> window = weak.lock();
        const AppRef app = window ? window->app.lock() : nullptr;
        if (!app) return;
        (*app->settings.borrow_mut()).*speak = on;
        save_settings(*app);
    };
    return actions;
}

}  // namespace bw
