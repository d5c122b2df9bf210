#pragma once
// What the main window makes of each event of the main radio: the status words, the sentences
// spoken at once and those collected for one announcement at the end of a batch, the signal and
// info boxes, the Time checks, Pages and Calls logs, the Morse words, the song question and the
// state of pages and P25 calls. The UI side takes the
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
#include "src/listening/pagers.h"
#include "src/listening/radio/messages.h"
#include "src/listening/rds/squelch_tones.h"
#include "src/listening/talkgroups.h"
#include "src/presets/bands.h"
#include "src/presets/presets.h"
#include "src/shell/settings.h"
#include "src/sticks/jobs.h"

namespace bw {

// What the info field shows.
enum class InfoKind : std::uint8_t { Song = 0, Morse = 1, ClockCheck = 2 };

// Where the radio is with P25 calls: on no call, on talkgroup N's voice channel, or staying with N
// after its call.
struct P25CallState {
    enum class Kind : std::uint8_t { None = 0, Playing = 1, Waiting = 2 };
    Kind kind = Kind::None;
    std::uint16_t talkgroup = 0;
    bool operator==(const P25CallState&) const = default;
};

struct LostP25System {
    std::uint16_t code = 0;
    SteadyTime at;
};

struct PlayedCall {
    std::uint16_t talkgroup = 0;
    SteadyTime at;
};

// What the garble mark logs of the last followed call that played speech.
struct CallFigures {
    std::uint32_t signal = 0;
    float speech_seconds = 0;
    std::uint16_t talkgroup = 0;
    float bit_errors_per_frame = 0;
    bool operator==(const CallFigures&) const = default;
};

// A Calls log line waiting for the encryption its voice channel shows.
struct WaitingCallLine {
    std::string date;  // the log file's name
    std::string line;
    std::uint16_t talkgroup = 0;
    std::uint8_t encrypted = 0;  // the grant's flag
};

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

    // Pages and P25 calls.
    std::optional<std::uint16_t> p25_system_code;
    std::optional<LostP25System> lost_p25_system;
    P25CallState p25_call_state;
    std::optional<std::uint16_t> voice_talkgroup;  // of the last voice channel the radio went to
    std::optional<std::uint16_t> call_talkgroup;   // of the last followed call announced
    bool call_playing = false;
    bool garble_mark_pending = false;
    std::optional<PlayedCall> last_played_call;
    std::optional<CallFigures> last_call_figures;
    std::optional<WaitingCallLine> waiting_call_line;
    bool last_heard_was_call = false;  // a talkgroup call came after the last page
    std::optional<PageTones> last_page_tones;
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
    // For pages and P25 calls; none stands for an empty list.
    const std::vector<NamedTalkgroup>* talkgroup_names = nullptr;
    TalkgroupChoices* talkgroup_choices = nullptr;
    const std::vector<PagerName>* pagers = nullptr;
    const Presets* presets = nullptr;
    bool scan_running = false;
    bool speak_calls = true;
    std::uint8_t page_alert = page_alert_both;
    bool follow_calls = true;  // the radio's shared follow flag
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
    // False for the scan-stop events, which their own handler takes.
    bool handled = true;
    // The call state was reset (`reset_call_state`, already done on the fields; its waiting line is
    // among the log entries).
    bool reset_call_state = false;
    bool forget_scan = false;
    // The talkgroup choices changed: apply_talkgroup_choices.
    bool apply_choices = false;
    std::optional<std::string> signal_box;
    std::optional<std::string> info_box;  // only when the field shows that kind
    std::vector<LogEntry> logs;           // appended in order
    std::optional<std::uint32_t> beep;    // stored in the radio's beep request
    std::optional<std::string> status;    // set_status with these words
    bool refresh_status = false;
    bool refresh_or_defer_status = false;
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

// ---- Pages and P25 calls ----

// log_pending_call: the waiting Calls line, taken, with "nothing read" as its encryption.
std::optional<LogEntry> take_pending_call(RadioEventFields& fields);
// log_pending_call_for: the same with the call's own encryption, only when the line is the
// talkgroup's; otherwise the line keeps waiting.
std::optional<LogEntry> take_pending_call_for(RadioEventFields& fields, std::uint16_t talkgroup,
                                              const RadioEvent::EncryptionSync& encryption);
// The radio started over: the waiting line taken, the call's marks cleared, the call state none.
std::optional<LogEntry> reset_call_state(RadioEventFields& fields);

// What the garble command does: a Calls log entry, when it writes one, and its sentence.
struct GarbleMark {
    std::optional<LogEntry> log;
    std::string sentence;
};
GarbleMark mark_last_call_garbled(RadioEventFields& fields, const std::vector<NamedTalkgroup>& names);
// Ctrl+W's sentence.
std::string whos_talking_text(const RadioEventFields& fields, const std::vector<NamedTalkgroup>& names, SteadyTime now);
// The talkgroup Ctrl+I acts on: the last voice channel's, else the last announced call's.
std::optional<std::uint16_t> talkgroup_to_toggle(const RadioEventFields& fields);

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
