/*
 * Drives the control channel hunt through simulated time and checks which channel it watches, when
 * it moves on, what it says and what it learns. TickedRadio plays the radio: each tick() adds to
 * the counters what the tuned frequency sends, passes them to hunt_on_tick and carries out the
 * answer, so a move decides what the next tick hears. The hunt and learning states belong to the
 * caller and carry over between ticks. The HuntOnTick tests also hand in readings of their own,
 * and one test calls the single step hunt_control_channel directly.
 */
#include "src/presets/presets/hunt.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bw {
namespace {

Preset station(std::string name, std::uint32_t hz, Mode mode = Mode::Nfm) {
    return Preset{band_of_frequency(hz, std::nullopt), std::move(name), hz, mode};
}

Bank bank(std::string name, std::vector<Slot> slots) {
    return Bank{std::move(name), std::move(slots), false, false};
}

// The added banks start at index 1, after the quick presets; the open_bank and rename_bank indexes
// in the tests rely on it.
Presets store_with(std::vector<Bank> more, std::vector<std::uint32_t> learned = {}) {
    Presets p = default_presets();
    for (Bank& b : more) p.banks.push_back(std::move(b));
    p.control_channels = std::move(learned);
    return p;
}

constexpr std::uint32_t cc1 = 851'012'500;
constexpr std::uint32_t cc2 = 852'000'000;
constexpr std::uint32_t cc3 = 853'000'000;

// What a frequency sends in one tick's 2 seconds.
struct Air {
    // Frames other than control data: tick() adds both numbers to the frame count, so .frames = 3
    // with .control_data = 2 raises it by 5.
    std::uint64_t frames = 0;
    std::uint64_t control_data = 0;
};

// The main radio on the tick: it plays what it is tuned to, the counters grow by what the air
// sends there, and a move the hunt asks for is carried out at once.
struct TickedRadio {
    Presets presets;
    ControlChannelHunt hunt;
    HuntLearning learning;
    std::uint32_t tuned = 0;
    Mode mode = Mode::Nfm;
    bool playing = true;
    bool scanning = false;
    std::optional<std::size_t> open_bank;
    // Running totals that a retune doesn't reset, so the hunt has to compare them with the values
    // it saw before.
    std::uint64_t frames = 0, control_data = 0;
    double now = 0;
    std::map<std::uint32_t, Air> air;  // silent where not listed
    std::vector<std::string> said;
    std::vector<std::uint32_t> tunes;
    int saves = 0;

    void tune_by_hand(std::uint32_t hz) { tuned = hz; }

    // The order matters: the air comes from the frequency tuned before the hunt runs, a move is
    // carried out after it, and the time goes on last. The first tick is thus at 0 s, and a
    // channel moved to at 10 s is first heard at 12 s.
    HuntTickOutcome tick() {
        const Air a = air.contains(tuned) ? air[tuned] : Air{};
        frames += a.frames + a.control_data;
        control_data += a.control_data;
        const HuntTickReadings r{.eligible = hunt_eligible(playing, "playing", scanning, mode),
                                 .tuned = tuned,
                                 .radio_frequency = tuned,
                                 .frames = frames,
                                 .control_data = control_data,
                                 .open_bank = open_bank};
        HuntTickOutcome out = hunt_on_tick(hunt, learning, presets, now, r);
        if (out.save_presets) ++saves;
        if (out.sentence) said.push_back(*out.sentence);
        if (out.move_to) {
            tunes.push_back(out.move_to->frequency);
            tuned = out.move_to->frequency;
            // The mode goes with the frequency, since it decides through hunt_eligible whether the
            // next tick hunts at all.
            mode = out.move_to->mode;
        }
        now += 2;
        return out;
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) tick();
    }
};

// Both presets are candidates but only cc1 is learned, so a hunt can start on cc1 and has to reach
// cc2 by a move.
TickedRadio county_radio() {
    TickedRadio radio;
    radio.presets = store_with({bank("County", {station("Control 1", cc1), station("Control 2", cc2)})}, {cc1});
    radio.tuned = cc1;
    return radio;
}

TEST(ControlChannelHunt, FollowsTheControlDataToTheNextCandidateAndLearnsIt) {
    TickedRadio radio = county_radio();
    radio.air[cc1] = {.frames = 3, .control_data = 2};
    // These ticks run from 0 to 18 s, and silence counts from the last one with data. The fourth
    // silent tick is at 26 s, 8 s on; the fifth, at 28 s, reaches the 10 s that bring the move.
    radio.ticks(10);
    EXPECT_EQ(radio.hunt.bank_name, "County");
    EXPECT_EQ(radio.hunt.channel, cc1);
    EXPECT_TRUE(radio.said.empty());
    EXPECT_TRUE(radio.tunes.empty()) << "data keeps it there";

    radio.air.erase(cc1);
    radio.air[cc2] = {.frames = 1, .control_data = 1};
    radio.ticks(4);  // 8 s without a frame
    EXPECT_TRUE(radio.tunes.empty());
    radio.tick();  // 10 s
    EXPECT_EQ(radio.tunes, std::vector<std::uint32_t>{cc2});
    EXPECT_TRUE(radio.said.empty()) << "only one miss of two candidates";
    EXPECT_TRUE(radio.hunt.moved);
    EXPECT_FALSE(radio.presets.is_control_channel(cc2));

    radio.tick();  // the first tick there: control data, and no learning yet (the radio just moved)
    ASSERT_EQ(radio.said, std::vector<std::string>{"Now on 852, County."});
    EXPECT_FALSE(radio.presets.is_control_channel(cc2));
    EXPECT_EQ(radio.saves, 0);
    radio.tick();  // more data on the same frequency
    EXPECT_TRUE(radio.presets.is_control_channel(cc2));
    EXPECT_EQ(radio.saves, 1);
    radio.ticks(10);
    EXPECT_EQ(radio.saves, 1) << "learned once";
    EXPECT_EQ(radio.said.size(), 1u);
    EXPECT_EQ(radio.tunes.size(), 1u);
    EXPECT_EQ(radio.hunt.misses, 0u);
    EXPECT_FALSE(radio.hunt.moved);
}

TEST(ControlChannelHunt, StaysIdleOffALearnedChannelAndOutOfNarrowFmAndP25) {
    struct Case {
        const char* what;
        std::uint32_t hz;
        Mode mode;
        bool playing, scanning;
    };
    for (const Case& c : {Case{"a candidate tuned by hand, not learned", cc2, Mode::Nfm, true, false},
                          Case{"wide FM on a learned channel", cc1, Mode::Wfm, true, false},
                          Case{"a scan running", cc1, Mode::Nfm, true, true},
                          Case{"the radio not playing", cc1, Mode::Nfm, false, false},
                          Case{"no preset on it", 854'000'000, Mode::P25, true, false}}) {
        TickedRadio radio = county_radio();
        // Learned but in no bank, for the last case. The 20 ticks cover 40 s of silence, well past
        // the 10 s after which a running hunt would move.
        radio.presets.control_channels.push_back(854'000'000);
        radio.tuned = c.hz;
        radio.mode = c.mode;
        radio.playing = c.playing;
        radio.scanning = c.scanning;
        radio.ticks(20);
        EXPECT_EQ(radio.hunt, ControlChannelHunt{}) << c.what;
        EXPECT_TRUE(radio.said.empty()) << c.what;
        EXPECT_TRUE(radio.tunes.empty()) << c.what;
    }
}

TEST(ControlChannelHunt, AFrequencyInTwoBanksIsHuntedInTheOpenBankElseTheFirstAndStaysInItsBank) {
    const auto two_banks = [] {
        TickedRadio radio;
        radio.presets = store_with({bank("North", {station("N1", cc1), station("N2", cc2)}),
                                    bank("South", {station("S1", cc1), station("S3", cc3)})},
                                   {cc1});
        radio.tuned = cc1;
        return radio;
    };
    TickedRadio first = two_banks();
    first.open_bank = 0;  // Quick presets, not a candidate bank
    first.tick();
    EXPECT_EQ(first.hunt.bank_name, "North");
    first.ticks(5);
    EXPECT_EQ(first.tunes, std::vector<std::uint32_t>{cc2});

    TickedRadio open = two_banks();
    open.open_bank = 2;
    open.tick();
    EXPECT_EQ(open.hunt.bank_name, "South");
    open.open_bank = 1;  // the user opens the other bank: the hunt stays where it started
    // The hunt remembers its bank, so the moves at 10 s and 20 s go to cc3 and back to cc1,
    // without North's cc2. cc3 isn't learned, yet the hunt goes on there because its own move led
    // to it.
    open.ticks(5);
    EXPECT_EQ(open.hunt.bank_name, "South");
    EXPECT_EQ(open.tunes, std::vector<std::uint32_t>{cc3});
    open.ticks(5);
    EXPECT_EQ(open.tunes, (std::vector<std::uint32_t>{cc3, cc1})) << "round South, back to its first";
}

TEST(ControlChannelHunt, ASingleSilentCandidateIsSaidOnceAndNeverTuned) {
    TickedRadio radio;
    // The narrow FM preset on 155 MHz isn't a candidate, which leaves one channel and nowhere to
    // move. A minute of silence gives one sentence, and a single tick with control data is enough
    // to let it be said again.
    radio.presets = store_with({bank("Lone", {station("Only", cc1), station("Voice", 155'000'000)})}, {cc1});
    radio.tuned = cc1;
    radio.ticks(30);
    EXPECT_EQ(radio.said, std::vector<std::string>{"No control channel in Lone has data. Still trying."});
    EXPECT_TRUE(radio.tunes.empty());
    EXPECT_EQ(radio.tuned, cc1);

    radio.air[cc1] = {.control_data = 1};
    radio.tick();
    radio.air.erase(cc1);
    radio.ticks(10);
    EXPECT_EQ(radio.said.size(), 2u) << "said again once data came and went";
}

TEST(ControlChannelHunt, VoiceFramesHoldTheChannelButNeverBringNowOn) {
    TickedRadio radio = county_radio();
    radio.air[cc2] = {.frames = 4};  // voice only
    // The sixth tick is at 10 s and moves to cc2. Voice frames there hold off the next move but
    // don't confirm the channel, so moved and the one miss stay as they are.
    radio.ticks(6);
    ASSERT_EQ(radio.tunes, std::vector<std::uint32_t>{cc2});
    radio.ticks(20);
    EXPECT_EQ(radio.tunes.size(), 1u) << "frames hold it";
    EXPECT_TRUE(radio.said.empty());
    EXPECT_TRUE(radio.hunt.moved);
    EXPECT_EQ(radio.hunt.misses, 1u);
    EXPECT_FALSE(radio.presets.is_control_channel(cc2));
}

TEST(ControlChannelHunt, RenamingTheHuntedBankStartsAfreshOnlyOnALearnedChannel) {
    TickedRadio radio = county_radio();
    radio.ticks(6);
    ASSERT_EQ(radio.tuned, cc2);  // moved by the hunt, not learned
    // The hunt knows its bank by name, so a new name ends it. On 852, reached by a move and not
    // learned, it goes idle; on the learned cc1 the tick at 2 s begins a new watch, hence since =
    // 2 below.
    ASSERT_TRUE(radio.presets.rename_bank(1, "Sheriff").has_value());
    radio.tick();
    EXPECT_EQ(radio.hunt, ControlChannelHunt{}) << "852 is not learned: idle";
    radio.ticks(20);
    EXPECT_TRUE(radio.tunes.size() == 1u && radio.said.empty());

    TickedRadio learned = county_radio();
    learned.tick();
    ASSERT_TRUE(learned.presets.rename_bank(1, "Sheriff").has_value());
    learned.tick();
    EXPECT_EQ(learned.hunt.bank_name, "Sheriff");
    EXPECT_EQ(learned.hunt.since, 2) << "watching afresh";
}

TEST(ControlChannelHunt, ThreeSilentCandidatesAreTriedRoundTheBankWithTheSentenceOnceOnTheWayBack) {
    TickedRadio radio;
    radio.presets =
        store_with({bank("County", {station("A", cc1), station("B", cc2), station("C", cc3, Mode::P25)})}, {cc1});
    radio.tuned = cc1;
    std::vector<double> move_times;
    std::vector<std::size_t> said_at_move;
    for (int i = 0; i < 40; ++i) {
        const double at = radio.now;
        const HuntTickOutcome out = radio.tick();
        if (out.move_to) {
            move_times.push_back(at);
            // Stores which move, counted from 1, came with the sentence. The third miss completes
            // the three candidates, on the move from C back to A; later rounds stay quiet.
            if (out.sentence) said_at_move.push_back(move_times.size());
        }
    }
    ASSERT_GE(move_times.size(), 6u);
    for (std::size_t i = 1; i < move_times.size(); ++i) {
        EXPECT_GE(move_times[i] - move_times[i - 1], 10);
        EXPECT_LE(move_times[i] - move_times[i - 1], 12);
    }
    EXPECT_EQ((std::vector<std::uint32_t>(radio.tunes.begin(), radio.tunes.begin() + 4)),
              (std::vector<std::uint32_t>{cc2, cc3, cc1, cc2}));
    EXPECT_EQ(said_at_move, std::vector<std::size_t>{3}) << "once, on the move back to A";
    EXPECT_EQ(radio.said, std::vector<std::string>{"No control channel in County has data. Still trying."});
}

TEST(ControlChannelHunt, TheStepAloneGoesIdleWithoutABankAndWaitsTenSeconds) {
    // A state left over from a hunt: without a bank the step must clear every field, misses and
    // said included.
    ControlChannelHunt hunt{
        .bank_name = "County", .channel = cc1, .frames_seen = 5, .since = 1, .misses = 2, .said = true};
    EXPECT_EQ(hunt_control_channel(hunt, 3, cc1, 5, 0, true, std::nullopt), HuntDecision{});
    EXPECT_EQ(hunt, ControlChannelHunt{});

    const HuntBank county{"County", {{cc1, "851.0125"}, {cc2, "852"}}};
    // The start at 100 takes 7 frames and 3 control data as its baseline. Nothing new arrives, so
    // 109.9 is 0.1 s too early and 110 moves to cc2. At 111 the control data goes from 3 to 4,
    // which confirms the move and brings the sentence.
    EXPECT_EQ(hunt_control_channel(hunt, 100, cc1, 7, 3, true, county), HuntDecision{});
    EXPECT_EQ(hunt,
              (ControlChannelHunt{
                  .bank_name = "County", .channel = cc1, .frames_seen = 7, .control_data_seen = 3, .since = 100}));
    EXPECT_EQ(hunt_control_channel(hunt, 109.9, cc1, 7, 3, true, county), HuntDecision{});
    EXPECT_EQ(hunt_control_channel(hunt, 110, cc1, 7, 3, true, county), HuntDecision{.tune_to = cc2});
    EXPECT_EQ(hunt_control_channel(hunt, 111, cc2, 8, 4, false, county),
              HuntDecision{.sentence = "Now on 852, County."});
}

}  // namespace
}  // namespace bw

namespace bw {
namespace {

// All frames are control data here. tuned and radio are separate so that a test can show a radio
// still on its old frequency.
HuntTickReadings readings(std::uint32_t tuned, std::uint32_t radio, std::uint64_t control_data, bool eligible = true) {
    return {.eligible = eligible,
            .tuned = tuned,
            .radio_frequency = radio,
            .frames = control_data,
            .control_data = control_data,
            .open_bank = std::nullopt};
}

TEST(HuntOnTick, ControlDataOnTwoTicksInARowLearnsOnceAndAFirstTickAfterARetuneLearnsNothing) {
    Presets presets = store_with({bank("County", {station("Control 1", cc1), station("Control 2", cc2)})});
    ControlChannelHunt hunt;
    HuntLearning learning;
    // The radio has not caught up with the retune yet: nothing stored to learn from.
    EXPECT_FALSE(hunt_on_tick(hunt, learning, presets, 0, readings(cc1, 146'520'000, 5)).save_presets);
    EXPECT_EQ(learning, (HuntLearning{0, 5}));
    // The first tick on it stores it; the count grew against a different frequency.
    EXPECT_FALSE(hunt_on_tick(hunt, learning, presets, 2, readings(cc1, cc1, 9)).save_presets);
    EXPECT_EQ(learning, (HuntLearning{cc1, 9}));
    EXPECT_TRUE(presets.control_channels.empty());
    EXPECT_FALSE(hunt_on_tick(hunt, learning, presets, 4, readings(cc1, cc1, 9)).save_presets) << "no new data";
    // 12 is above the 9 stored for the same frequency, so this tick learns. The rise from 5 to 9
    // didn't count, as the 5 was stored with frequency 0. Learning comes before the hunt step, so
    // cc1 is watched within the same tick.
    EXPECT_TRUE(hunt_on_tick(hunt, learning, presets, 6, readings(cc1, cc1, 12)).save_presets);
    EXPECT_EQ(presets.control_channels, std::vector<std::uint32_t>{cc1});
    EXPECT_EQ(hunt.channel, cc1) << "learned, so watched from this tick";
    EXPECT_FALSE(hunt_on_tick(hunt, learning, presets, 8, readings(cc1, cc1, 15)).save_presets) << "once";
    // Not eligible (say wide FM): stored, never learned.
    EXPECT_FALSE(hunt_on_tick(hunt, learning, presets, 10, readings(cc2, cc2, 20, false)).save_presets);
    EXPECT_FALSE(hunt_on_tick(hunt, learning, presets, 12, readings(cc2, cc2, 25, false)).save_presets);
    EXPECT_FALSE(presets.is_control_channel(cc2));
}

TEST(HuntOnTick, AScanOrWideFmResetsTheHuntOnEveryTick) {
    TickedRadio radio = county_radio();
    radio.ticks(3);
    ASSERT_EQ(radio.hunt.channel, cc1);
    radio.scanning = true;
    // Checked after each tick, since a hunt that restarted during the scan and was cleared again
    // by the end would otherwise go unnoticed.
    for (int i = 0; i < 10; ++i) {
        radio.tick();
        EXPECT_EQ(radio.hunt, ControlChannelHunt{});
    }
    radio.scanning = false;
    radio.tick();
    ASSERT_EQ(radio.hunt.channel, cc1);
    radio.mode = Mode::Wfm;
    radio.ticks(10);
    EXPECT_EQ(radio.hunt, ControlChannelHunt{});
    EXPECT_TRUE(radio.said.empty() && radio.tunes.empty());
}

TEST(HuntOnTick, AMoveGoesToTheCandidatePresetWithItsBandAndMode) {
    // The voice preset stands between the two candidates and is passed over, while the one on
    // 155.475 MHz counts. The move has to carry the whole preset, because its band and mode both
    // differ from those of the channel being left.
    Presets presets = store_with({bank("County", {station("Control", cc1), station("Voice", 155'000'000),
                                                  station("VHF", 155'475'000, Mode::P25)})},
                                 {cc1});
    ControlChannelHunt hunt;
    HuntLearning learning;
    EXPECT_EQ(hunt_on_tick(hunt, learning, presets, 0, readings(cc1, cc1, 0)), HuntTickOutcome{});
    const HuntTickOutcome out = hunt_on_tick(hunt, learning, presets, 10, readings(cc1, cc1, 0));
    ASSERT_TRUE(out.move_to);
    EXPECT_EQ(*out.move_to, station("VHF", 155'475'000, Mode::P25));
    EXPECT_NE(out.move_to->band, band_of_frequency(cc1, std::nullopt));
    // One miss of two candidates, so there is nothing to say yet.
    EXPECT_FALSE(out.sentence);
}

}  // namespace
}  // namespace bw
