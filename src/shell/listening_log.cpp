/*
 * Writes the listening log and reads it back for its window. A save runs from
 * save_listening_log_note through listening_log_entry, which builds one line, to
 * append_listening_log; a view runs from listening_log_window_text through listening_log_text,
 * which turns the order round. The two paths share only the file's format, one entry a line, so
 * text that goes into an entry must have its line breaks taken out first.
 */
#include "src/shell/listening_log.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "src/base/files.h"
#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/shell/status.h"

namespace bw {
namespace {

// Folds only A to Z, whose small letters lie 32 higher. Bytes of other UTF-8 characters must match
// exactly, so names that differ in the case of an accented letter count as different.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::filesystem::path listening_log_path() {
    return program_folder() / "listening log.txt";
}

std::string listening_log_entry(std::string_view time_text, std::string_view frequency_text,
                                std::string_view channel_text, const std::optional<std::string>& station,
                                std::string_view note) {
    // The frequency goes in without a test for emptiness, so parts.front() below has something to
    // refer to.
    std::vector<std::string> parts{std::string(trim_white_space(frequency_text))};
    const std::string_view channel = trim_white_space(channel_text);
    if (!channel.empty() && !same_ignoring_ascii_case(channel, parts.front())) parts.emplace_back(channel);
    if (station) {
        // The name comes from the broadcast: a CR or LF in it must not break the line.
        const std::string name = one_line_text(*station);
        // Compared with the frequency and the channel alike: after a channel "Weather 1", a
        // station "WEATHER 1" is left out.
        const bool repeated = std::any_of(parts.begin(), parts.end(),
                                          [&](const std::string& p) { return same_ignoring_ascii_case(p, name); });
        if (!name.empty() && !repeated) parts.push_back(name);
    }
    std::string line = one_line_text(time_text) + ": ";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) line += ", ";
        line += parts[i];
    }
    const std::string one_line_note = one_line_text(note);
    // An empty note adds nothing, so the line doesn't end in a bare colon.
    if (!one_line_note.empty()) line += ": " + one_line_note;
    return line;
}

Status append_listening_log(const std::filesystem::path& path, std::string_view entry) {
    std::error_code ec;
    if (path.has_parent_path()) {
        // A folder that already exists is no error here. A bare file name has no parent path and
        // skips this step.
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) return failure(ec.message());
    }
    // Binary mode keeps Windows from turning the CR LF written below into CR CR LF; append mode
    // leaves earlier entries untouched.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) return failure("the listening log couldn't be opened");
    out.write(entry.data(), static_cast<std::streamsize>(entry.size()));
    out.write("\r\n", 2);
    // Closing flushes the buffer, so a write that fails late, on a full disk for example, shows
    // only in the test after it.
    out.close();
    if (!out) return failure("the listening log couldn't be written");
    return {};
}

std::string listening_log_text(std::string_view file_text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The <= lets the piece after the last line break through, even when it is empty. For
    // "a\r\nb\r\n", 6 bytes long, the pieces start at 0, 3 and 6; the last is empty and dropped,
    // start becomes 7 and the loop ends with "b\r\na" to return.
    while (start <= file_text.size()) {
        std::size_t end = file_text.find('\n', start);
        if (end == std::string_view::npos) end = file_text.size();
        const std::string_view line = trim_end_white_space(file_text.substr(start, end - start));
        // A line that isn't UTF-8 is left out rather than hiding the whole log.
        if (!line.empty() && is_valid_utf8(line)) lines.push_back(line);
        start = end + 1;
    }
    std::string text;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!text.empty()) text += "\r\n";
        text += *it;
    }
    return text;
}

std::string save_listening_log_note(const std::filesystem::path& path, std::string_view time_text,
                                    std::uint32_t frequency, std::optional<Band> band,
                                    const std::optional<std::string>& station, std::string_view note) {
    const std::string entry =
        listening_log_entry(time_text, frequency_text(frequency, band), channel_text(frequency, band), station, note);
    // The reason for a failure is not passed on; the user hears one fixed sentence.
    if (!append_listening_log(path, entry)) return listening_log_save_failed_text;
    return "Logged " + tuned_short_text(frequency, band);
}

std::optional<std::string> listening_log_window_text(const std::filesystem::path& path) {
    const auto bytes = read_file_bytes(path);
    if (!bytes) return std::nullopt;
    std::string text = listening_log_text(*bytes);
    // A log with nothing but blank or unreadable lines counts as empty, just as a file that gave
    // no bytes does.
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace bw
