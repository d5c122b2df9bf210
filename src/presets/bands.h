#pragma once
// The 18-row band table with the small pure functions over it: which band holds a frequency, one step up or down,
// reading a typed frequency, and the frequency, channel and preset texts the user hears.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/listening/mode.h"
#include "src/listening/scan.h"

namespace bw {

// One channel of a band's channel list; weather radio and MURS channels have no names.
struct Channel {
    std::string_view name;
    std::uint32_t frequency;  // Hz
};

// One row of the band table; frequencies in Hz.
struct BandInfo {
    std::string_view name;  // what the user hears
    std::string_view key;   // how files and settings write it
    std::span<const Channel> channels;  // empty for a band without a channel list
    std::uint32_t low;
    std::uint32_t high;
    std::uint32_t step;
    std::uint32_t default_frequency;
    Mode default_mode;
};

// An index 0-17 into the band table. Where a band is optional, no band is std::nullopt, never
// a reserved index.
class Band {
public:
    // The rows of the table, in table order.
    enum Row : std::uint8_t {
        FmBroadcast,
        AmBroadcast,
        Shortwave,
        Aviation,
        WeatherRadio,
        Train,
        Marine,
        Ham10,
        Ham6,
        Ham2,
        Ham220,
        Ham70,
        Frs,
        Gmrs,
        Murs,
        Cb,
        PublicSafetyVhf,
        PublicSafetyUhf,
    };
    static constexpr std::size_t count = 18;

    constexpr Band(Row row) : index_(row) {}  // NOLINT: a row is a band

    // The band of a table index; none from 18 on.
    static std::optional<Band> from_index(std::size_t index);
    // The band whose key equals the trimmed text, exactly and case-sensitively.
    static std::optional<Band> from_key(std::string_view text);

    constexpr std::size_t index() const { return index_; }
    const BandInfo& info() const;
    // A band with a channel list holds exactly its channel frequencies; any other band holds
    // every frequency from low to high, both ends included.
    bool holds(std::uint32_t hz) const;

    constexpr bool operator==(const Band&) const = default;

private:
    std::uint8_t index_;
};

// The 18 rows in table order.
std::span<const BandInfo> band_table();

// The three trunking spans, ends included: 764-776, 794-824 and 851-869 MHz.
bool in_trunking_range(std::uint32_t hz);

// `Band::holds`, with no band holding nothing.
bool preset_band_holds(std::optional<Band> band, std::uint32_t hz);

// The position of the channel with exactly that frequency in the band's list.
std::optional<std::size_t> channel_index(Band band, std::uint32_t hz);

// The current band when it holds the frequency, else the first band in table order that holds
// it, else no band.
std::optional<Band> band_of_frequency(std::uint32_t hz, std::optional<Band> current);

// "760 kHz" on AM broadcast, otherwise "100.7 MHz".
std::string frequency_text(std::uint32_t hz, std::optional<Band> band);
// The same number without a unit: whole kHz on AM broadcast, else the MHz text.
std::string frequency_number_text(std::uint32_t hz, std::optional<Band> band);
// "CB channel 19" for a named channel, else the band's name; empty with no band.
std::string channel_text(std::uint32_t hz, std::optional<Band> band);

enum class StepDirection : std::uint8_t { Down, Up };

struct FrequencyStep {
    bool moved;
    std::uint32_t frequency;  // Hz
};

// One step up or down: with no band the free step, clamped to 0.1-1750 MHz; in a band without
// channels the band's step, refused past either end; in a channel band the next or previous
// channel, wrapping, or the first channel from a frequency that is no channel.
FrequencyStep step_frequency(std::uint32_t hz, std::optional<Band> band, StepDirection direction,
                             std::uint32_t free_step);

struct TypedFrequency {
    bool valid;
    std::uint32_t hz;
};

// A frequency the user typed: "... khz" is kHz; on AM broadcast a plain number within the band is
// kHz; anything else is MHz through `parse_mhz`. Valid from 0.1 to 1750 MHz.
TypedFrequency parse_typed_frequency(std::string_view text, std::optional<Band> band);

// The key by which the stick choices pick a stick: the band's key, or "p25" with no band inside a
// trunking range, otherwise none.
std::optional<std::string_view> stick_band_key(std::uint32_t hz, std::optional<Band> band);

// A station.
struct Preset {
    std::optional<Band> band;
    std::string name;
    std::uint32_t frequency;  // Hz
    Mode mode;

    bool operator==(const Preset&) const = default;
};

// The name cleaned (clean_name); the band is the first band in table order that holds the frequency, whose
// default mode then replaces the given one; with no band holding it, the given mode and no band.
Preset new_preset(std::string_view name, std::uint32_t hz, Mode mode);

// `frequency_number_text` of the preset's frequency and band.
std::string preset_frequency_text(const Preset& preset);
// A preset's text in every list, menu and sentence: "{name} {frequency}", the frequency alone
// for an empty name or one that is just the frequency, the name alone when it already ends with
// a space and the frequency.
std::string preset_label(const Preset& preset);

// The channels of a band scan, each with the given mode: the band's channel list, else its
// frequencies from low to high by its step (FM broadcast: its 101 odd-tenth channels).
std::vector<ChannelTuning> band_channels(Band band, Mode mode);

}  // namespace bw
