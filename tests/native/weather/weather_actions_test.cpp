/*
 * Checks how alert names become spoken names, heard entries and a plan for the radio, with times
 * passed in as arguments so that nothing waits. The sorting functions divide events into names to
 * speak and a record of what was heard. The radio variant also looks at the caller's memory of
 * what was said, and removes entries that have aged out. plan_weather_update puts these together
 * for one poller message and is the step that adds to that memory. The last test covers the
 * channel, the volume and the text used around a switch.
 */
#include "src/weather/weather_actions.h"

#include <gtest/gtest.h>

#include "src/weather/same/alert_names.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

constexpr HeardStatus spoken = HeardStatus::Spoken;
constexpr HeardStatus quiet = HeardStatus::QuietNotChecked;
constexpr HeardStatus already = HeardStatus::AlreadySaid;

// Times in these tests are offsets from this point, so ages such as 299 or 300 seconds are exact
// and don't depend on how fast the test runs.
const SteadyTime t0 = SteadyTime{} + 1'000'000s;

// Keeps the given order and any repeats; an empty list gives an empty vector.
std::vector<WeatherAlert> alerts(std::initializer_list<const char*> events) {
    std::vector<WeatherAlert> out;
    for (const char* e : events) out.push_back(WeatherAlert{e});
    return out;
}

TEST(SortAlerts, InEffectCheckedAreSpokenOthersQuietIgnoredLeaveNothing) {
    const std::vector<std::string> checks = default_alert_checks();
    const std::vector<std::string> events = {"Heat Advisory", "Tornado Warning", "Network Message Notification",
                                             "Strange Weather Warning", "Flood Watch"};
    const SortedAlerts sorted = sort_alerts_in_effect(events, checks);
    // Only names to speak land here, in the order they came in. The heard list below also holds
    // the unchecked ones, while the ignored Network Message Notification is in neither.
    EXPECT_EQ(sorted.names, (std::vector<std::string>{"Tornado Warning", "Strange Weather Warning"}));
    EXPECT_EQ(sorted.heard, (std::vector<HeardAlert>{{"Heat Advisory", quiet},
                                                     {"Tornado Warning", spoken},
                                                     {"Strange Weather Warning", spoken},
                                                     {"Flood Watch", quiet}}));
    const std::vector<std::string> none;
    EXPECT_TRUE(sort_alerts_in_effect(std::vector<std::string>{"Tornado Warning"}, none).names.empty())
        << "an empty checklist checks no known name";
}

TEST(SortAlerts, ForTheRadioAnAlertSaidInTheLast300SecondsIsAlreadySaid) {
    const std::vector<std::string> checks = default_alert_checks();
    // The caller owns this memory. Sorting takes it by reference because it may remove entries.
    std::vector<AlertSaid> said = {{"Tornado Warning", t0}};
    const std::vector<std::string> events = {"tornado warning ", "Flood Watch", "Tornado Watch",
                                             "National Information Center"};
    // The event differs from the remembered name in case and by a trailing blank and still
    // matches. The heard entry keeps the text as it came.
    SortedAlerts sorted = sort_alerts_for_radio(events, checks, said, t0 + 299s);
    EXPECT_EQ(sorted.names, (std::vector<std::string>{"Tornado Watch"}));
    EXPECT_EQ(sorted.heard, (std::vector<HeardAlert>{
                                {"tornado warning ", already}, {"Flood Watch", quiet}, {"Tornado Watch", spoken}}));
    EXPECT_EQ(said.size(), 1u) << "sorting notes nothing said";
    // At an age of exactly 300 seconds the entry no longer counts, so the name is spoken again.
    // The sort removes the entry but adds none, which is why the memory ends up empty although two
    // names are to be spoken.
    sorted = sort_alerts_for_radio(events, checks, said, t0 + 300s);
    EXPECT_EQ(sorted.names, (std::vector<std::string>{"tornado warning ", "Tornado Watch"}));
    EXPECT_TRUE(said.empty()) << "300 seconds old is old enough to go";
}

TEST(SortAlerts, TheMemoryDropsOldEntriesAndKeepsTheOrderOfTheRest) {
    // Looked at from t0 + 350s these are 350, 250 and 150 seconds old. Only the first goes, and
    // Flood Watch still counts as said because of its second entry.
    std::vector<AlertSaid> said = {{"Flood Watch", t0}, {"Tornado Warning", t0 + 100s}, {"Flood Watch", t0 + 200s}};
    EXPECT_TRUE(alert_said_recently(said, "Flood Watch", t0 + 350s));
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].name, "Tornado Warning");
    EXPECT_EQ(said[1].at, t0 + 200s);
    EXPECT_FALSE(alert_said_recently(said, "Tornado Watch", t0 + 350s));
    EXPECT_FALSE(alert_said_recently(said, "911 Telephone Outage Emergency", t0 + 350s));
    // Entries are stored under the display name, so the shorter wording in the next lookup finds
    // this one.
    said.push_back({alert_display_name("911 Telephone Outage Emergency"), t0 + 350s});
    EXPECT_TRUE(alert_said_recently(said, "911 telephone outage", t0 + 351s)) << "by the display name";
}

TEST(JoinWithAnd, TheNamesInOneText) {
    EXPECT_EQ(join_with_and(alerts({})), "");
    EXPECT_EQ(join_with_and(alerts({"Tornado Warning"})), "Tornado Warning");
    EXPECT_EQ(join_with_and(alerts({"Tornado Warning", "Flood Watch"})), "Tornado Warning and Flood Watch");
    // From three names on, commas separate all but the last pair, and no comma stands before
    // "and".
    EXPECT_EQ(join_with_and(alerts({"A", "B", "C"})), "A, B and C");
    EXPECT_EQ(join_with_and(alerts({"A", "B", "C", "D"})), "A, B, C and D");
}

TEST(PlanWeatherUpdate, EachMessageOfThePoller) {
    const std::vector<std::string> checks = default_alert_checks();
    // Shared by all the steps below, so their order matters: the later-poll step fills it and the
    // steps after that depend on its entries.
    std::vector<AlertSaid> said;

    // The two connection messages give only a sentence: no heard entry and no switch.
    AlertsPlan plan = plan_weather_update({WeatherAlertsUpdate::Unreachable{}}, checks, said, t0);
    EXPECT_EQ(plan.sentence, std::optional<std::string>(weather_unreachable_text));
    EXPECT_TRUE(plan.heard.empty());
    EXPECT_FALSE(plan.switch_radio);
    plan = plan_weather_update({WeatherAlertsUpdate::Back{}}, checks, said, t0);
    EXPECT_EQ(plan.sentence, std::optional<std::string>(weather_back_text));
    EXPECT_TRUE(plan.heard.empty());

    // The first poll's alerts in effect: spoken, never acted on or remembered.
    plan = plan_weather_update({WeatherAlertsUpdate::Alerts{alerts({"Tornado Warning", "Heat Advisory"}), true}},
                               checks, said, t0);
    EXPECT_EQ(plan.heard, (std::vector<HeardAlert>{{"Tornado Warning", spoken}, {"Heat Advisory", quiet}}));
    EXPECT_EQ(plan.sentence, std::optional<std::string>("Weather alert in effect: Tornado Warning. The weather "
                                                        "channel is in the Band menu, Weather radio."));
    EXPECT_FALSE(plan.switch_radio);
    EXPECT_FALSE(plan.balloon);
    // Because nothing was noted here, the same Tornado Warning can still switch the radio in the
    // later poll below, even at the same time t0.
    EXPECT_TRUE(said.empty());
    plan = plan_weather_update({WeatherAlertsUpdate::Alerts{alerts({"Heat Advisory"}), true}}, checks, said, t0);
    EXPECT_FALSE(plan.sentence) << "nothing checked: nothing said";
    // The unchecked alert is still recorded as heard; only the sentence is missing.
    EXPECT_EQ(plan.heard.size(), 1u);

    // A later poll with two checked alerts: one switch, one sentence naming both.
    plan = plan_weather_update({WeatherAlertsUpdate::Alerts{alerts({"Tornado Warning", "Flash Flood Warning"}), false}},
                               checks, said, t0);
    EXPECT_EQ(plan.heard, (std::vector<HeardAlert>{{"Tornado Warning", spoken}, {"Flash Flood Warning", spoken}}));
    EXPECT_TRUE(plan.switch_radio);
    EXPECT_TRUE(plan.balloon);
    EXPECT_EQ(plan.sentence, std::optional<std::string>("Weather alert: Tornado Warning and Flash Flood Warning. "
                                                        "Ctrl+E goes back."));
    // The plan itself noted both names, in the order of the alerts.
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[1].name, "Flash Flood Warning");

    // Back within 300 seconds: only an entry.
    plan =
        plan_weather_update({WeatherAlertsUpdate::Alerts{alerts({"Tornado Warning"}), false}}, checks, said, t0 + 10s);
    EXPECT_EQ(plan.heard, (std::vector<HeardAlert>{{"Tornado Warning", already}}));
    EXPECT_FALSE(plan.switch_radio);
    EXPECT_FALSE(plan.sentence);
    // An ignored one leaves nothing at all.
    plan = plan_weather_update({WeatherAlertsUpdate::Alerts{alerts({"Network Message Notification"}), false}}, checks,
                               said, t0 + 10s);
    EXPECT_TRUE(plan.heard.empty());
    EXPECT_FALSE(plan.sentence);
    // After 300 seconds it acts again.
    plan =
        plan_weather_update({WeatherAlertsUpdate::Alerts{alerts({"Tornado Warning"}), false}}, checks, said, t0 + 300s);
    // The entry is dated t0, and hearing the alert again at t0 + 10s did not renew it. Had it been
    // renewed, it would be only 290 seconds old here and the radio would stay where it is.
    EXPECT_TRUE(plan.switch_radio);
}

TEST(WeatherGoBack, TheChannelTheVolumeAndTheWayBack) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> last, channel;
        std::uint32_t hz;
    };
    // The given channel is tried first, then the last one used, then 162.55 MHz, and a frequency
    // the band doesn't hold is passed over. In the last row 146.52 MHz is passed over, so the last
    // channel, 162.4 MHz, is the result.
    const Case cases[] = {
        {"nothing used yet", std::nullopt, std::nullopt, 162'550'000},
        {"the last channel used", 162'400'000, std::nullopt, 162'400'000},
        {"a last frequency the band doesn't hold", 162'410'000, std::nullopt, 162'550'000},
        {"the channel given wins", 162'400'000, 162'475'000, 162'475'000},
        {"a channel the band doesn't hold", 162'400'000, 146'520'000, 162'400'000},
    };
    for (const auto& c : cases) EXPECT_EQ(weather_channel_for_alert(c.last, c.channel), c.hz) << c.name;
    // The larger of the two volumes wins, so an alert never turns down a radio that is already
    // louder: 80 against 50 stays 80, while 20 against 50 becomes 50.
    EXPECT_EQ(alert_raised_volume(80, 50), 80u);
    EXPECT_EQ(alert_raised_volume(20, 50), 50u);
    EXPECT_EQ(alert_raised_volume(55, 55), 55u);
    EXPECT_EQ(back_from_alert_text("FM broadcast, 100.7 MHz", false), "Back to FM broadcast, 100.7 MHz");
    EXPECT_EQ(back_from_alert_text("FM broadcast, 100.7 MHz", true), "Back to FM broadcast, 100.7 MHz, muted");
}

}  // namespace
}  // namespace bw
