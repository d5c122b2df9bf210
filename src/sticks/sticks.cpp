/*
 * Gives callers that hold no StickRegistry plain functions that pass their arguments straight on
 * to the one stick_registry() returns. Nothing is kept or checked here, so the locks, claims and
 * rules are the registry's own. A job that opens a stick keeps its open number and hands that
 * number to release_stick when it is done.
 */
#include "src/sticks/sticks.h"

namespace bw {

std::vector<Stick> list_sticks() {
    return stick_registry().list_sticks();
}

std::string stick_choice_name(std::string_view key) {
    return stick_registry().stick_choice_name(key);
}

bool stick_gone(std::string_view key) {
    return stick_registry().stick_gone(key);
}

std::vector<std::string> stick_plug_notes(StickPlugState& state,
                                          const std::vector<std::pair<std::string, std::string>>& now, bool quiet,
                                          std::span<const Job> active_jobs, bool weather_watch_on) {
    return stick_registry().stick_plug_notes(state, now, quiet, active_jobs, weather_watch_on);
}

StickChoice stick_for_job(Job job) {
    return stick_registry().stick_for_job(job);
}

// Takes the choice from the caller and leaves a noted move of the job untouched; open_for_job
// looks the choice up itself and uses up the move.
std::optional<OpenedStick> open_stick(Job job, const StickChoice& choice, const std::optional<std::string>& preferred) {
    return stick_registry().open_stick(job, choice, preferred);
}

std::optional<OpenedStick> open_for_job(Job job, const std::optional<std::string>& preferred) {
    return stick_registry().open_for_job(job, preferred);
}

// Goes by the number of one opening, not by key or job, so a late release can't drop a claim the
// job has made since.
void release_stick(std::uint32_t open_number) {
    stick_registry().release_stick(open_number);
}

bool stick_free_for_job(Job job, std::string_view key) {
    return stick_registry().stick_free_for_job(job, key);
}

StickState who_uses_stick(std::string_view key, bool assume_free) {
    return stick_registry().who_uses_stick(key, assume_free);
}

void set_radio_stick(std::optional<std::string> band_key) {
    stick_registry().set_radio_stick(std::move(band_key));
}

void set_radio_paused_for_job(bool paused) {
    stick_registry().set_radio_paused_for_job(paused);
}

std::optional<std::string> placement_text(Job job, const OpenedStick& opened) {
    return stick_registry().placement_text(job, opened);
}

RadioChoices load_radios() {
    return stick_registry().load_radios();
}

bool save_radios(RadioChoices choices) {
    return stick_registry().save_radios(std::move(choices));
}

std::uint32_t choices_generation() {
    return stick_registry().choices_generation();
}

std::uint32_t radios_saved_count() {
    return stick_registry().radios_saved_count();
}

}  // namespace bw
