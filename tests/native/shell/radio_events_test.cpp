/*
 * Drives the main window's radio event handling without a window or a radio. Each event goes
 * through handle_radio_event, which updates the shared fields and waiting lists and returns an
 * outcome, and the fixture's run sorts the outcomes into a Batch for comparison. Speech takes two
 * ways: at_once texts belong to single events, while other sentences are gathered and joined into
 * one announcement when the batch ends. Fields and lists last from one run to the next within a
 * test, which is how the tests show that a repeated event says less. The last tests cover the
 * question about speaking songs, which mutes the radio while it is open.
 */
#include "src/shell/radio_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "src/listening/radio/timecheck.h"
#include "src/base/text.h"
#include "testkit/fake_clock.h"
#include "testkit/scripted_facts.h"

namespace bw {
namespace {

using E = RadioEvent;
using Texts = std::vector<std::string>;

// One run of the handler over a batch of events, as the main window does it.
struct Batch {
    Texts status;       // every set_status, in order
    int refreshes = 0;  // refresh_status without new words
    // Spoken for a single event, apart from the joined announcement in collected.
    Texts at_once;
    std::optional<std::string> collected;  // the announcement at the end
    Texts info;
    Texts signal;
    std::vector<LogEntry> logs;
    Texts song_questions;
    int call_resets = 0;
    int unhandled = 0;
};

// The members below are the state the handler sees. A test sets them before calling run, and they
// are built anew for each test.
class RadioEvents : public ::testing::Test {
protected:
    Batch run(const std::vector<RadioEvent>& events) {
        Batch r;
        // Lives for one run, so sentences from an earlier batch can't turn up in a later
        // announcement.
        RadioEventBatch batch;
        const std::vector<Job> active{Job::Radio};
        for (const RadioEvent& e : events) {
            // The waiting lists are passed by reference: what the handler adds or clears for one
            // event is seen by the next event and the next run, and the tests read it from lists
            // afterwards.
            RadioEventContext ctx{.waiting = lists,
                                  .active_jobs = active,
                                  .frequency = frequency,
                                  .band = band,
                                  .driver = driver,
                                  .song_question_blocked = question_blocked,
                                  .facts = facts};
            const RadioEventOutcome out = handle_radio_event(e, fields, ctx);
            if (!out.handled) ++r.unhandled;
            if (out.reset_call_state) ++r.call_resets;
            if (out.signal_box) r.signal.push_back(*out.signal_box);
            if (out.info_box) r.info.push_back(*out.info_box);
            r.logs.insert(r.logs.end(), out.logs.begin(), out.logs.end());
            if (out.status) r.status.push_back(*out.status);
            if (out.refresh_status) ++r.refreshes;
            r.at_once.insert(r.at_once.end(), out.at_once.begin(), out.at_once.end());
            if (out.song_question) r.song_questions.push_back(*out.song_question);
            // Added in event order, which is the order the sentences have in the announcement.
            batch.add(out);
        }
        // The waiting driver notice goes in front of the gathered sentences although it is handed
        // over last. Once spoken it is emptied, so a later batch doesn't repeat it.
        r.collected = batch.finish(driver_notice);
        return r;
    }

    // The Morse and time check tests compare the handler's times with this clock for exact
    // equality, which a running clock would break.
    testkit::ScopedFakeClock fake;
    RadioEventFields fields;
    WaitingLists lists;
    ScriptedFacts facts;
    DriverWatch driver;
    std::optional<std::string> driver_notice;
    // In hertz, so this is 100.7 MHz.
    std::uint32_t frequency = 100'700'000;
    std::optional<Band> band = Band::FmBroadcast;
    bool question_blocked = false;
};

// The first number picks the kind: 0 is a tone, given in hertz at the end, and 1 is a digital
// code, whose second number says whether it is inverted. An event made with no values at all means
// that no code is heard.
E::SquelchCode tone(float hz) {
    return E::SquelchCode{0, 0, 0, hz};
}
E::SquelchCode dcs(std::uint16_t code, bool inverted) {
    return E::SquelchCode{1, inverted ? std::uint8_t{1} : std::uint8_t{0}, code, 0};
}
E::SquelchCode no_code() {
    return E::SquelchCode{};
}

TEST_F(RadioEvents, FirstPlayingOfTheFirstRunWithASayAndAWaitingDriverNotice) {
    fields.first_run = true;
    fields.stereo = true;
    driver_notice = "The driver went in.";
    // Playing adds the hint about the keys because first_run is set, then clears the flag. The
    // announcement has three sources, in this order: the notice, the hint, and the text of Say.
    const Batch r = run({{E::Playing{}}, {E::Say{"Hello there."}}});
    EXPECT_EQ(r.collected, "The driver went in. Ctrl+Space stops the radio, Ctrl+M mutes. Hello there.");
    EXPECT_EQ(driver_notice, std::nullopt);
    // Say doesn't touch the status line, so the one text here comes from Playing.
    EXPECT_EQ(r.status, Texts{"playing"});
    EXPECT_TRUE(r.at_once.empty());
    EXPECT_EQ(r.call_resets, 1);
    EXPECT_FALSE(fields.first_run);
    EXPECT_FALSE(fields.stereo);

    // The hint comes once; a batch without Playing or NoRadio leaves the driver notice waiting.
    driver_notice = "Later.";
    EXPECT_EQ(run({{E::Say{"One."}}, {E::Say{"Two."}}}).collected, "One. Two.");
    EXPECT_EQ(driver_notice, "Later.");
    EXPECT_EQ(run({{E::Playing{}}}).collected, "Later.");
    // A batch with nothing to say gives no value, not an empty string.
    EXPECT_EQ(run({{E::Level{3}}}).collected, std::nullopt);
}

TEST_F(RadioEvents, PlayingAfterWaitingForItsStickNamesIt) {
    // The radio job was waiting for its unplugged stick and now holds one named Blue. That is why
    // this start is announced with a name, and the job then leaves the waiting list.
    lists.unplugged_stick = {Job::Radio};
    facts.holding[Job::Radio] = "Blue";
    EXPECT_EQ(run({{E::Playing{}}}).collected, "Started on Blue.");
    EXPECT_EQ(lists, WaitingLists{});
}

TEST_F(RadioEvents, NoRadioCountsTheSticksAndTheirDriver) {
    // Both devices count as needing the driver, one with no second value and one with another
    // driver's name there. A list with both of them brings the plural wording.
    const SetupDevice stick_needing{"USB\\VID_0BDA&PID_2838\\1", std::nullopt};
    const SetupDevice other_needing{"USB\\VID_0BDA&PID_2832\\2", "RTL2832UBDA"};
    struct Case {
        const char* name;
        std::vector<SetupDevice> devices;
        DriverWatch watch;
        const char* status;
        std::optional<std::string> sentence;
    };
    // The watch decides whether NoRadio speaks about the driver. If it is watching, may ask, and
    // either has a question due or finds more sticks in need than at its last count, the sentence
    // is left out, because the question is about to come. With counted_one, one stick is no news
    // and the sentence is spoken, but two sticks against a count of 1 keep it silent. The status
    // text is set either way. With no stick plugged in, the watch makes no difference.
    const DriverWatch quiet{};
    const DriverWatch asking{.dont_ask = false, .watching = true, .question_due = true, .last_needing_count = 1};
    const DriverWatch counted_one{.dont_ask = false, .watching = true, .question_due = false, .last_needing_count = 1};
    const DriverWatch dont_ask{.dont_ask = true, .watching = true, .question_due = true, .last_needing_count = 0};
    const Case cases[] = {
        {"no stick plugged", {}, asking, "radio not found", "Radio not found. Plug it in, and it starts by itself."},
        {"one stick, the tick is about to ask",
         {stick_needing},
         asking,
         "your radio stick needs its driver",
         std::nullopt},
        {"one stick, not watching",
         {stick_needing},
         quiet,
         "your radio stick needs its driver",
         "Your radio stick needs its driver."},
        {"one stick, already counted",
         {stick_needing},
         counted_one,
         "your radio stick needs its driver",
         "Your radio stick needs its driver."},
        {"a second stick came",
         {stick_needing, other_needing},
         counted_one,
         "your radio sticks need their driver",
         std::nullopt},
        {"driver don't ask",
         {stick_needing},
         dont_ask,
         "your radio stick needs its driver",
         "Your radio stick needs its driver."},
    };
    for (const Case& c : cases) {
        // The handler gets no device list through its context. This object supplies the case's
        // devices for as long as it lives, so it has to be in scope when run is called.
        ScriptedDevices devices(c.devices);
        driver = c.watch;
        // A NoRadio batch would speak a waiting notice ahead of its own sentence, so none may be
        // left here.
        driver_notice.reset();
        const Batch r = run({{E::NoRadio{}}});
        EXPECT_EQ(r.status, Texts{c.status}) << c.name;
        EXPECT_EQ(r.collected, c.sentence) << c.name;
    }
}

TEST_F(RadioEvents, NoRadioWhileItsStickIsBusySpeaksOnce) {
    facts.busy[Job::Radio] = "Blue is busy with the planes. The radio starts when it's free.";
    // The status text is built from this key, while the announcement uses the busy sentence just
    // as the facts give it.
    facts.choice_key[Job::Radio] = "k";
    // The first NoRadio speaks and puts the radio job on the busy list. The second finds it there
    // and says nothing, but sets the status again.
    const Batch first = run({{E::NoRadio{}}});
    EXPECT_EQ(first.status, Texts{"Stick of k is busy"});
    EXPECT_EQ(first.collected, "Blue is busy with the planes. The radio starts when it's free.");
    const Batch again = run({{E::NoRadio{}}});
    EXPECT_EQ(again.status, Texts{"Stick of k is busy"});
    EXPECT_EQ(again.collected, std::nullopt);
    // After two events the job is listed once, so repeats don't pile up.
    EXPECT_EQ(lists.busy_stick, std::vector<Job>{Job::Radio});
}

TEST_F(RadioEvents, StickStateEvents) {
    band = Band::AmBroadcast;
    fields.stereo = true;
    // Losing the radio and unplugging its stick are spoken at once, while the return waits for the
    // joined announcement. Reconnected carries hertz, so 760'000 is spoken as 760 kHz.
    // RadioStopped adds no status text, which leaves three texts for four events, and one of the
    // four resets the call state.
    const Batch r = run({{E::Disconnected{}},
                         {E::Reconnected{760'000}},
                         {E::StickUnplugged{"Blue was unplugged.", "Blue"}},
                         {E::RadioStopped{}}});
    EXPECT_EQ(r.status, (Texts{"radio disconnected", "playing", "Blue unplugged"}));
    EXPECT_EQ(r.at_once, (Texts{"Radio disconnected. Trying to reconnect.", "Blue was unplugged."}));
    EXPECT_EQ(r.collected, "Radio reconnected, back on 760 kHz.");
    EXPECT_EQ(r.call_resets, 1);
    EXPECT_FALSE(fields.stereo);
}

TEST_F(RadioEvents, LevelAndStereo) {
    // A level goes to the signal box and the fields and leaves the status line alone, without even
    // a refresh. A stereo change does refresh it.
    const Batch r = run({{E::Level{37}}});
    EXPECT_EQ(r.signal, Texts{"37"});
    EXPECT_EQ(fields.signal_level, 37u);
    EXPECT_TRUE(r.status.empty());
    EXPECT_EQ(r.refreshes, 0);

    EXPECT_EQ(run({{E::Stereo{true}}}).refreshes, 1);
    EXPECT_TRUE(fields.stereo);
}

TEST_F(RadioEvents, SquelchCodesAreSpokenWhenTheyChange) {
    struct Step {
        E::SquelchCode code;
        int refreshes;
        Texts spoken;
    };
    // Each step starts from the code the step before left behind. A repeated tone does nothing,
    // and losing a code refreshes the status without speech. The leading 0 makes 023 an octal
    // literal, equal to 19, and DCS codes are written in octal, so it is spoken as "023". Turning
    // over the inverted flag alone counts as a change, and so does going from 023 to 025.
    const Step steps[] = {
        {no_code(), 0, {}},
        {tone(100.0f), 1, {"Tone 100.0"}},
        {tone(100.0f), 0, {}},
        {tone(103.5f), 1, {"Tone 103.5"}},
        {no_code(), 1, {}},
        {dcs(023, false), 1, {"DCS 023"}},
        {dcs(023, true), 1, {"DCS 023 inverted"}},
        {dcs(025, true), 1, {"DCS 025 inverted"}},
        {tone(100.0f), 1, {"Tone 100.0"}},
    };
    int i = 0;
    for (const Step& s : steps) {
        // One batch per step, so that refreshes and speech can be checked for each code by itself.
        const Batch r = run({{s.code}});
        EXPECT_EQ(r.refreshes, s.refreshes) << "step " << i;
        EXPECT_EQ(r.at_once, s.spoken) << "step " << i;
        ++i;
    }
}

TEST_F(RadioEvents, MorseWordsAreSpokenAsTheirSpaceArrives) {
    // The info box shows one kind of text at a time. With Morse chosen, these texts reach it; with
    // Song chosen further down, they don't.
    fields.info_kind = InfoKind::Morse;
    // A word counts as finished when a space follows it. "CQ CQ DE" finishes two words, and DE is
    // held in morse_speak_text because more letters could still belong to it.
    const Batch r = run({{E::MorseText{20, "CQ CQ DE"}}});
    EXPECT_EQ(r.at_once, (Texts{"CQ", "CQ"}));
    EXPECT_EQ(fields.morse_speak_text, "DE");
    EXPECT_EQ(fields.morse_log_text, "CQ CQ DE");
    EXPECT_EQ(fields.morse_pause_at, fake->steady_now());
    EXPECT_EQ(r.info, Texts{"CQ CQ DE"});
    EXPECT_EQ(r.refreshes, 1);  // the speed is new

    // The leading space finishes the DE held from before, and the space after K1ABC finishes that
    // word. The second space makes no empty word. The stored text keeps its trailing spaces, while
    // the info box gets it trimmed. The speed is still 20, so there is no refresh.
    const Batch more = run({{E::MorseText{20, " K1ABC  "}}});
    EXPECT_EQ(more.at_once, (Texts{"DE", "K1ABC"}));
    EXPECT_EQ(more.refreshes, 0);
    EXPECT_EQ(fields.morse_text, "CQ CQ DE K1ABC  ");
    EXPECT_EQ(more.info, Texts{"CQ CQ DE K1ABC"});

    // Turning speech off silences the words but not the status: the speed goes from 20 to 22, so
    // one refresh is still due.
    fields.speak_morse = false;
    fields.info_kind = InfoKind::Song;
    const Batch quiet = run({{E::MorseText{22, "TEST "}}});
    EXPECT_TRUE(quiet.at_once.empty());
    EXPECT_TRUE(quiet.info.empty());
    EXPECT_EQ(quiet.refreshes, 1);
}

TEST_F(RadioEvents, MorseTextKeepsItsNewest400BytesOnACharacterBoundary) {
    fields.speak_morse = false;
    // 401 bytes: cutting at 400 from the end would split the two-byte "é" at the front.
    run({{E::MorseText{20, "\xC3\xA9" + std::string(399, 'E')}}});
    // The last 400 bytes would begin with \xA9, the second half of the "é". The cut moves on past
    // it, which leaves the 399 letters.
    EXPECT_EQ(fields.morse_text, std::string(399, 'E'));
    // Now 399 + 10 = 409 one-byte letters, so the cut can fall at exactly 400.
    run({{E::MorseText{20, std::string(10, 'A')}}});
    EXPECT_EQ(fields.morse_text.size(), 400u);
}

TEST_F(RadioEvents, TimeChecksAreLoggedAndTheFirstAfterATuneSpoken) {
    frequency = 10'000'000;
    band = Band::Shortwave;
    fields.info_kind = InfoKind::ClockCheck;
    // The same numbers are copied into a TimeCheck below so that clock_check_text makes the
    // expected sentence. This test is about where the sentence goes, not how it is worded. Day 64
    // of 2025 is March 5, as 31 + 28 + 5 = 64.
    const E::TimeCheck check{"WWV", 2.5, 2025, 64, 14, 7};
    TimeCheck decoded;
    decoded.station = "WWV";
    decoded.offset = 2.5;
    decoded.year = 2025;
    decoded.day_of_year = 64;
    decoded.hour = 14;
    decoded.minute = 7;
    const std::string sentence = clock_check_text(decoded);
    // Read from the fake clock, so the stamps in the expected box text and log entry agree with
    // the handler's.
    const auto [time, date] = time_stamp_text(fake->local_now());

    const Batch first = run({{check}});
    EXPECT_EQ(first.at_once, Texts{sentence});
    EXPECT_EQ(first.info, Texts{sentence + " (checked at " + time + ")"});
    // Band and frequency come from the context, not from the event: 10'000'000 Hz is written as 10
    // MHz.
    const LogEntry entry{"Time checks", date, time + ", Shortwave, 10 MHz: " + sentence};
    EXPECT_EQ(first.logs, std::vector<LogEntry>{entry});

    // The first check after a tune marks itself as spoken in the fields, so this one goes to the
    // log and the info box without speech.
    const Batch second = run({{check}});
    EXPECT_TRUE(second.at_once.empty());
    EXPECT_EQ(second.logs.size(), 1u);
    EXPECT_EQ(second.info.size(), 1u);

    // Clearing the mark brings one more spoken check. The box is set to songs by now, so the text
    // is kept in clock_check without being shown.
    fields.clock_check_spoken = false;  // a retune
    fields.info_kind = InfoKind::Song;
    const Batch after_tune = run({{check}});
    EXPECT_EQ(after_tune.at_once, Texts{sentence});
    EXPECT_TRUE(after_tune.info.empty());
    EXPECT_EQ(fields.clock_check, sentence + " (checked at " + time + ")");
}

TEST_F(RadioEvents, SongTextsByTheSpeakSongsSetting) {
    struct Case {
        const char* name;
        std::optional<bool> speak;
        bool blocked;
        Texts spoken;
        Texts questions;
    };
    // speak_songs has three states. Without a value, a song raises the question and isn't spoken,
    // and if the question is blocked neither happens. The song still reaches the info box and the
    // fields in each case.
    const Case cases[] = {
        {"on", true, false, {"Artist - Song"}, {}},
        {"off", false, false, {}, {}},
        {"not chosen yet", std::nullopt, false, {}, {"Artist - Song"}},
        {"not chosen, in the tray or under a dialog", std::nullopt, true, {}, {}},
    };
    for (const Case& c : cases) {
        fields.speak_songs = c.speak;
        question_blocked = c.blocked;
        // The same song is sent in each case and still acted on, so a repeated text isn't filtered
        // out by this handler.
        const Batch r = run({{E::SongText{"Artist - Song"}}});
        EXPECT_EQ(r.at_once, c.spoken) << c.name;
        EXPECT_EQ(r.song_questions, c.questions) << c.name;
        EXPECT_EQ(r.info, Texts{"Artist - Song"}) << c.name;
        EXPECT_EQ(fields.song_text, "Artist - Song") << c.name;
    }

    fields.info_kind = InfoKind::Morse;
    EXPECT_TRUE(run({{E::SongText{"Next"}}}).info.empty());
}

TEST_F(RadioEvents, StationNamesAreKeptQuietlyAndSongInfoResets) {
    const Batch r = run({{E::StationName{"KXYZ"}}, {E::SongText{"A song"}}});
    EXPECT_EQ(fields.station_name, "KXYZ");
    EXPECT_EQ(r.collected, std::nullopt);

    // The reset clears the station name as well as the song and puts a fixed sentence in the box,
    // so the old station's texts don't stay behind.
    const Batch reset = run({{E::SongInfoReset{}}});
    EXPECT_EQ(reset.info, Texts{"No song info from this station"});
    EXPECT_EQ(fields.song_text, std::nullopt);
    EXPECT_EQ(fields.station_name, std::nullopt);
}

TEST_F(RadioEvents, ScanEventsAreLeftToTheirOwnHandler) {
    // An outcome that isn't handled tells the caller to pass the event on. All six do that without
    // touching the status or the announcement.
    const Batch r = run({{E::ListScanHit{1}},
                         {E::ScanResumed{}},
                         {E::ListScanStopped{2}},
                         {E::ScanNeedsStick{}},
                         {E::RangeScanHit{1}},
                         {E::RangeScanStopped{2}}});
    EXPECT_EQ(r.unhandled, 6);
    EXPECT_TRUE(r.status.empty());
    EXPECT_EQ(r.collected, std::nullopt);
}

// The App's side of the song question; its yes/no box runs `during` as the nested message loop.
class QuestionHost final : public SongQuestionHost {
public:
    bool open = false;
    // 0 or 1 is the mute state to go back to after the question, and 2 means that nothing is
    // saved.
    std::uint8_t saved = 2;
    bool answer = true;
    std::optional<std::string> app_song;
    std::optional<bool> speak_songs;
    Texts spoken;
    // Does nothing by default, since calling an empty std::function would throw.
    std::function<void()> during = [] {};
    // Not owned. It has to be set before the question runs, because ask_yes_no reads through it.
    std::atomic<bool>* mute = nullptr;
    bool muted_while_asking = false;
    bool open_while_asking = false;

    void set_question_open(bool o) override { open = o; }
    std::uint8_t saved_mute() override { return saved; }
    void set_saved_mute(std::uint8_t v) override { saved = v; }
    bool ask_yes_no(const std::string& question) override {
        EXPECT_EQ(question, song_question_text());
        // Both states are noted before during runs, as during may change them.
        muted_while_asking = mute->load();
        open_while_asking = open;
        during();
        return answer;
    }
    void set_speak_songs(bool on) override { speak_songs = on; }
    std::optional<std::string> song_text() override { return app_song; }
    void announce(const std::string& s) override { spoken.push_back(s); }
};

TEST(SongQuestion, MutesWhileAskingAndSpeaksTheNewestSong) {
    std::atomic<bool> mute{false};
    QuestionHost host;
    host.mute = &mute;
    host.app_song = "First song";
    host.during = [&] { host.app_song = "Newer song"; };  // a song text arrives under the question
    // The song is passed in before the question opens, but the App's text is read again after the
    // answer. The newer one is therefore spoken and "First song" is not.
    run_song_question(host, mute, "First song");
    EXPECT_TRUE(host.muted_while_asking);
    EXPECT_TRUE(host.open_while_asking);
    // Everything the question changed is put back: the sound is on, the open mark is off, and no
    // mute state is left saved.
    EXPECT_FALSE(mute.load());
    EXPECT_FALSE(host.open);
    EXPECT_EQ(host.saved, 2);
    EXPECT_EQ(host.speak_songs, true);
    EXPECT_EQ(host.spoken, Texts{"Newer song"});
    EXPECT_EQ(song_question_text(),
              "Do you want new songs spoken when they change?\r\n\r\n"
              "You can change this later: Speak new songs, in the Radio menu.");
}

TEST(SongQuestion, MuteStatesAfterTheQuestion) {
    struct Case {
        const char* name;
        bool muted_before;
        bool answer;
        std::function<void(QuestionHost&, std::atomic<bool>&)> during;
        bool muted_after;
        Texts spoken;
    };
    // The question saves the mute state, mutes, and restores the saved state at the end. In the
    // first case 1 is saved and comes back. In the third the saved 0 is replaced by 1 under the
    // question, so it ends muted. In the last the saved state is 2, so there is nothing to restore
    // and the mute stays as it is. A song is spoken just in the cases answered yes.
    const Case cases[] = {
        {"the user's mute stays", true, false, [](QuestionHost&, std::atomic<bool>&) {}, true, {}},
        {"unmuted meanwhile stays unmuted",
         false,
         true,
         [](QuestionHost&, std::atomic<bool>& m) { m = false; },
         false,
         {"Song"}},
        {"muted by the user meanwhile",
         false,
         true,
         [](QuestionHost& h, std::atomic<bool>&) { h.saved = 1; },
         true,
         {"Song"}},
        {"the saved state already taken",
         true,
         false,
         [](QuestionHost& h, std::atomic<bool>&) { h.saved = 2; },
         true,
         {}},
    };
    for (const Case& c : cases) {
        std::atomic<bool> mute{c.muted_before};
        QuestionHost host;
        host.mute = &mute;
        host.answer = c.answer;
        // Wraps the case's function, which takes the host and the mute flag, into the call without
        // arguments that the host makes. The captured locals live until the end of this turn of
        // the loop, after the question has closed.
        host.during = [&] { c.during(host, mute); };
        run_song_question(host, mute, "Song");  // the App holds no song text: the asked one is spoken
        EXPECT_EQ(mute.load(), c.muted_after) << c.name;
        EXPECT_EQ(host.speak_songs, c.answer) << c.name;
        EXPECT_EQ(host.spoken, c.spoken) << c.name;
        // Whatever happened under the question, no saved state may be left, or a later restore
        // would bring back an old mute.
        EXPECT_EQ(host.saved, 2) << c.name;
    }
}

}  // namespace
}  // namespace bw
