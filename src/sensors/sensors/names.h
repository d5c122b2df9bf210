#pragma once
// The user's names for sensors, kept in "sensor names.txt" in the program folder: UTF-8, one
// "{key}={name}" line with CR LF per named sensor. Names never hold "=", CR or LF, and keys hold
// no "=", so the first "=" of a line always ends the key.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bw {

// (sensor key, name) in the order of the file and of new names; each key at most once.
using SensorNames = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view sensor_names_file_name = "sensor names.txt";

std::optional<std::string> sensor_name(const SensorNames& names, std::string_view key);
// Names, renames (the name moves to the end) or, with a name of nothing readable, un-names a
// sensor. Each "=" becomes a space, then the name is cleaned (clean_name).
void set_sensor_name(SensorNames& names, std::string_view key, std::string_view name);

// A line that can't be read (no "=", an empty key or name, not valid UTF-8) is skipped; a later
// line for the same key wins. Names are cleaned as set_sensor_name cleans them.
SensorNames parse_sensor_names(std::string_view text);
std::string format_sensor_names(const SensorNames& names);

// "sensor names.txt" in the program folder.
std::filesystem::path sensor_names_path();
// Never fails: a missing or unreadable file gives no names.
SensorNames load_sensor_names();
SensorNames load_sensor_names(const std::filesystem::path& file);
// Writes the file whole; whether it was written.
bool save_sensor_names(const SensorNames& names);
bool save_sensor_names(const SensorNames& names, const std::filesystem::path& file);

}  // namespace bw
