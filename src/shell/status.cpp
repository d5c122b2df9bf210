/*
 * Builds the texts that describe the tuned station and works out what a band, mode or channel step
 * changes. The text functions assemble the status line from small pieces that carry their own
 * leading separator and are empty when they have nothing to say. The planning functions touch no
 * radio: they return the new step, mode, frequency or sentence for the caller to apply. Only
 * remember_band_frequency changes something passed in, the list that band_start_frequency later
 * reads.
 */
#include "src/shell/status.h"

#include <algorithm>
#include <cstdio>

namespace bw {

std::string mode_display_name(Mode mode) {
    switch (mode) {
        case Mode::Am:
            return "AM";
        case Mode::Nfm:
            return "narrow FM";
        case Mode::Wfm:
            return "wide FM";
        case Mode::P25:
            return "P25 digital";
        case Mode::Usb:
            return "upper sideband";
        case Mode::Lsb:
            return "lower sideband";
        case Mode::Cw:
            return "CW, Morse code";
    }
    return "AM";
}

std::string status_mode_text(const StatusPieces& pieces) {
    // A known system code decides the text whatever the mode field says. The buffer has room to
    // spare, since a 16-bit value takes at most four hex digits.
    if (pieces.p25_system_code) {
        char code[16];
        std::snprintf(code, sizeof code, "%03X", static_cast<unsigned>(*pieces.p25_system_code));
        return std::string("P25 digital, system code ") + code;
    }
    return mode_display_name(pieces.mode);
}

namespace {

std::string call_text(const StatusPieces& pieces) {
    switch (pieces.call) {
        case StatusPieces::Call::None:
            return {};
        case StatusPieces::Call::Playing:
            return ", playing " + pieces.call_talkgroup;
        case StatusPieces::Call::Waiting:
            return ", waiting for " + pieces.call_talkgroup;
    }
    return {};
}

std::string code_text(const StatusPieces& pieces) {
    std::string text;
    if (pieces.squelch_code.kind != SquelchKind::None) text += ", " + squelch_code_text(pieces.squelch_code);
    // A speed of 0 stands for no reading and adds nothing.
    if (pieces.mode == Mode::Cw && pieces.morse_speed != 0) {
        text += ", " + std::to_string(pieces.morse_speed) + " words a minute";
    }
    return text;
}

std::string_view stereo_text(const StatusPieces& pieces) {
    // A space instead of a comma joins this to the mode's name, as in "wide FM stereo", when no
    // call or code text comes between.
    return pieces.stereo ? " stereo" : "";
}
std::string_view recording_text(const StatusPieces& pieces) {
    return pieces.recording ? ", recording" : "";
}

}  // namespace

std::string status_suffix(const StatusPieces& pieces) {
    std::string text = call_text(pieces) + code_text(pieces);
    text += stereo_text(pieces);
    text += recording_text(pieces);
    return text;
}

std::string status_line(const StatusPieces& pieces) {
    std::string line = pieces.station;
    line += ", ";
    line += status_mode_text(pieces);
    line += call_text(pieces);
    line += code_text(pieces);
    line += stereo_text(pieces);
    line += ", ";
    line += pieces.status;
    line += recording_text(pieces);
    line += ", volume ";
    line += std::to_string(pieces.volume);
    if (pieces.muted) line += ", muted";
    return line;
}

std::string station_text(std::uint32_t hz, std::optional<Band> band) {
    const std::string channel = channel_text(hz, band);
    const std::string frequency = frequency_text(hz, band);
    // Without a channel text the frequency stands alone, so that the line has no leading comma.
    if (channel.empty()) return frequency;
    return channel + ", " + frequency;
}

std::string tuned_short_text(std::uint32_t hz, std::optional<Band> band) {
    const std::string number = frequency_number_text(hz, band);
    if (!band) return number;
    return std::string(band->info().name) + " " + number;
}

std::string frequency_label_text(std::optional<Band> band) {
    return band == Band(Band::AmBroadcast) ? "&Frequency (kHz):" : "&Frequency (MHz):";
}

// Three cases: the same band changes nothing, another band brings its own step and perhaps its
// mode, and no band keeps both step and mode.
BandChange plan_band_change(std::optional<Band> current_band, Mode current_mode, std::uint32_t current_step,
                            std::optional<Band> band) {
    BandChange change;
    change.step = current_step;
    if (band) {
        // Retuning inside a band keeps the step and mode in use, even where they differ from the
        // band's defaults.
        if (band == current_band) return change;
        const BandInfo& info = band->info();
        change.band_changed = true;
        change.step = info.step;
        // new_mode stays unset when the radio is already in the band's default mode, so the caller
        // has no mode change to carry out.
        if (info.default_mode != current_mode) change.new_mode = info.default_mode;
        return change;
    }
    // Leaving a band counts as a change; going from no band to no band doesn't.
    change.band_changed = current_band.has_value();
    return change;
}

void remember_band_frequency(std::vector<BandFrequency>& list, Band band, std::uint32_t hz) {
    std::erase_if(list, [&](const BandFrequency& p) { return p.band == band; });
    list.push_back(BandFrequency{band, hz});
}

std::uint32_t band_start_frequency(Band band, std::span<const BandFrequency> list) {
    for (const BandFrequency& p : list) {
        // A saved frequency that the band doesn't hold is passed over, and the band's default is
        // used instead.
        if (p.band == band && band.holds(p.frequency)) return p.frequency;
    }
    return band.info().default_frequency;
}

std::string go_to_band_sentence(Band band, std::string_view station, Mode mode) {
    const std::string_view name = band.info().name;
    std::string place =
        station.starts_with(name) ? std::string(station) : std::string(name) + ", " + std::string(station);
    return place + ", " + mode_display_name(mode);
}

Band next_band(std::optional<Band> band) {
    if (!band) return *Band::from_index(0);
    return *Band::from_index((band->index() + 1) % Band::count);
}

Band previous_band(std::optional<Band> band) {
    if (!band) return *Band::from_index(0);
    // Adding the count before taking 1 keeps the index from going below zero: with 18 bands, index
    // 0 gives (0 + 17) % 18 = 17, the last band.
    return *Band::from_index((band->index() + Band::count - 1) % Band::count);
}

Mode next_mode(Mode mode) {
    // The 7 must match the number of modes, numbered from 0 without gaps: 6 wraps to 0. The result
    // is dereferenced unchecked, so a new mode means raising it.
    return *mode_from_byte(static_cast<std::uint8_t>((static_cast<unsigned>(mode) + 1) % 7));
}

ChannelStep plan_channel_step(std::uint32_t hz, std::optional<Band> band, StepDirection direction, std::uint32_t step) {
    const FrequencyStep next = step_frequency(hz, band, direction, step);
    ChannelStep result;
    result.moved = next.moved;
    if (!next.moved) {
        // At the band's end the frequency given is handed back, so the caller can use the result
        // without looking at moved first.
        result.frequency = hz;
        result.sentence = direction == StepDirection::Up ? "Top of the band" : "Bottom of the band";
        return result;
    }
    result.frequency = next.frequency;
    if (band) {
        // The sentence stays unset when the new frequency is no channel of the band, or is one
        // with an empty name.
        if (auto index = channel_index(*band, next.frequency)) {
            const std::string_view name = band->info().channels[*index].name;
            if (!name.empty()) result.sentence = "Channel " + std::string(name);
        }
    }
    return result;
}

}  // namespace bw
