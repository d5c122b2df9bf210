/*
 * Works out which band a frequency belongs to, how it is shown and typed, and where a step or a
 * list of channels leads, all from one constant table. A Band is a row number in that table. A row
 * with a channel list holds exactly those frequencies, and a row without one holds everything from
 * low to high. Where rows overlap, the current band wins if the caller gives one, and otherwise
 * the first row does. Frequencies are whole hertz in 32 bits, and an empty band means that no row
 * applies.
 */
#include "src/presets/bands.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "src/base/unicode.h"
#include "src/base/text.h"

namespace bw {

namespace {

// The seven NOAA weather radio frequencies.
constexpr Channel weather_channels[] = {
    {"", 162'400'000}, {"", 162'425'000}, {"", 162'450'000}, {"", 162'475'000},
    {"", 162'500'000}, {"", 162'525'000}, {"", 162'550'000},
};

// The FRS plan: 1-7 and 8-14 interleaved with the GMRS mains, 15-22 on the GMRS mains.
#define BW_FRS_CHANNELS                                                                                  \
    {"1", 462'562'500}, {"2", 462'587'500}, {"3", 462'612'500}, {"4", 462'637'500}, {"5", 462'662'500},  \
        {"6", 462'687'500}, {"7", 462'712'500}, {"8", 467'562'500}, {"9", 467'587'500},                  \
        {"10", 467'612'500}, {"11", 467'637'500}, {"12", 467'662'500}, {"13", 467'687'500},              \
        {"14", 467'712'500}, {"15", 462'550'000}, {"16", 462'575'000}, {"17", 462'600'000},              \
        {"18", 462'625'000}, {"19", 462'650'000}, {"20", 462'675'000}, {"21", 462'700'000},              \
        {"22", 462'725'000}

// Numbers follow the plan, not the frequency: stepping up from channel 7 at 462.7125 MHz jumps to
// 8 at 467.5625, and from 14 at 467.7125 back down to 15 at 462.5500.
constexpr Channel frs_channels[] = {BW_FRS_CHANNELS};

// The FRS channels, then the eight repeater inputs 5 MHz above channels 15-22.
constexpr Channel gmrs_channels[] = {
    BW_FRS_CHANNELS,
    {"15 repeater input", 467'550'000},
    {"16 repeater input", 467'575'000},
    {"17 repeater input", 467'600'000},
    {"18 repeater input", 467'625'000},
    {"19 repeater input", 467'650'000},
    {"20 repeater input", 467'675'000},
    {"21 repeater input", 467'700'000},
    {"22 repeater input", 467'725'000},
};
#undef BW_FRS_CHANNELS

// Channels without a name still step in list order, but channel_text shows only the band's name
// for them.
constexpr Channel murs_channels[] = {
    {"", 151'820'000}, {"", 151'880'000}, {"", 151'940'000}, {"", 154'570'000}, {"", 154'600'000},
};

// The US 40-channel plan; channel 23 sits above 24 and 25.
constexpr Channel cb_channels[] = {
    {"1", 26'965'000},  {"2", 26'975'000},  {"3", 26'985'000},  {"4", 27'005'000},  {"5", 27'015'000},
    {"6", 27'025'000},  {"7", 27'035'000},  {"8", 27'055'000},  {"9", 27'065'000},  {"10", 27'075'000},
    {"11", 27'085'000}, {"12", 27'105'000}, {"13", 27'115'000}, {"14", 27'125'000}, {"15", 27'135'000},
    {"16", 27'155'000}, {"17", 27'165'000}, {"18", 27'175'000}, {"19", 27'185'000}, {"20", 27'205'000},
    {"21", 27'215'000}, {"22", 27'225'000}, {"23", 27'255'000}, {"24", 27'235'000}, {"25", 27'245'000},
    {"26", 27'265'000}, {"27", 27'275'000}, {"28", 27'285'000}, {"29", 27'295'000}, {"30", 27'305'000},
    {"31", 27'315'000}, {"32", 27'325'000}, {"33", 27'335'000}, {"34", 27'345'000}, {"35", 27'355'000},
    {"36", 27'365'000}, {"37", 27'375'000}, {"38", 27'385'000}, {"39", 27'395'000}, {"40", 27'405'000},
};

// An empty list marks a band as a plain range for holds, step_frequency and band_channels.
constexpr std::span<const Channel> none{};

// The row order must match Band::Row, because row numbers are cast to it. It also settles
// overlaps, so narrow bands stand before wide ones: 160.215 MHz is Train although Marine and
// Public safety VHF hold it too, and 462.5625 MHz is FRS before GMRS and Public safety UHF. In
// rows with channels, holds, step_frequency and band_channels use the list and not low, high or
// step.
const std::array<BandInfo, Band::count> table{{
    {"FM broadcast", "fm", none, 87'500'000, 108'000'000, 100'000, 100'700'000, Mode::Wfm},
    {"AM broadcast", "am", none, 530'000, 1'700'000, 10'000, 760'000, Mode::Am},
    {"Shortwave", "sw", none, 1'800'000, 24'995'000, 5'000, 5'000'000, Mode::Am},
    {"Aviation", "air", none, 118'000'000, 137'000'000, 25'000, 118'000'000, Mode::Am},
    {"Weather radio", "wx", weather_channels, 162'400'000, 162'550'000, 25'000, 162'550'000, Mode::Nfm},
    {"Train", "train", none, 160'215'000, 161'610'000, 15'000, 160'215'000, Mode::Nfm},
    {"Marine", "marine", none, 156'000'000, 162'025'000, 25'000, 156'800'000, Mode::Nfm},
    {"Ham 10 meters", "ham10", none, 28'000'000, 29'700'000, 10'000, 29'600'000, Mode::Nfm},
    {"Ham 6 meters", "ham6", none, 50'000'000, 54'000'000, 10'000, 52'525'000, Mode::Nfm},
    {"Ham 2 meters", "ham2", none, 144'000'000, 148'000'000, 5'000, 146'520'000, Mode::Nfm},
    {"Ham 1.25 meters", "ham220", none, 222'000'000, 225'000'000, 20'000, 223'500'000, Mode::Nfm},
    {"Ham 70 centimeters", "ham70", none, 420'000'000, 450'000'000, 25'000, 446'000'000, Mode::Nfm},
    {"FRS", "frs", frs_channels, 462'550'000, 467'712'500, 25'000, 462'562'500, Mode::Nfm},
    {"GMRS", "gmrs", gmrs_channels, 462'550'000, 467'725'000, 25'000, 462'550'000, Mode::Nfm},
    {"MURS", "murs", murs_channels, 151'820'000, 154'600'000, 25'000, 151'820'000, Mode::Nfm},
    {"CB", "cb", cb_channels, 26'965'000, 27'405'000, 10'000, 27'185'000, Mode::Am},
    {"Public safety VHF", "psvhf", none, 150'000'000, 174'000'000, 7'500, 154'000'000, Mode::Nfm},
    {"Public safety UHF", "psuhf", none, 450'000'000, 470'000'000, 6'250, 453'000'000, Mode::Nfm},
}};

// These limits, both included, bound steps taken outside any band and frequencies typed with
// "kHz".
constexpr std::uint32_t lowest_tunable = 100'000;        // 0.1 MHz
constexpr std::uint32_t highest_tunable = 1'750'000'000;  // 1750 MHz
constexpr std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();

// kHz to whole Hz, rounded half away from zero and held within the 32-bit range.
std::uint32_t khz_to_hz(double khz) {
    const double hz = std::round(khz * 1'000.0);
    // Written as a negation so that a value that is not a number also gives 0, as zero and
    // negative values do.
    if (!(hz > 0.0)) return 0;
    // Converting a double too large for the type is undefined, so this check must come before the
    // cast. 5,000,000 kHz gives the 32-bit maximum, which both callers then reject as out of
    // range.
    if (hz >= static_cast<double>(u32_max)) return u32_max;
    return static_cast<std::uint32_t>(hz);
}

bool tunable(std::uint32_t hz) { return hz >= lowest_tunable && hz <= highest_tunable; }

}  // namespace

std::span<const BandInfo> band_table() { return table; }

std::optional<Band> Band::from_index(std::size_t index) {
    if (index >= count) return std::nullopt;
    return Band(static_cast<Row>(index));
}

// Case counts: "fm" finds FM broadcast, "FM" finds nothing.
std::optional<Band> Band::from_key(std::string_view text) {
    text = trim_white_space(text);
    for (std::size_t i = 0; i < count; ++i)
        if (table[i].key == text) return Band(static_cast<Row>(i));
    return std::nullopt;
}

const BandInfo& Band::info() const { return table[index_]; }

// A range band takes any frequency between its ends, both included, whether or not it falls on a
// step. A channel band needs an exact match: 27.000 MHz lies between CB's low and high but is on
// no channel, so it isn't held.
bool Band::holds(std::uint32_t hz) const {
    const BandInfo& b = info();
    if (b.channels.empty()) return hz >= b.low && hz <= b.high;
    for (const Channel& c : b.channels)
        if (c.frequency == hz) return true;
    return false;
}

// No row of the table reaches these ranges, so frequencies here have no band and stick_band_key
// gives them a key of their own.
bool in_trunking_range(std::uint32_t hz) {
    return (hz >= 764'000'000 && hz <= 776'000'000) || (hz >= 794'000'000 && hz <= 824'000'000) ||
           (hz >= 851'000'000 && hz <= 869'000'000);
}

bool preset_band_holds(std::optional<Band> band, std::uint32_t hz) { return band && band->holds(hz); }

// The position in the list, not the channel's number: FRS channel 1 is index 0. A range band has
// no list and gives nothing.
std::optional<std::size_t> channel_index(Band band, std::uint32_t hz) {
    const auto channels = band.info().channels;
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (channels[i].frequency == hz) return i;
    return std::nullopt;
}

std::optional<Band> band_of_frequency(std::uint32_t hz, std::optional<Band> current) {
    // Keeps a shared frequency from changing band: 462.5625 MHz stays GMRS while GMRS is current
    // and is FRS otherwise.
    if (current && current->holds(hz)) return current;
    for (std::size_t i = 0; i < Band::count; ++i) {
        const Band band(static_cast<Band::Row>(i));
        if (band.holds(hz)) return band;
    }
    return std::nullopt;
}

std::string frequency_number_text(std::uint32_t hz, std::optional<Band> band) {
    // Whole kHz, with any remainder dropped: 1,234,500 Hz gives "1234".
    if (band == Band::AmBroadcast) return std::to_string(hz / 1'000);
    return mhz_text(hz);
}

std::string frequency_text(std::uint32_t hz, std::optional<Band> band) {
    if (band == Band::AmBroadcast) return frequency_number_text(hz, band) + " kHz";
    return mhz_text(hz) + " MHz";
}

std::string channel_text(std::uint32_t hz, std::optional<Band> band) {
    if (!band) return {};
    const BandInfo& info = band->info();
    // 467.550 MHz in GMRS gives "GMRS channel 15 repeater input". A frequency on no named channel
    // gives the band's name alone, even one the band doesn't hold.
    if (const auto i = channel_index(*band, hz); i && !info.channels[*i].name.empty())
        return std::string(info.name) + " channel " + std::string(info.channels[*i].name);
    return std::string(info.name);
}

// Returns whether the step led anywhere, and the resulting frequency. Without a band the step is
// free_step and stops at the tunable limits; a range band uses its own step and refuses to leave
// its ends; a channel band moves through its list and wraps round.
FrequencyStep step_frequency(std::uint32_t hz, std::optional<Band> band, StepDirection direction,
                             std::uint32_t free_step) {
    const bool up = direction == StepDirection::Up;
    // Compares before adding or subtracting, since unsigned numbers would wrap: 5,000 down from
    // 3,000 would otherwise land near the 32-bit maximum instead of at 0.
    const auto saturating_step = [&](std::uint32_t step) -> std::uint32_t {
        if (up) return step > u32_max - hz ? u32_max : hz + step;
        return step > hz ? 0 : hz - step;
    };
    if (!band) {
        std::uint32_t next = saturating_step(free_step);
        if (next < lowest_tunable) next = lowest_tunable;
        if (next > highest_tunable) next = highest_tunable;
        // Already at 1750 MHz, a step up is held at the same value and reported as no move.
        return {next != hz, next};
    }
    const BandInfo& info = band->info();
    if (info.channels.empty()) {
        const std::uint32_t next = saturating_step(info.step);
        // Refused, not shortened to the edge: from 107.95 MHz in FM broadcast a step up would give
        // 108.05, so the frequency stays at 107.95.
        if (next < info.low || next > info.high) return {false, hz};
        return {true, next};
    }
    const auto channels = info.channels;
    const auto at = channel_index(*band, hz);
    // Off the list there is no neighbour to move to, so either direction goes to the first
    // channel.
    if (!at) return {true, channels.front().frequency};
    const std::size_t n = channels.size();
    // Adding n first keeps the unsigned index from going below zero: down from index 0 of the 7
    // weather channels gives (0 + 7 - 1) % 7 = 6, the last one.
    const std::size_t next = up ? (*at + 1) % n : (*at + n - 1) % n;
    return {true, channels[next].frequency};
}

TypedFrequency parse_typed_frequency(std::string_view text, std::optional<Band> band) {
    std::string lower(trim_white_space(text));
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const std::string_view s = lower;

    // A typed "kHz" outranks the band, and nothing else is tried after it. "50 kHz" comes back as
    // not usable but with its 50,000 Hz, while text that is no number comes back with 0.
    if (s.ends_with("khz")) {
        const auto khz = parse_decimal(trim_white_space(s.substr(0, s.size() - 3)));
        if (!khz) return {false, 0};
        const std::uint32_t hz = khz_to_hz(*khz);
        return {tunable(hz), hz};
    }
    // In AM broadcast a bare number is tried as kHz first: "760" is 760 kHz. "101.1" would be
    // 101,100 Hz, below the band, so it goes on to be read as MHz.
    if (band == Band::AmBroadcast) {
        if (const auto khz = parse_decimal(trim_white_space(strip_unit(s)))) {
            const std::uint32_t hz = khz_to_hz(*khz);
            const BandInfo& am = band->info();
            if (hz >= am.low && hz <= am.high) return {true, hz};
        }
    }
    if (const auto hz = parse_mhz(s)) return {true, *hz};
    return {false, 0};
}

std::optional<std::string_view> stick_band_key(std::uint32_t hz, std::optional<Band> band) {
    if (band) return band->info().key;
    if (in_trunking_range(hz)) return std::string_view("p25");
    return std::nullopt;
}

Preset new_preset(std::string_view name, std::uint32_t hz, Mode mode) {
    // Looked up without a current band, so the same frequency gets the same band whatever is
    // tuned. The caller's mode survives only where no band holds the frequency: 100.7 MHz becomes
    // Wfm regardless.
    Preset preset{band_of_frequency(hz, std::nullopt), clean_name(name), hz, mode};
    if (preset.band) preset.mode = preset.band->info().default_mode;
    return preset;
}

std::string preset_frequency_text(const Preset& preset) {
    return frequency_number_text(preset.frequency, preset.band);
}

// Avoids showing the frequency twice. At 760 kHz in AM broadcast the name "News 760" stays as it
// is, "News" becomes "News 760", and "News760" gets the number added because no space sets it
// apart. The length test must come first, or the index before the number could wrap below zero.
std::string preset_label(const Preset& preset) {
    const std::string f = preset_frequency_text(preset);
    const std::string_view name = preset.name;
    if (name.empty() || name == f) return f;
    if (name.size() > f.size() && name.ends_with(f) && name[name.size() - f.size() - 1] == ' ')
        return std::string(name);
    return std::string(name) + " " + f;
}

std::vector<ChannelTuning> band_channels(Band band, Mode mode) {
    const BandInfo& info = band.info();
    std::vector<ChannelTuning> out;
    if (!info.channels.empty()) {
        for (const auto& c : info.channels) out.push_back(ChannelTuning{c.frequency, mode});
        return out;
    }
    // 64 bits, so that adding a step can't wrap back under high and keep the loop going.
    std::uint64_t low = info.low, step = info.step;
    // US stations sit on odd tenths of a MHz, so the list runs 87.9, 88.1 and on to 107.9, 101
    // entries, instead of following the table's finer steps from 87.5.
    if (band == Band::FmBroadcast) {
        low = 87'900'000;
        step = 200'000;
    }
    // A step of 0 would make the loop below endless.
    if (step == 0) return out;
    for (std::uint64_t f = low; f <= info.high; f += step)
        out.push_back(ChannelTuning{static_cast<std::uint32_t>(f), mode});
    return out;
}

}  // namespace bw
