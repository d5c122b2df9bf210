#include "src/shell/radio_events.h"

#include <type_traits>
#include <utility>

#include "src/base/unicode.h"
#include "src/listening/radio/timecheck.h"
#include "src/base/text.h"
#include "src/shell/status.h"
#include "src/sticks/driver_install.h"

namespace bw {

namespace {

// The Morse text keeps its newest 400 bytes.
constexpr std::size_t morse_text_limit = 400;

constexpr std::string_view no_song_info = "No song info from this station";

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

void playing(RadioEventOutcome& out, RadioEventFields& fields, const RadioEventContext& ctx) {
    if (auto sentence = take_job_from_waiting(ctx.waiting, Job::Radio, ctx.facts)) {
        out.collected.push_back(std::move(*sentence));
    }
    if (std::exchange(fields.first_run, false)) out.collected.emplace_back("Ctrl+Space stops the radio, Ctrl+M mutes.");
    fields.stereo = false;
    out.reset_call_state = true;
    out.driver_notice_mark = true;
    out.status = "playing";
}

void no_radio(RadioEventOutcome& out, const RadioEventContext& ctx) {
    out.driver_notice_mark = true;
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
    if (!fields.speak_songs) {
        if (!ctx.song_question_blocked) out.song_question = t;
    } else if (*fields.speak_songs) {
        out.at_once.push_back(t);
    }
}

void morse_text(RadioEventOutcome& out, RadioEventFields& fields, const RadioEvent::MorseText& e) {
    const std::uint32_t previous_speed = std::exchange(fields.morse_speed, e.words_a_minute);
    fields.morse_text += e.text;
    keep_last_bytes(fields.morse_text, morse_text_limit);
    fields.morse_log_text += e.text;
    fields.morse_pause_at = clock().steady_now();
    if (fields.info_kind == InfoKind::Morse) out.info_box = morse_info_text(fields.morse_text);
    if (e.words_a_minute != previous_speed) out.refresh_status = true;
    if (!fields.speak_morse) return;
    for (char c : e.text) {
        if (c == ' ') {
            if (!fields.morse_speak_text.empty()) out.at_once.push_back(std::exchange(fields.morse_speak_text, {}));
        } else {
            fields.morse_speak_text += c;
        }
    }
}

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
    out.log = LogEntry{"Time checks", date, time + ", " + station_text(ctx.frequency, ctx.band) + ": " + sentence};
    if (!std::exchange(fields.clock_check_spoken, true)) out.at_once.push_back(sentence);
}

}  // namespace

RadioEventOutcome handle_radio_event(const RadioEvent& event, RadioEventFields& fields,
                                     const RadioEventContext& context) {
    RadioEventOutcome out;
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, RadioEvent::Playing>) {
                playing(out, fields, context);
            } else if constexpr (std::is_same_v<E, RadioEvent::NoRadio>) {
                no_radio(out, context);
            } else if constexpr (std::is_same_v<E, RadioEvent::Disconnected>) {
                out.status = "radio disconnected";
                out.at_once.emplace_back("Radio disconnected. Trying to reconnect.");
            } else if constexpr (std::is_same_v<E, RadioEvent::Reconnected>) {
                fields.stereo = false;
                out.reset_call_state = true;
                out.status = "playing";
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
            } else {
                // Scan stops, pages and P25 calls have handlers of their own.
                out.handled = false;
            }
        },
        event.payload);
    return out;
}

void RadioEventBatch::add(const RadioEventOutcome& outcome) {
    pending_.insert(pending_.end(), outcome.collected.begin(), outcome.collected.end());
    if (outcome.driver_notice_mark) driver_notice_mark_ = true;
}

std::optional<std::string> RadioEventBatch::finish(std::optional<std::string>& driver_notice) {
    if (driver_notice_mark_ && driver_notice) {
        pending_.insert(pending_.begin(), std::move(*driver_notice));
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
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

void save_log_entry(const std::filesystem::path& program_folder, const LogEntry& entry) {
    (void)save_text_file(program_folder / path_from_utf8(entry.folder), entry.name, entry.entry);
}

std::string song_question_text() {
    return "Do you want new songs spoken when they change?\r\n\r\n"
           "You can change this later: Speak new songs, in the Radio menu.";
}

void run_song_question(SongQuestionHost& host, std::atomic<bool>& mute, std::string_view song_text) {
    host.set_question_open(true);
    const std::uint8_t earlier = mute.exchange(true) ? 1 : 0;
    host.set_saved_mute(earlier);
    const bool yes = host.ask_yes_no(song_question_text());
    std::uint8_t restore = host.saved_mute();
    if (restore == 2) restore = earlier;
    host.set_saved_mute(2);
    // Something that unmuted the radio while the question was open wins.
    bool still_muted = true;
    mute.compare_exchange_strong(still_muted, restore != 0);
    host.set_question_open(false);
    host.set_speak_songs(yes);
    if (yes) {
        const std::optional<std::string> newest = host.song_text();
        host.announce(newest ? *newest : std::string(song_text));
    }
}

}  // namespace bw
