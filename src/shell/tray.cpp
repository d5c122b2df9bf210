/*
 * Turns what the program is busy with into a short tooltip, and finds and changes the shell's
 * registry entries for the program's tray icon. For the tooltip, main_radio_activity reduces plain
 * facts to one TrayActivity, tray_status_text turns that into parts, tray_tooltip joins the parts
 * that fit, and offer_tray_tip passes on a text that is new. For the icon, each_entry_of_program
 * walks the subkeys and compares paths, while promote_tray_icon and read_icon_promotion give it a
 * callback for the matching ones. No state is kept here between calls; the caller holds the last
 * text and the earlier readings.
 */
#include "src/shell/tray.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "src/base/unicode.h"
#include "src/base/text.h"
#include "src/shell/status.h"

namespace bw {
namespace {

// Inherits the call operator of each lambda it is built from, so std::visit picks one by the type
// held. A new alternative in TrayActivity needs its own lambda in tray_status_text, or the visit
// doesn't compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string count_text(std::uint64_t n, const char* one, const char* many) {
    return n == 1 ? std::string("1 ") + one : std::to_string(n) + " " + many;
}

// Halves away from zero; not a number gives 0, beyond the 64-bit range is clamped.
std::int64_t rounded_degrees(double t) {
    if (std::isnan(t)) return 0;
    const double r = std::round(t);
    // The limit is 2 to the power 63 as a double, one more than the largest 64-bit value, so
    // equality must clamp too: casting a double outside the range is undefined behaviour.
    if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

// Counts as the tooltip limit does, in UTF-16 units: a character above U+FFFF takes two, whatever
// its length in UTF-8.
std::size_t units(std::string_view text) {
    return utf8_to_utf16(text).size();
}

// The pieces between runs of white space.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = next_code_point(text, pos);
        if (is_unicode_white_space(c)) {
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string has an unspecified content, so it is emptied before the next
            // word is gathered.
            word.clear();
        } else {
            word.append(text.substr(start, pos - start));
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::string join_words(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

}  // namespace

std::string sensor_count_text(std::uint64_t n) {
    return count_text(n, "sensor", "sensors");
}

std::vector<std::string> tray_status_text(const TrayActivity& activity) {
    using namespace tray;
    return std::visit(
        Overloaded{
            [](const RadioStopped&) { return std::vector<std::string>{"radio stopped"}; },
            [](const RadioTrouble& a) {
                return std::vector<std::string>{a.frequency, a.mode, a.status};
            },
            [](const Song& a) {
                std::vector<std::string> parts{a.frequency};
                if (a.station) parts.push_back(*a.station);
                parts.push_back("playing " + a.song);
                return parts;
            },
            [](const Signal& a) {
                return std::vector<std::string>{a.frequency, a.mode, "signal " + std::to_string(a.level)};
            },
            [](const Digital& a) {
                // A talkgroup takes the place of the frequency. Without one, the parts are "P25"
                // with the frequency, then "quiet".
                if (a.talkgroup) return std::vector<std::string>{"P25", *a.talkgroup};
                return std::vector<std::string>{"P25 " + a.frequency, "quiet"};
            },
            [](const Scanning& a) {
                std::vector<std::string> parts{a.scan};
                if (a.stopped_on) parts.push_back("stopped on " + *a.stopped_on);
                return parts;
            },
            [](const Sensors& a) {
                std::vector<std::string> parts;
                if (a.listed.empty()) {
                    parts.push_back("wireless sensors");
                    parts.push_back(a.heard != 0 ? sensor_count_text(a.heard) + " heard" : "no sensors heard yet");
                    return parts;
                }
                // One sensor can give two parts: 21.5 degrees and 40 percent become "<name> 22
                // degrees" and "40 percent", and tray_tooltip may keep the first and drop the
                // second. Without a temperature the humidity part carries the name instead.
                for (const Sensor& s : a.listed) {
                    if (s.temperature) {
                        parts.push_back(s.name + " " + std::to_string(rounded_degrees(*s.temperature)) + " degrees");
                        if (s.humidity) parts.push_back(std::to_string(*s.humidity) + " percent");
                    } else if (s.humidity) {
                        parts.push_back(s.name + " " + std::to_string(*s.humidity) + " percent");
                    } else {
                        parts.push_back(s.name);
                    }
                }
                return parts;
            },
            [](const Planes& a) {
                if (a.count == 0) return std::vector<std::string>{"no planes yet"};
                std::vector<std::string> parts{count_text(a.count, "plane", "planes")};
                if (a.nearest) {
                    const std::string near = a.nearest->description + " " + a.nearest->distance;
                    parts.push_back(a.count == 1 ? near : "closest " + near);
                }
                return parts;
            },
            [](const Acars& a) {
                std::vector<std::string> parts{"ACARS"};
                parts.push_back(a.messages == 0 ? std::string("no messages yet")
                                                : count_text(a.messages, "message", "messages"));
                if (a.newest_sender) parts.push_back("last from " + *a.newest_sender);
                return parts;
            },
            [](const Aprs& a) {
                return std::vector<std::string>{
                    "APRS", a.newest_key ? "last heard " + *a.newest_key : std::string("no stations heard yet")};
            },
            [](const Balloons& a) {
                if (a.balloons.empty()) return std::vector<std::string>{"weather balloons", "none heard yet"};
                std::vector<std::string> parts;
                for (const Balloon& b : a.balloons) {
                    parts.push_back("balloon " + b.name);
                    if (b.feet) parts.push_back(grouped_number_text(*b.feet) + " feet");
                    if (b.distance) parts.push_back(*b.distance);
                }
                return parts;
            },
            [](const Beacons& a) {
                return std::vector<std::string>{a.listener + " " + a.band,
                                                a.stations != 0
                                                    ? count_text(a.stations, "station", "stations") + " heard"
                                                    : std::string("no stations heard yet")};
            },
        },
        activity);
}

std::string tray_tooltip(const std::vector<std::string>& parts) {
    std::string tip = tray_title;
    std::size_t added = 0;
    for (const std::string& raw : parts) {
        // Splitting and rejoining turns each run of white space, line breaks included, into one
        // space, and a part of nothing but white space is skipped without leaving an empty ", ".
        const std::vector<std::string> words = words_of(raw);
        if (words.empty()) continue;
        const std::string part = join_words(words);
        const std::string candidate = tip + ", " + part;
        if (units(candidate) <= tray_tip_units) {
            tip = candidate;
            ++added;
            continue;
        }
        // A first part that is too long is cut at a word boundary. The title takes 17 units and ",
        // " two, so 108 are left for it. If not even its first word fits, the title stands alone,
        // without the comma held in `base`.
        if (added == 0) {
            std::string base = tip + ",";
            bool any = false;
            for (const std::string& word : words) {
                std::string longer = base + " " + word;
                if (units(longer) > tray_tip_units) break;
                base = std::move(longer);
                any = true;
            }
            if (any) tip = base;
        }
        // Stops at the first part that doesn't fit, even if a later one is short enough, so the
        // tooltip holds the leading parts without gaps.
        break;
    }
    return tip;
}

std::string tray_tip_text(const TrayActivity& activity) {
    return tray_tooltip(tray_status_text(activity));
}

TrayActivity main_radio_activity(const MainRadioFacts& f) {
    if (!f.running) return tray::RadioStopped{};
    const std::string frequency = frequency_number_text(f.frequency, f.band);
    // The order of these tests is the order of priority: a running scan hides stick trouble,
    // trouble hides P25, and P25 hides a song. The scan counts as stopped on a frequency by the
    // exact wording of the status, so a change to that wording must be made here too.
    if (f.scan_text) {
        return tray::Scanning{*f.scan_text, f.status == "scan stopped on a signal"
                                                ? std::optional<std::string>(frequency)
                                                : std::nullopt};
    }
    const std::string mode = mode_display_name(f.mode);
    if (f.stick_trouble) return tray::RadioTrouble{frequency, mode, f.status};
    // P25 is chosen by the mode, by a known system or by a call state other than 0, so it can be
    // reported while the mode says something else. The talkgroup is passed on in call state 1; in
    // other states its absence leads to the "quiet" text.
    if (f.mode == Mode::P25 || f.p25_system_known || f.p25_call_state != 0) {
        return tray::Digital{frequency,
                             f.p25_call_state == 1 ? std::optional<std::string>(f.call_talkgroup) : std::nullopt};
    }
    // The song and station are raw bytes from the radio. A song that isn't valid UTF-8 falls
    // through to the signal level, while an invalid station name is left out and the song still
    // shown.
    if ((f.mode == Mode::Am || f.mode == Mode::Wfm) && f.song && is_valid_utf8(*f.song)) {
        std::optional<std::string> station;
        if (f.station_name && is_valid_utf8(*f.station_name)) station = f.station_name;
        return tray::Song{frequency, station, *f.song};
    }
    return tray::Signal{frequency, mode, f.signal_level};
}

bool offer_tray_tip(std::string& last_tray_tip, const std::string& text,
                    const std::function<bool(const std::string&)>& send) {
    if (text == last_tray_tip) return false;
    // The text is remembered after `send` accepts it, so a refused text differs from the
    // remembered one and is offered again. The answer is true in both cases, because it tells that
    // `send` was called.
    if (send(text)) last_tray_tip = text;
    return true;
}

// ---- Promoting the icon ----

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Maps one code point to one code point, so a text keeps its number of characters. Code points
// outside the ranges below come back unchanged, which means that capitals of other scripts are
// compared as they stand.
char32_t lower_code_point(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // Capitals and small letters lie 0x20 apart here; 0xD7 is the multiplication sign, which has
    // no small form.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A alternates capital and small, with a shifted run in the middle.
        if (c == 0x130) return 'i';
        // In these two runs the capitals are the odd numbers, so 0x139 becomes 0x13A; in the runs
        // tested below they are the even ones, so 0x100 becomes 0x101. 0x138, 0x149 and 0x17F
        // belong to no pair and stay as they are.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
        if (c == 0x178) return 0xFF;
        if (c < 0x138 || (c >= 0x14A && c <= 0x177)) return (c % 2 == 0) ? c + 1 : c;
        return c;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek
    if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic
    // This block sits 80 below its small letters, not 32: 0x401 becomes 0x451.
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) && c % 2 == 0) return c + 1;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;  // full-width Latin
    return c;
}

std::string trimmed_lower(std::string_view text) {
    return lower_case_text(trim_white_space(text));
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

std::string lower_case_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) append_utf8(out, lower_code_point(next_code_point(text, pos)));
    return out;
}

// Accepts a GUID in braces at the start of the text, with hex digits in groups of 8, 4, 4, 4 and
// 12, and gives back what follows the closing brace unchanged. A wrong group length, another
// character or a missing brace gives none.
std::optional<std::pair<FolderId, std::string>> split_known_folder_path(std::string_view text) {
    text = trim_white_space(text);
    if (text.empty() || text.front() != '{') return std::nullopt;
    const std::size_t close = text.find('}', 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view inside = text.substr(1, close - 1);
    const std::size_t lengths[] = {8, 4, 4, 4, 12};
    std::string digits;
    std::size_t group = 0, run = 0;
    for (const char c : inside) {
        if (c == '-') {
            // Each hyphen closes a group, which must have its full length by then. A fifth hyphen
            // is refused before `group` could pass the last index of `lengths`; the last group has
            // no hyphen after it and is checked behind the loop.
            if (group >= 4 || run != lengths[group]) return std::nullopt;
            ++group;
            run = 0;
        } else if (hex_value(c) >= 0) {
            digits += c;
            ++run;
        } else {
            return std::nullopt;
        }
    }
    if (group != 4 || run != lengths[4]) return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t count) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < count; ++i) v = v * 16 + static_cast<std::uint32_t>(hex_value(digits[at + i]));
        return v;
    };
    FolderId id;
    id.data1 = number(0, 8);
    id.data2 = static_cast<std::uint16_t>(number(8, 4));
    id.data3 = static_cast<std::uint16_t>(number(12, 4));
    // The 32 digits are now known to be there, and the last 16 make eight bytes in written order:
    // "8957A3773F02200E" gives 0x89 first and 0x0E last.
    for (std::size_t i = 0; i < 8; ++i) id.data4[i] = static_cast<std::uint8_t>(number(16 + 2 * i, 2));
    return std::pair{id, std::string(text.substr(close + 1))};
}

bool paths_match_loosely(std::string_view entry_path, std::string_view program_path) {
    const std::string a = trimmed_lower(entry_path);
    const std::string b = trimmed_lower(program_path);
    if (a.empty()) return false;
    if (a == b) return true;
    // The folder behind the id isn't known here, so only the tail is compared: "{...}\Tools\x.exe"
    // matches a program at "D:\Apps\tools\X.exe". The tail must start with a backslash and have at
    // least one more unit, so that "\le.exe" can't match within the name "sample.exe" and a bare
    // "\" matches nothing.
    if (a.front() == '{') {
        const std::size_t close = a.find('}');
        if (close != std::string::npos) {
            const std::string_view rest = std::string_view(a).substr(close + 1);
            return units(rest) >= 2 && rest.front() == '\\' && ends_with(b, rest);
        }
    }
    return false;
}

bool executable_path_matches(std::string_view entry_path, std::string_view program_path,
                             const KnownFolderLookup& known_folder) {
    if (const auto split = split_known_folder_path(entry_path)) {
        // Once the lookup gives a folder, the full comparison decides and the loose one isn't
        // tried. Trailing backslashes are taken off the folder because the tail normally brings
        // its own: "C:\" and "\x.exe" must give "C:\x.exe".
        if (auto folder = known_folder ? known_folder(split->first) : std::nullopt; folder && !folder->empty()) {
            while (!folder->empty() && folder->back() == '\\') folder->pop_back();
            return trimmed_lower(*folder + split->second) == trimmed_lower(program_path);
        }
    }
    return paths_match_loosely(entry_path, program_path);
}

std::optional<std::string> registry_text_value(RegistryKey& key) {
    // 2,048 bytes: 1,024 UTF-16 units.
    const auto value = key.value("ExecutablePath", 2048);
    if (!value || (value->type != RegistryType::Text && value->type != RegistryType::ExpandableText))
        return std::nullopt;
    std::u16string text;
    // Joins byte pairs, low byte first, and leaves out an odd last byte. Registry text may or may
    // not end in zeros, so those at the end are removed before the conversion; a value of nothing
    // but zeros gives an empty text, not none.
    for (std::size_t i = 0; i + 1 < value->bytes.size() && text.size() < 1024; i += 2)
        text.push_back(static_cast<char16_t>(value->bytes[i] | (value->bytes[i + 1] << 8)));
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    return utf16_to_utf8(text);
}

namespace {

// Calls `found` with each subkey of this program's entry, in enumeration order; false when the
// key or the program's path is missing.
bool each_entry_of_program(RegistryKey* settings, const std::optional<std::string>& program_path,
                           const KnownFolderLookup& known_folder, const std::function<void(RegistryKey&)>& found) {
    if (!program_path || !settings) return false;
    // The enumeration ends at the first index without a name. A subkey that can't be opened or has
    // no path text is skipped, so one bad entry doesn't hide those after it, and `found` may run
    // more than once if several entries match.
    for (std::uint32_t index = 0;; ++index) {
        const auto name = settings->subkey_name(index);
        if (!name) break;
        const auto entry = settings->open_subkey(*name);
        if (!entry) continue;
        const auto path = registry_text_value(*entry);
        if (!path) continue;
        if (executable_path_matches(*path, *program_path, known_folder)) found(*entry);
    }
    return true;
}

std::optional<std::uint32_t> promoted_number(RegistryKey& entry) {
    const auto value = entry.value("IsPromoted", 4);
    if (!value || value->type != RegistryType::Number || value->bytes.size() < 4) return std::nullopt;
    const auto& b = value->bytes;
    // The bytes are stored lowest first: 1, 0, 0, 0 gives 1. The top byte is widened to unsigned
    // before the shift, since 128 or more shifted by 24 wouldn't fit a signed int.
    return static_cast<std::uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24));
}

}  // namespace

std::uint8_t promote_tray_icon(RegistryKey* settings, const std::optional<std::string>& program_path,
                               const KnownFolderLookup& known_folder) {
    // Stays 2 unless an entry matches. With several matches a 1 sticks: one entry written and one
    // left alone give 1 in either order. A failed write gives 0, like an entry left alone, so a
    // caller that repeats on 2 doesn't repeat it.
    std::uint8_t result = 2;
    each_entry_of_program(settings, program_path, known_folder, [&](RegistryKey& entry) {
        if (promoted_number(entry)) {
            result = result == 1 ? 1 : 0;
        } else {
            const bool written = entry.set_number("IsPromoted", 1);
            result = (result == 1 || written) ? 1 : 0;
        }
    });
    return result;
}

IconPromotion read_icon_promotion(RegistryKey* settings, const std::optional<std::string>& program_path,
                                  const KnownFolderLookup& known_folder) {
    IconPromotion reading;
    each_entry_of_program(settings, program_path, known_folder, [&](RegistryKey& entry) {
        const auto number = promoted_number(entry);
        // With several matching entries the last one enumerated decides. A missing number reads as
        // value 0, and `state` tells it apart from a stored 0.
        reading.state = number ? 1 : 0;
        reading.value = number.value_or(0);
    });
    return reading;
}

bool promotion_changed(const IconPromotion& old_state, const IconPromotion& new_state) {
    // A missing number and a stored 0 both count as not promoted, so going from one to the other
    // is no change; going from a missing number to a stored 1 is.
    return old_state.state != 2 && new_state.state != 2 && old_state.promoted() != new_state.promoted();
}

}  // namespace bw
