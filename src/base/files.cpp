#include "src/base/files.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "src/base/system.h"
#include "src/base/unicode.h"

namespace bw {

namespace {
std::atomic<unsigned> temp_counter{0};
}

Status write_file_whole(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path temp = path;
    temp += path_from_utf8(".tmp" + std::to_string(temp_counter.fetch_add(1)));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return failure(std::string("the file couldn't be made: ") + std::strerror(errno));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return failure("the file couldn't be written");
        }
    }
    if (auto moved = replace_file(temp, path); !moved) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        return moved;
    }
    return {};
}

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
