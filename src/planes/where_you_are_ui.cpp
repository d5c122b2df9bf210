/*
 * Takes the user's place in a dialog and stores it in the settings. build_where_you_are_window
 * makes the window, fills the boxes and binds handlers that hold only weak references, so the slot
 * the caller puts the dialog in decides how long it lives. Buttons, keys and the close box all
 * lead to where_you_are_answer, which hands a dialog not opened at start-up to the planes window.
 * For the start-up dialog it saves the typed place on OK, moves the dialog from the open slot to
 * the closed one and, after OK or Cancel alike, tries to start the radio.
 */
#include "src/planes/where_you_are_ui.h"

#include <cstdio>
#include <string>

#include "src/planes/planes_ui.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/main/key_handler.h"
#include "src/shell/main/main_window.h"
#include "src/shell/main/message_boxes.h"
#include "src/shell/main/name_window.h"

namespace bw {
namespace {

// The six controls the key handler is bound to.
enum class KeyedControl : std::uint8_t { ZipChoice, LatLonChoice, ZipBox, LatitudeBox, LongitudeBox, Ok };

// In these three controls Enter means OK and also picks the matching choice; on the radio buttons
// and the OK button the key handler leaves Enter's key press alone.
bool is_text_box(KeyedControl c) {
    return c == KeyedControl::ZipBox || c == KeyedControl::LatitudeBox || c == KeyedControl::LongitudeBox;
}

// Rounds for the boxes: 40.71284 becomes "40.7128". OK reads the box text back, so an unchanged
// dialog stores the rounded value.
std::string four_decimals(double degrees) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", degrees);
    return text;
}

// Sets both buttons, so exactly one ends up checked. parse_location looks only at lat_lon_choice
// and relies on the pair agreeing.
void choose(const WhereYouAreWindow& dialog, bool by_zip) {
    gui::set_checked(dialog.zip_choice, by_zip);
    gui::set_checked(dialog.lat_lon_choice, !by_zip);
}

HWND box_of(const WhereYouAreWindow& dialog, LocationBox box) {
    switch (box) {
        case LocationBox::Zip:
            return dialog.zip_box;
        case LocationBox::Latitude:
            return dialog.latitude_box;
        case LocationBox::Longitude:
            return dialog.longitude_box;
    }
    // Reached only by a value the cases don't name; the ZIP box then gives the caller a control to
    // focus.
    return dialog.zip_box;
}

// An Alt key of the dialog: true when it took the key.
bool access_key(const WhereYouAreWindow& dialog, WPARAM key) {
    // The letters must match the & marks in build_controls' captions. A key message carries a
    // letter as its capital, whatever the Shift state, so the capitals are enough here.
    switch (key) {
        case 'Z':
            gui::focus(dialog.zip_choice);
            choose(dialog, true);
            return true;
        case 'L':
            gui::focus(dialog.lat_lon_choice);
            choose(dialog, false);
            return true;
        // The box keys move only the focus and leave the choice as it was. Enter pressed in the
        // box sets the choice; the OK button goes by whichever choice is checked.
        case 'C':
            gui::focus(dialog.zip_box);
            return true;
        case 'A':
            gui::focus(dialog.latitude_box);
            return true;
        case 'O':
            gui::focus(dialog.longitude_box);
            return true;
        default:
            return false;
    }
}

// Runs for each of the six bound controls, with `which` telling them apart. A returned number
// answers the message; nullopt means it wasn't handled here.
std::optional<LRESULT> dialog_key_handler(const std::weak_ptr<WhereYouAreWindow>& weak, KeyedControl which,
                                          HWND control, UINT message, WPARAM wparam, LPARAM lparam) {
    // The locked pointer keeps the dialog alive to the end of this call, even when the answer
    // takes it out of its slot.
    const auto dialog = weak.lock();
    if (!dialog) return std::nullopt;
    const AppRef app = dialog->app.lock();
    if (!app) return std::nullopt;
    switch (message) {
        case WM_GETDLGCODE:
            // The text boxes keep Enter and Escape from the dialog handling, so they reach this handler.
            if (is_text_box(which) && gui::asks_about_enter_or_escape(lparam))
                return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | DLGC_WANTALLKEYS;
            return std::nullopt;
        case WM_KEYDOWN:
            if (wparam == VK_RETURN && is_text_box(which)) {
                // Must come before the answer, which reads the checked choice: Enter in the
                // latitude box means coordinates even if the ZIP choice was checked.
                choose(*dialog, which == KeyedControl::ZipBox);
                where_you_are_answer(*app, dialog, true);
                return 0;
            }
            if (wparam == VK_ESCAPE) {
                where_you_are_answer(*app, dialog, false);
                return 0;
            }
            return std::nullopt;
        case WM_SYSKEYDOWN:
            if (access_key(*dialog, wparam)) {
                // An Alt key press is normally followed by a system character for the same letter,
                // and the key has already done its work.
                gui::drop_system_character(control);
                return 0;
            }
            return std::nullopt;
        case WM_CHAR:
            // Enter's key press also produces this character, which a single-line text box would
            // answer with a beep.
            if (wparam == '\r') return 0;
            // Escape arrives as a character too. If the key press has already answered the
            // start-up dialog, it is out of its slot and this second answer returns early.
            if (wparam == 0x1B && is_text_box(which)) {
                where_you_are_answer(*app, dialog, false);
                return 0;
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// The close box counts as Cancel, so nothing is stored. Clicks on the other controls need no work
// here.
void dialog_events(const std::shared_ptr<WhereYouAreWindow>& dialog, const gui::Event& event) {
    const AppRef app = dialog->app.lock();
    if (!app) return;
    if (event.kind == gui::EventKind::Click && event.control == dialog->ok_button) {
        where_you_are_answer(*app, dialog, true);
    } else if ((event.kind == gui::EventKind::Click && event.control == dialog->cancel_button) ||
               event.kind == gui::EventKind::Close) {
        where_you_are_answer(*app, dialog, false);
    }
}

bool build_controls(WhereYouAreWindow& d, const std::optional<HomeLocation>& home,
                    const std::optional<std::string>& zip) {
    const HWND w = d.window();
    // A place set by ZIP code has coordinates as well, and the ZIP code wins: only its box is
    // filled then, and the coordinate boxes stay empty.
    const bool coordinates = home && !zip;
    const std::string latitude = coordinates ? four_decimals(home->latitude) : std::string();
    const std::string longitude = coordinates ? four_decimals(home->longitude) : std::string();
    // The chain stops at the first control that can't be made. The order of creation is also the
    // Tab order, and each label comes just before its box so that its access key leads there.
    const bool made =
        keep_control(d.label, gui::create_label(w,
                                                "So the program can say how far away planes are, and in which "
                                                "direction. Kept only on this computer.",
                                                {416, 40, 12, 8})) &&
        keep_control(d.zip_choice, gui::create_radio_button(w, "By &ZIP code", {200, 26, 12, 52}, true)) &&
        keep_control(d.lat_lon_choice,
                     gui::create_radio_button(w, "By &latitude and longitude", {216, 26, 212, 52}, false)) &&
        keep_control(d.zip_label, gui::create_label(w, "ZIP &code:", {150, 24, 12, 92})) &&
        keep_control(d.zip_box, gui::create_edit(w, zip.value_or(""), {100, 26, 170, 90}, false)) &&
        keep_control(d.latitude_label, gui::create_label(w, "L&atitude:", {150, 24, 12, 132})) &&
        keep_control(d.latitude_box, gui::create_edit(w, latitude, {180, 26, 170, 130}, false)) &&
        keep_control(d.longitude_label, gui::create_label(w, "L&ongitude:", {150, 24, 12, 168})) &&
        keep_control(d.longitude_box, gui::create_edit(w, longitude, {180, 26, 170, 166}, false)) &&
        keep_control(d.ok_button, gui::create_button(w, "OK", {96, 30, 222, 220}, false)) &&
        keep_control(d.cancel_button, gui::create_button(w, "Cancel", {96, 30, 332, 220}, false));
    if (!made) return false;
    // The two choices are one group; the arrow keys stay within it.
    SetWindowLongW(d.zip_label, GWL_STYLE, GetWindowLongW(d.zip_label, GWL_STYLE) | WS_GROUP);
    // ZIP is the choice both for a place set by ZIP code and when no place is set.
    choose(d, !coordinates);
    return true;
}

}  // namespace

Result<std::shared_ptr<WhereYouAreWindow>> build_where_you_are_window(const AppRef& app, HWND owner) {
    auto dialog = std::make_shared<WhereYouAreWindow>();
    // Held weakly, since the App's slot owns the dialog and a strong reference back would keep
    // both alive.
    dialog->app = app;
    dialog->owner = owner;
    auto window = gui::create_window(dialog_window_shape(where_you_are_title, 440, 300, owner));
    if (!window) return failure(window.error());
    dialog->window_ = std::move(*window);

    const Settings settings = app->settings.get();
    // A stored ZIP code without a place is ignored, and the dialog opens empty.
    if (!build_controls(*dialog, settings.home, settings.home ? settings.home_zip : std::nullopt))
        return failure("the Where you are dialog's controls couldn't be made");

    // Done only after the window and controls exist, so a failed build leaves the owner usable.
    gui::enable(owner, false);
    const HWND selected = gui::is_checked(dialog->lat_lon_choice) ? dialog->lat_lon_choice : dialog->zip_choice;
    gui::focus(selected);

    // The dialog owns the bindings, so a strong reference captured in one would keep the dialog
    // from ever being destroyed.
    const std::weak_ptr<WhereYouAreWindow> weak = dialog;
    const std::pair<HWND, KeyedControl> keyed[] = {
        {dialog->zip_choice, KeyedControl::ZipChoice},
        {dialog->lat_lon_choice, KeyedControl::LatLonChoice},
        {dialog->zip_box, KeyedControl::ZipBox},
        {dialog->latitude_box, KeyedControl::LatitudeBox},
        {dialog->longitude_box, KeyedControl::LongitudeBox},
        {dialog->ok_button, KeyedControl::Ok},
    };
    // A control whose binding fails is passed over, and the dialog still opens without the extra
    // keys there.
    for (const auto& [control, which] : keyed) {
        auto bound = gui::bind_raw(control, control_keys_id, [weak, which](HWND h, UINT m, WPARAM w, LPARAM l) {
            return dialog_key_handler(weak, which, h, m, w, l);
        });
        if (bound) dialog->key_bindings.push_back(std::move(*bound));
    }
    // The callback gets a plain reference, but the answer needs the shared pointer, so it is
    // looked up in the start-up slot and then with the planes window. A dialog found in neither is
    // left alone.
    dialog->escape_binding = bind_escape_close<WhereYouAreWindow>(dialog->window(), weak, [](WhereYouAreWindow& d) {
        const AppRef a = d.app.lock();
        if (!a) return;
        // The slot holds the one strong reference the answer compares with.
        if (const auto held = a->where_you_are_window.get_as<WhereYouAreWindow>(); held && held.get() == &d)
            where_you_are_answer(*a, held, false);
        else if (const auto over_planes = planes_where_dialog(*a); over_planes && over_planes.get() == &d)
            where_you_are_answer(*a, over_planes, false);
    });
    dialog->focus_binding = bind_keep_focus(dialog->window(), selected);
    if (auto b = gui::bind_events(dialog->window(), [weak](const gui::Event& e) {
            if (const auto d = weak.lock()) dialog_events(d, e);
        }))
        dialog->event_binding = std::move(*b);
    return dialog;
}

void ask_for_place_at_startup(const AppRef& app) {
    {
        // The block ends this borrow before the settings are borrowed for change below.
        const auto settings = app->settings.borrow();
        if (settings->home || settings->weather_asked) return;
    }
    // Marked and saved before the question appears, so a No, or the program ending while it is
    // open, still counts as asked.
    app->settings.borrow_mut()->weather_asked = true;
    save_settings(*app);
    if (ask_yes_no(*app, where_you_are_question, true)) show_where_you_are_over_main_window(app);
}

void show_where_you_are_over_main_window(const AppRef& app) {
    if (app->where_you_are_window.filled() || app->decoder_window(DecoderWindow::Planes).filled()) return;
    // from_startup has to be set before the user can answer, since where_you_are_answer chooses
    // its path by it.
    auto dialog = build_where_you_are_window(app, app->main_window.handle());
    // A dialog that can't be built is dropped without a word.
    if (!dialog) return;
    (*dialog)->from_startup = true;
    app->where_you_are_window.fill(*dialog);
    retire_dialog(*app, app->closed_where_you_are_window.take());
    destroy_retired_dialogs(*app);
}

std::optional<TypedLocation> parse_location(App& app, const WhereYouAreWindow& dialog) {
    const auto typed = read_typed_location(gui::is_checked(dialog.lat_lon_choice), gui::get_text(dialog.zip_box),
                                           gui::get_text(dialog.latitude_box), gui::get_text(dialog.longitude_box));
    if (typed) return *typed;
    counted_message_box(app, dialog.window(), typed.error().message, main_window_title, MB_OK | MB_ICONINFORMATION);
    // Comes after the message box has closed, because closing it moves the focus.
    gui::focus(box_of(dialog, typed.error().box));
    return std::nullopt;
}

bool store_typed_place(App& app, const WhereYouAreWindow& dialog) {
    const auto typed = parse_location(app, dialog);
    if (!typed) return false;
    {
        // The place and its ZIP code are replaced together, so one from an earlier answer can't
        // stay beside the other. The borrow ends before save_settings runs.
        auto settings = app.settings.borrow_mut();
        settings->home = typed->place;
        settings->home_zip = typed->zip;
    }
    save_settings(app);
    return true;
}

void hide_answered_dialog(const WhereYouAreWindow& dialog, HWND control) {
    gui::close_to_owner(dialog.window(), dialog.owner, control);
}

void where_you_are_answer(App& app, const std::shared_ptr<WhereYouAreWindow>& dialog, bool save) {
    DialogHandlerScope scope(app);
    // The planes window's own dialogs are answered with that window.
    if (!dialog->from_startup) {
        planes_where_you_are_answer(app, dialog, save);
        return;
    }
    if (app.where_you_are_window.get() != dialog) return;  // answered already
    // Bad input leaves the dialog open and in its slot, so the user can correct it and press OK
    // again.
    if (save && !store_typed_place(app, *dialog)) return;
    // Emptied before the window closes, so a further answer arriving meanwhile stops at the check
    // above. The caller's own pointer keeps the dialog alive.
    app.where_you_are_window.take();
    hide_answered_dialog(*dialog, app.frequency_box);
    // Kept hidden until the next opening or closing: this runs inside the dialog's own handlers.
    retire_dialog(app, app.closed_where_you_are_window.take());
    app.closed_where_you_are_window.fill(dialog);

    // Nothing is said: the radio starts now unless something else still holds it.
    try_automatic_start(app);
}

}  // namespace bw
