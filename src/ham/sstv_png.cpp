// The PNG file of a picture without a compression library: truecolour RGB, 8 bits a sample,
// unfiltered rows, the zlib stream made of stored deflate blocks with its Adler-32, every chunk
// closed by the PNG CRC-32.
#include <algorithm>

#include "src/dsp/bits/crc.h"
#include "src/ham/sstv.h"

namespace bw {

namespace {

constexpr std::uint8_t signature[] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr std::size_t stored_block = 65'535;  // the most a stored deflate block holds

const Crc& png_crc() {
    static const Crc crc({32, 0x04C11DB7, 0xFFFFFFFF, true, 0xFFFFFFFF});
    return crc;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

std::uint32_t adler32(std::span<const std::uint8_t> data) {
    constexpr std::uint32_t modulus = 65'521;
    // 5,552 bytes is the longest run whose sums cannot overflow 32 bits before the modulo.
    constexpr std::size_t run = 5'552;
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::size_t at = 0; at < data.size(); at += run) {
        const std::size_t n = std::min(run, data.size() - at);
        for (std::size_t k = 0; k < n; ++k) {
            a += data[at + k];
            b += a;
        }
        a %= modulus;
        b %= modulus;
    }
    return (b << 16) | a;
}

// The zlib stream of the raw image data: header, stored blocks (the last one marked final,
// never an empty one after a full block), Adler-32.
std::vector<std::uint8_t> zlib_stored(std::span<const std::uint8_t> raw) {
    const std::size_t blocks = std::max<std::size_t>(1, (raw.size() + stored_block - 1) / stored_block);
    std::vector<std::uint8_t> z;
    z.reserve(2 + blocks * 5 + raw.size() + 4);
    z.push_back(0x78);
    z.push_back(0x01);
    for (std::size_t k = 0; k < blocks; ++k) {
        const std::size_t at = k * stored_block;
        const auto len = static_cast<std::uint16_t>(std::min(stored_block, raw.size() - at));
        const auto nlen = static_cast<std::uint16_t>(~len);
        z.push_back(k + 1 == blocks ? 0x01 : 0x00);
        z.push_back(static_cast<std::uint8_t>(len & 0xFF));
        z.push_back(static_cast<std::uint8_t>(len >> 8));
        z.push_back(static_cast<std::uint8_t>(nlen & 0xFF));
        z.push_back(static_cast<std::uint8_t>(nlen >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + len));
    }
    put32(z, adler32(raw));
    return z;
}

}  // namespace

void png_write_chunk(std::vector<std::uint8_t>& file, std::string_view type, std::span<const std::uint8_t> data) {
    put32(file, static_cast<std::uint32_t>(data.size()));
    const std::size_t type_at = file.size();
    for (std::size_t k = 0; k < 4; ++k) file.push_back(static_cast<std::uint8_t>(k < type.size() ? type[k] : ' '));
    file.insert(file.end(), data.begin(), data.end());
    const Crc& crc = png_crc();
    const std::span<const std::uint8_t> checked(file.data() + type_at, 4 + data.size());
    put32(file, static_cast<std::uint32_t>(crc.bytes(checked)));
}

std::vector<std::uint8_t> encode_png(const SstvPicture& picture) {
    const std::size_t row_bytes = 3 * static_cast<std::size_t>(picture.width);
    std::vector<std::uint8_t> raw;
    raw.reserve(picture.height * (1 + row_bytes));
    for (std::size_t y = 0; y < picture.height; ++y) {
        raw.push_back(0);  // no filter
        const auto row = picture.rgb.begin() + static_cast<std::ptrdiff_t>(y * row_bytes);
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(row_bytes));
    }
    const std::vector<std::uint8_t> z = zlib_stored(raw);

    std::vector<std::uint8_t> header;
    put32(header, picture.width);
    put32(header, picture.height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, truecolour, deflate, no filter, no interlace

    std::vector<std::uint8_t> file(std::begin(signature), std::end(signature));
    file.reserve(8 + 25 + 12 + z.size() + 12);
    png_write_chunk(file, "IHDR", header);
    png_write_chunk(file, "IDAT", z);
    png_write_chunk(file, "IEND", {});
    return file;
}

}  // namespace bw
