#pragma once
// The seven demodulation modes, and their keys in data files and settings.
#include <cstdint>
#include <optional>
#include <string_view>

namespace bw {

enum class Mode : std::uint8_t { Am = 0, Nfm = 1, Wfm = 2, P25 = 3, Usb = 4, Lsb = 5, Cw = 6 };

inline constexpr Mode all_modes[] = {Mode::Am, Mode::Nfm, Mode::Wfm, Mode::P25, Mode::Usb, Mode::Lsb, Mode::Cw};

// "am", "nfm", "wfm", "p25", "usb", "lsb", "cw".
std::string_view mode_key(Mode m);
// The mode whose key the text is once white space is trimmed from both ends; the comparison is
// exact and case-sensitive ("NFM" is no mode).
std::optional<Mode> mode_from_key(std::string_view key);
// The mode of a one-byte value 0-6; none otherwise.
std::optional<Mode> mode_from_byte(std::uint8_t value);

}  // namespace bw
