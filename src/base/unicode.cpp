/*
 * Decodes and encodes UTF-8 one code point at a time, and builds validation, repair, trimming and
 * UTF-16 conversion on those two steps. A forward loop hands the same position to next_code_point
 * until it reaches the end of the text; as each call moves on by at least one byte, the loop ends
 * even on broken input. Bad input becomes U+FFFD instead of an error, in decoding and encoding
 * alike. The white-space, alphabetic and folding lookups work on single code points from fixed
 * lists, so nothing is kept between calls.
 */
#include "src/base/unicode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace bw {

// Single code points are listed in the switch; the one long run, U+2000 to U+200A, is tested as a
// range. U+FFFD is not among them, so trimming stops at a bad byte.
bool is_unicode_white_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

// Ranges of the Alphabetic property for the scripts a typed unit or name is likely to use.
constexpr std::array<std::pair<char32_t, char32_t>, 74> alphabetic_ranges{{
    {0x41, 0x5A}, {0x61, 0x7A}, {0xAA, 0xAA}, {0xB5, 0xB5}, {0xBA, 0xBA}, {0xC0, 0xD6}, {0xD8, 0xF6},
    {0xF8, 0x2C1}, {0x2C6, 0x2D1}, {0x2E0, 0x2E4}, {0x2EC, 0x2EC}, {0x2EE, 0x2EE}, {0x345, 0x345},
    {0x370, 0x374}, {0x376, 0x377}, {0x37A, 0x37D}, {0x37F, 0x37F}, {0x386, 0x386}, {0x388, 0x38A},
    {0x38C, 0x38C}, {0x38E, 0x3A1}, {0x3A3, 0x3F5}, {0x3F7, 0x481}, {0x48A, 0x52F}, {0x531, 0x556},
    {0x559, 0x559}, {0x560, 0x588}, {0x5B0, 0x5BD}, {0x5BF, 0x5BF}, {0x5C1, 0x5C2}, {0x5C4, 0x5C5},
    {0x5C7, 0x5C7}, {0x5D0, 0x5EA}, {0x5EF, 0x5F2}, {0x610, 0x61A}, {0x620, 0x657}, {0x659, 0x65F},
    {0x66E, 0x6D3}, {0x6D5, 0x6DC}, {0x6E1, 0x6E8}, {0x6ED, 0x6EF}, {0x6FA, 0x6FC}, {0x6FF, 0x6FF},
    {0x900, 0x93B}, {0x93D, 0x94C}, {0x94E, 0x950}, {0x955, 0x963}, {0x971, 0x983}, {0xE01, 0xE3A},
    {0xE40, 0xE46}, {0x10A0, 0x10C5}, {0x10D0, 0x10FA}, {0x10FC, 0x1248}, {0x1100, 0x11FF},
    {0x13A0, 0x13F5}, {0x1E00, 0x1F15}, {0x1F18, 0x1FBC}, {0x1FC2, 0x1FCC}, {0x1FD0, 0x1FDB},
    {0x1FE0, 0x1FEC}, {0x1FF2, 0x1FFC}, {0x2071, 0x2071}, {0x207F, 0x207F}, {0x2090, 0x209C},
    {0x2102, 0x2102}, {0x2107, 0x2107}, {0x210A, 0x2113}, {0x2115, 0x2115}, {0x2119, 0x211D},
    {0x2124, 0x2124}, {0x2126, 0x2126}, {0x2128, 0x2128}, {0x212A, 0x212D}, {0x212F, 0x2139},
}};

// Carries on above the first table, whose last range ends at U+2139. Both ends of a range count as
// inside.
constexpr std::array<std::pair<char32_t, char32_t>, 12> alphabetic_ranges_high{{
    {0x2160, 0x2188}, {0x24B6, 0x24E9}, {0x2C00, 0x2CE4}, {0x3005, 0x3007}, {0x3041, 0x3096},
    {0x309D, 0x309F}, {0x30A1, 0x30FA}, {0x30FC, 0x30FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xAC00, 0xD7A3}, {0xFF21, 0xFF5A},
}};

}  // namespace

// Scans both tables from the start, so their order does not matter here. A code point in neither
// table, such as a digit, is not alphabetic.
bool is_unicode_alphabetic(char32_t c) {
    for (auto [lo, hi] : alphabetic_ranges)
        if (c >= lo && c <= hi) return true;
    for (auto [lo, hi] : alphabetic_ranges_high)
        if (c >= lo && c <= hi) return true;
    return false;
}

namespace {

// Simple case folding (one code point to one) of the Basic Multilingual Plane, Unicode 14.0.0, made
// by tools/data/case_folding.py. Each run folds its code points by the same difference; a run of
// step 2 folds every other code point from its first, as upper and lower case alternate there.
struct FoldRun {
    // Both ends belong to the run. With step 2 the code points in between stay as they are: in the
    // run from 0x0100, 0x0102 folds to 0x0103, while 0x0103 is left alone.
    char32_t first, last;
    // Signed, because some folds lie below their letter: 0x0178 with -121 gives 0x00FF.
    std::int32_t delta;
    std::uint8_t step;
};
// Must stay sorted by `first` and free of overlaps, as simple_case_fold finds a run by binary
// search and looks at that one run only.
constexpr std::array<FoldRun, 192> fold_runs{{
    {0x0041, 0x005A, 32, 1},     {0x00B5, 0x00B5, 775, 1},    {0x00C0, 0x00D6, 32, 1},     {0x00D8, 0x00DE, 32, 1},
    {0x0100, 0x012E, 1, 2},      {0x0132, 0x0136, 1, 2},      {0x0139, 0x0147, 1, 2},      {0x014A, 0x0176, 1, 2},
    {0x0178, 0x0178, -121, 1},   {0x0179, 0x017D, 1, 2},      {0x017F, 0x017F, -268, 1},   {0x0181, 0x0181, 210, 1},
    {0x0182, 0x0184, 1, 2},      {0x0186, 0x0186, 206, 1},    {0x0187, 0x0187, 1, 1},      {0x0189, 0x018A, 205, 1},
    {0x018B, 0x018B, 1, 1},      {0x018E, 0x018E, 79, 1},     {0x018F, 0x018F, 202, 1},    {0x0190, 0x0190, 203, 1},
    {0x0191, 0x0191, 1, 1},      {0x0193, 0x0193, 205, 1},    {0x0194, 0x0194, 207, 1},    {0x0196, 0x0196, 211, 1},
    {0x0197, 0x0197, 209, 1},    {0x0198, 0x0198, 1, 1},      {0x019C, 0x019C, 211, 1},    {0x019D, 0x019D, 213, 1},
    {0x019F, 0x019F, 214, 1},    {0x01A0, 0x01A4, 1, 2},      {0x01A6, 0x01A6, 218, 1},    {0x01A7, 0x01A7, 1, 1},
    {0x01A9, 0x01A9, 218, 1},    {0x01AC, 0x01AC, 1, 1},      {0x01AE, 0x01AE, 218, 1},    {0x01AF, 0x01AF, 1, 1},
    {0x01B1, 0x01B2, 217, 1},    {0x01B3, 0x01B5, 1, 2},      {0x01B7, 0x01B7, 219, 1},    {0x01B8, 0x01B8, 1, 1},
    {0x01BC, 0x01BC, 1, 1},      {0x01C4, 0x01C4, 2, 1},      {0x01C5, 0x01C5, 1, 1},      {0x01C7, 0x01C7, 2, 1},
    {0x01C8, 0x01C8, 1, 1},      {0x01CA, 0x01CA, 2, 1},      {0x01CB, 0x01DB, 1, 2},      {0x01DE, 0x01EE, 1, 2},
    {0x01F1, 0x01F1, 2, 1},      {0x01F2, 0x01F4, 1, 2},      {0x01F6, 0x01F6, -97, 1},    {0x01F7, 0x01F7, -56, 1},
    {0x01F8, 0x021E, 1, 2},      {0x0220, 0x0220, -130, 1},   {0x0222, 0x0232, 1, 2},      {0x023A, 0x023A, 10795, 1},
    {0x023B, 0x023B, 1, 1},      {0x023D, 0x023D, -163, 1},   {0x023E, 0x023E, 10792, 1},  {0x0241, 0x0241, 1, 1},
    {0x0243, 0x0243, -195, 1},   {0x0244, 0x0244, 69, 1},     {0x0245, 0x0245, 71, 1},     {0x0246, 0x024E, 1, 2},
    {0x0345, 0x0345, 116, 1},    {0x0370, 0x0372, 1, 2},      {0x0376, 0x0376, 1, 1},      {0x037F, 0x037F, 116, 1},
    {0x0386, 0x0386, 38, 1},     {0x0388, 0x038A, 37, 1},     {0x038C, 0x038C, 64, 1},     {0x038E, 0x038F, 63, 1},
    {0x0391, 0x03A1, 32, 1},     {0x03A3, 0x03AB, 32, 1},     {0x03C2, 0x03C2, 1, 1},      {0x03CF, 0x03CF, 8, 1},
    {0x03D0, 0x03D0, -30, 1},    {0x03D1, 0x03D1, -25, 1},    {0x03D5, 0x03D5, -15, 1},    {0x03D6, 0x03D6, -22, 1},
    {0x03D8, 0x03EE, 1, 2},      {0x03F0, 0x03F0, -54, 1},    {0x03F1, 0x03F1, -48, 1},    {0x03F4, 0x03F4, -60, 1},
    {0x03F5, 0x03F5, -64, 1},    {0x03F7, 0x03F7, 1, 1},      {0x03F9, 0x03F9, -7, 1},     {0x03FA, 0x03FA, 1, 1},
    {0x03FD, 0x03FF, -130, 1},   {0x0400, 0x040F, 80, 1},     {0x0410, 0x042F, 32, 1},     {0x0460, 0x0480, 1, 2},
    {0x048A, 0x04BE, 1, 2},      {0x04C0, 0x04C0, 15, 1},     {0x04C1, 0x04CD, 1, 2},      {0x04D0, 0x052E, 1, 2},
    {0x0531, 0x0556, 48, 1},     {0x10A0, 0x10C5, 7264, 1},   {0x10C7, 0x10C7, 7264, 1},   {0x10CD, 0x10CD, 7264, 1},
    {0x13F8, 0x13FD, -8, 1},     {0x1C80, 0x1C80, -6222, 1},  {0x1C81, 0x1C81, -6221, 1},  {0x1C82, 0x1C82, -6212, 1},
    {0x1C83, 0x1C84, -6210, 1},  {0x1C85, 0x1C85, -6211, 1},  {0x1C86, 0x1C86, -6204, 1},  {0x1C87, 0x1C87, -6180, 1},
    {0x1C88, 0x1C88, 35267, 1},  {0x1C90, 0x1CBA, -3008, 1},  {0x1CBD, 0x1CBF, -3008, 1},  {0x1E00, 0x1E94, 1, 2},
    {0x1E9B, 0x1E9B, -58, 1},    {0x1E9E, 0x1E9E, -7615, 1},  {0x1EA0, 0x1EFE, 1, 2},      {0x1F08, 0x1F0F, -8, 1},
    {0x1F18, 0x1F1D, -8, 1},     {0x1F28, 0x1F2F, -8, 1},     {0x1F38, 0x1F3F, -8, 1},     {0x1F48, 0x1F4D, -8, 1},
    {0x1F59, 0x1F5F, -8, 2},     {0x1F68, 0x1F6F, -8, 1},     {0x1F88, 0x1F8F, -8, 1},     {0x1F98, 0x1F9F, -8, 1},
    {0x1FA8, 0x1FAF, -8, 1},     {0x1FB8, 0x1FB9, -8, 1},     {0x1FBA, 0x1FBB, -74, 1},    {0x1FBC, 0x1FBC, -9, 1},
    {0x1FBE, 0x1FBE, -7173, 1},  {0x1FC8, 0x1FCB, -86, 1},    {0x1FCC, 0x1FCC, -9, 1},     {0x1FD8, 0x1FD9, -8, 1},
    {0x1FDA, 0x1FDB, -100, 1},   {0x1FE8, 0x1FE9, -8, 1},     {0x1FEA, 0x1FEB, -112, 1},   {0x1FEC, 0x1FEC, -7, 1},
    {0x1FF8, 0x1FF9, -128, 1},   {0x1FFA, 0x1FFB, -126, 1},   {0x1FFC, 0x1FFC, -9, 1},     {0x2126, 0x2126, -7517, 1},
    {0x212A, 0x212A, -8383, 1},  {0x212B, 0x212B, -8262, 1},  {0x2132, 0x2132, 28, 1},     {0x2160, 0x216F, 16, 1},
    {0x2183, 0x2183, 1, 1},      {0x24B6, 0x24CF, 26, 1},     {0x2C00, 0x2C2F, 48, 1},     {0x2C60, 0x2C60, 1, 1},
    {0x2C62, 0x2C62, -10743, 1}, {0x2C63, 0x2C63, -3814, 1},  {0x2C64, 0x2C64, -10727, 1}, {0x2C67, 0x2C6B, 1, 2},
    {0x2C6D, 0x2C6D, -10780, 1}, {0x2C6E, 0x2C6E, -10749, 1}, {0x2C6F, 0x2C6F, -10783, 1}, {0x2C70, 0x2C70, -10782, 1},
    {0x2C72, 0x2C72, 1, 1},      {0x2C75, 0x2C75, 1, 1},      {0x2C7E, 0x2C7F, -10815, 1}, {0x2C80, 0x2CE2, 1, 2},
    {0x2CEB, 0x2CED, 1, 2},      {0x2CF2, 0x2CF2, 1, 1},      {0xA640, 0xA66C, 1, 2},      {0xA680, 0xA69A, 1, 2},
    {0xA722, 0xA72E, 1, 2},      {0xA732, 0xA76E, 1, 2},      {0xA779, 0xA77B, 1, 2},      {0xA77D, 0xA77D, -35332, 1},
    {0xA77E, 0xA786, 1, 2},      {0xA78B, 0xA78B, 1, 1},      {0xA78D, 0xA78D, -42280, 1}, {0xA790, 0xA792, 1, 2},
    {0xA796, 0xA7A8, 1, 2},      {0xA7AA, 0xA7AA, -42308, 1}, {0xA7AB, 0xA7AB, -42319, 1}, {0xA7AC, 0xA7AC, -42315, 1},
    {0xA7AD, 0xA7AD, -42305, 1}, {0xA7AE, 0xA7AE, -42308, 1}, {0xA7B0, 0xA7B0, -42258, 1}, {0xA7B1, 0xA7B1, -42282, 1},
    {0xA7B2, 0xA7B2, -42261, 1}, {0xA7B3, 0xA7B3, 928, 1},    {0xA7B4, 0xA7C2, 1, 2},      {0xA7C4, 0xA7C4, -48, 1},
    {0xA7C5, 0xA7C5, -42307, 1}, {0xA7C6, 0xA7C6, -35384, 1}, {0xA7C7, 0xA7C9, 1, 2},      {0xA7D0, 0xA7D0, 1, 1},
    {0xA7D6, 0xA7D8, 1, 2},      {0xA7F5, 0xA7F5, 1, 1},      {0xAB70, 0xABBF, -38864, 1}, {0xFF21, 0xFF3A, 32, 1},
}};

}  // namespace

// Finds the last run that starts at or below c, then checks that c is really in it. For 0x4B the
// search stops at the run from 0x00B5, one step back gives 0x0041 to 0x005A, and 0x4B + 32 is
// 0x6B.
char32_t simple_case_fold(char32_t c) {
    const auto* run = std::upper_bound(fold_runs.begin(), fold_runs.end(), c,
                                       [](char32_t value, const FoldRun& r) { return value < r.first; });
    // Below 0x41 there is no earlier run, and stepping back would leave the array.
    if (run == fold_runs.begin()) return c;
    --run;
    // c may lie in the gap after the run, or be one of the code points a step of 2 passes over;
    // both are their own fold.
    if (c > run->last || (c - run->first) % run->step != 0) return c;
    return static_cast<char32_t>(static_cast<std::int32_t>(c) + run->delta);
}

// Needs pos < s.size(), as the first byte is read unchecked. Every failure path moves on by
// exactly one byte, so the bytes after a bad one are each tried again as a start: C3 41 gives
// U+FFFD and then "A".
char32_t next_code_point(std::string_view s, std::size_t& pos) {
    // Plain char may be signed, which would turn bytes from 0x80 up into negative numbers and
    // break the comparisons below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int len;
    char32_t cp;
    // The smallest code point that needs this length; anything lower was written with too many
    // bytes.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        // A continuation byte without a lead, or a byte from 0xF8 up, which starts no sequence.
        ++pos;
        return 0xFFFD;
    }
    // The sequence is cut off by the end of the text; checked first so that the loop below cannot
    // read past it.
    if (pos + len > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i < len; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and then
        // 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // The bytes had the right shape but the value is not allowed: too long a form (C0 80 decodes
    // to 0, below 0x80), past the last code point, or a UTF-16 surrogate.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += len;
    return cp;
}

// The reverse of next_code_point. A surrogate or too large a value is replaced first, so what is
// appended is always valid UTF-8. 0x20AC falls in the three-byte case and gives E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes the whole text and stops at the first replacement. An empty text is valid.
bool is_valid_utf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = next_code_point(text, pos);
        // A real U+FFFD takes three bytes; a replacement for a bad byte advances one.
        if (c == 0xFFFD && pos - start != 3) return false;
    }
    return true;
}

std::string valid_utf8(std::string_view text) {
    // Valid text is copied as it is; only broken text pays for decoding and encoding again.
    if (is_valid_utf8(text)) return std::string(text);
    std::string out;
    // Only a first guess: each bad byte grows to the three bytes of U+FFFD, and the string grows
    // by itself when 16 spare bytes are too few.
    out.reserve(text.size() + 16);
    std::size_t pos = 0;
    while (pos < text.size()) append_utf8(out, next_code_point(text, pos));
    return out;
}

namespace {
// Byte length of the code point that ends at `end` (the sequence before it), 1 for a stray byte.
std::size_t previous_code_point(std::string_view s, std::size_t end, char32_t& cp) {
    // Needs end > 0. Steps back over at most three continuation bytes, as no sequence is longer
    // than four, and then decodes forward from there.
    std::size_t start = end - 1;
    int continuation = 0;
    while (start > 0 && continuation < 3 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
        --start;
        ++continuation;
    }
    std::size_t pos = start;
    cp = next_code_point(s, pos);
    // The sequence found must end exactly at `end`. In "A" followed by a lone 80, the walk back
    // reaches "A", whose decoding ends one byte early, so the 80 is reported as a stray byte of
    // length 1.
    if (pos != end) {
        cp = 0xFFFD;
        return 1;
    }
    return end - start;
}
}  // namespace

// Returns a view into the caller's text, so that text must outlive the result. Text of white space
// only gives an empty view.
std::string_view trim_start_white_space(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Decoding moves `next` alone, so `pos` still points at the start of the first character
        // to keep when the loop breaks.
        std::size_t next = pos;
        if (!is_unicode_white_space(next_code_point(text, next))) break;
        pos = next;
    }
    return text.substr(pos);
}

// Works backward from the end, so only the trailing white space and one character before it are
// decoded, however long the text is. The result is again a view into the caller's text.
std::string_view trim_end_white_space(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        char32_t cp;
        const std::size_t len = previous_code_point(text, end, cp);
        if (!is_unicode_white_space(cp)) break;
        end -= len;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) { return trim_end_white_space(trim_start_white_space(text)); }

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    // Enough for any input: one to three bytes give one unit, four bytes give two, and a bad byte
    // gives one.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = next_code_point(text, pos);
        if (c >= 0x10000) {
            // Above U+FFFF a code point is split into two surrogates of ten bits each: 0x1F600
            // leaves 0xF600, whose upper bits 0x3D give D83D and lower bits 0x200 give DE00.
            const char32_t v = c - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            // Never half of a pair, as next_code_point turns encoded surrogates into replacements.
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate counts only with a low one right after it; the length test comes first
        // so that a high surrogate at the very end does not read past the text.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Puts the two halves together again: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which
            // is 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // The low half is used up here; without this step it would be read again as an
            // unpaired surrogate.
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        append_utf8(out, c);
    }
    return out;
}

std::filesystem::path path_from_utf8(std::string_view text) {
#ifdef _WIN32
    // Windows paths are UTF-16 and wchar_t has 16 bits there, so the units are copied across one
    // for one.
    const std::u16string wide = utf8_to_utf16(text);
    return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
#else
    // Here a path is plain bytes, which pass through unchecked, so a file name that is not valid
    // UTF-8 still names the same file.
    return std::filesystem::path(std::string(text));
#endif
}

std::string path_to_utf8(const std::filesystem::path& path) {
#ifdef _WIN32
    // An unpaired surrogate, which a Windows file name may hold, comes out as U+FFFD, and such a
    // text no longer leads back to the same path.
    const std::wstring& wide = path.native();
    return utf16_to_utf8(std::u16string(wide.begin(), wide.end()));
#else
    return path.native();
#endif
}

}  // namespace bw
