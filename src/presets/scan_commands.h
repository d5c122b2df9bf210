#pragma once
// The main window's scan commands as plain decisions over the scan records: which channels a
// scan of the band, of chosen banks, of an airport or of a range goes through and where it
// starts, the command for the radio thread and the sentence to say, the skip list, what the
// main window makes of the radio's scan stops (the frequency it takes over, the status words and
// the sentence), the Last heard list, and the checks and sentences of the scan settings. The
// window side (`scan_ui`) reads the App, calls these with the records borrowed for the call only
// and carries out the plan they give back.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/base/clock.h"
#include "src/listening/radio/messages.h"
#include "src/presets/bands.h"
#include "src/presets/presets.h"
#include "src/presets/presets/saves.h"
#include "src/presets/ranges.h"

namespace bw {

// What a scan started from the main window goes through; 4 is not used.
enum class ScanKind : std::uint8_t {
    NearestAirport = 0,
    NearestToweredAirport = 1,
    Band = 2,
    Banks = 3,
    Range = 5,
};

// One channel of a list scan; band channels have no label.
struct ScanChannel {
    std::optional<Band> band;
    std::uint32_t frequency = 0;  // Hz
    Mode mode = Mode::Am;
    std::string label;

    bool operator==(const ScanChannel&) const = default;
};

// The running scan.
struct ScanState {
    std::vector<ScanChannel> channels;  // in scan order; empty while finding signals in a range
    std::string description;            // a banks scan: the chosen banks' label
    std::optional<ScanRange> range;
    std::optional<std::string> band_name;  // a band scan: the band table's name
    std::uint8_t direction = 1;            // 1 up, 0 down
    bool finding_signals = false;          // the whole range is searched at once
    ScanKind kind = ScanKind::Band;

    bool operator==(const ScanState&) const = default;
};

// The banks a banks scan goes through, by index, and how they are named when spoken.
struct ChosenBanks {
    std::vector<std::size_t> banks;
    std::string label;

    bool operator==(const ChosenBanks&) const = default;
};

// One frequency a scan stopped on.
struct LastHeard {
    std::optional<Band> band;
    std::string label;
    std::string time;  // "12:07 AM"
    std::uint32_t frequency = 0;
    Mode mode = Mode::Am;

    bool operator==(const LastHeard&) const = default;
};

inline constexpr std::size_t last_heard_limit = 20;
// What a scan uses while the user leaves the level to the program.
inline constexpr std::uint32_t automatic_scan_level = 6;
inline constexpr std::uint32_t highest_scan_level = 40;
inline constexpr std::uint32_t longest_scan_pause = 60;  // seconds
inline constexpr std::uint32_t default_scan_pause = 5;

// One voice channel of the nearest airport, and the airport as a scan names it.
struct AirportChannel {
    std::string name;
    std::uint32_t frequency = 0;
};
struct AirportScanChoice {
    std::string description;  // name, city, distance and direction
    std::vector<AirportChannel> channels;
};

// The App's scan records; only the UI thread touches them.
struct ScanFields {
    std::optional<ScanState> scan_state;
    // The scan a mode change took out of `scan_state`, so that the stop which follows can still
    // be named.
    std::optional<ScanState> set_aside_scan;
    std::optional<ScanRange> last_scanned_range;
    std::string airport_scan_text;
    ChosenBanks chosen_banks;
    bool new_bank_choice = false;             // the banks were just chosen
    std::vector<std::uint32_t> skip_list;     // Hz, each once, in the order added
    std::optional<std::uint32_t> scan_level;  // 1-40; none: the program picks
    std::uint32_t scan_pause = default_scan_pause;
    // Set by the first scan of a run with the level left to the program; the next stop on a
    // signal clears the pending one and names the level it used.
    bool level_hint_given = false;
    bool level_hint_pending = false;
    std::vector<LastHeard> last_heard;  // newest first, at most 20, one per frequency
    bool media_keys_on = false;         // only while the three hot keys are registered
};

// A frequency a scan stopped on or left the radio at, for the main window to make its own: the
// band (the radio's current band from then on, none outside every band) and the mode.
struct ScanTakeOver {
    std::uint32_t frequency = 0;
    Mode mode = Mode::Am;
    std::optional<Band> band;

    bool operator==(const ScanTakeOver&) const = default;
};

// What a command leaves the main window to do, in this order.
struct ScanPlan {
    std::optional<RadioCommand> command;
    std::optional<Mode> new_mode;       // a range's mode becomes the current one (the command carries it)
    std::optional<std::string> status;  // set_status
    bool refresh_status = false;
    bool save_settings = false;
    std::vector<std::string> sentences;  // announced in order
    // Then start_scan again with this direction (1 up) and kind.
    std::optional<std::pair<std::uint8_t, ScanKind>> restart;
};

// ---- The radio check and the texts of a running scan ----

// The status words say the radio waits for its stick: "starting", "radio not found", "radio
// disconnected", the two driver phrases, or words ending " is busy" or " unplugged".
bool stick_state_words(std::string_view status);
// Why the radio can't scan now, or none.
std::optional<std::string> radio_check(bool radio_running, std::string_view status);
// The status words of the scan: "scanning up the FRS band", "finding signals in 2 meters" ...
std::string describe_scan(const ScanState& scan);
// The tray's words: a band scan is "scanning {band}", any other as the status words.
std::string scan_tray_text(const ScanState& scan);
// Empties the running scan and the one set aside; nothing goes to the radio.
void forget_scan(ScanFields& fields);
// A mode change: the running scan (or none) becomes the one set aside, and the last scanned range
// is forgotten.
void set_scan_aside(ScanFields& fields);

// ---- Channel lists ----

std::vector<ScanChannel> band_scan_channels(Band band, Mode mode);
// The presets of the banks in their order, each frequency once (the first preset met keeps it),
// labelled as presets are; an index past the last bank is left out.
std::vector<ScanChannel> bank_scan_channels(const Presets& presets, std::span<const std::size_t> banks);
// AM, each in the first band that holds it, "{name}, {MHz} MHz".
std::vector<ScanChannel> airport_scan_channels(std::span<const AirportChannel> channels);
// The range's steps in its mode, each in the first band that holds it, "{range}, {MHz} MHz".
std::vector<ScanChannel> range_scan_channels(const ScanRange& range);
// The channels whose frequency is not on the skip list (exact Hz).
std::vector<ScanChannel> without_skipped(std::vector<ScanChannel> channels, std::span<const std::uint32_t> skip_list);

// ---- The commands ----

// A list scan of the band, the chosen banks or the airport, once the radio check has passed.
// `airport` is the nearest airport's choice for the airport kinds (none: it has said why not).
ScanPlan start_list_scan(ScanFields& fields, const TunedStation& tuned, bool up, ScanKind kind, const Presets& presets,
                         const std::optional<AirportScanChoice>& airport);
// The range of the running scan, which a range kind scans again.
std::optional<ScanRange> running_scan_range(const ScanFields& fields);
// A range scan once the radio check has passed: finding signals when one tuning sees the range,
// else step by step. It starts inside when `from_current` and the tuned frequency is in the range.
ScanPlan start_range_scan(ScanFields& fields, const ScanRange& range, bool up, bool from_current, std::uint32_t tuned,
                          Mode current_mode, bool quiet);
// The running scan turned up or down, once the radio check has passed.
ScanPlan turn_scan(ScanFields& fields, bool up);
// With no scan running: the last scanned range when it holds the tuned frequency.
std::optional<ScanRange> range_to_rescan(const ScanFields& fields, std::uint32_t tuned);
// StopScan while a scan runs (the radio's stop report ends it), else "Not scanning.".
ScanPlan stop_scan_plan(const ScanFields& fields);
// The tuned frequency on or off the skip list; a running scan is started again without it.
ScanPlan toggle_skip_plan(ScanFields& fields, std::uint32_t tuned, std::optional<Band> band);

// The running range scan and whether it finds signals, while the status words still show it.
std::optional<std::pair<ScanRange, bool>> current_scan_range(const ScanFields& fields, std::string_view status);
inline constexpr std::string_view scan_not_stopped_text = "The scan hasn't stopped on a signal yet.";
// After the radio stops or leaves a range scan: the tuned frequency back inside the range in its
// mode, when it isn't.
std::optional<ScanTakeOver> keep_in_scan_range(const ScanFields& fields, std::uint32_t tuned, Mode mode);
// A frequency in the first band in table order that holds it.
ScanTakeOver take_over_in_first_band(std::uint32_t hz, Mode mode);

// ---- The stops and the Last heard list ----

// What a list-scan stop makes of its channel: the sentence's label and the entry.
struct ScanStop {
    std::string text;
    LastHeard entry;
    ScanTakeOver take_over;
};
// The label given, else the station the radio is then on ("FRS channel 1, 462.5625 MHz").
ScanStop note_scan_stop(std::uint32_t hz, Mode mode, std::optional<Band> band, std::string_view label,
                        const LocalTime& now);
// The channel of the running list scan at the index; none when there is no scan or no such channel.
std::optional<ScanStop> scan_stopped_at(const ScanFields& fields, std::uint64_t index, const LocalTime& now);
// Entries of the frequency out, the entry in front, at most 20 kept.
void add_last_heard(std::vector<LastHeard>& list, LastHeard entry);
// "{label}, {time}", newest first.
std::vector<std::string> last_heard_rows(std::span<const LastHeard> list);
// The squelch code heard on the newest entry's frequency goes into its label.
void note_squelch_code(std::vector<LastHeard>& list, std::uint32_t tuned, std::string_view code_text);

inline constexpr std::string_view nothing_heard_text =
    "Nothing heard yet. Each frequency a scan stops on goes in this list.";
inline constexpr std::string_view waiting_for_stick_text =
    "The radio is waiting for its stick. It can scan once it's playing.";

// What the main window does with one of the radio's scan events, in this order.
struct ScanEventOutcome {
    bool scan_event = false;  // false: not a scan event, nothing to do here
    std::optional<ScanTakeOver> take_over;
    std::optional<std::string> status;
    bool refresh_status = false;
    std::optional<std::string> sentence;
};
// `mode_name` is the spoken name of the current mode, for a stop that a mode change caused.
ScanEventOutcome handle_scan_event(const RadioEvent& event, ScanFields& fields, Mode current_mode,
                                   std::string_view mode_name, const LocalTime& now);

// ---- Scan settings and the media keys ----

struct ScanSettingsEntry {
    std::optional<std::uint32_t> level;  // none: the program picks
    std::uint32_t pause = default_scan_pause;
    bool operator==(const ScanSettingsEntry&) const = default;
};
struct ScanSettingsError {
    enum class Field : std::uint8_t { Level, Pause };
    Field field;
    std::string message;
    bool operator==(const ScanSettingsError&) const = default;
};
// The two boxes' texts as typed; the level is checked first, and only its error is reported.
std::expected<ScanSettingsEntry, ScanSettingsError> check_scan_settings(std::string_view level_text,
                                                                        std::string_view pause_text);
std::string scan_settings_saved_text(const ScanSettingsEntry& entry);
std::string scan_level_label_text();
inline constexpr std::string_view scan_pause_label_text = "&Pause after the signal goes quiet, in seconds:";

inline constexpr std::string_view media_keys_off_text = "Media keys off: they go to your other programs again.";
inline constexpr std::string_view media_keys_on_text =
    "Media keys on: Next Track scans up, Previous Track scans down, Play/Pause mutes, from any window.";
inline constexpr std::string_view media_keys_held_text =
    "Another program is holding the media keys, so they can't scan. Close it and try again.";

}  // namespace bw
