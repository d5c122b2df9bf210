/*
 * Turns the stick choices into lines, words and next steps for the Radios window, without touching
 * a window or a file. `radio_roles` builds the lines, and `role_choice` and `set_role_choice` use
 * a line's kind to find where its choice lives in `RadioChoices`. A choice travels as optional
 * text: `next_stick_choice` compares that text directly, while the wording and renaming functions
 * parse it into a `StickChoice` first. The functions keep no state between calls, so the caller
 * loads the choices, passes in the plugged sticks and saves the result.
 */
#include "src/sticks/radios.h"

#include <algorithm>
#include <utility>

#include "src/base/unicode.h"

namespace bw {
namespace {

// The cycle Space goes round: no choice, each key, each "only" key, then the current choice when
// it is none of these.
std::vector<std::optional<std::string>> choice_cycle(const std::optional<std::string>& current,
                                                     const std::vector<Stick>& sticks) {
    std::vector<std::optional<std::string>> cycle;
    cycle.push_back(stick_choice_text(StickChoice::any()));
    for (const Stick& s : sticks) cycle.push_back(stick_choice_text(StickChoice::prefer(s.key)));
    for (const Stick& s : sticks) cycle.push_back(stick_choice_text(StickChoice::only(s.key)));
    // With sticks A and B the cycle is no choice, A, B, only A, only B. A choice for an unplugged
    // stick C is added as a sixth entry, so a search for the current choice always finds it.
    if (std::find(cycle.begin(), cycle.end(), current) == cycle.end()) cycle.push_back(current);
    return cycle;
}

std::optional<std::string_view> as_view(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    // The view points into the caller's string, so it must not outlive `text`.
    return std::string_view(*text);
}

}  // namespace

std::vector<RadioRole> radio_roles(std::span<const RoleBand> bands) {
    std::vector<RadioRole> roles;
    roles.push_back(RadioRole{RadioRole::Kind::MainRadio, Job::Radio, 0, {}, "Main radio"});
    for (const JobLine& line : job_lines())
        roles.push_back(RadioRole{RadioRole::Kind::Job, line.job, 0, {}, std::string(line.role_name)});
    for (std::size_t i = 0; i < bands.size(); ++i) {
        // The index is stored in eight bits, so it is exact only for tables of up to 256 bands.
        // The key and name are copied, so the role doesn't depend on the band table's text.
        roles.push_back(RadioRole{RadioRole::Kind::Band, Job::Radio, static_cast<std::uint8_t>(i),
                                  std::string(bands[i].key), std::string(bands[i].name)});
    }
    roles.push_back(
        RadioRole{RadioRole::Kind::P25, Job::Radio, 0, std::string(p25_choice_key), "Public safety 700 and 800, P25"});
    return roles;
}

std::optional<std::string> role_choice(const RadioChoices& choices, const RadioRole& role) {
    switch (role.kind) {
        case RadioRole::Kind::MainRadio:
            return choices.radio;
        case RadioRole::Kind::Job:
            return job_choice(choices, role.job);
        case RadioRole::Kind::Band:
        case RadioRole::Kind::P25:
            // Bands and P25 share one lookup, because the P25 line carries its own key in
            // `band_key`.
            return band_choice(choices, role.band_key);
    }
    return std::nullopt;
}

void set_role_choice(RadioChoices& choices, const RadioRole& role, std::optional<std::string> choice) {
    switch (role.kind) {
        case RadioRole::Kind::MainRadio:
            choices.radio = std::move(choice);
            return;
        case RadioRole::Kind::Job:
            set_job_choice(choices, role.job, std::move(choice));
            return;
        case RadioRole::Kind::Band:
        case RadioRole::Kind::P25:
            set_band_choice(choices, role.band_key, std::move(choice));
            return;
    }
}

std::string not_plugged_text(StickRegistry& registry, const std::vector<Stick>& sticks, std::string_view key) {
    if (const Stick* stick = find_stick(sticks, key)) return stick->name;
    // An unplugged stick has no entry in `sticks`, so its name comes from the registry by key.
    return registry.stick_choice_name(key) + ", not plugged in";
}

std::string choice_row_text(StickRegistry& registry, const RadioRole& role, const std::optional<std::string>& choice,
                            const std::vector<Stick>& sticks) {
    // A named stick decides the words whatever the line is. Only a line with no choice goes on to
    // the second switch, where the default depends on the kind of line.
    const StickChoice parsed = parse_stick_choice(as_view(choice));
    switch (parsed.kind) {
        case StickChoice::Kind::Prefer:
            return not_plugged_text(registry, sticks, parsed.key);
        case StickChoice::Kind::Only:
            return "only " + not_plugged_text(registry, sticks, parsed.key);
        case StickChoice::Kind::Any:
            break;
    }
    switch (role.kind) {
        case RadioRole::Kind::MainRadio:
            // Radio 1 is the first stick of the list, so the order of `sticks` matters here and in
            // `stick_to_rename`.
            return sticks.empty() ? std::string("radio 1") : "radio 1, " + sticks.front().name;
        case RadioRole::Kind::Job:
            return "whichever stick is free";
        case RadioRole::Kind::Band:
        case RadioRole::Kind::P25:
            return "same as the main radio";
    }
    return {};
}

std::string radio_role_rows(StickRegistry& registry, const RadioRole& role, const std::optional<std::string>& choice,
                            const std::vector<Stick>& sticks) {
    return role.name + ": " + choice_row_text(registry, role, choice, sticks);
}

std::optional<std::string> next_stick_choice(const std::optional<std::string>& current,
                                             const std::vector<Stick>& sticks) {
    // No choice steps straight to the first stick, or stays as it is when none is plugged in.
    if (!current) return sticks.empty() ? std::nullopt : std::optional<std::string>(sticks.front().key);
    const auto cycle = choice_cycle(current, sticks);
    const auto at = std::find(cycle.begin(), cycle.end(), current);
    const auto next = at + 1;
    // The last entry wraps round to no choice. With A and B plugged in, "only B" is last; an
    // unplugged C comes after it, so C also steps to no choice and is missing from the cycle built
    // next time.
    return next == cycle.end() ? std::nullopt : *next;
}

Result<std::string> stick_to_rename(const RadioRole& role, const std::optional<std::string>& choice,
                                    const std::vector<Stick>& sticks) {
    const StickChoice parsed = parse_stick_choice(as_view(choice));
    // Both a preferred and an "only" stick can be renamed, even when unplugged, since only the key
    // is needed.
    if (parsed.kind != StickChoice::Kind::Any) return parsed.key;
    // Without a choice only the main radio's line points at a particular stick. A job or band line
    // gets the sentence instead.
    if (role.kind == RadioRole::Kind::MainRadio && !sticks.empty()) return sticks.front().key;
    return failure(no_stick_on_line_text);
}

RenameOutcome rename_result_text(std::string_view typed, std::string_view own_name) {
    std::string name(trim_white_space(typed));
    // Nothing left after trimming means the user's name is to be removed, so the outcome holds no
    // name.
    if (name.empty()) return {std::nullopt, "Back to its own name, " + std::string(own_name) + "."};
    std::replace(name.begin(), name.end(), '\t', ' ');
    std::string sentence = "Renamed to " + name + ".";
    // The comparison comes after trimming and replacing tabs, so " Kitchen " matches an own name
    // of "Kitchen". The sentence still says "Renamed to Kitchen.", but no separate name is stored.
    if (name == own_name) return {std::nullopt, std::move(sentence)};
    return {std::move(name), std::move(sentence)};
}

std::string choice_not_saved_text(std::string_view choice_words) {
    return std::string(choice_words) + ". The choice couldn't be saved.";
}

std::string rename_not_saved_text(std::string_view rename_sentence) {
    return std::string(rename_sentence) + " The choice couldn't be saved.";
}

std::string too_few_sticks_text(std::size_t plugged) {
    // With none at all, "only one" would not be true.
    const char* first = plugged == 0 ? "No radio stick is plugged in." : "Only one radio is plugged in.";
    return std::string(first) + " The Radios window is for choosing between two or more.";
}

void rename_in_plug_state(StickPlugState& state, std::string_view key, std::string_view shown_name) {
    // There may be no earlier record of the plugged sticks yet, and then there is nothing to
    // rename.
    if (!state.previous) return;
    for (auto& [k, name] : *state.previous)
        if (k == key) name = shown_name;
}

}  // namespace bw
