#include "src/sticks/sticks.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <unordered_map>

#include "src/base/unicode.h"

namespace bw {

namespace {

using namespace std::chrono_literals;

// ---- process-wide tables ----

struct CachedStrings {
    std::string manufacturer;
    std::string product;
    std::string serial;
};

std::mutex strings_mutex;
std::unordered_map<std::string, CachedStrings> stick_strings;

struct OpenEntry {
    std::string key;
    Job job;
    std::uint32_t number;
};

std::mutex open_sticks_mutex;
std::condition_variable open_sticks_changed;
std::vector<OpenEntry> open_sticks;

std::mutex requests_mutex;
std::vector<std::pair<Job, std::string>> stick_requests;

std::mutex released_mutex;
std::vector<std::pair<std::string, SteadyTime>> recently_released;

std::mutex moves_mutex;
std::vector<std::pair<Job, std::string>> moves;

std::mutex job_threads_mutex;
std::condition_variable job_threads_changed;
std::vector<std::pair<Job, std::uint32_t>> job_threads;

std::mutex open_lock;

std::mutex band_key_mutex;
std::optional<std::string> radio_band_key;

std::atomic<std::uint32_t> open_number_counter{0};
std::atomic<std::uint32_t> job_thread_number{0};
std::atomic<bool> paused_for_job{false};

std::vector<OpenEntry> open_sticks_copy() {
    std::lock_guard lock(open_sticks_mutex);
    return open_sticks;
}

bool has_key(const std::vector<Stick>& sticks, std::string_view key) {
    return std::any_of(sticks.begin(), sticks.end(), [&](const Stick& s) { return s.key == key; });
}

const Stick* find_stick(const std::vector<Stick>& sticks, std::string_view key) {
    for (const auto& s : sticks)
        if (s.key == key) return &s;
    return nullptr;
}

bool job_in(std::span<const Job> jobs, Job job) {
    return std::find(jobs.begin(), jobs.end(), job) != jobs.end();
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> parts) {
    std::string out;
    auto it = parts.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && it != parts.end()) {
            out += *it++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::vector<std::string> split_key(std::string_view key) {
    std::vector<std::string> fields;
    const std::string_view base = key_base(key);
    std::size_t start = 0;
    for (;;) {
        const auto bar = base.find('|', start);
        fields.emplace_back(base.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return fields;
}

// Whether an opened stick's strings agree with the key it was opened for.
bool identity_matches(std::string_view key, const HandleStrings& strings) {
    const auto fields = split_key(key);
    const std::optional<std::string>* theirs[] = {&strings.manufacturer, &strings.product, &strings.serial};
    for (std::size_t i = 0; i < 3 && i < fields.size(); ++i) {
        if (fields[i].empty() || !theirs[i]->has_value()) continue;
        if (key_field(trim_white_space(**theirs[i])) != fields[i]) return false;
    }
    return true;
}

struct JobWords {
    std::string_view sentence;
    std::string_view busy;
    std::string_view phrase;
};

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
    return job_words[static_cast<std::size_t>(job) % 10];
}

std::optional<std::string> only_key(Job job) {
    StickChoice c = stick_for_job(job);
    if (c.kind != StickChoice::Kind::Only) return std::nullopt;
    return std::move(c.key);
}

}  // namespace

// ---- keys and names ----

std::string key_field(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '#' || c == '|' || c == '=' || c == '\r' || c == '\n') c = '_';
    return out;
}

std::string stick_key_of(std::string_view manufacturer, std::string_view product, std::string_view serial) {
    return key_field(manufacturer) + "|" + key_field(product) + "|" + key_field(serial);
}

std::string_view key_base(std::string_view key) {
    return key.substr(0, key.find('#'));
}

std::vector<Stick> scan_sticks() {
    auto devices = list_device_ids();  // strings come from the cache or read_usb_strings
    if (!devices) return {};
    std::lock_guard lock(strings_mutex);
    std::vector<const UsbDeviceInfo*> known;
    for (const auto& d : *devices)
        if (is_known_device(d.vendor_id, d.product_id)) known.push_back(&d);
    std::erase_if(stick_strings, [&](const auto& entry) {
        return std::none_of(known.begin(), known.end(),
                            [&](const UsbDeviceInfo* d) { return d->instance_id == entry.first; });
    });
    std::vector<Stick> result;
    for (std::uint32_t i = 0; i < known.size(); ++i) {
        CachedStrings s;
        if (auto it = stick_strings.find(known[i]->instance_id); it != stick_strings.end()) {
            s = it->second;
        } else {
            auto read = read_usb_strings(i);
            if (!read) continue;
            s = CachedStrings{read->manufacturer, read->product, read->serial};
            if (read->all_read) stick_strings[known[i]->instance_id] = s;
        }
        std::string key = stick_key_of(s.manufacturer, s.product, s.serial);
        std::string name = stick_display_name(s.manufacturer, s.product, i + 1);
        const auto n =
            std::count_if(result.begin(), result.end(), [&](const Stick& other) { return key_base(other.key) == key; });
        if (n > 0) {
            const std::string number = std::to_string(n + 1);
            key += "#" + number;
            name += ", number " + number;
        }
        result.push_back(Stick{key, name, name, i});
    }
    return result;
}

std::vector<Stick> list_sticks() {
    std::vector<Stick> sticks = scan_sticks();
    const RadioChoices choices = load_radios();
    for (auto& s : sticks)
        if (auto name = user_stick_name(choices, s.key)) s.name = *name;
    return sticks;
}

std::uint32_t stick_count() {
    auto n = device_count();
    return n ? *n : 0;
}

std::string stick_display_name(std::string_view manufacturer, std::string_view product, std::uint64_t number) {
    std::string m(trim_white_space(manufacturer));
    std::string p(trim_white_space(product));
    if (lower_ascii(m) == "rtlsdrblog") {
        m = "RTL-SDR Blog";
        if (p.starts_with("Blog ")) p.erase(0, 5);
    }
    if (m.empty() && p.empty()) return "Radio " + std::to_string(number);
    if (m.empty()) return p;
    if (p.empty()) return m;
    if (lower_ascii(p).starts_with(lower_ascii(m))) return p;
    return m + " " + p;
}

std::string stick_choice_name(std::string_view key) {
    for (const auto& s : list_sticks())
        if (s.key == key) return s.name;
    if (auto name = user_stick_name(load_radios(), key)) return *name;
    return name_from_key(key);
}

std::string name_from_key(std::string_view key) {
    for (const auto& s : scan_sticks())
        if (s.key == key) return s.default_name;
    const auto fields = split_key(key);
    std::string name = stick_display_name(fields[0], fields.size() > 1 ? fields[1] : std::string(), 0);
    const std::string_view zero = "Radio 0";
    for (auto pos = name.find(zero); pos != std::string::npos; pos = name.find(zero, pos)) {
        name.replace(pos, zero.size(), "the radio you picked");
        pos += std::string_view("the radio you picked").size();
    }
    return name;
}

bool stick_gone(std::string_view key) {
    for (int scan = 0; scan < 5; ++scan) {
        if (scan > 0) clock().sleep_for(200ms);
        if (!has_key(scan_sticks(), key)) return true;
    }
    return false;
}

void forget_stick_strings() {
    std::lock_guard lock(strings_mutex);
    stick_strings.clear();
}

std::vector<std::string> stick_plug_notes(StickPlugState& state,
                                          const std::vector<std::pair<std::string, std::string>>& now, bool quiet,
                                          std::span<const Job> active_jobs, bool weather_watch_on) {
    auto previous = std::exchange(state.previous, now);
    if (!previous) return {};
    auto listed = [](const auto& list, const std::string& key) {
        return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.first == key; });
    };
    std::vector<std::string> notes;
    for (const auto& [key, name] : *previous) {
        if (listed(now, key) || quiet || stick_open_or_just_released(key, 6s)) continue;
        if (std::find(state.announced.begin(), state.announced.end(), key) != state.announced.end()) continue;
        state.announced.push_back(key);
        notes.push_back(unplugged_text(name));
    }
    for (const auto& [key, name] : now) {
        if (listed(*previous, key)) continue;
        const auto it = std::find(state.announced.begin(), state.announced.end(), key);
        if (it == state.announced.end()) continue;
        state.announced.erase(it);
        bool chosen =
            std::any_of(active_jobs.begin(), active_jobs.end(), [&](Job j) { return job_choice_key(j) == key; });
        if (weather_watch_on && job_choice_key(Job::WeatherWatch) == key) chosen = true;
        if (!chosen) notes.push_back(plugged_back_text(name));
    }
    return notes;
}

bool stick_open_or_just_released(std::string_view key, Duration span) {
    {
        std::lock_guard lock(open_sticks_mutex);
        if (std::any_of(open_sticks.begin(), open_sticks.end(), [&](const OpenEntry& e) { return e.key == key; }))
            return true;
    }
    const SteadyTime now = clock().steady_now();
    std::lock_guard lock(released_mutex);
    for (const auto& [k, at] : recently_released)
        if (k == key) return now - at < span;
    return false;
}

std::string unplugged_text(std::string_view name) {
    return fill("{} unplugged.", {name});
}
std::string plugged_back_text(std::string_view name) {
    return fill("{} plugged back in.", {name});
}

// ---- jobs ----

std::string_view job_sentence_name(Job job) {
    return words(job).sentence;
}
std::string_view job_busy_name(Job job) {
    return words(job).busy;
}
std::string_view job_phrase(Job job) {
    return words(job).phrase;
}

std::optional<Job> job_from_byte(std::uint8_t value) {
    if (value > 9) return std::nullopt;
    return static_cast<Job>(value);
}

StickChoice stick_for_job(Job job) {
    std::optional<std::string> band;
    {
        std::lock_guard lock(band_key_mutex);
        band = radio_band_key;
    }
    const RadioChoices choices = load_radios();
    return job_stick_choice(choices, job, band ? std::optional<std::string_view>(*band) : std::nullopt);
}

std::optional<std::string> job_choice_key(Job job) {
    StickChoice c = stick_for_job(job);
    if (c.kind == StickChoice::Kind::Any) return std::nullopt;
    return std::move(c.key);
}

std::optional<OpenedStick> open_stick(Job job, const StickChoice& choice, const std::optional<std::string>& preferred) {
    using Kind = StickChoice::Kind;
    {
        // A restarted job opens only once the stopped thread of the same job is joined, or 3 s on.
        const SteadyTime deadline = clock().steady_now() + 3s;
        std::unique_lock lock(job_threads_mutex);
        clock().wait_until(job_threads_changed, lock, deadline, [&] {
            return std::none_of(job_threads.begin(), job_threads.end(), [&](const auto& e) { return e.first == job; });
        });
    }
    std::lock_guard opening(open_lock);
    const bool keep_order = !preferred || choice.kind == Kind::Only;

    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<Stick> sticks = list_sticks();
        std::optional<std::string> radio_key;
        if (job != Job::Radio) {
            StickChoice radio_choice = stick_for_job(Job::Radio);
            if (radio_choice.kind != Kind::Any)
                radio_key = radio_choice.key;
            else if (!sticks.empty())
                radio_key = sticks.front().key;
        }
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
        const bool paused = paused_for_job.load();
        auto available = [&](const std::string& key) {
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
                        wanted = sticks.front().key;
                        for (const auto& s : sticks) add_if(s, true);
                    }
                } else {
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
        if (wx_key && choice.kind != Kind::Only && wanted != wx_key) move_to(*wx_key, false);
        const Stick* wanted_stick = wanted ? find_stick(sticks, *wanted) : nullptr;

        bool mismatch = false;
        for (const Stick* candidate : candidates) {
            if (wx_key && candidate->key == *wx_key) {
                {
                    std::lock_guard lock(requests_mutex);
                    stick_requests.emplace_back(job, candidate->key);
                }
                bool held;
                {
                    const SteadyTime deadline = clock().steady_now() + 3s;
                    std::unique_lock lock(open_sticks_mutex);
                    auto wx_holds = [&] {
                        return std::any_of(open_sticks.begin(), open_sticks.end(), [&](const OpenEntry& e) {
                            return e.job == Job::WeatherWatch && e.key == candidate->key;
                        });
                    };
                    clock().wait_until(open_sticks_changed, lock, deadline, [&] { return !wx_holds(); });
                    held = wx_holds();
                }
                {
                    std::lock_guard lock(requests_mutex);
                    auto it = std::find(stick_requests.begin(), stick_requests.end(),
                                        std::pair<Job, std::string>(job, candidate->key));
                    if (it != stick_requests.end()) stick_requests.erase(it);
                }
                if (held) continue;
            }
            auto handle = RtlSdr::open(DeviceId::Index(static_cast<std::uint32_t>(candidate->index)));
            if (!handle) continue;
            if (!identity_matches(candidate->key, handle->usb_strings())) {
                (void)handle->power_down();
                mismatch = true;
                break;
            }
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
            const std::uint32_t number = open_number_counter.fetch_add(1);
            {
                std::lock_guard lock(open_sticks_mutex);
                std::erase_if(open_sticks, [&](const OpenEntry& e) { return e.job == job; });
                open_sticks.push_back(OpenEntry{candidate->key, job, number});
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

std::optional<OpenedStick> open_for_job(Job job, const std::optional<std::string>& preferred) {
    auto opened = open_stick(job, stick_for_job(job), preferred);
    std::optional<std::string> left;
    {
        std::lock_guard lock(moves_mutex);
        for (const auto& [j, k] : moves)
            if (j == job) {
                left = k;
                break;
            }
        std::erase_if(moves, [&](const auto& e) { return e.first == job; });
    }
    if (!opened) return std::nullopt;
    opened->moved = left && *left != opened->key;
    return opened;
}

void release_stick(std::uint32_t open_number) {
    {
        std::lock_guard lock(open_sticks_mutex);
        for (const auto& e : open_sticks) {
            if (e.number != open_number) continue;
            std::lock_guard released(released_mutex);
            std::erase_if(recently_released, [&](const auto& r) { return r.first == e.key; });
            recently_released.emplace_back(e.key, clock().steady_now());
            break;
        }
        std::erase_if(open_sticks, [&](const OpenEntry& e) { return e.number == open_number; });
    }
    open_sticks_changed.notify_all();
}

void give_back_stick(OpenedStick opened) {
    (void)opened.stick.power_down();
    const std::uint32_t number = opened.open_number;
    { RtlSdr closing = std::move(opened.stick); }
    release_stick(number);
}

void add_move(Job job, std::string_view key) {
    std::lock_guard lock(moves_mutex);
    std::erase_if(moves, [&](const auto& e) { return e.first == job; });
    moves.emplace_back(job, std::string(key));
}

bool stick_held_by_other_job(Job job, std::string_view key) {
    std::lock_guard lock(open_sticks_mutex);
    return std::any_of(open_sticks.begin(), open_sticks.end(),
                       [&](const OpenEntry& e) { return e.key == key && e.job != job && e.job != Job::WeatherWatch; });
}

bool stick_free_for_job(Job job, std::string_view key) {
    if (stick_held_by_other_job(job, key)) return false;
    return has_key(list_sticks(), key);
}

StickState who_uses_stick(std::string_view key, bool assume_free) {
    if (assume_free) return StickState::free();
    if (!has_key(list_sticks(), key)) return StickState::not_plugged();
    std::lock_guard lock(open_sticks_mutex);
    for (const auto& e : open_sticks)
        if (e.key == key && e.job != Job::Radio && e.job != Job::WeatherWatch) return StickState::busy_with(e.job);
    return StickState::free();
}

std::uint8_t job_using_stick(std::string_view key) {
    std::lock_guard lock(requests_mutex);
    for (const auto& [j, k] : stick_requests)
        if (k == key) return static_cast<std::uint8_t>(j);
    return no_job;
}

std::optional<std::string> open_key_of_job(Job job) {
    std::lock_guard lock(open_sticks_mutex);
    for (auto it = open_sticks.rbegin(); it != open_sticks.rend(); ++it)
        if (it->job == job) return it->key;
    return std::nullopt;
}

std::optional<std::string> job_stick_name(Job job) {
    auto key = open_key_of_job(job);
    if (!key) return std::nullopt;
    return stick_choice_name(*key);
}

bool every_stick_busy(Job job, std::span<const Job> active_jobs) {
    const auto sticks = list_sticks();
    const auto open = open_sticks_copy();
    if (sticks.empty() || open.empty()) return false;
    return std::all_of(sticks.begin(), sticks.end(), [&](const Stick& s) {
        return std::any_of(open.begin(), open.end(), [&](const OpenEntry& e) {
            return e.key == s.key && e.job != job && job_in(active_jobs, e.job);
        });
    });
}

std::uint8_t wx_stick_index(bool skip, std::span<const Job> active_jobs) {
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
    const std::string& radio_stick = weather_key && has_key(sticks, *weather_key) ? *weather_key : sticks.front().key;
    if (auto holder = background_holder(radio_stick)) return static_cast<std::uint8_t>(*holder);
    return no_job;
}

void set_radio_stick(std::optional<std::string> band_key) {
    bool changed;
    {
        std::lock_guard lock(band_key_mutex);
        changed = radio_band_key != band_key;
        radio_band_key = std::move(band_key);
    }
    if (changed) advance_choices_generation();
}

void set_radio_paused_for_job(bool paused) {
    paused_for_job.store(paused);
}
bool radio_paused_for_job() {
    return paused_for_job.load();
}

std::optional<SteadyTime> deadline_after(Duration duration, SteadyTime base) {
    if (duration == Duration::zero()) return std::nullopt;
    return base + duration;
}

// ---- sentences ----

std::optional<std::string> placement_text(Job job, const OpenedStick& opened) {
    if (opened.moved && opened.state.is_free()) return fill("{} moved to {}.", {job_sentence_name(job), opened.name});
    if (!opened.wanted_key || opened.state.is_free()) return std::nullopt;
    const std::string wanted = stick_choice_name(*opened.wanted_key);
    if (opened.state.is_not_plugged())
        return fill("{} isn't plugged in, so {} is using {} until it's back.", {wanted, job_phrase(job), opened.name});
    const auto holder = opened.state.holder();
    if (!holder) return std::nullopt;
    if (job == Job::Radio) return radio_staying_text(wanted, *holder, opened.name);
    return fill("{} is busy with {}, so {} is using {}.", {wanted, job_phrase(*holder), job_phrase(job), opened.name});
}

std::string radio_staying_text(std::string_view wanted_name, Job holder, std::string_view current_name) {
    return fill("{} is busy with {}, so the radio is staying on {}.",
                {wanted_name, job_busy_name(holder), current_name});
}

std::optional<std::string> job_waits_busy_text(Job job, std::span<const Job> active_jobs) {
    const auto key = only_key(job);
    if (!key || !has_key(list_sticks(), *key)) return std::nullopt;
    for (const auto& e : open_sticks_copy()) {
        if (e.key == *key && e.job != job && job_in(active_jobs, e.job))
            return fill("{} is busy with {}. {} starts when it's free.",
                        {stick_choice_name(*key), job_busy_name(e.job), job_sentence_name(job)});
    }
    return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> job_waits_unplugged_text(Job job) {
    const auto key = only_key(job);
    if (!key || has_key(list_sticks(), *key)) return std::nullopt;
    std::string name = stick_choice_name(*key);
    return std::pair(fill("{} isn't plugged in. {} starts when it's back.", {name, job_sentence_name(job)}), name);
}

std::string every_stick_busy_text(Job job) {
    return fill("Every stick is busy. {} starts when one is free.", {job_sentence_name(job)});
}

std::string job_started_text(Job job, std::string_view name) {
    return fill("{} started on {}.", {job_sentence_name(job), name});
}

// ---- job threads ----

Receiver<JobJoined> spawn_job_join(Job job, std::thread worker) {
    const std::uint32_t number = job_thread_number.fetch_add(1);
    {
        std::lock_guard lock(job_threads_mutex);
        job_threads.emplace_back(job, number);
    }
    auto [done, receiver] = make_channel<JobJoined>();
    std::thread(job_join_thread, std::move(worker), number, std::move(done)).detach();
    return std::move(receiver);
}

void job_join_thread(std::thread worker, std::uint32_t number, Sender<JobJoined> done) {
    try {
        if (worker.joinable()) worker.join();
    } catch (...) {
        // A worker that can't be joined is gone all the same.
    }
    try {
        {
            std::lock_guard lock(job_threads_mutex);
            std::erase_if(job_threads, [&](const auto& e) { return e.second == number; });
        }
        job_threads_changed.notify_all();
        done.send(JobJoined{});
    } catch (...) {
        // Nobody may be listening any more; the entry is gone either way.
    }
}

bool stop_requested(Receiver<StopRequest>& stop) {
    return stop.try_receive().status != ReceiveStatus::TimedOut;
}

void reset_stick_tables_for_tests() {
    std::lock_guard opening(open_lock);
    forget_stick_strings();
    {
        std::lock_guard lock(open_sticks_mutex);
        open_sticks.clear();
    }
    {
        std::lock_guard lock(requests_mutex);
        stick_requests.clear();
    }
    {
        std::lock_guard lock(released_mutex);
        recently_released.clear();
    }
    {
        std::lock_guard lock(moves_mutex);
        moves.clear();
    }
    {
        std::lock_guard lock(job_threads_mutex);
        job_threads.clear();
    }
    {
        std::lock_guard lock(band_key_mutex);
        radio_band_key.reset();
    }
    paused_for_job.store(false);
}

}  // namespace bw
