#pragma once
// The plane logs: one plain-text file per plane in the "Plane logs" folder, where the planes
// window writes what each plane does while it is heard and the ACARS messages window writes the
// messages a plane sends or receives. Here are the record both windows keep, the names of the
// files and the search for a plane's file, the appends, the entries of both windows, and what the
// logs share with the rest of the planes code: the United States tail number (the N-number) of a
// 24-bit aircraft address and back, and the airline's name taken from a call sign.
//
// Log files are only ever appended to, one whole piece a call; nothing is held open between
// writes. Only the UI thread uses these.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/text.h"
#include "src/sky/acars_message.h"
#include "src/sky/plane.h"

namespace bw {

// What the planes-window log keeps of one plane it follows. Times are seconds on the clock of the
// plane table.
struct PlaneLogState {
    std::optional<double> last_heading;   // degrees, at the latest entry
    std::optional<double> closest_miles;  // the least distance from home seen so far
    std::string first_time_text;          // the clock time of the pass that made this state
    std::vector<std::string> pending;     // entries not yet written
    std::string flight_label;             // plane_flight_text of the plane as last seen
    std::optional<std::filesystem::path> file;
    std::optional<std::int32_t> last_altitude;  // feet, at the latest entry
    double first_heard = 0.0;
    double last_heard = 0.0;
    double last_entry = -std::numeric_limits<double>::infinity();
    bool started = false;  // the file's first line has been written
};

// Where the messages of one ACARS flight went: the file, and the tail number the latest of them
// that had one gave, so that the file can be found again after the planes window renamed it.
struct FlightFile {
    std::string tail;  // cleaned as the file choice cleans it: upper case, no leading dots
    std::filesystem::path file;
};

// The plane logs of one window.
struct PlaneLogs {
    explicit PlaneLogs(std::filesystem::path logs_folder);

    std::filesystem::path folder;
    std::optional<std::string> first_failure;  // the first since the owner last took it
    std::map<std::uint32_t, PlaneLogState> plane_states;
    std::map<std::string, FlightFile> flight_files;  // by the flight as sent, trimmed
};

// "Plane logs" beside the program; not made here.
std::filesystem::path plane_logs_folder();

// The address as six upper-case hex digits, zeros kept: "00ABCD".
std::string address_text(std::uint32_t address);

// "{airline}, {tail number}, {address}.txt", leaving out what isn't known: the airline without
// the nine characters file names can't hold, the US tail number of the address, "Unknown" when
// neither is there, and always the address in six upper-case hex digits.
std::string log_file_name(const std::optional<std::string>& airline, std::uint32_t address);

// The plane's existing file in the folder: the first whose name, in any case, is the address and
// ".txt" or ends with ", " and them. None when there is none or the folder can't be listed.
std::optional<std::filesystem::path> find_plane_log_file(const std::filesystem::path& folder, std::uint32_t address);

// Appends the text to the file in one write, making the folder first. The first failure is kept
// in first_failure as "A plane log couldn't be written: {}"; later ones are dropped.
void append_plane_log(PlaneLogs& logs, const std::filesystem::path& path, std::string_view text);

// One pass of the planes-window log over the planes the window lists now (closest first, possibly
// none): entries for the planes that are due one, files started, and the closing lines of the
// planes no longer listed.
void write_plane_log(PlaneLogs& logs, std::span<const Plane* const> planes, double home_latitude, double home_longitude,
                     double now, const ClockTexts& clock);

// Ends the log of one followed plane with its closing line: "{time}: {reason}. Heard for {}{}."
void plane_log_summary(PlaneLogs& logs, std::uint32_t address, double now, const ClockTexts& clock,
                       std::string_view reason);

// Ends the log of every followed plane with "Stopped listening".
void finish_plane_logs(PlaneLogs& logs, double now, const ClockTexts& clock);

// The followed addresses, in the map's order; and those of them not in the set.
std::vector<std::uint32_t> logged_addresses(const PlaneLogs& logs);
std::vector<std::uint32_t> logged_addresses_not_in(const PlaneLogs& logs, const std::set<std::uint32_t>& addresses);

// Appends every entry and CR LF CR LF after each to the text.
void append_log_entries(const std::vector<std::string>& entries, std::string& text);

// Writes an ACARS message with text into the log of its plane, chosen by its tail number, else by
// the file its flight went to, else the day's "Unknown, {date}.txt". A ping writes nothing.
void write_acars_log(PlaneLogs& logs, const AcarsMessage& message, std::string_view plain_words,
                     const ClockTexts& clock);

// A short name of the kind of an ACARS label: "ping", "position report", ... or "label {}".
std::string acars_label_kind(std::string_view label);
// The label as the texts show it: the block decoder keeps its two characters as they came, so a
// character outside printable ASCII is shown as ".".
std::string acars_label_text(std::string_view label);

// "N1" ... "N99999" for an address of the US civil block 0xA00001 to 0xADF7C7; none outside it.
std::optional<std::string> n_number_from_icao(std::uint32_t address);

// The letters that may follow a tail number's digits, by offset 0 to 600: none, then the 24
// single letters (no I or O) each followed by its 24 pairs ("A", "AA" ... "AZ", "B", ...).
std::string n_number_suffix(std::uint32_t offset);

// The address of a US tail number, trimmed and in any case ("n12345 " is N12345); none for text
// that n_number_from_icao never gives.
std::optional<std::uint32_t> icao_from_n_number(std::string_view text);

// The airline's name of a call sign made of a known three-letter code and a flight number:
// "UAL123" (trimmed) gives United Airlines; none otherwise.
std::optional<std::string> airline_name_of_call_sign(std::string_view call_sign);

}  // namespace bw
