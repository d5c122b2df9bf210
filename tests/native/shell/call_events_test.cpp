// Pages and P25 calls as the main window takes them from the radio: logs, sentences and state.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "src/base/text.h"
#include "src/shell/radio_events.h"
#include "testkit/fake_clock.h"
#include "testkit/scripted_facts.h"

namespace bw {
namespace {

using E = RadioEvent;
using Texts = std::vector<std::string>;
using Kind = P25CallState::Kind;

// Gathers what the events of one run() brought about. Texts and beeps keep the order of the
// events, and flags become counts, so a test can tell one refresh from two. Which event caused a
// result is not kept; a test that needs to know calls run() again with fewer events.
struct Outcomes {
    Texts logs;  // "{folder}/{name}: {entry}"
    Texts at_once;
    Texts status;
    std::vector<std::uint32_t> beeps;
    int refreshes = 0;
    // Counts refresh_or_defer_status, which is a separate flag from the refresh_status counted in
    // refreshes.
    int deferred_refreshes = 0;
    int choices_applied = 0;
    int scans_forgotten = 0;
};

// The members stand in for the state the main window keeps between events. They last through a
// test, so a second run() goes on where the first one stopped, while GoogleTest builds a new
// fixture for the next test. Tests that loop over cases must therefore reset fields themselves.
class CallEvents : public ::testing::Test {
protected:
    // Sets the clock to 21:05, which is why the expected entries begin with "9:05 PM". The second
    // half of the stamp is the date text, and the logs use it as their name.
    void SetUp() override {
        fake->set_local_time(LocalTime{2026, 12, 19, 21, 5, 0, 0, 6});
        date = time_stamp_text(fake->local_now()).second;
    }

    // Feeds the events in order through one shared fields, so each event sees what the earlier
    // ones left there. An event that the handler does not take fails the test here, but the
    // remaining events still run.
    Outcomes run(const std::vector<RadioEvent>& events) {
        Outcomes r;
        const std::vector<Job> active{Job::Radio};
        for (const RadioEvent& e : events) {
            // Built anew for each event from the fixture's current members, so a setting that a
            // test changes between two runs, such as speak_calls or page_alert, takes effect. The
            // choices go in by pointer because the handler adds newly heard talkgroups to them.
            RadioEventContext ctx{.waiting = lists,
                                  .active_jobs = active,
                                  .frequency = frequency,
                                  .band = band,
                                  .driver = {},
                                  .song_question_blocked = false,
                                  .facts = facts,
                                  .talkgroup_names = &names,
                                  .talkgroup_choices = &choices,
                                  .pagers = &pagers,
                                  .presets = &presets,
                                  .scan_running = scan_running,
                                  .speak_calls = speak_calls,
                                  .page_alert = page_alert,
                                  .follow_calls = follow_calls};
            const RadioEventOutcome out = handle_radio_event(e, fields, ctx);
            EXPECT_TRUE(out.handled);
            // Must keep the same form as calls() and pages() below, or the expected lines cannot
            // match.
            for (const LogEntry& l : out.logs) r.logs.push_back(l.folder + "/" + l.name + ": " + l.entry);
            r.at_once.insert(r.at_once.end(), out.at_once.begin(), out.at_once.end());
            if (out.status) r.status.push_back(*out.status);
            if (out.beep) r.beeps.push_back(*out.beep);
            if (out.refresh_status) ++r.refreshes;
            if (out.refresh_or_defer_status) ++r.deferred_refreshes;
            if (out.apply_choices) ++r.choices_applied;
            if (out.forget_scan) ++r.scans_forgotten;
        }
        return r;
    }

    // The expected form of an entry in the Calls folder, under the date that SetUp took from the
    // fake clock.
    std::string calls(const std::string& entry) { return "Calls/" + date + ": " + entry; }
    std::string pages(const std::string& entry) { return "Pages/" + date + ": " + entry; }

    // A grant from radio 4321 on 851,012,500 Hz, which the log shows as 851.0125 MHz. With later
    // true the call is marked as followed and its log line waits for a later event; with later
    // false the line is written at once.
    static E::TalkgroupCall grant(std::uint16_t t, bool later = true, std::uint8_t encrypted = 0) {
        return E::TalkgroupCall{.followed = later,
                                .frequency_known = 1,
                                .frequency = 851'012'500,
                                .grant_kind = 1,
                                .source = 4321,
                                .talkgroup = t,
                                .encrypted = encrypted};
    }
    // The end of a call in the clear (algorithm 0x80). The speech argument sets both the seconds
    // and speech_heard, so 0 gives a call that was followed without any speech. The other figures
    // are fixed and come back in the log text: signal 23, locked after 0.3, speech after 0.5.
    static E::CallEnded ended(std::uint16_t t, float speech) {
        return E::CallEnded{.talkgroup = t,
                            .encryption = {1, 0x80, 0},
                            .mean_signal = 23,
                            .speech_seconds = speech,
                            .bit_errors_per_frame = 1.25f,
                            .locked = 1,
                            .locked_after = 0.3f,
                            .speech_heard = speech > 0 ? 1u : 0u,
                            .speech_after = 0.5f,
                            .time_on_channel = 2.0f,
                            .terminator_seen = 0};
    }

    testkit::ScopedFakeClock fake;
    std::string date;
    RadioEventFields fields;
    WaitingLists lists;
    ScriptedFacts facts;
    // The tuned frequency in hertz, shown as 154.43 MHz. Presets in the page tests are stored on
    // this same value, which is how a page gets its station name.
    std::uint32_t frequency = 154'430'000;
    std::optional<Band> band;
    // Talkgroup 100 is the one with a name; the others appear by number, such as "Talkgroup 300".
    std::vector<NamedTalkgroup> names{{100, "Fire dispatch"}};
    TalkgroupChoices choices;
    std::vector<PagerName> pagers;
    Presets presets;
    bool scan_running = false;
    bool speak_calls = true;
    std::uint8_t page_alert = page_alert_both;
    bool follow_calls = true;
};

// The tone pair finds the pager's name and the tuned frequency finds the preset's. The log keeps
// the tones and the frequency beside the names, while the spoken sentence leaves both out.
TEST_F(CallEvents, ANamedPageOnANamedPresetIsLoggedBeepedAndSpoken) {
    pagers.push_back({1234.5f, 567.8f, "Fire"});
    const std::size_t bank = presets.add_bank("County", 2);
    ASSERT_TRUE(presets.put_preset(bank, 0, Preset{std::nullopt, "County dispatch", frequency, Mode::Nfm}));
    // The running scan is what makes the page forget a scan and set the status to "playing". The
    // cases in the next test run without a scan and expect no status.
    scan_running = true;
    const Outcomes r = run({{E::PagerTones{1234.5f, 567.8f}}});
    EXPECT_EQ(r.logs, Texts{pages("9:05 PM: Fire (tones 1234.5 and 567.8), on County dispatch, 154.43 MHz")});
    EXPECT_EQ(r.beeps, std::vector<std::uint32_t>{4});
    EXPECT_EQ(r.at_once, Texts{"Page: Fire, on County dispatch"});
    EXPECT_EQ(r.scans_forgotten, 1);
    EXPECT_EQ(r.status, Texts{"playing"});
    // Stops the test if no tones were kept, since the next line reads through the optional.
    ASSERT_TRUE(fields.last_page_tones);
    EXPECT_EQ(fields.last_page_tones->tone_b, 567.8f);
    EXPECT_FALSE(fields.last_heard_was_call);
}

// Covers how the station is worded and which alert setting gives a beep, a sentence or both. The
// log entry is written under each of the three settings tried.
TEST_F(CallEvents, PageLabelsStationsAndAlerts) {
    struct Case {
        const char* name;
        const char* preset_name;  // on the tuned frequency; null for none
        std::uint8_t alert;
        const char* log;
        std::vector<std::uint32_t> beeps;
        Texts spoken;
    };
    // A preset named "154.43" on 154.43 MHz would only say the same thing twice, so its text is
    // the same as with no preset. "Ops" adds something, so it stands before the frequency.
    const Case cases[] = {
        {"no pager, no preset",
         nullptr,
         page_alert_speak,
         "9:05 PM: tones 1234.5 and 567.8, on 154.43 MHz",
         {},
         {"Page: tones 1234.5 and 567.8, on 154.43 MHz"}},
        {"a preset named by its frequency",
         "154.43",
         page_alert_both,
         "9:05 PM: tones 1234.5 and 567.8, on 154.43 MHz",
         {4},
         {"Page: tones 1234.5 and 567.8, on 154.43 MHz"}},
        {"sound only", "Ops", page_alert_sound, "9:05 PM: tones 1234.5 and 567.8, on Ops, 154.43 MHz", {4}, {}},
    };
    for (const Case& c : cases) {
        // Starts from empty presets, or the preset of the case before would still match the tuned
        // frequency.
        presets = Presets{};
        if (c.preset_name) {
            const std::size_t bank = presets.add_bank("B", 1);
            ASSERT_TRUE(presets.put_preset(bank, 0, Preset{std::nullopt, c.preset_name, frequency, Mode::Nfm}));
        }
        page_alert = c.alert;
        const Outcomes r = run({{E::PagerTones{1234.5f, 567.8f}}});
        EXPECT_EQ(r.logs, Texts{pages(c.log)}) << c.name;
        EXPECT_EQ(r.beeps, c.beeps) << c.name;
        EXPECT_EQ(r.at_once, c.spoken) << c.name;
        EXPECT_TRUE(r.status.empty()) << c.name;
    }
}

// Follows the system code through a change, a short loss, a longer loss and a new system. The code
// is written as three hexadecimal digits, so 0x5 is spoken as 005.
TEST_F(CallEvents, SystemCodesAreSpokenOnceForAStaySystem) {
    Outcomes r = run({{E::P25SystemCode{1, 0x1A3}}});
    EXPECT_EQ(r.at_once, Texts{"P25 digital, system code 1A3"});
    EXPECT_EQ(r.refreshes, 1);
    EXPECT_EQ(fields.p25_system_code, 0x1A3);
    // A changed code is not announced; a lost one heard again within 5 s neither.
    r = run({{E::P25SystemCode{1, 0x5}}, {E::P25SystemCode{0, 0}}});
    EXPECT_TRUE(r.at_once.empty());
    // The loss clears the code itself, although the handler can still recognise the same code when
    // it returns.
    EXPECT_EQ(fields.p25_system_code, std::nullopt);
    fake->advance(std::chrono::milliseconds(4'900));
    EXPECT_TRUE(run({{E::P25SystemCode{1, 0x5}}}).at_once.empty());
    // This loss comes 4.9 s after the first one. When a full 5 s have then passed, the same code
    // is announced again.
    run({{E::P25SystemCode{0, 0}}});
    fake->advance(std::chrono::seconds(5));
    EXPECT_EQ(run({{E::P25SystemCode{1, 0x5}}}).at_once, Texts{"P25 digital, system code 005"});
    // Another code after a loss is a new system.
    run({{E::P25SystemCode{0, 0}}});
    // The clock has not moved since the loss, so the different code alone is the reason for this
    // announcement.
    EXPECT_EQ(run({{E::P25SystemCode{1, 0x6}}}).at_once, Texts{"P25 digital, system code 006"});
}

// An ignored talkgroup is still logged, with "not followed" in its line, and still joins the heard
// list, but it is not spoken. Here 300 is ignored and 100 is not, so "Fire dispatch" is the one
// sentence.
TEST_F(CallEvents, CallsAreLoggedAndAnnouncedAsTheirChoicesSay) {
    choices.ignored = {300};
    const Outcomes r = run({{grant(300, false)}, {grant(100, false)}});
    EXPECT_EQ(r.logs, (Texts{calls("9:05 PM: Talkgroup 300, radio 4321, on 851.0125 MHz, not followed, "
                                   "unknown (no alg read)"),
                             calls("9:05 PM: Fire dispatch, radio 4321, on 851.0125 MHz, unknown (no alg read)")}));
    EXPECT_EQ(r.at_once, Texts{"Fire dispatch"});
    EXPECT_EQ(r.choices_applied, 2);  // both new to the heard list
    EXPECT_EQ(choices.heard, (std::vector<std::uint16_t>{300, 100}));
    EXPECT_EQ(fields.call_talkgroup, 100);
    EXPECT_TRUE(fields.last_heard_was_call);
    EXPECT_TRUE(fields.call_playing);

    // Heard again: nothing to save. With speaking off the call is tracked, not spoken.
    speak_calls = false;
    // Cleared by hand because the earlier grant set it. The check after the next run then shows
    // that an encrypted grant does not set it again.
    fields.call_playing = false;
    const Outcomes quiet = run({{grant(100, false, 1)}, {E::EncryptedCall{100, {1, 0x84, 7}}}});
    EXPECT_EQ(quiet.choices_applied, 0);
    EXPECT_TRUE(quiet.at_once.empty());
    EXPECT_FALSE(fields.call_playing);  // the grant said encrypted
}

// Takes talkgroup 100 from its grant through the wait to the end of the stay. While 100 is being
// waited for, a grant for 200 gets its log line but no sentence, and call_talkgroup remains 100.
TEST_F(CallEvents, WhileWaitingForATalkgroupOthersAreOnlyLogged) {
    Outcomes r = run({{grant(100)}, {E::VoiceChannel{100}}, {E::VoiceChannel{100}}});
    // Two voice channel events for the same talkgroup give one refresh, because the second leaves
    // the call state as it was.
    EXPECT_EQ(r.deferred_refreshes, 1);
    EXPECT_EQ(fields.p25_call_state, (P25CallState{Kind::Playing, 100}));
    EXPECT_EQ(whos_talking_text(fields, names, fake->steady_now()), "Playing Fire dispatch");
    r = run({{E::CallLeft{true, 100}}, {grant(200, false)}});
    EXPECT_EQ(r.deferred_refreshes, 1);
    EXPECT_EQ(r.at_once, Texts{});
    EXPECT_EQ(r.logs.size(), 2u);  // the waiting line of 100, then 200's
    EXPECT_EQ(fields.call_talkgroup, 100);
    EXPECT_EQ(whos_talking_text(fields, names, fake->steady_now()),
              "Nothing playing. Waiting for Fire dispatch to talk again");
    // The first event ends the wait; the second finds nothing to end and asks for no refresh.
    r = run({{E::StayEnded{}}, {E::StayEnded{}}});
    EXPECT_EQ(r.deferred_refreshes, 1);
    EXPECT_EQ(fields.p25_call_state, P25CallState{});
    // No CallEnded with speech has arrived in this test, so there is no last call to name even
    // though 100 was shown as playing.
    EXPECT_EQ(whos_talking_text(fields, names, fake->steady_now()), "Nothing has played yet");
    // The talkgroup outlives the call state, so it can still be toggled after the stay has ended.
    EXPECT_EQ(talkgroup_to_toggle(fields), 100);
}

// What Ctrl+W says after each order of events a start on a P25 control channel gives: the call
// followed at once, or its grant heard before its frequency and the call taken up from a repeat;
// then its end, the stay, the stay's empty pick-ups, and the radio starting over.
TEST_F(CallEvents, WhosTalkingFollowsTheCallAfterAStartOnAControlChannel) {
    // The same call as grant(100, false), but with frequency_known 0, so it cannot be followed
    // yet. The voice channel event after it in taken_up is what makes it the playing call.
    const E::TalkgroupCall early{.followed = false,
                                 .frequency_known = 0,
                                 .frequency = 0x1010,
                                 .grant_kind = 1,
                                 .source = 4321,
                                 .talkgroup = 100,
                                 .encrypted = 0};
    // The voice channel event comes before the grant here. Talkgroup 100 must still be announced
    // once, not once for each event.
    const std::vector<RadioEvent> at_once = {
        {E::Playing{1}}, {E::P25SystemCode{1, 0x293}}, {E::VoiceChannel{100}}, {grant(100)}};
    const std::vector<RadioEvent> taken_up = {
        {E::Playing{1}}, {E::P25SystemCode{1, 0x293}}, {early}, {E::VoiceChannel{100}}};
    // Four seconds of speech make this the last played call, and CallLeft with true then starts
    // the wait for the talkgroup.
    const std::vector<RadioEvent> played = {{ended(100, 4.0f)}, {E::CallLeft{true, 100}}};
    // The channel is picked up twice with no CallEnded between, so the last played call stays as
    // it was. The final CallLeft carries false, which ends the wait.
    const std::vector<RadioEvent> stay_picked_up = {
        {E::VoiceChannel{100}}, {E::CallLeft{true, 100}}, {E::VoiceChannel{100}}, {E::CallLeft{false, 100}}};
    const std::string last = "Nothing playing. Last was Fire dispatch, less than a minute ago";
    struct Case {
        const char* name;
        // Each part goes through its own run(), with fields carried over from one part to the
        // next.
        std::vector<std::vector<RadioEvent>> parts;
        std::string said;
    };
    const Case cases[] = {
        {"followed at once", {at_once}, "Playing Fire dispatch"},
        {"taken up from a repeat", {taken_up}, "Playing Fire dispatch"},
        {"its call ended, the stay runs",
         {taken_up, played},
         "Nothing playing. Waiting for Fire dispatch to talk again"},
        {"the stay ended", {taken_up, played, {{E::StayEnded{}}}}, last},
        {"the stay's empty pick-ups", {at_once, played, stay_picked_up}, last},
        {"the radio reconnected", {taken_up, played, {{E::Reconnected{1}}}}, last},
        {"the radio played after a retune", {at_once, played, {{E::Playing{1}}}}, last},
    };
    for (const Case& c : cases) {
        // Both must be new for each case. With the old fields the system code would already be
        // known and would not be announced again.
        fields = RadioEventFields{};
        choices = TalkgroupChoices{};
        Texts said;
        for (const auto& part : c.parts) {
            const Outcomes r = run(part);
            said.insert(said.end(), r.at_once.begin(), r.at_once.end());
        }
        // The same two sentences, once each, are expected for every case, so neither a pick-up nor
        // a reconnection may repeat them.
        EXPECT_EQ(said, (Texts{"P25 digital, system code 293", "Fire dispatch"})) << c.name;
        EXPECT_EQ(whos_talking_text(fields, names, fake->steady_now()), c.said) << c.name;
    }
}

// A call with speech is logged with its figures, which are kept for Ctrl+W and for the garble
// mark. A call without speech is logged with the likely reasons and leaves the kept figures alone.
TEST_F(CallEvents, EndedCallsLogTheirFigures) {
    E::CallEnded silent = ended(100, 0);
    // Each change puts one reason in the text: locked 0 gives "never locked on", and
    // terminator_seen 1 gives "the call had already ended". The 2.0 comes from time_on_channel.
    silent.locked = 0;
    silent.terminator_seen = 1;
    Outcomes r = run({{silent}});
    EXPECT_EQ(r.logs, Texts{calls("9:05 PM: Fire dispatch followed, but no speech came through (never locked on, "
                                  "the call had already ended, left after 2.0)")});
    EXPECT_EQ(fields.last_call_figures, std::nullopt);
    EXPECT_EQ(fields.last_played_call.has_value(), false);

    r = run({{ended(100, 4.0f)}});
    EXPECT_EQ(r.logs, Texts{calls("9:05 PM: Fire dispatch played: voice channel signal 23, 4.0 seconds of speech, "
                                  "1.2 bit errors a frame (locked on after 0.3 seconds, speech after 0.5)")});
    EXPECT_EQ(fields.last_call_figures, (CallFigures{23, 4.0f, 100, 1.25f}));
    EXPECT_TRUE(r.at_once.empty());
    // 125 seconds are two minutes and five seconds, and the sentence says 2 minutes.
    fake->advance(std::chrono::seconds(125));
    EXPECT_EQ(whos_talking_text(fields, names, fake->steady_now()),
              "Nothing playing. Last was Fire dispatch, 2 minutes ago");
    // Another call without speech leaves the figures of the last one that played.
    run({{silent}});
    EXPECT_EQ(fields.last_call_figures, (CallFigures{23, 4.0f, 100, 1.25f}));
}

// The line of a followed grant is held in waiting_call_line, so that it can include the encryption
// read from the voice channel. An event that brings this completes the line; one that shows it
// will not come writes the line with "no alg read".
TEST_F(CallEvents, TheWaitingLineIsWrittenByWhatComesNext) {
    const std::string line = "9:05 PM: Fire dispatch, radio 4321, on 851.0125 MHz, ";
    const std::string bare = calls(line + "unknown (no alg read)");
    struct Case {
        const char* name;
        RadioEvent next;
        // The full expected entry. Empty means that the line must go on waiting.
        std::string logged;
    };
    // Algorithm 0x80 is worded as clear and 0x81 as DES, with the key 9 written as 0x0009. The end
    // of talkgroup 7 must not complete the line of 100.
    const Case cases[] = {
        {"its call ended", {ended(100, 0)}, calls(line + "clear (alg 0x80)")},
        {"its call was encrypted",
         {E::EncryptedCall{100, {1, 0x81, 9}}},
         calls(line + "encrypted, DES, key 0x0009, its voice channel said so (alg 0x81)")},
        {"the next grant", {grant(200, false)}, bare},
        {"the call was left", {E::CallLeft{false, 100}}, bare},
        {"the radio played", {E::Playing{1}}, bare},
        {"the radio reconnected", {E::Reconnected{1}}, bare},
        {"another talkgroup's end", {ended(7, 0)}, ""},
    };
    for (const Case& c : cases) {
        fields = RadioEventFields{};
        EXPECT_TRUE(run({{grant(100)}}).logs.empty()) << c.name;
        const Outcomes r = run({c.next});
        if (c.logged.empty()) {
            EXPECT_TRUE(fields.waiting_call_line.has_value()) << c.name;
        } else {
            ASSERT_FALSE(r.logs.empty()) << c.name;
            // The waiting line must come first, because the event that releases it may add an
            // entry of its own, as the grant for 200 does.
            EXPECT_EQ(r.logs.front(), c.logged) << c.name;
            EXPECT_FALSE(fields.waiting_call_line.has_value()) << c.name;
        }
    }
    // Stopping the radio writes it too.
    fields = RadioEventFields{};
    run({{grant(100)}});
    // This returns the waiting line instead of logging it, and the caller has to write it or the
    // call is lost from the log. The entry carries no folder in the values used here, so the check
    // adds "Calls/" itself.
    const auto entry = reset_call_state(fields);
    ASSERT_TRUE(entry);
    EXPECT_EQ("Calls/" + entry->name + ": " + entry->entry, bare);
}

// Without a grant there is no radio number or frequency to show, so the line holds just the
// talkgroup and its encryption. With speaking on, the encrypted call is also announced.
TEST_F(CallEvents, AnEncryptedCallWithNoWaitingLineWritesItsOwn) {
    const Outcomes r = run({{E::EncryptedCall{55, {1, 0x84, 0x1234}}}});
    EXPECT_EQ(r.logs, Texts{calls("9:05 PM: Talkgroup 55, encrypted, AES-256, key 0x1234, its voice channel said so "
                                  "(alg 0x84)")});
    EXPECT_EQ(r.at_once, Texts{"Talkgroup 55 is encrypted"});
}

// A mark needs the figures of a call, and these arrive with CallEnded. A mark made during a call
// is therefore held in garble_mark_pending and logged when the call ends; one made afterwards uses
// the kept figures at once.
TEST_F(CallEvents, TheGarbleMark) {
    EXPECT_EQ(mark_last_call_garbled(fields, names).sentence, "No call has played yet");
    run({{grant(100)}});
    ASSERT_TRUE(fields.call_playing);
    const GarbleMark during = mark_last_call_garbled(fields, names);
    EXPECT_EQ(during.sentence, "Marked garbled");
    EXPECT_FALSE(during.log);
    const std::string garbled = calls(
        "9:05 PM: marked garbled by you: Fire dispatch, voice channel signal 23, 4.0 seconds of speech, 1.2 bit errors "
        "a frame");
    Outcomes r = run({{ended(100, 4.0f)}});
    // Stops the test on a wrong count, since the next line reads the third entry.
    ASSERT_EQ(r.logs.size(), 3u);  // the waiting line, the call, the mark
    EXPECT_EQ(r.logs[2], garbled);
    EXPECT_EQ(r.at_once, Texts{"Marked garbled: Fire dispatch, signal 23, 1.2 errors"});
    EXPECT_FALSE(fields.garble_mark_pending);
    // After the call: at once.
    const GarbleMark after = mark_last_call_garbled(fields, names);
    ASSERT_TRUE(after.log);
    EXPECT_EQ("Calls/" + after.log->name + ": " + after.log->entry, garbled);
    // A call taken up from a repeat of a grant heard before its frequency is marked the same way.
    fields = RadioEventFields{};
    run({{E::TalkgroupCall{.followed = false, .frequency_known = 0, .frequency = 0x1010, .grant_kind = 1,
                           .source = 4321, .talkgroup = 100, .encrypted = 0}}});
    // The early grant alone does not count as playing. The voice channel event that follows makes
    // the call one that can be marked.
    EXPECT_FALSE(fields.call_playing);
    run({{E::VoiceChannel{100}}});
    EXPECT_EQ(mark_last_call_garbled(fields, names).sentence, "Marked garbled");
    r = run({{ended(100, 4.0f)}});
    EXPECT_EQ(r.at_once, Texts{"Marked garbled: Fire dispatch, signal 23, 1.2 errors"});
    // A mark on a call that ends without speech, with none before, has nothing to log.
    fields = RadioEventFields{};
    run({{grant(100)}});
    mark_last_call_garbled(fields, names);
    // The pending mark is used up by this end, but the reset above cleared the figures of the
    // earlier call, so the spoken answer is that none has played.
    r = run({{ended(100, 0)}});
    EXPECT_EQ(r.at_once, Texts{"No call has played yet"});
}

}  // namespace
}  // namespace bw
