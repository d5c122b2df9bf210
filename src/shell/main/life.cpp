/*
 * Runs the program's frame around the radio: the claim to be the single copy, the hooks, the tray,
 * the window messages and the regular tick. claim_program_life makes the ProgramLife record that
 * the later steps fill in and share with the App, and end_program_life takes the bindings and
 * hooks down again. The ticker threads only send notices; handle_life_notice does the work they
 * stand for. For the two-second notice it builds an AppTickServices, through which on_tick reads
 * and changes the App, the settings and the sticks.
 */
#include "src/shell/main/life.h"

#include "src/base/text.h"
#include "src/ham/iss_ui.h"
#include "src/listening/audio/speakers.h"
#include "src/presets/banks_ui.h"
#include "src/sensors/sensors_ui.h"
#include "src/shell/log_ui.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/main/single_copy.h"
#include "src/shell/main/status_line.h"
#include "src/shell/status.h"
#include "src/shell/tickers.h"
#include "src/sticks/driver_install.h"
#include "src/sticks/driver_ui.h"
#include "src/sticks/jobs_ui.h"
#include "src/sticks/sticks/choices.h"
#include "src/weather/wxwatch_ui.h"

namespace bw {
namespace {

// The callback of EnumThreadWindows, with the address of the caller's bool in found. "#32770" is
// the system's window class for dialog boxes, message boxes included. Hidden ones don't count, and
// FALSE ends the search at the first match.
BOOL CALLBACK find_dialog_box(HWND window, LPARAM found) {
    // 16 units: "#32770" and its end fit, a longer class name can't match.
    wchar_t name[16]{};
    // The length leaves out the end, so a dialog box gives 6; 0 means that the call failed.
    const int n = GetClassNameW(window, name, 16);
    if (n > 0 && std::wstring_view(name, static_cast<std::size_t>(n)) == L"#32770" && IsWindowVisible(window)) {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// Sees the top-level windows of the calling thread alone, so it must be called on the thread that
// owns the program's windows. The result of EnumThreadWindows is no use here: it is FALSE also
// when the callback stopped early because it found a box.
bool dialog_box_open() {
    bool found = false;
    EnumThreadWindows(GetCurrentThreadId(), find_dialog_box, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Null means that this copy got no claim and has no life to run. The test is on the optional, not
// on the handle inside it.
std::shared_ptr<ProgramLife> claim_program_life(const std::vector<std::string>& args) {
    const std::optional<HANDLE> mutex = take_single_copy(args);
    if (!mutex) return nullptr;
    auto life = std::make_shared<ProgramLife>();
    life->single_copy = *mutex;
    return life;
}

// A hook can be called as soon as it is installed, so the App is put on record first.
void start_program_life(const AppRef& app, ProgramLife& life) {
    remember_app(app);
    life.hooks = install_hooks();
}

// life.tray must already exist: the message handler gets it, and its links are filled in here. The
// window messages are registered before their handler is bound, so their numbers are ready from
// its first message on.
void bind_life_handlers(const AppRef& app, ProgramLife& life) {
    life.activate_binding = bind_program_activate(app);
    register_window_messages(*app);
    life.window_messages_binding = bind_window_messages(app, life.tray);
    TrayLinks& links = life.tray->links;
    links.main_radio_facts = main_radio_facts_of;
    // Goes through the table in order and gives the first summary found. Rows without a summary
    // function are passed over, and a row whose window isn't the one the program was hidden from
    // gives none. An empty answer therefore says that no decoder window has anything to tell the
    // tray.
    links.decoder_summary = [](App& a, HWND return_window) -> std::optional<TrayActivity> {
        for (const JobWindowKind& row : decoder_table()) {
            if (!row.tray_summary) continue;
            if (auto summary = row.tray_summary(a, return_window)) return summary;
        }
        return std::nullopt;
    };
    links.start_or_stop_radio = start_or_stop_radio;
    links.toggle_mute = toggle_mute;
    links.recall_quick_preset = [](App& a, std::uint8_t n) { recall_quick_preset(a, n); };
    links.quick_preset_label = quick_preset_tray_label;
}

// The tickers get the notices' senders and not the App, so their threads never touch its state.
Status start_life_tickers(App& app) {
    if (!spawn_tickers(app.notices.two_second_notice.sender(), app.notices.one_second_notice.sender()))
        return failure("failed to spawn thread");
    return {};
}

// Brings the tray icon up to date at once, without waiting for a tick to do it.
void finish_program_start(App& app, ProgramLife& life) {
    refresh_tray_icon(app, *life.tray);
}

// True when the notice was handled here; false leaves it to another handler. The kinds not handled
// are listed instead of caught by a default, so that a compiler can warn when a new kind has no
// case.
bool handle_life_notice(App& app, ProgramLife& life, NoticeKind kind) {
    switch (kind) {
        case NoticeKind::SendToTray:
            send_to_tray(app, *life.tray);
            return true;
        case NoticeKind::Hide:
            hide_to_tray(app, *life.tray);
            return true;
        case NoticeKind::OneSecond:
            update_tray_tip(app, *life.tray);
            return true;
        case NoticeKind::TwoSecond: {
            // Lives for this one tick: leaving the block writes the driver watch back to the App,
            // after on_tick is done with it.
            AppTickServices services(app, life);
            on_tick(life.tick, services);
            return true;
        }
        case NoticeKind::NextWindow: {
            AppWindows windows(app);
            switch_to_next_window(windows);
            return true;
        }
        case NoticeKind::Restore: {
            AppWindows windows(app);
            restore_front_window(front_window_record(), windows);
            return true;
        }
        case NoticeKind::RadioEvents:
        case NoticeKind::DriverDone:
        case NoticeKind::UpdateChecked:
        case NoticeKind::UpdateDownloaded:
        case NoticeKind::JobStopped:
        case NoticeKind::WeatherAlerts:
        case NoticeKind::WeatherWatch:
        case NoticeKind::Passes:
            return false;
    }
    return false;
}

// False leaves the item to another handler. The ids are known only at run time, so they are
// compared one by one; a switch would need constants.
bool handle_life_menu(const AppRef& app, ProgramLife& life, UINT item) {
    const MainMenuItems& m = app->items;
    if (item == m.send_to_tray.id) {
        send_to_tray(*app, *life.tray);
    } else if (item == m.log_hearing.id) {
        ask_listening_log_note(app);
    } else if (item == m.listening_log.id) {
        open_listening_log(app);
    } else {
        return false;
    }
    return true;
}

// end_program_life removes the icon as well, so remove_tray_icon has to bear a call when the icon
// is already gone.
void close_program_life(App& app) {
    remove_tray_icon(app);
}

// The window messages and the activation are unbound before the hooks come out. The single-copy
// handle isn't touched here.
void end_program_life(App& app, ProgramLife& life) {
    remove_tray_icon(app);
    life.window_messages_binding.reset();
    life.activate_binding.reset();
    // CBT hook out first, then the keyboard hook.
    life.hooks.reset();
}

// Takes a copy of the App's driver watch for the length of the tick. The steps change the copy
// through driver_watch(), and the destructor stores it, so a change made straight in the App
// meanwhile would be overwritten. The App and the life are held by reference and must outlive this
// object.
AppTickServices::AppTickServices(App& app, ProgramLife& life)
    : app_(app), life_(life), watch_(app.driver_watch.get()) {}

AppTickServices::~AppTickServices() {
    app_.driver_watch.set(watch_);
}

// The bw:: here and in the methods below picks the free function. Inside the class the method of
// the same name hides it: a bare stick_count() in stick_count would call itself without end.
void AppTickServices::announce(const std::string& sentence) {
    bw::announce(app_, sentence);
}

std::uint32_t AppTickServices::stick_count() {
    return bw::stick_count();
}

std::vector<Stick> AppTickServices::list_sticks() {
    return bw::list_sticks();
}

std::vector<Job> AppTickServices::active_jobs() {
    return bw::active_jobs(app_);
}

bool AppTickServices::weather_watch_running() {
    return bw::weather_watch_running(app_);
}

bool AppTickServices::weather_watch_on() {
    return app_.settings.borrow()->weather_watch;
}

bool AppTickServices::wxwatch_second_stick_said() {
    return app_.settings.borrow()->weather_watch_second_stick_said;
}

void AppTickServices::set_wxwatch_second_stick_said() {
    // The write borrow ends with this statement, so the settings are free again when save_settings
    // needs them.
    app_.settings.borrow_mut()->weather_watch_second_stick_said = true;
    save_settings(app_);
}

bool AppTickServices::radio_paused_for_job() {
    return stick_registry().radio_paused_for_job();
}

void AppTickServices::say_wxwatch_text(const std::string& sentence) {
    bw::say_wxwatch_text(app_, sentence);
}

std::optional<std::string> AppTickServices::take_held_wxwatch_texts() {
    return bw::take_held_wxwatch_texts(*app_.wxwatch.borrow_mut(), clock().steady_now());
}

bool AppTickServices::driver_install_running() {
    return app_.driver_install_running.get();
}

std::optional<SteadyTime> AppTickServices::driver_install_finished_at() {
    return app_.driver_install_finished_at.get();
}

RadioChoices AppTickServices::load_radios() {
    return bw::load_radios();
}

// A failed write is tried again on a later tick, when the step runs again.
void AppTickServices::save_radios(RadioChoices choices) {
    (void)bw::save_radios(std::move(choices));
}

bool AppTickServices::radios_item_shown() {
    return app_.radios_item_shown.get();
}

void AppTickServices::set_radios_item_shown(bool shown) {
    app_.radios_item_shown.set(shown);
}

// Record is the item that Radios is inserted before, so it must really be in its menu.
// GetMenuState gives -1, as a UINT 0xFFFFFFFF, when there is no such item. A plain enabled item
// has the state 0, so testing for zero would take it for a missing one.
bool AppTickServices::radios_item_can_change() {
    const gui::MenuItem& radios = app_.items.radios;
    const gui::MenuItem& record = app_.items.record;
    return radios.menu && radios.id != 0 && record.menu &&
           GetMenuState(record.menu, record.id, MF_BYCOMMAND) != static_cast<UINT>(-1);
}

// Placed by its neighbour and not by a position number, so items added above don't shift it. The
// result is dropped; radios_item_can_change is the test to make beforehand.
void AppTickServices::insert_radios_item() {
    (void)gui::insert_item_before(app_.items.radios, app_.items.record, tick_radios_item_text);
}

void AppTickServices::remove_radios_item() {
    (void)gui::remove_item(app_.items.radios);
}

// The reference is to this object's own copy and is good until the tick ends; what is changed
// through it is kept by the destructor.
DriverWatch& AppTickServices::driver_watch() {
    // The setting may have changed since the watch was taken (the offer's check box).
    watch_.dont_ask = app_.settings.borrow()->driver_dont_ask;
    return watch_;
}

bool AppTickServices::driver_offer_open() {
    return app_.driver_offer_open.get();
}

std::uint32_t AppTickServices::sticks_needing_driver() {
    return static_cast<std::uint32_t>(radio_sticks_and_drivers().needing.size());
}

// One of these is enough to hold the question back. The order puts the plain flags first:
// dialog_box_open goes through the thread's windows, and it runs only when everything before it is
// false.
bool AppTickServices::driver_question_busy() {
    return app_.startup_in_progress.get() || app_.auto_start_pending.get() || app_.driver_install_running.get() ||
           app_.driver_offer_open.get() || app_.open_message_boxes.get() != 0 || any_child_window_open(app_) ||
           dialog_box_open();
}

void AppTickServices::set_driver_status_text(std::uint32_t needing) {
    bw::set_driver_status_text(app_, needing);
}

void AppTickServices::ask_install_driver(std::uint32_t needing) {
    // The question is a link that may be unset; then nothing is asked.
    if (life_.ask_install_driver) life_.ask_install_driver(app_, needing);
}

bool AppTickServices::space_station_warnings() {
    return app_.settings.borrow()->space_station_warnings;
}

bool AppTickServices::space_station_window_open() {
    return open_iss_window_record(app_) != nullptr;
}

std::optional<SteadyTime> AppTickServices::pass_computation_start() {
    return app_.pass_computation_start.get();
}

void AppTickServices::spawn_iss_pass_thread() {
    bw::spawn_iss_pass_thread(app_);
}

std::vector<IssPass> AppTickServices::stored_passes() {
    return app_.passes.get();
}

std::optional<double> AppTickServices::last_warned_rise() {
    return app_.last_warned_rise.get();
}

void AppTickServices::set_last_warned_rise(double rise) {
    app_.last_warned_rise.set(rise);
}

std::optional<SteadyTime> AppTickServices::morse_pause_at() {
    return app_.event_fields.borrow()->morse_pause_at;
}

// Takes both texts and clears the pause mark under one borrow, so the same words aren't logged or
// spoken twice. If the log text is "CQ", this call gives "CQ" and leaves it empty, and the next
// gives only what was added since. The speed is copied and stays.
MorseWords AppTickServices::take_morse_words() {
    auto fields = app_.event_fields.borrow_mut();
    fields->morse_pause_at.reset();
    return {std::exchange(fields->morse_log_text, {}), std::exchange(fields->morse_speak_text, {}),
            fields->morse_speed};
}

bool AppTickServices::speak_morse() {
    return app_.event_fields.borrow()->speak_morse;
}

std::string AppTickServices::station_text() {
    return bw::station_text(app_.frequency.get(), app_.band.get());
}

std::filesystem::path AppTickServices::morse_folder() {
    return program_folder() / "Morse";
}

void AppTickServices::trunking_control_channels(double seconds) {
    trunking_on_tick(app_, seconds);
}

bool AppTickServices::job_stop_safety_net(SteadyTime now) {
    // Found out before job_pause is borrowed for writing, so that looking through the App's
    // windows doesn't happen under that borrow.
    const bool holding_stick = stick_window_open(app_);
    return bw::job_stop_safety_net(*app_.job_pause.borrow_mut(), now, holding_stick);
}

void AppTickServices::start_radio() {
    bw::start_radio(app_);
}

void AppTickServices::retry_presets() {
    retry_presets_on_tick(app_);
}

void AppTickServices::refresh_tray_icon() {
    bw::refresh_tray_icon(app_, *life_.tray);
}

void AppTickServices::refresh_sensors_list() {
    // Nothing to do when the window isn't open; otherwise the record is held until the refresh is
    // done.
    if (const auto sensors = open_sensors_window_record(app_)) bw::refresh_sensors_list(*sensors);
}

bool AppTickServices::status_refresh_deferred() {
    return app_.deferred_status.get();
}

bool AppTickServices::status_box_has_focus() {
    // The null test is needed: GetFocus gives null when no window of this thread has the focus,
    // which would equal a status box that doesn't exist.
    return app_.status_box && GetFocus() == app_.status_box;
}

void AppTickServices::refresh_deferred_status() {
    // The same order as in control_key_handler when the focus reaches the status box: the flag
    // first, then the refresh.
    app_.deferred_status.set(false);
    refresh_status(app_);
}

bool AppTickServices::radio_running() {
    return bw::radio_running(app_);
}

std::optional<std::string> AppTickServices::chosen_sound_card() {
    return app_.settings.borrow()->sound_card;
}

std::optional<std::string> AppTickServices::sound_device_in_use() {
    return app_.sound_device_in_use.get();
}

bool AppTickServices::sound_output_failed() {
    // Either mark is enough. The first lies in the state shared with the radio and is read with an
    // atomic load; the second is the App's own.
    return app_.radio_shared->sound_lost.load() || app_.sound_output_failed.get();
}

std::vector<std::string> AppTickServices::output_device_names() {
    return bw::output_device_names();
}

// With say_failure true and a failure already said, the output is opened without a word if it
// fails again.
bool AppTickServices::open_sound_output(bool say_failure) {
    // A failure the user's own opening has said (Sound output's OK, the radio's start) isn't said
    // again by the retries.
    return bw::open_sound_output(app_, say_failure && !app_.sound_failure_said.get());
}

}  // namespace bw
