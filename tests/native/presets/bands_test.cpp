/*
 * Checks the band table and the functions that read it: lookup by key, index and frequency,
 * stepping, parsing of typed frequencies, and the texts shown for bands and presets. Most tests
 * walk a table of cases and print the case's name when one fails. Frequencies are whole hertz in
 * 32 bits, so several cases sit at the top of that range. Two rules run through the file: a band
 * with a channel list holds only those channels, and where bands overlap the earlier table row
 * wins unless the current band also holds the frequency.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "src/presets/bands.h"

namespace bw {
namespace {

using OptBand = std::optional<Band>;
constexpr auto Up = StepDirection::Up;
constexpr auto Down = StepDirection::Down;

TEST(BandTable, RowsKeysAndChannelLists) {
    const auto table = band_table();
    ASSERT_EQ(table.size(), 18u);
    // The order is part of the behaviour, not only of the display. Overlaps settle by the first
    // matching row, so moving gmrs before frs would change the band found for 462.55 MHz.
    // Band::from_index and index() also count by it, as with ham220 at 10.
    const char* keys[] = {"fm",    "am",    "sw",     "air", "wx",  "train", "marine", "ham10", "ham6",
                          "ham2",  "ham220", "ham70", "frs", "gmrs", "murs", "cb",     "psvhf", "psuhf"};
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const BandInfo& b = table[i];
        EXPECT_EQ(b.key, keys[i]);
        EXPECT_TRUE(seen.insert(b.key).second) << b.key;
        EXPECT_LE(b.low, b.default_frequency) << b.key;
        EXPECT_GE(b.high, b.default_frequency) << b.key;
        // Every band holds its own default frequency, channel bands as one of their channels.
        EXPECT_TRUE(Band::from_index(i)->holds(b.default_frequency)) << b.key;
        for (const Channel& c : b.channels) {
            EXPECT_GE(c.frequency, b.low) << b.key;
            EXPECT_LE(c.frequency, b.high) << b.key;
        }
    }
    EXPECT_EQ(Band(Band::WeatherRadio).info().channels.size(), 7u);
    EXPECT_EQ(Band(Band::Frs).info().channels.size(), 22u);
    EXPECT_EQ(Band(Band::Gmrs).info().channels.size(), 30u);
    EXPECT_EQ(Band(Band::Murs).info().channels.size(), 5u);
    EXPECT_EQ(Band(Band::Cb).info().channels.size(), 40u);
    // Bands without a channel list hold whatever lies between their edges and move by their own
    // step instead of from channel to channel.
    for (Band::Row r : {Band::FmBroadcast, Band::AmBroadcast, Band::Aviation, Band::PublicSafetyUhf})
        EXPECT_TRUE(Band(r).info().channels.empty());

    EXPECT_EQ(Band(Band::Ham220).info().name, "Ham 1.25 meters");
    EXPECT_EQ(Band(Band::PublicSafetyUhf).info().step, 6'250u);
    EXPECT_EQ(Band(Band::Cb).info().default_mode, Mode::Am);
    EXPECT_EQ(Band(Band::FmBroadcast).info().default_mode, Mode::Wfm);
    EXPECT_EQ(Band(Band::Marine).info().default_mode, Mode::Nfm);
    // Valid indexes run from 0 to 17, so the table size itself must give no band.
    EXPECT_FALSE(Band::from_index(18));
}

TEST(BandTable, ChannelPlans) {
    // Index is channel number less one. Three runs of 25 kHz steps make up the list: channels 1 to
    // 7 from 462.5625 MHz, 8 to 14 from 467.5625 MHz, and 15 to 22 from 462.55 MHz. Channel 22 is
    // therefore 462.55 + 7 x 0.025 = 462.725 MHz.
    const auto frs = Band(Band::Frs).info().channels;
    EXPECT_EQ(frs[0].name, "1");
    EXPECT_EQ(frs[0].frequency, 462'562'500u);
    EXPECT_EQ(frs[6].frequency, 462'712'500u);
    EXPECT_EQ(frs[7].frequency, 467'562'500u);
    EXPECT_EQ(frs[13].frequency, 467'712'500u);
    EXPECT_EQ(frs[14].frequency, 462'550'000u);
    EXPECT_EQ(frs[21].name, "22");
    EXPECT_EQ(frs[21].frequency, 462'725'000u);

    const auto gmrs = Band(Band::Gmrs).info().channels;
    // The first 22 GMRS channels repeat the FRS ones, names included. That makes these frequencies
    // belong to two bands, and the current band or table order has to decide between them.
    for (std::size_t i = 0; i < 22; ++i) {
        EXPECT_EQ(gmrs[i].name, frs[i].name);
        EXPECT_EQ(gmrs[i].frequency, frs[i].frequency);
    }
    // Eight repeater inputs follow the 22 shared channels, which gives the 30 entries. Each end of
    // the run lies 5 MHz above the channel it is named after: 462.55 becomes 467.55 MHz and
    // 462.725 becomes 467.725 MHz.
    EXPECT_EQ(gmrs[22].name, "15 repeater input");
    EXPECT_EQ(gmrs[22].frequency, 467'550'000u);
    EXPECT_EQ(gmrs[29].name, "22 repeater input");
    EXPECT_EQ(gmrs[29].frequency, 467'725'000u);

    const auto cb = Band(Band::Cb).info().channels;
    EXPECT_EQ(cb[0].frequency, 26'965'000u);
    EXPECT_EQ(cb[18].name, "19");
    EXPECT_EQ(cb[18].frequency, 27'185'000u);
    EXPECT_EQ(cb[22].frequency, 27'255'000u);  // channel 23 sits above 24 and 25
    EXPECT_EQ(cb[23].frequency, 27'235'000u);
    EXPECT_EQ(cb[39].frequency, 27'405'000u);
    EXPECT_EQ(Band(Band::Murs).info().channels[3].frequency, 154'570'000u);
    EXPECT_EQ(Band(Band::WeatherRadio).info().channels[6].frequency, 162'550'000u);
    // Weather channels carry no name, so channel_text shows the band name alone for them, even on
    // a channel.
    EXPECT_TRUE(Band(Band::WeatherRadio).info().channels[0].name.empty());
}

TEST(BandKeys, ModeAndBandKeysAreTrimmedAndExact) {
    for (Mode m : all_modes) EXPECT_EQ(mode_from_key(mode_key(m)), m);
    struct ModeCase { const char* text; std::optional<Mode> mode; };
    // Spaces and tabs around a key are dropped, but letter case has to match and a near miss is
    // refused: "fm" is a band key, while the FM broadcast mode has a key of its own.
    const ModeCase modes[] = {
        {" nfm\t", Mode::Nfm}, {"p25", Mode::P25}, {"NFM", std::nullopt}, {"fm", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : modes) EXPECT_EQ(mode_from_key(c.text), c.mode) << c.text;

    struct BandCase { const char* text; OptBand band; };
    const BandCase bands[] = {
        {"ham220", Band::Ham220}, {"  wx ", Band::WeatherRadio}, {"psuhf", Band::PublicSafetyUhf},
        {"Ham220", std::nullopt}, {"none", std::nullopt},        {"", std::nullopt},
    };
    for (const auto& c : bands) EXPECT_EQ(Band::from_key(c.text), c.band) << c.text;
    EXPECT_EQ(Band::from_key("ham220")->index(), 10u);
}

TEST(BandOfFrequency, OverlapsSettleByCurrentBandThenTableOrder) {
    struct Case { const char* name; std::uint32_t hz; OptBand current; OptBand expected; };
    // The current band is asked first and kept if it holds the frequency; otherwise the first row
    // that holds it wins. At 462.55 MHz a GMRS user stays on GMRS, while an FM user gets FRS,
    // because FM doesn't hold it and frs comes before gmrs. At 162.4125 MHz even a current weather
    // band loses, since that lies between two of its channels, and public safety VHF takes over.
    // Band edges are inclusive, as 108 MHz and 530 kHz show. A frequency that no band holds gives
    // an empty result.
    const Case cases[] = {
        {"FRS channel, no band", 462'550'000, std::nullopt, Band::Frs},
        {"FRS channel, GMRS current", 462'550'000, Band::Gmrs, Band::Gmrs},
        {"FRS channel, FM current", 462'550'000, Band::FmBroadcast, Band::Frs},
        {"GMRS repeater input", 467'550'000, std::nullopt, Band::Gmrs},
        {"weather channel, PS VHF current", 162'550'000, Band::PublicSafetyVhf, Band::PublicSafetyVhf},
        {"weather channel, no band", 162'550'000, std::nullopt, Band::WeatherRadio},
        {"between weather channels", 162'412'500, std::nullopt, Band::PublicSafetyVhf},
        {"weather band current, off channel", 162'412'500, Band::WeatherRadio, Band::PublicSafetyVhf},
        {"MURS channel", 151'880'000, std::nullopt, Band::Murs},
        {"train inside marine", 160'215'000, std::nullopt, Band::Train},
        {"marine", 156'800'000, std::nullopt, Band::Marine},
        {"450 MHz exactly", 450'000'000, std::nullopt, Band::Ham70},
        {"gap between shortwave and CB", 25'000'000, std::nullopt, std::nullopt},
        {"CB off channel", 27'000'000, std::nullopt, std::nullopt},
        {"FM top edge", 108'000'000, std::nullopt, Band::FmBroadcast},
        {"AM low edge", 530'000, std::nullopt, Band::AmBroadcast},
    };
    for (const auto& c : cases) EXPECT_EQ(band_of_frequency(c.hz, c.current), c.expected) << c.name;

    EXPECT_FALSE(Band(Band::WeatherRadio).holds(162'412'500));
    EXPECT_FALSE(preset_band_holds(std::nullopt, 100'700'000));
    EXPECT_TRUE(preset_band_holds(Band::FmBroadcast, 100'700'000));
    // The index counts from 0, so channel 19 is 18. A band without a channel list has no index to
    // give, even for a frequency it holds.
    EXPECT_EQ(channel_index(Band::Cb, 27'185'000), 18u);
    EXPECT_FALSE(channel_index(Band::FmBroadcast, 100'700'000));
}

TEST(StepFrequency, FreeBandAndChannelSteps) {
    struct Case {
        const char* name;
        std::uint32_t hz;
        OptBand band;
        StepDirection dir;
        std::uint32_t free_step;
        bool moved;
        std::uint32_t expected;
    };
    // Rows with a band pass a free step of 0, because the band supplies the movement. Channel
    // bands walk their list and wrap at both ends; off a channel, either direction goes to the
    // first entry. Other bands add their step and refuse a result outside their edges: AM at 1,695
    // kHz plus 10 is 1,705, above 1,700, so nothing moves. The grid is not restored, so 100.75 MHz
    // steps down to 100.65. Without a band the result is clamped to 100 kHz through 1,750 MHz, and
    // moved is false only if the frequency stays the same.
    const Case cases[] = {
        {"CB wraps up from the last channel", 27'405'000, Band::Cb, Up, 0, true, 26'965'000},
        {"CB wraps down from channel 1", 26'965'000, Band::Cb, Down, 0, true, 27'405'000},
        {"CB off channel up", 27'000'000, Band::Cb, Up, 0, true, 26'965'000},
        {"CB off channel down", 27'000'000, Band::Cb, Down, 0, true, 26'965'000},
        {"CB follows list order past 23", 27'255'000, Band::Cb, Up, 0, true, 27'235'000},
        {"AM refused below", 530'000, Band::AmBroadcast, Down, 0, false, 530'000},
        {"AM refused above", 1'695'000, Band::AmBroadcast, Up, 0, false, 1'695'000},
        {"AM to the top", 1'690'000, Band::AmBroadcast, Up, 0, true, 1'700'000},
        {"FM to the top edge", 107'900'000, Band::FmBroadcast, Up, 0, true, 108'000'000},
        {"FM off the grid stays off", 100'750'000, Band::FmBroadcast, Down, 0, true, 100'650'000},
        {"no band clamps to 0.1 MHz", 150'000, std::nullopt, Down, 200'000, true, 100'000},
        {"no band at the floor", 100'000, std::nullopt, Down, 200'000, false, 100'000},
        {"no band clamps to 1750 MHz", 1'749'900'000, std::nullopt, Up, 200'000, true, 1'750'000'000},
        {"no band saturates before clamping", 4'294'000'000u, std::nullopt, Up, 4'000'000'000u, true,
         1'750'000'000},
        {"no band plain step", 146'520'000, std::nullopt, Up, 12'500, true, 146'532'500},
        {"band step saturating at the top", 4'294'967'000u, Band::PublicSafetyUhf, Up, 0, false, 4'294'967'000u},
    };
    for (const auto& c : cases) {
        // Two cases have sums that don't fit in 32 bits: 4,294,000,000 + 4,000,000,000 without a
        // band, which must end at the upper clamp, and 4,294,967,000 + 6,250 in a band, which must
        // be refused with the frequency untouched.
        const FrequencyStep s = step_frequency(c.hz, c.band, c.dir, c.free_step);
        EXPECT_EQ(s.moved, c.moved) << c.name;
        EXPECT_EQ(s.frequency, c.expected) << c.name;
    }
}

TEST(ParseTypedFrequency, KilohertzAmBandAndMegahertz) {
    struct Case { const char* name; const char* text; OptBand band; bool valid; std::uint32_t hz; };
    // On the AM band a plain number is read as kHz first, so 760 means 760,000 Hz, while other
    // bands read it as MHz. If the kHz reading doesn't fit, MHz is tried: 1.2 kHz is far below the
    // AM band, so "1.2" becomes 1,200,000 Hz. A written kHz unit settles the matter in any band.
    // 9e9 kHz is 9e12 Hz, which exceeds 32 bits, so hz stops at the largest value and the entry is
    // refused.
    const Case cases[] = {
        {"plain number on AM is kHz", "760", Band::AmBroadcast, true, 760'000},
        {"plain number on FM is MHz", "760", Band::FmBroadcast, true, 760'000'000},
        {"10 kHz too low on AM", "10 kHz", Band::AmBroadcast, false, 0},
        {"10 kHz too low anywhere", "10 kHz", std::nullopt, false, 0},
        {"khz without a space", "1500khz", std::nullopt, true, 1'500'000},
        {"kHz in any letter case", " 1500 KHz ", Band::FmBroadcast, true, 1'500'000},
        {"kHz with an exponent", "1.5e3 khz", std::nullopt, true, 1'500'000},
        {"kHz rounds to the nearest Hz", "100.0004 khz", std::nullopt, true, 100'000},
        {"kHz that is no number", "abc khz", std::nullopt, false, 0},
        {"kHz above 32 bits saturates", "9e9 khz", std::nullopt, false, 4'294'967'295u},
        {"1.2 on AM falls to MHz", "1.2", Band::AmBroadcast, true, 1'200'000},
        {"AM unit letters dropped", "1010 am", Band::AmBroadcast, true, 1'010'000},
        {"MHz with its unit", "100.7 MHz", std::nullopt, true, 100'700'000},
        {"out of range", "5000", std::nullopt, false, 0},
        {"empty", "  ", std::nullopt, false, 0},
    };
    for (const auto& c : cases) {
        const TypedFrequency t = parse_typed_frequency(c.text, c.band);
        EXPECT_EQ(t.valid, c.valid) << c.name;
        // A refused row with hz 0 checks only the valid flag, since its frequency is left open.
        // The saturating row is refused too, but its nonzero value is compared.
        if (c.valid || c.hz != 0) {
            EXPECT_EQ(t.hz, c.hz) << c.name;
        }
    }
}

TEST(StickBandKey, BandKeyOrTrunkingRanges) {
    struct Case { std::uint32_t hz; OptBand band; std::optional<std::string_view> key; };
    // A band's own key comes first, so 851 MHz gives "psuhf" when that band is set. Without a
    // band, the trunking ranges answer "p25". The end at 869 MHz is included, and one hertz more
    // gives no key.
    const Case cases[] = {
        {851'000'000, std::nullopt, "p25"},         {869'000'000, std::nullopt, "p25"},
        {869'000'001, std::nullopt, std::nullopt},  {764'000'000, std::nullopt, "p25"},
        {777'000'000, std::nullopt, std::nullopt},  {824'000'000, std::nullopt, "p25"},
        {851'000'000, Band::PublicSafetyUhf, "psuhf"}, {100'700'000, Band::FmBroadcast, "fm"},
    };
    for (const auto& c : cases) EXPECT_EQ(stick_band_key(c.hz, c.band), c.key) << c.hz;
}

TEST(BandTexts, FrequencyChannelAndPresetTexts) {
    // Only the AM band is written in kHz; the same 760,000 Hz without a band reads 0.76 MHz. A
    // half kilohertz is not shown, and MHz texts drop trailing zeros.
    EXPECT_EQ(frequency_text(760'000, Band::AmBroadcast), "760 kHz");
    EXPECT_EQ(frequency_text(760'500, Band::AmBroadcast), "760 kHz");
    EXPECT_EQ(frequency_text(100'700'000, Band::FmBroadcast), "100.7 MHz");
    EXPECT_EQ(frequency_text(760'000, std::nullopt), "0.76 MHz");
    EXPECT_EQ(frequency_number_text(462'562'500, Band::Frs), "462.5625");
    EXPECT_EQ(frequency_number_text(146'000'000, std::nullopt), "146");

    EXPECT_EQ(channel_text(27'185'000, Band::Cb), "CB channel 19");
    EXPECT_EQ(channel_text(467'550'000, Band::Gmrs), "GMRS channel 15 repeater input");
    EXPECT_EQ(channel_text(162'550'000, Band::WeatherRadio), "Weather radio");
    // Off a channel the text falls back to the band name alone, and without a band it is empty.
    EXPECT_EQ(channel_text(27'000'000, Band::Cb), "CB");
    EXPECT_EQ(channel_text(100'700'000, Band::FmBroadcast), "FM broadcast");
    EXPECT_EQ(channel_text(100'700'000, std::nullopt), "");

    struct Case { const char* name; Preset preset; const char* label; };
    // The frequency is appended unless the name equals it or ends with a space and then it. "Tower
    // 118.3" stays as it is, but "Tower118.3" lacks the space and gets a second 118.3. An empty
    // name leaves the number alone, in kHz on AM.
    const Case cases[] = {
        {"unnamed on AM", {Band::AmBroadcast, "", 760'000, Mode::Am}, "760"},
        {"named, no band", {std::nullopt, "WXYZ", 100'700'000, Mode::Wfm}, "WXYZ 100.7"},
        {"name is the frequency", {Band::FmBroadcast, "100.7", 100'700'000, Mode::Wfm}, "100.7"},
        {"name already ends with it", {Band::Aviation, "Tower 118.3", 118'300'000, Mode::Am}, "Tower 118.3"},
        {"ending without a space", {Band::Aviation, "Tower118.3", 118'300'000, Mode::Am}, "Tower118.3 118.3"},
        {"name gets the frequency", {Band::Aviation, "Tower", 118'300'000, Mode::Am}, "Tower 118.3"},
    };
    for (const auto& c : cases) EXPECT_EQ(preset_label(c.preset), c.label) << c.name;
}

TEST(NewPreset, BandFromTableOrderAndItsDefaultMode) {
    // The mode passed in counts only if no band is found. Here the marine band replaces Usb with
    // its default Nfm, and the name loses its surrounding blanks.
    const Preset marine = new_preset("  Marine 16 \t", 156'800'000, Mode::Usb);
    EXPECT_EQ(marine.band, Band::Marine);
    EXPECT_EQ(marine.mode, Mode::Nfm);
    EXPECT_EQ(marine.name, "Marine 16");

    // The first band in table order, never a preferred current one.
    EXPECT_EQ(new_preset("", 462'550'000, Mode::Am).band, Band::Frs);

    // 25 MHz lies in a gap between bands, so the preset has no band and keeps the caller's mode.
    const Preset free = new_preset("x", 25'000'000, Mode::Usb);
    EXPECT_FALSE(free.band);
    EXPECT_EQ(free.mode, Mode::Usb);
}

}  // namespace
}  // namespace bw
