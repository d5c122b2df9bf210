/*
 * Converts modes to and from text keys and byte values, using a mode's enum value as its index
 * into the key table.
 */
#include "src/listening/mode.h"

#include <array>
#include <cstddef>

#include "src/base/unicode.h"

namespace bw {

namespace {

// The order must follow the enum's values, or both key lookups would name the wrong mode.
constexpr std::array<std::string_view, 7> mode_keys{"am", "nfm", "wfm", "p25", "usb", "lsb", "cw"};

}  // namespace

std::string_view mode_key(Mode m) {
    return mode_keys[static_cast<std::size_t>(m)];
}

std::optional<Mode> mode_from_key(std::string_view key) {
    key = trim_white_space(key);
    for (std::size_t i = 0; i < mode_keys.size(); ++i)
        if (mode_keys[i] == key) return static_cast<Mode>(i);
    return std::nullopt;
}

std::optional<Mode> mode_from_byte(std::uint8_t value) {
    if (value > 6) return std::nullopt;
    return static_cast<Mode>(value);
}

}  // namespace bw
