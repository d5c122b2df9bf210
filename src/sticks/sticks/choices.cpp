/*
 * Turns radios.txt into a RadioChoices record and back, and answers from that record which stick a
 * job should use. RadioChoicesCache reads the file once and from then on hands out copies; a
 * caller changes its copy through the setters and gives the whole record to save, which writes it,
 * replaces the cache and only then advances the counters. The job table drives reading, writing
 * and lookup alike, so a job's key is spelled in one place. The main radio stands outside the
 * table and is handled by name.
 */
#include "src/sticks/sticks/choices.h"

#include <algorithm>

#include "src/base/files.h"
#include "src/base/unicode.h"
#include "src/base/text.h"

namespace bw {

namespace {

// The order in which the job lines are written, which the Radios window follows.
constexpr JobLine job_line_table[] = {
    {"planes", Job::Planes, &RadioChoices::planes, "Planes overhead"},
    {"acars", Job::Acars, &RadioChoices::acars, "ACARS messages"},
    {"aprs", Job::Aprs, &RadioChoices::aprs, "APRS"},
    {"balloons", Job::Balloons, &RadioChoices::balloons, "Weather balloons"},
    {"ft8", Job::Ft8, &RadioChoices::ft8, "FT8"},
    {"wspr", Job::Wspr, &RadioChoices::wspr, "WSPR"},
    {"sensors", Job::Sensors, &RadioChoices::sensors, "Wireless sensors"},
    {"sstv", Job::SpacePictures, &RadioChoices::sstv, "Space station pictures"},
    {"wxwatch", Job::WeatherWatch, &RadioChoices::wxwatch, "Weather watch"},
};

}  // namespace

std::span<const JobLine> job_lines() {
    return job_line_table;
}

namespace {

// Gives a null member pointer for a job without a field; callers must test it, since applying it
// to a record is undefined.
std::optional<std::string> RadioChoices::*field_of(Job job) {
    if (job == Job::Radio) return &RadioChoices::radio;
    for (const auto& line : job_lines())
        if (line.job == job) return line.field;
    return nullptr;
}

// Splits at the first '=', so a value may hold more of them: "name K=a=b" has the value "a=b". A
// line without '=' or with an empty value is ignored, and of two lines for the same job the later
// wins.
void parse_line(RadioChoices& r, std::string_view line) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string key(trim_white_space(line.substr(0, eq)));
    const std::string value(trim_white_space(line.substr(eq + 1)));
    if (value.empty()) return;
    if (key == "radio") {
        r.radio = value;
        return;
    }
    for (const auto& jl : job_lines()) {
        if (key == jl.key) {
            r.*jl.field = value;
            return;
        }
    }
    if (key == "seen") {
        if (std::find(r.seen.begin(), r.seen.end(), value) == r.seen.end()) r.seen.push_back(value);
    } else if (key.starts_with("band ")) {
        // The key is already trimmed, so a bare "band" lacks the blank this prefix needs and no
        // entry with an empty band key arises.
        set_band_choice(r, std::string_view(key).substr(5), value);
    } else if (key.starts_with("name ")) {
        set_stick_name(r, std::string_view(key).substr(5), value);
    }
}

RadioChoices parse_lines(const std::vector<std::string>& lines) {
    RadioChoices r;
    for (const auto& line : lines)
        if (is_valid_utf8(line)) parse_line(r, line);
    return r;
}

}  // namespace

StickChoice parse_stick_choice(std::optional<std::string_view> text) {
    if (!text) return StickChoice::any();
    const std::string_view t = trim_white_space(*text);
    if (t.empty()) return StickChoice::any();
    // Because of the trim above, "only" with no key after it is a preference for a key of that
    // name, while "only K" gives K alone.
    if (t.starts_with("only ")) return StickChoice::only(std::string(trim_white_space(t.substr(5))));
    return StickChoice::prefer(std::string(t));
}

std::optional<std::string> stick_choice_text(const StickChoice& choice) {
    switch (choice.kind) {
        case StickChoice::Kind::Any:
            return std::nullopt;
        case StickChoice::Kind::Prefer:
            return choice.key;
        case StickChoice::Kind::Only:
            return "only " + choice.key;
    }
    return std::nullopt;
}

// Only what the record holds is written, so a line the reader skipped is gone after the next save.
std::string format_radios_file(const RadioChoices& r) {
    std::vector<std::string> lines;
    if (r.radio) lines.push_back("radio=" + *r.radio);
    for (const auto& jl : job_lines())
        if (const auto& v = r.*jl.field) lines.push_back(std::string(jl.key) + "=" + *v);
    for (const auto& [band, choice] : r.band_choices) lines.push_back("band " + band + "=" + choice);
    for (const auto& [key, name] : r.names) lines.push_back("name " + key + "=" + name);
    for (const auto& key : r.seen) lines.push_back("seen=" + key);
    return join_crlf(lines);
}

RadioChoices parse_radios_file(std::string_view text) {
    return parse_lines(split_lines(text));
}

std::filesystem::path RadioChoicesCache::file_path() const {
    return file_ ? *file_ : program_folder() / "radios.txt";
}

// The lock covers the reading too, so that only one first caller reads the file. A file that can't
// be read counts as empty choices, and later changes to it on disk go unseen, as the cache is
// never cleared.
RadioChoices RadioChoicesCache::load() {
    const std::filesystem::path path = file_path();
    std::lock_guard lock(mutex_);
    if (!cache_) {
        // Lines that are not valid UTF-8 are left out one by one, so that a single bad byte
        // doesn't cost every other choice at the next save.
        auto lines = read_text_lines(path);
        cache_ = lines ? parse_lines(*lines) : RadioChoices{};
    }
    return *cache_;
}

bool RadioChoicesCache::save(RadioChoices choices) {
    const std::filesystem::path path = file_path();
    // Written through a temporary file so that a crash mid-write keeps the old choices.
    const bool written = write_file_whole(path, format_radios_file(choices)).has_value();
    {
        std::lock_guard lock(mutex_);
        cache_ = std::move(choices);
    }
    // Advanced after the cache is replaced, so that whoever sees the new count gets the new
    // choices from load.
    generation_.fetch_add(1);
    saved_.fetch_add(1);
    return written;
}

std::optional<std::string> job_choice(const RadioChoices& choices, Job job) {
    const auto field = field_of(job);
    return field ? choices.*field : std::nullopt;
}

void set_job_choice(RadioChoices& choices, Job job, std::optional<std::string> text) {
    if (const auto field = field_of(job)) choices.*field = std::move(text);
}

std::optional<std::string> band_choice(const RadioChoices& choices, std::string_view band_key) {
    for (const auto& [band, choice] : choices.band_choices)
        if (band == band_key) return choice;
    return std::nullopt;
}

// Removes the old entry and appends the new, so a changed band moves to the end of the list.
// Without a text it only removes.
void set_band_choice(RadioChoices& choices, std::string_view band_key, std::optional<std::string> text) {
    std::erase_if(choices.band_choices, [&](const auto& e) { return e.first == band_key; });
    if (text) choices.band_choices.emplace_back(std::string(band_key), std::move(*text));
}

void set_stick_name(RadioChoices& choices, std::string_view stick_key, std::optional<std::string_view> name) {
    std::erase_if(choices.names, [&](const auto& e) { return e.first == stick_key; });
    if (!name) return;
    // Cleaned as every name is: a line break kept here would split its line of radios.txt.
    std::string cleaned = clean_name(*name);
    // A name that cleaning leaves empty removes the user's name, just as passing none does.
    if (!cleaned.empty()) choices.names.emplace_back(std::string(stick_key), std::move(cleaned));
}

std::optional<std::string> user_stick_name(const RadioChoices& choices, std::string_view stick_key) {
    for (const auto& [key, name] : choices.names)
        if (key == stick_key) return name;
    return std::nullopt;
}

// With "radio=K1" and "band wx=only K2", the main radio gets K2 alone on wx and prefers K1 on a
// band without a line; other jobs ignore the band.
StickChoice job_stick_choice(const RadioChoices& choices, Job job, std::optional<std::string_view> band_key) {
    if (job == Job::Radio && band_key) {
        if (auto band = band_choice(choices, *band_key)) return parse_stick_choice(*band);
    }
    const auto text = job_choice(choices, job);
    return parse_stick_choice(text ? std::optional<std::string_view>(*text) : std::nullopt);
}

std::optional<std::string> job_stick_key(const RadioChoices& choices, Job job,
                                         std::optional<std::string_view> band_key) {
    StickChoice c = job_stick_choice(choices, job, band_key);
    if (c.kind == StickChoice::Kind::Any) return std::nullopt;
    return std::move(c.key);
}

}  // namespace bw
