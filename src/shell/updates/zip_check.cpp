/*
 * Reads the directory of a zip held in memory and refuses an update whose entries are links or
 * have names that could lead out of the folder it is unpacked into. check_update_zip calls
 * read_zip_directory, which finds the directory from the end of the bytes and turns each record
 * into a ZipEntry, applying zip64 values and comparing the name with the local header's. Nothing
 * is unpacked here: contents and checksums aren't looked at. The byte access goes through Reader.
 */
#include "src/shell/updates/zip_check.h"

namespace bw {
namespace {

constexpr std::uint32_t end_signature = 0x06054b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
constexpr std::uint32_t zip64_end_signature = 0x06064b50;
constexpr std::uint32_t central_signature = 0x02014b50;
constexpr std::uint32_t local_signature = 0x04034b50;
constexpr std::size_t end_size = 22;
constexpr std::size_t central_size = 46;
constexpr std::size_t local_size = 30;

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    // Written as a subtraction because at + n could wrap round with 64-bit values from the zip. In
    // 100 bytes, 10 at 90 fit and 11 don't.
    bool fits(std::uint64_t at, std::uint64_t n) const { return at <= bytes_.size() && n <= bytes_.size() - at; }
    std::uint64_t le(std::uint64_t at, int n) const {
        std::uint64_t v = 0;
        // Lowest byte first in the zip, so the loop starts at the highest: 34 12 reads as 0x1234.
        // No range is checked here; callers do that first.
        for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes_[at + static_cast<std::uint64_t>(i)]);
        return v;
    }
    std::uint16_t u16(std::uint64_t at) const { return static_cast<std::uint16_t>(le(at, 2)); }
    std::uint32_t u32(std::uint64_t at) const { return static_cast<std::uint32_t>(le(at, 4)); }
    std::uint64_t u64(std::uint64_t at) const { return le(at, 8); }
    std::string_view text(std::uint64_t at, std::uint64_t n) const { return bytes_.substr(at, n); }
    std::size_t size() const { return bytes_.size(); }

private:
    std::string_view bytes_;
};

struct Directory {
    std::uint64_t count, size, offset;
};

std::optional<Directory> find_directory(const Reader& r) {
    if (r.size() < end_size) return std::nullopt;
    // The end record sits within its 22 bytes and a comment of up to 65,535 bytes from the end.
    std::optional<std::uint64_t> end;
    const std::uint64_t lowest = r.size() > end_size + 0xFFFF ? r.size() - end_size - 0xFFFF : 0;
    // The test looks at `at` before the decrement, so the body runs from size - 22 down to
    // `lowest` itself, and an unsigned 0 ends the loop.
    for (std::uint64_t at = r.size() - end_size + 1; at-- > lowest;) {
        // The comment length must reach exactly to the end of the bytes, which passes over a
        // signature that merely occurs inside a comment.
        if (r.u32(at) == end_signature && at + end_size + r.u16(at + 20) == r.size()) {
            end = at;
            break;
        }
    }
    if (!end) return std::nullopt;
    Directory d{r.u16(*end + 10), r.u32(*end + 12), r.u32(*end + 16)};
    if (*end >= 20 && r.u32(*end - 20) == zip64_locator_signature) {
        const std::uint64_t at = r.u64(*end - 20 + 8);
        if (!r.fits(at, 56) || r.u32(at) != zip64_end_signature) return std::nullopt;
        d = Directory{r.u64(at + 32), r.u64(at + 40), r.u64(at + 48)};
    }
    // read_zip_directory relies on this: with the directory inside the bytes, its sums stay small
    // and a record before `end` can be read.
    if (!r.fits(d.offset, d.size)) return std::nullopt;
    return d;
}

// The zip64 extra field holds, in this order, each of these that its header marks as 0xFFFFFFFF.
bool apply_zip64_extra(const Reader& r, std::uint64_t extra, std::uint64_t extra_size, ZipEntry& e, bool size_wide,
                       bool compressed_wide, bool offset_wide) {
    std::uint64_t at = extra;
    while (at + 4 <= extra + extra_size) {
        const std::uint16_t id = r.u16(at), n = r.u16(at + 2);
        if (at + 4 + n > extra + extra_size) return false;
        if (id == 0x0001) {
            // Only marked values are present, so `field` moves on just for those: with the
            // compressed size and the offset marked, bytes 0 to 7 are the compressed size and 8 to
            // 15 the offset.
            std::uint64_t field = at + 4;
            const auto take = [&](std::uint64_t& value) {
                if (field + 8 > at + 4 + n) return false;
                value = r.u64(field);
                field += 8;
                return true;
            };
            if ((size_wide && !take(e.size)) || (compressed_wide && !take(e.compressed_size)) ||
                (offset_wide && !take(e.local_header_offset)))
                return false;
            return true;
        }
        at += 4 + n;
    }
    return !size_wide && !compressed_wide && !offset_wide;
}

}  // namespace

bool ZipEntry::is_link() const {
    constexpr std::uint32_t unix_type_mask = 0170000, unix_link = 0120000;
    constexpr std::uint32_t reparse_point = 0x400;
    // The upper 16 bits hold a Unix mode, the lower ones Windows attributes; either can mark a
    // link. Mode 0120777 masked gives 0120000, a link; 0100644 gives 0100000, a plain file.
    return ((external_attributes >> 16) & unix_type_mask) == unix_link || (external_attributes & reparse_point) != 0;
}

std::optional<std::vector<ZipEntry>> read_zip_directory(std::string_view zip) {
    const Reader r(zip);
    const auto directory = find_directory(r);
    if (!directory) return std::nullopt;
    std::vector<ZipEntry> entries;
    std::uint64_t at = directory->offset;
    const std::uint64_t end = directory->offset + directory->size;
    // A count too high for the directory ends in none, since each entry needs 46 bytes before
    // `end`.
    for (std::uint64_t i = 0; i < directory->count; ++i) {
        if (at + central_size > end || r.u32(at) != central_signature) return std::nullopt;
        const std::uint16_t name_size = r.u16(at + 28), extra_size = r.u16(at + 30), comment_size = r.u16(at + 32);
        if (at + central_size + name_size + extra_size + comment_size > end) return std::nullopt;
        ZipEntry e;
        e.made_by = r.u16(at + 4);
        e.method = r.u16(at + 10);
        e.compressed_size = r.u32(at + 20);
        e.size = r.u32(at + 24);
        e.external_attributes = r.u32(at + 38);
        e.local_header_offset = r.u32(at + 42);
        e.name = std::string(r.text(at + central_size, name_size));
        if (!apply_zip64_extra(r, at + central_size + name_size, extra_size, e, e.size == 0xFFFFFFFF,
                               e.compressed_size == 0xFFFFFFFF, e.local_header_offset == 0xFFFFFFFF))
            return std::nullopt;
        // The unpacker may read the local headers instead: they must name the same entry.
        const std::uint64_t local = e.local_header_offset;
        if (!r.fits(local, local_size) || r.u32(local) != local_signature) return std::nullopt;
        const std::uint16_t local_name = r.u16(local + 26);
        if (!r.fits(local + local_size, local_name) || r.text(local + local_size, local_name) != e.name)
            return std::nullopt;
        entries.push_back(std::move(e));
        at += central_size + name_size + extra_size + comment_size;
    }
    return entries;
}

std::optional<std::uint64_t> zip_data_offset(std::string_view zip, const ZipEntry& entry) {
    const Reader r(zip);
    const std::uint64_t local = entry.local_header_offset;
    if (!r.fits(local, local_size) || r.u32(local) != local_signature) return std::nullopt;
    // The local header's own lengths are used, as its extra field may differ from the directory's.
    // With the header at 0, a 5-byte name and no extra field the data starts at 35.
    const std::uint64_t data = local + local_size + r.u16(local + 26) + r.u16(local + 28);
    if (!r.fits(data, entry.compressed_size)) return std::nullopt;
    return data;
}

bool safe_zip_name(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    // A drive letter ("C:"), and with it every colon: none belongs in a file name on Windows.
    if (name.find(':') != std::string_view::npos) return false;
    if (name.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = name.find_first_of("/\\", start);
        const std::string_view part = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Windows drops the dots and spaces at a name's end, so "... " would be read as "..".
        const bool dots_and_spaces = part.find_first_not_of(". ") == std::string_view::npos;
        // An empty part also has nothing but dots and spaces, hence the first test. "a//b" and
        // "a/./b" pass, "a/../b" and "a/.. /b" don't, and "..a" is an ordinary name.
        if (!part.empty() && dots_and_spaces && part != ".") return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}

Status check_update_zip(std::string_view zip) {
    const auto entries = read_zip_directory(zip);
    if (!entries) return failure(update_not_as_expected);
    // One refused entry refuses the whole zip. A directory without entries passes here.
    for (const ZipEntry& e : *entries)
        if (e.is_link() || !safe_zip_name(e.name)) return failure(update_not_as_expected);
    return {};
}

}  // namespace bw
