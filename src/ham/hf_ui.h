#pragma once
// What the FT8 and WSPR windows have alike: one window record with the same controls in the same
// places (a band list, a list of what was heard, a details box, a speech check box and a status
// field), the band list filled from a band plan, Enter on either list, Ctrl+Shift+L opening the
// window's folder, the check box saving its setting, the listener's notice draining its events,
// and the close button.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "src/base/result.h"
#include "src/base/text.h"
#include "src/ham/ft8watch.h"
#include "src/shell/main/job_window.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/speak.h"
#include "src/sticks/jobs_ui.h"

namespace bw {

// One band window: its controls in creation order, its notice and its keys. Each window adds its
// listener and what it keeps of what was heard.
class HfWindow : public JobWindow {
public:
    HWND band_label = nullptr, band_list = nullptr, heard_label = nullptr, heard_list = nullptr,
         details_label = nullptr, details_box = nullptr, speak_check = nullptr, status_label = nullptr,
         status_field = nullptr;
    gui::WakeNotice notice;
    std::shared_ptr<const JobKeys> keys;
};

// The texts in which the two windows differ.
struct HfTexts {
    const char* title;
    const char* heard_label;  // "&Messages, newest first:"
    const char* heard_name;   // its list's accessible name
    char heard_letter;        // its access letter, lower case
    const char* details_label;
    const char* speak_check;
};

// The window with its controls and its notice, the band list filled and the row of `dial_hz`
// selected, the check box ticked as `speak` says and the focus on the list of what was heard;
// the toolkit's failure when a part can't be made.
Status make_hf_window(HfWindow& window, const AppRef& app, const HfTexts& texts, std::span<const BandPlanEntry> plan,
                      const std::function<std::string(std::uint32_t)>& band_text, std::uint32_t dial_hz, bool speak);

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

// The keys of the five focusable controls with their access letters: B the band list,
// `heard_letter` the list of what was heard, D the details, Y the check box, T the status field.
std::shared_ptr<JobKeys> make_hf_keys(const HfWindow& window, char heard_letter, HfActions actions);

// Binds the keys (the focus starting on the list of what was heard) and the events to the
// window's record and keeps the keys in it: the notice ticks, a click on the check box sets its
// setting, the close request closes.
void bind_hf_window(HfWindow& window, char heard_letter, const HfActions& actions);

// ---- What both windows do with the band list, the details and the listener ----

// Said through the window's own speech label.
void hf_say(const HfWindow& window, const std::string& sentence);

// Enter on the band list: with a row selected its dial becomes the setting, the settings are
// saved, `start` listens there and "Listening on {}" is said. Nothing without a row.
void listen_on_hf_band(HfWindow& window, App& app, std::span<const BandPlanEntry> plan,
                       std::string (*band_text)(std::uint32_t), std::uint32_t Settings::*frequency,
                       const std::function<void(std::uint32_t)>& start);

// Enter on the list of what was heard: the details box gets `lines` of the selected row (of
// `row_count`) joined by CR LF and takes the focus; without a row `no_rows` is said.
void show_hf_details(HfWindow& window, App& app, std::size_t row_count, std::string_view no_rows,
                     const std::function<std::vector<std::string>(std::size_t row, bool home_set)>& lines);

// A job's news about its stick in the status line, its sentence (if any) kept to be said.
struct HfStatus {
    std::string& text;              // the status text the window keeps
    std::function<void()> summary;  // rewrites the status field
};
void show_hf_news(const HfStatus& status, const JobNews& news, std::vector<std::string>& sentences);

// Just opened, with its listener started: the focus on the list of what was heard, and the job's
// stick planned; a busy or unplugged stick's sentence goes into the status line and is said.
void hf_window_opened(HfWindow& window, App& app, Job job, const HfStatus& status);

// The listener's notice: every waiting event in order, stick news into the status line, and
// `results` for each turn's items; the sentences of one drain are said together, joined by ". ".
template <class Item>
void drain_hf_events(
    HfWindow& window, App& app, Job job, JobListener<ListenerEvent<Item>>& listener,
    std::string (*band_text)(std::uint32_t), const HfStatus& status,
    const std::function<void(std::vector<Item>& items, std::vector<std::string>& sentences)>& results) {
    if (!listener.has_events()) return;
    std::vector<ListenerEvent<Item>> events = listener.take_waiting();
    std::vector<std::string> sentences;
    AppJobDesk desk(app, job);
    for (ListenerEvent<Item>& event : events) {
        std::visit(
            [&](auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, listener::Started>) {
                    show_hf_news(status, job_opened(desk, "listening on " + band_text(e.value)), sentences);
                } else if constexpr (std::is_same_v<E, listener::NoRadio>) {
                    show_hf_news(status, job_no_radio(desk), sentences);
                } else if constexpr (std::is_same_v<E, listener::Say>) {
                    sentences.push_back(e.text);
                } else if constexpr (std::is_same_v<E, listener::Unplugged>) {
                    show_hf_news(status, job_unplugged(e), sentences);
                } else if constexpr (std::is_same_v<E, listener::Results<Item>>) {
                    results(e.items, sentences);
                }
                // Extra is never sent by the HF listeners.
            },
            event);
    }
    if (!sentences.empty()) hf_say(window, join_texts(sentences, ". "));
}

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
