/*
 * Builds the status line from the App's state and changes what the main radio is tuned to. The
 * line is made anew on a refresh, so the functions here store the new state first and call
 * refresh_status last. Tuning runs through set_band, which plans the band change, sends the mode
 * and then the frequency to the radio, and saves the settings. Channel steps and band jumps end in
 * set_band as well, while a mode change alone goes through switch_mode_quietly.
 */
#include "src/shell/main/status_line.h"

#include "src/presets/scan_ui.h"
#include "src/shell/info_ui.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/status.h"
#include "src/sticks/sticks.h"

namespace bw {

std::string tuned_station_text(const App& app) {
    return station_text(app.frequency.get(), app.band.get());
}

std::string current_status_line(const App& app) {
    StatusPieces pieces;
    pieces.station = tuned_station_text(app);
    pieces.mode = app.mode.get();
    {
        // The inner block ends this borrow before current_scan_range is handed the App further
        // down.
        const auto fields = app.event_fields.borrow();
        pieces.squelch_code = fields->squelch_code;
        pieces.morse_speed = fields->morse_speed;
        pieces.stereo = fields->stereo;
        pieces.p25_system_code = fields->p25_system_code;
        const P25CallState& call = fields->p25_call_state;
        // Without a call, pieces.call and its talkgroup keep their defaults.
        if (call.kind != P25CallState::Kind::None) {
            pieces.call =
                call.kind == P25CallState::Kind::Playing ? StatusPieces::Call::Playing : StatusPieces::Call::Waiting;
            pieces.call_talkgroup = talkgroup_name(*app.talkgroup_names.borrow(), call.talkgroup);
        }
    }
    pieces.recording = app.recording.borrow()->has_value();
    pieces.muted = app.radio_shared->mute.load();
    pieces.volume = app.radio_shared->volume.load();
    pieces.status = app.status_text.get();
    // A moving range scan shows the range instead of the station and the status words.
    if (const auto range = current_scan_range(app))
        return scan_status_text(range->first, range->second, status_mode_text(pieces), status_suffix(pieces),
                                pieces.volume, pieces.muted);
    return status_line(pieces);
}

void refresh_status(App& app) {
    gui::set_text(app.status_box, current_status_line(app));
    refresh_info_field(app);
}

void set_status(App& app, std::string_view words) {
    app.status_text.set(std::string(words));
    refresh_status(app);
}

namespace {

void pass_stick_band_key(const App& app) {
    const auto key = stick_band_key(app.frequency.get(), app.band.get());
    // A missing key is passed on as nullopt rather than skipped, so that the key of the station
    // before isn't left standing.
    set_radio_stick(key ? std::optional<std::string>(std::string(*key)) : std::nullopt);
}

}  // namespace

void set_frequency_label(App& app) {
    const std::optional<Band> band = app.band.get();
    // The items must stand in the order of Band::index(): index 2 checks the third item and
    // unchecks the others. Without a band all of them end up unchecked.
    for (std::size_t i = 0; i < app.items.band_items.size(); ++i)
        gui::check_item(app.items.band_items[i], band && band->index() == i);
    const Mode mode = app.mode.get();
    // The items must stand in the order of the Mode values, since the value itself is the
    // position.
    for (std::size_t i = 0; i < app.items.mode_items.size(); ++i)
        gui::check_item(app.items.mode_items[i], static_cast<std::size_t>(mode) == i);
    gui::set_text(app.frequency_label, frequency_label_text(band));
    pass_stick_band_key(app);
}

void set_band(App& app, std::uint32_t hz, std::optional<Band> band) {
    forget_scan(app);
    reset_info_on_retune(app);
    const std::optional<Band> current = app.band.get();
    // The plan compares the old band, mode and step with the new band, so it has to be made before
    // the first of them is overwritten.
    const BandChange change = plan_band_change(current, app.mode.get(), app.tuning_step.get(), band);
    app.tuning_step.set(change.step);
    if (change.new_mode) {
        app.mode.set(*change.new_mode);
        app.event_fields.borrow_mut()->stereo = false;
        send_radio_command(app, RadioCommand{RadioCommand::SetMode{*change.new_mode}});
    }
    if (change.band_changed) {
        app.band.set(band);
        set_frequency_label(app);
    }
    app.frequency.set(hz);
    // set_frequency_label above passes the key too, but while app.frequency still holds the old
    // value, and it runs only when the band changed. This call passes the key for the new
    // frequency.
    pass_stick_band_key(app);
    if (band) remember_band_frequency(*app.band_last_frequencies.borrow_mut(), *band, hz);
    gui::set_text(app.frequency_box, frequency_number_text(hz, app.band.get()));
    send_radio_command(app, RadioCommand{RadioCommand::Tune{hz}});
    save_settings(app);
    refresh_status(app);
}

void go_to_band(App& app, Band band) {
    const std::uint32_t hz = band_start_frequency(band, app.band_last_frequencies.get());
    app.scan_fields.borrow_mut()->last_scanned_range.reset();
    set_band(app, hz, band);
    // Announced after set_band, because tuned_station_text reads the App and would otherwise name
    // the station just left.
    announce(app, go_to_band_sentence(band, tuned_station_text(app), app.mode.get()));
}

void set_mode(App& app, Mode mode) {
    if (mode != app.mode.get()) {
        // The radio reports where the scan stays; the scan set aside still names its channel.
        set_scan_aside(*app.scan_fields.borrow_mut());
        reset_info_on_retune(app);
        switch_mode_quietly(app, mode);
    }
    announce(app, mode_display_name(mode));
}

void switch_mode_quietly(App& app, Mode mode) {
    app.mode.set(mode);
    // Stereo counts as off after a mode change until the radio's next Stereo event says otherwise.
    app.event_fields.borrow_mut()->stereo = false;
    send_radio_command(app, RadioCommand{RadioCommand::SetMode{mode}});
    set_frequency_label(app);
    save_settings(app);
    refresh_status(app);
}

void step_channel(App& app, StepDirection direction) {
    const std::optional<Band> band = app.band.get();
    const ChannelStep step = plan_channel_step(app.frequency.get(), band, direction, app.tuning_step.get());
    // A step that doesn't move may still bring a sentence to say, but it leaves the radio, the
    // settings and a running scan alone.
    if (!step.moved) {
        if (step.sentence) announce(app, *step.sentence);
        return;
    }
    if (step.sentence) announce(app, *step.sentence);
    set_band(app, step.frequency, band);
}

}  // namespace bw
