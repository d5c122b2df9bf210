/*
 * Turns scan commands and the radio's scan events into changes to the shared `ScanFields` and a
 * returned plan or outcome; the radio command itself is handed back to the caller, not sent here.
 * The start functions build a channel list or a range search, drop skipped frequencies, and
 * replace `scan_state` only once there is something to scan. List events name a channel by its
 * index in `scan_state->channels`, so that list and the tunings sent to the radio must match entry
 * for entry. A scan set aside by `set_scan_aside` is kept until its stopped event arrives, which
 * still needs its channels or range to describe the stop.
 */
#include "src/presets/scan_commands.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <type_traits>
#include <variant>

#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/listening/scan.h"
#include "src/presets/presets/texts.h"

namespace bw {
namespace {

constexpr std::string_view radio_not_playing_text = "The radio has to be playing to scan. Ctrl+Space starts it.";

bool on_list(std::span<const std::uint32_t> list, std::uint32_t hz) {
    return std::find(list.begin(), list.end(), hz) != list.end();
}

// Keeps order and length: the radio reports a stop as an index into this list, and
// `scan_stopped_at` uses the same index in the `ScanChannel` list it was made from.
std::vector<ChannelTuning> tunings_of(std::span<const ScanChannel> channels) {
    std::vector<ChannelTuning> tunings;
    tunings.reserve(channels.size());
    for (const ScanChannel& c : channels) tunings.push_back(ChannelTuning{c.frequency, c.mode});
    return tunings;
}

// An unset level means the automatic one. Both kinds of scan and the sentence about the automatic
// level read it through here, so they name the same number for the same settings.
std::uint32_t level_to_send(const ScanFields& fields) {
    return fields.scan_level.value_or(automatic_scan_level);
}

Duration pause_to_send(const ScanFields& fields) {
    return std::chrono::seconds(fields.scan_pause);
}

// The first scan of a run with the level left to the program owes the user a word about it.
void mark_level_hint(ScanFields& fields) {
    // Two flags are needed because the word is owed at the start of a scan but said at its first
    // stop: "given" keeps later scans from owing it again, "pending" lasts until `stop_sentence`
    // takes it.
    if (fields.scan_level || fields.level_hint_given) return;
    fields.level_hint_given = true;
    fields.level_hint_pending = true;
}

// The tuned station as the main window names it: "FRS channel 1, 462.5625 MHz", "123.4 MHz".
std::string station_words(std::uint32_t hz, std::optional<Band> band) {
    // An empty channel text means the frequency has no channel name to put in front, so the
    // frequency stands alone without a leading comma.
    const std::string channel = channel_text(hz, band);
    const std::string frequency = frequency_text(hz, band);
    return channel.empty() ? frequency : channel + ", " + frequency;
}

std::string mhz_label(std::string_view name, std::uint32_t hz) {
    return std::string(name) + ", " + mhz_text(hz) + " MHz";
}

// The label of a stop on a signal, with the word owed about the automatic level.
std::string stop_sentence(ScanFields& fields, const std::string& label) {
    // The exchange clears the flag while reading it, so the extra words go out with one stop only,
    // whether a list scan or a range scan gets there first.
    if (!std::exchange(fields.level_hint_pending, false)) return label;
    return label + ". No scan level is set, so the scan used " + std::to_string(level_to_send(fields)) +
           ". Scan settings, in the Scan menu, sets your own.";
}

// Takes plain decimal digits with at most one plus sign in front: "+5" gives 5, while "+", "-5",
// "5 s" and "4294967296" (one more than 32 bits hold) give nothing. Spaces are refused too, so
// callers trim first.
std::optional<std::uint32_t> whole_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// ---- The radio check and the texts of a running scan ----

bool stick_state_words(std::string_view status) {
    // The last two forms are matched by their ending because the words in front of them vary. A
    // status reworded elsewhere has to be changed here as well, or `radio_check` lets a scan start
    // without a stick.
    constexpr std::string_view exact[] = {"starting", "radio not found", "radio disconnected",
                                          "your radio stick needs its driver", "your radio sticks need their driver"};
    for (const std::string_view words : exact)
        if (status == words) return true;
    return status.ends_with(" is busy") || status.ends_with(" unplugged");
}

// Returns the sentence that refuses the scan, or nothing when it may go ahead. A radio that isn't
// running is reported first, whatever the status says about the stick.
std::optional<std::string> radio_check(bool radio_running, std::string_view status) {
    if (!radio_running) return std::string(radio_not_playing_text);
    if (stick_state_words(status)) return std::string(waiting_for_stick_text);
    return std::nullopt;
}

// A stored range wins over the kind. The result is also compared with the status by
// `current_scan_range`, so a scan's status has to come from this function word for word.
std::string describe_scan(const ScanState& scan) {
    if (scan.range) return (scan.finding_signals ? "finding signals in " : "scanning ") + scan.range->name;
    switch (scan.kind) {
        case ScanKind::NearestAirport:
        case ScanKind::NearestToweredAirport:
            return "scanning the nearest airport";
        case ScanKind::Band:
            return band_scan_text(scan.direction == 1, scan.band_name.value_or(""));
        case ScanKind::Banks:
            return "scanning " + scan.description;
        case ScanKind::Range:
            break;
    }
    // Reached only for a scan of kind `Range` that holds no range.
    return "scanning a range";
}

// Differs from `describe_scan` only for band scans, where the direction is left out.
std::string scan_tray_text(const ScanState& scan) {
    if (!scan.range && scan.kind == ScanKind::Band) return "scanning " + scan.band_name.value_or("");
    return describe_scan(scan);
}

void forget_scan(ScanFields& fields) {
    fields.scan_state.reset();
    fields.set_aside_scan.reset();
}

// The running scan is moved out first, since `forget_scan` would otherwise drop it along with any
// older set-aside scan. With no scan running, nothing is left set aside. Forgetting the last range
// also keeps `range_to_rescan` from offering it.
void set_scan_aside(ScanFields& fields) {
    std::optional<ScanState> running = std::exchange(fields.scan_state, std::nullopt);
    forget_scan(fields);
    fields.set_aside_scan = std::move(running);
    fields.last_scanned_range.reset();
}

// ---- Channel lists ----

std::vector<ScanChannel> band_scan_channels(Band band, Mode mode) {
    // The label stays empty, which makes `note_scan_stop` name the stop by its band and frequency
    // instead.
    std::vector<ScanChannel> channels;
    for (const ChannelTuning& t : band_channels(band, mode))
        channels.push_back(ScanChannel{band, t.frequency, t.mode, {}});
    return channels;
}

std::vector<ScanChannel> bank_scan_channels(const Presets& presets, std::span<const std::size_t> banks) {
    std::vector<ScanChannel> channels;
    for (const std::size_t bank : banks) {
        // A bank number past the end of the presets is passed over, and so is an empty slot below;
        // neither ends the loop.
        if (bank >= presets.banks.size()) continue;
        for (const Slot& slot : presets.banks[bank].slots) {
            if (!slot) continue;
            // Each frequency is listed once, and the first slot holding it decides the mode and
            // label. If banks 2 and 0 are given in that order and share a frequency, bank 2's
            // preset is the one scanned.
            const bool listed = std::any_of(channels.begin(), channels.end(),
                                            [&](const ScanChannel& c) { return c.frequency == slot->frequency; });
            if (listed) continue;
            channels.push_back(ScanChannel{slot->band, slot->frequency, slot->mode, preset_label(*slot)});
        }
    }
    return channels;
}

// The band is worked out from the frequency and each channel is tuned in AM. The label carries the
// airport's name for the channel, so a stop is announced by it.
std::vector<ScanChannel> airport_scan_channels(std::span<const AirportChannel> channels) {
    std::vector<ScanChannel> list;
    for (const AirportChannel& c : channels)
        list.push_back(ScanChannel{band_of_frequency(c.frequency, std::nullopt), c.frequency, Mode::Am,
                                   mhz_label(c.name, c.frequency)});
    return list;
}

std::vector<ScanChannel> range_scan_channels(const ScanRange& range) {
    std::vector<ScanChannel> list;
    for (const auto& [hz, mode] : range_frequencies(range))
        list.push_back(ScanChannel{band_of_frequency(hz, std::nullopt), hz, mode, mhz_label(range.name, hz)});
    return list;
}

// The order of the channels that remain is kept, but their indexes shift, so a start index for the
// radio has to refer to the list after this step.
std::vector<ScanChannel> without_skipped(std::vector<ScanChannel> channels, std::span<const std::uint32_t> skip_list) {
    std::erase_if(channels, [&](const ScanChannel& c) { return on_list(skip_list, c.frequency); });
    return channels;
}

// ---- The commands ----

ScanPlan start_list_scan(ScanFields& fields, const TunedStation& tuned, bool up, ScanKind kind, const Presets& presets,
                         const std::optional<AirportScanChoice>& airport) {
    // Each return before `scan_state` is replaced leaves a running scan in place: the plan then
    // has no command, and at most a sentence saying why nothing started.
    ScanPlan plan;
    const std::vector<std::uint32_t> skip = fields.skip_list;
    std::vector<ScanChannel> channels;
    std::string description;
    switch (kind) {
        case ScanKind::NearestAirport:
        case ScanKind::NearestToweredAirport:
            // No airport: the lookup has said why, and the running scan goes on as it was.
            if (!airport) return plan;
            fields.airport_scan_text = airport->description;
            channels = airport_scan_channels(airport->channels);
            break;
        case ScanKind::Banks: {
            // Reading the flag also clears it. Without a fresh choice, a running bank scan keeps
            // its own channels and description, so turning or restarting it doesn't reread the
            // presets. Those channels were already filtered, so a frequency taken off the skip
            // list since then stays out until banks are chosen again or the scan has ended.
            const bool just_chosen = std::exchange(fields.new_bank_choice, false);
            if (!just_chosen && fields.scan_state && fields.scan_state->kind == ScanKind::Banks) {
                channels = fields.scan_state->channels;
                description = fields.scan_state->description;
            } else {
                channels = bank_scan_channels(presets, fields.chosen_banks.banks);
                description = fields.chosen_banks.label;
            }
            break;
        }
        case ScanKind::Band:
            if (!tuned.band) {
                plan.sentences.emplace_back("A scan goes through a band. Pick one from the Band menu first.");
                return plan;
            }
            channels = band_scan_channels(*tuned.band, tuned.mode);
            break;
        // Range scans go through `start_range_scan`; this kind gets an empty plan here.
        case ScanKind::Range:
            return plan;
    }

    std::uint64_t start = 0;
    // These frequencies still include the skipped ones, which is why the skip list goes along with
    // them. The index is sent with the filtered list, so it must count positions there. A band
    // scan's start is found later, from the filtered tunings.
    if (kind != ScanKind::Band) {
        std::vector<std::uint32_t> frequencies;
        for (const ScanChannel& c : channels) frequencies.push_back(c.frequency);
        start = scan_start_index(frequencies, skip, tuned.frequency);
    }
    // Noted before the filtering, so that checked banks with no presets and banks whose presets
    // are all skipped get different sentences.
    const bool had_channels = !channels.empty();
    channels = without_skipped(std::move(channels), skip);
    if (channels.empty()) {
        switch (kind) {
            case ScanKind::Banks:
                plan.sentences.push_back(had_channels ? all_on_skip_list_text(description)
                                                      : std::string("The checked banks have no presets to scan."));
                break;
            case ScanKind::NearestAirport:
            case ScanKind::NearestToweredAirport:
                plan.sentences.emplace_back("All the airport frequencies are on the skip list.");
                break;
            case ScanKind::Band:
            case ScanKind::Range:
                plan.sentences.emplace_back("Every frequency in this band is on the skip list.");
                break;
        }
        return plan;
    }
    // Has to be made from the filtered channels before they are moved into the state below.
    std::vector<ChannelTuning> tunings = tunings_of(channels);
    // A band scan begins at the neighbour of the tuned frequency in the scan's direction, chosen
    // among the channels that survived the skip list.
    if (kind == ScanKind::Band) start = next_band_channel(tunings, tuned.frequency, up);

    ScanState state;
    state.channels = std::move(channels);
    if (kind == ScanKind::Banks) state.description = description;
    if (kind == ScanKind::Band) state.band_name = std::string(tuned.band->info().name);
    state.direction = up ? 1 : 0;
    state.kind = kind;
    // Taken while `state` is still whole; it is moved into the fields further down.
    const std::string status = describe_scan(state);
    std::string sentence;
    switch (kind) {
        case ScanKind::Band:
            sentence = band_scan_text_spoken(up, *state.band_name);
            break;
        case ScanKind::Banks:
            sentence = scanning_text(description);
            break;
        case ScanKind::NearestAirport:
        case ScanKind::NearestToweredAirport:
            sentence = "Scanning " + fields.airport_scan_text;
            break;
        case ScanKind::Range:
            break;
    }

    // The new scan replaces the old one only here, past the last early return. Dropping the
    // set-aside scan keeps a late stopped event from being described with its channels, and
    // dropping the last range keeps `range_to_rescan` from offering it after a list scan.
    fields.scan_state = std::move(state);
    fields.set_aside_scan.reset();
    fields.last_scanned_range.reset();
    plan.command = RadioCommand{StartScan{std::move(tunings), pause_to_send(fields), start, level_to_send(fields),
                                          static_cast<std::uint8_t>(up ? 1 : 0)}};
    plan.status = status;
    mark_level_hint(fields);
    plan.sentences.push_back(std::move(sentence));
    return plan;
}

// Nothing comes back both when no scan runs and when the running one is a list scan without a
// range.
std::optional<ScanRange> running_scan_range(const ScanFields& fields) {
    if (!fields.scan_state) return std::nullopt;
    return fields.scan_state->range;
}

ScanPlan start_range_scan(ScanFields& fields, const ScanRange& range, bool up, bool from_current, std::uint32_t tuned,
                          Mode current_mode, bool quiet) {
    ScanPlan plan;
    const std::vector<std::uint32_t> skip = fields.skip_list;
    // The tuned frequency counts as a starting point only when the caller asks for it and it lies
    // in the range; otherwise the scan begins at an end of the range.
    const bool inside = from_current && range.contains(tuned);
    const std::uint8_t direction = up ? 1 : 0;
    ScanState state;
    state.range = range;
    state.direction = direction;
    state.kind = ScanKind::Range;
    std::string sentence;
    // A range that fits one tuning is searched by its spectrum. Such a scan leaves
    // `state.channels` empty, and its stops arrive as `RangeScanHit` with a frequency rather than
    // a channel index.
    if (const auto tuning = fits_one_tuning(range)) {
        RangeScan scan;
        scan.range = range;
        scan.skip_list = skip;
        scan.has_current = inside;
        scan.current = tuned;
        scan.pause = pause_to_send(fields);
        scan.look_frequency = tuning->look_frequency;
        scan.look_centre = tuning->look_centre;
        scan.level = level_to_send(fields);
        scan.direction = direction;
        plan.command = RadioCommand{std::move(scan)};
        state.finding_signals = true;
        sentence = "Finding signals in " + range_short_label(range);
    } else {
        std::vector<ScanChannel> channels = without_skipped(range_scan_channels(range), skip);
        // Returning before the fields change keeps a running scan going. It also makes the `size()
        // - 1` below sound, since the list has at least one entry there.
        if (channels.empty()) {
            plan.sentences.push_back("Every frequency in " + range.name + " is on the skip list.");
            return plan;
        }
        std::vector<ChannelTuning> tunings = tunings_of(channels);
        // From inside the range the scan goes on to the next channel in its direction. From
        // outside, it starts at the first channel going up and the last going down: with 40
        // channels, index 0 or 39.
        const std::uint64_t start =
            inside ? next_band_channel(tunings, tuned, up) : (up ? 0 : static_cast<std::uint64_t>(tunings.size() - 1));
        plan.command =
            RadioCommand{StartScan{std::move(tunings), pause_to_send(fields), start, level_to_send(fields), direction}};
        state.channels = std::move(channels);
        sentence = "Scanning " + range_short_label(range) + ", step by step: it's wider than the radio hears at once";
    }
    plan.status = describe_scan(state);
    fields.scan_state = std::move(state);
    fields.set_aside_scan.reset();
    // Kept apart from `scan_state`, so the range can still be found by `range_to_rescan` once the
    // scan has ended.
    fields.last_scanned_range = range;
    // Left unset when the mode already matches, so the caller sees a new mode only when there is a
    // change to make.
    if (range.mode != current_mode) plan.new_mode = range.mode;
    mark_level_hint(fields);
    // `quiet` holds back only this announcement; the sentence about a fully skipped range above is
    // given regardless.
    if (!quiet) plan.sentences.push_back(std::move(sentence));
    return plan;
}

// Updates the stored direction along with the radio's, because `describe_scan` words a band scan
// by it and `toggle_skip_plan` restarts with it. Without a running scan the plan is empty.
ScanPlan turn_scan(ScanFields& fields, bool up) {
    ScanPlan plan;
    if (!fields.scan_state) return plan;
    const std::uint8_t direction = up ? 1 : 0;
    fields.scan_state->direction = direction;
    plan.command = RadioCommand{RadioCommand::ScanControl{direction}};
    plan.status = describe_scan(*fields.scan_state);
    plan.sentences.emplace_back(up ? "Scanning up" : "Scanning down");
    return plan;
}

// The last range is offered only while the tuned frequency still lies in it; tuning outside gives
// nothing but doesn't forget the range.
std::optional<ScanRange> range_to_rescan(const ScanFields& fields, std::uint32_t tuned) {
    if (fields.last_scanned_range && fields.last_scanned_range->contains(tuned)) return fields.last_scanned_range;
    return std::nullopt;
}

// `scan_state` is left alone: the radio's stopped event comes back through `handle_scan_event`,
// which needs the channels or range to name where the scan ended and clears the state then.
ScanPlan stop_scan_plan(const ScanFields& fields) {
    ScanPlan plan;
    if (fields.scan_state)
        plan.command = RadioCommand{RadioCommand::StopScan{}};
    else
        plan.sentences.emplace_back("Not scanning.");
    return plan;
}

ScanPlan toggle_skip_plan(ScanFields& fields, std::uint32_t tuned, std::optional<Band> band) {
    ScanPlan plan;
    const std::string text = frequency_text(tuned, band);
    // Set ahead of the branches because both of them change the skip list.
    plan.save_settings = true;
    const auto on = std::find(fields.skip_list.begin(), fields.skip_list.end(), tuned);
    if (on != fields.skip_list.end()) {
        // Taking a frequency off asks for no restart, so a running scan goes on with the list it
        // started with.
        fields.skip_list.erase(on);
        plan.sentences.push_back(text + " is off the skip list. Scans stop there again.");
        return plan;
    }
    fields.skip_list.push_back(tuned);
    if (fields.scan_state) {
        plan.sentences.push_back(text + " skipped from now on.");
        // The skip list is applied when a scan starts, so a running scan has to be started again
        // to pass over the new frequency. The direction and kind go along so the restart can match
        // it.
        plan.restart = std::pair{fields.scan_state->direction, fields.scan_state->kind};
    } else {
        plan.sentences.push_back(text + " is on the skip list. Scans pass over it.");
    }
    return plan;
}

// The range counts as current only while the status still reads as this scan's description. During
// a rest on a signal the status is "scan stopped on a signal", so nothing is returned even though
// the scan still exists. The flag tells a spectrum search from a step-by-step scan.
std::optional<std::pair<ScanRange, bool>> current_scan_range(const ScanFields& fields, std::string_view status) {
    const auto& scan = fields.scan_state;
    if (!scan || !scan->range || status != describe_scan(*scan)) return std::nullopt;
    return std::pair{*scan->range, scan->finding_signals};
}

// Asks for a take-over only when there is something to correct: the clamped frequency differs from
// the tuned one, or the mode isn't the range's. Scans without a range put no limit on tuning.
std::optional<ScanTakeOver> keep_in_scan_range(const ScanFields& fields, std::uint32_t tuned, Mode mode) {
    const auto& scan = fields.scan_state;
    if (!scan || !scan->range) return std::nullopt;
    const ScanRange& range = *scan->range;
    const std::uint32_t target = clamp_to_range(range, true, tuned);
    if (target == tuned && range.mode == mode) return std::nullopt;
    return take_over_in_first_band(target, range.mode);
}

// The band comes from the frequency alone, without regard to the band that was tuned before.
ScanTakeOver take_over_in_first_band(std::uint32_t hz, Mode mode) {
    return ScanTakeOver{hz, mode, band_of_frequency(hz, std::nullopt)};
}

// ---- The stops and the Last heard list ----

ScanStop note_scan_stop(std::uint32_t hz, Mode mode, std::optional<Band> band, std::string_view label,
                        const LocalTime& now) {
    // One text serves both the announcement and the Last heard entry, so they match. The entry is
    // only built here; adding it to the list is up to the caller.
    ScanStop stop;
    stop.take_over = ScanTakeOver{hz, mode, band};
    stop.text = label.empty() ? station_words(hz, band) : std::string(label);
    stop.entry = LastHeard{band, stop.text, twelve_hour_text(now.hour, now.minute), hz, mode};
    return stop;
}

std::optional<ScanStop> scan_stopped_at(const ScanFields& fields, std::uint64_t index, const LocalTime& now) {
    const auto& scan = fields.scan_state;
    // Checked at full width before the cast to `size_t`. A spectrum search has no channels, so an
    // index finds nothing there either.
    if (!scan || index >= scan->channels.size()) return std::nullopt;
    const ScanChannel& c = scan->channels[static_cast<std::size_t>(index)];
    return note_scan_stop(c.frequency, c.mode, c.band, c.label, now);
}

void add_last_heard(std::vector<LastHeard>& list, LastHeard entry) {
    // Keeps the newest first and one entry per frequency: with A, B, C in the list, hearing B
    // again gives B, A, C with B's new time. Removing the old entry before the limit is applied
    // means a repeat never pushes out another station.
    std::erase_if(list, [&](const LastHeard& e) { return e.frequency == entry.frequency; });
    list.insert(list.begin(), std::move(entry));
    if (list.size() > last_heard_limit) list.resize(last_heard_limit);
}

// Rows keep the list's order, so a row's position is also its entry's index.
std::vector<std::string> last_heard_rows(std::span<const LastHeard> list) {
    std::vector<std::string> rows;
    for (const LastHeard& e : list) rows.push_back(e.label + ", " + e.time);
    return rows;
}

void note_squelch_code(std::vector<LastHeard>& list, std::uint32_t tuned, std::string_view code_text) {
    // The code is added only to the newest entry, and only while the radio is still on its
    // frequency. The search through the label keeps a code that is reported repeatedly from being
    // appended twice.
    if (list.empty() || code_text.empty()) return;
    LastHeard& newest = list.front();
    if (newest.frequency != tuned || newest.label.find(code_text) != std::string::npos) return;
    newest.label += ", ";
    newest.label += code_text;
}

ScanEventOutcome handle_scan_event(const RadioEvent& event, ScanFields& fields, Mode current_mode,
                                   std::string_view mode_name, const LocalTime& now) {
    // `scan_event` is set for every scan payload handled below, even when no scan is left for it
    // to apply to; other payloads return the outcome untouched.
    ScanEventOutcome out;
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, RadioEvent::ListScanHit>) {
                out.scan_event = true;
                std::optional<ScanStop> stop = scan_stopped_at(fields, e.channel, now);
                if (!stop) return;
                out.take_over = stop->take_over;
                // Stations enter the Last heard list when the scan hits them. The stopped events
                // below don't add one, so ending a scan on a signal doesn't list it again.
                add_last_heard(fields.last_heard, stop->entry);
                out.status = "scan stopped on a signal";
                out.sentence = stop_sentence(fields, stop->text);
            } else if constexpr (std::is_same_v<E, RadioEvent::ScanResumed>) {
                out.scan_event = true;
                if (fields.scan_state) out.status = describe_scan(*fields.scan_state);
            } else if constexpr (std::is_same_v<E, RadioEvent::ListScanStopped>) {
                out.scan_event = true;
                if (fields.scan_state) {
                    // Looked up before the reset on the next line, because the channel and its
                    // label live in `scan_state`. The status turns to "playing" even if the index
                    // finds no channel.
                    const std::optional<ScanStop> stop = scan_stopped_at(fields, e.channel, now);
                    fields.scan_state.reset();
                    out.status = "playing";
                    if (!stop) return;
                    out.take_over = stop->take_over;
                    out.sentence = "Scan stopped. " + stop->text;
                    return;
                }
                // A mode change ended the scan: the radio stays on the channel in the new mode.
                const std::optional<ScanState> set_aside = std::exchange(fields.set_aside_scan, std::nullopt);
                // The exchange above has already used up the set-aside scan, so a second stopped
                // event finds nothing and says nothing.
                if (!set_aside || e.channel >= set_aside->channels.size()) return;
                const ScanChannel& c = set_aside->channels[static_cast<std::size_t>(e.channel)];
                // Uses the mode now chosen rather than the channel's own, and the sentence ends
                // with that mode's name because it is what changed.
                const ScanStop stop = note_scan_stop(c.frequency, current_mode, c.band, c.label, now);
                out.take_over = stop.take_over;
                out.status = "playing";
                out.sentence = "Scan stopped. " + stop.text + ", " + std::string(mode_name);
            } else if constexpr (std::is_same_v<E, RadioEvent::ScanNeedsStick>) {
                out.scan_event = true;
                // With neither a running nor a set-aside scan there is nothing to tell the user.
                // Otherwise both are dropped, while `last_scanned_range` stays for a later rescan.
                if (!fields.scan_state && !fields.set_aside_scan) return;
                forget_scan(fields);
                out.refresh_status = true;
                out.sentence = std::string(waiting_for_stick_text);
            } else if constexpr (std::is_same_v<E, RadioEvent::RangeScanHit>) {
                out.scan_event = true;
                if (!fields.scan_state || !fields.scan_state->range) return;
                const ScanRange& range = *fields.scan_state->range;
                const std::string label = mhz_label(range.name, e.frequency);
                const ScanTakeOver take = take_over_in_first_band(e.frequency, range.mode);
                out.take_over = take;
                add_last_heard(fields.last_heard, LastHeard{take.band, label, twelve_hour_text(now.hour, now.minute),
                                                            e.frequency, range.mode});
                out.status = "scan stopped on a signal";
                out.sentence = stop_sentence(fields, label);
            } else if constexpr (std::is_same_v<E, RadioEvent::RangeScanStopped>) {
                out.scan_event = true;
                std::string name;
                Mode mode = current_mode;
                bool name_the_mode = false;
                // A scan still running ends in its range's mode. A set-aside one ended through a
                // mode change, so the current mode is kept and named in the sentence.
                if (fields.scan_state && fields.scan_state->range) {
                    name = fields.scan_state->range->name;
                    mode = fields.scan_state->range->mode;
                } else {
                    const std::optional<ScanState> set_aside = std::exchange(fields.set_aside_scan, std::nullopt);
                    if (!set_aside || !set_aside->range) return;
                    name = set_aside->range->name;
                    name_the_mode = true;
                }
                out.take_over = take_over_in_first_band(e.frequency, mode);
                // `name` and `mode` are copies, so they remain usable after the range they came
                // from is gone.
                fields.scan_state.reset();
                out.status = "playing";
                out.sentence = "Scan stopped. " + mhz_label(name, e.frequency);
                if (name_the_mode) *out.sentence += ", " + std::string(mode_name);
            }
        },
        event.payload);
    return out;
}

// ---- Scan settings ----

std::expected<ScanSettingsEntry, ScanSettingsError> check_scan_settings(std::string_view level_text,
                                                                        std::string_view pause_text) {
    // Stops at the first wrong field, level before pause, and names that field in the error.
    // Nothing is stored here; the caller gets the checked values.
    ScanSettingsEntry entry;
    const std::string_view level = trim_white_space(level_text);
    if (!level.empty()) {
        const auto n = whole_number(level);
        // `whole_number` accepts 0, so the lower bound is checked here. An empty level skips this
        // check and stays unset, which `level_to_send` later turns into the automatic level.
        if (!n || *n < 1 || *n > highest_scan_level)
            return std::unexpected(ScanSettingsError{
                ScanSettingsError::Field::Level, "Type a scan level from 1 to " + std::to_string(highest_scan_level) +
                                                     ", or leave it empty to let the program pick."});
        entry.level = *n;
    }
    const auto pause = whole_number(trim_white_space(pause_text));
    // Unlike the level, the pause can't be left empty: an empty text is no number and gets the
    // same error as one out of range.
    if (!pause || *pause < 1 || *pause > longest_scan_pause)
        return std::unexpected(
            ScanSettingsError{ScanSettingsError::Field::Pause,
                              "Type a pause from 1 to " + std::to_string(longest_scan_pause) + " seconds."});
    entry.pause = *pause;
    return entry;
}

std::string scan_settings_saved_text(const ScanSettingsEntry& entry) {
    const std::string level = entry.level
                                  ? "scan level " + std::to_string(*entry.level)
                                  : "the program picks the scan level (" + std::to_string(automatic_scan_level) + ")";
    return "Saved: " + level + ", pause " + std::to_string(entry.pause) + (entry.pause == 1 ? " second" : " seconds") +
           ". The next scan uses them.";
}

// The limit comes from the constant that `check_scan_settings` tests against, so the label and the
// check agree. The ampersand makes the L of "level" the label's access key.
std::string scan_level_label_text() {
    return "Scan &level, 1 to " + std::to_string(highest_scan_level) + " (empty: the program picks):";
}

}  // namespace bw
