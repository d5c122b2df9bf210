#pragma once
// The seven demodulation modes and their keys in data files; the band table joins them here.
#include <cstdint>
#include <optional>
#include <string_view>

namespace bw {

enum class Mode : std::uint8_t { Am = 0, Nfm = 1, Wfm = 2, P25 = 3, Usb = 4, Lsb = 5, Cw = 6 };

inline constexpr Mode all_modes[] = {Mode::Am, Mode::Nfm, Mode::Wfm, Mode::P25, Mode::Usb, Mode::Lsb, Mode::Cw};

// "am", "nfm", "wfm", "p25", "usb", "lsb", "cw".
std::string_view mode_key(Mode m);
// No mode for a key that is not one of the seven (keys are exact, lower case).
std::optional<Mode> mode_from_key(std::string_view key);
// The mode of a one-byte value 0-6; none otherwise.
std::optional<Mode> mode_from_byte(std::uint8_t value);

}  // namespace bw
