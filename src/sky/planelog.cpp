/*
 * Keeps a plain-text log for each aircraft, fed by the planes listed overhead and by ACARS
 * messages, which meet in one folder where file names carry the address or the tail number. Each
 * pass of write_plane_log turns planes into pending entries in plane_states, picks a file once a
 * call sign has come or thirty seconds have passed, appends, then has plane_log_summary close and
 * forget the planes no longer listed. A plane still without a file lives only in memory until a
 * later pass or finish_plane_logs writes it. write_acars_log picks its file by tail number, or by
 * the tail remembered for the flight in flight_files. The tail number conversions are pure
 * arithmetic and undo each other, so a US tail in a message leads to the file named by address.
 */
#include "src/sky/planelog.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <utility>

#include "src/base/files.h"
#include "src/base/geo.h"
#include "src/base/system.h"
#include "src/base/unicode.h"
#include "src/sky/places.h"
#include "src/sky/texts.h"

namespace bw {

namespace {

// The US civil block, and how its 915,399 addresses are laid out below each leading digit: room
// for the 601 suffixes, then ten buckets of the next digit.
constexpr std::uint32_t us_block_start = 0xA00001;
// Nine leading digits of 101,711 addresses each make 915,399, so the last offset is one less.
constexpr std::uint32_t us_block_last_offset = 915'398;
// The sizes nest and must change together: 601 + 10 * 10,111 = 101,711, then 601 + 10 * 951 =
// 10,111, then 601 + 10 * 35 = 951.
constexpr std::uint32_t first_digit_size = 101'711;
constexpr std::uint32_t second_digit_size = 10'111;
constexpr std::uint32_t third_digit_size = 951;
// After four digits there is room for one more character only: nothing, one of 24 letters or one
// of 10 digits, 1 + 24 + 10 = 35.
constexpr std::uint32_t fourth_digit_size = 35;
// No suffix, or one of 24 letters alone or followed by one of 24 more: 1 + 24 * 25 = 601.
constexpr std::uint32_t suffix_room = 601;

constexpr std::string_view letters = "ABCDEFGHJKLMNPQRSTUVWXYZ";

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_capital(char c) {
    return c >= 'A' && c <= 'Z';
}

// None for I, O, digits and lower case, which is how icao_from_n_number rejects them; it passes
// text already in upper case.
std::optional<std::uint32_t> letter_index(char c) {
    const auto at = letters.find(c);
    if (at == std::string_view::npos) return std::nullopt;
    return static_cast<std::uint32_t>(at);
}

// Takes 0 to 9 only; a larger value would give a character past '9'.
char digit(std::uint32_t d) {
    return static_cast<char>('0' + d);
}

// Ends the entry's line and leaves a blank line before the next one.
constexpr std::string_view entry_end = "\r\n\r\n";
// A plane's log is written at least this often while it is heard, and its file is started this
// long after it was first listed when no call sign came.
constexpr double entry_every_seconds = 30.0;
// Measured from the latest entry, not from the pass before, so a slow climb still earns an entry
// once it adds up to 1,000 feet.
constexpr std::int32_t altitude_change_feet = 1000;
constexpr double heading_change_degrees = 45.0;
constexpr double knots_to_mph = 1.150779;
// plane_log_summary compares its reason with this text to choose the end of the time heard, so the
// wording also steers the code.
constexpr std::string_view dropped_off = "Dropped off";
constexpr std::string_view stopped_listening = "Stopped listening";

// The characters a Windows file name can't hold.
constexpr std::string_view not_in_file_names = "\\/:*?\"<>|";

// Changes a to z only. The bytes of a multi-byte UTF-8 character are outside that range, so file
// names in other scripts pass through whole.
char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

// Ignores case for ASCII letters only; any other byte must match exactly.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

// A file's name, or its stem (up to the last dot), as text; empty when it isn't valid text.
std::string name_text(const std::filesystem::path& name) {
    std::string text = path_to_utf8(name);
    // An empty name matches neither an address nor a tail, so such an entry is passed over in both
    // searches.
    if (!is_valid_utf8(text)) return {};
    return text;
}
std::string stem_text(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Undoes the joining in log_file_name: "United Airlines, N12345, A061D9" gives three pieces. There
// is at least one piece, even for an empty stem, so front() can be called on the result. The
// pieces point into the caller's text, which must outlive them.
std::vector<std::string_view> pieces_of(std::string_view stem) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const auto mark = stem.find(", ");
        pieces.push_back(stem.substr(0, mark));
        if (mark == std::string_view::npos) return pieces;
        stem.remove_prefix(mark + 2);
    }
}

// The names of the folder's entries in the listing's order, each with its path; entries that
// can't be read are skipped and a folder that can't be listed has none.
template <class Match>
std::optional<std::filesystem::path> first_entry(const std::filesystem::path& folder, Match match) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    // The search stops at the first match, so when several files fit, the folder's own listing
    // order decides.
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return std::nullopt;
        const std::filesystem::path& path = it->path();
        if (match(name_text(path.filename()))) return path;
    }
    return std::nullopt;
}

std::string speed_text(const Plane& plane) {
    if (!plane.speed) return {};
    return ", " + decimal_text(*plane.speed * knots_to_mph, 0) + " mph";
}

// The angle between two headings, 0 to 180 degrees.
double heading_change(double heading, double last) {
    // The remainder keeps the sign of the difference, hence the step below that brings it to 0 or
    // more. From 350 to 10 degrees: 10 - 350 = -340, plus 360 is 20, and the smaller of 20 and 340
    // is 20.
    double delta = std::fmod(heading - last, 360.0);
    if (delta < 0.0) delta += 360.0;
    return std::min(delta, 360.0 - delta);
}

// A plane's first pass is always due, because last_entry starts at minus infinity. Altitude and
// heading count only when both the plane and its latest entry have them, so a value that has just
// appeared doesn't make an entry due by itself.
bool entry_due(const PlaneLogState& state, const Plane& plane, double now) {
    if (now - state.last_entry >= entry_every_seconds) return true;
    // The subtraction is done in 64 bits because the difference of two 32-bit altitudes may not
    // fit in 32.
    if (plane.altitude && state.last_altitude &&
        std::abs(std::int64_t{*plane.altitude} - *state.last_altitude) >= altitude_change_feet)
        return true;
    return plane.heading && state.last_heading &&
           heading_change(*plane.heading, *state.last_heading) >= heading_change_degrees;
}

// Opens a section of the file with the time the plane was first listed, though the flight label is
// the latest one, which may have come later.
std::string first_line(const ClockTexts& clock, const PlaneLogState& state) {
    return clock.date + ", " + state.first_time_text + ": " + state.flight_label;
}

// A file named with "Unknown", with a tail number first, or with no parts at all is renamed once
// the plane's airline is known; a name the user or an airline already gave stays.
bool takes_airline_name(const std::filesystem::path& existing) {
    // Kept in a variable of its own because the pieces below point into it.
    const std::string stem = stem_text(name_text(existing.filename()));
    const auto pieces = pieces_of(stem);
    const std::string_view first = pieces.front();
    if (first == "Unknown") return true;
    if (first.size() >= 2 && first[0] == 'N' && first[1] >= '0' && first[1] <= '9') return true;
    return pieces.size() == 1;
}

// The file a plane's log starts in: its existing file, under the new name when the airline is now
// known and the old name lacks one. A move never replaces another file: when the new name is
// taken, or the move fails, the plane goes on in its old file.
std::filesystem::path start_file(const PlaneLogs& logs, const std::optional<std::string>& airline,
                                 std::uint32_t address) {
    // With no airline this name begins with the tail number or "Unknown", the very forms
    // takes_airline_name accepts, so a later call with an airline can improve it.
    const std::filesystem::path wanted = logs.folder / path_from_utf8(log_file_name(airline, address));
    const auto existing = find_plane_log_file(logs.folder, address);
    if (!existing) return wanted;
    // Without an airline the existing name stays even when it differs from the wanted one, so a
    // name with more in it isn't lost.
    if (!airline || *existing == wanted || !takes_airline_name(*existing)) return *existing;
    if (!rename_without_replacing(*existing, wanted)) return *existing;
    return wanted;
}

// "less than a minute", "1 minute", "12 minutes", rounding a half up.
std::string time_heard_text(double seconds) {
    const double m = std::round(seconds / 60.0);
    // Written as a negated test so that a value that isn't a number also lands here. 29 seconds
    // rounds to 0 and stops here, 30 seconds rounds to 1, and 90 seconds is 1.5, which rounds to
    // "2 minutes".
    if (!(m >= 0.5)) return "less than a minute";
    if (m < 1.5) return "1 minute";
    return decimal_text(m, 0) + " minutes";
}

// Empty when the plane never gave a position, so the closing line then says nothing of distance.
std::string closeness_text(const std::optional<double>& closest) {
    if (!closest) return {};
    if (*closest < 0.5) return ", came right overhead";
    return ", came as close as " + whole_miles_text(*closest);
}

// Windows opens a device, not a file, for these names, with any extension.
bool device_name(std::string_view name) {
    // Compared without an extension, since the caller adds ".txt" only afterwards and that
    // wouldn't keep Windows from opening the device.
    const std::string upper = ascii_upper(name);
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL"})
        if (upper == device) return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
           upper[3] <= '9';
}

// One file a day takes the messages that can't be tied to a plane.
std::filesystem::path unknown_day_file(const PlaneLogs& logs, const ClockTexts& clock) {
    return logs.folder / path_from_utf8("Unknown, " + clock.date + ".txt");
}

// The tail of a message as the file choice compares it: trimmed, leading dots gone, upper case.
std::string cleaned_message_tail(std::string_view tail) {
    // Upper case makes the tail stored for a flight the same however it was sent, and the dots go
    // because some tails are padded in front: ".N12345" becomes "N12345".
    std::string_view t = trim_white_space(tail);
    while (t.starts_with('.')) t.remove_prefix(1);
    return ascii_upper(t);
}

// The file of a tail number: the US plane's file found by its address, else the file with the
// tail as one of its name's parts, else one named with the tail. A tail with nothing a file name
// can hold, or that names a device, goes to the day's unknown file.
std::filesystem::path tail_file(const PlaneLogs& logs, const std::string& tail, const ClockTexts& clock) {
    // A US tail is turned into its address first, so the file is found even when its name shows
    // only the address, and a new file gets the name the planes log would look for.
    if (const auto address = icao_from_n_number(tail)) {
        if (auto found = find_plane_log_file(logs.folder, *address)) return *found;
        return logs.folder / path_from_utf8(log_file_name(std::nullopt, *address));
    }
    // Keeps ASCII letters, digits and hyphens only, so the tail can't bring a path separator or
    // another character Windows refuses into the file name.
    std::string cleaned;
    for (const char c : tail)
        if (is_digit(c) || is_capital(c) || (c >= 'a' && c <= 'z') || c == '-') cleaned.push_back(c);
    if (cleaned.empty() || device_name(cleaned)) return unknown_day_file(logs, clock);
    const auto found = first_entry(logs.folder, [&](const std::string& name) {
        // A whole piece must match, not a part of one, so a short tail doesn't pick the file of a
        // longer one that contains it.
        const std::string stem = stem_text(name);
        for (const std::string_view piece : pieces_of(stem))
            if (same_ignoring_case(piece, cleaned)) return true;
        return false;
    });
    if (found) return *found;
    return logs.folder / path_from_utf8(cleaned + ".txt");
}

// CR LF and lone CRs made LF, trimmed, then every LF written CR LF.
std::string as_sent_text(std::string_view text) {
    // Going through plain LF first lets every kind of line end be trimmed and written alike:
    // "A\r\n\rB" becomes "A\n\nB" here and "A\r\n\r\nB" at the end.
    std::string lf;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lf.push_back('\n');
            // Steps over the LF of a CR LF pair, which would otherwise count as a second line end.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            lf.push_back(text[i]);
        }
    }
    std::string out;
    for (const char c : trim_white_space(lf)) {
        if (c == '\n')
            out += "\r\n";
        else
            out.push_back(c);
    }
    return out;
}

}  // namespace

// Six digits is the least width, not the most: an address with a value in its top byte comes out
// longer, 0x01ABCDEF as "1ABCDEF". The buffer has room for all eight digits and the ending zero.
std::string address_text(std::uint32_t address) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%06X", static_cast<unsigned>(address));
    return buffer;
}

PlaneLogs::PlaneLogs(std::filesystem::path logs_folder) : folder(std::move(logs_folder)) {}

std::filesystem::path plane_logs_folder() {
    return program_folder() / "Plane logs";
}

// The order of the parts matters to other code: takes_airline_name judges a name by its first
// part, and find_plane_log_file looks for the address in the last.
std::string log_file_name(const std::optional<std::string>& airline, std::uint32_t address) {
    std::vector<std::string> parts;
    if (airline) {
        std::string name;
        for (const char c : *airline)
            if (not_in_file_names.find(c) == std::string_view::npos) name.push_back(c);
        parts.push_back(std::move(name));
    }
    // "Unknown" stands in only when there is neither a tail number nor an airline, so a foreign
    // plane of a known airline gets the airline and address alone.
    if (auto tail = n_number_from_icao(address))
        parts.push_back(std::move(*tail));
    else if (parts.empty())
        parts.emplace_back("Unknown");
    parts.push_back(address_text(address));
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += ", ";
        out += parts[i];
    }
    return out + ".txt";
}

std::optional<std::filesystem::path> find_plane_log_file(const std::filesystem::path& folder, std::uint32_t address) {
    // The address must be the whole name or follow a comma and a space. Without that, the search
    // for A00001 would also take a file ending in 1A00001, the same digits with a value in the top
    // byte.
    const std::string ending = address_text(address) + ".TXT";
    const std::string after_comma = ", " + ending;
    return first_entry(folder, [&](const std::string& name) {
        const std::string upper = ascii_upper(name);
        return upper == ending || upper.ends_with(after_comma);
    });
}

void append_plane_log(PlaneLogs& logs, const std::filesystem::path& path, std::string_view text) {
    std::error_code ec;
    // Done at every write, so the folder may be removed while the program runs; a folder that
    // already exists is no error.
    std::filesystem::create_directories(logs.folder, ec);
    Status written = ec ? failure(ec.message()) : append_file_bytes(path, text);
    // Keeps the first message until the owner clears it, so a run of failures gives one report
    // rather than one for each plane and pass.
    if (!written && !logs.first_failure) logs.first_failure = "A plane log couldn't be written: " + written.error();
}

void append_log_entries(const std::vector<std::string>& entries, std::string& text) {
    for (const auto& entry : entries) {
        text += entry;
        text += entry_end;
    }
}

void write_plane_log(PlaneLogs& logs, std::span<const Plane* const> planes, double home_latitude, double home_longitude,
                     double now, const ClockTexts& clock) {
    // Gathers this pass's addresses, so that the loop at the end can tell which followed planes
    // have gone.
    std::set<std::uint32_t> listed;
    for (const Plane* plane : planes) {
        listed.insert(plane->address);
        // Adds a state only for an address not yet followed; otherwise it hands back the one from
        // earlier passes unchanged.
        auto [at, made] = logs.plane_states.try_emplace(plane->address);
        PlaneLogState& state = at->second;
        if (made) {
            state.first_time_text = clock.time;
            // Counts from the first pass that lists the plane, not from the plane's own
            // first_heard, so the time heard covers only the time this log followed it.
            state.first_heard = state.last_heard = now;
        }
        if (plane->position) {
            const double d = distance_and_bearing(home_latitude, home_longitude, plane->position->latitude,
                                                  plane->position->longitude)
                                 .miles;
            if (!state.closest_miles)
                state.closest_miles = d;
            else if (d < *state.closest_miles)
                state.closest_miles = d;
        }
        // Refreshed at every pass, so a call sign that comes before the file is started still gets
        // into its first line.
        state.flight_label = plane_flight_text(*plane);
        // Held between first_heard and now, so the time heard can't be negative: a plane last
        // heard at 95 and first listed at 100 counts as heard at 100.
        state.last_heard = std::min(now, std::max(state.first_heard, plane->last_heard));

        if (entry_due(state, *plane, now)) {
            state.pending.push_back(clock.time + ": " + plane_state_text(*plane, home_latitude, home_longitude) +
                                    speed_text(*plane));
            // These three are the baseline entry_due compares with, so they change only when an
            // entry is made. A missing altitude or heading is stored as missing too.
            state.last_entry = now;
            state.last_altitude = plane->altitude;
            state.last_heading = plane->heading;
        }

        if (!state.started) {
            // Waits for a call sign so that the file can be named after the airline from the
            // start. Entries made meanwhile stay in pending: with a first pass at 100 and no call
            // sign, the file is started by the first pass at 130 or later.
            if (!plane->call_sign && now - state.first_heard < entry_every_seconds) continue;
            // Set together with state.file, so the branch below can rely on there being a file.
            state.started = true;
            const auto airline =
                plane->call_sign ? airline_name_of_call_sign(*plane->call_sign) : std::optional<std::string>();
            state.file = start_file(logs, airline, plane->address);
            std::string text = first_line(clock, state);
            text += entry_end;
            // The exchange empties pending as it hands the entries over, so they can't be written
            // twice; the first line and all waiting entries go out in one append.
            append_log_entries(std::exchange(state.pending, {}), text);
            append_plane_log(logs, *state.file, text);
        } else if (!state.pending.empty()) {
            std::string text;
            append_log_entries(std::exchange(state.pending, {}), text);
            append_plane_log(logs, *state.file, text);
        }
    }
    // Works from a list of addresses made beforehand, since plane_log_summary erases from the map
    // and that would upset a loop running over it.
    for (const std::uint32_t address : logged_addresses_not_in(logs, listed))
        plane_log_summary(logs, address, now, clock, dropped_off);
}

void plane_log_summary(PlaneLogs& logs, std::uint32_t address, double now, const ClockTexts& clock,
                       std::string_view reason) {
    const auto at = logs.plane_states.find(address);
    // An address that isn't followed is ignored, so a second call for the same plane writes
    // nothing.
    if (at == logs.plane_states.end()) return;
    // Taken out before anything is written: if the plane is heard again it gets a new state and a
    // new first line, in the same file when that can be found.
    const PlaneLogState state = std::move(at->second);
    logs.plane_states.erase(at);

    std::filesystem::path path;
    std::string text;
    if (state.file) {
        path = *state.file;
    } else {
        // The plane went before its file was started. It had no call sign in any pass, since one
        // would have started the file, so there is no airline to name it by, and the first line
        // must still be written here.
        const auto found = find_plane_log_file(logs.folder, address);
        path = found ? *found : logs.folder / path_from_utf8(log_file_name(std::nullopt, address));
        text = first_line(clock, state);
        text += entry_end;
    }
    append_log_entries(state.pending, text);
    // A plane drops off the list some time after its last message, and that silence isn't counted.
    // First heard at 0, last heard at 600 and dropped at 660, it was heard for 10 minutes, not 11;
    // when listening stops, the time runs up to now.
    const double end = reason == dropped_off ? state.last_heard : now;
    text += clock.time + ": " + std::string(reason) + ". Heard for " + time_heard_text(end - state.first_heard) +
            closeness_text(state.closest_miles) + ".";
    text += entry_end;
    append_plane_log(logs, path, text);
}

void finish_plane_logs(PlaneLogs& logs, double now, const ClockTexts& clock) {
    // The addresses are copied first because each summary erases its plane. No plane is followed
    // afterwards, so calling this again writes nothing.
    for (const std::uint32_t address : logged_addresses(logs))
        plane_log_summary(logs, address, now, clock, stopped_listening);
}

// Returns a copy, so callers may erase planes while they go through it.
std::vector<std::uint32_t> logged_addresses(const PlaneLogs& logs) {
    std::vector<std::uint32_t> out;
    for (const auto& [address, state] : logs.plane_states) out.push_back(address);
    return out;
}

std::vector<std::uint32_t> logged_addresses_not_in(const PlaneLogs& logs, const std::set<std::uint32_t>& addresses) {
    std::vector<std::uint32_t> out;
    for (const auto& [address, state] : logs.plane_states)
        if (!addresses.contains(address)) out.push_back(address);
    return out;
}

void write_acars_log(PlaneLogs& logs, const AcarsMessage& message, std::string_view plain_words,
                     const ClockTexts& clock) {
    // Tested on the trimmed text, so a message of white space or line ends alone also writes
    // nothing.
    if (trim_white_space(message.text).empty()) return;
    const std::string tail = cleaned_message_tail(message.tail);
    const std::string flight(trim_white_space(message.flight));

    std::filesystem::path file;
    // The message's own tail comes first and is remembered for its flight, so later messages of
    // the flight without a tail go to the same plane. With neither a tail nor a flight seen
    // before, the message goes to the day's unknown file; an empty flight is neither stored nor
    // looked up, as it would tie unrelated planes together.
    if (!tail.empty()) {
        file = tail_file(logs, tail, clock);
        if (!flight.empty()) logs.flight_files[flight] = FlightFile{tail, file};
    } else if (const auto known = flight.empty() ? logs.flight_files.end() : logs.flight_files.find(flight);
               known != logs.flight_files.end()) {
        // The file is chosen again from the flight's tail number: the planes window may have
        // given it a new name since.
        known->second.file = tail_file(logs, known->second.tail, clock);
        file = known->second.file;
    } else {
        file = unknown_day_file(logs, clock);
    }

    std::string entry =
        clock.date + ", " + clock.time + ": ACARS " + (message.from_plane ? "from the plane" : "to the plane");
    if (!message.flight.empty()) entry += ", flight " + message.flight;
    // A label without a name of its own appears twice, as in "label B9 (B9)", since the kind then
    // falls back on the label.
    entry += ", " + acars_label_kind(message.label) + " (" + acars_label_text(message.label) + "):\r\n";
    entry += "In plain words: " + std::string(plain_words) + "\r\n";
    entry += "As sent: " + as_sent_text(message.text);
    entry += entry_end;
    append_plane_log(logs, file, entry);
}

std::string acars_label_kind(std::string_view label) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kinds{{
        {"_d", "ping"},
        {"Q0", "ping"},
        {"SQ", "ground station ping"},
        {"H1", "message to or from the terminal"},
        {"44", "position report"},
        {"4J", "position and weather"},
        {"40", "free text from the ground"},
        {":;", "radio frequency change"},
        {"MA", "media advisory"},
    }};
    // Compares the label as it came, before unprintable characters become dots, so a damaged label
    // can't pass for a known one.
    for (const auto& [code, kind] : kinds)
        if (code == label) return std::string(kind);
    return "label " + acars_label_text(label);
}

std::string acars_label_text(std::string_view label) {
    std::string shown(label);
    // Bytes of 0x80 and above become dots whether char is signed or not: as negative values they
    // fall under the first test, as large ones under the second.
    for (char& c : shown)
        if (c < 0x20 || c > 0x7E) c = '.';
    return shown;
}

std::string n_number_suffix(std::uint32_t offset) {
    // Offset 0 is the bare number; an offset past the last pair also gives an empty text.
    if (offset == 0 || offset >= suffix_room) return {};
    // Each first letter owns 25 offsets: itself, then its 24 pairs. Offset 1 gives b = 0 and "A",
    // 25 gives b = 24 and "AZ", 26 gives b = 25 and "B", and 600 gives "ZZ".
    const std::uint32_t b = offset - 1;
    std::string out(1, letters[b / 25]);
    if (const std::uint32_t k = b % 25; k > 0) out += letters[k - 1];
    return out;
}

std::optional<std::string> n_number_from_icao(std::uint32_t address) {
    // The wrapped value is far above the last offset, so the single test below rejects addresses
    // on both sides of the block.
    const std::uint32_t o = address - us_block_start;  // wraps for addresses below the block
    if (o > us_block_last_offset) return std::nullopt;
    std::string out = "N";
    // One is added because a tail number never starts with 0: offsets 0 to 101,710 begin with 1.
    out += digit(o / first_digit_size + 1);
    std::uint32_t r = o % first_digit_size;
    // Each round either ends the number with its letters or takes one more digit. 0xA061D9 has
    // offset 25,048: less 601 it is 24,447, giving digit 2 and remainder 4,225; less 601 that is
    // 3,624, giving 3 and remainder 771.
    for (const std::uint32_t size : {second_digit_size, third_digit_size}) {
        if (r < suffix_room) return out + n_number_suffix(r);
        const std::uint32_t i = r - suffix_room;
        out += digit(i / size);
        r = i % size;
    }
    // The fourth digit is taken outside the loop because what follows it is a bucket of 35, not
    // one with 601 suffixes. Going on from 771: less 601 it is 170, giving digit 4 and k = 30,
    // which is the last digit 5, so N12345.
    if (r < suffix_room) return out + n_number_suffix(r);
    const std::uint32_t i = r - suffix_room;
    out += digit(i / fourth_digit_size);
    const std::uint32_t k = i % fourth_digit_size;
    // k = 0 adds nothing, 1 to 24 add a letter, and 25 to 34 add a digit 0 to 9.
    if (k >= 1 && k <= 24) out += letters[k - 1];
    if (k >= 25) out += digit(k - 25);
    return out;
}

std::optional<std::uint32_t> icao_from_n_number(std::string_view text) {
    const std::string t = ascii_upper(trim_white_space(text));
    // At least one digit from 1 to 9 must follow the N; this also guards the reads of the first
    // two characters.
    if (t.size() < 2 || t[0] != 'N' || t[1] < '1' || t[1] > '9') return std::nullopt;
    // Runs the sums of n_number_from_icao backwards. N12345 adds 0, then 2 * 10,111 + 601, 3 * 951
    // + 601 and 4 * 35 + 601, which makes 25,018; the last 5 adds 25 + 5, for offset 25,048 and
    // address 0xA061D9.
    std::uint32_t o = static_cast<std::uint32_t>(t[1] - '1') * first_digit_size;
    std::size_t at = 2;
    for (const std::uint32_t size : {second_digit_size, third_digit_size, fourth_digit_size}) {
        if (at >= t.size() || !is_digit(t[at])) break;
        // The 601 steps over the suffixes of the shorter number, which come before its longer
        // forms.
        o += static_cast<std::uint32_t>(t[at] - '0') * size + suffix_room;
        ++at;
    }
    // Only digits so far, at most four, so the offset already stands for the bare number.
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
    // The reverse of n_number_suffix: N1AB adds 1 for the A and then 1 + 1 for the B, offset 3.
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
    // A digit must come right after the three capitals, so a tail number used as a call sign, such
    // as N123AB, isn't taken for an airline's. Lower case is refused as well.
    if (sign.size() < 4 || !is_capital(sign[0]) || !is_capital(sign[1]) || !is_capital(sign[2]) || !is_digit(sign[3]))
        return std::nullopt;
    const auto airline = airline_by_code(sign.substr(0, 3));
    if (!airline) return std::nullopt;
    // Copied out of the table, so the result stays good after other tables are put in place.
    return std::string(airline->name);
}

}  // namespace bw
