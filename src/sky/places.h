#pragma once
// The built-in place tables and the words built on them: US ZIP codes with their coordinates,
// airlines by their three-letter code with their names and radio call signs, the two-character
// flight designators of large airlines, and a typed latitude or longitude read into degrees.
//
// Every lookup reads the tables through place_table_texts(): the tables compiled into the
// program, or small fixture tables a test puts in place.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/place.h"
#include "src/base/result.h"

namespace bw {

// The four tables as text, one record a line, each line ended by a line feed.
struct PlaceTableTexts {
    std::string_view zips;         // "{zip} {latitude} {longitude}"
    std::string_view airlines;     // "{code}\t{name}\t{call sign}"
    std::string_view designators;  // "{designator}\t{code}"
    std::string_view airports;     // "{ident}\t{name}\t{city}\t{latitude}\t{longitude}\t{KIND=kHz,...}"
};

// The tables the lookups read now.
PlaceTableTexts place_table_texts();
// Counts up each time other tables are put in place, so that what is built from them once (the
// airports list) is built again for the new ones.
std::uint64_t place_tables_generation();

namespace testing {
// Puts fixture tables in place of the built-in ones while it lives; the texts must outlive it.
class FixturePlaceTables {
public:
    explicit FixturePlaceTables(PlaceTableTexts texts);
    ~FixturePlaceTables();
    FixturePlaceTables(const FixturePlaceTables&) = delete;
    FixturePlaceTables& operator=(const FixturePlaceTables&) = delete;

private:
    PlaceTableTexts previous_;
};
}  // namespace testing

// The coordinates of a five-digit US ZIP code (white space around it is ignored); none for
// anything else or a code the table doesn't hold.
std::optional<HomeLocation> zip_location(std::string_view zip);

// An airline's name and radio call sign, borrowed from the table.
struct Airline {
    std::string_view name;
    std::string_view call_sign;  // empty when the line has no third field
    bool operator==(const Airline&) const = default;
};
std::optional<Airline> airline_by_code(std::string_view code);

// A flight number turned into the three-letter code call signs use and the number after it.
struct IcaoFlight {
    std::string_view code;    // borrowed from the designator table
    std::string_view number;  // the rest of the flight number from its first digit past the zeros
    bool operator==(const IcaoFlight&) const = default;
};
// "UA0042" gives UAL and 42, "UA12B" UAL and 12B; none for an unknown designator, a designator
// alone, or one followed only by zeros or by a letter.
std::optional<IcaoFlight> flight_to_icao(std::string_view flight);

// Whether an ACARS flight number and a plane's call sign name the same flight: "UA0042" matches
// UAL42, UAL042 and UAL0042, not UAL420 or UAL42A.
bool flight_matches_callsign(std::string_view flight, std::string_view callsign);

// A call sign as words: "United Airlines 042" for UAL042 when the airline is known, else the
// call sign trimmed.
std::string flight_text(std::string_view callsign);
// An ACARS flight number as words: "United Airlines 42" for UA0042, else the number trimmed.
std::string acars_flight_text(std::string_view flight);

// A typed latitude or longitude in degrees: decimal degrees, or degrees with minutes and seconds,
// with an N, S, E or W after it or a minus in front. `west_when_unsigned` makes a longitude with
// neither count as west.
struct LatLonReading {
    bool valid = false;
    double degrees = 0.0;
    bool operator==(const LatLonReading&) const = default;
};
LatLonReading parse_lat_lon(std::string_view text, bool is_latitude, bool west_when_unsigned);

// The numbers of a typed latitude or longitude: the text cut at every character that is neither a
// digit nor ".", empty pieces skipped, each piece read in order; the first that doesn't read is
// the failure.
Result<std::vector<double>> lat_lon_numbers(std::string_view text);

// ---- The user's place as typed in the Where you are dialog ----

// The dialog's three text boxes.
enum class LocationBox : std::uint8_t { Zip, Latitude, Longitude };

// A place read from the boxes, with the ZIP code it was found by (none for latitude and longitude).
struct TypedLocation {
    HomeLocation place;
    std::optional<std::string> zip;
    bool operator==(const TypedLocation&) const = default;
};
// What is wrong with the input: the message to show and the box to correct.
struct LocationProblem {
    std::string message;
    LocationBox box;
    bool operator==(const LocationProblem&) const = default;
};

inline constexpr const char* latitude_problem = "The latitude isn't right. Type it like 40.5 or 40 30 0 N.";
inline constexpr const char* longitude_problem = "The longitude isn't right. Type it like -80.25 or 80 15 0 W.";
inline constexpr const char* zip_problem =
    "That ZIP code isn't in the list. Type a 5-digit US ZIP code, or choose latitude and longitude instead.";

// By latitude and longitude, both read with an unsigned longitude counting as west; else the ZIP
// code, trimmed, looked up in the ZIP table.
std::expected<TypedLocation, LocationProblem> read_typed_location(bool by_latitude_and_longitude, std::string_view zip,
                                                                  std::string_view latitude,
                                                                  std::string_view longitude);

}  // namespace bw
