#pragma once
// The jobs that share the radio sticks, a job's stick choice, and radios.txt: the user's choices
// of stick per job and per band, the names given to sticks and every stick key met, kept in one
// cache with two change counters (the stick registry owns the program's).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bw {

// What a stick is used for.
enum class Job : std::uint8_t {
    Radio = 0,
    Planes = 1,
    Acars = 2,
    Aprs = 3,
    Balloons = 4,
    Ft8 = 5,
    Sensors = 6,
    Wspr = 7,
    SpacePictures = 8,
    WeatherWatch = 9,
};

// A job byte for "no job" in the answers that give a job number.
inline constexpr std::uint8_t no_job = 255;

inline constexpr Job all_jobs[] = {Job::Radio, Job::Planes,  Job::Acars, Job::Aprs,          Job::Balloons,
                                   Job::Ft8,   Job::Sensors, Job::Wspr,  Job::SpacePictures, Job::WeatherWatch};

// A job's choice of stick: whichever is free, this one when it can be had, or this one alone.
struct StickChoice {
    enum class Kind : std::uint8_t { Any, Prefer, Only };
    Kind kind = Kind::Any;
    std::string key;  // empty for Any

    static StickChoice any() { return {}; }
    static StickChoice prefer(std::string k) { return {Kind::Prefer, std::move(k)}; }
    static StickChoice only(std::string k) { return {Kind::Only, std::move(k)}; }
    bool operator==(const StickChoice&) const = default;
};

// Missing or empty: Any; "only " and a key: Only; any other text: Prefer.
StickChoice parse_stick_choice(std::optional<std::string_view> text);
std::optional<std::string> stick_choice_text(const StickChoice& choice);

// The whole content of radios.txt.
struct RadioChoices {
    std::optional<std::string> radio;
    std::optional<std::string> planes;
    std::optional<std::string> acars;
    std::optional<std::string> aprs;
    std::optional<std::string> balloons;
    std::optional<std::string> ft8;
    std::optional<std::string> wspr;
    std::optional<std::string> sensors;
    std::optional<std::string> sstv;
    std::optional<std::string> wxwatch;
    std::vector<std::pair<std::string, std::string>> band_choices;  // (band key, choice text)
    std::vector<std::pair<std::string, std::string>> names;         // (stick key, user's name)
    std::vector<std::string> seen;                                  // every stick key met, first first

    bool operator==(const RadioChoices&) const = default;
};

// A job with a line of its own in radios.txt: its key there, the field holding the line, and its
// name in the Radios window.
struct JobLine {
    std::string_view key;
    Job job;
    std::optional<std::string> RadioChoices::*field;
    std::string_view role_name;
};
// Every job but the main radio, in the order of their lines in radios.txt.
std::span<const JobLine> job_lines();

std::string format_radios_file(const RadioChoices& choices);
// Lines that are not valid UTF-8 are skipped like any other line the reader doesn't understand.
RadioChoices parse_radios_file(std::string_view text);

std::optional<std::string> job_choice(const RadioChoices& choices, Job job);
void set_job_choice(RadioChoices& choices, Job job, std::optional<std::string> text);
std::optional<std::string> band_choice(const RadioChoices& choices, std::string_view band_key);
void set_band_choice(RadioChoices& choices, std::string_view band_key, std::optional<std::string> text);
void set_stick_name(RadioChoices& choices, std::string_view stick_key, std::optional<std::string_view> name);
// The user's name for a stick key (the first entry), if any.
std::optional<std::string> user_stick_name(const RadioChoices& choices, std::string_view stick_key);

// Job 0 follows the band line of `band_key` when there is one, else "radio="; jobs 1-9 their own line.
StickChoice job_stick_choice(const RadioChoices& choices, Job job, std::optional<std::string_view> band_key);
std::optional<std::string> job_stick_key(const RadioChoices& choices, Job job,
                                         std::optional<std::string_view> band_key);

// radios.txt and the one copy of its record that every reader is handed copies of, with the two
// counters that tell listeners and the radio thread that the choices changed.
class RadioChoicesCache {
public:
    // radios.txt in the program folder.
    RadioChoicesCache() = default;
    // radios.txt at `file`.
    explicit RadioChoicesCache(std::filesystem::path file) : file_(std::move(file)) {}
    RadioChoicesCache(const RadioChoicesCache&) = delete;
    RadioChoicesCache& operator=(const RadioChoicesCache&) = delete;

    // A copy of the cached choices; the first call fills the cache from the file.
    RadioChoices load();
    // Writes the file whole, makes the record the cache and advances both counters, even when
    // the write fails; gives whether the write worked.
    bool save(RadioChoices choices);

    // Advanced by every save and every change of the main radio's band key.
    std::uint32_t generation() const { return generation_.load(); }
    // Advanced by every save.
    std::uint32_t saved_count() const { return saved_.load(); }
    void advance_generation() { generation_.fetch_add(1); }

    std::filesystem::path file_path() const;

private:
    std::optional<std::filesystem::path> file_;  // none: the program folder's "radios.txt"
    std::mutex mutex_;
    std::optional<RadioChoices> cache_;
    std::atomic<std::uint32_t> generation_{0};
    std::atomic<std::uint32_t> saved_{0};
};

}  // namespace bw
