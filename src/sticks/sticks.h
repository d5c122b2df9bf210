#pragma once
// Sharing the radio sticks between the main radio and the decoder jobs. The stick registry
// (sticks/registry.h) holds the list of plugged sticks with their keys and names, the claims and
// the one opening routine, and the radio choices; sticks/listener.h the per-listener records that
// move jobs between sticks; sticks/sentences.h the job words and the sentences that need no
// registry. Below: the program's registry for the callers that reach it without holding one.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/sticks/sticks/choices.h"
#include "src/sticks/sticks/claims.h"
#include "src/sticks/sticks/listener.h"
#include "src/sticks/sticks/listing.h"
#include "src/sticks/sticks/registry.h"
#include "src/sticks/sticks/sentences.h"

namespace bw {

// Each of these asks stick_registry() (see StickRegistry for what they do).

std::vector<Stick> list_sticks();
std::string stick_choice_name(std::string_view key);
bool stick_gone(std::string_view key);
std::vector<std::string> stick_plug_notes(StickPlugState& state,
                                          const std::vector<std::pair<std::string, std::string>>& now, bool quiet,
                                          std::span<const Job> active_jobs, bool weather_watch_on);

StickChoice stick_for_job(Job job);
std::optional<OpenedStick> open_stick(Job job, const StickChoice& choice, const std::optional<std::string>& preferred);
std::optional<OpenedStick> open_for_job(Job job, const std::optional<std::string>& preferred);
void release_stick(std::uint32_t open_number);
bool stick_free_for_job(Job job, std::string_view key);
StickState who_uses_stick(std::string_view key, bool assume_free);
void set_radio_stick(std::optional<std::string> band_key);
void set_radio_paused_for_job(bool paused);
std::optional<std::string> placement_text(Job job, const OpenedStick& opened);

RadioChoices load_radios();
bool save_radios(RadioChoices choices);
std::uint32_t choices_generation();
std::uint32_t radios_saved_count();

}  // namespace bw
