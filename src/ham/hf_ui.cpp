/*
 * Builds the window that the HF jobs share and carries out its keys, clicks and notices.
 * make_hf_window must come before bind_hf_window, because binding copies the control handles and
 * the notice's id into the handlers. What differs between jobs comes in as texts, a band plan and
 * an HfActions set of callbacks. The remaining functions are the work behind those actions:
 * starting on a chosen band, showing one row's details and passing job news to the status and the
 * speech.
 */
#include "src/ham/hf_ui.h"

#include <utility>

#include "src/base/unicode.h"
#include "src/shell/main/dialogs.h"

namespace bw {

namespace {

// The controls in creation order; false when one can't be made.
bool make_hf_controls(HfWindow& w, const HfTexts& texts) {
    const HWND p = w.window();
    // && runs left to right and stops at the first failure, so each label is made just before its
    // control. The numbers read width, height, left, top: the band list starts at 38 and is 80
    // high, ending at 118, and the next label starts at 126. A change in height means moving
    // everything below it.
    return keep_control(w.band_label, gui::create_label(p, "&Band (Enter listens there):", {300, 24, 12, 12})) &&
           keep_control(w.band_list, gui::create_list_box(p, "Band (Enter listens there)", {536, 80, 12, 38})) &&
           keep_control(w.heard_label, gui::create_label(p, texts.heard_label, {300, 24, 12, 126})) &&
           keep_control(w.heard_list, gui::create_list_box(p, texts.heard_name, {536, 150, 12, 152})) &&
           keep_control(w.details_label, gui::create_label(p, texts.details_label, {300, 24, 12, 310})) &&
           keep_control(w.details_box, gui::create_multiline_view(p, "", {536, 100, 12, 334})) &&
           keep_control(w.speak_check, gui::create_check_box(p, texts.speak_check, {536, 26, 12, 442})) &&
           keep_control(w.status_label, gui::create_label(p, "S&tatus:", {60, 24, 12, 482})) &&
           keep_control(w.status_field, gui::create_edit(p, "", {472, 26, 76, 480}, true)) &&
           keep_control(w.speech_label, gui::create_label(p, "", {536, 20, 12, 514}));
}

// The window's events: the notice `notice_id` ticks, a click on the check box sets its setting,
// the close request closes.
void on_hf_window_event(HWND speak_check, UINT notice_id, const HfActions& actions, const gui::Event& event) {
    switch (event.kind) {
        case gui::EventKind::Notice:
            // Each action is tested before its call, since calling an empty std::function throws.
            if (event.id == notice_id && actions.tick) actions.tick();
            break;
        case gui::EventKind::Click:
            if (event.control == speak_check && actions.speak_set) actions.speak_set(gui::is_checked(speak_check));
            break;
        case gui::EventKind::Close:
            if (actions.close) actions.close();
            break;
        default:
            break;
    }
}

}  // namespace

Status make_hf_window(HfWindow& window, const AppRef& app, const HfTexts& texts, std::span<const BandPlanEntry> plan,
                      const std::function<std::string(std::uint32_t)>& band_text, std::uint32_t dial_hz, bool speak) {
    if (const Status made = make_job_window(window, app, texts.title, 560, 560); !made) return failure(made.error());
    if (!make_hf_controls(window, texts)) return failure("the window's controls couldn't be made");
    auto notice = gui::create_notice(window.window());
    if (!notice) return failure(notice.error());
    window.notice = *notice;
    // The list and the check box get their first state before any action is bound to the window.
    fill_band_list(window.band_list, plan, band_text, dial_hz);
    gui::set_checked(window.speak_check, speak);
    gui::focus(window.heard_list);
    return {};
}

void fill_band_list(HWND list, std::span<const BandPlanEntry> plan,
                    const std::function<std::string(std::uint32_t)>& band_text, std::uint32_t dial_hz) {
    // Rows are added in plan order without clearing, so the list must start empty; chosen_band
    // relies on row i being plan[i].
    for (const BandPlanEntry& band : plan) gui::list_add(list, band_text(static_cast<std::uint32_t>(band.dial_hz)));
    select_list_row(list, band_plan_row(plan, dial_hz));
}

std::optional<std::uint32_t> chosen_band(HWND list, std::span<const BandPlanEntry> plan) {
    const std::optional<std::size_t> row = list_selected_row(list);
    // Covers both no selection and a row beyond the plan, so the index below stays in range.
    if (!row || *row >= plan.size()) return std::nullopt;
    return static_cast<std::uint32_t>(plan[*row].dial_hz);
}

std::shared_ptr<JobKeys> make_hf_keys(const HfWindow& w, char heard_letter, HfActions actions) {
    auto keys = std::make_shared<JobKeys>();
    keys->controls = {
        {w.band_list, 'b', ControlRole::List},      {w.heard_list, heard_letter, ControlRole::List},
        {w.details_box, 'd', ControlRole::TextBox}, {w.speak_check, 'y', ControlRole::Plain},
        {w.status_field, 't', ControlRole::Plain},
    };
    // These two are copied out before `actions` is moved into the lambda below; after that move
    // they could be empty.
    keys->close = actions.close;
    keys->manual = actions.manual;
    // Holds handles by value rather than the window, which itself owns these keys.
    keys->key_down = [band_list = w.band_list, heard_list = w.heard_list, actions = std::move(actions)](
                         HWND control, WPARAM key, bool ctrl, bool shift) {
        // Enter counts only on the two lists. The result is true for a key that belongs here even
        // when its action is not set, and false for the rest.
        if (key == VK_RETURN && control == band_list) {
            if (actions.listen_on_band) actions.listen_on_band();
            return true;
        }
        if (key == VK_RETURN && control == heard_list) {
            if (actions.show_details) actions.show_details();
            return true;
        }
        // Works from whichever control has the key, as `control` is not looked at. Letter key
        // codes are the capital letters, so 'L' fits with or without Shift.
        if (ctrl && shift && key == 'L') {
            if (actions.open_folder) actions.open_folder();
            return true;
        }
        return false;
    };
    return keys;
}

void bind_hf_window(HfWindow& window, char heard_letter, const HfActions& actions) {
    // The window keeps the shared keys, and the same object is then bound to its controls.
    window.keys = make_hf_keys(window, heard_letter, actions);
    bind_job_keys(window, window.keys, window.heard_list);
    // The handler gets the check box, the notice id and its own copy of the actions, so it does
    // not refer back to the HfWindow object.
    if (auto b = gui::bind_events(window.window(),
                                  [speak_check = window.speak_check, notice_id = window.notice.id(), actions](
                                      const gui::Event& e) { on_hf_window_event(speak_check, notice_id, actions, e); }))
        window.event_binding = std::move(*b);
}

// ---- What both windows do with the band list, the details and the listener ----

void hf_say(const HfWindow& window, const std::string& sentence) {
    speak(window.speech_label, sentence);
}

void listen_on_hf_band(HfWindow& window, App& app, std::span<const BandPlanEntry> plan,
                       std::string (*band_text)(std::uint32_t), std::uint32_t Settings::*frequency,
                       const std::function<void(std::uint32_t)>& start) {
    const std::optional<std::uint32_t> dial = chosen_band(window.band_list, plan);
    // With no band chosen nothing changes: no setting is saved and the listener is left as it is.
    if (!dial) return;
    (*app.settings.borrow_mut()).*frequency = *dial;
    // The temporary from borrow_mut ends with the statement above, so the settings are no longer
    // borrowed here or in `start`. The new dial is already stored when `start` runs.
    save_settings(app);
    start(*dial);
    hf_say(window, "Listening on " + band_text(*dial));
}

void show_hf_details(HfWindow& window, App& app, std::size_t row_count, std::string_view no_rows,
                     const std::function<std::vector<std::string>(std::size_t row, bool home_set)>& lines) {
    const std::optional<std::size_t> row = list_selected_row(window.heard_list);
    // With a row count of 0 every row is out of range, so `lines` is not asked for a row that
    // isn't there.
    if (!row || *row >= row_count) {
        hf_say(window, std::string(no_rows));
        return;
    }
    // Only the bool is kept, so the borrow is over before `lines` runs.
    const bool home_set = app.settings.borrow()->home.has_value();
    // A Windows multi-line edit control breaks lines at "\r\n"; a bare "\n" would not do.
    gui::set_text(window.details_box, join_texts(lines(*row, home_set), "\r\n"));
    gui::focus(window.details_box);
}

void show_hf_news(const HfStatus& status, const JobNews& news, std::vector<std::string>& sentences) {
    // The new word is stored before the summary is called, so a summary made from this text shows
    // the new state. The sentence is only collected; speaking it is the caller's part.
    status.text = news.status_word;
    status.summary();
    if (news.sentence) sentences.push_back(*news.sentence);
}

void hf_window_opened(HfWindow& window, App& app, Job job, const HfStatus& status) {
    gui::focus(window.heard_list);
    AppJobDesk desk(app, job);
    // Without news from the start, the status and the speech are left alone.
    if (auto news = job_start_planned(desk, plan_job_start(app, job))) {
        std::vector<std::string> sentences;
        show_hf_news(status, *news, sentences);
        // The vector is new and show_hf_news adds one sentence at most, so the front is all there
        // is.
        if (!sentences.empty()) hf_say(window, sentences.front());
    }
}

}  // namespace bw
