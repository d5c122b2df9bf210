#pragma once
// UTF-8 text helpers that both builds need: white-space trimming, the alphabetic test of unit
// letters, case folding, validation, UTF-16 conversion and UTF-8 paths.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bw {

// Unicode White_Space property.
bool is_unicode_white_space(char32_t c);
// Unicode Alphabetic property (letters of the common scripts, letter-like marks and numbers).
bool is_unicode_alphabetic(char32_t c);

// Unicode simple case folding: the one code point a letter matches without regard to case (Ł and
// ł fold to ł, Σ, σ and ς to σ); covers the Basic Multilingual Plane, other code points are
// their own fold.
char32_t simple_case_fold(char32_t c);

// Decodes the code point at `pos` and advances it; an invalid sequence gives U+FFFD and skips a byte.
char32_t next_code_point(std::string_view text, std::size_t& pos);
// Encodes one code point.
void append_utf8(std::string& out, char32_t c);

bool is_valid_utf8(std::string_view text);
// The text with every byte that is not part of valid UTF-8 read as U+FFFD; the rest unchanged.
std::string valid_utf8(std::string_view text);

// Trims Unicode white space from both ends.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_start_white_space(std::string_view text);
std::string_view trim_end_white_space(std::string_view text);

// UTF-8 to UTF-16 and back; invalid input becomes U+FFFD, never a failure.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

// Paths from and to UTF-8 text, the same in both builds (never the Windows ANSI code page).
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace bw
