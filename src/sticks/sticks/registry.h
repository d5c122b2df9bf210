#pragma once
// Everything the program shares about its radio sticks, in one object: the USB strings read from
// each plugged stick, which job holds which stick open, the jobs waiting for the weather watch to
// let a stick go, the sticks just handed back, the jobs leaving a stick because their choice
// changed, the stopped job threads still being joined, the main radio's band key and the cached
// radio choices. The main radio, every decoder listener and the UI thread reach the program's one
// registry through stick_registry(); a test makes a registry of its own.
//
// Locks: the open lock is taken before every other lock. An open holds it from its first look at
// the sticks to the registration of the stick it got, except while it waits for the weather watch
// to let a stick go, so that other jobs' opens don't queue behind that wait. The open sticks are
// locked before the recently released ones; every other table (and the radio choices cache) alone.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "src/base/channel.h"
#include "src/base/clock.h"
#include "src/sticks/sticks/choices.h"
#include "src/sticks/sticks/claims.h"
#include "src/sticks/sticks/listing.h"

namespace bw {

class StickRegistry {
public:
    // radios.txt in the program folder.
    StickRegistry();
    // radios.txt at `radios_file`.
    explicit StickRegistry(std::filesystem::path radios_file);
    // Waits for the job joiners it started that are still running (each ends once its worker has).
    ~StickRegistry();
    StickRegistry(const StickRegistry&) = delete;
    StickRegistry& operator=(const StickRegistry&) = delete;

    // ---- radios.txt ----

    // A copy of the cached choices; the first call fills the cache from radios.txt.
    RadioChoices load_radios() { return choices_.load(); }
    // Writes radios.txt whole, makes the record the cache and advances both counters, even when
    // the write fails; gives whether the write worked.
    bool save_radios(RadioChoices choices) { return choices_.save(std::move(choices)); }
    // Advanced by every save and every change of the main radio's band key.
    std::uint32_t choices_generation() const { return choices_.generation(); }
    // Advanced by every save.
    std::uint32_t radios_saved_count() const { return choices_.saved_count(); }

    // ---- The plugged sticks, their keys and names ----

    // The plugged known sticks in USB list order, each named by its default name.
    std::vector<Stick> scan_sticks();
    // As scan_sticks, with the names the user gave in radios.txt.
    std::vector<Stick> list_sticks();
    // The name to speak for a key, plugged in or not.
    std::string stick_choice_name(std::string_view key);
    // The default name for a key; the user's name is not consulted.
    std::string name_from_key(std::string_view key);
    // Up to five scans 200 ms apart; true as soon as one doesn't list the key.
    bool stick_gone(std::string_view key);
    // Forgets every stick's strings, so that the next scan reads them afresh.
    void forget_stick_strings();
    // The sentences for sticks unplugged and plugged back in since the last call.
    std::vector<std::string> stick_plug_notes(StickPlugState& state,
                                              const std::vector<std::pair<std::string, std::string>>& now, bool quiet,
                                              std::span<const Job> active_jobs, bool weather_watch_on);
    bool stick_open_or_just_released(std::string_view key, Duration span);

    // ---- Jobs, claims and placement ----

    StickChoice stick_for_job(Job job);
    std::optional<std::string> job_choice_key(Job job);
    std::optional<OpenedStick> open_stick(Job job, const StickChoice& choice,
                                          const std::optional<std::string>& preferred);
    std::optional<OpenedStick> open_for_job(Job job, const std::optional<std::string>& preferred);
    void release_stick(std::uint32_t open_number);
    // A listener's end of a stick: power it down, close it, and only then release its entry, so
    // that an opener woken by the release finds the device free to open.
    void give_back_stick(OpenedStick opened);
    void add_move(Job job, std::string_view key);

    bool stick_free_for_job(Job job, std::string_view key);
    // Whether a job other than `job` and the weather watch (which gives way) has the stick open.
    bool stick_held_by_other_job(Job job, std::string_view key);
    StickState who_uses_stick(std::string_view key, bool assume_free);
    // The job waiting for the weather watch to let this stick go, or no_job.
    std::uint8_t job_using_stick(std::string_view key);
    std::optional<std::string> open_key_of_job(Job job);
    std::optional<std::string> job_stick_name(Job job);
    bool every_stick_busy(Job job, std::span<const Job> active_jobs);
    std::uint8_t wx_stick_index(bool skip, std::span<const Job> active_jobs);
    void set_radio_stick(std::optional<std::string> band_key);
    void set_radio_paused_for_job(bool paused) { paused_for_job_.store(paused); }
    bool radio_paused_for_job() const { return paused_for_job_.load(); }

    // Starts the thread that joins a stopped job thread; its receiver gets one done message.
    Receiver<JobJoined> spawn_job_join(Job job, std::thread worker);

    // ---- Sentences that name sticks ----

    std::optional<std::string> placement_text(Job job, const OpenedStick& opened);
    std::optional<std::string> job_waits_busy_text(Job job, std::span<const Job> active_jobs);
    std::optional<std::pair<std::string, std::string>> job_waits_unplugged_text(Job job);

private:
    struct CachedStrings {
        std::string manufacturer;
        std::string product;
        std::string serial;
    };
    struct OpenEntry {
        std::string key;
        Job job;
        std::uint32_t number;
    };

    std::vector<OpenEntry> open_sticks_copy();
    std::optional<std::string> only_key(Job job);
    // A restarted job opens only once the stopped thread of the same job is joined, or 3 s on.
    void wait_for_stopped_thread(Job job);
    // Whether any job but `job`, the weather watch too, has the stick open.
    bool claimed_by_other_job(Job job, std::string_view key);
    // Asks the weather watch for its stick and waits up to 3 s; gives whether it still holds it. The
    // request stands until drop_stick_request.
    bool weather_watch_keeps(Job job, const std::string& key);
    void drop_stick_request(Job job, const std::string& key);
    bool stick_requested(std::string_view key);
    void job_join_thread(std::thread worker, std::uint32_t number, Sender<JobJoined> done);

    RadioChoicesCache choices_;

    std::mutex strings_mutex_;
    std::unordered_map<std::string, CachedStrings> stick_strings_;  // by the device's instance id

    std::mutex open_sticks_mutex_;
    std::condition_variable open_sticks_changed_;
    std::vector<OpenEntry> open_sticks_;

    std::mutex requests_mutex_;
    std::vector<std::pair<Job, std::string>> stick_requests_;  // waiting for the weather watch

    std::mutex released_mutex_;
    std::vector<std::pair<std::string, SteadyTime>> recently_released_;

    std::mutex moves_mutex_;
    std::vector<std::pair<Job, std::string>> moves_;

    std::mutex job_threads_mutex_;
    std::condition_variable job_threads_changed_;
    std::vector<std::pair<Job, std::uint32_t>> job_threads_;
    std::uint32_t joiners_running_ = 0;  // under job_threads_mutex_

    std::mutex open_lock_;

    std::mutex band_key_mutex_;
    std::optional<std::string> radio_band_key_;

    std::atomic<std::uint32_t> open_number_{0};
    std::atomic<std::uint32_t> job_thread_number_{0};
    std::atomic<bool> paused_for_job_{false};
};

// The program's registry, unless a test put another in place.
StickRegistry& stick_registry();
// Puts `registry` in place (nullptr: the program's own again). Tests only, before threads start.
void set_stick_registry(StickRegistry* registry);

}  // namespace bw
