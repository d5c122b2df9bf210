#pragma once
// What the main window makes of each event of the main radio: the status words, the sentences
// spoken at once and those collected for one announcement at the end of a batch, the signal and
// info boxes, the Time checks log, the Morse words and the song question. The UI side takes the
// waiting events out of the receiver, hands each to `handle_radio_event` and carries out the
// outcome in its field order, then announces what `RadioEventBatch::finish` gives.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/clock.h"
#include "src/listening/radio/messages.h"
#include "src/listening/rds/squelch_tones.h"
#include "src/presets/bands.h"
#include "src/sticks/jobs.h"

namespace bw {

// What the info field shows.
enum class InfoKind : std::uint8_t { Song = 0, Morse = 1, ClockCheck = 2 };

// The App's fields that the radio events read and change.
struct RadioEventFields {
    std::uint32_t signal_level = 0;
    bool stereo = false;
    bool first_run = false;
    InfoKind info_kind = InfoKind::Song;
    std::optional<std::string> song_text;
    std::optional<std::string> station_name;
    std::string morse_text;  // the newest 400 bytes read since the last retune
    std::uint32_t morse_speed = 0;
    std::string morse_log_text;                // for the 2-second tick's Morse log
    std::optional<SteadyTime> morse_pause_at;  // when Morse text came last
    std::string morse_speak_text;              // the word being read
    std::optional<std::string> clock_check;
    bool clock_check_spoken = false;
    SquelchCode squelch_code;         // kind None while none is heard
    std::optional<bool> speak_songs;  // none: not chosen yet
    bool speak_morse = true;
};

// The driver watch of the 2-second tick, as NoRadio needs it.
struct DriverWatch {
    bool dont_ask = false;  // the "driver don't ask" setting
    bool watching = false;
    bool question_due = false;
    std::uint32_t last_needing_count = 0;  // sticks that needed the driver at its last count
};

// What one event needs of the rest of the App.
struct RadioEventContext {
    WaitingLists& waiting;
    std::span<const Job> active_jobs;
    std::uint32_t frequency = 0;  // tuned
    std::optional<Band> band;
    DriverWatch driver;
    // The song question is open, a dialog window is open or the program is in the tray.
    bool song_question_blocked = false;
    StickFacts& facts = system_stick_facts();
};

// An entry for a daily log: "{folder}/{name}.txt" under the program folder.
struct LogEntry {
    std::string folder;
    std::string name;
    std::string entry;
    bool operator==(const LogEntry&) const = default;
};

// What the UI side does for one event, in this order.
struct RadioEventOutcome {
    // False for the scan-stop events and the page and P25 call events, which their own handlers
    // take.
    bool handled = true;
    // log_pending_call, clear call_playing and the garble mark, P25 call state none.
    bool reset_call_state = false;
    std::optional<std::string> signal_box;
    std::optional<std::string> info_box;  // only when the field shows that kind
    std::optional<LogEntry> log;
    std::optional<std::string> status;  // set_status with these words
    bool refresh_status = false;
    std::vector<std::string> at_once;    // announced now, in order
    std::vector<std::string> collected;  // for the end of the batch
    bool driver_notice_mark = false;
    // Ask the song question about this song text.
    std::optional<std::string> song_question;
};

RadioEventOutcome handle_radio_event(const RadioEvent& event, RadioEventFields& fields,
                                     const RadioEventContext& context);

// The collected sentences of one run over the waiting events.
class RadioEventBatch {
public:
    void add(const RadioEventOutcome& outcome);
    // The one text to announce at the end: a waiting driver notice first when a Playing or
    // NoRadio came, taken out of `driver_notice`; then the collected sentences, one space apart.
    std::optional<std::string> finish(std::optional<std::string>& driver_notice);

private:
    std::vector<std::string> pending_;
    bool driver_notice_mark_ = false;
};

// Forgets the song text and the station name; gives the info field's text when it shows songs.
std::optional<std::string> clear_song_info(RadioEventFields& fields);
// The Morse text trimmed, or "No Morse code yet".
std::string morse_info_text(std::string_view morse_text);
// "Tone 100.0", "DCS 023", "DCS 023 inverted".
std::string squelch_code_sentence(const SquelchCode& code);
// Appends the entry under `program_folder`; a failure to write is ignored.
void save_log_entry(const std::filesystem::path& program_folder, const LogEntry& entry);

// ---- The song question ----

// The App side of the question; its yes/no box runs a message loop in which newer events are
// handled, newer song texts included.
class SongQuestionHost {
public:
    virtual ~SongQuestionHost() = default;
    virtual void set_question_open(bool open) = 0;
    // The mute state to restore (0 or 1), or 2 while no question is open.
    virtual std::uint8_t saved_mute() = 0;
    virtual void set_saved_mute(std::uint8_t value) = 0;
    // Default yes.
    virtual bool ask_yes_no(const std::string& question) = 0;
    // Sets the setting, its check mark and saves the settings.
    virtual void set_speak_songs(bool on) = 0;
    // The App's song text at this moment.
    virtual std::optional<std::string> song_text() = 0;
    virtual void announce(const std::string& sentence) = 0;
};

std::string song_question_text();
// Mutes the radio while it asks, puts the mute back unless something unmuted it meanwhile,
// keeps the answer and speaks the newest song text for a yes.
void run_song_question(SongQuestionHost& host, std::atomic<bool>& mute, std::string_view song_text);

}  // namespace bw
