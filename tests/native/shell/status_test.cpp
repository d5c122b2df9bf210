/*
 * Compares the texts and plans behind the status line, the tuned frequency, channel stepping and
 * band changes with literal expected strings and numbers. The status line cases begin with one
 * shared set of pieces and change what the case is about, so a row shows the effect of its own
 * change. The stepping and band cases hand in the current frequency, band, mode and step and check
 * the returned plan. No state passes from test to test: remembered band frequencies live in a
 * vector that the test owns and hands to the functions.
 */
#include "src/shell/status.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace bw {
namespace {

using OptBand = std::optional<Band>;
constexpr auto Up = StepDirection::Up;
constexpr auto Down = StepDirection::Down;

// The baseline for the status line cases. The fields not set here keep their defaults, and the
// "plain" case shows that those defaults add nothing to the line.
StatusPieces playing_fm() {
    StatusPieces p;
    p.station = "FM broadcast, 100.7 MHz";
    p.mode = Mode::Wfm;
    p.volume = 60;
    p.status = "playing";
    return p;
}

// The value is in hertz and is printed with one decimal even when it is whole, so 100.0f reads
// "tone 100.0".
SquelchCode tone(float hz) {
    SquelchCode c;
    c.kind = SquelchKind::Tone;
    c.tone = hz;
    return c;
}

// The code is a plain number, printed in octal. Callers therefore write it as an octal literal to
// have the same digits in the call and in the expected text.
SquelchCode dcs(std::uint16_t code, bool inverted) {
    SquelchCode c;
    c.kind = SquelchKind::Dcs;
    c.code = code;
    // Stored as the number 1 or 0, not as a bool.
    c.inverted = inverted ? 1 : 0;
    return c;
}

TEST(StatusLine, PiecesInTheirOrder) {
    struct Case {
        const char* name;
        // A lambda without captures converts to this plain function pointer, which lets a table
        // row carry its own change to the pieces.
        void (*change)(StatusPieces&);
        const char* line;
    };
    // Read together, the rows give the order: station, mode, the details of the mode such as
    // talkgroup, tone or Morse speed, then status, recording, volume and muted.
    const Case cases[] = {
        {"plain", [](StatusPieces&) {}, "FM broadcast, 100.7 MHz, wide FM, playing, volume 60"},
        {"stereo", [](StatusPieces& p) { p.stereo = true; },
         "FM broadcast, 100.7 MHz, wide FM stereo, playing, volume 60"},
        {"recording and muted",
         [](StatusPieces& p) {
             p.recording = true;
             p.muted = true;
         },
         "FM broadcast, 100.7 MHz, wide FM, playing, recording, volume 60, muted"},
        {"P25 system code replaces the mode name",
         [](StatusPieces& p) {
             // The mode stays narrow FM here, yet the line says P25 digital, because a system code
             // wins over the mode's own name. The code is padded to three uppercase hex digits, so
             // 0xA1 reads 0A1, while the four digits of 0x3FFF in the next row are not cut.
             p.mode = Mode::Nfm;
             p.p25_system_code = 0xA1;
         },
         "FM broadcast, 100.7 MHz, P25 digital, system code 0A1, playing, volume 60"},
        {"a wide system code", [](StatusPieces& p) { p.p25_system_code = 0x3FFF; },
         "FM broadcast, 100.7 MHz, P25 digital, system code 3FFF, playing, volume 60"},
        {"a call playing",
         [](StatusPieces& p) {
             p.mode = Mode::P25;
             // "playing" appears twice in this line: once for the call, with its talkgroup, and
             // once from the status text of the baseline.
             p.call = StatusPieces::Call::Playing;
             p.call_talkgroup = "Fire dispatch";
         },
         "FM broadcast, 100.7 MHz, P25 digital, playing Fire dispatch, playing, volume 60"},
        {"waiting for a call",
         [](StatusPieces& p) {
             p.mode = Mode::P25;
             p.call = StatusPieces::Call::Waiting;
             p.call_talkgroup = "Talkgroup 7";
         },
         "FM broadcast, 100.7 MHz, P25 digital, waiting for Talkgroup 7, playing, volume 60"},
        {"a squelch tone",
         [](StatusPieces& p) {
             p.mode = Mode::Nfm;
             p.squelch_code = tone(100.0f);
         },
         "FM broadcast, 100.7 MHz, narrow FM, tone 100.0, playing, volume 60"},
        {"an inverted DCS code",
         [](StatusPieces& p) {
             p.mode = Mode::Nfm;
             // 023 is an octal literal, nineteen in decimal. A decimal print would give 019, so
             // this row also pins the number base.
             p.squelch_code = dcs(023, true);
         },
         "FM broadcast, 100.7 MHz, narrow FM, DCS 023 inverted, playing, volume 60"},
        {"Morse speed in CW",
         [](StatusPieces& p) {
             p.mode = Mode::Cw;
             p.morse_speed = 18;
         },
         "FM broadcast, 100.7 MHz, CW, Morse code, 18 words a minute, playing, volume 60"},
        {"no Morse speed outside CW",
         [](StatusPieces& p) {
             // The speed is set just as in the CW case, so the mode alone decides whether it is
             // shown.
             p.mode = Mode::Usb;
             p.morse_speed = 18;
         },
         "FM broadcast, 100.7 MHz, upper sideband, playing, volume 60"},
        {"no Morse speed while it is 0", [](StatusPieces& p) { p.mode = Mode::Cw; },
         "FM broadcast, 100.7 MHz, CW, Morse code, playing, volume 60"},
    };
    for (const Case& c : cases) {
        // New pieces for each row, so a change can't carry over into the next case.
        StatusPieces p = playing_fm();
        c.change(p);
        EXPECT_EQ(status_line(p), c.line) << c.name;
    }
}

TEST(StatusLine, RangeScanPiecesLeaveOutStationAndStatus) {
    // The line is also available in parts: the mode text alone, and a suffix that begins with its
    // own comma and can be appended directly. The volume of 60 set in the baseline shows up in
    // neither part.
    StatusPieces p = playing_fm();
    p.mode = Mode::Nfm;
    p.squelch_code = tone(103.5f);
    p.recording = true;
    EXPECT_EQ(status_mode_text(p), "narrow FM");
    EXPECT_EQ(status_suffix(p), ", tone 103.5, recording");
    // The mode text changes although the mode is still narrow FM, and 0x1 is padded to 001.
    p.p25_system_code = 0x1;
    EXPECT_EQ(status_mode_text(p), "P25 digital, system code 001");
}

TEST(TunedTexts, StationShortTextAndLabel) {
    struct Case {
        std::uint32_t hz;
        OptBand band;
        const char* station;
        const char* short_text;
        const char* label;
    };
    // The band picks the unit: AM broadcast uses kilohertz, while the other rows, the one without
    // a band included, use megahertz. The short text drops the unit and the channel number, as the
    // FRS row shows.
    const Case cases[] = {
        {100'700'000, Band::FmBroadcast, "FM broadcast, 100.7 MHz", "FM broadcast 100.7", "&Frequency (MHz):"},
        {760'000, Band::AmBroadcast, "AM broadcast, 760 kHz", "AM broadcast 760", "&Frequency (kHz):"},
        {462'562'500, Band::Frs, "FRS channel 1, 462.5625 MHz", "FRS 462.5625", "&Frequency (MHz):"},
        {162'550'000, Band::WeatherRadio, "Weather radio, 162.55 MHz", "Weather radio 162.55", "&Frequency (MHz):"},
        {123'450'000, std::nullopt, "123.45 MHz", "123.45", "&Frequency (MHz):"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(station_text(c.hz, c.band), c.station);
        EXPECT_EQ(tuned_short_text(c.hz, c.band), c.short_text);
        EXPECT_EQ(frequency_label_text(c.band), c.label);
    }
}

TEST(ChannelSteps, MovesAndTheirSentences) {
    const std::optional<std::string> none;
    struct Case {
        const char* name;
        std::uint32_t hz;
        OptBand band;
        StepDirection dir;
        // The rows with a band pass 0, so the distance must come from the band itself: 107.9 MHz
        // goes up to 108 MHz, which is 100 kHz. The rows without a band give their own step.
        std::uint32_t step;
        bool moved;
        std::uint32_t to;
        std::optional<std::string> sentence;
    };
    // FM broadcast and free tuning stop at their ends, while CB goes round. A free step is cut
    // short at the limit: 150 kHz minus 100 kHz would be 50 kHz, so it lands on 100 kHz and still
    // counts as a move. A CB frequency that is on no channel goes to channel 1 in either
    // direction.
    const Case cases[] = {
        {"top of a band", 108'000'000, Band::FmBroadcast, Up, 0, false, 108'000'000, "Top of the band"},
        {"landing on the top is a move", 107'900'000, Band::FmBroadcast, Up, 0, true, 108'000'000, none},
        {"bottom of a band", 87'500'000, Band::FmBroadcast, Down, 0, false, 87'500'000, "Bottom of the band"},
        {"free step down to the lowest", 150'000, std::nullopt, Down, 100'000, true, 100'000, none},
        {"free step at the lowest", 100'000, std::nullopt, Down, 100'000, false, 100'000, "Bottom of the band"},
        {"free step at the highest", 1'750'000'000, std::nullopt, Up, 100'000, false, 1'750'000'000, "Top of the band"},
        {"CB wraps to channel 1", 27'405'000, Band::Cb, Up, 0, true, 26'965'000, "Channel 1"},
        {"CB wraps down to channel 40", 26'965'000, Band::Cb, Down, 0, true, 27'405'000, "Channel 40"},
        {"no channel goes to the first going up", 27'000'000, Band::Cb, Up, 0, true, 26'965'000, "Channel 1"},
        {"no channel goes to the first going down", 27'000'000, Band::Cb, Down, 0, true, 26'965'000, "Channel 1"},
        {"weather channels have no names", 162'400'000, Band::WeatherRadio, Up, 0, true, 162'425'000, none},
    };
    for (const Case& c : cases) {
        const ChannelStep s = plan_channel_step(c.hz, c.band, c.dir, c.step);
        EXPECT_EQ(s.moved, c.moved) << c.name;
        EXPECT_EQ(s.frequency, c.to) << c.name;
        // An absent sentence and an empty one are not equal as optionals, so a silent move must
        // return no sentence at all.
        EXPECT_EQ(s.sentence, c.sentence) << c.name;
    }
}

TEST(BandChanges, StepModeAndBand) {
    struct Case {
        const char* name;
        OptBand current;
        Mode mode;
        OptBand band;
        bool changed;
        std::uint32_t step;
        // Empty means that the mode stays, either because the band is the same, because no band
        // was entered, or because the new band's mode is already in use.
        std::optional<Mode> new_mode;
    };
    const Case cases[] = {
        {"the same band keeps step and mode", Band::FmBroadcast, Mode::Nfm, Band::FmBroadcast, false, 12'345,
         std::nullopt},
        {"another band with another mode", Band::FmBroadcast, Mode::Wfm, Band::Aviation, true, 25'000, Mode::Am},
        {"another band with the same mode", Band::Marine, Mode::Nfm, Band::Ham2, true, 5'000, std::nullopt},
        {"a band from none", std::nullopt, Mode::Am, Band::Cb, true, 10'000, std::nullopt},
        {"tuning freely leaves the band, keeps the step", Band::Cb, Mode::Am, std::nullopt, true, 12'345, std::nullopt},
        {"tuning freely without a band", std::nullopt, Mode::Am, std::nullopt, false, 12'345, std::nullopt},
    };
    for (const Case& c : cases) {
        // 12'345 goes in as the current step for all rows. No band here answers with that number,
        // so getting it back proves the step was kept, while 25'000, 5'000 and 10'000 come from
        // the band entered.
        const BandChange change = plan_band_change(c.current, c.mode, 12'345, c.band);
        EXPECT_EQ(change.band_changed, c.changed) << c.name;
        EXPECT_EQ(change.step, c.step) << c.name;
        EXPECT_EQ(change.new_mode, c.new_mode) << c.name;
    }
}

TEST(BandChanges, LastFrequenciesAndGoingToABand) {
    std::vector<BandFrequency> list{{Band::FmBroadcast, 99'100'000}, {Band::Aviation, 119'000'000}};
    // The old entry for the band goes and the new one is added at the end, so the band is listed
    // once and Aviation moves to the front.
    remember_band_frequency(list, Band::FmBroadcast, 101'500'000);
    const std::vector<BandFrequency> expected{{Band::Aviation, 119'000'000}, {Band::FmBroadcast, 101'500'000}};
    EXPECT_EQ(list, expected);

    EXPECT_EQ(band_start_frequency(Band::FmBroadcast, list), 101'500'000u);
    EXPECT_EQ(band_start_frequency(Band::Marine, list), 156'800'000u);  // none saved: the default
    // A saved frequency the band no longer holds gives the default.
    const std::vector<BandFrequency> stale{{Band::Frs, 462'000'000}};
    // 462 MHz lies below FRS channel 1, so the result is that channel's 462.5625 MHz.
    EXPECT_EQ(band_start_frequency(Band::Frs, stale), 462'562'500u);

    // This station text already begins with the band's name, so the name isn't put in front again.
    // "118 MHz" lacks it and gets "Aviation" first.
    EXPECT_EQ(go_to_band_sentence(Band::FmBroadcast, "FM broadcast, 100.7 MHz", Mode::Wfm),
              "FM broadcast, 100.7 MHz, wide FM");
    EXPECT_EQ(go_to_band_sentence(Band::Aviation, "118 MHz", Mode::Am), "Aviation, 118 MHz, AM");
}

TEST(BandChanges, NextAndPreviousWrap) {
    // Without a band there is no place to move from, so both directions give FM broadcast.
    EXPECT_EQ(next_band(std::nullopt), Band(Band::FmBroadcast));
    EXPECT_EQ(previous_band(std::nullopt), Band(Band::FmBroadcast));
    // FM broadcast and public safety UHF are the two ends of the ring, checked in both directions.
    EXPECT_EQ(next_band(Band::PublicSafetyUhf), Band(Band::FmBroadcast));
    EXPECT_EQ(previous_band(Band::FmBroadcast), Band(Band::PublicSafetyUhf));
    EXPECT_EQ(next_band(Band::Aviation), Band(Band::WeatherRadio));
    EXPECT_EQ(next_mode(Mode::Cw), Mode::Am);
    EXPECT_EQ(next_mode(Mode::Wfm), Mode::P25);
    EXPECT_EQ(mode_display_name(Mode::Lsb), "lower sideband");
}

}  // namespace
}  // namespace bw
