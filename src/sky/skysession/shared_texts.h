#pragma once
// Small texts the planes-and-ACARS session, its report and its records share: the reports'
// folder, session lengths and counts, the key tail numbers are compared by, and a clock text read
// back into minutes after midnight.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace bw {

// "Plane reports" beside the program: the session reports and "Plane records.txt".
std::filesystem::path plane_reports_folder();

// "less than a minute", "5 minutes", "1 hour", "2 hours 1 minute": the seconds rounded to whole
// minutes, a half going up.
std::string duration_text(double seconds);

// A count with its thousands grouped: "1,024".
std::string count_number_text(std::uint64_t count);

// "1 plane", "0 planes", "1,024 messages".
std::string count_text(std::uint64_t count, std::string_view singular, std::string_view plural);

// The ASCII letters and digits of a text in order, unchanged; everything else dropped.
std::string letters_and_digits(std::string_view text);

// letters_and_digits in upper case: "n-123ab" and "N123AB" are one tail number.
std::string identity_key(std::string_view text);

// "3:07 PM" as 907 minutes after midnight; parts that don't read count as 0, minutes past 59 as
// 59, and a text without AM or PM as AM.
std::uint16_t clock_text_minutes(std::string_view text);

}  // namespace bw
