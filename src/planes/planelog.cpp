/*
 * Converts between US civil aircraft addresses and N-numbers by arithmetic on the block's layout,
 * and names airlines from call signs and kinds of ACARS label. n_number_from_icao peels digits off
 * an offset into the block, and icao_from_n_number adds the same bucket sizes back, so the two
 * must share the constants below.
 */
#include "src/planes/planelog.h"

#include "src/base/unicode.h"
#include "src/planes/places.h"

namespace bw {

namespace {

// The US civil block, and how its 915,399 addresses are laid out below each leading digit: room
// for the 601 suffixes, then ten buckets of the next digit.
constexpr std::uint32_t us_block_start = 0xA00001;
constexpr std::uint32_t us_block_last_offset = 915'398;
// Each size is the suffix room plus ten of the next: 601 + 10 × 10,111 = 101,711, 601 + 10 × 951 =
// 10,111 and 601 + 10 × 35 = 951. Nine leading digits then fill 915,399 addresses.
constexpr std::uint32_t first_digit_size = 101'711;
constexpr std::uint32_t second_digit_size = 10'111;
constexpr std::uint32_t third_digit_size = 951;
constexpr std::uint32_t fourth_digit_size = 35;
// One place for no suffix, then 24 first letters with 25 places each: the letter alone or followed
// by one of 24.
constexpr std::uint32_t suffix_room = 601;

constexpr std::string_view letters = "ABCDEFGHJKLMNPQRSTUVWXYZ";

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_capital(char c) {
    return c >= 'A' && c <= 'Z';
}

std::optional<std::uint32_t> letter_index(char c) {
    const auto at = letters.find(c);
    if (at == std::string_view::npos) return std::nullopt;
    return static_cast<std::uint32_t>(at);
}

char digit(std::uint32_t d) {
    return static_cast<char>('0' + d);
}

}  // namespace

// Offset 0 is no suffix, 1 is "A", 2 is "AA", 26 is "B" and 600 is "ZZ".
std::string n_number_suffix(std::uint32_t offset) {
    if (offset == 0 || offset >= suffix_room) return {};
    const std::uint32_t b = offset - 1;
    std::string out(1, letters[b / 25]);
    if (const std::uint32_t k = b % 25; k > 0) out += letters[k - 1];
    return out;
}

std::optional<std::string> n_number_from_icao(std::uint32_t address) {
    const std::uint32_t o = address - us_block_start;  // wraps for addresses below the block
    // One test refuses both sides of the block, since wrapped offsets are far larger than the last
    // one.
    if (o > us_block_last_offset) return std::nullopt;
    std::string out = "N";
    out += digit(o / first_digit_size + 1);
    // For offset 711 the first digit is 1 and r is 711. Less the suffix room that is 110, so the
    // next digit is 0 and r is 110, whose suffix is "EJ": N10EJ.
    std::uint32_t r = o % first_digit_size;
    for (const std::uint32_t size : {second_digit_size, third_digit_size}) {
        if (r < suffix_room) return out + n_number_suffix(r);
        const std::uint32_t i = r - suffix_room;
        out += digit(i / size);
        r = i % size;
    }
    if (r < suffix_room) return out + n_number_suffix(r);
    const std::uint32_t i = r - suffix_room;
    out += digit(i / fourth_digit_size);
    // The last 35 places are nothing for 0, a letter for 1 to 24 and a fifth digit for 25 to 34.
    const std::uint32_t k = i % fourth_digit_size;
    if (k >= 1 && k <= 24) out += letters[k - 1];
    if (k >= 25) out += digit(k - 25);
    return out;
}

std::optional<std::uint32_t> icao_from_n_number(std::string_view text) {
    std::string t(trim_white_space(text));
    for (char& c : t)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (t.size() < 2 || t[0] != 'N' || t[1] < '1' || t[1] > '9') return std::nullopt;
    std::uint32_t o = static_cast<std::uint32_t>(t[1] - '1') * first_digit_size;
    std::size_t at = 2;
    for (const std::uint32_t size : {second_digit_size, third_digit_size, fourth_digit_size}) {
        if (at >= t.size() || !is_digit(t[at])) break;
        // Skips the suffix room and the buckets of smaller digits. N10EJ gets 601 here, then 101
        // for E and 9 for J, which is offset 711 again.
        o += static_cast<std::uint32_t>(t[at] - '0') * size + suffix_room;
        ++at;
    }
    if (at == t.size()) return o + us_block_start;
    if (at == 5) {
        // Four digits after the N: one more letter or digit may end it.
        if (t.size() != 6) return std::nullopt;
        if (const auto l = letter_index(t[5])) return o + 1 + *l + us_block_start;
        if (is_digit(t[5])) return o + 25 + static_cast<std::uint32_t>(t[5] - '0') + us_block_start;
        return std::nullopt;
    }
    // Fewer digits: one or two letters end it.
    if (t.size() - at > 2) return std::nullopt;
    const auto first = letter_index(t[at]);
    if (!first) return std::nullopt;
    o += 1 + 25 * *first;
    if (t.size() - at == 2) {
        const auto second = letter_index(t[at + 1]);
        if (!second) return std::nullopt;
        o += 1 + *second;
    }
    return o + us_block_start;
}

std::optional<std::string> airline_name_of_call_sign(std::string_view call_sign) {
    const std::string_view sign = trim_white_space(call_sign);
    // The size test comes first so that the four indexes are valid. The digit after three capitals
    // is required, and lower case is not accepted.
    if (sign.size() < 4 || !is_capital(sign[0]) || !is_capital(sign[1]) || !is_capital(sign[2]) || !is_digit(sign[3]))
        return std::nullopt;
    const auto airline = airline_by_code(sign.substr(0, 3));
    if (!airline) return std::nullopt;
    return std::string(airline->name);
}

std::string acars_label_kind(std::string_view label) {
    struct LabelKind {
        std::string_view label;
        std::string_view kind;
    };
    static constexpr LabelKind kinds[] = {
        {"_d", "ping"},
        {"Q0", "ping"},
        {"SQ", "ground station ping"},
        {"H1", "message to or from the terminal"},
        {"44", "position report"},
        {"4J", "position and weather"},
        {"40", "free text from the ground"},
        {":;", "radio frequency change"},
        {"MA", "media advisory"},
    };
    for (const LabelKind& k : kinds)
        if (k.label == label) return std::string(k.kind);
    // An unlisted label is spoken as it stands; matching is exact, so "h1" gives "label h1".
    return "label " + std::string(label);
}

}  // namespace bw
