#pragma once
// Writes zips whose entries are stored (not compressed), as the tests and the stand-in web
// folder need them: any names, Unix link entries, and the zip64 forms on request.
#include <cstdint>
#include <string>
#include <vector>

namespace bw::testkit {

struct ZipFileSpec {
    std::string name;  // a trailing "/" makes a folder entry
    std::string data;
    std::uint16_t made_by = 0x0314;  // Unix, zip 2.0
    std::uint32_t external_attributes = 0100644u << 16;  // a plain file, rw-r--r--
};

inline constexpr std::uint32_t unix_link_attributes = 0120777u << 16;

// zip64: every entry gets the zip64 extra field and the end carries the zip64 records.
std::string stored_zip(const std::vector<ZipFileSpec>& files, bool zip64 = false);

}  // namespace bw::testkit
