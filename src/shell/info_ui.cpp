/*
 * Keeps the info field's label and text in step with the mode, the frequency and the decoded data
 * in event_fields, and switches the spoken songs and Morse words on and off. The info_kind stored
 * in event_fields decides which text applies, and refresh_info_field is what moves it to another
 * kind. The functions end their borrow of event_fields before they touch a control, save settings
 * or announce, so code called from there can borrow the fields again.
 */
#include "src/shell/info_ui.h"

#include "src/listening/radio/timecheck.h"
#include "src/shell/main/announce.h"

namespace bw {
namespace {

// CW is tested before the frequency, so a time station heard in CW gives Morse; the clock check
// needs AM and a time station's frequency together.
InfoKind wanted_kind(const App& app) {
    const Mode mode = app.mode.get();
    if (mode == Mode::Cw) return InfoKind::Morse;
    if (mode == Mode::Am && is_time_station_frequency(app.frequency.get())) return InfoKind::ClockCheck;
    return InfoKind::Song;
}

// O is the access key in each label, matching the 'o' that access_key_target sends to the info
// box; moving an ampersand here would break that key for one kind.
const char* label_of(InfoKind kind) {
    switch (kind) {
    case InfoKind::Song:
        return "S&ong:";
    case InfoKind::Morse:
        return "M&orse code:";
    case InfoKind::ClockCheck:
        return "Cl&ock check:";
    }
    return "S&ong:";
}

std::string text_of(const RadioEventFields& f) {
    switch (f.info_kind) {
    case InfoKind::Song:
        return f.song_text.value_or(no_song_text);
    case InfoKind::Morse:
        return morse_info_text(f.morse_text);
    case InfoKind::ClockCheck:
        return f.clock_check.value_or(listening_for_time_text);
    }
    return {};
}

// Byte offsets of the starts of the UTF-8 text's characters.
std::vector<std::size_t> character_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    // UTF-8 continuation bytes have 10 as their top two bits, so a byte that masks to anything but
    // 0x80 starts a character. The bytes 61 C3 A9 give the starts 0 and 1.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    return starts;
}

}  // namespace

void refresh_info_field(App& app) {
    const InfoKind wanted = wanted_kind(app);
    std::string text;
    {
        auto fields = app.event_fields.borrow_mut();
        // With the kind unchanged the box keeps its text, so a retune within one kind relies on
        // reset_info_on_retune for the new text.
        if (fields->info_kind == wanted) return;
        fields->info_kind = wanted;
        text = text_of(*fields);
    }
    gui::set_text(app.info_label, label_of(wanted));
    gui::set_text(app.info_box, text);
}

void reset_info_on_retune(App& app) {
    // Stays empty for the song kind, whose box this function leaves as it is.
    std::optional<std::string> text;
    {
        auto f = app.event_fields.borrow_mut();
        f->morse_text.clear();
        f->morse_speed = 0;
        f->clock_check.reset();
        f->clock_check_spoken = false;
        f->squelch_code = SquelchCode{};
        if (f->info_kind == InfoKind::Morse) text = "No Morse code yet";
        if (f->info_kind == InfoKind::ClockCheck) text = listening_for_time_text;
    }
    if (text) gui::set_text(app.info_box, *text);
}

void clear_song_info(App& app) {
    // This is the overload that takes the fields, not a call to itself; no text back means the box
    // stays as it is.
    const std::optional<std::string> text = clear_song_info(*app.event_fields.borrow_mut());
    if (text) gui::set_text(app.info_box, *text);
}

std::string info_field_sentence(const RadioEventFields& f) {
    if (f.info_kind != InfoKind::Morse) return text_of(f);
    std::string t = morse_info_text(f.morse_text);
    const std::vector<std::size_t> starts = character_starts(t);
    // Counted in characters, so the cut can't split a UTF-8 sequence. With 300 characters the text
    // starts at character 179, and all up to the first space goes, since the cut may fall inside a
    // word. If character 179 is itself a space, the 120 after it stay; with no space at all, the
    // 121 stay.
    if (starts.size() > 121) {
        t = t.substr(starts[starts.size() - 121]);
        if (const auto space = t.find(' '); space != std::string::npos) t = t.substr(space + 1);
    }
    // 0 stands for no speed known, the value a retune sets.
    if (f.morse_speed != 0) t += " (" + std::to_string(f.morse_speed) + " words a minute)";
    return t;
}

void speak_info_field(App& app) {
    const std::string sentence = info_field_sentence(*app.event_fields.borrow());
    announce(app, sentence);
}

void toggle_speak_songs(App& app) {
    bool on = false;
    {
        auto f = app.event_fields.borrow_mut();
        // A choice not made yet counts as off, so the first toggle turns speaking on.
        on = !f->speak_songs.value_or(false);
        f->speak_songs = on;
    }
    app.settings.borrow_mut()->speak_songs = on;
    gui::check_item(app.items.speak_new_songs, on);
    save_settings(app);
    announce(app, on ? "New songs are spoken" : "New songs are not spoken");
}

void toggle_speak_morse(App& app) {
    bool on = false;
    {
        auto f = app.event_fields.borrow_mut();
        f->speak_morse = !f->speak_morse;
        on = f->speak_morse;
    }
    // Goes into the settings before save_settings, which would otherwise run with the old choice.
    app.settings.borrow_mut()->speak_morse = on;
    gui::check_item(app.items.speak_morse, on);
    save_settings(app);
    announce(app, on ? "Morse code words spoken" : "Morse code words not spoken");
}

}  // namespace bw
