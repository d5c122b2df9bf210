// The stick list: every plugged known stick with its key and names, the USB strings cached while
// a stick stays plugged in, and the sentences about sticks that leave and come back.
#include "src/sticks/sticks/listing.h"

#include <algorithm>

#include "src/base/unicode.h"
#include "src/sticks/sticks/registry.h"
#include "src/sticks/sticks/sentences.h"
#include "stickdriver/rtlsdr.h"

namespace bw {

namespace {

using namespace std::chrono_literals;

// Changes A to Z only, whatever the locale, and leaves the bytes of non-ASCII characters alone.
std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

// ---- keys and names ----

const Stick* find_stick(const std::vector<Stick>& sticks, std::string_view key) {
    // The result points into the caller's vector, so it holds only while that vector lives
    // unchanged; null means no such key.
    for (const auto& s : sticks)
        if (s.key == key) return &s;
    return nullptr;
}

// Keeps the key's own separators out of its fields: "a#1|b" becomes "a_1_b". Without this,
// split_key and key_base would cut a key in the wrong place.
std::string key_field(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '#' || c == '|' || c == '=' || c == '\r' || c == '\n') c = '_';
    return out;
}

std::string stick_key_of(std::string_view manufacturer, std::string_view product, std::string_view serial) {
    return key_field(manufacturer) + "|" + key_field(product) + "|" + key_field(serial);
}

// Drops the "#2" style number that scan_sticks adds to sticks with equal strings; a key without
// one comes back whole.
std::string_view key_base(std::string_view key) {
    return key.substr(0, key.find('#'));
}

// Gives at least one field, even for an empty key, and keeps empty ones: "A||7#2" gives "A", ""
// and "7". name_from_key relies on the first field being there.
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

// Maker and product are joined without repeating the maker. "RTLSDRBlog" with "Blog V4" gives
// "RTL-SDR Blog V4", and a product already starting with the maker's name stands alone. The number
// shows only when both are blank.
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

std::uint32_t stick_count() {
    auto n = device_count();
    return n ? *n : 0;
}

// ---- the list ----

std::vector<Stick> StickRegistry::scan_sticks() {
    auto devices = list_device_ids();  // strings come from the cache or read_usb_strings
    if (!devices) return {};
    // Held through the USB reads below, so concurrent scans take turns and share the cache.
    std::lock_guard lock(strings_mutex_);
    std::vector<const UsbDeviceInfo*> known;
    for (const auto& d : *devices)
        if (is_known_device(d.vendor_id, d.product_id)) known.push_back(&d);
    // Strings of sticks no longer plugged in are dropped, so a stick that comes back is read
    // afresh.
    std::erase_if(stick_strings_, [&](const auto& entry) {
        return std::none_of(known.begin(), known.end(),
                            [&](const UsbDeviceInfo* d) { return d->instance_id == entry.first; });
    });
    std::vector<Stick> result;
    for (std::uint32_t i = 0; i < known.size(); ++i) {
        CachedStrings s;
        if (auto it = stick_strings_.find(known[i]->instance_id); it != stick_strings_.end()) {
            s = it->second;
        } else {
            auto read = read_usb_strings(i);
            // A stick that can't be read is left out, but `i` still counts it, so the sticks after
            // it keep their own index.
            if (!read) continue;
            s = CachedStrings{read->manufacturer, read->product, read->serial};
            // Strings read only in part serve this scan but aren't cached, so the next scan tries
            // again.
            if (read->all_read) stick_strings_[known[i]->instance_id] = s;
        }
        std::string key = stick_key_of(s.manufacturer, s.product, s.serial);
        std::string name = stick_display_name(s.manufacturer, s.product, i + 1);
        // Compares bases, so numbered twins count too: a third stick with the same strings finds
        // two and gets "#3" and ", number 3". The first one keeps the plain key. Numbers follow
        // the order of listing.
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

std::vector<Stick> StickRegistry::list_sticks() {
    std::vector<Stick> sticks = scan_sticks();
    const RadioChoices choices = load_radios();
    // Only `name` takes the user's name; default_name keeps the one built from the USB strings.
    for (auto& s : sticks)
        if (auto name = user_stick_name(choices, s.key)) s.name = *name;
    return sticks;
}

// Falls back in steps, so a stick that is not plugged in still gets a name: the listed name, the
// user's saved name, then one made from the key.
std::string StickRegistry::stick_choice_name(std::string_view key) {
    for (const auto& s : list_sticks())
        if (s.key == key) return s.name;
    if (auto name = user_stick_name(load_radios(), key)) return *name;
    return name_from_key(key);
}

std::string StickRegistry::name_from_key(std::string_view key) {
    for (const auto& s : scan_sticks())
        if (s.key == key) return s.default_name;
    const auto fields = split_key(key);
    // Zero marks a key with no maker or product: "||" gives "Radio 0", which the loop turns into
    // "the radio you picked". scan_sticks numbers from 1, so it doesn't produce that name itself.
    std::string name = stick_display_name(fields[0], fields.size() > 1 ? fields[1] : std::string(), 0);
    const std::string_view zero = "Radio 0";
    for (auto pos = name.find(zero); pos != std::string::npos; pos = name.find(zero, pos)) {
        name.replace(pos, zero.size(), "the radio you picked");
        pos += std::string_view("the radio you picked").size();
    }
    return name;
}

// One scan without the stick is enough for true; false needs it present in all five, which takes
// at least 800 ms of sleeping. This gives a stick just pulled out time to vanish from the list.
bool StickRegistry::stick_gone(std::string_view key) {
    for (int scan = 0; scan < 5; ++scan) {
        if (scan > 0) clock().sleep_for(200ms);
        if (!has_stick(scan_sticks(), key)) return true;
    }
    return false;
}

void StickRegistry::forget_stick_strings() {
    std::lock_guard lock(strings_mutex_);
    stick_strings_.clear();
}

// ---- sticks that leave and come back ----

std::vector<std::string> StickRegistry::stick_plug_notes(StickPlugState& state,
                                                         const std::vector<std::pair<std::string, std::string>>& now,
                                                         bool quiet, std::span<const Job> active_jobs,
                                                         bool weather_watch_on) {
    // The new list is stored before any return, so a first call only sets the baseline, and a
    // change passed over in a quiet call isn't reported later.
    auto previous = std::exchange(state.previous, now);
    if (!previous) return {};
    auto listed = [](const auto& list, const std::string& key) {
        return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.first == key; });
    };
    std::vector<std::string> notes;
    for (const auto& [key, name] : *previous) {
        // A stick in use, or released less than six seconds ago, gets no general note here; the
        // JobStick records have their own sentences for a listener's stick.
        if (listed(now, key) || quiet || stick_open_or_just_released(key, 6s)) continue;
        if (std::find(state.announced.begin(), state.announced.end(), key) != state.announced.end()) continue;
        state.announced.push_back(key);
        notes.push_back(unplugged_text(name));
    }
    for (const auto& [key, name] : now) {
        if (listed(*previous, key)) continue;
        const auto it = std::find(state.announced.begin(), state.announced.end(), key);
        // Only a stick whose leaving was announced can be announced as back. The entry is erased
        // even when no note follows, so the next unplugging is told again.
        if (it == state.announced.end()) continue;
        state.announced.erase(it);
        // No note when a job that is running, or the weather watch, has chosen this stick.
        bool chosen =
            std::any_of(active_jobs.begin(), active_jobs.end(), [&](Job j) { return job_choice_key(j) == key; });
        if (weather_watch_on && job_choice_key(Job::WeatherWatch) == key) chosen = true;
        if (!chosen) notes.push_back(plugged_back_text(name));
    }
    return notes;
}

// The first lock is let go before the second is taken, so the two are never held together here. A
// release exactly `span` ago no longer counts.
bool StickRegistry::stick_open_or_just_released(std::string_view key, Duration span) {
    {
        std::lock_guard lock(open_sticks_mutex_);
        if (std::any_of(open_sticks_.begin(), open_sticks_.end(), [&](const OpenEntry& e) { return e.key == key; }))
            return true;
    }
    const SteadyTime now = clock().steady_now();
    std::lock_guard lock(released_mutex_);
    for (const auto& [k, at] : recently_released_)
        if (k == key) return now - at < span;
    return false;
}

}  // namespace bw
