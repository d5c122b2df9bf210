/*
 * Unpacks 77-bit FT8 payloads into messages and puts them into words. ft8_unpack_message picks a
 * layout by the type in the last three bits and returns a standard message, free text or, for
 * anything it cannot read, Ft8Other. The packed fields are numbers in mixed bases, cut out by
 * field and spelled by in_base or ft8_unpack_call. ft8_message_text joins the parts as sent, while
 * ft8_plain_words makes a sentence of them, with distance and direction when the message carries a
 * grid and a home place is given.
 */
#include "src/ham/ft8/message.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "src/base/geo.h"
#include "src/base/text.h"
#include "src/ham/iss.h"

namespace bw {

namespace {

// In these sets a character's position is its packed value, so neither order nor length may
// change. This one has 42 characters.
constexpr std::string_view free_text_set = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ+-./?";
constexpr std::string_view call_set = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ/";
constexpr std::string_view letters_with_space = " ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view digits = "0123456789";
constexpr std::string_view digits_and_letters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view space_digits_and_letters = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

constexpr std::string_view other_text = "(a contest or data message)";

// The first calls past the tokens, the CQ numbers and the CQ letters, and the hashed calls.
constexpr std::uint32_t first_cq_number = 3;
constexpr std::uint32_t first_cq_letters = 1'003;
// Four characters from a set of 27 make 531,441 numbers, and 1,003 + 531,441 is this bound.
constexpr std::uint32_t first_unused = 532'444;
constexpr std::uint32_t first_hash = 2'063'592;
// The hashed calls below this take 22 bits: 2,063,592 + 4,194,304 = 6,257,896.
constexpr std::uint32_t first_standard_call = 6'257'896;

constexpr std::uint32_t last_grid = 32'400;
constexpr std::uint32_t report_zero = 32'435;

// A field of `width` bits (at most 128) starting at payload bit `first`, most significant first.
unsigned __int128 field(const Ft8Payload& payload, unsigned first, unsigned width) {
    unsigned __int128 value = 0;
    for (unsigned i = first; i < first + width; ++i) value = (value << 1) | ((payload[i / 8] >> (7 - i % 8)) & 1u);
    return value;
}

// For fields of at most 32 bits; the cast drops anything above.
std::uint32_t field32(const Ft8Payload& payload, unsigned first, unsigned width) {
    return static_cast<std::uint32_t>(field(payload, first, width));
}

constexpr unsigned __int128 power(unsigned base, unsigned exponent) {
    unsigned __int128 p = 1;
    for (unsigned i = 0; i < exponent; ++i) p *= base;
    return p;
}

std::string trimmed(std::string_view text) {
    const auto begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(' ');
    return std::string(text.substr(begin, end - begin + 1));
}

// `count` characters of `set` with the last one the number mod the set's size; nothing when the
// number needs more characters than that.
std::optional<std::string> in_base(unsigned __int128 number, std::string_view set, unsigned count) {
    // Without this check the excess would be lost and a wrong but plausible text returned.
    if (number >= power(static_cast<unsigned>(set.size()), count)) return std::nullopt;
    std::string text(count, ' ');
    for (unsigned i = count; i-- > 0;) {
        text[i] = set[static_cast<std::size_t>(number % set.size())];
        number /= set.size();
    }
    return text;
}

std::string report_text(bool r, int d) {
    char buffer[16];
    // The sign is printed apart from the digits so that -5 becomes "-05"; the zero padding would
    // otherwise count the minus sign as one of the two places.
    std::snprintf(buffer, sizeof buffer, "%s%c%02d", r ? "R" : "", d < 0 ? '-' : '+', d < 0 ? -d : d);
    return buffer;
}

Ft8Message standard_message(const Ft8Payload& payload, unsigned i3) {
    // Layout by bits: call 0 to 27 and its suffix flag 28, call 29 to 56 and its flag 57, the R
    // flag 58, then 15 bits of grid, report or closing word.
    const auto first = ft8_unpack_call(field32(payload, 0, 28), field32(payload, 28, 1) != 0, i3);
    const auto second = ft8_unpack_call(field32(payload, 29, 28), field32(payload, 57, 1) != 0, i3);
    if (!first || !second) return Ft8Other{};
    const bool r = field32(payload, 58, 1) != 0;
    const std::uint32_t g = field32(payload, 59, 15);
    // Stays empty for 32,401, the one value the branches below pass over: a message of two calls
    // alone.
    std::string third;
    if (g <= last_grid) {
        third = r ? "R " : "";
        // The number counts 1,800 for the first letter, 100 for the second and then two digits.
        // 10,342 gives 5, 13, 4 and 2, which spells FN42.
        third += static_cast<char>('A' + (g / 1'800) % 18);
        third += static_cast<char>('A' + (g / 100) % 18);
        third += static_cast<char>('0' + (g / 10) % 10);
        third += static_cast<char>('0' + g % 10);
    } else if (g == 32'402) {
        third = "RRR";
    } else if (g == 32'403) {
        third = "RR73";
    } else if (g == 32'404) {
        third = "73";
    } else if (g > 32'404) {
        // 32,425 is a report of -10, or "R-10" with the flag set; the lowest value to reach here,
        // 32,405, is -30.
        third = report_text(r, static_cast<int>(g) - static_cast<int>(report_zero));
    }
    return Ft8Standard{*first, *second, third};
}

// One call of up to 11 characters, the other known only by its 12-bit hash.
Ft8Message nonstandard_message(const Ft8Payload& payload) {
    // 58 bits hold more numbers than the 38^11 spellings, so some fields have no text. The hash in
    // bits 0 to 11 is not read, and the other call appears as "<...>".
    const auto spelled = in_base(field(payload, 12, 58), call_set, 11);
    if (!spelled) return Ft8Other{};
    const std::string call = trimmed(*spelled);
    // As for a standard call: a message from or to a call of spaces would read "calls CQ" with no one calling.
    if (call.size() < 3) return Ft8Other{};
    // Set when the spelled call is the one addressed, and clear when it is the sender; the sender
    // goes second in the result.
    const bool flip = field32(payload, 70, 1) != 0;
    const std::uint32_t nrpt = field32(payload, 71, 2);
    const bool cq = field32(payload, 73, 1) != 0;
    const std::string hashed = "<...>";
    if (cq) return Ft8Standard{"CQ", flip ? hashed : call, ""};
    constexpr std::string_view replies[] = {"", "RRR", "RR73", "73"};
    return Ft8Standard{flip ? call : hashed, flip ? hashed : call, std::string(replies[nrpt])};
}

bool grid_letter(char c) { return c >= 'A' && c <= 'R'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// A signed 32-bit decimal: an optional sign and digits, nothing else.
std::optional<std::int32_t> signed_number(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked at every digit so that a long run cannot overflow 64 bits. One past the maximum
        // is let through for the sake of -2,147,483,648, and the test after the loop refuses it
        // when positive.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::string place_words(const std::string& grid, const std::optional<HomeLocation>& home) {
    std::string words = "grid " + grid;
    const auto centre = grid_to_lat_lon(grid);
    if (!home || !centre) return words;
    const auto [miles, bearing] = great_circle_miles(home->latitude, home->longitude, centre->latitude, centre->longitude);
    const double rounded = std::round(miles);
    // Converting a NaN or infinity to an integer is undefined, so a distance that is not finite is
    // shown as 0.
    const auto whole = std::isfinite(rounded) ? static_cast<std::int64_t>(rounded) : 0;
    words += ", " + grouped_number_text(whole) + " miles " + std::string(compass_word(bearing));
    return words;
}

// The fixed words are matched first, because "RR73" is also shaped like a grid and "RRR" would
// otherwise lose its R to the report branch.
std::string reply_words(const Ft8Standard& m, const std::optional<std::string>& grid, const std::optional<HomeLocation>& home) {
    const std::string& third = m.third;
    if (third.empty()) return {};
    if (third == "73") return "73 (best wishes)";
    if (third == "RRR") return "roger";
    if (third == "RR73") return "roger, 73 (all done, best wishes)";
    if (grid) return (third.starts_with("R ") ? "roger, " : "") + place_words(*grid, home);
    std::string_view rest = third;
    std::string prefix;
    // "R-10" becomes "roger, signal report minus 10".
    if (rest.starts_with('R')) {
        rest.remove_prefix(1);
        prefix = "roger, ";
    }
    const auto value = signed_number(rest);
    // Text that is neither a known word, a grid nor a number is shown as it stands.
    if (!value) return third;
    // Widened before the sign is turned, since the lowest 32-bit value has no positive
    // counterpart.
    if (*value < 0) return prefix + "signal report minus " + std::to_string(-static_cast<std::int64_t>(*value));
    return prefix + "signal report plus " + std::to_string(*value);
}

}  // namespace

// Tests the ranges from the lowest up, so each branch relies on those before it having returned.
// The suffix flag counts only for calls spelled out in full; the special words and hashed calls
// return before it is looked at.
std::optional<std::string> ft8_unpack_call(std::uint32_t n, bool suffix, unsigned i3) {
    if (n == 0) return "DE";
    if (n == 1) return "QRZ";
    if (n == 2) return "CQ";
    if (n < first_cq_letters) {
        // Holds the longest result, "CQ 999" for 1,002, and its terminator.
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "CQ %03u", n - first_cq_number);
        return buffer;
    }
    if (n < first_unused) {
        // 1,135 leaves 132 = 4 x 27 + 24, spelled as two spaces and DX; dropping the leading
        // spaces gives "CQ DX".
        auto letters = in_base(n - first_cq_letters, letters_with_space, 4);
        if (!letters) return std::nullopt;
        letters->erase(0, letters->find_first_not_of(' '));
        return "CQ " + *letters;
    }
    if (n < first_hash) return std::nullopt;
    if (n < first_standard_call) return "<...>";
    std::uint32_t m = n - first_standard_call;
    std::string c(6, ' ');
    // Unpacked from the last character: three letters or spaces, a digit, a digit or letter, and a
    // first character from 37. The third place must be a digit, so K1ABC is packed with a space in
    // front, as 3,957,069.
    c[5] = letters_with_space[m % 27];
    c[4] = letters_with_space[(m / 27) % 27];
    c[3] = letters_with_space[(m / 729) % 27];
    c[2] = digits[(m / 19'683) % 10];
    c[1] = digits_and_letters[(m / 196'830) % 36];
    m /= 7'085'880;
    // A 28-bit field cannot get here, as 6,257,896 + 37 x 7,085,880 is exactly 2^28; this guards
    // the table against a larger argument.
    if (m >= space_digits_and_letters.size()) return std::nullopt;
    c[0] = space_digits_and_letters[m];
    std::string call;
    // Two groups of prefixes do not fit the six places and travel in disguise: 3D0XYZ stands for
    // 3DA0XYZ, and QA1BC for 3XA1BC.
    if (c.starts_with("3D0") && c[3] != ' ') {
        call = trimmed("3DA0" + c.substr(3));
    } else if (c[0] == 'Q' && c[1] >= 'A' && c[1] <= 'Z') {
        call = trimmed("3X" + c.substr(1));
    } else {
        call = trimmed(c);
    }
    if (call.size() < 3) return std::nullopt;
    if (suffix && i3 == 1) call += "/R";
    if (suffix && i3 == 2) call += "/P";
    return call;
}

Ft8Message ft8_unpack_message(const Ft8Payload& payload) {
    const unsigned i3 = field32(payload, 74, 3);
    switch (i3) {
        case 0: {
            // Type 0 is split further by bits 71 to 73, and only subtype 0 is free text.
            if (field32(payload, 71, 3) != 0) return Ft8Other{};
            // 71 bits hold numbers past 42^13, which no text of 13 characters makes.
            const auto text = in_base(field(payload, 0, 71), free_text_set, 13);
            if (!text) return Ft8Other{};
            return Ft8FreeText{trimmed(*text)};
        }
        case 1:
        case 2:
            return standard_message(payload, i3);
        case 4:
            return nonstandard_message(payload);
        default:
            return Ft8Other{};
    }
}

std::string ft8_message_text(const Ft8Message& message) {
    if (const auto* s = std::get_if<Ft8Standard>(&message)) {
        std::string text;
        for (const std::string* part : {&s->first, &s->second, &s->third}) {
            if (part->empty()) continue;
            if (!text.empty()) text += ' ';
            text += *part;
        }
        return text;
    }
    if (const auto* f = std::get_if<Ft8FreeText>(&message)) return f->text;
    return std::string(other_text);
}

std::optional<std::string> ft8_message_grid(const Ft8Message& message) {
    const auto* s = std::get_if<Ft8Standard>(&message);
    if (!s || s->third.size() < 2) return std::nullopt;
    std::string_view rest = s->third;
    if (rest.starts_with("R ")) rest.remove_prefix(2);
    // "RR73" passes the letter and digit test below but is a sign-off, so it must be refused
    // first.
    if (rest == "RR73" || rest.size() < 4) return std::nullopt;
    if (!grid_letter(rest[0]) || !grid_letter(rest[1]) || !digit(rest[2]) || !digit(rest[3])) return std::nullopt;
    return std::string(rest.substr(0, 4));
}

// Gives the centre of a square 1 degree high and 2 degrees wide, hence the added 0.5 and 1. FN42
// gives latitude 130 + 2 - 90 + 0.5 = 42.5 and longitude 100 + 8 - 180 + 1 = -71. Characters after
// the fourth are ignored, and lower-case letters are refused.
std::optional<LatLon> grid_to_lat_lon(std::string_view grid) {
    if (grid.size() < 4 || !grid_letter(grid[0]) || !grid_letter(grid[1]) || !digit(grid[2]) || !digit(grid[3])) {
        return std::nullopt;
    }
    LatLon p;
    p.latitude = (grid[1] - 'A') * 10 + (grid[3] - '0') - 90 + 0.5;
    p.longitude = (grid[0] - 'A') * 20 + (grid[2] - '0') * 2 - 180 + 1;
    return p;
}

std::string ft8_plain_words(const Ft8Message& message, const std::optional<HomeLocation>& home) {
    if (const auto* f = std::get_if<Ft8FreeText>(&message)) return "Free text: " + f->text;
    const auto* s = std::get_if<Ft8Standard>(&message);
    if (!s) return std::string(other_text);
    const std::string reply = reply_words(*s, ft8_message_grid(message), home);
    // The second call is the sender and the first the one addressed, so the sentence turns their
    // order round: "CQ K1ABC FN42" begins "K1ABC calls CQ, grid FN42".
    const std::string& from = s->second;
    const std::string& to = s->first;
    // "CQ", "CQ 123" and "CQ DX"; a call that merely begins with CQ (Portugal's CQ7ABC) is
    // someone being called.
    if (to == "CQ" || to.starts_with("CQ ")) {
        const std::string cq = to == "CQ" ? "calls CQ" : "calls CQ " + to.substr(3);
        return reply.empty() ? from + " " + cq : from + " " + cq + ", " + reply;
    }
    return reply.empty() ? from + " to " + to : from + " to " + to + ": " + reply;
}

}  // namespace bw
