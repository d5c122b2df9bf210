#include "src/shell/main/sound_card_window.h"

#include <memory>

#include "src/listening/audio/speakers.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/main/main_window.h"
#include "src/shell/main/radio_link.h"

namespace bw {
namespace {

// A button's text takes "&" as the mark of an access key; doubled, a device name shows as it is.
std::string button_text(std::string_view name) {
    std::string text;
    for (const char c : name) {
        text += c;
        if (c == '&') text += '&';
    }
    return text;
}

// Builds the window and its controls into the record, with the button of `current` checked.
bool build(SoundCardWindow& record, HWND main, const std::optional<std::string>& current) {
    const int n = static_cast<int>(record.entries.size());
    auto window = gui::create_window(dialog_window_shape(main_window_title, 460, 30 * n + 110, main));
    if (!window) return false;
    record.window_ = std::move(*window);
    const HWND w = record.window_.handle();

    auto label = gui::create_label(w, "Play the radio on this sound card:", {430, 24, 12, 12});
    if (!label) return false;
    record.label = *label;
    for (int j = 0; j < n; ++j) {
        const auto& entry = record.entries[static_cast<std::size_t>(j)];
        const std::string text = entry ? button_text(*entry) : std::string("Windows default sound card");
        auto button = gui::create_radio_button(w, text, {420, 26, 24, 30 * j + 44}, j == 0);
        if (!button) return false;
        record.buttons.push_back(*button);
        if (entry == current) gui::set_checked(*button, true);
    }
    auto ok = gui::create_button(w, "OK", {96, 30, 240, 30 * n + 54}, false);
    auto cancel = gui::create_button(w, "Cancel", {96, 30, 346, 30 * n + 54}, false);
    if (!ok || !cancel) return false;
    record.ok_button = *ok;
    record.cancel_button = *cancel;
    // OK starts a group of its own, so the arrow keys stay among the sound cards.
    SetWindowLongW(record.ok_button, GWL_STYLE, GetWindowLongW(record.ok_button, GWL_STYLE) | WS_GROUP);
    return true;
}

std::optional<std::size_t> first_checked(const SoundCardWindow& record) {
    for (std::size_t i = 0; i < record.buttons.size(); ++i) {
        if (gui::is_checked(record.buttons[i])) return i;
    }
    return std::nullopt;
}

}  // namespace

void choose_sound_card_window(App& app) {
    if (app.sound_card_window.filled()) return;
    if (any_child_window_open(app)) return;

    auto record = std::make_shared<SoundCardWindow>();
    record->app = &app;
    record->entries.push_back(std::nullopt);
    for (std::string& name : output_device_names()) record->entries.emplace_back(std::move(name));

    const HWND main = app.main_window.handle();
    const std::optional<std::string> current = app.settings.borrow()->sound_card;
    if (!build(*record, main, current)) {
        record.reset();
        announce(app, sound_card_window_failed);
        return;
    }

    const auto checked = first_checked(*record);
    const HWND first_focus = record->buttons[checked.value_or(0)];
    gui::focus(first_focus);
    gui::enable(main, false);

    const std::weak_ptr<SoundCardWindow> weak = record;
    record->escape_binding = bind_escape_close<SoundCardWindow>(
        record->window(), weak, [](SoundCardWindow& r) { sound_card_window_escape(*r.app); });
    record->focus_binding = bind_keep_focus(record->window(), first_focus);
    if (auto b = gui::bind_events(record->window(), [weak](const gui::Event& e) {
            if (const auto r = weak.lock()) sound_card_window_events(*r->app, *r, e);
        }))
        record->event_binding = std::move(*b);

    app.sound_card_window.fill(record);
    retire_dialog(app, app.closed_sound_card_window.take());
    destroy_retired_dialogs(app);
}

void sound_card_window_events(App& app, const SoundCardWindow& record, const gui::Event& event) {
    // Enter on a sound card is the window's OK.
    const bool ok =
        (event.kind == gui::EventKind::Click && event.control == record.ok_button) || event.kind == gui::EventKind::Ok;
    const bool cancel = (event.kind == gui::EventKind::Click && event.control == record.cancel_button) ||
                        event.kind == gui::EventKind::Close;
    if (!ok && !cancel) return;  // a click on a sound card only checks it
    DialogHandlerScope scope(app);
    close_sound_card_window(app, ok);
}

void sound_card_window_escape(App& app) {
    DialogHandlerScope scope(app);
    close_sound_card_window(app, false);
}

void close_sound_card_window(App& app, bool choice_taken) {
    const auto record = std::dynamic_pointer_cast<SoundCardWindow>(app.sound_card_window.take());
    if (!record) return;
    const auto checked = first_checked(*record);
    if (!checked) choice_taken = false;

    hand_back_to_main_window(app, record->window());
    // Kept hidden until the next close or opening: this may run inside the window's own handler.
    retire_dialog(app, app.closed_sound_card_window.take());
    app.closed_sound_card_window.fill(record);

    if (!choice_taken) return;
    const std::optional<std::string> chosen = record->entries[*checked];
    {
        auto settings = app.settings.borrow_mut();
        if (settings->sound_card == chosen) return;
        settings->sound_card = chosen;
    }
    save_settings(app);
    // A failed reopening has said why; saying where the radio plays would not be true.
    if (radio_running(app) && !open_sound_output(app)) return;
    announce(app, "Playing on " + (chosen ? *chosen : std::string("the Windows default sound card")));
}

}  // namespace bw
