/*
 * Checks the four menu commands that scan or save the channels of the nearest airport and the
 * nearest one with a tower. They run against a made-up table of three airports due north of a
 * fixed home, so the distances and channel counts can be worked out by hand. A test sets the home
 * when it needs one, chooses a menu item, and then looks at the speech, the scan state and the
 * saved preset banks.
 */
#include "src/planes/airport_ui.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "src/base/files.h"
#include "src/presets/presets/file.h"
#include "src/presets/scan_ui.h"
#include "src/sky/places.h"
#include "tests/windows/presets/scanning_fixture.h"

namespace bw {
namespace {

// A home at 40, -80 with a weather-only airport next door, a field without a tower and a towered
// airport farther away.
constexpr std::string_view fixture_airports =
    "AAA1\tWeather Only Airport\tNorthville\t40.0100\t-80.0000\tAWOS=118325,ASOS=135975\n"
    "BBB2\tQuiet Field\t\t40.0600\t-80.0000\tCTAF=122800\n"
    "CCC3\tTowered Regional Airport\tTowerton\t40.5000\t-80.0000\tTWR=118300,GND=121900,ATIS=127250\n";

class AirportCommands : public testing::Scanning {
protected:
    // Done before the base setup, so the app doesn't load banks that an earlier run saved.
    void SetUp() override {
        std::error_code ec;
        std::filesystem::remove(presets_path(), ec);
        Scanning::SetUp();
    }
    // The file is removed after the base teardown, which also clears anything written while the
    // app shuts down.
    void TearDown() override {
        Scanning::TearDown();
        std::error_code ec;
        std::filesystem::remove(presets_path(), ec);
    }
    void set_home() { app->settings.borrow_mut()->home = HomeLocation{40.0, -80.0}; }
    // Gives the name and frequency of the filled slots in slot order, such as "Emergency
    // 121500000". Empty slots are skipped, so the size counts channels.
    std::vector<std::string> bank_labels(std::string_view name) {
        std::vector<std::string> labels;
        for (const Bank& bank : app->presets.borrow()->banks) {
            if (bank.name != name) continue;
            for (const Slot& slot : bank.slots)
                if (slot) labels.push_back(slot->name + " " + std::to_string(slot->frequency));
        }
        return labels;
    }

    // The airports are the fourth table and the other three stay empty. As a member it is in place
    // before SetUp runs and lasts as long as the test.
    testing::FixturePlaceTables tables{{{}, {}, {}, fixture_airports}};
};

TEST_F(AirportCommands, WithoutAPlaceAllFourSayHowToSetItAndARunningScanGoesOn) {
    play();
    tune(462'562'500, Band::Frs, Mode::Nfm);
    start_scan(*app, true, ScanKind::Band);
    ASSERT_TRUE(scan_running(*app));
    // Discards what starting the scan sent to the radio, so the check after the loop sees just
    // what the menu commands send.
    sent();
    const std::string no_place =
        "The program doesn't know where you are yet. Set Where you are in the planes window (Ctrl+J), then try again.";
    for (const gui::MenuItem* item : {&app->items.scan_nearest_airport, &app->items.scan_towered_airport,
                                      &app->items.add_nearest_airport, &app->items.add_towered_airport}) {
        speech.said.clear();
        menu(*item);
        EXPECT_EQ(speech.said, std::vector<std::string>{no_place});
    }
    EXPECT_TRUE(scan_running(*app)) << "the band scan goes on";
    EXPECT_TRUE(sent().empty());
    // The one bank is the one the app starts with when it has no presets file.
    EXPECT_EQ(app->presets.borrow()->banks.size(), 1u) << "no bank made";
}

TEST_F(AirportCommands, TheScanTakesTheNearestAirportWithAVoiceChannel) {
    set_home();
    play();
    tune(462'562'500, Band::Frs, Mode::Nfm);
    menu(app->items.scan_nearest_airport);
    ASSERT_FALSE(speech.said.empty());
    // The weather airport is nearer, 0.01 degrees against 0.06, but has just AWOS and ASOS
    // channels, so the scan passes it over for the field with a CTAF channel.
    EXPECT_EQ(speech.said.front().rfind("Scanning Quiet Field", 0), 0u) << speech.said.front();
    EXPECT_TRUE(scan_running(*app));

    speech.said.clear();
    menu(app->items.scan_towered_airport);
    ASSERT_FALSE(speech.said.empty());
    // Half a degree of latitude is about 34.5 miles, spoken as 35. The word "Airport" is left out
    // of the spoken name.
    EXPECT_EQ(speech.said.front().rfind("Scanning Towered Regional, Towerton, 35 miles north", 0), 0u)
        << speech.said.front();
}

TEST_F(AirportCommands, TheBankKeepsEveryChannelWithEmergencyAndASecondSaveAddsNothing) {
    set_home();
    menu(app->items.add_nearest_airport);
    ASSERT_FALSE(speech.said.empty());
    // Saving, unlike scanning, does take the weather airport. Its 0.01 degrees is about 0.7 miles,
    // rounded to 1.
    EXPECT_EQ(speech.said.back().rfind("Weather Only, Northville, 1 miles north. ", 0), 0u) << speech.said.back();
    const std::vector<std::string> labels = bank_labels("Airport Northville");
    // AWOS and ASOS from the table, plus the emergency channel added at the end. The bank is named
    // after the town.
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels.back(), "Emergency 121500000");
    EXPECT_NE(read_file_bytes(presets_path()).value_or("").find("Airport Northville"), std::string::npos);

    speech.said.clear();
    menu(app->items.add_nearest_airport);
    EXPECT_EQ(bank_labels("Airport Northville").size(), 3u) << "nothing added the second time";
    // The repeat leaves the bank alone but still has to say something.
    ASSERT_FALSE(speech.said.empty());

    speech.said.clear();
    menu(app->items.add_towered_airport);
    const std::vector<std::string> towered = bank_labels("Airport Towerton");
    // Tower, ground and ATIS, then the emergency channel.
    ASSERT_EQ(towered.size(), 4u);
    EXPECT_EQ(towered.back(), "Emergency 121500000");
}

}  // namespace
}  // namespace bw
