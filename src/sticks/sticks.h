#pragma once
// Sharing the radio sticks between the main radio and the decoder jobs: the list of plugged
// sticks with their keys and names, the process-wide claims and the one opening routine, the
// per-listener records that move jobs between sticks, and the sentences about all of it.
//
// Locks: OPEN_LOCK is taken before every other lock and held through a whole open; OPEN_STICKS
// is taken before RECENTLY_RELEASED; every other table (and the radio choices cache) alone.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "src/base/channel.h"
#include "src/base/clock.h"
#include "src/sticks/sticks/choices.h"
#include "stickdriver/rtlsdr.h"

namespace bw {

// ---- The plugged sticks, their keys and names ----

// One plugged known stick.
struct Stick {
    std::string key;           // "{manufacturer}|{product}|{serial}", "#n" behind for the n-th alike
    std::string name;          // the user's name, else the default name
    std::string default_name;  // built from the USB strings
    std::uint64_t index = 0;   // among the plugged known sticks, as RtlSdr::open counts
    bool operator==(const Stick&) const = default;
};

// A USB string as it stands inside a key: '#', '|' and '=' (and line breaks) would split the key
// or its line in radios.txt in the wrong place, so they become '_'. Plain strings stay as they are.
std::string key_field(std::string_view text);
// The key of a stick with these (trimmed) strings, before any "#n".
std::string stick_key_of(std::string_view manufacturer, std::string_view product, std::string_view serial);
// A key without its "#n".
std::string_view key_base(std::string_view key);

std::vector<Stick> scan_sticks();
std::vector<Stick> list_sticks();
std::uint32_t stick_count();
std::string stick_display_name(std::string_view manufacturer, std::string_view product, std::uint64_t number);
std::string stick_choice_name(std::string_view key);
std::string name_from_key(std::string_view key);
// Up to five scans 200 ms apart; true as soon as one doesn't list the key.
bool stick_gone(std::string_view key);
void forget_stick_strings();

struct StickPlugState {
    std::vector<std::string> announced;
    std::optional<std::vector<std::pair<std::string, std::string>>> previous;
};

std::vector<std::string> stick_plug_notes(StickPlugState& state,
                                          const std::vector<std::pair<std::string, std::string>>& now, bool quiet,
                                          std::span<const Job> active_jobs, bool weather_watch_on);
bool stick_open_or_just_released(std::string_view key, Duration span);
std::string unplugged_text(std::string_view name);
std::string plugged_back_text(std::string_view name);

// ---- Jobs, claims and placement ----

std::string_view job_sentence_name(Job job);
std::string_view job_busy_name(Job job);
std::string_view job_phrase(Job job);
std::optional<Job> job_from_byte(std::uint8_t value);

// What became of the stick a job wanted: 0-9 busy with that job, 10 free, 12 not plugged in.
struct StickState {
    std::uint8_t value = 10;

    static constexpr StickState busy_with(Job job) { return StickState{static_cast<std::uint8_t>(job)}; }
    static constexpr StickState free() { return StickState{10}; }
    static constexpr StickState not_plugged() { return StickState{12}; }
    bool is_free() const { return value == 10; }
    bool is_not_plugged() const { return value == 12; }
    std::optional<Job> holder() const { return job_from_byte(value); }
    bool operator==(const StickState&) const = default;
};

struct OpenedStick {
    std::string key;
    std::string name;
    std::string default_name;
    std::uint64_t index = 0;
    RtlSdr stick;
    std::optional<std::string> wanted_key;
    std::uint32_t open_number = 0;
    bool preferred_missed = false;
    bool moved = false;
    StickState state;
    std::optional<std::string> note;
};

StickChoice stick_for_job(Job job);
std::optional<std::string> job_choice_key(Job job);
std::optional<OpenedStick> open_stick(Job job, const StickChoice& choice, const std::optional<std::string>& preferred);
std::optional<OpenedStick> open_for_job(Job job, const std::optional<std::string>& preferred);
void release_stick(std::uint32_t open_number);
// A listener's end of a stick: power it down, close it, and only then release its entry, so that
// an opener woken by the release finds the device free to open.
void give_back_stick(OpenedStick opened);
void add_move(Job job, std::string_view key);

bool stick_free_for_job(Job job, std::string_view key);
// Whether a job other than `job` and the weather watch (which gives way) has the stick open.
bool stick_held_by_other_job(Job job, std::string_view key);
StickState who_uses_stick(std::string_view key, bool assume_free);
std::uint8_t job_using_stick(std::string_view key);
std::optional<std::string> open_key_of_job(Job job);
std::optional<std::string> job_stick_name(Job job);
bool every_stick_busy(Job job, std::span<const Job> active_jobs);
std::uint8_t wx_stick_index(bool skip, std::span<const Job> active_jobs);
void set_radio_stick(std::optional<std::string> band_key);
void set_radio_paused_for_job(bool paused);
bool radio_paused_for_job();
std::optional<SteadyTime> deadline_after(Duration duration, SteadyTime base);

std::optional<std::string> placement_text(Job job, const OpenedStick& opened);
std::string radio_staying_text(std::string_view wanted_name, Job holder, std::string_view current_name);
std::optional<std::string> job_waits_busy_text(Job job, std::span<const Job> active_jobs);
std::optional<std::pair<std::string, std::string>> job_waits_unplugged_text(Job job);
std::string every_stick_busy_text(Job job);
std::string job_started_text(Job job, std::string_view name);

// The done message of a joined job thread.
struct JobJoined {};
Receiver<JobJoined> spawn_job_join(Job job, std::thread worker);
void job_join_thread(std::thread worker, std::uint32_t number, Sender<JobJoined> done);

// ---- Listener stick access ----

struct KeyAndName {
    std::string key;
    std::string name;
    bool operator==(const KeyAndName&) const = default;
};

class JobStick {
public:
    explicit JobStick(Job job);

    std::optional<OpenedStick> open();
    std::optional<std::pair<std::string, std::string>> unplugged_notice();
    void read_failed();
    bool move_due();
    std::string stick_key() const;
    void set_lost(std::string key, std::string name);
    void clear_lost();
    void confirm_lost(const std::optional<std::string>& opened_key);

    std::optional<KeyAndName> lost;
    bool unplug_announced = false;
    bool move_announced = false;
    std::optional<std::string> pending;
    bool pending_unplugged = false;
    std::optional<std::string> target;
    bool target_unplugged = false;
    std::optional<KeyAndName> current;
    std::optional<KeyAndName> failing;
    SteadyTime last_move_check;
    Job job;
};

std::optional<std::pair<std::string, std::string>> unplugged_stopped_text(JobStick& record, Job job);
std::optional<std::string> moved_or_back_text(JobStick& record, Job job, std::string_view key, std::string_view name);
std::string back_on_stick_text(Job job, std::string_view name, bool was_unplugged);

class ChoiceWatch {
public:
    explicit ChoiceWatch(Job job);
    bool changed();

    StickChoice choice;
    std::optional<std::string> current;
    std::optional<std::string> target;
    SteadyTime last_check;
    std::uint32_t seen_generation = 0;
    Job job;
};

// The message a decoder's listener sends to its window.
namespace listener {
struct Started {
    std::uint32_t value = 0;
};
struct NoRadio {};
template <class Item>
struct Results {
    std::vector<Item> items;
};
struct Say {
    std::string text;
};
struct Extra {
    std::int32_t value = 0;
};
struct Unplugged {
    std::string text;  // may be empty
    std::string stick_name;
};
}  // namespace listener

template <class Item>
using ListenerEvent = std::variant<listener::Started, listener::NoRadio, listener::Results<Item>, listener::Say,
                                   listener::Extra, listener::Unplugged>;

struct StopRequest {};
// A stop message waits, or nobody can send one any more; never blocks.
bool stop_requested(Receiver<StopRequest>& stop);

// ---- Tests ----

// Empties every process-wide table, the string cache and the flags (not the counters).
void reset_stick_tables_for_tests();

}  // namespace bw
