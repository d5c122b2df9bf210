#include "src/sensors/sensors/names.h"

#include <algorithm>

#include "src/base/files.h"
#include "src/base/text.h"
#include "src/base/unicode.h"

namespace bw {

namespace {

void put_name(SensorNames& names, std::string key, std::string name) {
    std::erase_if(names, [&](const auto& pair) { return pair.first == key; });
    names.emplace_back(std::move(key), std::move(name));
}

SensorNames names_of_lines(const std::vector<std::string>& lines) {
    SensorNames names;
    for (const std::string& line : lines) {
        if (!is_valid_utf8(line)) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string_view key = trim_white_space(std::string_view(line).substr(0, equals));
        std::string name = clean_name(std::string_view(line).substr(equals + 1));
        if (key.empty() || name.empty()) continue;
        put_name(names, std::string(key), std::move(name));
    }
    return names;
}

}  // namespace

std::optional<std::string> sensor_name(const SensorNames& names, std::string_view key) {
    for (const auto& [k, name] : names)
        if (k == key) return name;
    return std::nullopt;
}

void set_sensor_name(SensorNames& names, std::string_view key, std::string_view name) {
    std::erase_if(names, [&](const auto& pair) { return pair.first == key; });
    // An "=" would end the key when the line is read back; the rest is cleaned as every name is,
    // so that a name of nothing readable (an "=" alone, control characters) is no name.
    std::string spaced(name);
    std::replace(spaced.begin(), spaced.end(), '=', ' ');
    std::string cleaned = clean_name(spaced);
    if (!cleaned.empty()) names.emplace_back(std::string(key), std::move(cleaned));
}

SensorNames parse_sensor_names(std::string_view text) {
    return names_of_lines(split_lines(text));
}

std::string format_sensor_names(const SensorNames& names) {
    std::string text;
    for (const auto& [key, name] : names) {
        // A name with nothing readable in it is no name: its line would be skipped on reading.
        const std::string cleaned = clean_name(name);
        if (!cleaned.empty()) text += key + "=" + cleaned + "\r\n";
    }
    return text;
}

std::filesystem::path sensor_names_path() {
    return program_folder() / path_from_utf8(sensor_names_file_name);
}

SensorNames load_sensor_names() {
    return load_sensor_names(sensor_names_path());
}

SensorNames load_sensor_names(const std::filesystem::path& file) {
    // Lines that are not valid UTF-8 are left out one by one, so one bad byte costs only its line.
    auto lines = read_text_lines(file);
    if (!lines) return {};
    return names_of_lines(*lines);
}

bool save_sensor_names(const SensorNames& names) {
    return save_sensor_names(names, sensor_names_path());
}

bool save_sensor_names(const SensorNames& names, const std::filesystem::path& file) {
    return write_file_whole(file, format_sensor_names(names)).has_value();
}

}  // namespace bw
