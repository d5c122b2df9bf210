#include "src/base/files.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include "src/base/system.h"
#include "src/base/unicode.h"

namespace bw {

namespace {

// Temporaries are named by the file and a number from this counter: "settings.txt.tmp7".
std::atomic<unsigned> temp_counter{0};

// The numbers of this process's temporaries that are being written now, so that tidying up
// never takes one from under another writer of the same file.
std::mutex live_mutex;
std::set<unsigned> live_numbers;
std::atomic<void (*)(const std::filesystem::path&)> before_rename_hook{nullptr};

// The number of a temporary of the file named `name`, or none when `entry` is not one.
std::optional<unsigned long long> temporary_number(const std::string& name, const std::string& entry) {
    const std::string prefix = name + ".tmp";
    if (entry.size() <= prefix.size() || !entry.starts_with(prefix)) return std::nullopt;
    const std::string_view digits = std::string_view(entry).substr(prefix.size());
    // More digits than any counter gives: still a temporary, and never a live one.
    if (digits.size() > 12) return std::numeric_limits<unsigned long long>::max();
    unsigned long long n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n;
}

}  // namespace

void remove_stale_temporaries(const std::filesystem::path& path) {
    const std::string name = path_to_utf8(path.filename());
    if (name.empty()) return;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    std::vector<std::filesystem::path> stale;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto n = temporary_number(name, path_to_utf8(it->path().filename()));
        std::error_code type_ec;
        if (n && it->symlink_status(type_ec).type() == std::filesystem::file_type::regular) stale.push_back(it->path());
    }
    for (const auto& file : stale) {
        const auto n = temporary_number(name, path_to_utf8(file.filename()));
        std::lock_guard lock(live_mutex);
        // Checked and removed under the lock: a writer takes its number under it before making its file.
        if (*n <= std::numeric_limits<unsigned>::max() && live_numbers.contains(static_cast<unsigned>(*n))) continue;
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
    temp += path_from_utf8(".tmp" + std::to_string(number));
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
