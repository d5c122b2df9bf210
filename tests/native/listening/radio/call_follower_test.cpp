/*
 * Drives a CallFollower through simulated time, one stick block after another, and checks which
 * channels it asks for and which events it sends. The Sim class plays the surroundings: for each
 * block it calls before_voice with the grants, updates the voice readings and then calls
 * after_voice, while tune requests and events are recorded in order. Tests change its public
 * fields between blocks to switch following, ignore a talkgroup or set the signal level. State
 * lasts from block to block, so each test first brings the follower to the situation it needs,
 * often clears the records, and then checks what follows.
 */
#include "src/listening/radio/call_follower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace bw {
namespace {

// A 65,536-byte block of the listening stick.
constexpr double block_seconds = 32'768.0 / 1'152'000.0;
// Handed over with every block and expected back unchanged in the tune requests.
constexpr std::uint64_t epoch = 7;

// The defaults make a grant that can be followed. With known set to false the tests pass a number
// in place of hz that is not a usable frequency.
Grant grant(std::uint16_t talkgroup, std::int64_t hz = 851'012'500, bool known = true, bool encrypted = false) {
    return Grant{known ? 1u : 0u, hz, 1, 4321, talkgroup, static_cast<std::uint8_t>(encrypted ? 1 : 0)};
}

// What one block brings besides the time.
struct Input {
    std::vector<Grant> grants = {};  // new grants
    // Leaving this empty means the new grants are the whole update; repeats of older grants are
    // given here alone.
    std::vector<Grant> update = {};  // every grant of the update (the new ones when left empty)
    // In these tests 5 and 10 come with voice, 3 counts as a terminator, and 7 does not lock the
    // channel.
    std::vector<std::uint8_t> duids = {};
    // Each one counts as 0.18 s of speech, so ten of them make 1.8 s.
    std::uint32_t v = 0;
    std::uint64_t errors = 0;  // the voice path's errors of the block
    bool encrypted = false;    // the voice path has confirmed encryption
};

struct Sent {
    double time;
    RadioEvent::Payload payload;
};

class Sim final : public CallFollower::Outputs {
public:
    CallFollower follower;
    std::vector<TuneRequest> tunes;
    std::vector<Sent> events;
    // Set to false, tune requests are refused and not recorded, as if they could not be sent.
    bool tune_ok = true;
    double now = 0;
    // This off with following still on means the radio cannot follow yet, and grants heard then
    // may be taken up later. With both off, they are not.
    bool enabled = true;
    bool following = true;
    std::vector<std::uint16_t> ignored;
    std::uint32_t stay = 5;
    float level = 20.0f;
    // Lives as long as the Sim. A new call resets the encryption fields, but bit_errors goes on
    // growing as a running total.
    CallFollower::VoiceReadings voice;
    int calls_started = 0;

    bool tune(const TuneRequest& r) override {
        if (!tune_ok) return false;
        tunes.push_back(r);
        return true;
    }
    void event(RadioEvent::Payload p) override { events.push_back({now, std::move(p)}); }

    // Time moves on first, so everything recorded during a block carries the time of its end.
    void block(const Input& in = {}) {
        now += block_seconds;
        const CallFollower::Block b{now, enabled, ignored, stay, level, epoch, following};
        // A new grant is part of the update as well, so tests that name only new grants need not
        // repeat them.
        const auto& update = in.update.empty() ? in.grants : in.update;
        // True means a call has just been taken up. The confirmation of the call before must go
        // now, or after_voice would treat the new call as encrypted.
        if (follower.before_voice(b, in.grants, update, voice, *this)) {
            ++calls_started;
            voice.encryption_confirmed = false;
            voice.encryption.read = 0;
        }
        // Added between the two calls: before_voice sees the total without this block and
        // after_voice the total with it.
        voice.bit_errors += in.errors;
        if (in.encrypted) {
            voice.encryption_confirmed = true;
            voice.encryption = {1, 0x84, 0x0101};
        }
        follower.after_voice(b, in.duids, in.v, voice, *this);
    }
    // Empty blocks (or `in` each block) while the running time stays below `until`.
    void run_until(double until, const Input& in = {}) {
        while (now + block_seconds < until) block(in);
    }
    // Drops the records only. The follower, the clock and calls_started go on, so later checks see
    // just what came after this point.
    void clear() {
        events.clear();
        tunes.clear();
    }

    template <class T>
    std::vector<T> all() const {
        std::vector<T> out;
        for (const auto& e : events) {
            if (auto p = std::get_if<T>(&e.payload)) out.push_back(*p);
        }
        return out;
    }
    // Gives the time of the first event of the type, or -1 if there is none, which then fails the
    // tests' lower bounds on the time.
    template <class T>
    double time_of() const {
        for (const auto& e : events) {
            if (std::holds_alternative<T>(e.payload)) return e.time;
        }
        return -1;
    }
    // The payload types in order of arrival. Comparing the whole list also proves that no other
    // event came in between.
    std::vector<std::size_t> kinds() const {
        std::vector<std::size_t> k;
        for (const auto& e : events) k.push_back(e.payload.index());
        return k;
    }
};

// The index of T among the payload types, for comparing with what kinds() returns.
template <class T>
constexpr std::size_t kind = RadioEvent::Payload(T{}).index();

// A call of `tg` followed at the first block, with voice of v frames a block until `voice_until`.
void call_with_voice(Sim& s, std::uint16_t tg, double voice_until, std::uint32_t v = 1, std::uint64_t errors = 0) {
    // The grant's own block has no voice, so speech starts one block after the tune.
    s.block({.grants = {grant(tg)}});
    s.run_until(voice_until, {.duids = {5}, .v = v, .errors = errors});
}

TEST(CallFollower, WithFollowingOffEveryGrantIsReportedAndNoneFollowed) {
    Sim s;
    s.enabled = false;
    s.block({.grants = {grant(1001), grant(1002)}});
    EXPECT_TRUE(s.tunes.empty());
    const auto calls = s.all<RadioEvent::TalkgroupCall>();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[0].followed);
    EXPECT_FALSE(calls[1].followed);
    EXPECT_EQ(s.follower.follow_state(), CallFollower::on_control);
}

TEST(CallFollower, GrantsThatCannotBeFollowedAreReportedOnly) {
    struct Case {
        // Each case has exactly one obstacle; the same grant without it would be followed.
        const char* name;
        Grant g;
        bool ignored, tune_fails;
    };
    const Case cases[] = {
        {"frequency unknown", grant(1001, 0x1010, false), false, false},
        {"encrypted", grant(1001, 851'012'500, true, true), false, false},
        {"ignored", grant(1001), true, false},
        {"the tune request cannot be sent", grant(1001), false, true},
    };
    for (const auto& c : cases) {
        Sim s;
        if (c.ignored) s.ignored = {1001};
        s.tune_ok = !c.tune_fails;
        s.block({.grants = {c.g}});
        EXPECT_TRUE(s.tunes.empty()) << c.name;
        // No VoiceChannel event may appear, even where the tune was tried and refused.
        ASSERT_EQ(s.kinds(), std::vector<std::size_t>{kind<RadioEvent::TalkgroupCall>}) << c.name;
        EXPECT_FALSE(s.all<RadioEvent::TalkgroupCall>()[0].followed) << c.name;
        EXPECT_EQ(s.follower.follow_state(), CallFollower::on_control) << c.name;
    }
}

TEST(CallFollower, OfTwoFollowableGrantsInABlockTheFirstIsFollowed) {
    Sim s;
    s.block({.grants = {grant(1001, 851'012'500), grant(1002, 851'025'000)}});
    ASSERT_EQ(s.tunes.size(), 1u);
    // Kind 0 asks for the voice channel; the request to go back, checked in later tests, is kind
    // 1.
    EXPECT_EQ(s.tunes[0].kind, 0u);
    EXPECT_EQ(s.tunes[0].frequency, 851'012'500u);
    EXPECT_EQ(s.tunes[0].epoch, epoch);
    // VoiceChannel is sent before the TalkgroupCall of the same grant, and the second grant is
    // still reported.
    EXPECT_EQ(s.kinds(), (std::vector<std::size_t>{kind<RadioEvent::VoiceChannel>, kind<RadioEvent::TalkgroupCall>,
                                                   kind<RadioEvent::TalkgroupCall>}));
    const auto calls = s.all<RadioEvent::TalkgroupCall>();
    EXPECT_TRUE(calls[0].followed);
    EXPECT_EQ(calls[0].talkgroup, 1001);
    EXPECT_EQ(calls[0].frequency, 851'012'500);
    EXPECT_FALSE(calls[1].followed);
    EXPECT_EQ(s.all<RadioEvent::VoiceChannel>()[0].talkgroup, 1001);
    EXPECT_EQ(s.calls_started, 1);
}

TEST(CallFollower, AnEmptyChannelIsLeftOneAndAHalfSecondsAfterTheTune) {
    Sim s;
    s.block({.grants = {grant(1001)}});
    const double tuned = s.now;
    // Removes the tune to the voice channel, so the one request counted below is the return.
    s.clear();
    s.run_until(tuned + 3.0);
    ASSERT_EQ(s.tunes.size(), 1u);
    EXPECT_EQ(s.tunes[0].kind, 1u);
    const double left = s.time_of<RadioEvent::CallEnded>();
    EXPECT_GT(left - tuned, 1.5);
    // The wait is checked once a block. With blocks of 28.4 ms the 53rd is the first past 1.5 s,
    // at about 1.508 s, so the leave may be up to one block late.
    EXPECT_LE(left - tuned, 1.5 + block_seconds);
    const auto ended = s.all<RadioEvent::CallEnded>().at(0);
    EXPECT_EQ(ended.locked, 0u);
    EXPECT_EQ(ended.speech_heard, 0u);
    // The level was 20 dB throughout, but it counts only while there is voice.
    EXPECT_EQ(ended.mean_signal, 0u);
    EXPECT_NEAR(ended.time_on_channel, left - tuned, 1e-4);
    EXPECT_EQ(s.kinds(), (std::vector<std::size_t>{kind<RadioEvent::CallEnded>, kind<RadioEvent::CallLeft>}));
    EXPECT_FALSE(s.all<RadioEvent::CallLeft>()[0].staying);
    EXPECT_FALSE(s.follower.staying());
}

TEST(CallFollower, ATerminatorBeforeAnyVoiceIsLeftAfterThreeTenths) {
    Sim s;
    s.block({.grants = {grant(1001)}});
    s.run_until(s.now + 0.2);
    s.block({.duids = {3}});
    const double terminator = s.now;
    // The later blocks carry frames too, yet the 0.3 s still run from the first terminator and are
    // not started afresh.
    s.run_until(terminator + 1.0, {.duids = {15}});
    const double left = s.time_of<RadioEvent::CallEnded>();
    EXPECT_GE(left - terminator, 0.3);
    EXPECT_LT(left - terminator, 0.3 + block_seconds);
    const auto ended = s.all<RadioEvent::CallEnded>().at(0);
    EXPECT_EQ(ended.terminator_seen, 1);
    EXPECT_EQ(ended.locked, 1u);
    // The leave time less the time on the channel is the moment of the tune, so this is the
    // terminator's distance from it.
    EXPECT_NEAR(ended.locked_after, terminator - (left - ended.time_on_channel), 1e-4);
    EXPECT_EQ(ended.speech_heard, 0u);
}

TEST(CallFollower, CallFiguresAndTheStayAfterIt) {
    Sim s;
    s.block({.grants = {grant(1001)}});
    const double tuned = s.now;
    // An empty block and the trunking block below put the first voice three blocks after the tune,
    // which is what speech_after and locked_after must show.
    s.block();
    s.level = 21.0f;
    // Ten voice frames over five blocks with 45 bit errors in all; a trunking frame does not lock.
    s.block({.duids = {7}});
    for (int i = 0; i < 5; ++i) s.block({.duids = {5, 10}, .v = 2, .errors = 9});
    s.level = 30.0f;
    const double last_voice = s.now;
    s.run_until(last_voice + 2.0);
    const auto ended = s.all<RadioEvent::CallEnded>().at(0);
    EXPECT_FLOAT_EQ(ended.speech_seconds, 1.8f);
    // 45 errors give 0.5 only over 90 frames, so each of the ten voice frames counted in v stands
    // for nine in this figure.
    EXPECT_FLOAT_EQ(ended.bit_errors_per_frame, 0.5f);
    EXPECT_EQ(ended.speech_heard, 1u);
    EXPECT_NEAR(ended.speech_after, 3 * block_seconds, 1e-4);
    EXPECT_NEAR(ended.locked_after, 3 * block_seconds, 1e-4);
    // The level while voice was active: 21 dB for the five voice blocks and 30 dB for the blocks
    // less than 0.6 s after it: their mean rounded.
    const int after = static_cast<int>(std::ceil(0.6 / block_seconds)) - 1;
    // 0.6 s is 21.09 blocks, so 21 blocks follow at 30 dB. (5 x 21 + 21 x 30) / 26 is 28.27, which
    // rounds to 28.
    EXPECT_EQ(ended.mean_signal, static_cast<std::uint32_t>(std::lround((5 * 21.0 + after * 30.0) / (5 + after))));
    const double left = s.time_of<RadioEvent::CallLeft>();
    EXPECT_GT(left - last_voice, 1.5);
    EXPECT_LE(left - last_voice, 1.5 + block_seconds);
    EXPECT_NEAR(ended.time_on_channel, left - tuned, 1e-4);
    const auto left_event = s.all<RadioEvent::CallLeft>().at(0);
    EXPECT_TRUE(left_event.staying);
    EXPECT_EQ(left_event.talkgroup, 1001);
    EXPECT_TRUE(s.follower.staying());
    EXPECT_DOUBLE_EQ(s.follower.stay_until(), left + 5.0);

    // Within the stay other talkgroups are not followed; 5 s after the leave it ends.
    s.clear();
    s.block({.grants = {grant(2002)}});
    EXPECT_FALSE(s.all<RadioEvent::TalkgroupCall>().at(0).followed);
    s.run_until(left + 6.0);
    EXPECT_GT(s.time_of<RadioEvent::StayEnded>(), left + 5.0);
    EXPECT_LE(s.time_of<RadioEvent::StayEnded>(), left + 5.0 + block_seconds);
    // The radio went back when it left the call, so the end of the stay needs no tune request.
    EXPECT_TRUE(s.tunes.empty());
    EXPECT_FALSE(s.follower.staying());
}

TEST(CallFollower, AStayIsTakenUpAgainFromAGrantUpdateAndLeftWithoutVoiceSilently) {
    Sim s;
    call_with_voice(s, 1001, 1.0);
    // 1.6 s is enough for the 1.5 s without voice plus the block in which the leave is noticed.
    s.run_until(s.now + 1.6);
    ASSERT_TRUE(s.follower.staying());
    const double stay_until = s.follower.stay_until();
    s.clear();
    // The repeated grant of the stay talkgroup, not new: taken up without TalkgroupCall.
    s.block({.update = {grant(2002), grant(1001, 851'050'000)}});
    ASSERT_EQ(s.tunes.size(), 1u);
    EXPECT_EQ(s.tunes[0].frequency, 851'050'000u);
    EXPECT_EQ(s.kinds(), std::vector<std::size_t>{kind<RadioEvent::VoiceChannel>});
    EXPECT_EQ(s.calls_started, 2);
    // No voice: left 1.5 s later with CallLeft only, still staying.
    s.run_until(s.now + 1.6);
    // No CallEnded here, as this visit brought no voice.
    EXPECT_EQ(s.kinds(), (std::vector<std::size_t>{kind<RadioEvent::VoiceChannel>, kind<RadioEvent::CallLeft>}));
    EXPECT_TRUE(s.all<RadioEvent::CallLeft>()[0].staying);
    // A visit without voice does not extend the stay; it still ends at the time set by the first
    // leave.
    EXPECT_DOUBLE_EQ(s.follower.stay_until(), stay_until);
}

TEST(CallFollower, AStayOfZeroSecondsLetsAnyTalkgroupBeFollowedAtOnce) {
    Sim s;
    s.stay = 0;
    call_with_voice(s, 1001, 1.0);
    s.run_until(s.now + 1.6);
    EXPECT_FALSE(s.follower.staying());
    EXPECT_FALSE(s.all<RadioEvent::CallLeft>().at(0).staying);
    s.block({.grants = {grant(2002)}});
    // The first call's event is still in the list, so the last one is the one to check.
    EXPECT_TRUE(s.all<RadioEvent::TalkgroupCall>().back().followed);
}

TEST(CallFollower, IgnoringTheStayTalkgroupEndsTheStay) {
    Sim s;
    call_with_voice(s, 1001, 1.0);
    s.run_until(s.now + 1.6);
    ASSERT_TRUE(s.follower.staying());
    s.clear();
    s.ignored = {1001};
    s.block();
    // The radio is already on the control channel during a stay, so one event is all that is due.
    EXPECT_EQ(s.kinds(), std::vector<std::size_t>{kind<RadioEvent::StayEnded>});
    EXPECT_FALSE(s.follower.staying());
}

TEST(CallFollower, IgnoringTheFollowedTalkgroupLeavesAtTheNextBlockWithoutAStay) {
    Sim s;
    call_with_voice(s, 1001, 1.0);
    s.clear();
    s.ignored = {1001};
    // This block still carries voice, which must not hold the call once its talkgroup is ignored.
    s.block({.duids = {5}, .v = 1});
    EXPECT_EQ(s.kinds(), (std::vector<std::size_t>{kind<RadioEvent::CallEnded>, kind<RadioEvent::CallLeft>}));
    EXPECT_FALSE(s.all<RadioEvent::CallLeft>()[0].staying);
    EXPECT_FALSE(s.follower.staying());
    ASSERT_EQ(s.tunes.size(), 1u);
    EXPECT_EQ(s.tunes[0].kind, 1u);
}

TEST(CallFollower, AConfirmedEncryptedCallGivesEncryptedCallAndNoStay) {
    Sim s;
    call_with_voice(s, 1001, 0.5);
    s.clear();
    // The confirmation is set after before_voice has run, so after_voice has to leave within this
    // same block. EncryptedCall then takes the place of CallEnded, and the speech heard earlier
    // earns no stay.
    s.block({.duids = {10}, .v = 1, .encrypted = true});
    EXPECT_EQ(s.kinds(), (std::vector<std::size_t>{kind<RadioEvent::EncryptedCall>, kind<RadioEvent::CallLeft>}));
    const auto e = s.all<RadioEvent::EncryptedCall>()[0];
    EXPECT_EQ(e.talkgroup, 1001);
    EXPECT_EQ(e.encryption.algorithm, 0x84);
    EXPECT_EQ(e.encryption.key, 0x0101);
    EXPECT_FALSE(s.all<RadioEvent::CallLeft>()[0].staying);
    EXPECT_FALSE(s.follower.staying());
}

TEST(CallFollower, ARebuildEndsACallOrAStayWithoutATuneRequest) {
    Sim s;
    call_with_voice(s, 1001, 0.5);
    s.clear();
    s.follower.end(s);
    // Only CallLeft comes, without the figures of a CallEnded, although voice had been heard.
    EXPECT_EQ(s.kinds(), std::vector<std::size_t>{kind<RadioEvent::CallLeft>});
    EXPECT_FALSE(s.all<RadioEvent::CallLeft>()[0].staying);
    EXPECT_TRUE(s.tunes.empty());
    EXPECT_EQ(s.follower.follow_state(), CallFollower::on_control);

    Sim t;
    call_with_voice(t, 1001, 0.5);
    t.run_until(t.now + 1.6);
    ASSERT_TRUE(t.follower.staying());
    t.clear();
    t.follower.end(t);
    EXPECT_EQ(t.kinds(), std::vector<std::size_t>{kind<RadioEvent::StayEnded>});
    EXPECT_FALSE(t.follower.staying());
}

TEST(CallFollower, AGrantHeardBeforeTheRadioCouldFollowItIsFollowedFromItsRepeats) {
    // As right after a start on a control channel whose call is under way: the grant is new only
    // the first time, and its repeats then come in every update.
    const Grant unknown = grant(1001, 0x1010, false);
    struct Case {
        const char* name;
        // Must leave the follower on the control channel; the loop asserts this before it sends
        // the repeat.
        std::function<void(Sim&)> before;  // up to the repeat
        bool followed;
    };
    const Case cases[] = {
        {"its frequency was not known yet", [&](Sim& s) { s.block({.grants = {unknown}}); }, true},
        {"P25 was not confirmed yet",
         [](Sim& s) {
             s.enabled = false;
             s.block({.grants = {grant(1001)}});
             s.enabled = true;
         },
         true},
        {"its repeats kept it one call",
         [&](Sim& s) {
             s.block({.grants = {unknown}});
             // 4 s is longer than the 3 s after which a grant is forgotten, so only the repeats in
             // each update keep it alive.
             s.run_until(s.now + 4.0, {.update = {unknown}});
         },
         true},
        {"following was off",
         [](Sim& s) {
             s.following = s.enabled = false;
             s.block({.grants = {grant(1001)}});
             s.following = s.enabled = true;
         },
         false},
        {"it was ignored",
         [&](Sim& s) {
             // The list is cleared again before the repeat, so what counts is that the talkgroup
             // was ignored when its grant was new.
             s.ignored = {1001};
             s.block({.grants = {unknown}});
             s.ignored.clear();
         },
         false},
        {"it was ignored since",
         [&](Sim& s) {
             s.block({.grants = {unknown}});
             s.ignored = {1001};
             // The frequency is known by now, but the talkgroup is ignored at this repeat, and
             // that rules out later ones as well.
             s.block({.update = {grant(1001)}});
             s.ignored.clear();
         },
         false},
        {"the radio was on another call",
         [&](Sim& s) {
             s.block({.grants = {grant(2002, 851'050'000)}});
             s.block({.grants = {unknown}, .duids = {5}, .v = 1});
             // Brings the radio back to the control channel. 1.6 s is under the 3 s limit, so the
             // grant is dropped because of the other call and not because of its age.
             s.run_until(s.now + 1.6);
         },
         false},
        {"its grants stopped for more than 3 s",
         [&](Sim& s) {
             s.block({.grants = {unknown}});
             s.run_until(s.now + 3.1);
         },
         false},
        {"a rebuild came between",
         [&](Sim& s) {
             s.block({.grants = {unknown}});
             s.follower.end(s);
         },
         false},
    };
    for (const Case& c : cases) {
        Sim s;
        // Without this the call to 2002 would leave a stay behind, which by itself would keep 1001
        // from being followed.
        s.stay = 0;
        c.before(s);
        ASSERT_EQ(s.follower.follow_state(), CallFollower::on_control) << c.name;
        s.clear();
        // Both grants come as repeats only. 2002 stands first, so the follower has to pick 1001 by
        // what it remembers and not by its place.
        s.block({.update = {grant(2002, 851'050'000), grant(1001)}});
        if (!c.followed) {
            EXPECT_TRUE(s.tunes.empty()) << c.name;
            EXPECT_TRUE(s.events.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(s.tunes.size(), 1u) << c.name;
        EXPECT_EQ(s.tunes[0].frequency, 851'012'500u) << c.name;
        EXPECT_EQ(s.tunes[0].epoch, epoch) << c.name;
        // A repeat is no new call, so it brings no TalkgroupCall even when it is followed.
        EXPECT_EQ(s.kinds(), std::vector<std::size_t>{kind<RadioEvent::VoiceChannel>}) << c.name;
        EXPECT_EQ(s.all<RadioEvent::VoiceChannel>()[0].talkgroup, 1001) << c.name;
        // A call like any other: left after its voice, with its figures.
        s.run_until(s.now + 1.0, {.duids = {5}, .v = 1});
        s.run_until(s.now + 1.6);
        const auto ended = s.all<RadioEvent::CallEnded>();
        ASSERT_EQ(ended.size(), 1u) << c.name;
        EXPECT_EQ(ended[0].talkgroup, 1001) << c.name;
        EXPECT_GT(ended[0].speech_seconds, 0.0f) << c.name;
        EXPECT_EQ(s.all<RadioEvent::CallLeft>().size(), 1u) << c.name;
    }
}

TEST(CallFollower, RoundsTheMeanSignalHalvesAwayFromZeroAndSaturates) {
    EXPECT_EQ(round_to_u32(20.5), 21u);
    EXPECT_EQ(round_to_u32(20.49), 20u);
    // Negative and too large values have to be limited before the conversion, because C++ does not
    // define turning an out-of-range double into an unsigned integer.
    EXPECT_EQ(round_to_u32(-3.0), 0u);
    EXPECT_EQ(round_to_u32(1e12), 4'294'967'295u);
}

}  // namespace
}  // namespace bw
