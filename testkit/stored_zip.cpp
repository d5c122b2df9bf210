/*
 * Builds a whole zip in memory in one pass. Each entry's local header, name and data go straight
 * to the output while its directory record collects in a second string, which is appended after
 * the last entry and followed by the end records. The order matters because the directory and end
 * records hold byte offsets taken from the output's size as it grows.
 */
#include "testkit/stored_zip.h"

#include <span>

#include "src/dsp/bits/crc.h"

namespace bw::testkit {
namespace {

// Appends the low bytes of value, lowest first, as zip wants its numbers: 0x0314 in 2 bytes
// becomes 14 03. Higher bits are dropped silently.
void put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t crc32(const std::string& data) {
    static const Crc crc(CrcParameters{32, 0x04C11DB7, 0xFFFFFFFF, true, 0xFFFFFFFF});
    return static_cast<std::uint32_t>(
        crc.bytes(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())));
}

}  // namespace

std::string stored_zip(const std::vector<ZipFileSpec>& files, bool zip64) {
    std::string out, central;
    const std::uint32_t wide = 0xFFFFFFFF;
    for (const ZipFileSpec& f : files) {
        // Taken before the local header is written, so it is the header's own position, which the
        // directory record needs.
        const std::uint64_t offset = out.size();
        const std::uint32_t crc = crc32(f.data);
        std::string local_extra;
        if (zip64) {
            put(local_extra, 0x0001, 2);
            // 16 is the length of the two 8-byte sizes that follow; the directory's field has 24
            // because it adds the offset.
            put(local_extra, 16, 2);
            put(local_extra, f.data.size(), 8);
            put(local_extra, f.data.size(), 8);
        }
        put(out, 0x04034b50, 4);
        put(out, zip64 ? 45 : 20, 2);
        put(out, 0, 2);  // flags
        put(out, 0, 2);  // stored
        put(out, 0, 4);  // time and date
        put(out, crc, 4);
        // All ones sends the reader to the zip64 extra field for the real size.
        put(out, zip64 ? wide : f.data.size(), 4);
        put(out, zip64 ? wide : f.data.size(), 4);
        put(out, f.name.size(), 2);
        put(out, local_extra.size(), 2);
        out += f.name;
        out += local_extra;
        out += f.data;

        std::string extra;
        if (zip64) {
            put(extra, 0x0001, 2);
            put(extra, 24, 2);
            put(extra, f.data.size(), 8);
            put(extra, f.data.size(), 8);
            put(extra, offset, 8);
        }
        put(central, 0x02014b50, 4);
        put(central, f.made_by, 2);
        put(central, zip64 ? 45 : 20, 2);
        put(central, 0, 2);
        put(central, 0, 2);
        put(central, 0, 4);
        put(central, crc, 4);
        put(central, zip64 ? wide : f.data.size(), 4);
        put(central, zip64 ? wide : f.data.size(), 4);
        put(central, f.name.size(), 2);
        put(central, extra.size(), 2);
        put(central, 0, 2);  // comment
        put(central, 0, 2);  // disk
        put(central, 0, 2);  // internal attributes
        put(central, f.external_attributes, 4);
        put(central, zip64 ? wide : offset, 4);
        central += f.name;
        central += extra;
    }
    const std::uint64_t directory_offset = out.size();
    out += central;
    const std::uint64_t count = files.size();
    if (zip64) {
        const std::uint64_t record = out.size();
        put(out, 0x06064b50, 4);
        // The record's length after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
        put(out, 44, 8);
        put(out, 45, 2);
        put(out, 45, 2);
        put(out, 0, 4);
        put(out, 0, 4);
        put(out, count, 8);
        put(out, count, 8);
        put(out, central.size(), 8);
        put(out, directory_offset, 8);
        put(out, 0x07064b50, 4);
        put(out, 0, 4);
        // The locator leads from the end of the file back to the zip64 end record, so its start
        // was saved before writing it.
        put(out, record, 8);
        put(out, 1, 4);
    }
    put(out, 0x06054b50, 4);
    put(out, 0, 2);
    put(out, 0, 2);
    put(out, zip64 ? 0xFFFF : count, 2);
    put(out, zip64 ? 0xFFFF : count, 2);
    put(out, zip64 ? wide : central.size(), 4);
    put(out, zip64 ? wide : directory_offset, 4);
    put(out, 0, 2);
    return out;
}

}  // namespace bw::testkit
