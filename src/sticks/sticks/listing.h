#pragma once
// The plugged sticks as the program names them: a key made of each stick's own USB strings (made
// unique among identical sticks), the spoken default name, and the state behind the sentences
// about sticks unplugged and plugged back in. The list itself, which caches the strings, is the
// stick registry's.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bw {

// One plugged known stick.
struct Stick {
    std::string key;           // "{manufacturer}|{product}|{serial}", "#n" behind for the n-th alike
    std::string name;          // the user's name, else the default name
    std::string default_name;  // built from the USB strings
    std::uint64_t index = 0;   // among the plugged known sticks, as RtlSdr::open counts
    bool operator==(const Stick&) const = default;
};

// The stick with this key in a list, or nullptr.
const Stick* find_stick(const std::vector<Stick>& sticks, std::string_view key);
inline bool has_stick(const std::vector<Stick>& sticks, std::string_view key) { return find_stick(sticks, key); }

// A USB string as it stands inside a key: '#', '|' and '=' (and line breaks) would split the key
// or its line in radios.txt in the wrong place, so they become '_'. Plain strings stay as they are.
std::string key_field(std::string_view text);
// The key of a stick with these (trimmed) strings, before any "#n".
std::string stick_key_of(std::string_view manufacturer, std::string_view product, std::string_view serial);
// A key without its "#n".
std::string_view key_base(std::string_view key);
// A key cut at its "#n" and split at '|': manufacturer, product, serial as far as the key has them.
std::vector<std::string> split_key(std::string_view key);

// The default name of a stick with these strings, `number` counting the known sticks from 1.
std::string stick_display_name(std::string_view manufacturer, std::string_view product, std::uint64_t number);

// The number of plugged known sticks, 0 when the count fails; reads no strings.
std::uint32_t stick_count();

// The main window's record of the plugged sticks between two ticks.
struct StickPlugState {
    std::vector<std::string> announced;  // unplugging said, return not yet
    std::optional<std::vector<std::pair<std::string, std::string>>> previous;  // (key, name) at the last call
};

}  // namespace bw
