#pragma once
// The main window's status line and the texts and decisions of tuning: what the radio is tuned
// to in words, the mode names, the band, mode and channel steps and what they say.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/listening/rds/squelch_tones.h"
#include "src/presets/bands.h"
#include "src/shell/settings.h"

namespace bw {

// "AM", "narrow FM", "wide FM", "P25 digital", "upper sideband", "lower sideband", "CW, Morse code".
std::string mode_display_name(Mode mode);

// The pieces of the status line, read from the App and the radio's shared record.
struct StatusPieces {
    enum class Call : std::uint8_t { None, Playing, Waiting };

    std::string station;  // station_text
    Mode mode = Mode::Wfm;
    std::optional<std::uint16_t> p25_system_code;
    Call call = Call::None;
    std::string call_talkgroup;  // the talkgroup's name while a call plays or is waited for
    SquelchCode squelch_code;    // kind None while none is heard
    std::uint32_t morse_speed = 0;
    bool stereo = false;
    bool recording = false;
    bool muted = false;
    std::uint32_t volume = 0;
    std::string status;  // the state words set through set_status
};

// "P25 digital, system code 0A1" while a system code is known, else the mode's name.
std::string status_mode_text(const StatusPieces& pieces);
// The call, code, stereo and recording texts that a range scan's line carries behind its mode text.
std::string status_suffix(const StatusPieces& pieces);
// "FM broadcast, 100.7 MHz, wide FM stereo, playing, volume 60" (the line outside a range scan).
std::string status_line(const StatusPieces& pieces);

// "FRS channel 1, 462.5625 MHz", "FM broadcast, 100.7 MHz", "123.4 MHz".
std::string station_text(std::uint32_t hz, std::optional<Band> band);
// "FM broadcast 100.7", or the number alone without a band.
std::string tuned_short_text(std::uint32_t hz, std::optional<Band> band);
// "&Frequency (kHz):" on AM broadcast, else "&Frequency (MHz):".
std::string frequency_label_text(std::optional<Band> band);

// What tuning a frequency with a band changes besides the frequency.
struct BandChange {
    bool band_changed = false;     // the App's band becomes the new one; the label and menus follow
    std::uint32_t step = 0;        // the free tuning step from now on
    std::optional<Mode> new_mode;  // set when the band's default mode differs: clear stereo, send SetMode
};
BandChange plan_band_change(std::optional<Band> current_band, Mode current_mode, std::uint32_t current_step,
                            std::optional<Band> band);
// The band's pair goes last, any older one of the band out.
void remember_band_frequency(std::vector<BandFrequency>& list, Band band, std::uint32_t hz);

// Where going to a band lands: its saved frequency while the band still holds it, else its default.
std::uint32_t band_start_frequency(Band band, std::span<const BandFrequency> list);
// "FM broadcast, 100.7 MHz, wide FM": the band's name first when the station text lacks it.
std::string go_to_band_sentence(Band band, std::string_view station, Mode mode);

// The band after or before the tuned one over the 18 bands; band 0 when none is tuned.
Band next_band(std::optional<Band> band);
Band previous_band(std::optional<Band> band);
// CW is followed by AM.
Mode next_mode(Mode mode);

// One channel or step up or down.
struct ChannelStep {
    bool moved = false;
    std::uint32_t frequency = 0;
    // "Channel {}" for a named channel of the band, "Top of the band" or "Bottom of the band"
    // without a move; none for a plain step.
    std::optional<std::string> sentence;
};
ChannelStep plan_channel_step(std::uint32_t hz, std::optional<Band> band, StepDirection direction, std::uint32_t step);

}  // namespace bw
