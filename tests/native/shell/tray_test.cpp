/*
 * Checks the tray icon's text on its way from radio state to shell call. Table tests fix how each
 * activity becomes a list of short parts and how the main radio's facts choose that activity. The
 * tooltip tests join such parts behind the program's title and hold the result to 127 UTF-16
 * units. The last test covers the remembered text that keeps an unchanged tip from being sent
 * again.
 */
#include "src/shell/tray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "src/base/unicode.h"

namespace bw {
namespace {

using Parts = std::vector<std::string>;

// Lengths are measured after conversion because the tip's limit counts UTF-16 code units, not the
// bytes that size() of the UTF-8 string gives.
std::size_t units(const std::string& text) {
    return utf8_to_utf16(text).size();
}

// The whole list is compared, so a missing, extra or reordered part fails. Temperatures round half
// away from zero: 71.5 gives 72 and -2.5 gives -3. A NaN reads as 0, and 1e300 is held at the
// largest signed 64-bit integer. Listed sensors replace the heard count, as the row with a count
// of 3 and four entries shows, and an entry without readings leaves just its name.
TEST(TrayStatusText, PartsOfEveryKind) {
    using namespace tray;
    struct Case {
        const char* name;
        TrayActivity activity;
        Parts parts;
    };
    const Case cases[] = {
        {"radio stopped", RadioStopped{}, {"radio stopped"}},
        {"trouble",
         RadioTrouble{"162.55", "narrow FM", "radio disconnected"},
         {"162.55", "narrow FM", "radio disconnected"}},
        {"song with station", Song{"100.7", "KXYZ", "Song by Band"}, {"100.7", "KXYZ", "playing Song by Band"}},
        {"song without station", Song{"100.7", std::nullopt, "Tune"}, {"100.7", "playing Tune"}},
        {"signal", Signal{"1010", "AM", 17}, {"1010", "AM", "signal 17"}},
        {"digital call", Digital{"851.0125", "Fire dispatch"}, {"P25", "Fire dispatch"}},
        {"digital quiet", Digital{"851.0125", std::nullopt}, {"P25 851.0125", "quiet"}},
        {"scanning", Scanning{"scanning FRS", std::nullopt}, {"scanning FRS"}},
        {"scan stopped", Scanning{"scanning FRS", "462.5625"}, {"scanning FRS", "stopped on 462.5625"}},
        {"sensors none", Sensors{0, {}}, {"wireless sensors", "no sensors heard yet"}},
        {"sensors one heard", Sensors{1, {}}, {"wireless sensors", "1 sensor heard"}},
        {"sensors many heard", Sensors{4, {}}, {"wireless sensors", "4 sensors heard"}},
        {"sensors listed",
         Sensors{3,
                 {{"Porch", 71.5, 40},
                  {"Garage", -2.5, std::nullopt},
                  {"Attic", std::nullopt, 55},
                  {"Shed", std::nullopt, std::nullopt}}},
         {"Porch 72 degrees", "40 percent", "Garage -3 degrees", "Attic 55 percent", "Shed"}},
        {"sensor temperature not a number", Sensors{1, {{"Odd", std::nan(""), std::nullopt}}}, {"Odd 0 degrees"}},
        {"sensor temperature too big", Sensors{1, {{"Hot", 1e300, std::nullopt}}}, {"Hot 9223372036854775807 degrees"}},
        {"no planes", Planes{0, std::nullopt}, {"no planes yet"}},
        {"one plane", Planes{1, NearestPlane{"United 12", "3 miles north"}}, {"1 plane", "United 12 3 miles north"}},
        {"three planes", Planes{3, NearestPlane{"N123", "5 miles east"}}, {"3 planes", "closest N123 5 miles east"}},
        {"planes no nearest", Planes{2, std::nullopt}, {"2 planes"}},
        {"acars none", Acars{0, std::nullopt}, {"ACARS", "no messages yet"}},
        {"acars one", Acars{1, "N12"}, {"ACARS", "1 message", "last from N12"}},
        {"acars many", Acars{9, std::nullopt}, {"ACARS", "9 messages"}},
        {"aprs none", Aprs{std::nullopt}, {"APRS", "no stations heard yet"}},
        {"aprs newest key", Aprs{"LEADER (from W1AW)"}, {"APRS", "last heard LEADER (from W1AW)"}},
        {"balloons none", Balloons{{}}, {"weather balloons", "none heard yet"}},
        {"balloons",
         Balloons{{{"S1234", 32'500, "40 miles west"}, {"S9", std::nullopt, std::nullopt}}},
         {"balloon S1234", "32,500 feet", "40 miles west", "balloon S9"}},
        {"beacons none", Beacons{"FT8", "20 meters", 0}, {"FT8 20 meters", "no stations heard yet"}},
        {"beacons one", Beacons{"WSPR", "30 meters", 1}, {"WSPR 30 meters", "1 station heard"}},
        {"beacons many", Beacons{"FT8", "40 meters", 12}, {"FT8 40 meters", "12 stations heard"}},
    };
    for (const auto& c : cases) EXPECT_EQ(tray_status_text(c.activity), c.parts) << c.name;
}

TEST(TrayTooltip, TitleAndPartsThatFit) {
    const std::string title = "Brindlewick's SDR";
    EXPECT_EQ(tray_tip_text(tray::RadioStopped{}), title + ", radio stopped");
    EXPECT_EQ(tray_tooltip({}), title);

    // White space inside a part is normalised, a part of spaces only is skipped.
    EXPECT_EQ(tray_tooltip({"  100.7 ", " \t ", "playing  a\tsong\n"}), title + ", 100.7, playing a song");

    // Exactly 127 units fit; one more doesn't.
    const std::string room(127 - units(title + ", "), 'x');
    // Title and separator take 17 + 2 units, so room is 108 letters and the tip has exactly 127.
    EXPECT_EQ(units(tray_tooltip({room})), 127u);
    EXPECT_EQ(tray_tooltip({room + "y"}), title);  // one word that doesn't fit: nothing of it
}

TEST(TrayTooltip, AFullTipStopsAtTheFirstPartThatDoesNotFit) {
    const std::string title = "Brindlewick's SDR";
    // A long first part: as many whole words as fit.
    std::string long_part;
    // Words 0 to 9 have 5 units and later ones 6. With the spaces between them that is 19 + 59 + 7
    // * 7 = 127, so the tip ends after word16.
    for (int i = 0; i < 40; ++i) long_part += "word" + std::to_string(i) + " ";
    const std::string tip = tray_tooltip({long_part, "short"});
    EXPECT_LE(units(tip), 127u);
    EXPECT_EQ(tip.rfind(title + ", word0 word1", 0), 0u);
    EXPECT_EQ(tip.find("short"), std::string::npos);
    // The next word would have overflowed.
    const std::size_t words = std::count(tip.begin(), tip.end(), ' ') - 1;  // the title has one space
    // Of the tip's 18 spaces one is inside the title; each of the other 17 stands before a word.
    // So words is 17, which is also the number of the next word, word17.
    EXPECT_GT(units(tip + " word" + std::to_string(words)), 127u);

    // A second part that doesn't fit ends the tip; a shorter third one is not added either.
    const std::string second(120, 'b');
    // The tip has 24 units after "first", and the second part would bring it to 146. "c" alone
    // would fit, but joining has ended by then.
    EXPECT_EQ(tray_tooltip({"first", second, "c"}), title + ", first");
}

TEST(TrayTooltip, CountsUtf16UnitsNotBytes) {
    // Each of these takes two UTF-16 units (a surrogate pair) and four UTF-8 bytes.
    std::string emoji_words;
    for (int i = 0; i < 60; ++i) emoji_words += "\xF0\x9F\x93\xBB ";
    const std::string tip = tray_tooltip({emoji_words});
    EXPECT_LE(units(tip), 127u);
    // 36 emoji and 35 spaces take 107 units, 126 with title and separator, and another would need
    // 3 more. Counting bytes would stop at 21 emoji, or 81 units, which this lower bound catches.
    EXPECT_GE(units(tip), 125u);
    // A 3-byte character takes one unit: 100 of them fit where 100 bytes-counting would stop early.
    std::string cjk;
    for (int i = 0; i < 100; ++i) cjk += "\xE6\x97\xA5";
    // The characters form one unbroken word, so it goes in whole or not at all: 119 units fit, 319
    // would not.
    EXPECT_EQ(tray_tooltip({cjk}), "Brindlewick's SDR, " + cjk);
}

// Each case goes through main_radio_activity and then tray_status_text, so the choice is judged by
// the parts it leads to. The cases also fix precedence: a scan text wins over stick trouble, and
// signs of P25 win over the mode's own signal text.
TEST(MainRadioActivity, ChosenByTheRadiosState) {
    MainRadioFacts base;
    base.running = true;
    // Frequencies are in hertz. The text gives megahertz without trailing zeros, here 100.7, but
    // kilohertz in the AM broadcast band, where 1'010'000 becomes 1010.
    base.frequency = 100'700'000;
    base.band = Band::FmBroadcast;
    base.mode = Mode::Wfm;
    base.status = "playing";
    base.signal_level = 12;

    struct Case {
        const char* name;
        MainRadioFacts facts;
        Parts parts;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, auto change, Parts parts) {
        // A fresh copy for each case keeps changes from piling up; fields a case doesn't touch
        // hold the values of base.
        MainRadioFacts f = base;
        change(f);
        cases.push_back({name, f, std::move(parts)});
    };
    add("no radio", [](MainRadioFacts& f) { f.running = false; }, {"radio stopped"});
    add("song with station",
        [](MainRadioFacts& f) {
            f.song = "Hit";
            f.station_name = "KXYZ";
        },
        {"100.7", "KXYZ", "playing Hit"});
    add("song with a broken station name",
        [](MainRadioFacts& f) {
            f.song = "Hit";
            f.station_name = "K\xFF";
        },
        {"100.7", "playing Hit"});
    // The byte C3 opens a UTF-8 sequence that is never completed. A broken station name is merely
    // left out, but a broken song changes the activity itself, back to mode and signal.
    add("broken song text", [](MainRadioFacts& f) { f.song = "\xC3"; }, {"100.7", "wide FM", "signal 12"});
    add("am in the broadcast band",
        [](MainRadioFacts& f) {
            f.frequency = 1'010'000;
            f.band = Band::AmBroadcast;
            f.mode = Mode::Am;
        },
        {"1010", "AM", "signal 12"});
    add("song on narrow FM is only a signal",
        [](MainRadioFacts& f) {
            f.mode = Mode::Nfm;
            f.song = "x";
        },
        {"100.7", "narrow FM", "signal 12"});
    add("stick trouble",
        [](MainRadioFacts& f) {
            f.frequency = 162'550'000;
            f.band = Band::WeatherRadio;
            f.mode = Mode::Nfm;
            f.status = "radio disconnected";
            f.stick_trouble = true;
        },
        {"162.55", "narrow FM", "radio disconnected"});
    add("p25 quiet",
        [](MainRadioFacts& f) {
            f.mode = Mode::P25;
            f.band = std::nullopt;
            f.frequency = 851'012'500;
        },
        {"P25 851.0125", "quiet"});
    // Call state 1 selects P25 although the mode is narrow FM. State 2, in the next case, selects
    // it too but gives "quiet" in place of the talkgroup.
    add("p25 call",
        [](MainRadioFacts& f) {
            f.p25_call_state = 1;
            f.call_talkgroup = "Fire";
            f.mode = Mode::Nfm;
        },
        {"P25", "Fire"});
    add("p25 call waiting",
        [](MainRadioFacts& f) {
            f.p25_call_state = 2;
            f.call_talkgroup = "Fire";
        },
        {"P25 100.7", "quiet"});
    add("system code known on another mode", [](MainRadioFacts& f) { f.p25_system_known = true; },
        {"P25 100.7", "quiet"});
    add("scan", [](MainRadioFacts& f) { f.scan_text = "scanning FM broadcast"; }, {"scanning FM broadcast"});
    // The status text brings in the second part, whose number is the current frequency. The case
    // before has the same scan with the status "playing" and gets one part.
    add("scan stopped on a signal",
        [](MainRadioFacts& f) {
            f.scan_text = "scanning FM broadcast";
            f.status = "scan stopped on a signal";
        },
        {"scanning FM broadcast", "stopped on 100.7"});
    add("scan beats trouble",
        [](MainRadioFacts& f) {
            f.scan_text = "scan";
            f.stick_trouble = true;
        },
        {"scan"});

    for (const auto& c : cases) EXPECT_EQ(tray_status_text(main_radio_activity(c.facts)), c.parts) << c.name;
}

// The result tells whether send was called, not whether the text was accepted, so a refusal still
// gives true. The remembered text changes only on acceptance, which is why a refused one is tried
// again.
TEST(OfferTrayTip, TheShellIsCalledOnlyForAChangedText) {
    std::string last;
    std::vector<std::string> sent;
    bool accept = true;
    const auto send = [&](const std::string& t) {
        sent.push_back(t);
        return accept;
    };
    EXPECT_TRUE(offer_tray_tip(last, "a", send));
    EXPECT_FALSE(offer_tray_tip(last, "a", send));  // the same state second after second
    EXPECT_FALSE(offer_tray_tip(last, "a", send));
    accept = false;
    EXPECT_TRUE(offer_tray_tip(last, "b", send));  // refused: offered again next time
    EXPECT_TRUE(offer_tray_tip(last, "b", send));
    EXPECT_EQ(last, "a");
    accept = true;
    EXPECT_TRUE(offer_tray_tip(last, "b", send));
    EXPECT_EQ(last, "b");
    EXPECT_EQ(sent, (std::vector<std::string>{"a", "b", "b", "b"}));
    // An emptied last tip (the icon was added again) sends the same text anew.
    last.clear();
    EXPECT_TRUE(offer_tray_tip(last, "b", send));
}

}  // namespace
}  // namespace bw
