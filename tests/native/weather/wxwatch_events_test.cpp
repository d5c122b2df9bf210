/*
 * Plays weather watch events into handle_wxwatch_event and checks what it says, shows, lists,
 * holds back and switches to. The fixture's play() moves a fake clock and hands one event at a
 * time to the handler, along with WxWatchFields, the state kept between events, and FakeServices,
 * which records the calls made to it. Time matters twice: local time appears in the texts, and the
 * steady clock decides when a held sentence may go out. The remaining tests call the county, clock
 * offset and text helpers directly, without events.
 */
#include "src/weather/wxwatch_events.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "src/base/calendar.h"
#include "src/weather/same/alert_names.h"
#include "src/weather/same/header.h"
#include "testkit/fake_clock.h"

namespace bw {
namespace {

using namespace std::chrono_literals;
namespace ev = wxwatch_event;

// A header heard on the weather radio.
WxWatchEvent header(const char* text) {
    // A text that doesn't parse fails the expectation but doesn't end the test: value_or puts a
    // default header into the event instead.
    auto parsed = parse_same_header(text);
    EXPECT_TRUE(parsed) << text;
    return ev::Same{SameEvent{SameEvent::Header{parsed.value_or(SameHeader{})}}};
}

// One add_alert_heard call, kept so that it can be compared after the handler has returned. The
// source arrives as a string_view, which needn't live that long, and so is copied into a string.
struct Heard {
    std::string text;
    std::string source;
    HeardStatus status;
    bool operator==(const Heard&) const = default;
};

// The App as a record of what the handling did.
class FakeServices final : public WxWatchServices {
public:
    void announce(const std::string& s) override { said.push_back(s); }
    // The prefix lets both ways of announcing share one list, so one comparison checks the order
    // as well as which way was taken.
    void announce_with_balloon(const std::string& s) override { said.push_back("balloon: " + s); }
    void show_status(const std::string& composed) override { shown = composed; }
    void set_found_channel(std::uint32_t f) override { found = f; }
    std::uint32_t stick_count() override { return sticks; }
    bool radio_paused_for_job() override { return radio_paused; }
    std::vector<std::string> counties() override { return county_codes; }
    // Without a list of its own the fake gives the default checks. An empty list is something
    // else: nothing is ticked.
    std::vector<std::string> alert_checks() override { return checks ? *checks : default_alert_checks(); }
    SortedAlerts sort_alerts_for_radio(std::span<const std::string> names,
                                       std::span<const std::string> checks_in_force) override {
        // The qualified name is needed because this member hides the free function of the same
        // name. The sorting gets alerts_said and now, so an alert noted by note_alert_said earlier
        // can come back as already said.
        return bw::sort_alerts_for_radio(names, checks_in_force, alerts_said, now);
    }
    void add_alert_heard(const std::string& alert, std::string_view source, HeardStatus status) override {
        heard.push_back({alert, std::string(source), status});
    }
    void note_alert_said(const std::string& name) override { alerts_said.push_back({name, now}); }
    // An entry may be nullopt, so a switch asked for without a channel still counts. Several
    // scripts send a header with no ListeningOn before it and expect one switch.
    void switch_to_weather_channel(std::optional<std::uint32_t> channel) override { switched.push_back(channel); }

    std::uint32_t sticks = 2;
    bool radio_paused = true;
    // Five digits: state 48, county 453. A SAME header has six, the first naming a part of the
    // county with 0 for the whole of it, so 048453 matches this entry.
    std::vector<std::string> county_codes{"48453"};
    std::optional<std::vector<std::string>> checks;
    std::vector<AlertSaid> alerts_said;
    // Set by play() before each event, and read both when an alert is noted and when alerts are
    // sorted.
    SteadyTime now;

    std::vector<std::string> said;
    // The latest status alone; an earlier one is overwritten.
    std::string shown;
    std::optional<std::uint32_t> found;
    std::vector<Heard> heard;
    std::vector<std::optional<std::uint32_t>> switched;
};

// Event TOR for place 048453, valid for 0 hours 30 minutes from day 105 of the year at 17:00 UTC.
// The expected sentence gives the time of day alone, so the day needn't be the fake clock's.
constexpr const char* tornado = "ZCZC-WXR-TOR-048453+0030-1051700-KEWX/NWS-";
// The same alert sent again later with another valid time and by another sender.
constexpr const char* tornado_again = "ZCZC-WXR-TOR-048453+0045-1051700-KABC/NWS-";
// The same state, 48, but county 001, which is not in the fake's list.
constexpr const char* tornado_elsewhere = "ZCZC-WXR-TOR-048001+0030-1051700-KEWX/NWS-";
constexpr const char* tornado_everywhere = "ZCZC-WXR-TOR-000000+0030-1051700-KEWX/NWS-";
// County 000 stands for the whole state. It is issued at 17:10, so 30 minutes later is 5:40 PM.
constexpr const char* tornado_in_texas = "ZCZC-WXR-TOR-048000+0030-1051710-KEWX/NWS-";
// Issued at 17:02 and valid for an hour, so the sentence ends at 6:02 PM.
constexpr const char* flood = "ZCZC-WXR-FFW-048453+0100-1051702-KEWX/NWS-";
// The fake clock's local time is UTC, 12:00 on 7 March; 17:00 UTC + 30 minutes is 5:30 PM.
constexpr const char* tornado_sentence =
    "balloon: Weather radio alert: Tornado Warning for Travis County until 5:30 PM. Ctrl+E goes back.";

struct Step {
    WxWatchEvent event;
    Duration after = 0s;  // time passed before the event
};

// A script leaves out the trailing fields it expects nothing of.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
struct Script {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> said;
    // The last status shown. Its parts are joined with a space, so a script with a last code but
    // no ListeningOn expects a text that begins with a space.
    std::string status;
    std::vector<Heard> heard;
    // Sentences still waiting in the fields when the script ends.
    std::vector<std::string> held;
    int switches = 0;
};

// Fields and services last from one play() to the next within a test, so a test that wants to
// start over resets them itself.
class WxWatchEventsTest : public ::testing::Test {
protected:
    // The clock moves before the event is handed over, so `after` is the gap since the previous
    // event. services.now is set from the same moment as the handler's steady time; otherwise the
    // fake would judge what was already said by another time than the handler's.
    void play(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            clock->advance(s.after);
            services.now = clock->steady_now();
            handle_wxwatch_event(fields, services, s.event, clock->local_now(), clock->steady_now());
        }
    }
    testkit::ScopedFakeClock clock;
    WxWatchFields fields;
    FakeServices services;
};

// An alert is spoken at once, while an ordinary sentence soon after it is held. In the script with
// two alerts the flood comes at 3 s and is spoken, but the Resumed at 4 s is held. In the tone
// script the unreadable tone is spoken at 60 s, and the Say at 67 s is 7 s later, still inside the
// hold of 8 s.
TEST_F(WxWatchEventsTest, EventScripts) {
    // The fields are filled by position: name, steps, said, status, heard, held, switches. A
    // script that expects a switch but nothing held therefore needs empty braces before its
    // number.
    const std::vector<Script> scripts = {
        {"searching, then found and listening",
         {{ev::Searching{}}, {ev::ChannelFound{162'550'000, true}}, {ev::ListeningOn{"Radio 2", 162'550'000}}},
         {"Weather watch: finding the strongest weather channel.", "Weather watch: 162.550 found."},
         "Listening to 162.550 on Radio 2."},
        {"a quiet find says nothing", {{ev::ChannelFound{162'400'000, false}}}, {}, ""},
        {"no channel",
         {{ev::NoChannel{true}}},
         {"Weather watch: no weather channel heard. Internet alerts still work."},
         "No weather channel heard. It looks again every 10 minutes."},
        {"paused for the radio, then waiting keeps the pause",
         {{ev::Paused{Job::Radio, "Radio 1"}}, {ev::Waiting{}}},
         {"Weather watch paused so the radio can use Radio 1. Internet alerts still work."},
         "Paused: The radio is using Radio 1."},
        {"paused for planes, back on",
         {{ev::Paused{Job::Planes, "Radio 2"}},
          {ev::Resumed{162'475'000}},
          {ev::ListeningOn{"Radio 2", 162'475'000}},
          {ev::Waiting{}}},
         {"Weather watch paused so Planes can use Radio 2. Internet alerts still work.",
          "Weather watch back on, 162.475."},
         "Waiting for a free stick."},
        {"unplugged, and said once",
         {{ev::ListeningOn{"Radio 2", 162'475'000}},
          {ev::Unplugged{"Radio 2 unplugged. Weather watch stopped until it's back.", "Radio 2"}},
          {ev::Unplugged{"", "Radio 2"}},
          {ev::Say{"Radio 2 plugged back in. Weather watch is back on it."}}},
         {"Radio 2 unplugged. Weather watch stopped until it's back.",
          "Radio 2 plugged back in. Weather watch is back on it."},
         "Radio 2 unplugged."},
        {"a header for the county: heard, switched, spoken once",
         {{ev::ListeningOn{"Radio 2", 162'475'000}}, {header(tornado)}, {header(tornado), 60s}},
         {tornado_sentence},
         "Listening to 162.475 on Radio 2. Last code heard: Tornado Warning at 12:01 PM.",
         {{"Tornado Warning for Travis County", "weather radio", HeardStatus::Spoken}},
         {},
         1},
        {"a repeat with another valid time and sender",
         {{header(tornado)}, {header(tornado_again), 90s}},
         {tornado_sentence},
         " Last code heard: Tornado Warning at 12:01 PM.",
         {{"Tornado Warning for Travis County", "weather radio", HeardStatus::Spoken}},
         {},
         1},
        {"another county: only the last code",
         {{header(tornado_elsewhere)}},
         {},
         " Last code heard: Tornado Warning at 12:00 PM.",
         {}},
        {"000000 covers every county",
         {{header(tornado_everywhere)}},
         {tornado_sentence},
         " Last code heard: Tornado Warning at 12:00 PM.",
         {{"Tornado Warning for Travis County", "weather radio", HeardStatus::Spoken}},
         {},
         1},
        {"048000 covers the state's counties",
         {{header(tornado_in_texas)}},
         {"balloon: Weather radio alert: Tornado Warning for Travis County until 5:40 PM. Ctrl+E goes back."},
         " Last code heard: Tornado Warning at 12:00 PM.",
         {{"Tornado Warning for Travis County", "weather radio", HeardStatus::Spoken}},
         {},
         1},
        {"two alerts within 8 s are both said at once; the watch's own sentence waits",
         {{header(tornado)}, {header(flood), 3s}, {ev::Resumed{162'475'000}, 1s}},
         {tornado_sentence,
          "balloon: Weather radio alert: Flash Flood Warning for Travis County until 6:02 PM. Ctrl+E goes back."},
         " Last code heard: Flash Flood Warning at 12:00 PM.",
         {{"Tornado Warning for Travis County", "weather radio", HeardStatus::Spoken},
          {"Flash Flood Warning for Travis County", "weather radio", HeardStatus::Spoken}},
         {"Weather watch back on, 162.475."},
         2},
        {"the tone, then an unreadable tone",
         {{ev::Same{SameEvent{SameEvent::ToneHeard{}}}},
          {ev::Same{SameEvent{SameEvent::ToneUnreadable{}}}, 60s},
          {ev::Say{"held"}, 7s},
          {ev::Same{SameEvent{SameEvent::EndOfMessage{}}}}},
         {"Weather radio alert tone heard, but the message couldn't be read."},
         " The alert tone was heard at 12:01 PM, but the message couldn't be read.",
         {{"Alert tone heard, but the message couldn't be read", "weather radio", HeardStatus::Spoken}},
         {"held"}},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.name);
        // One fixture runs the whole table, so a hold or a header left by the script before must
        // be cleared. The steady clock is not set back, which does no harm once the objects that
        // kept its times are new.
        fields = {};
        services = {};
        // Each script starts at 12:00 UTC, the local time too.
        clock->set_wall_time(WallTime(std::chrono::seconds(1741348800)));
        // Earlier scripts have moved the local time on, and it is set separately from the wall
        // time. The last value is the weekday: 5 is Friday, with Sunday as 0.
        clock->set_local_time({2025, 3, 7, 12, 0, 0, 0, 5});
        play(s.steps);
        EXPECT_EQ(services.said, s.said);
        EXPECT_EQ(services.shown, s.status);
        EXPECT_EQ(services.heard, s.heard);
        EXPECT_EQ(fields.held_texts, s.held);
        EXPECT_EQ(static_cast<int>(services.switched.size()), s.switches);
    }
}

TEST_F(WxWatchEventsTest, TheAlertGoesToTheChannelListenedToAndAFoundChannelIsKept) {
    // The header comes last, when the channel listened to is already known and can be passed to
    // the switch.
    play({{ev::ChannelFound{162'475'000, false}}, {ev::ListeningOn{"Radio 2", 162'475'000}}, {header(tornado)}});
    EXPECT_EQ(services.found, 162'475'000u);
    EXPECT_EQ(services.switched, (std::vector<std::optional<std::uint32_t>>{162'475'000u}));
    ASSERT_EQ(services.alerts_said.size(), 1u);
    // The alert is noted under its display name, the same form the entry added by hand further
    // down uses.
    EXPECT_EQ(services.alerts_said[0].name, alert_display_name("Tornado Warning"));
    // The same kind heard by the internet poller a minute ago: already said, nothing spoken.
    fields = {};
    // Cleared together with the fields. The scripts show that a header heard again adds no entry,
    // so the watch has to meet this one as new for it to be listed as AlreadySaid.
    services = {};
    services.alerts_said.push_back({alert_display_name("Tornado Warning"), clock->steady_now()});
    // The header comes 120 s after the noted alert, which is still recent enough to count as said.
    play({{header(tornado), 120s}});
    EXPECT_TRUE(services.said.empty());
    EXPECT_EQ(services.heard,
              (std::vector<Heard>{{"Tornado Warning for Travis County", "weather radio", HeardStatus::AlreadySaid}}));
    EXPECT_TRUE(services.switched.empty());
    // A kind that is not ticked is kept quiet.
    services.checks = std::vector<std::string>{"Tornado Warning"};
    play({{header(flood)}});
    // The services were not renewed since the tornado, so its entry is still first in the list and
    // the flood's is the last.
    EXPECT_EQ(services.heard.back(),
              (Heard{"Flash Flood Warning for Travis County", "weather radio", HeardStatus::QuietNotChecked}));
    EXPECT_TRUE(services.said.empty());
    // Paused: the radio is no longer heard on a channel of the watch's.
    play({{ev::ListeningOn{"Radio 2", 162'475'000}}, {ev::Paused{Job::Planes, "Radio 2"}}});
    EXPECT_EQ(fields.listening, std::nullopt);
    EXPECT_TRUE(fields.paused);
}

// The radio's pause changes the text when there is one stick: with the pause the radio is named,
// without it the general text is shown. With no stick or two the flag is set here and the radio is
// still not mentioned.
TEST_F(WxWatchEventsTest, WaitingSaysWhatTheStickCountMeans) {
    struct Case {
        std::uint32_t sticks;
        bool radio_paused;
        const char* status;
    };
    const Case cases[] = {
        {0, true, "Needs a second stick."},
        {1, true, "Waiting while the radio uses the only stick."},
        {1, false, "Waiting for a free stick."},
        {2, true, "Waiting for a free stick."},
    };
    for (const auto& c : cases) {
        fields = {};
        services.sticks = c.sticks;
        services.radio_paused = c.radio_paused;
        play({{ev::Waiting{}}});
        EXPECT_EQ(services.shown, c.status) << c.sticks;
        // The list is not cleared between rounds, so this covers the earlier rounds too.
        EXPECT_TRUE(services.said.empty());
    }
}

// The alert at 0 s opens a hold of 8 s, and the sentences at 2 s and 7 s wait. At 7.999 s nothing
// comes out; at exactly 8 s both do, in order and joined by a space. The held sentences themselves
// don't lengthen the hold.
TEST_F(WxWatchEventsTest, HeldSentencesAreSaidTogetherOnceTheHoldIsOver) {
    play({{header(tornado)}, {ev::Say{"One."}, 2s}, {ev::Resumed{162'400'000}, 5s}});
    EXPECT_EQ(fields.held_texts, (std::vector<std::string>{"One.", "Weather watch back on, 162.400."}));
    EXPECT_EQ(take_held_wxwatch_texts(fields, clock->steady_now()), std::nullopt);
    clock->advance(999ms);  // 7.999 s
    EXPECT_EQ(take_held_wxwatch_texts(fields, clock->steady_now()), std::nullopt);
    clock->advance(1ms);
    EXPECT_EQ(take_held_wxwatch_texts(fields, clock->steady_now()), "One. Weather watch back on, 162.400.");
    EXPECT_TRUE(fields.held_texts.empty());
    // Taking the texts emptied the list, so a second call gives nullopt and not an empty sentence
    // to announce.
    EXPECT_EQ(take_held_wxwatch_texts(fields, clock->steady_now()), std::nullopt);
    // After the hold a sentence goes out at once.
    play({{ev::Say{"Two."}}});
    EXPECT_EQ(services.said.back(), "Two.");
}

// A list that is given wins over the place even when it is empty. A missing list falls back on the
// county of the place, and with neither there are no counties.
TEST(WxWatchCounties, TheListThePlaceOrNothing) {
    const HomeLocation travis{30.33, -97.78};
    EXPECT_EQ(wxwatch_counties(std::vector<std::string>{"48453", "48491"}, travis),
              (std::vector<std::string>{"48453", "48491"}));
    EXPECT_EQ(wxwatch_counties(std::vector<std::string>{}, travis), std::vector<std::string>{});
    EXPECT_EQ(wxwatch_counties(std::nullopt, travis), std::vector<std::string>{"48453"});
    EXPECT_EQ(wxwatch_counties(std::nullopt, std::nullopt), std::vector<std::string>{});
}

// The offset is local minus UTC in minutes, a day counting 1440. For Eastern standard, 21:00 on
// the 7th against 02:00 on the 8th is 1260 - (1440 + 120) = -300; the hours alone would give 1140.
TEST(WxWatchOffset, LocalAgainstUtcByDayNumbers) {
    struct Case {
        const char* name;
        // Fields a case leaves out, such as the seconds, are zero.
        LocalTime local, utc;
        std::int32_t minutes;
    };
    // Rounding goes to the quarter hour, since the half hour would lose Nepal's 345. 17:31 against
    // 12:00 is 331 minutes and becomes 330.
    const Case cases[] = {
        {"India", {2025, 3, 7, 17, 30}, {2025, 3, 7, 12, 0}, 330},
        {"Nepal", {2025, 3, 7, 17, 45}, {2025, 3, 7, 12, 0}, 345},
        {"UTC", {2025, 3, 7, 12, 0}, {2025, 3, 7, 12, 0}, 0},
        {"Eastern standard across midnight", {2025, 3, 7, 21, 0}, {2025, 3, 8, 2, 0}, -300},
        {"Eastern summer", {2025, 7, 4, 8, 0}, {2025, 7, 4, 12, 0}, -240},
        {"New year in India before UTC", {2026, 1, 1, 0, 30}, {2025, 12, 31, 19, 0}, 330},
        {"New year's eve in New York after UTC", {2025, 12, 31, 19, 0}, {2026, 1, 1, 0, 0}, -300},
        {"leap day", {2024, 2, 29, 23, 0}, {2024, 3, 1, 4, 0}, -300},
        {"a minute off rounds to the quarter", {2025, 3, 7, 17, 31}, {2025, 3, 7, 12, 0}, 330},
    };
    for (const auto& c : cases) EXPECT_EQ(utc_offset_minutes(c.local, c.utc), c.minutes) << c.name;
    EXPECT_EQ(calendar_day_number(2025, 3, 1) - calendar_day_number(2025, 2, 28), 1);
    // 29 February lies between the two in 2024, so the difference is 2 where 2025 gives 1.
    EXPECT_EQ(calendar_day_number(2024, 3, 1) - calendar_day_number(2024, 2, 28), 2);
    EXPECT_EQ(calendar_day_number(2026, 1, 1) - calendar_day_number(2025, 12, 31), 1);
}

TEST(WxWatchOffset, ThroughTheClock) {
    testkit::ScopedFakeClock clock;
    const LocalTime utc = utc_calendar(clock->wall_now());
    // Arrays compare the seven fields in one go and print them together on a failure.
    EXPECT_EQ((std::array{utc.year, utc.month, utc.day, utc.hour, utc.minute, utc.second, utc.weekday}),
              (std::array{2025, 3, 7, 12, 0, 0, 5}));
    EXPECT_EQ(local_utc_offset(), 0);
    // This moves the local time alone. The wall clock stays at 12:00 UTC, so 6:00 is 360 minutes
    // behind.
    clock->set_local_time({2025, 3, 7, 6, 0, 0, 0, 5});
    EXPECT_EQ(local_utc_offset(), -360);
}

// Frequencies are in hertz and shown in megahertz with three decimals, zeros kept: 162'400'000
// gives 162.400.
TEST(WxWatchTexts, ChannelAndSentenceTexts) {
    EXPECT_EQ(wxwatch_channel_text(162'550'000), "162.550");
    EXPECT_EQ(wxwatch_channel_text(162'400'000), "162.400");
    EXPECT_EQ(wxwatch_found_text(162'425'000), "Weather watch: 162.425 found.");
    EXPECT_EQ(wxwatch_job_name(Job::SpacePictures), "Space station pictures");
    EXPECT_EQ(wxwatch_job_phrase(Job::Radio), "the radio");
    WxWatchFields f;
    f.status = "Listening to 162.550 on Radio 2.";
    f.last_code = "Last code heard: Tornado Warning at 3:07 PM.";
    f.tone_text = "The alert tone was heard at 3:06 PM.";
    EXPECT_EQ(wxwatch_status_text(f),
              "Listening to 162.550 on Radio 2. Last code heard: Tornado Warning at 3:07 PM. The alert tone was heard "
              "at 3:06 PM.");
}

}  // namespace
}  // namespace bw
