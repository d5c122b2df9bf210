/*
 * Turns the text of update.txt into an UpdateInfo, and release notes into the text shown as news.
 * parse_update_info brings the line ends to LF, then splits at the first empty line: the lines
 * above it are read as keys and values, the rest is kept as notes. whats_new_text picks sections
 * from notes with parse_version and version_newer, and read_change_log runs it on the file shipped
 * with the program. Text that breaks the expected form gives no UpdateInfo at all, never a
 * half-filled one.
 */
#include "src/shell/updates/info.h"

#include <limits>

#include "src/base/files.h"
#include "src/base/system.h"
#include "src/base/unicode.h"

#ifndef BW_VERSION
#define BW_VERSION "0.0"
#endif
#ifndef BW_UPDATE_BASE
#define BW_UPDATE_BASE "https://updates.invalid"
#endif

namespace bw {
namespace {

constexpr std::string_view header_title = "Brindlewick's SDR update information";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Every line end made a single LF: a CR LF pair, and also an LF after a run of CRs (CR CR LF,
// which a second line-end conversion of a CR LF file makes). A CR before anything but an LF is
// no line end and stays.
std::string crlf_to_lf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            const std::size_t after = text.find_first_not_of('\r', i);
            if (after != std::string_view::npos && text[after] == '\n') {
                // One before the LF, so that the loop's ++i lands on it and copies it. With "a",
                // CR, CR, LF the CR at 1 finds the LF at 3, i becomes 2, and only the LF is added.
                i = after - 1;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// A decimal number with an optional leading "+" that fits `T`.
template <class T>
std::optional<T> parse_unsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    T value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const T digit = static_cast<T>(c - '0');
        // Asked before multiplying, as an unsigned value would wrap round unnoticed. For 32 bits,
        // 429496729 followed by 5 passes and gives 4294967295; followed by 6 the bound drops to
        // 429496728 and the number is refused.
        if (value > (std::numeric_limits<T>::max() - digit) / 10) return std::nullopt;
        value = static_cast<T>(value * 10 + digit);
    }
    return value;
}

std::optional<std::string> parse_digest(std::string_view text) {
    if (text.size() != 64) return std::nullopt;
    std::string out;
    for (char c : text) {
        if (c >= '0' && c <= '9') out += c;
        else if (c >= 'a' && c <= 'f') out += c;
        else if (c >= 'A' && c <= 'F') out += static_cast<char>(c - 'A' + 'a');
        else return std::nullopt;
    }
    return out;
}

// The views point into `text`, which must outlive them. There is at least one line, even for empty
// text, so front() is allowed on the result; text ending in LF gives an empty last line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

std::string_view program_version() { return BW_VERSION; }

std::string_view update_base_address() { return BW_UPDATE_BASE; }

std::string_view update_site() {
    std::string_view site = update_base_address();
    const std::size_t scheme = site.find("://");
    if (scheme != std::string_view::npos) site.remove_prefix(scheme + 3);
    return site;
}

std::optional<Version> parse_version(std::string_view text) {
    text = trim_white_space(text);
    Version parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part =
            trim_white_space(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        // An empty part has no number, so "", "1." and "1..2" all give none, while "1. 2" passes
        // because each part is trimmed.
        const auto value = parse_unsigned<std::uint32_t>(part);
        if (!value) return std::nullopt;
        parts.push_back(*value);
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

bool version_newer(const Version& candidate, const Version& than) {
    // Parts compare as numbers, so 1.10 is newer than 1.9. When one list runs out first the longer
    // one wins: 1.2.0 is newer than 1.2, and equal lists give false.
    for (std::size_t i = 0; i < candidate.size() && i < than.size(); ++i)
        if (candidate[i] != than[i]) return candidate[i] > than[i];
    return candidate.size() > than.size();
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) append_utf8(out, next_code_point(bytes, pos));
    return out;
}

std::optional<UpdateInfo> parse_update_info(std::string_view raw) {
    while (raw.starts_with(byte_order_mark)) raw.remove_prefix(byte_order_mark.size());
    // `text` has to live until the return: the header lines, keys and values are views into it.
    const std::string text = crlf_to_lf(raw);
    const std::size_t end = text.find("\n\n");
    if (end == std::string::npos) return std::nullopt;
    const std::vector<std::string_view> header = lines_of(std::string_view(text).substr(0, end));
    if (trim_white_space(header.front()) != header_title) return std::nullopt;

    std::optional<std::string> version, zip, digest;
    std::optional<std::uint64_t> size;
    for (std::size_t i = 1; i < header.size(); ++i) {
        const std::size_t colon = header[i].find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = trim_white_space(header[i].substr(0, colon));
        const std::string_view value = trim_white_space(header[i].substr(colon + 1));
        // The last line of a key counts, also when its value is unusable.
        if (key == "Version") {
            version = parse_version(value) ? std::optional<std::string>(value) : std::nullopt;
        } else if (key == "Zip") {
            zip = value.empty() ? std::nullopt : std::optional<std::string>(value);
        } else if (key == "Size") {
            size = parse_unsigned<std::uint64_t>(value);
        } else if (key == "SHA-256") {
            digest = parse_digest(value);
        }
    }
    if (!version || !zip || !digest || !size) return std::nullopt;
    return UpdateInfo{*version, *zip, *digest, text.substr(end + 2), *size};
}

std::string whats_new_text(std::string_view notes, std::string_view since) {
    // A `since` that doesn't parse becomes an empty list, which every parsed version is newer
    // than, so all sections with a readable version are included.
    const Version since_parts = parse_version(since).value_or(Version{});
    constexpr std::string_view heading = "Version ";
    std::string out;
    bool including = false;
    bool first = true;
    for (std::string_view line : lines_of(notes)) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with(heading)) {
            const std::size_t dash = line.find(" - ", heading.size());
            // A line such as "Version numbers are shown" has no " - " and stays part of the
            // section it is in. With the dash but no readable version, the section is left out.
            if (dash != std::string_view::npos) {
                const auto version = parse_version(line.substr(heading.size(), dash - heading.size()));
                including = version && version_newer(*version, since_parts);
            }
        }
        if (!including) continue;
        if (!first) out += "\r\n";
        out += line;
        first = false;
    }
    return std::string(trim_white_space(out));
}

std::string read_change_log(std::string_view from, const std::filesystem::path& folder) {
    std::string text;
    // With an empty folder the path would be relative and could pick up a file from the current
    // folder.
    if (!folder.empty()) {
        if (auto bytes = read_file_bytes(folder / "Change log.txt"); bytes && is_valid_utf8(*bytes))
            text = crlf_to_lf(*bytes);
    }
    std::string news = whats_new_text(text, from);
    return news.empty() ? std::string(change_log_missing) : news;
}

std::string percent_encode(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        // char may be signed; a byte such as 0xC3 would then be negative and c >> 4 no index into
        // digits. As unsigned it gives "%C3".
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                           c == '.' || c == '_';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    return out;
}

Result<std::pair<std::filesystem::path, std::filesystem::path>> program_paths_of(const std::filesystem::path& program) {
    if (program.empty()) return failure("This program couldn't find its own file.");
    // A bare file name has no parent, and a root is its own parent; neither gives a folder to work
    // in.
    if (!program.has_parent_path() || program.parent_path() == program)
        return failure("This program couldn't find its own folder.");
    return std::pair{program, program.parent_path()};
}

Result<std::pair<std::filesystem::path, std::filesystem::path>> own_program_paths() {
    return program_paths_of(running_program_path());
}

}  // namespace bw
