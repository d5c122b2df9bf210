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
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/job_window.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/speak.h"
#include "src/shell/tray.h"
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

// ---- One band window, from what is its own ----

// What may run in place of a band window's listener (its decoder stand-ins).
template <class Item>
using HfListenerBody =
    std::function<void(std::uint32_t dial_hz, Receiver<StopRequest> stop, JobEventLink<ListenerEvent<Item>> link)>;

// A band window's record: the shared controls and its listener of `Item`s.
template <class Item>
class HfBandWindow : public HfWindow {
public:
    JobListener<ListenerEvent<Item>> listener;
};

// What makes a band window its own; the routines below do the rest with it. `W` is its record.
template <class W, class Item>
struct HfBand {
    DecoderWindow slot;
    Job job;
    HfTexts texts;
    const char* made_to_fail;  // the build failure its stand-ins ask for
    std::span<const BandPlanEntry> (*plan)();
    std::string (*band_text)(std::uint32_t dial_hz);
    std::uint32_t Settings::*frequency;
    bool Settings::*speak;
    const char* folder_name;  // in the program folder
    const char* no_rows;      // said on Enter while nothing was heard
    void (*listen)(std::uint32_t dial_hz, Receiver<StopRequest> stop, JobEventLink<ListenerEvent<Item>> link);
    // What it keeps of what was heard.
    std::string& (*status_text)(W& window);
    void (*restarted)(W& window);  // a new listener: the last turn is forgotten
    std::size_t (*row_count)(const W& window);
    std::vector<std::string> (*details)(const W& window, std::size_t row, bool home_set);
    std::vector<std::string> (*row_lines)(const W& window);
    std::string (*summary)(const W& window);
    // One turn's items taken in and logged in `folder`; the sentence to say, if any.
    std::optional<std::string> (*turn)(W& window, std::vector<Item>& items, const Settings& settings,
                                       const std::filesystem::path& folder);
    TrayActivity (*tray_status)(const W& window, std::uint32_t dial_hz);
};

template <class W, class Item>
std::shared_ptr<W> hf_window_record(const App& app, const HfBand<W, Item>& band) {
    return app.decoder_window(band.slot).template get_as<W>();
}

template <class W, class Item>
std::filesystem::path hf_folder(const HfBand<W, Item>& band) {
    return program_folder() / band.folder_name;
}

template <class W, class Item>
void hf_turn_summary(W& window, const HfBand<W, Item>& band) {
    set_text_if_changed(window.status_field, band.summary(window));
}

template <class W, class Item>
HfStatus hf_status(W& window, const HfBand<W, Item>& band) {
    return HfStatus{band.status_text(window), [&window, &band] { hf_turn_summary(window, band); }};
}

// Listens on `dial_hz`, the old listener left to end by itself (nobody waits for its join; its
// events go with its channel).
template <class W, class Item>
void start_hf_listening(W& window, const HfBand<W, Item>& band, std::uint32_t dial_hz) {
    if (window.listener.running()) (void)window.listener.stop(band.job);
    HfListenerBody<Item> body = listener_stand_in<HfListenerBody<Item>>(band.slot);
    window.listener.start(
        [body = std::move(body), listen = band.listen, dial_hz](Receiver<StopRequest> stop,
                                                                JobEventLink<ListenerEvent<Item>> link) {
            if (body)
                body(dial_hz, std::move(stop), std::move(link));
            else
                listen(dial_hz, std::move(stop), std::move(link));
        },
        window.notice.sender());
    band.status_text(window) = "starting on " + band.band_text(dial_hz);
    band.restarted(window);
    hf_turn_summary(window, band);
}

// The handler of the window's notice.
template <class W, class Item>
void hf_window_tick(W& window, App& app, const HfBand<W, Item>& band) {
    drain_hf_events<Item>(window, app, band.job, window.listener, band.band_text, hf_status(window, band),
                          [&](std::vector<Item>& items, std::vector<std::string>& sentences) {
                              const std::optional<std::string> spoken =
                                  band.turn(window, items, app.settings.get(), hf_folder(band));
                              refill_list_keeping_index(window.heard_list, band.row_lines(window));
                              hf_turn_summary(window, band);
                              if (spoken) sentences.push_back(*spoken);
                          });
}

template <class W, class Item>
void close_hf_window(App& app, const HfBand<W, Item>& band);

// The window's actions on its record and its App, each done only while both are there.
template <class W, class Item>
HfActions hf_actions(const std::weak_ptr<W>& weak, const HfBand<W, Item>& band) {
    const auto with = [weak](std::function<void(W&, App&)> act) {
        return [weak, act = std::move(act)] {
            const std::shared_ptr<W> window = weak.lock();
            const AppRef app = window ? window->app.lock() : nullptr;
            if (app) act(*window, *app);
        };
    };
    HfActions actions;
    actions.listen_on_band = with([&band](W& w, App& app) {
        listen_on_hf_band(w, app, band.plan(), band.band_text, band.frequency,
                          [&w, &band](std::uint32_t dial) { start_hf_listening(w, band, dial); });
    });
    actions.show_details = with([&band](W& w, App& app) {
        show_hf_details(w, app, band.row_count(w), band.no_rows,
                        [&w, &band](std::size_t row, bool home_set) { return band.details(w, row, home_set); });
    });
    actions.open_folder = with([&band](W& w, App&) { open_job_folder(w.window(), hf_folder(band)); });
    actions.close = with([&band](W&, App& app) { close_hf_window(app, band); });
    actions.manual = with([](W&, App& app) { shell_open(app); });
    actions.tick = with([&band](W& w, App& app) { hf_window_tick(w, app, band); });
    actions.speak_set = [weak, speak = band.speak](bool on) {
        const std::shared_ptr<W> window = weak.lock();
        const AppRef app = window ? window->app.lock() : nullptr;
        if (!app) return;
        (*app->settings.borrow_mut()).*speak = on;
        save_settings(*app);
    };
    return actions;
}

template <class W, class Item>
Result<std::shared_ptr<W>> build_hf_window(const AppRef& app, const HfBand<W, Item>& band) {
    if (decoder_stand_ins(band.slot).build_fails) return failure(band.made_to_fail);
    auto record = std::make_shared<W>();
    const Settings settings = app->settings.get();
    const Status made = make_hf_window(*record, app, band.texts, band.plan(), band.band_text, settings.*band.frequency,
                                       settings.*band.speak);
    if (!made) return failure(made.error());
    bind_hf_window(*record, band.texts.heard_letter, hf_actions<W, Item>(record, band));
    return record;
}

// Opens the window (an open one comes forward) and listens on the band of the settings.
template <class W, class Item>
void open_hf_window(const AppRef& app, const HfBand<W, Item>& band) {
    const std::shared_ptr<W> window = open_job_window<W>(
        *app, decoder_row(band.slot), [&]() -> Result<std::shared_ptr<W>> { return build_hf_window(app, band); });
    if (!window) return;
    start_hf_listening(*window, band, (*app->settings.borrow()).*band.frequency);
    hf_window_opened(*window, *app, band.job, hf_status(*window, band));
}

template <class W, class Item>
void close_hf_window(App& app, const HfBand<W, Item>& band) {
    close_job_window<W>(app, decoder_row(band.slot), {}, [&band](W& w) { return w.listener.stop(band.job); });
}

// The tray tip's summary while the window was the one activated last.
template <class W, class Item>
std::optional<TrayActivity> hf_decoder_summary(App& app, HWND return_window, const HfBand<W, Item>& band) {
    const std::shared_ptr<W> window = hf_window_record(app, band);
    if (!window || !return_window || return_window != window->window()) return std::nullopt;
    return band.tray_status(*window, (*app.settings.borrow()).*band.frequency);
}

}  // namespace bw
