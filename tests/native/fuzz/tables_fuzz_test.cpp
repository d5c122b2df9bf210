// What is looked up in the built-in place tables with outside words: a place the user types, the
// flight numbers, call signs and tail numbers that planes send, a county code from the user's
// settings or a weather radio header, and the lines of the airports and counties tables
// themselves, damaged. Every place found must lie on the globe and every text be fit to speak.
#include <cmath>
#include <limits>

#include "src/base/text.h"
#include "src/planes/adsb/messages.h"
#include "src/sky/airband.h"
#include "src/sky/places.h"
#include "src/sky/planelog.h"
#include "src/weather/counties.h"
#include "src/weather/same/header.h"
#include "tests/native/fuzz/fuzz_harness.h"

namespace bw {
namespace {

using fuzz::check;
using fuzz::check_characters;
using fuzz::check_place;
using fuzz::check_text;
using fuzz::check_within;
using fuzz::Kind;
using fuzz::Reader;

// The views point into text, which must outlive them. One trailing '\r' goes from each line, so
// tables with either kind of line ending give the same lines, while a line ending in two keeps the
// first.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines = split_at(text, '\n');
    for (auto& line : lines)
        if (line.ends_with('\r')) line.remove_suffix(1);
    return lines;
}

// The digits are compared by hand rather than with isdigit, whose argument must not be a negative
// char, as a byte over 0x7F can be.
bool is_five_digits(std::string_view s) {
    return s.size() == 5 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Printable ASCII only, as the decoders give call signs and flight numbers.
std::string printable(std::string_view s) {
    std::string out;
    // A byte over 0x7F fails one of the two comparisons whether char is signed or not: it is below
    // 0x20 as a negative number, or above 0x7E as a positive one.
    for (char c : s)
        if (c >= 0x20 && c < 0x7F) out += c;
    return out;
}

// Whether what a line of a table makes may be held to the form of texts: a damaged line of bytes
// that aren't text makes names of bytes that aren't text.
bool is_clean_text(std::string_view s) {
    if (!is_valid_utf8(s)) return false;
    // Without the cast, bytes over 0x7F would be negative where char is signed, and every accented
    // letter would count as a control character.
    return std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// ---- A place typed in the Where you are dialog ----

void check_typed(std::string_view input) {
    // One input stands for the three boxes of the dialog, parted by tabs: ZIP code, latitude,
    // longitude. Reading boxes[0] unasked relies on split_at giving at least one piece, even for
    // an empty input.
    const std::vector<std::string_view> boxes = split_at(input, '\t');
    const std::string_view zip = boxes[0];
    // A box the input lacks reads as empty, so text without tabs still goes through both ways of
    // typing a place.
    const std::string_view latitude = boxes.size() > 1 ? boxes[1] : std::string_view{};
    const std::string_view longitude = boxes.size() > 2 ? boxes[2] : std::string_view{};
    for (const bool by_place : {true, false}) {
        const auto typed = read_typed_location(by_place, zip, latitude, longitude);
        if (typed) {
            check_place("a typed place", typed->place.latitude, typed->place.longitude);
            // Typed by place, the result must carry no ZIP code; typed by ZIP code, it must carry
            // one.
            check(by_place == !typed->zip.has_value(), "a typed place's ZIP code is there or not the wrong way");
            if (typed->zip)
                check(is_five_digits(*typed->zip), "a typed place's ZIP code is " + fuzz::escaped(*typed->zip));
        } else {
            const std::string& m = typed.error().message;
            // The message is compared with the three known ones word for word, so a new kind of
            // problem in read_typed_location has to be added here too.
            check(m == latitude_problem || m == longitude_problem || m == zip_problem,
                  "a typed place's problem is " + fuzz::escaped(m));
        }
    }
    for (const std::string_view box : boxes) {
        // Each box, the ZIP code's too, is read as a latitude and as a longitude, with west on and
        // off. The flag must never push a valid reading out of its range, so the limits depend on
        // is_latitude alone.
        for (const bool is_latitude : {true, false})
            for (const bool west : {true, false}) {
                const LatLonReading r = parse_lat_lon(box, is_latitude, west);
                if (r.valid)
                    check_within("a typed coordinate", r.degrees, is_latitude ? -90.0 : -180.0,
                                 is_latitude ? 90.0 : 180.0);
            }
        // The lower limit of 0 means that no sign may come through in these numbers, and HUGE_VAL
        // as the upper one lets infinity pass.
        if (const auto numbers = lat_lon_numbers(box))
            // A run of digits too long for a double reads as infinite; parse_lat_lon then finds it too big.
            for (double n : *numbers) check_within("a number of a typed coordinate", n, 0.0, HUGE_VAL);
        // Coordinates are tried as ZIP codes as well; finding nothing is a fine answer, but a
        // place that is found must be on the globe.
        if (const auto place = zip_location(box)) check_place("a ZIP code's place", place->latitude, place->longitude);
    }
}

// The seeds sit on the limits and just past them: 90 and 180, then 90.0001 and 181. "179 59 60"
// adds up to exactly 180 only when its 60 seconds carry over. Others hold a full-width digit, a
// decimal comma, Unicode degree and prime signs, and words such as nan that a number parser may
// take.
Reader typed_places_reader() {
    return Reader{"typed places",
                  Kind::Text,
                  {"10001\t40.5\t-80.25", "  90210 \t40 30 0 N\t80 15 0", "\t-40 30 S\t80 15 0 E",
                   "00000\t90.0001\t181", "99501\t-90\t-180", "1234\t40,5\t80.1.5", "00601\t90\t180 W",
                   "\xef\xbc\x91\x30\x30\x30\x31\t40\xc2\xb0 30\xe2\x80\xb2 N\t80\xc2\xb0 15' W", "nan\tinf\t1e308",
                   "10001x\t89 59 59.9999 S\t179 59 60", "\t40 60\t-0", "\t...\t0.0.0"},
                  check_typed,
                  {},
                  {},
                  3};
}

// ---- What planes send: flight numbers, call signs, tail numbers ----

void check_sign(const std::string& s, const std::string& other, std::uint32_t address) {
    // The same text is tried as a flight number, call sign, airline code, label, airport ident and
    // tail number, since each lookup must stand whatever it is given.
    if (const auto f = flight_to_icao(s)) {
        check(f->code.size() == 3, "a flight's airline code is " + fuzz::escaped(f->code));
        // The number must be a piece of s that starts with 1 to 9, so leading zeros have to be
        // gone: UA0042 may give 42 but not 0042. UA000 has nothing left without its zeros, so it
        // must give no flight at all.
        check(!f->number.empty() && f->number[0] >= '1' && f->number[0] <= '9' && s.find(f->number) != s.npos,
              "a flight's number is " + fuzz::escaped(f->number));
    }
    (void)flight_matches_callsign(s, other);
    check_text("a call sign's words", flight_text(s));
    check_text("a flight's words", acars_flight_text(s));
    check_text("a call sign without padding", trim_callsign_padding(s));
    if (const auto airline = airline_by_code(s)) {
        check_text("an airline's name", airline->name);
        check_text("an airline's call sign", airline->call_sign);
    }
    if (const auto name = airline_name_of_call_sign(s)) check_text("an airline's name", *name);
    check_text("a label's kind", acars_label_kind(s));
    check_text("an airport's spoken name", airport_name_by_ident(s).value_or(""));

    // A tail number and its address go both ways.
    if (const auto a = icao_from_n_number(s)) {
        // These are the first and last addresses of the block for US tail numbers, 915,399 in all.
        check_within("a tail number's address", *a, 0xA00001u, 0xADF7C7u);
        const auto back = n_number_from_icao(*a);
        // Only the presence of a tail number is asked here. The exact round trip is checked below,
        // starting from an address.
        check(back.has_value(), "the address of a tail number has no tail number");
    }
    if (const auto tail = n_number_from_icao(address)) {
        check(tail->size() >= 2 && tail->size() <= 6 && (*tail)[0] == 'N', "a tail number is " + fuzz::escaped(*tail));
        check_characters("a tail number", *tail, "N0123456789ABCDEFGHJKLMNPQRSTUVWXYZ");
        check(icao_from_n_number(*tail) == address, "tail number " + *tail + " doesn't give its address back");
    }
    // There are 601 possible endings: none, 24 single letters and 24 times 24 pairs, or 1 + 24 +
    // 576. The remainder keeps the index within 0 to 600.
    check_characters("a tail number's letters", n_number_suffix(address % 601), "ABCDEFGHJKLMNPQRSTUVWXYZ");
    // The name is made without an airline and with s as one. As s may hold any printable
    // character, a slash or a colon in it must not reach the file name, where Windows forbids it.
    for (const std::optional<std::string>& airline : {std::optional<std::string>{}, std::optional<std::string>{s}}) {
        const std::string name = log_file_name(airline, address);
        check_text("a log file name", name);
        check(name.ends_with(".txt") && name.find_first_of("\\/:*?\"<>|") == std::string::npos,
              "a log file name is " + fuzz::escaped(name));
    }
}

Reader signs_reader() {
    return Reader{"flight numbers and call signs",
                  Kind::Text,
                  {"UA0042\nUAL42\nUAL042\nUAL420\nN12345\nn1 \nN99999\nN1AZ\nKPIT\nkord\nH1\n5Z\nSQ\n",
                   "UA12B\nUA\nUA000\nUAA\n  DAL1234  \n#UAL1#\nBAW117\nAAL\nN\nN0\nN123456\nNAAA\nN1IO\n",
                   "QZX0042\n12\n\xe2\x82\xac\xe2\x82\xac\n\x01\x7f\nEGLL\n"},
                  [](std::string_view text) {
                      const std::vector<std::string_view> lines = lines_of(text);
                      // Only the first 12 lines are checked in their own right; a thirteenth comes
                      // in just as the one the twelfth is compared with.
                      for (std::size_t i = 0; i < lines.size() && i < 12; ++i) {
                          const std::string s = printable(lines[i]);
                          // Each line is paired with the next, and the last with the first, so the
                          // order of the seeds matters: UA0042 stands beside UAL42 to be compared
                          // with it. A single line is paired with itself.
                          const std::string other = printable(lines[(i + 1) % lines.size()]);
                          // An address of the US block or near it, from the line.
                          const std::uint32_t address = 0x9FFFF0u + fuzz::seed_of(lines[i]) % 0xE0000u;
                          check_sign(s, other, address);
                      }
                  },
                  {},
                  {},
                  2};
}

// ---- The airports table's lines ----

void check_airport(const Airport& a, bool clean) {
    check(a.ident.find('\t') == std::string::npos && a.name.find('\t') == std::string::npos &&
              a.city.find('\t') == std::string::npos,
          "an airport's field holds a tab");
    // A number too large for a double, like the 1e400 in a seed, must not come through as
    // infinity.
    fuzz::check_finite("an airport's latitude", a.latitude);
    fuzz::check_finite("an airport's longitude", a.longitude);
    for (const AirportFrequency& f : a.frequencies)
        check(f.kind.find_first_of("=,\t") == std::string::npos, "a frequency's kind is " + fuzz::escaped(f.kind));
    const std::vector<AirbandChannel> channels = airport_channels(a);
    check(!channels.empty(), "an airport has no channels, not even the emergency one");
    // The airport's own frequencies must come first and in table order; channels after them aren't
    // compared. The product is taken in 64 bits and capped: 119100 kHz gives 119,100,000 Hz, while
    // 4294967295 kHz would overflow 32 bits and must stop at 0xFFFFFFFF.
    for (std::size_t i = 0; i < channels.size() && i < a.frequencies.size(); ++i)
        check(channels[i].hz == std::min<std::uint64_t>(std::uint64_t{a.frequencies[i].khz} * 1000, 0xFFFFFFFFu),
              "a channel's frequency isn't its kHz");
    if (!clean) return;
    check_text("an airport's distance", airport_distance_text(a, 12.3, 359.9));
    check_text("an airport's bank", airport_bank_name(a));
    for (const AirbandChannel& c : channels) check_text("a channel's name", c.name);
    for (const Preset& p : airport_bank_presets(a)) check_text("a preset's name", p.name);
}

Reader airport_lines_reader() {
    std::string table;
    int lines = 0;
    for (const std::string_view line : lines_of(place_table_texts().airports)) {
        // Empty lines are skipped before the count goes up, so the seed holds the first 30 lines
        // with something in them.
        if (line.empty() || ++lines > 30) continue;
        table += std::string(line) + "\n";
    }
    // The written lines try what the sample may lack: a missing kind, value or equals sign, signs
    // before a number, the largest 32-bit value and the one after it, a line with no frequency
    // field, and one with a field too many.
    return Reader{"airport lines",
                  Kind::Text,
                  {table,
                   "KPIT\tPittsburgh International Airport\tPittsburgh\t40.4915\t-80.2329\tTWR=119100,GND=121900,"
                   "ATIS=127250,=118300,TWR=+118300,TWR=,TWR=-1,TWR=+,TWR=4294967296,TWR118300,X=4294967295\n"
                   "KXYZ\tA / B Field\t Spaced\t12.3x\t0\tTWR=1\nKABC\tName\t\t1e400\t-1e400\t\n"
                   "K1\tOnly four tabs\t\t0\t0\nKEMG\tEmergency\t\t-90\t180\tTWR=121500\textra\n"},
                  [](std::string_view text) {
                      for (const std::string_view line : lines_of(text)) {
                          const auto airport = parse_airport_line(line);
                          if (airport) check_airport(*airport, is_clean_text(line));
                          // The pieces are tried even when the line as a whole didn't parse, so
                          // damage to the other fields doesn't keep the frequency parser from
                          // being run. The first piece still carries all that stands before the
                          // first comma, tabs included.
                          for (const std::string_view piece : split_at(line, ','))
                              if (const auto f = parse_airport_frequency(piece))
                                  check_text("a frequency kind's words", airport_frequency_kind(f->kind));
                      }
                  },
                  {},
                  {}};
}

// ---- The nearest airport and county to a place ----

void check_nearest(std::string_view bytes) {
    // Reads four bytes, highest first, as a signed number of ten-millionths of a degree: 404915000
    // is 40.4915. Bytes past the end count as 0, so an input of any length gives a place, and an
    // empty one gives 0, 0.
    const auto number = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v = (v << 8) | (at + i < bytes.size() ? static_cast<std::uint8_t>(bytes[at + i]) : 0u);
        return static_cast<std::int32_t>(v);
    };
    // The user's place is always on the globe.
    const double lat = std::clamp(number(0) * 1e-7, -90.0, 90.0);
    // A signed 32-bit number reaches about 214.7 degrees either way, so the clamp is needed for
    // longitude as well as latitude.
    const double lon = std::clamp(number(4) * 1e-7, -180.0, 180.0);
    for (const bool tower : {false, true}) {
        for (const auto& found : {nearest_airport(lat, lon, tower), nearest_airport_with_voice(lat, lon, tower)}) {
            check(found.has_value(), "no airport is nearest");
            // Keeps the lines below from reading an empty result, whatever check does when it
            // fails.
            if (!found) continue;
            // No two places are farther apart than half way round the globe, about 12,437 miles.
            check_within("an airport's distance", found->miles, 0.0, 12'440.0);
            // North is 0 and never 360, so a bearing rounded up to a full turn fails here.
            check(found->bearing >= 0.0 && found->bearing < 360.0,
                  "an airport's bearing is " + fuzz::number_text(found->bearing));
            check_text("an airport's distance", airport_distance_text(*found->airport, found->miles, found->bearing));
        }
    }
    for (const auto& [kind, voice] : {std::pair{airport_kind_any, true}, std::pair{airport_kind_towered, false}}) {
        const auto choice = choose_nearest_airport(HomeLocation{lat, lon}, kind, voice);
        // Failing to choose is allowed, but the error is a sentence for the user just as the
        // description is, so both are held to the same form.
        check_text("a nearest airport's sentence", choice ? choice->description : choice.error());
    }
    const auto county = nearest_county(lat, lon);
    check(county.has_value(), "no county is nearest");
    if (county) {
        check(is_five_digits(county->code), "a county's code is " + fuzz::escaped(county->code));
        check_place("a county's centre", county->latitude, county->longitude);
        check_text("a county's name", county->name);
    }
}

Reader nearest_reader() {
    // The reverse of number in check_nearest, so the byte order and scale of the two must change
    // together. Rounding matters, as v * 1e7 can fall just short of a whole number; 180 degrees
    // makes 1,800,000,000, which still fits in 32 signed bits.
    const auto place = [](double lat, double lon) {
        std::string out;
        for (double v : {lat, lon}) {
            const auto n = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 1e7)));
            for (int shift : {24, 16, 8, 0}) out += static_cast<char>((n >> shift) & 0xFF);
        }
        return out;
    };
    return Reader{"nearest airports and counties",
                  Kind::Bytes,
                  {place(40.4915, -80.2329), place(90.0, 180.0), place(-90.0, -180.0), place(0.0, 0.0),
                   place(21.3, -157.9), place(64.8, 179.99), place(18.4, -66.0)},
                  check_nearest,
                  {},
                  {},
                  8};
}

// ---- County codes and the counties table's lines ----

void check_counties(std::string_view text) {
    const std::vector<std::string_view> lines = lines_of(text);
    for (const std::string_view line : lines) {
        if (const auto county = parse_county_line(line)) {
            check(is_five_digits(county->code), "a county line's code is " + fuzz::escaped(county->code));
            fuzz::check_finite("a county's latitude", county->latitude);
            fuzz::check_finite("a county's longitude", county->longitude);
        }
    }
    // Each line as a code or a state, in the built-in table and in the damaged text as a table.
    for (std::size_t i = 0; i < lines.size() && i < 8; ++i) {
        // A line shorter than five characters gives a shorter code, down to an empty one, and the
        // lookups below have to cope with it.
        const std::string_view code = lines[i].substr(0, 5);
        // The built-in table for the first line alone: each lookup reads the whole of it.
        for (const std::string_view table : {i == 0 ? built_in_county_text() : text, text}) {
            // The code must match in full: a lookup that took the first digits of a code as enough
            // would fail here.
            if (const auto county = county_by_code(code, table))
                check(county->code == code, "the county of code " + fuzz::escaped(code) + " is " + county->code);
            const std::string_view state = code.substr(0, 2);
            std::string previous;
            // Equal names may follow each other, but the order is that of plain bytes, so a sort
            // that ignored case could fail. previous starts empty for each table.
            for (const County& c : counties_in_state(state, table)) {
                check(c.code.starts_with(state), "county " + c.code + " isn't of state " + fuzz::escaped(state));
                check(c.name >= previous, "the counties of a state aren't by name");
                previous = c.name;
            }
        }
        if (const auto name = state_name(code.substr(0, 2))) check_text("a state's name", *name);
    }
    const std::vector<std::string> locations(lines.begin(), lines.end());
    const std::vector<std::string> codes{"36061", "48453", "72001", "3606", ""};
    const std::vector<std::string> matched = matching_counties(locations, codes);
    check(matched.size() <= codes.size(), "more counties matched than asked");
    // Two functions answer the same question, and they must agree on each county that was matched.
    for (const std::string& m : matched)
        check(county_matches(locations, m), "county " + fuzz::escaped(m) + " matched but isn't covered");
    (void)counties_table(text);
}

Reader counties_reader() {
    std::string table;
    int n = 0;
    for (const std::string_view line : lines_of(built_in_county_text())) {
        // Keeps the 1st, 401st, 801st line and so on, not counting empty ones, so the seed is a
        // thin sample from the whole table rather than its beginning.
        if (line.empty() || ++n % 400 != 1) continue;
        // lines_of took any '\r' off, so it is put back here to have the seed try Windows line
        // endings.
        table += std::string(line) + "\r\n";
    }
    return Reader{"county codes and lines",
                  Kind::Text,
                  {table, "000000\r\n036061\r\n148453\r\n039000\r\n",
                   "36061\tNew York County\t40.7\t-74.0\textra\r\n1234\tShort\t1\t2\r\n12345\tNan\tnan\tinf\r\n"
                   "72001\t  Adjuntas Municipio  \t1e400\t0\r\n48453\tTravis\r\n03001\tNo state\t0\t0\r\n"},
                  check_counties,
                  {},
                  {},
                  4};
}

// A reader has to be in this list to be run, as the macro below is given nothing else.
std::vector<Reader> table_readers() {
    return {typed_places_reader(), signs_reader(), airport_lines_reader(), nearest_reader(), counties_reader()};
}

BW_FUZZ_READERS(PlaceTables, table_readers());

}  // namespace
}  // namespace bw
