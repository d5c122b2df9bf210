/*
 * Turns an event from the radio into changes of the kept fields and a list of things for the
 * caller to do. handle_radio_event picks a handler by the payload's type; the handler updates
 * RadioEventFields and fills a RadioEventOutcome with status words, log entries and sentences,
 * without touching a window itself. Sentences in `at_once` stand alone, while those in `collected`
 * pass through RadioEventBatch, which joins them into one text. A P25 call spans several events:
 * its log line waits in the fields from the grant until a later event completes or flushes it. The
 * garble mark, the talkgroup texts and the song question work from the same kept state or beside
 * it.
 */
#include "src/shell/radio_events.h"

#include <chrono>
#include <cstdio>
#include <type_traits>
#include <utility>

#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/listening/audio/radio_shared.h"
#include "src/listening/radio/timecheck.h"
#include "src/shell/status.h"
#include "src/sticks/driver_install.h"

namespace bw {

namespace {

// The Morse text keeps its newest 400 bytes.
constexpr std::size_t morse_text_limit = 400;

constexpr std::string_view no_song_info = "No song info from this station";

// The result can be shorter than the limit. With 405 bytes and a limit of 400 the cut starts at 5;
// if bytes 5 and 6 continue a character, it moves to 7 and 398 bytes stay.
void keep_last_bytes(std::string& text, std::size_t limit) {
    if (text.size() <= limit) return;
    std::size_t cut = text.size() - limit;
    // Move the cut past UTF-8 continuation bytes so that it falls on a character boundary.
    while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
    text.erase(0, cut);
}

SquelchCode squelch_code_of(const RadioEvent::SquelchCode& e) {
    SquelchCode code;
    switch (e.kind) {
        case 0:
            code.kind = SquelchKind::Tone;
            break;
        case 1:
            code.kind = SquelchKind::Dcs;
            break;
        default:
            // A kind other than 0 and 1 counts as no code at all, so squelch_code below treats it
            // like a code that went away.
            return no_squelch_code;
    }
    code.inverted = e.inverted;
    code.code = e.code;
    code.tone = e.tone;
    return code;
}

TimeCheck time_check_of(const RadioEvent::TimeCheck& e) {
    TimeCheck check;
    check.station = e.station;
    check.offset = e.offset;
    check.year = e.year;
    check.day_of_year = e.day_of_year;
    check.hour = e.hour;
    check.minute = e.minute;
    return check;
}

// These stand in for lists the context doesn't give. They live at namespace scope because names_of
// returns a reference, which must stay valid after the call.
const std::vector<NamedTalkgroup> no_names;
const std::vector<PagerName> no_pagers;

const std::vector<NamedTalkgroup>& names_of(const RadioEventContext& ctx) {
    return ctx.talkgroup_names ? *ctx.talkgroup_names : no_names;
}

// For a radio that starts or comes back: call state from before no longer holds. A call line still
// waiting is logged here, or the reset would lose it.
void start_over(RadioEventOutcome& out, RadioEventFields& fields) {
    out.reset_call_state = true;
    if (auto entry = reset_call_state(fields)) out.logs.push_back(std::move(*entry));
}

LogEntry calls_entry(std::string date, std::string entry) {
    return LogEntry{"Calls", std::move(date), std::move(entry)};
}

std::string one_decimal(float value) {
    return decimal_text(value, 1);
}

void pager_tones(RadioEventOutcome& out, RadioEventFields& fields, const RadioEventContext& ctx,
                 const RadioEvent::PagerTones& e) {
    fields.last_page_tones = PageTones{e.tone_a, e.tone_b};
    fields.last_heard_was_call = false;
    // A page heard during a scan ends the scan's hold on the status line, so the words go back to
    // those of plain listening.
    if (ctx.scan_running) {
        out.forget_scan = true;
        out.status = "playing";
    }
    const std::string pair = tone_pair_text(e.tone_a, e.tone_b);
    const auto pager = pager_name_for_tones(ctx.pagers ? *ctx.pagers : no_pagers, e.tone_a, e.tone_b);
    const std::string label = pager ? *pager : "tones " + pair;
    std::string spoken = station_text(ctx.frequency, ctx.band);
    std::string logged = spoken;
    if (ctx.presets) {
        if (const auto place = ctx.presets->find_preset(ctx.frequency)) {
            const auto& slot = ctx.presets->banks[place->first].slots[place->second];
            // A preset's name is used only when it says more than the frequency. Speech then gets
            // the name alone, while the log keeps the frequency after it.
            if (slot && !slot->name.empty() && slot->name != preset_frequency_text(*slot)) {
                spoken = slot->name;
                logged = slot->name + ", " + frequency_text(ctx.frequency, ctx.band);
            }
        }
    }
    const auto [time, date] = time_stamp_text();
    out.logs.push_back(
        LogEntry{"Pages", date, time + ": " + label + (pager ? " (tones " + pair + ")" : "") + ", on " + logged});
    // The sound setting beeps without words, the setting for both does both, and any other value
    // gives words without a beep.
    if (ctx.page_alert == page_alert_sound || ctx.page_alert == page_alert_both) out.beep = beep_page_heard;
    if (ctx.page_alert != page_alert_sound) out.at_once.push_back("Page: " + label + ", on " + spoken);
}

std::string system_code_sentence(std::uint16_t code) {
    char text[48];
    std::snprintf(text, sizeof text, "P25 digital, system code %03X", static_cast<unsigned>(code));
    return text;
}

// Only `adopted` equal to 1 counts as having a system; any other value clears the code. The status
// is refreshed in each case, but a sentence comes only when there was no code before. A change
// straight from one code to another is therefore shown and not spoken.
void p25_system_code(RadioEventOutcome& out, RadioEventFields& fields, const RadioEvent::P25SystemCode& e) {
    const std::optional<std::uint16_t> now = e.adopted == 1 ? std::optional<std::uint16_t>(e.code) : std::nullopt;
    const std::optional<std::uint16_t> before = std::exchange(fields.p25_system_code, now);
    out.refresh_status = true;
    if (!before && now) {
        const auto& lost = fields.lost_p25_system;
        if (lost && lost->code == *now) {
            // A short dropout of the same system isn't announced again. The cast cuts off
            // fractions, so a return after 4.9 seconds counts as 4 and stays silent, while one
            // after 5 seconds is spoken. A different code is spoken whatever the gap.
            const auto since = std::chrono::duration_cast<std::chrono::seconds>(clock().steady_now() - lost->at);
            if (since.count() < 5) return;
        }
        out.at_once.push_back(system_code_sentence(*now));
    } else if (before && !now) {
        fields.lost_p25_system = LostP25System{*before, clock().steady_now()};
    }
}

// Handles a channel grant. Two different answers to "followed" meet here: the local `followed` is
// the user's choice for the talkgroup, and `e.followed` is what the event reports for this grant.
void talkgroup_call(RadioEventOutcome& out, RadioEventFields& fields, const RadioEventContext& ctx,
                    const RadioEvent::TalkgroupCall& e) {
    const std::uint16_t t = e.talkgroup;
    bool followed = true;
    if (ctx.talkgroup_choices) {
        if (mark_talkgroup_heard(*ctx.talkgroup_choices, t)) out.apply_choices = true;
        followed = is_talkgroup_followed(*ctx.talkgroup_choices, t);
    }
    const std::string name = talkgroup_name(names_of(ctx), t);
    const auto [time, date] = time_stamp_text();
    // There is room for one waiting line only, so the line of an earlier grant is logged before
    // this one can take its place.
    if (auto entry = take_pending_call(fields)) out.logs.push_back(std::move(*entry));
    const bool known = e.frequency_known != 0;
    const std::string line = call_text(time, name, e.grant_kind, e.source, known,
                                       known ? static_cast<std::uint32_t>(e.frequency) : 0, !followed);
    // A grant that isn't followed is logged now, without encryption details. A followed one waits,
    // so that CallEnded or EncryptedCall can add the details they carry.
    if (!e.followed) {
        out.logs.push_back(calls_entry(date, line + ", " + encryption_text(e.encrypted != 0, {})));
    } else {
        fields.waiting_call_line = WaitingCallLine{date, line, t, e.encrypted};
    }
    const P25CallState& state = fields.p25_call_state;
    // A grant for another talkgroup doesn't disturb the present call: while 100 plays or is waited
    // for, a grant for 200 is logged but neither spoken nor made the current talkgroup.
    if (followed && (state.kind == P25CallState::Kind::None || state.talkgroup == t)) {
        fields.call_talkgroup = t;
        fields.last_heard_was_call = true;
        if (ctx.speak_calls) out.at_once.push_back(name);
        // Set already at the grant, so that a garble mark made before the VoiceChannel event goes
        // to this call. It needs a known frequency and an unencrypted call, since otherwise
        // nothing is going to play.
        if (ctx.follow_calls && known && e.encrypted == 0) fields.call_playing = true;
    }
}

void call_ended(RadioEventOutcome& out, RadioEventFields& fields, const RadioEventContext& ctx,
                const RadioEvent::CallEnded& e) {
    const std::uint16_t t = e.talkgroup;
    // Logged ahead of the line about the outcome, so that the grant and its result stand in the
    // log in the order they happened. A waiting line of another talkgroup stays where it is.
    if (auto entry = take_pending_call_for(fields, t, e.encryption)) out.logs.push_back(std::move(*entry));
    const std::string name = talkgroup_name(names_of(ctx), t);
    const auto [time, date] = time_stamp_text();
    const std::string lock =
        e.locked ? "locked on after " + one_decimal(e.locked_after) + " seconds" : std::string("never locked on");
    std::string line;
    if (e.speech_seconds > 0) {
        line = time + ": " + name + " played: voice channel signal " + std::to_string(e.mean_signal) + ", " +
               one_decimal(e.speech_seconds) + " seconds of speech, " + one_decimal(e.bit_errors_per_frame) +
               " bit errors a frame (" + lock +
               (e.speech_heard ? ", speech after " + one_decimal(e.speech_after) : "") + ")";
    } else {
        line = time + ": " + name + " followed, but no speech came through (" + lock +
               (e.terminator_seen ? ", the call had already ended" : "") + ", left after " +
               one_decimal(e.time_on_channel) + ")";
    }
    out.logs.push_back(calls_entry(date, line));
    // A call without speech leaves the last played call and its figures as they were, so "Last
    // was" goes on naming a call that could be heard.
    if (e.speech_seconds > 0) {
        fields.last_played_call = PlayedCall{t, clock().steady_now()};
        fields.last_call_figures = CallFigures{e.mean_signal, e.speech_seconds, t, e.bit_errors_per_frame};
    }
    // The flag is read before it is cleared, and call_playing must be false before the mark is
    // made: mark_last_call_garbled would otherwise only set the pending flag again and log
    // nothing. The figures are stored above for the same reason, so that a call with speech is
    // marked with its own numbers.
    const bool marked = fields.garble_mark_pending;
    fields.call_playing = false;
    fields.garble_mark_pending = false;
    if (marked) {
        GarbleMark mark = mark_last_call_garbled(fields, names_of(ctx));
        if (mark.log) out.logs.push_back(std::move(*mark.log));
        out.at_once.push_back(std::move(mark.sentence));
    }
}

void encrypted_call(RadioEventOutcome& out, RadioEventFields& fields, const RadioEventContext& ctx,
                    const RadioEvent::EncryptedCall& e) {
    const std::string name = talkgroup_name(names_of(ctx), e.talkgroup);
    // When the grant's line still waits, it is completed with the encryption details. Otherwise
    // this event writes a line of its own, so the call is in the log either way.
    if (auto entry = take_pending_call_for(fields, e.talkgroup, e.encryption)) {
        out.logs.push_back(std::move(*entry));
    } else {
        const auto [time, date] = time_stamp_text();
        out.logs.push_back(calls_entry(date, time + ": " + name + ", " + encryption_text(false, e.encryption)));
    }
    fields.call_playing = false;
    fields.garble_mark_pending = false;
    if (ctx.speak_calls) out.at_once.push_back(name + " is encrypted");
}

void voice_channel(RadioEventOutcome& out, RadioEventFields& fields, const RadioEvent::VoiceChannel& e) {
    fields.voice_talkgroup = e.talkgroup;
    // On a voice channel a call plays, also one whose grant came before the radio could follow it,
    // so that a garble mark meanwhile goes to this call and not to the one before.
    fields.call_playing = true;
    const P25CallState playing{P25CallState::Kind::Playing, e.talkgroup};
    // Repeated events for the same talkgroup end here and cause no further status refresh.
    if (fields.p25_call_state == playing) return;
    fields.p25_call_state = playing;
    out.refresh_or_defer_status = true;
}

// The waiting line is logged without encryption details, as this event has none. When the radio
// stays on the channel the state becomes Waiting for that talkgroup, otherwise None. The status
// changes if the kind differs, or if it waits for another talkgroup than before.
void call_left(RadioEventOutcome& out, RadioEventFields& fields, const RadioEvent::CallLeft& e) {
    if (auto entry = take_pending_call(fields)) out.logs.push_back(std::move(*entry));
    fields.call_playing = false;
    fields.garble_mark_pending = false;
    const P25CallState before = fields.p25_call_state;
    const P25CallState now = e.staying ? P25CallState{P25CallState::Kind::Waiting, e.talkgroup} : P25CallState{};
    fields.p25_call_state = now;
    if (before.kind != now.kind || (now.kind == P25CallState::Kind::Waiting && before.talkgroup != now.talkgroup))
        out.refresh_or_defer_status = true;
}

void stay_ended(RadioEventOutcome& out, RadioEventFields& fields) {
    // Only a wait can end this way. If a call has begun to play meanwhile, its state must not be
    // cleared.
    if (fields.p25_call_state.kind != P25CallState::Kind::Waiting) return;
    fields.p25_call_state = P25CallState{};
    out.refresh_or_defer_status = true;
}

void playing(RadioEventOutcome& out, RadioEventFields& fields, const RadioEventContext& ctx) {
    if (auto sentence = take_job_from_waiting(ctx.waiting, Job::Radio, ctx.facts)) {
        out.collected.push_back(std::move(*sentence));
    }
    // The exchange clears the flag as it reads it, so the hint comes with the first start alone.
    if (std::exchange(fields.first_run, false)) out.collected.emplace_back("Ctrl+Space stops the radio, Ctrl+M mutes.");
    fields.stereo = false;
    start_over(out, fields);
    // Lets RadioEventBatch::finish put a kept driver notice in front of this batch's sentences.
    out.driver_notice_mark = true;
    out.status = "playing";
}

void no_radio(RadioEventOutcome& out, const RadioEventContext& ctx) {
    out.driver_notice_mark = true;
    // A text, even an empty one, means that the job can't start now. The reason then becomes the
    // status, and an empty text merely says nothing aloud.
    if (auto text = plan_job_start_text(ctx.waiting, Job::Radio, ctx.active_jobs, ctx.facts)) {
        out.status = job_blocked_reason(ctx.waiting, Job::Radio, ctx.facts);
        if (!text->empty()) out.collected.push_back(std::move(*text));
        return;
    }
    const std::uint32_t n = radio_sticks_and_drivers().plugged;
    if (n == 0) {
        out.status = "radio not found";
        out.collected.emplace_back("Radio not found. Plug it in, and it starts by itself.");
        return;
    }
    const bool one = n == 1;
    out.status = one ? "your radio stick needs its driver" : "your radio sticks need their driver";
    const DriverWatch& w = ctx.driver;
    // The driver offer of the 2-second tick asks instead.
    const bool question_coming = !w.dont_ask && w.watching && (w.question_due || n > w.last_needing_count);
    if (!question_coming) {
        out.collected.emplace_back(one ? "Your radio stick needs its driver." : "Your radio sticks need their driver.");
    }
}

void song_text(RadioEventOutcome& out, RadioEventFields& fields, const RadioEventContext& ctx, const std::string& t) {
    if (fields.info_kind == InfoKind::Song) out.info_box = t;
    fields.song_text = t;
    // speak_songs has three states. Unset means that the user hasn't been asked, so the song
    // becomes the question's text unless a question is blocked; true speaks the song, and false
    // keeps it to the info box.
    if (!fields.speak_songs) {
        if (!ctx.song_question_blocked) out.song_question = t;
    } else if (*fields.speak_songs) {
        out.at_once.push_back(t);
    }
}

void morse_text(RadioEventOutcome& out, RadioEventFields& fields, const RadioEvent::MorseText& e) {
    const std::uint32_t previous_speed = std::exchange(fields.morse_speed, e.words_a_minute);
    fields.morse_text += e.text;
    // Only the text for display is cut to its newest part. The text for the log grows by the whole
    // of each event here.
    keep_last_bytes(fields.morse_text, morse_text_limit);
    fields.morse_log_text += e.text;
    fields.morse_pause_at = clock().steady_now();
    if (fields.info_kind == InfoKind::Morse) out.info_box = morse_info_text(fields.morse_text);
    if (e.words_a_minute != previous_speed) out.refresh_status = true;
    if (!fields.speak_morse) return;
    // Speech goes word by word, with an unfinished word kept for the next event. "CQ D" speaks
    // "CQ" and keeps "D"; a following "E " then speaks "DE". Several spaces in a row add no empty
    // sentences.
    for (char c : e.text) {
        if (c == ' ') {
            if (!fields.morse_speak_text.empty()) out.at_once.push_back(std::exchange(fields.morse_speak_text, {}));
        } else {
            fields.morse_speak_text += c;
        }
    }
}

// Compares the new code with the one before. A code that appears or changes is shown and spoken,
// one that goes away is only shown, and the same code again or still none does nothing.
void squelch_code(RadioEventOutcome& out, RadioEventFields& fields, const RadioEvent::SquelchCode& e) {
    const SquelchCode now = squelch_code_of(e);
    const SquelchCode before = std::exchange(fields.squelch_code, now);
    const bool had = before.kind != SquelchKind::None;
    const bool has = now.kind != SquelchKind::None;
    if (!had && !has) return;
    if (had && !has) {
        out.refresh_status = true;
        return;
    }
    if (had && before.same_as(now)) return;
    out.refresh_status = true;
    out.at_once.push_back(squelch_code_sentence(now));
}

void time_check(RadioEventOutcome& out, RadioEventFields& fields, const RadioEventContext& ctx,
                const RadioEvent::TimeCheck& e) {
    const std::string sentence = clock_check_text(time_check_of(e));
    const auto [time, date] = time_stamp_text();
    fields.clock_check = sentence + " (checked at " + time + ")";
    if (fields.info_kind == InfoKind::ClockCheck) out.info_box = *fields.clock_check;
    out.logs.push_back(
        LogEntry{"Time checks", date, time + ", " + station_text(ctx.frequency, ctx.band) + ": " + sentence});
    // Only the first time check is spoken, since the exchange sets the flag for good as it reads
    // it. Later ones still update the kept text and the log.
    if (!std::exchange(fields.clock_check_spoken, true)) out.at_once.push_back(sentence);
}

}  // namespace

RadioEventOutcome handle_radio_event(const RadioEvent& event, RadioEventFields& fields,
                                     const RadioEventContext& context) {
    RadioEventOutcome out;
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            // The tests must be `if constexpr`: the lambda is compiled once for each payload type,
            // and a plain `if` would have to compile `e.frequency` or `e.level` for types without
            // such a member.
            if constexpr (std::is_same_v<E, RadioEvent::Playing>) {
                playing(out, fields, context);
            } else if constexpr (std::is_same_v<E, RadioEvent::NoRadio>) {
                no_radio(out, context);
            } else if constexpr (std::is_same_v<E, RadioEvent::Disconnected>) {
                out.status = "radio disconnected";
                out.at_once.emplace_back("Radio disconnected. Trying to reconnect.");
            } else if constexpr (std::is_same_v<E, RadioEvent::Reconnected>) {
                fields.stereo = false;
                start_over(out, fields);
                out.status = "playing";
                // The frequency comes from the event and not from the context; only the band is
                // the context's.
                out.collected.push_back("Radio reconnected, back on " + frequency_text(e.frequency, context.band) +
                                        ".");
            } else if constexpr (std::is_same_v<E, RadioEvent::StickUnplugged>) {
                out.status = e.stick_name + " unplugged";
                if (!e.sentence.empty()) out.at_once.push_back(e.sentence);
            } else if constexpr (std::is_same_v<E, RadioEvent::Stereo>) {
                fields.stereo = e.stereo;
                out.refresh_status = true;
            } else if constexpr (std::is_same_v<E, RadioEvent::Level>) {
                fields.signal_level = e.level;
                out.signal_box = std::to_string(e.level);
            } else if constexpr (std::is_same_v<E, RadioEvent::SongText>) {
                song_text(out, fields, context, e.text);
            } else if constexpr (std::is_same_v<E, RadioEvent::StationName>) {
                fields.station_name = e.text;
            } else if constexpr (std::is_same_v<E, RadioEvent::SongInfoReset>) {
                // Gives no text when the info box shows something other than the song, so that the
                // box keeps its content.
                out.info_box = clear_song_info(fields);
            } else if constexpr (std::is_same_v<E, RadioEvent::Say>) {
                out.collected.push_back(e.sentence);
            } else if constexpr (std::is_same_v<E, RadioEvent::MorseText>) {
                morse_text(out, fields, e);
            } else if constexpr (std::is_same_v<E, RadioEvent::SquelchCode>) {
                squelch_code(out, fields, e);
            } else if constexpr (std::is_same_v<E, RadioEvent::TimeCheck>) {
                time_check(out, fields, context, e);
            } else if constexpr (std::is_same_v<E, RadioEvent::RadioStopped>) {
                // The status stays as stop_radio left it.
            } else if constexpr (std::is_same_v<E, RadioEvent::PagerTones>) {
                pager_tones(out, fields, context, e);
            } else if constexpr (std::is_same_v<E, RadioEvent::P25SystemCode>) {
                p25_system_code(out, fields, e);
            } else if constexpr (std::is_same_v<E, RadioEvent::TalkgroupCall>) {
                talkgroup_call(out, fields, context, e);
            } else if constexpr (std::is_same_v<E, RadioEvent::CallEnded>) {
                call_ended(out, fields, context, e);
            } else if constexpr (std::is_same_v<E, RadioEvent::EncryptedCall>) {
                encrypted_call(out, fields, context, e);
            } else if constexpr (std::is_same_v<E, RadioEvent::VoiceChannel>) {
                voice_channel(out, fields, e);
            } else if constexpr (std::is_same_v<E, RadioEvent::CallLeft>) {
                call_left(out, fields, e);
            } else if constexpr (std::is_same_v<E, RadioEvent::StayEnded>) {
                stay_ended(out, fields);
            } else {
                // The scan stops have a handler of their own.
                out.handled = false;
            }
        },
        event.payload);
    return out;
}

// Takes over only the collected sentences and the driver mark. The caller has to deal with the
// rest of the outcome, such as `at_once` and the logs. The mark stays set until finish, whichever
// event of the batch brought it.
void RadioEventBatch::add(const RadioEventOutcome& outcome) {
    pending_.insert(pending_.end(), outcome.collected.begin(), outcome.collected.end());
    if (outcome.driver_notice_mark) driver_notice_mark_ = true;
}

// Joins the batch into one text with single spaces, and empties it for the next round. The driver
// notice goes first and is used up, but only if an event set the mark; without one it stays with
// the caller for a later batch. "A." as the notice and "B." collected give "A. B.".
std::optional<std::string> RadioEventBatch::finish(std::optional<std::string>& driver_notice) {
    if (driver_notice_mark_ && driver_notice) {
        pending_.insert(pending_.begin(), std::move(*driver_notice));
        // Moving the string out leaves the optional still holding a value, so it needs the reset,
        // or the notice would come up again as an emptied string.
        driver_notice.reset();
    }
    driver_notice_mark_ = false;
    if (pending_.empty()) return std::nullopt;
    std::string text;
    for (const std::string& s : pending_) {
        if (!text.empty()) text += ' ';
        text += s;
    }
    pending_.clear();
    return text;
}

std::optional<std::string> clear_song_info(RadioEventFields& fields) {
    fields.song_text.reset();
    fields.station_name.reset();
    if (fields.info_kind == InfoKind::Song) return std::string(no_song_info);
    return std::nullopt;
}

std::string morse_info_text(std::string_view morse_text) {
    const std::string_view trimmed = trim_white_space(morse_text);
    if (trimmed.empty()) return "No Morse code yet";
    return std::string(trimmed);
}

std::string squelch_code_sentence(const SquelchCode& code) {
    std::string text = squelch_code_text(code);
    // Raises a first letter from a to z only; a text that starts with a digit or a capital stays
    // as it is.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

void save_log_entry(const std::filesystem::path& program_folder, const LogEntry& entry) {
    (void)save_text_file(program_folder / path_from_utf8(entry.folder), entry.name, entry.entry);
}

// The exchange empties the slot while taking the line, so the same call can't be logged twice. Who
// calls this must log the result, as the fields no longer hold it.
std::optional<LogEntry> take_pending_call(RadioEventFields& fields) {
    std::optional<WaitingCallLine> line = std::exchange(fields.waiting_call_line, std::nullopt);
    if (!line) return std::nullopt;
    return calls_entry(line->date, line->line + ", " + encryption_text(line->encrypted != 0, {}));
}

std::optional<LogEntry> take_pending_call_for(RadioEventFields& fields, std::uint16_t talkgroup,
                                              const RadioEvent::EncryptionSync& encryption) {
    // The talkgroup has to match, or one call's encryption details would end up on the line of
    // another.
    if (!fields.waiting_call_line || fields.waiting_call_line->talkgroup != talkgroup) return std::nullopt;
    WaitingCallLine line = std::move(*fields.waiting_call_line);
    fields.waiting_call_line.reset();
    return calls_entry(line.date, line.line + ", " + encryption_text(line.encrypted != 0, encryption));
}

// Hands back the line that was still waiting, for the caller to log. The last played call and its
// figures are kept, so they can still be asked for or marked after a restart of the radio.
std::optional<LogEntry> reset_call_state(RadioEventFields& fields) {
    std::optional<LogEntry> entry = take_pending_call(fields);
    fields.call_playing = false;
    fields.garble_mark_pending = false;
    fields.p25_call_state = P25CallState{};
    return entry;
}

GarbleMark mark_last_call_garbled(RadioEventFields& fields, const std::vector<NamedTalkgroup>& names) {
    // The figures of a running call aren't known yet, so the mark is only noted and call_ended
    // writes it. An encrypted call, leaving the channel or a reset drops the note.
    if (fields.call_playing) {
        fields.garble_mark_pending = true;
        return {std::nullopt, "Marked garbled"};
    }
    if (!fields.last_call_figures) return {std::nullopt, "No call has played yet"};
    const CallFigures& f = *fields.last_call_figures;
    const std::string name = talkgroup_name(names, f.talkgroup);
    const auto [time, date] = time_stamp_text();
    const std::string signal = std::to_string(f.signal);
    const std::string errors = one_decimal(f.bit_errors_per_frame);
    return {
        calls_entry(date, time + ": marked garbled by you: " + name + ", voice channel signal " + signal + ", " +
                              one_decimal(f.speech_seconds) + " seconds of speech, " + errors + " bit errors a frame"),
        "Marked garbled: " + name + ", signal " + signal + ", " + errors + " errors"};
}

// A call that plays or is waited for comes before the history. The last played call is named only
// when the state is None.
std::string whos_talking_text(const RadioEventFields& fields, const std::vector<NamedTalkgroup>& names,
                              SteadyTime now) {
    const P25CallState& state = fields.p25_call_state;
    switch (state.kind) {
        case P25CallState::Kind::Playing:
            return "Playing " + talkgroup_name(names, state.talkgroup);
        case P25CallState::Kind::Waiting:
            return "Nothing playing. Waiting for " + talkgroup_name(names, state.talkgroup) + " to talk again";
        case P25CallState::Kind::None:
            break;
    }
    if (!fields.last_played_call) return "Nothing has played yet";
    const auto since = std::chrono::duration_cast<std::chrono::seconds>(now - fields.last_played_call->at).count();
    return "Nothing playing. Last was " + talkgroup_name(names, fields.last_played_call->talkgroup) + ", " +
           format_ago(since > 0 ? static_cast<std::uint64_t>(since) : 0);
}

std::optional<std::uint16_t> talkgroup_to_toggle(const RadioEventFields& fields) {
    // The talkgroup met on a voice channel goes before the one from a grant, which was perhaps
    // never played.
    if (fields.voice_talkgroup) return fields.voice_talkgroup;
    return fields.call_talkgroup;
}

std::string song_question_text() {
    return "Do you want new songs spoken when they change?\r\n\r\n"
           "You can change this later: Speak new songs, in the Radio menu.";
}

// Mutes the radio while the question is open and restores the sound afterwards. The host keeps the
// state to restore, so that other code can change it while ask_yes_no waits; a saved value of 2
// means that nothing is saved.
void run_song_question(SongQuestionHost& host, std::atomic<bool>& mute, std::string_view song_text) {
    host.set_question_open(true);
    const std::uint8_t earlier = mute.exchange(true) ? 1 : 0;
    host.set_saved_mute(earlier);
    const bool yes = host.ask_yes_no(song_question_text());
    std::uint8_t restore = host.saved_mute();
    // If the saved value was cleared during the question, the state found at the start is used
    // instead.
    if (restore == 2) restore = earlier;
    host.set_saved_mute(2);
    // Something that unmuted the radio while the question was open wins.
    bool still_muted = true;
    // Writes only if the radio is still muted. A radio that was on has restore 0, so true turns
    // back to false. If something has unmuted it meanwhile, the comparison fails and the sound
    // stays on, even when restore is 1.
    mute.compare_exchange_strong(still_muted, restore != 0);
    host.set_question_open(false);
    host.set_speak_songs(yes);
    if (yes) {
        // The song may have changed while the question was open, so the host's newest text is
        // spoken, and the one the question began with only when there is none.
        const std::optional<std::string> newest = host.song_text();
        host.announce(newest ? *newest : std::string(song_text));
    }
}

}  // namespace bw
