#pragma once
// The update zip's central directory (with its zip64 forms), read before anything of the zip is
// written: every entry must be a plain file or folder whose name stays inside the folder it is
// unpacked into.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/result.h"

namespace bw {

struct ZipEntry {
    std::string name;  // as stored; "/" or "\" between folders
    std::uint16_t method = 0;  // 0 stored, 8 deflated
    std::uint16_t made_by = 0;  // the high byte names the system (3 Unix)
    std::uint32_t external_attributes = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint64_t local_header_offset = 0;

    bool is_folder() const { return name.ends_with('/') || name.ends_with('\\'); }
    // A symbolic link as Unix systems store it, or a reparse point as Windows does.
    bool is_link() const;
};

// The entries of the central directory, each checked against its local header; none when the
// bytes are no zip or its directory is damaged.
std::optional<std::vector<ZipEntry>> read_zip_directory(std::string_view zip);

// Where the entry's data starts: after its local header, name and extra field.
std::optional<std::uint64_t> zip_data_offset(std::string_view zip, const ZipEntry& entry);

// A name that can't leave the folder: not absolute, no drive letter or other colon, no ".."
// part (nor a part of dots and spaces that Windows reads as one).
bool safe_zip_name(std::string_view name);

inline constexpr const char* update_not_as_expected =
    "The update didn't hold the program as expected, so it wasn't used.";

// The zip read and every entry checked; the sentence above when one fails.
Status check_update_zip(std::string_view zip);

}  // namespace bw
