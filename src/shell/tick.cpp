/*
 * Runs the main window's periodic checks, each a function that reads the services, compares with
 * what was remembered and acts on a difference. on_tick calls them in a fixed order and gives them
 * the kept state: the last stick count and plug state, the time of the first tick and the sound
 * card's outage. Other marks, such as the driver watch and the last warned pass, live behind the
 * services. Most steps return early when nothing is due, which ends that step alone and not the
 * tick.
 */
#include "src/shell/tick.h"

#include <algorithm>
#include <chrono>

#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/weather/wxwatch_events.h"

namespace bw {
namespace {

// An installation's own unplugging and plugging back is not the user's: 20 s of quiet after it.
constexpr auto driver_quiet_time = std::chrono::seconds(20);

bool driver_quiet(TickServices& services) {
    // A running installation is quiet whatever the finish time says; afterwards the quiet lasts
    // until 20 s have passed. With no installation known, the empty optional gives false.
    if (services.driver_install_running()) return true;
    const auto finished = services.driver_install_finished_at();
    return finished && clock().steady_now() - *finished < driver_quiet_time;
}

std::string join(const std::vector<std::string>& texts, const char* between) {
    std::string out;
    for (const auto& t : texts) {
        if (!out.empty()) out += between;
        out += t;
    }
    return out;
}

}  // namespace

std::string new_radios_text(std::uint32_t plugged, const std::vector<std::string>& names) {
    return std::string(plugged == 2 ? "Second radio found" : "Another radio found") + ": " + join(names, ", ") +
           ". You can choose radios in the Radio menu.";
}

void tick_radio_sticks(TickState& state, TickServices& services) {
    const std::uint32_t count = services.stick_count();
    // The rest runs only when the count differs from the last tick's. The count starts at 0, so
    // sticks already plugged in at the first tick count as a change.
    if (count == state.last_stick_count) return;
    state.last_stick_count = count;

    const std::vector<Stick> sticks = count == 0 ? std::vector<Stick>{} : services.list_sticks();
    const std::vector<Job> jobs = services.active_jobs();
    std::vector<std::pair<std::string, std::string>> now;
    for (const Stick& s : sticks) now.emplace_back(s.key, s.name);
    const auto notes =
        stick_plug_notes(state.plug, now, driver_quiet(services), jobs, services.weather_watch_running());
    if (!notes.empty()) services.announce(join(notes, " "));

    const bool two_or_more = count >= 2;
    if (two_or_more != services.radios_item_shown() && services.radios_item_can_change()) {
        if (two_or_more)
            services.insert_radios_item();
        else
            services.remove_radios_item();
        services.set_radios_item_shown(two_or_more);
    }
    if (count == 0 || sticks.empty()) return;

    RadioChoices choices = services.load_radios();
    // The very first stick is taken as known, because one radio alone is no news. With sticks A
    // and B and nothing seen yet, A is added silently and B is announced as the second radio.
    if (choices.seen.empty()) choices.seen.push_back(sticks.front().key);
    std::vector<std::string> new_names;
    for (const Stick& s : sticks) {
        if (std::find(choices.seen.begin(), choices.seen.end(), s.key) != choices.seen.end()) continue;
        choices.seen.push_back(s.key);
        new_names.push_back(s.name);
    }
    if (!new_names.empty()) {
        services.save_radios(choices);
        // A new stick that is the only one plugged in is saved as seen but not announced.
        if (count > 1) services.announce(new_radios_text(count, new_names));
    } else if (services.load_radios() != choices) {
        services.save_radios(choices);
    }
}

void tick_driver_watch(TickServices& services) {
    if (!services.driver_watch().watching || services.driver_offer_open()) return;
    const std::uint32_t needing = services.sticks_needing_driver();
    const bool busy = services.driver_question_busy();
    // The quiet time after an installation works like the user's "don't ask" for as long as it
    // lasts.
    const bool dont_ask = services.driver_watch().dont_ask || driver_quiet(services);

    bool ask = false;
    {
        DriverWatch& watch = services.driver_watch();
        const bool grew = needing > watch.last_needing_count;
        // Stored even when no question may be asked, so a stick that came during the quiet time
        // doesn't count as growth once it ends.
        watch.last_needing_count = needing;
        if (needing > 0 && !dont_ask) {
            // The question stays due across ticks while something else is open. If the count goes
            // from 0 to 1 during a dialog, ask is false now; a later tick sees no growth but still
            // asks when the dialog has gone.
            if (grew) watch.question_due = true;
            ask = watch.question_due && !busy;
        } else {
            watch.question_due = false;
        }
        if (ask) watch.question_due = false;
    }
    services.set_driver_status_text(needing);
    if (ask) services.ask_install_driver(needing);
}

void tick_weather_watch_notice(TickServices& services) {
    if (!services.weather_watch_on() || services.wxwatch_second_stick_said()) return;
    if (services.stick_count() != 1 || !services.radio_paused_for_job()) return;
    // Marked before speaking, so the notice isn't repeated.
    services.set_wxwatch_second_stick_said();
    services.say_wxwatch_text(wxwatch_needs_second_stick_text());
}

void tick_held_weather_watch_texts(TickServices& services) {
    if (auto held = services.take_held_wxwatch_texts()) services.announce(*held);
}

void tick_space_station(TickServices& services) {
    const bool warnings = services.space_station_warnings();
    if (warnings || services.space_station_window_open()) {
        const auto started = services.pass_computation_start();
        // 6 hours: whole elapsed seconds above 21,599.
        if (!started ||
            std::chrono::duration_cast<std::chrono::seconds>(clock().steady_now() - *started).count() > 21'599)
            services.spawn_iss_pass_thread();
    }
    if (!warnings) return;
    const double now = unix_now_seconds();
    const auto pass = pass_to_warn(services.stored_passes(), now);
    // The rise time identifies the pass: the same pass found again on the next tick has the same
    // rise and stays silent.
    if (!pass || services.last_warned_rise() == pass->rise) return;
    services.set_last_warned_rise(pass->rise);
    services.announce(pass_warning_text(*pass, now));
}

void tick_morse_pause(TickServices& services) {
    const std::optional<SteadyTime> at = services.morse_pause_at();
    if (!at || clock().steady_now() - *at < morse_pause_time) return;
    // Taking the words also clears the pause, so one pause is handled once. They are taken even
    // when speaking is off, because the log needs them too.
    const MorseWords words = services.take_morse_words();
    if (services.speak_morse() && !words.speak_text.empty()) services.announce(words.speak_text);
    const std::string_view text = trim_white_space(words.log_text);
    if (text.empty()) return;
    const auto [time, date] = time_stamp_text();
    const std::string entry = time + ", " + services.station_text() + ", " + std::to_string(words.words_a_minute) +
                              " words a minute: " + std::string(text);
    // A log that can't be written loses this entry only.
    (void)save_text_file(services.morse_folder(), date, entry);
}

void tick_job_stop_safety_net(TickServices& services) {
    if (services.job_stop_safety_net(clock().steady_now())) services.start_radio();
}

void tick_deferred_status(TickServices& services) {
    // While the status box has the focus the refresh stays deferred, and each later tick looks
    // again.
    if (services.status_refresh_deferred() && !services.status_box_has_focus()) services.refresh_deferred_status();
}

void tick_sound_card(SoundCardWatch& watch, TickServices& services) {
    if (!services.radio_running()) {
        // Stopping the radio ends the outage, so a failure after the next start is said anew.
        watch = {};
        return;
    }
    // A failed reopen leaves no output open: it is tried again on every tick, and its failure
    // is said once for the whole outage.
    const auto reopen = [&] {
        const bool opened = services.open_sound_output(!watch.failure_said);
        watch.reopen_pending = !opened;
        watch.failure_said = !opened;
        return opened;
    };
    // A failed reopen counts as a failure until one succeeds, even if the services no longer
    // report it.
    const bool failed = services.sound_output_failed() || watch.reopen_pending;
    const auto chosen = services.chosen_sound_card();
    if (!chosen) {
        if (failed) reopen();
        return;
    }
    const auto in_use = services.sound_device_in_use();
    // The chosen card is the one in use: nothing to do unless its output failed. A reopen that
    // lands on another device means the chosen card has gone.
    if (in_use == chosen) {
        if (!failed) return;
        // Said only once the default card plays; when the chosen card opened again at once it
        // was never gone.
        if (reopen() && services.sound_device_in_use() != chosen)
            services.announce(*chosen + " was unplugged. Playing on the Windows default sound card until it's back.");
        return;
    }
    const auto names = services.output_device_names();
    if (std::find(names.begin(), names.end(), *chosen) != names.end()) {
        // Playing is on another device while the chosen card is listed again, so the output is
        // reopened to move back. The sentence waits for proof that the chosen card is really the
        // one in use.
        if (reopen() && services.sound_device_in_use() == chosen)
            services.announce(*chosen + " is back. Playing on it again.");
    } else if (failed) {
        // The chosen card is still missing and the substitute has failed as well; reopening tries
        // the default again.
        reopen();
    }
}

void on_tick(TickState& state, TickServices& services) {
    const bool first = !state.first_tick_done;
    if (first) {
        state.first_tick_done = true;
        // Set before the steps run, because the trunking call below dereferences it to count the
        // seconds since the first tick.
        state.first_tick_at = clock().steady_now();
    }
    tick_radio_sticks(state, services);
    tick_driver_watch(services);
    if (first) tick_weather_watch_notice(services);
    tick_held_weather_watch_texts(services);
    tick_morse_pause(services);
    tick_space_station(services);
    services.trunking_control_channels(
        std::chrono::duration<double>(clock().steady_now() - *state.first_tick_at).count());
    tick_job_stop_safety_net(services);
    services.retry_presets();
    services.refresh_tray_icon();
    services.refresh_sensors_list();
    tick_deferred_status(services);
    tick_sound_card(state.sound, services);
}

}  // namespace bw
