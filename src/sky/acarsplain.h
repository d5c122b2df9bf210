#pragma once
// What an ACARS message is put into plain words with, and the plain words it gives: the sentence,
// and for a position report the plane's place and height, which the planes-and-ACARS session
// adds to the plane's track.
//
// acars_plain_words reads the label and text of one message and tries, in order: an empty text,
// a weather report on any line, the readers by label (gate and runway events, link reports,
// ground station pings, weather report requests, position reports, cockpit terminal messages),
// the airline's company messages, and last a sentence that names the kind of message. Every
// reader below is pure: it reads only its arguments and the built-in airport and airline tables.
//
// Texts are read as the block decoder gives them (printable ASCII and line feeds), trimmed at
// both ends; positions count characters from 0.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/place.h"

namespace bw {

struct AcarsMessage;

struct AcarsWordsContext {
    std::optional<HomeLocation> home;            // the user's place, when set
    std::optional<std::string> session_airline;  // the airline the session knows for the plane
    std::int32_t utc_offset_minutes = 0;         // local time minus UTC, a multiple of 15

    bool operator==(const AcarsWordsContext&) const = default;
};

// A place a message reports, in degrees, south and west negative.
struct AcarsPosition {
    double latitude = 0.0;
    double longitude = 0.0;

    bool operator==(const AcarsPosition&) const = default;
};

struct AcarsPlainWords {
    std::optional<AcarsPosition> position;  // from a position report only
    std::string words;                      // never empty
    std::optional<std::int32_t> altitude;   // feet, from a position report only

    bool operator==(const AcarsPlainWords&) const = default;
};

// The message in plain words; never fails, the words are never empty.
AcarsPlainWords acars_plain_words(const AcarsMessage& message, const AcarsWordsContext& context);

// The airline's name from the message's flight designator, else the session's airline.
std::optional<std::string> message_airline(const AcarsMessage& message, const AcarsWordsContext& context);

// ---- Pieces several readers share ----

// Four upper-case letters 'A' to 'Z'.
bool is_airport_ident(std::string_view text);
// The airport's spoken name, else "airport {ident}".
std::string airport_words(std::string_view ident);
// "HHMM" or "HHMMSS" in UTC as the local 12-hour time, "3:05 PM"; none for anything else.
std::optional<std::string> acars_clock_text(std::string_view text, std::int32_t utc_offset_minutes);
// ", expected arrival 4:30 PM" from the first "/ETA HHMM" of the text, else empty.
std::string eta_text(std::string_view text, std::int32_t utc_offset_minutes);
// The names of the known airports whose idents stand alone in the text, each once, in order.
std::vector<std::string> airports_mentioned(std::string_view text);
// "; mentions Boston and New York", else empty.
std::string mentions_text(std::string_view text);
// "A", "A and B", "A, B and C".
std::string join_names_with_and(const std::vector<std::string>& items);
// "23 degrees Fahrenheit, -5 Celsius".
std::string temperature_text(std::int32_t celsius);
// "wind from the west at 17 miles per hour".
std::string wind_words(double direction_degrees, double knots);

// ---- Position reports ----

enum class CoordinateKind : std::uint8_t { Latitude, Longitude };

// "Position report: 12 miles northeast of you, 35,000 feet, {parts}", carrying the position and
// altitude given.
AcarsPlainWords position_report_words(std::optional<AcarsPosition> position, std::optional<std::int32_t> altitude,
                                      const std::vector<std::string>& parts, const AcarsWordsContext& context);
// "12 miles northeast of you", "right overhead", or without a home "40.71 north, 74.01 west".
std::string position_from_home_text(double latitude, double longitude, const std::optional<HomeLocation>& home);
// "N40123W073456" (spaces and commas allowed anywhere): degrees and minutes with tenths.
std::optional<AcarsPosition> parse_compact_position(std::string_view text);
// A free-form "N 40.5 W 73.25" or "N4030.5,W07315.0" anywhere in the text.
std::optional<AcarsPosition> find_position_in_text(std::string_view text);
// Decimal degrees ("40.5") or degrees and minutes ("4030.5"), by where the point stands.
std::optional<double> parse_coordinate_number(std::string_view number, CoordinateKind kind);
// `degree_digits` digits of degrees, then two of minutes and two of seconds.
std::optional<double> parse_dms_coordinate(std::string_view text, std::size_t degree_digits);
// A whole number of feet from 0 to 60,000.
std::optional<std::int32_t> parse_altitude_feet(std::string_view text);
// "M45C" is -45, "P05" 5: a sign letter, then one or two digits.
std::optional<std::int32_t> parse_signed_temperature(std::string_view text);

std::optional<AcarsPlainWords> read_position_44(std::string_view text, const AcarsWordsContext& context);
std::optional<AcarsPlainWords> read_position_15(std::string_view text, const AcarsWordsContext& context);
std::optional<AcarsPlainWords> read_position_16(std::string_view text, const AcarsWordsContext& context);
std::optional<AcarsPlainWords> read_position_21(std::string_view text, const AcarsWordsContext& context);
std::optional<AcarsPlainWords> read_position_22(std::string_view text, const AcarsWordsContext& context);
std::optional<AcarsPlainWords> read_position_32(std::string_view text, const AcarsWordsContext& context);
// A cockpit terminal's "POS..." report; the text starts at "POS".
std::optional<AcarsPlainWords> h1_position_report(std::string_view text, const AcarsWordsContext& context);

// ---- Weather reports ----

// The words of a line without "METAR" and "SPECI".
std::vector<std::string_view> metar_words(std::string_view line);
// "Weather report for Boston: wind from the west at 17 miles per hour, ..." from one line.
std::optional<AcarsPlainWords> weather_report_words(std::string_view line, const AcarsWordsContext& context);

// ---- Gate events, link reports, pings and weather report requests ----

// "Out of the gate", "Took off", "Landed" or "In at the gate", with where from and where to.
AcarsPlainWords gate_event_words(std::string_view label, std::string_view text);
// "Data link report: VHF data radio link lost at 2:30 PM, HF radio still working".
std::optional<AcarsPlainWords> data_link_report_words(std::string_view text, const AcarsWordsContext& context);
// "Ground station ping from the ARINC station at Atlanta", or "Ground station ping".
AcarsPlainWords ground_station_ping_words(std::string_view text);
// "Asks for the weather and runway report (ATIS) at Boston".
std::optional<AcarsPlainWords> atis_request_words(std::string_view text);
// "VHF data radio", "HF radio", "satellite", "VHF radio" for 2, H, S and V.
std::optional<std::string_view> link_name(char letter);
// The names of the link letters of the text, in order, repeats kept.
std::vector<std::string> link_names(std::string_view text);

// ---- Cockpit terminal and company messages ----

std::optional<AcarsPlainWords> progress_report_words(std::string_view body, std::int32_t utc_offset_minutes);
AcarsPlainWords cockpit_terminal_words(std::string_view text, const AcarsWordsContext& context);
AcarsPlainWords company_message_words(std::string_view text, const std::optional<std::string>& airline,
                                      const AcarsWordsContext& context);

}  // namespace bw
