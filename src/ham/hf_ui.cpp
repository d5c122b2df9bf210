#include "src/ham/hf_ui.h"

#include <utility>

#include "src/base/unicode.h"

namespace bw {

Result<HfControls> make_hf_controls(HWND p, const HfTexts& texts) {
    HfControls c;
    const auto put = [](HWND& out, Result<HWND> made) {
        if (made) out = *made;
        return made.has_value();
    };
    const bool made = put(c.band_label, gui::create_label(p, "&Band (Enter listens there):", {300, 24, 12, 12})) &&
                      put(c.band_list, gui::create_list_box(p, "Band (Enter listens there)", {536, 80, 12, 38})) &&
                      put(c.heard_label, gui::create_label(p, texts.heard_label, {300, 24, 12, 126})) &&
                      put(c.heard_list, gui::create_list_box(p, texts.heard_name, {536, 150, 12, 152})) &&
                      put(c.details_label, gui::create_label(p, texts.details_label, {300, 24, 12, 310})) &&
                      put(c.details, gui::create_multiline_view(p, "", {536, 100, 12, 334})) &&
                      put(c.speak_box, gui::create_check_box(p, texts.speak_box, {536, 26, 12, 442})) &&
                      put(c.status_label, gui::create_label(p, "S&tatus:", {60, 24, 12, 482})) &&
                      put(c.status_box, gui::create_edit(p, "", {472, 26, 76, 480}, true)) &&
                      put(c.speech_label, gui::create_label(p, "", {536, 20, 12, 514}));
    if (!made) return failure("the window's controls couldn't be made");
    return c;
}

Result<HfWindowParts> make_hf_window(JobWindow& window, const AppRef& app, std::string_view title, const HfTexts& texts,
                                     std::span<const BandPlanEntry> plan,
                                     const std::function<std::string(std::uint32_t)>& band_text, std::uint32_t dial_hz,
                                     bool speak) {
    if (const Status made = make_job_window(window, app, title, 560, 560); !made) return failure(made.error());
    Result<HfControls> controls = make_hf_controls(window.window(), texts);
    if (!controls) return failure(controls.error());
    auto notice = gui::create_notice(window.window());
    if (!notice) return failure(notice.error());
    window.speech_label = controls->speech_label;
    fill_band_list(controls->band_list, plan, band_text, dial_hz);
    gui::set_checked(controls->speak_box, speak);
    gui::focus(controls->heard_list);
    return HfWindowParts{*controls, *notice};
}

void fill_band_list(HWND list, std::span<const BandPlanEntry> plan,
                    const std::function<std::string(std::uint32_t)>& band_text, std::uint32_t dial_hz) {
    for (const BandPlanEntry& band : plan) gui::list_add(list, band_text(static_cast<std::uint32_t>(band.dial_hz)));
    select_list_row(list, band_plan_row(plan, dial_hz));
}

std::optional<std::uint32_t> chosen_band(HWND list, std::span<const BandPlanEntry> plan) {
    const std::optional<std::size_t> row = list_selected_row(list);
    if (!row || *row >= plan.size()) return std::nullopt;
    return static_cast<std::uint32_t>(plan[*row].dial_hz);
}

std::shared_ptr<JobKeys> make_hf_keys(const HfControls& c, char heard_letter, HfActions actions) {
    auto keys = std::make_shared<JobKeys>();
    keys->controls = {
        {c.band_list, 'b', ControlRole::List},   {c.heard_list, heard_letter, ControlRole::List},
        {c.details, 'd', ControlRole::TextBox},  {c.speak_box, 'y', ControlRole::Plain},
        {c.status_box, 't', ControlRole::Plain},
    };
    keys->close = actions.close;
    keys->manual = actions.manual;
    keys->key_down = [band_list = c.band_list, heard_list = c.heard_list, actions = std::move(actions)](
                         HWND control, WPARAM key, bool ctrl, bool shift) {
        if (key == VK_RETURN && control == band_list) {
            if (actions.listen_on_band) actions.listen_on_band();
            return true;
        }
        if (key == VK_RETURN && control == heard_list) {
            if (actions.show_details) actions.show_details();
            return true;
        }
        if (ctrl && shift && key == 'L') {
            if (actions.open_folder) actions.open_folder();
            return true;
        }
        return false;
    };
    return keys;
}

void on_hf_window_event(const HfControls& c, UINT notice_id, const HfActions& actions, const gui::Event& event) {
    switch (event.kind) {
        case gui::EventKind::Notice:
            if (event.id == notice_id && actions.tick) actions.tick();
            break;
        case gui::EventKind::Click:
            if (event.control == c.speak_box && actions.speak_set) actions.speak_set(gui::is_checked(c.speak_box));
            break;
        case gui::EventKind::Close:
            if (actions.close) actions.close();
            break;
        default:
            break;
    }
}

}  // namespace bw

namespace bw {

std::shared_ptr<const JobKeys> bind_hf_window(JobWindow& window, const HfControls& controls, char heard_letter,
                                              UINT notice_id, const HfActions& actions) {
    std::shared_ptr<const JobKeys> keys = make_hf_keys(controls, heard_letter, actions);
    bind_job_keys(window, keys, controls.heard_list);
    if (auto b = gui::bind_events(window.window(), [controls, notice_id, actions](const gui::Event& e) {
            on_hf_window_event(controls, notice_id, actions, e);
        }))
        window.event_binding = std::move(*b);
    return keys;
}

}  // namespace bw
