// The sentences about sticks: where a job ended up, why a job waits, and the sticks that leave
// and come back. Each is built from a stick's name and the job words of the tables below.
#include "src/sticks/sticks/sentences.h"

#include <algorithm>

#include "src/sticks/sticks/registry.h"

namespace bw {

namespace {

struct JobWords {
    std::string_view sentence;
    std::string_view busy;
    std::string_view phrase;
};

// Row n belongs to the Job whose value is n, so the rows must stay in the order of the
// enumerators.
constexpr JobWords job_words[] = {
    {"The radio", "the radio", "the radio"},
    {"Planes", "Planes", "the planes window"},
    {"ACARS", "ACARS", "the ACARS window"},
    {"APRS", "APRS", "the APRS window"},
    {"Weather balloons", "Weather balloons", "the weather balloons window"},
    {"FT8", "FT8", "the FT8 window"},
    {"Wireless sensors", "Wireless sensors", "the wireless sensors window"},
    {"WSPR", "WSPR", "the WSPR window"},
    {"Space station pictures", "Space station pictures", "the space station window"},
    {"Weather watch", "Weather watch", "the weather watch"},
};

const JobWords& words(Job job) {
    // The remainder keeps the index inside the ten rows: a value of 12 would read row 2. The 10
    // has to grow with the table, or a job with value 10 would wrap round to row 0 and be called
    // "The radio".
    return job_words[static_cast<std::size_t>(job) % 10];
}

// `pattern` with each "{}" replaced by the next of `parts`.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> parts) {
    std::string out;
    auto it = parts.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Text put in is not scanned again, so a stick name that itself holds "{}" comes out
        // unchanged. Once the parts run out, further "{}" stay as they are, and spare parts are
        // ignored.
        if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && it != parts.end()) {
            out += *it++;
            // Steps over the '}' of the pair; the loop's own increment steps over the '{'.
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

bool job_in(std::span<const Job> jobs, Job job) {
    return std::find(jobs.begin(), jobs.end(), job) != jobs.end();
}

}  // namespace

std::string_view job_sentence_name(Job job) {
    return words(job).sentence;
}
std::string_view job_busy_name(Job job) {
    return words(job).busy;
}
std::string_view job_phrase(Job job) {
    return words(job).phrase;
}

std::string unplugged_text(std::string_view name) {
    return fill("{} unplugged.", {name});
}
std::string plugged_back_text(std::string_view name) {
    return fill("{} plugged back in.", {name});
}

std::string radio_staying_text(std::string_view wanted_name, Job holder, std::string_view current_name) {
    return fill("{} is busy with {}, so the radio is staying on {}.",
                {wanted_name, job_busy_name(holder), current_name});
}

std::string every_stick_busy_text(Job job) {
    return fill("Every stick is busy. {} starts when one is free.", {job_sentence_name(job)});
}

std::string job_started_text(Job job, std::string_view name) {
    return fill("{} started on {}.", {job_sentence_name(job), name});
}

// Tells where a job ended up, or gives nothing when there is nothing to explain. The order of the
// tests matters: a move onto a free stick is announced first, and after that a free state or a
// missing wanted key means silence. What remains is a job on another stick than it wanted,
// explained by the wanted one being unplugged or held. With "A" wanted but held by ACARS and "B"
// opened for APRS, the result is "A is busy with the ACARS window, so the APRS window is using B."
std::optional<std::string> StickRegistry::placement_text(Job job, const OpenedStick& opened) {
    if (opened.moved && opened.state.is_free()) return fill("{} moved to {}.", {job_sentence_name(job), opened.name});
    if (!opened.wanted_key || opened.state.is_free()) return std::nullopt;
    const std::string wanted = stick_choice_name(*opened.wanted_key);
    if (opened.state.is_not_plugged())
        return fill("{} isn't plugged in, so {} is using {} until it's back.", {wanted, job_phrase(job), opened.name});
    const auto holder = opened.state.holder();
    // Without a known holder there is no job to name, so no sentence is given.
    if (!holder) return std::nullopt;
    if (job == Job::Radio) return radio_staying_text(wanted, *holder, opened.name);
    return fill("{} is busy with {}, so {} is using {}.", {wanted, job_phrase(*holder), job_phrase(job), opened.name});
}

// Speaks only when only_key gives a key and that stick is plugged in; job_waits_unplugged_text
// covers the stick that is missing.
std::optional<std::string> StickRegistry::job_waits_busy_text(Job job, std::span<const Job> active_jobs) {
    const auto key = only_key(job);
    if (!key || !has_stick(list_sticks(), *key)) return std::nullopt;
    for (const auto& e : open_sticks_copy()) {
        // The job's own entry is passed over, as is a holder outside `active_jobs`; if no other
        // entry matches, the result is empty.
        if (e.key == *key && e.job != job && job_in(active_jobs, e.job))
            return fill("{} is busy with {}. {} starts when it's free.",
                        {stick_choice_name(*key), job_busy_name(e.job), job_sentence_name(job)});
    }
    return std::nullopt;
}

// The second value is the bare stick name, handed over beside the sentence so that the caller
// needn't look it up again.
std::optional<std::pair<std::string, std::string>> StickRegistry::job_waits_unplugged_text(Job job) {
    const auto key = only_key(job);
    if (!key || has_stick(list_sticks(), *key)) return std::nullopt;
    std::string name = stick_choice_name(*key);
    return std::pair(fill("{} isn't plugged in. {} starts when it's back.", {name, job_sentence_name(job)}), name);
}

}  // namespace bw
