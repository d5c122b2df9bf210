// The claims on the sticks: which job holds which stick open, the one opening routine every job
// uses, the queries over the claims, and the threads that join stopped jobs.
#include "src/sticks/sticks/claims.h"

#include <algorithm>

#include "src/base/unicode.h"
#include "src/sticks/sticks/registry.h"

namespace bw {

namespace {

using namespace std::chrono_literals;

bool job_in(std::span<const Job> jobs, Job job) {
    return std::find(jobs.begin(), jobs.end(), job) != jobs.end();
}

// Whether an opened stick's strings agree with the key it was opened for.
bool identity_matches(std::string_view key, const HandleStrings& strings) {
    const auto fields = split_key(key);
    const std::optional<std::string>* theirs[] = {&strings.manufacturer, &strings.product, &strings.serial};
    for (std::size_t i = 0; i < 3 && i < fields.size(); ++i) {
        // An empty field in the key or a string the stick didn't report can't contradict the key,
        // so it counts as agreement.
        if (fields[i].empty() || !theirs[i]->has_value()) continue;
        if (key_field(trim_white_space(**theirs[i])) != fields[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<Job> job_from_byte(std::uint8_t value) {
    // 9 is Job::WeatherWatch, the highest job; a new job needs this bound raised. no_job (255) is
    // turned away here as well.
    if (value > 9) return std::nullopt;
    return static_cast<Job>(value);
}

std::optional<SteadyTime> deadline_after(Duration duration, SteadyTime base) {
    if (duration == Duration::zero()) return std::nullopt;
    return base + duration;
}

// A snapshot, so that callers can loop over it without the lock. It may be out of date as soon as
// it is returned.
std::vector<StickRegistry::OpenEntry> StickRegistry::open_sticks_copy() {
    std::lock_guard lock(open_sticks_mutex_);
    return open_sticks_;
}

std::optional<std::string> StickRegistry::only_key(Job job) {
    StickChoice c = stick_for_job(job);
    if (c.kind != StickChoice::Kind::Only) return std::nullopt;
    return std::move(c.key);
}

// ---- choice and placement ----

StickChoice StickRegistry::stick_for_job(Job job) {
    std::optional<std::string> band;
    {
        std::lock_guard lock(band_key_mutex_);
        band = radio_band_key_;
    }
    const RadioChoices choices = load_radios();
    return job_stick_choice(choices, job, band ? std::optional<std::string_view>(*band) : std::nullopt);
}

std::optional<std::string> StickRegistry::job_choice_key(Job job) {
    StickChoice c = stick_for_job(job);
    if (c.kind == StickChoice::Kind::Any) return std::nullopt;
    return std::move(c.key);
}

// Waits until no stopped thread of the job is still being joined, but 3 seconds at most, and then
// goes on either way. job_join_thread takes the entries out and wakes the wait.
void StickRegistry::wait_for_stopped_thread(Job job) {
    const SteadyTime deadline = clock().steady_now() + 3s;
    std::unique_lock lock(job_threads_mutex_);
    clock().wait_until(job_threads_changed_, lock, deadline, [&] {
        return std::none_of(job_threads_.begin(), job_threads_.end(), [&](const auto& e) { return e.first == job; });
    });
}

// Asks the weather watch for the stick and waits up to 3 seconds for its claim to go; true means
// it still holds it. The request stays in the list on return, so the caller must end it with
// drop_stick_request.
bool StickRegistry::weather_watch_keeps(Job job, const std::string& key) {
    {
        std::lock_guard lock(requests_mutex_);
        stick_requests_.emplace_back(job, key);
    }
    bool held;
    {
        const SteadyTime deadline = clock().steady_now() + 3s;
        std::unique_lock lock(open_sticks_mutex_);
        auto wx_holds = [&] {
            return std::any_of(open_sticks_.begin(), open_sticks_.end(),
                               [&](const OpenEntry& e) { return e.job == Job::WeatherWatch && e.key == key; });
        };
        clock().wait_until(open_sticks_changed_, lock, deadline, [&] { return !wx_holds(); });
        // Looked up again because the wait also ends at its deadline, with the stick still
        // claimed.
        held = wx_holds();
    }
    return held;
}

void StickRegistry::drop_stick_request(Job job, const std::string& key) {
    std::lock_guard lock(requests_mutex_);
    auto it = std::find(stick_requests_.begin(), stick_requests_.end(), std::pair<Job, std::string>(job, key));
    if (it != stick_requests_.end()) stick_requests_.erase(it);
}

bool StickRegistry::stick_requested(std::string_view key) {
    std::lock_guard lock(requests_mutex_);
    return std::any_of(stick_requests_.begin(), stick_requests_.end(), [&](const auto& r) { return r.second == key; });
}

// Lists the sticks, gathers candidates in order of preference and claims the first that opens and
// agrees with its key; gives nothing when none can be had. The choice and the job shape only the
// candidates and their order, and the loop at the end is the same for all.
std::optional<OpenedStick> StickRegistry::open_stick(Job job, const StickChoice& choice,
                                                     const std::optional<std::string>& preferred) {
    using Kind = StickChoice::Kind;
    // Done before the open lock is taken, so that other jobs can open their sticks meanwhile.
    wait_for_stopped_thread(job);
    // One open at a time, so that two jobs never pick the same free stick.
    std::unique_lock opening(open_lock_);
    // An Only choice has at most one candidate, so the preferred key has no bearing on it. The
    // flag also keeps a missing preferred key from being read below.
    const bool keep_order = !preferred || choice.kind == Kind::Only;

    // The second pass is for a stick that turned out not to be the one listed: the list and the
    // claims are fetched anew, and a second mismatch gives up.
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<Stick> sticks = list_sticks();
        std::optional<std::string> radio_key;
        // The stick the main radio is expected on: its chosen key, or the first in the list when
        // it has no choice.
        if (job != Job::Radio) {
            StickChoice radio_choice = stick_for_job(Job::Radio);
            if (radio_choice.kind != Kind::Any)
                radio_key = radio_choice.key;
            else if (!sticks.empty())
                radio_key = sticks.front().key;
        }
        // The job's own claim is left out, so it may open the stick it already has an entry for.
        std::vector<std::pair<Job, std::string>> others;
        for (const auto& e : open_sticks_copy())
            if (e.job != job) others.emplace_back(e.job, e.key);
        std::optional<std::string> wx_key;
        if (job != Job::WeatherWatch) {
            for (const auto& [j, k] : others)
                if (j == Job::WeatherWatch) {
                    wx_key = k;
                    break;
                }
        }
        const bool paused = paused_for_job_.load();
        auto available = [&](const std::string& key) {
            // A stick another job waits for the weather watch to let go is that job's.
            if (job == Job::WeatherWatch && stick_requested(key)) return false;
            // The weather watch's stick counts as available to other jobs, since it can be asked
            // to give it up.
            return (wx_key && key == *wx_key) ||
                   std::none_of(others.begin(), others.end(), [&](const auto& o) { return o.second == key; });
        };
        auto is_radio_key = [&](const std::string& key) { return radio_key && key == *radio_key; };

        std::vector<const Stick*> candidates;
        std::optional<std::string> wanted;
        auto add_if = [&](const Stick& s, bool ok) {
            if (ok && available(s.key)) candidates.push_back(&s);
        };
        const Stick* chosen = choice.kind == Kind::Any ? nullptr : find_stick(sticks, choice.key);
        switch (choice.kind) {
            case Kind::Any:
                if (job == Job::Radio) {
                    if (!sticks.empty()) {
                        // The main radio wants the first stick, so getting another one is
                        // explained: with A held by Planes it opens B, with A as the wanted key
                        // and the state busy with Planes.
                        wanted = sticks.front().key;
                        for (const auto& s : sticks) add_if(s, true);
                    }
                } else {
                    // Sticks other than the main radio's come first: with A, B, C and the radio on
                    // A, the order is B, C, A. The weather watch gets only B and C here.
                    for (const auto& s : sticks) add_if(s, !is_radio_key(s.key));
                    if (job != Job::WeatherWatch)
                        for (const auto& s : sticks) add_if(s, is_radio_key(s.key));
                }
                break;
            case Kind::Prefer:
                wanted = choice.key;
                if (chosen) add_if(*chosen, true);
                for (const auto& s : sticks)
                    add_if(s, s.key != choice.key && (job != Job::WeatherWatch || !is_radio_key(s.key)));
                break;
            case Kind::Only:
                if (chosen) add_if(*chosen, true);
                break;
        }
        auto is_candidate = [&](std::string_view key) {
            return std::any_of(candidates.begin(), candidates.end(), [&](const Stick* s) { return s->key == key; });
        };
        if (job == Job::WeatherWatch && choice.kind != Kind::Only && !paused && radio_key) {
            // The weather watch takes the main radio's stick last, and never while the radio is paused for a job.
            if (const Stick* s = find_stick(sticks, *radio_key); s && available(s->key) && !is_candidate(s->key))
                candidates.push_back(s);
        }
        // Only reorders: a key that isn't a candidate is ignored, so the preferred key can't bring
        // in a stick that is taken.
        auto move_to = [&](std::string_view key, bool front) {
            auto it = std::find_if(candidates.begin(), candidates.end(), [&](const Stick* s) { return s->key == key; });
            if (it == candidates.end()) return;
            const Stick* s = *it;
            candidates.erase(it);
            if (front)
                candidates.insert(candidates.begin(), s);
            else
                candidates.push_back(s);
        };
        if (!keep_order) move_to(*preferred, true);
        // Asking for the weather watch's stick can cost a 3-second wait, so it goes last unless it
        // is the wanted one. This runs after the move to the front and overrides it: B, C, A with
        // the watch on B and B preferred becomes C, A, B.
        if (wx_key && choice.kind != Kind::Only && wanted != wx_key) move_to(*wx_key, false);
        const Stick* wanted_stick = wanted ? find_stick(sticks, *wanted) : nullptr;

        bool mismatch = false;
        for (const Stick* candidate : candidates) {
            if (wx_key && candidate->key == *wx_key) {
                // Other jobs open their sticks while this one waits for the weather watch.
                opening.unlock();
                const bool kept = weather_watch_keeps(job, candidate->key);
                opening.lock();
                // Asked for until the open lock is back, so the weather watch can't take it again meanwhile.
                drop_stick_request(job, candidate->key);
                if (kept) continue;
            }
            // A job that opened while the open lock was left may have taken the stick.
            if (claimed_by_other_job(job, candidate->key)) continue;
            // Opened by its place in the list, which may have shifted since the list was made;
            // hence the check of its strings that follows.
            auto handle = RtlSdr::open(DeviceId::Index(static_cast<std::uint32_t>(candidate->index)));
            if (!handle) continue;
            if (!identity_matches(candidate->key, handle->usb_strings())) {
                (void)handle->power_down();
                // One wrong index puts the others in doubt too, so the pass ends instead of trying
                // the next candidate.
                mismatch = true;
                break;
            }
            // Stays free when the wanted stick was got, but also when it was plugged in and
            // unclaimed at the start of the pass and still couldn't be opened; then no wanted key
            // is reported.
            StickState state = StickState::free();
            if (wanted && *wanted != candidate->key) {
                if (!wanted_stick) {
                    state = StickState::not_plugged();
                } else {
                    for (const auto& [j, k] : others)
                        if (k == *wanted) {
                            state = StickState::busy_with(j);
                            break;
                        }
                }
            }
            const std::uint32_t number = open_number_.fetch_add(1);
            {
                std::lock_guard lock(open_sticks_mutex_);
                // One claim per job: a newer opening replaces the older, whose number then matches
                // nothing in release_stick.
                std::erase_if(open_sticks_, [&](const OpenEntry& e) { return e.job == job; });
                open_sticks_.push_back(OpenEntry{candidate->key, job, number});
            }
            OpenedStick opened{candidate->key,
                               candidate->name,
                               candidate->default_name,
                               candidate->index,
                               std::move(*handle),
                               state.is_free() ? std::nullopt : wanted,
                               number,
                               choice.kind == Kind::Prefer && !state.is_free(),
                               false,
                               state,
                               std::nullopt};
            return opened;
        }
        if (!mismatch) return std::nullopt;
    }
    return std::nullopt;
}

// Opens by the job's saved choice and uses up its noted move. The move is erased even when opening
// fails, so it can't mark a later opening. With A noted, opening B counts as moved and opening A
// again doesn't.
std::optional<OpenedStick> StickRegistry::open_for_job(Job job, const std::optional<std::string>& preferred) {
    auto opened = open_stick(job, stick_for_job(job), preferred);
    std::optional<std::string> left;
    {
        std::lock_guard lock(moves_mutex_);
        for (const auto& [j, k] : moves_)
            if (j == job) {
                left = k;
                break;
            }
        std::erase_if(moves_, [&](const auto& e) { return e.first == job; });
    }
    if (!opened) return std::nullopt;
    opened->moved = left && *left != opened->key;
    return opened;
}

void StickRegistry::release_stick(std::uint32_t open_number) {
    {
        std::lock_guard lock(open_sticks_mutex_);
        for (const auto& e : open_sticks_) {
            if (e.number != open_number) continue;
            // Taken inside open_sticks_mutex_; code that needs both must keep this order, or two
            // threads can block each other.
            std::lock_guard released(released_mutex_);
            std::erase_if(recently_released_, [&](const auto& r) { return r.first == e.key; });
            recently_released_.emplace_back(e.key, clock().steady_now());
            break;
        }
        std::erase_if(open_sticks_, [&](const OpenEntry& e) { return e.number == open_number; });
    }
    // Wakes weather_watch_keeps, which may be waiting for this claim to go.
    open_sticks_changed_.notify_all();
}

// Powers down and closes the stick before the claim goes, because another job may try to open it
// as soon as the claim is gone.
void StickRegistry::give_back_stick(OpenedStick opened) {
    (void)opened.stick.power_down();
    const std::uint32_t number = opened.open_number;
    { RtlSdr closing = std::move(opened.stick); }
    release_stick(number);
}

void StickRegistry::add_move(Job job, std::string_view key) {
    std::lock_guard lock(moves_mutex_);
    std::erase_if(moves_, [&](const auto& e) { return e.first == job; });
    moves_.emplace_back(job, std::string(key));
}

// ---- queries ----

bool StickRegistry::claimed_by_other_job(Job job, std::string_view key) {
    // Counts the weather watch's claim too, unlike stick_held_by_other_job, which leaves it out
    // because the weather watch can be asked to let go.
    std::lock_guard lock(open_sticks_mutex_);
    return std::any_of(open_sticks_.begin(), open_sticks_.end(),
                       [&](const OpenEntry& e) { return e.key == key && e.job != job; });
}

bool StickRegistry::stick_held_by_other_job(Job job, std::string_view key) {
    std::lock_guard lock(open_sticks_mutex_);
    return std::any_of(open_sticks_.begin(), open_sticks_.end(),
                       [&](const OpenEntry& e) { return e.key == key && e.job != job && e.job != Job::WeatherWatch; });
}

bool StickRegistry::stick_free_for_job(Job job, std::string_view key) {
    if (stick_held_by_other_job(job, key)) return false;
    return has_stick(list_sticks(), key);
}

// With assume_free the answer comes before the list is looked at, so even a stick that isn't
// plugged in counts as free. The main radio and the weather watch never make a stick busy here.
StickState StickRegistry::who_uses_stick(std::string_view key, bool assume_free) {
    if (assume_free) return StickState::free();
    if (!has_stick(list_sticks(), key)) return StickState::not_plugged();
    std::lock_guard lock(open_sticks_mutex_);
    for (const auto& e : open_sticks_)
        if (e.key == key && e.job != Job::Radio && e.job != Job::WeatherWatch) return StickState::busy_with(e.job);
    return StickState::free();
}

// Answers from the requests, not the claims: the job that is waiting for the weather watch to let
// go of this stick.
std::uint8_t StickRegistry::job_using_stick(std::string_view key) {
    std::lock_guard lock(requests_mutex_);
    for (const auto& [j, k] : stick_requests_)
        if (k == key) return static_cast<std::uint8_t>(j);
    return no_job;
}

std::optional<std::string> StickRegistry::open_key_of_job(Job job) {
    std::lock_guard lock(open_sticks_mutex_);
    for (auto it = open_sticks_.rbegin(); it != open_sticks_.rend(); ++it)
        if (it->job == job) return it->key;
    return std::nullopt;
}

std::optional<std::string> StickRegistry::job_stick_name(Job job) {
    auto key = open_key_of_job(job);
    if (!key) return std::nullopt;
    return stick_choice_name(*key);
}

bool StickRegistry::every_stick_busy(Job job, std::span<const Job> active_jobs) {
    const auto sticks = list_sticks();
    const auto open = open_sticks_copy();
    // all_of over no sticks would be true, so an empty list is ruled out first.
    if (sticks.empty() || open.empty()) return false;
    return std::all_of(sticks.begin(), sticks.end(), [&](const Stick& s) {
        return std::any_of(open.begin(), open.end(), [&](const OpenEntry& e) {
            return e.key == s.key && e.job != job && job_in(active_jobs, e.job);
        });
    });
}

// Gives a job number, not a stick index: once active background jobs hold every stick, the job on
// the stick the main radio would use for band "wx". With Planes on A, Aprs on B and "band wx=B" it
// gives 3, for Aprs; with no choice for wx or the radio it gives 1, for Planes on the first stick,
// A.
std::uint8_t StickRegistry::wx_stick_index(bool skip, std::span<const Job> active_jobs) {
    auto n = device_count();
    if (!n) return no_job;
    if (skip || *n < 2) return no_job;
    const auto open = open_sticks_copy();
    const auto sticks = list_sticks();
    const auto weather_key = job_stick_key(load_radios(), Job::Radio, std::string_view("wx"));
    if (sticks.empty() || open.empty()) return no_job;
    auto background_holder = [&](const std::string& key) -> std::optional<Job> {
        for (const auto& e : open)
            if (e.key == key && e.job != Job::Radio && job_in(active_jobs, e.job)) return e.job;
        return std::nullopt;
    };
    for (const auto& s : sticks)
        if (!background_holder(s.key)) return no_job;
    const std::string& radio_stick = weather_key && has_stick(sticks, *weather_key) ? *weather_key : sticks.front().key;
    if (auto holder = background_holder(radio_stick)) return static_cast<std::uint8_t>(*holder);
    return no_job;
}

void StickRegistry::set_radio_stick(std::optional<std::string> band_key) {
    bool changed;
    {
        std::lock_guard lock(band_key_mutex_);
        changed = radio_band_key_ != band_key;
        radio_band_key_ = std::move(band_key);
    }
    // Only a real change advances the counter, and only after the new key is stored, so a reader
    // that sees the new count finds the new key.
    if (changed) choices_.advance_generation();
}

// ---- job threads ----

Receiver<JobJoined> StickRegistry::spawn_job_join(Job job, std::thread worker) {
    // The entry is made before the joining thread starts, so wait_for_stopped_thread sees it at
    // once. It is removed by number, as one job may have several threads being joined.
    const std::uint32_t number = job_thread_number_.fetch_add(1);
    {
        std::lock_guard lock(job_threads_mutex_);
        job_threads_.emplace_back(job, number);
        ++joiners_running_;
    }
    auto [done, receiver] = make_channel<JobJoined>();
    std::thread(&StickRegistry::job_join_thread, this, std::move(worker), number, std::move(done)).detach();
    return std::move(receiver);
}

void StickRegistry::job_join_thread(std::thread worker, std::uint32_t number, Sender<JobJoined> done) {
    try {
        if (worker.joinable()) worker.join();
    } catch (...) {
        // A worker that can't be joined is gone all the same.
    }
    try {
        {
            // The entry goes before the message is sent, so a receiver that opens the job's stick
            // at once isn't held up by it in wait_for_stopped_thread.
            std::lock_guard lock(job_threads_mutex_);
            std::erase_if(job_threads_, [&](const auto& e) { return e.second == number; });
        }
        job_threads_changed_.notify_all();
        done.send(JobJoined{});
    } catch (...) {
        // Nobody may be listening any more; the entry is gone either way.
    }
    // The last touch of the registry, which may be destroyed as soon as the lock is left.
    std::lock_guard lock(job_threads_mutex_);
    --joiners_running_;
    // Notified under the lock, so that a waiter can't go on to destroy the registry while this
    // call still uses the condition variable.
    job_threads_changed_.notify_all();
}

}  // namespace bw
