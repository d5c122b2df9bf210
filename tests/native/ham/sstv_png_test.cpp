/*
 * Checks encode_png by reading its files back with a small PNG reader written here, which has its
 * own CRC-32 and Adler-32 so that it shares no arithmetic with the encoder. The reader walks the
 * chunks, joins the image data, takes the stored blocks apart and strips the filter bytes,
 * stopping at the first thing wrong and naming it. Tests compare the pixels, the file sizes and
 * the block layout with values worked out by hand, and the last one damages files to show that the
 * reader notices.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/ham/sstv.h"
#include "testkit/sstv_signals.h"

namespace bw {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Most significant byte first, as PNG stores its numbers. The caller makes sure that four bytes
// are there. The widening comes before the shift, since a byte of 128 or more shifted by 24 would
// not fit an int.
std::uint32_t big32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The PNG CRC-32 bit by bit, as its standard defines it.
std::uint32_t crc32_bitwise(const std::uint8_t* data, std::size_t n) {
    // Starts from all ones and is inverted at the end. The four letters IEND alone give
    // 0xAE426082, the CRC that ends every PNG file.
    std::uint32_t c = 0xFFFFFFFF;
    for (std::size_t k = 0; k < n; ++k) {
        c ^= data[k];
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return c ^ 0xFFFFFFFF;
}

// `a` starts at 1, so no data gives 1; a single byte 5 gives a = 6 and b = 6, that is 0x00060006.
// Reducing at each byte keeps both sums below 65,521, so neither can overflow.
std::uint32_t adler32_plain(const Bytes& data) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : data) {
        a = (a + v) % 65'521;
        b = (b + a) % 65'521;
    }
    return b << 16 | a;
}

// One stored block of the deflate stream: bit 0 of its header marks the last block, and its length
// is at most 65,535.
struct StoredBlock {
    std::uint8_t header;
    std::size_t length;
};

// What a small reader of uncompressed PNG files finds in one.
struct ReadPng {
    std::string failure;  // empty when the file reads cleanly
    std::vector<std::string> chunk_types;
    Bytes header;  // IHDR data
    std::vector<StoredBlock> blocks;
    Bytes raw;  // the inflated image data
    Bytes rgb;  // the rows without their filter bytes
};

// Each failing return sets the reason, then gives back what was read so far, so callers must look
// at `failure` before using the rest.
ReadPng read_png(const Bytes& file) {
    ReadPng png;
    const Bytes signature = {137, 80, 78, 71, 13, 10, 26, 10};
    if (file.size() < 8 || !std::equal(signature.begin(), signature.end(), file.begin())) {
        png.failure = "no signature";
        return png;
    }
    Bytes z;
    std::size_t at = 8;
    while (at < file.size()) {
        // A chunk takes at least 12 bytes: length, type and CRC of four each.
        if (at + 12 > file.size()) return png.failure = "a cut chunk", png;
        const std::uint32_t length = big32(file, at);
        // Checked before the CRC is reckoned, so a wrong length can't lead the reader past the end
        // of the file.
        if (at + 12 + length > file.size()) return png.failure = "a chunk longer than the file", png;
        const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4), file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        // The CRC covers the type and the data but not the length, hence 4 + length bytes from the
        // type on.
        if (crc32_bitwise(&file[at + 4], 4 + length) != big32(file, at + 8 + length))
            return png.failure = "a wrong CRC in " + type, png;
        png.chunk_types.push_back(type);
        const auto data = file.begin() + static_cast<std::ptrdiff_t>(at + 8);
        if (type == "IHDR") png.header.assign(data, data + length);
        // Appended, because the zlib stream may be spread over several IDAT chunks.
        if (type == "IDAT") z.insert(z.end(), data, data + length);
        at += 12 + length;
    }
    // Two header bytes and four of Adler-32 are the least there can be. The header read as one
    // number must divide by 31: 0x7801 is 30,721, or 31 times 991.
    if (z.size() < 6 || z[0] != 0x78 || (z[0] * 256 + z[1]) % 31 != 0) return png.failure = "no zlib header", png;
    std::size_t p = 2;
    for (;;) {
        if (p + 5 > z.size()) return png.failure = "a cut block", png;
        const std::uint8_t h = z[p];
        // Bits 1 and 2 give the block type, 0 for stored. Stored blocks end on a byte boundary, so
        // the next header starts at a whole byte.
        if ((h & 0x06) != 0) return png.failure = "a compressed block", png;
        // Least significant byte first, unlike the numbers of PNG itself: a length of 1 is 01 00,
        // and its complement FE FF.
        const std::size_t len = z[p + 1] | z[p + 2] << 8;
        const std::size_t nlen = z[p + 3] | z[p + 4] << 8;
        if ((len ^ 0xFFFF) != nlen) return png.failure = "NLEN is not the complement of LEN", png;
        if (p + 5 + len > z.size()) return png.failure = "a block longer than the stream", png;
        png.blocks.push_back({h, len});
        png.raw.insert(png.raw.end(), z.begin() + static_cast<std::ptrdiff_t>(p + 5),
                       z.begin() + static_cast<std::ptrdiff_t>(p + 5 + len));
        p += 5 + len;
        // Without a final block the loop runs on to the end of the stream and reports a cut block.
        if (h & 1) break;
    }
    if (p + 4 != z.size()) return png.failure = "not four bytes of Adler-32 after the last block", png;
    if (big32(z, p) != adler32_plain(png.raw)) return png.failure = "a wrong Adler-32", png;
    const std::size_t width = big32(png.header, 0), height = big32(png.header, 4);
    // Each row has one filter byte before its pixels: 320 x 240 gives 240 x 961 = 230,640 bytes.
    if (png.raw.size() != height * (1 + 3 * width)) return png.failure = "raw data of the wrong length", png;
    for (std::size_t y = 0; y < height; ++y) {
        const auto row = png.raw.begin() + static_cast<std::ptrdiff_t>(y * (1 + 3 * width));
        // Filter 0 leaves the pixels as they are, so the row can be copied without undoing
        // anything.
        if (*row != 0) return png.failure = "a filtered row", png;
        png.rgb.insert(png.rgb.end(), row + 1, row + 1 + static_cast<std::ptrdiff_t>(3 * width));
    }
    return png;
}

SstvPicture picture_of(unsigned width, unsigned height) {
    SstvPicture p;
    p.width = width;
    p.height = height;
    p.rgb.resize(std::size_t{width} * height * 3);
    // The k * 7 part alone would repeat every 256 bytes; k / 251 shifts it a little further each
    // time, so data out of place shows.
    for (std::size_t k = 0; k < p.rgb.size(); ++k) p.rgb[k] = static_cast<std::uint8_t>(k * 7 + k / 251);
    return p;
}

TEST(Png, PicturesOfBothSizesReadBackWithTheirPixels) {
    struct Case {
        const char* name;
        unsigned width, height;
        std::size_t file_bytes;
        std::size_t blocks;
    };
    // The size is 8 for the signature, 25 for IHDR, 12 around IDAT, 2 of zlib header, 5 for each
    // block, the raw data, 4 of Adler-32 and 12 for IEND. For Robot 36 that is 63 + 4 x 5 +
    // 230,640 = 230,723.
    const Case cases[] = {
        {"Robot 36", 320, 240, 230'723, 4},
        {"PD 120 and PD 180", 640, 496, 952'954, 15},
        {"one pixel", 1, 1, 8 + 25 + 12 + 2 + 5 + 4 + 4 + 12, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SstvPicture picture = picture_of(c.width, c.height);
        if (c.width >= 320) picture.rgb = testkit::sstv_test_card(c.width, c.height);
        const Bytes file = encode_png(picture);
        EXPECT_EQ(file.size(), c.file_bytes);
        const ReadPng png = read_png(file);
        ASSERT_EQ(png.failure, "");
        EXPECT_EQ(png.chunk_types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        EXPECT_EQ(png.blocks.size(), c.blocks);
        EXPECT_TRUE(png.rgb == picture.rgb);
    }
}

TEST(Png, HeaderAndEndChunks) {
    const Bytes file = encode_png(picture_of(640, 496));
    // IHDR follows the 8-byte signature and takes 25 bytes: 12 around 13 of data.
    const Bytes ihdr(file.begin() + 8, file.begin() + 33);
    EXPECT_EQ(ihdr, (Bytes{0, 0, 0, 13, 'I', 'H', 'D', 'R', 0x00, 0x00, 0x02, 0x80, 0x00, 0x00, 0x01, 0xF0, 0x08, 0x02, 0x00,
                           0x00, 0x00, 0xB9, 0x65, 0x49, 0x28}));
    const Bytes iend(file.end() - 12, file.end());
    const Bytes want_iend = {0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    EXPECT_EQ(iend, want_iend);
    Bytes alone;
    png_write_chunk(alone, "IEND", {});
    EXPECT_EQ(alone, want_iend);
}

TEST(Png, StoredBlocksAtTheEdgeOfTheirLength) {
    struct Case {
        const char* name;
        unsigned width, height;  // raw data: height x (1 + 3 x width) bytes
        std::vector<StoredBlock> blocks;
    };
    // 1 + 3 x 1,456 is 4,369, and 15 such rows make exactly 65,535 bytes; 256 rows of 256 make one
    // byte more. The last case shows that no empty block follows when the data fills its blocks
    // exactly.
    const Case cases[] = {
        {"65,535 bytes in one final block", 1'456, 15, {{0x01, 65'535}}},
        {"65,536 bytes in a full block and a final one of 1 byte", 85, 256, {{0x00, 65'535}, {0x01, 1}}},
        {"131,070 bytes ends with a full final block", 1'456, 30, {{0x00, 65'535}, {0x01, 65'535}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SstvPicture picture = picture_of(c.width, c.height);
        const Bytes file = encode_png(picture);
        const ReadPng png = read_png(file);
        ASSERT_EQ(png.failure, "");
        ASSERT_EQ(png.blocks.size(), c.blocks.size());
        for (std::size_t k = 0; k < c.blocks.size(); ++k) {
            EXPECT_EQ(png.blocks[k].header, c.blocks[k].header) << k;
            EXPECT_EQ(png.blocks[k].length, c.blocks[k].length) << k;
        }
        EXPECT_TRUE(png.rgb == picture.rgb);
        // The zlib stream starts right after IDAT's type: 78 01, then the first block's header.
        const std::size_t idat = 8 + 25;
        EXPECT_EQ(file[idat + 8], 0x78);
        EXPECT_EQ(file[idat + 9], 0x01);
        const std::size_t len = c.blocks[0].length;
        // The block's header, then LEN and its complement, low bytes first: for 65,535 that is FF
        // FF 00 00.
        EXPECT_EQ((Bytes{file.begin() + idat + 10, file.begin() + idat + 15}),
                  (Bytes{c.blocks[0].header, static_cast<std::uint8_t>(len & 0xFF), static_cast<std::uint8_t>(len >> 8),
                         static_cast<std::uint8_t>(~len & 0xFF), static_cast<std::uint8_t>((~len >> 8) & 0xFF)}));
    }
}

TEST(Png, TheReaderCatchesADamagedFile) {
    // The small reader above is what the other tests trust: it must see a broken CRC or Adler-32.
    Bytes file = encode_png(picture_of(4, 3));
    ASSERT_EQ(read_png(file).failure, "");
    Bytes bad_pixel = file;
    const std::size_t idat = 8 + 25;
    // Past the chunk's length and type, the zlib header and the block header lies the raw data,
    // whose byte 0 is the row's filter; byte 3 is the blue of the first pixel.
    bad_pixel[idat + 8 + 2 + 5 + 3] ^= 1;  // a byte of the first row
    EXPECT_EQ(read_png(bad_pixel).failure, "a wrong CRC in IDAT");
    // With its CRC made right again, the Adler-32 still tells.
    const std::uint32_t length = big32(bad_pixel, idat);
    const std::uint32_t crc = crc32_bitwise(&bad_pixel[idat + 4], 4 + length);
    // The CRC is written back most significant byte first, with shifts of 24, 16, 8 and 0.
    for (int k = 0; k < 4; ++k) bad_pixel[idat + 8 + length + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
    EXPECT_EQ(read_png(bad_pixel).failure, "a wrong Adler-32");
    Bytes bad_crc = file;
    // Byte 21 of the chunk, after 4 of length, 4 of type and 13 of data, is the first of the CRC
    // itself.
    bad_crc[8 + 21] ^= 0x80;
    EXPECT_EQ(read_png(bad_crc).failure, "a wrong CRC in IHDR");
}

}  // namespace
}  // namespace bw
