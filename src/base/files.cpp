#include "src/base/files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "src/base/system.h"
#include "src/base/text.h"
#include "src/base/unicode.h"

namespace bw {

namespace {

// A temporary is named by the file, this process's id and a number from this counter:
// "settings.txt.tmp4120-7", so that two processes writing one file never share one.
std::atomic<unsigned> temp_counter{0};

// The numbers of this process's temporaries that are being written now, so that tidying up
// never takes one from under another writer of the same file.
std::mutex live_mutex;
std::set<unsigned> live_numbers;
std::atomic<void (*)(const std::filesystem::path&)> before_rename_hook{nullptr};

// No write takes this long, so a temporary last written this long ago is left over, whichever
// process named it: its writer died and a new process was given its id.
constexpr auto abandoned_after = std::chrono::hours(1);

// Who wrote a temporary: a process id and its number, or no process for the names earlier
// builds gave ("settings.txt.tmp7"), which no running copy of this one writes.
struct TemporaryName {
    std::optional<std::uint32_t> process;
    unsigned number = 0;
};

// Decimal digits and nothing else, as the names are written.
bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The writer of a temporary of the file named `name`, or none when `entry` is not one.
std::optional<TemporaryName> temporary_name(const std::string& name, const std::string& entry) {
    const std::string prefix = name + ".tmp";
    if (!entry.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = std::string_view(entry).substr(prefix.size());
    const std::size_t dash = rest.find('-');
    const std::string_view first = rest.substr(0, dash);
    if (!all_digits(first)) return std::nullopt;
    if (dash == std::string_view::npos) return TemporaryName{};
    const std::string_view second = rest.substr(dash + 1);
    if (!all_digits(second)) return std::nullopt;
    const auto process = parse_plain_whole(first, std::numeric_limits<std::uint32_t>::max());
    const auto number = parse_plain_whole(second, std::numeric_limits<unsigned>::max());
    // An id or a number too large for this build's own is nobody's now: read as an earlier name.
    if (!process || !number) return TemporaryName{};
    return TemporaryName{static_cast<std::uint32_t>(*process), static_cast<unsigned>(*number)};
}

bool abandoned(const std::filesystem::path& file) {
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(file, ec);
    if (ec) return false;
    return std::filesystem::file_time_type::clock::now() - written > abandoned_after;
}

}  // namespace

void remove_stale_temporaries(const std::filesystem::path& path) {
    const std::string name = path_to_utf8(path.filename());
    if (name.empty()) return;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::uint32_t own = current_process_id();
    std::error_code ec;
    std::vector<std::pair<std::filesystem::path, TemporaryName>> found;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto temporary = temporary_name(name, path_to_utf8(it->path().filename()));
        std::error_code type_ec;
        if (temporary && it->symlink_status(type_ec).type() == std::filesystem::file_type::regular)
            found.emplace_back(it->path(), *temporary);
    }
    for (const auto& [file, writer] : found) {
        if (writer.process == own) {
            std::lock_guard lock(live_mutex);
            // Checked and removed under the lock: a writer takes its number under it before making its file.
            if (!live_numbers.contains(writer.number)) std::filesystem::remove(file, ec);
            continue;
        }
        if (writer.process && process_running(*writer.process) && !abandoned(file)) continue;
        std::filesystem::remove(file, ec);
    }
}

Status write_file_whole(const std::filesystem::path& path, std::string_view bytes) {
    remove_stale_temporaries(path);
    const unsigned number = temp_counter.fetch_add(1);
    {
        std::lock_guard lock(live_mutex);
        live_numbers.insert(number);
    }
    std::filesystem::path temp = path;
    temp += path_from_utf8(".tmp" + std::to_string(current_process_id()) + "-" + std::to_string(number));
    Status done = write_file_to_disk(temp, bytes);
    if (done) {
        if (auto hook = before_rename_hook.load()) hook(temp);
        done = replace_file(temp, path);
    }
    if (!done) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
    }
    std::lock_guard lock(live_mutex);
    live_numbers.erase(number);
    return done;
}

namespace files_testing {
void set_before_rename(void (*hook)(const std::filesystem::path& temporary)) {
    before_rename_hook.store(hook);
}
}  // namespace files_testing

Status append_file_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) return failure(std::strerror(errno));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return failure("the file couldn't be written");
    return {};
}

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return failure("the file couldn't be opened");
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return failure("the file couldn't be read");
    return ss.str();
}

bool path_taken(const std::filesystem::path& path) {
    std::error_code ec;
    const auto found = std::filesystem::symlink_status(path, ec);
    if (!ec) return found.type() != std::filesystem::file_type::not_found;
    return ec != std::errc::no_such_file_or_directory;
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        lines.emplace_back(text.substr(start, stop - start));
        if (last) break;
        start = end + 1;
    }
    return lines;
}

Result<std::vector<std::string>> read_text_lines(const std::filesystem::path& path) {
    auto bytes = read_file_bytes(path);
    if (!bytes) return failure(bytes.error());
    std::string_view text = *bytes;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<std::string> lines;
    for (auto& line : split_lines(text))
        if (is_valid_utf8(line)) lines.push_back(std::move(line));
    return lines;
}

std::string join_crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

}  // namespace bw
