/*
 * Checks the state that the radio's parts share and the squelch gate that mutes its sound.
 * RadioShared holds atomics for settings and counters, a ring of stereo frames that drops its
 * oldest when too full, and a sender that passes copies of the sound to a recording. The squelch
 * gate is separate: its state is carried from block to block by the caller, and each call scales
 * the block's frames in place. Times are counted in frames, 48,000 to the second.
 */
#include "src/listening/audio/radio_shared.h"

#include <gtest/gtest.h>

#include <vector>

namespace bw {
namespace {

TEST(RadioShared, StartsWithTheGivenVolumeAtMostAHundred) {
    struct Case {
        std::uint32_t given, volume;
    };
    const Case cases[] = {{150, 100}, {100, 100}, {37, 37}, {0, 0}, {UINT32_MAX, 100}};
    for (const auto& c : cases) {
        RadioShared shared(c.given);
        EXPECT_EQ(shared.volume.load(), c.volume) << c.given;
    }
    // A volume of 50 must not touch the other settings, which start at fixed values, with no
    // recording and no alert clip attached.
    RadioShared shared(50);
    EXPECT_EQ(shared.squelch.load(), 0u);
    EXPECT_EQ(shared.talkgroup_stay_seconds.load(), 5u);
    EXPECT_TRUE(shared.follow_talkgroups.load());
    EXPECT_FALSE(shared.scanning.load());
    EXPECT_EQ(shared.signal_level.load(), 0.0f);
    EXPECT_EQ(shared.sound_ring.size(), 0u);
    EXPECT_FALSE(shared.recording_sender.copy().has_value());
    EXPECT_FALSE(shared.alert_clip.copy().has_value());
}

// The left value is the frame's number and the right its negative, so a popped frame shows how
// many went before it and whether the channels were swapped. Floats hold whole numbers of this
// size exactly, so tests may compare with equality.
std::vector<StereoFrame> numbered(std::size_t from, std::size_t count) {
    std::vector<StereoFrame> f(count);
    for (std::size_t k = 0; k < count; ++k) f[k] = {static_cast<float>(from + k), -static_cast<float>(from + k)};
    return f;
}

TEST(SoundRing, TrimsToTheNewestWhenItPassesHalfASecond) {
    struct Case {
        const char* name;
        std::size_t held, pushed;
        std::size_t left, overruns, dropped;
    };
    // The limit is 24,000 frames, and passing it cuts the ring to 9,600, not merely back to the
    // limit. With 24,001 frames, 14,401 are dropped and counted as one overrun, and the oldest one
    // left is number 14,401.
    const Case cases[] = {
        {"exactly 24,000 stays", 23'000, 1'000, 24'000, 0, 0},
        {"24,001 trims to 9,600", 24'000, 1, 9'600, 1, 14'401},
        {"one huge push", 0, 100'000, 9'600, 1, 90'400},
        {"small push", 100, 1'365, 1'465, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RadioShared shared(100);
        // The frames held beforehand must not exceed 24,000, or this push would itself trim and
        // add to the counters.
        if (c.held > 0) shared.sound_ring.push(numbered(0, c.held));
        shared.sound_ring.push(numbered(c.held, c.pushed));
        EXPECT_EQ(shared.sound_ring.size(), c.left);
        EXPECT_EQ(shared.overruns.load(), c.overruns);
        EXPECT_EQ(shared.dropped_frames.load(), c.dropped);
        // Counts every frame handed in, including those the trim dropped.
        EXPECT_EQ(shared.pushed_frames.load(), c.held + c.pushed);
        // The oldest frame left is the one the trim kept first; order is kept.
        const auto first = shared.sound_ring.pop_front();
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ((*first)[0], static_cast<float>(c.held + c.pushed - c.left));
        EXPECT_EQ((*first)[1], -(*first)[0]);
    }
}

TEST(SoundRing, ClearEmptiesAndPopOnEmptyGivesNothing) {
    RadioShared shared(100);
    shared.sound_ring.push(numbered(0, 10));
    shared.sound_ring.clear();
    EXPECT_EQ(shared.sound_ring.size(), 0u);
    EXPECT_FALSE(shared.sound_ring.pop_front().has_value());
    // Clearing the ring leaves the running total alone.
    EXPECT_EQ(shared.pushed_frames.load(), 10u);
    shared.sound_ring.push(numbered(5, 3));
    const std::size_t held = shared.sound_ring.with_frames([](std::deque<StereoFrame>& q) { return q.size(); });
    EXPECT_EQ(held, 3u);
}

TEST(RadioShared, RequestsAreTakenOnceAndTheLastOneWins) {
    RadioShared shared(100);
    shared.beep_request.store(beep_recording_started);
    shared.beep_request.store(beep_scan_stopped);
    // Taking a request swaps in 0, which means none is waiting. The slot holds a single value, so
    // the second store replaced the first and the started beep is never seen.
    EXPECT_EQ(shared.beep_request.exchange(0), beep_scan_stopped);
    EXPECT_EQ(shared.beep_request.exchange(0), 0u);
}

TEST(RadioShared, SendsCopiesOfTheSoundToARunningRecording) {
    RadioShared shared(100);
    const auto frames = numbered(0, 4);
    // With no sender set there is no recording, and the call reports false.
    EXPECT_FALSE(shared.send_to_recording(frames));

    auto [sender, receiver] = make_channel<RecordingMessage>();
    shared.recording_sender.set(sender);
    EXPECT_TRUE(shared.send_to_recording(frames));
    auto got = receiver.try_receive();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, RecordingMessage::Kind::Block);
    EXPECT_EQ(got->frames, frames);

    // The writer has ended: the send fails quietly.
    { auto gone = std::move(receiver); }
    EXPECT_FALSE(shared.send_to_recording(frames));
    shared.recording_sender.set(std::nullopt);
    EXPECT_FALSE(shared.send_to_recording(frames));
}

TEST(AtomicF32, KeepsEveryValueExactly) {
    AtomicF32 v;
    for (float x : {0.0f, -0.0f, 12.345f, -1e-30f, 85.3f}) {
        v.store(x);
        // Compares bits, because -0.0f == 0.0f is true and a lost sign would go unnoticed.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(v.load()), std::bit_cast<std::uint32_t>(x));
    }
}

// ---- Squelch gate ----------------------------------------------------------------------------

std::vector<StereoFrame> ones(std::size_t n) { return std::vector<StereoFrame>(n, StereoFrame{1.0f, 1.0f}); }

// Each gate is written as hang, gain, open. The hang is the number of quiet frames still allowed
// before closing, and the gain moves by 1/480 a frame towards 1 when open or 0 when closed.
TEST(SquelchGate, OpensHoldsAndClosesByLevelAndHang) {
    struct Case {
        const char* name;
        SquelchGate before;
        std::uint32_t threshold;
        float level;
        std::size_t frames;
        bool open;
        std::uint32_t hang;
        float gain;
    };
    // Above threshold 6 the gate closes below the threshold less 3: at 10, a level of 8.0 holds it
    // open and 6.9 closes it once the hang is 0. A hang of 1,000 less 480 frames leaves 520, while
    // 100 less 480 has to stop at 0, as the count is unsigned. An empty block changes the open
    // state but leaves the gain, since no frame passes to ramp it.
    const Case cases[] = {
        {"threshold 0 is open for any level", {0, 0.0f, false}, 0, 0.0f, 480, true, 14'400, 1.0f},
        {"a level equal to the threshold opens and reloads the hang", {3, 1.0f, true}, 10, 10.0f, 100, true, 14'400,
         1.0f},
        {"within 3 dB below, after the hang, stays open", {0, 1.0f, true}, 10, 8.0f, 100, true, 0, 1.0f},
        {"more than 3 dB below, after the hang, closes", {0, 1.0f, true}, 10, 6.9f, 480, false, 0, 0.0f},
        {"below while the hang runs counts it down", {1'000, 1.0f, true}, 10, 6.9f, 480, true, 520, 1.0f},
        {"the hang does not count below 0", {100, 1.0f, true}, 10, 8.0f, 480, true, 0, 1.0f},
        {"a closed gate stays closed below the threshold", {0, 0.5f, false}, 10, 9.9f, 100, false, 0,
         0.5f - 100.0f / 480.0f},
        {"a closed gate opens at the threshold", {0, 0.0f, false}, 10, 10.0f, 240, true, 14'400, 0.5f},
        // Levels never fall below 0, so a 3 dB margin alone would keep thresholds 1-3 open
        // for ever: the gate closes below half the threshold there.
        {"threshold 1 closes on noise", {0, 1.0f, true}, 1, 0.0f, 480, false, 0, 0.0f},
        {"threshold 2 closes below 1", {0, 1.0f, true}, 2, 0.9f, 480, false, 0, 0.0f},
        {"threshold 2 holds at 1", {0, 1.0f, true}, 2, 1.0f, 10, true, 0, 1.0f},
        {"threshold 3 closes below 1.5", {0, 1.0f, true}, 3, 1.4f, 480, false, 0, 0.0f},
        {"threshold 6 keeps the 3 dB margin", {0, 1.0f, true}, 6, 3.1f, 10, true, 0, 1.0f},
        {"an empty block still opens", {0, 0.0f, false}, 10, 20.0f, 0, true, 14'400, 0.0f},
        {"an empty block still closes", {0, 1.0f, true}, 10, 2.0f, 0, false, 0, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The gate is changed in place, so each case works on a copy of its starting state.
        SquelchGate gate = c.before;
        auto frames = ones(c.frames);
        squelch_gate(gate, c.threshold, c.level, frames);
        EXPECT_EQ(gate.open, c.open);
        EXPECT_EQ(gate.hang, c.hang);
        EXPECT_NEAR(gate.gain, c.gain, 1e-5f);
        // back() on an empty vector is undefined, and two cases pass no frames.
        if (!frames.empty()) {
            EXPECT_NEAR(frames.back()[0], c.gain, 1e-5f);
            EXPECT_EQ(frames.back()[0], frames.back()[1]);
        }
    }
}

// The gain steps before it scales a frame, so frame 0 gets 1/480, frame 478 gets 479/480 and frame
// 479 exactly 1. The exact comparisons need the ramp to land on its end value without rounding
// error.
TEST(SquelchGate, RampsTakeFourHundredAndEightyFrames) {
    SquelchGate gate{0, 0.0f, true};
    auto frames = ones(480);
    squelch_gate(gate, 0, 0.0f, frames);
    EXPECT_EQ(gate.gain, 1.0f);
    EXPECT_LT(frames[478][0], 1.0f);
    EXPECT_NEAR(frames[0][0], 1.0f / 480.0f, 1e-6f);
    EXPECT_EQ(frames[479][0], 1.0f);

    // The hang is already 0, so closing starts with the first frame: frame 478 still has about
    // 1/480 and frame 479 is silent.
    SquelchGate closing{0, 1.0f, true};
    auto more = ones(480);
    squelch_gate(closing, 10, 0.0f, more);
    EXPECT_FALSE(closing.open);
    EXPECT_EQ(closing.gain, 0.0f);
    EXPECT_GT(more[478][0], 0.0f);
    EXPECT_EQ(more[479][0], 0.0f);
}

TEST(SquelchGate, ClosesOnlyAfterTheHangOfAQuietStretch) {
    // A station drops to the noise: the gate holds 0.3 s (14,400 frames) of quiet blocks, then
    // closes at the start of the next block.
    SquelchGate gate;
    auto loud = ones(1'365);
    // The loud block loads the full hang of 14,400 frames that the quiet blocks then use up.
    squelch_gate(gate, 10, 30.0f, loud);
    int blocks_open = 0;
    // The bound of 100 ends the loop even if the gate should never close.
    while (gate.open && blocks_open < 100) {
        auto quiet = ones(1'365);
        squelch_gate(gate, 10, 0.0f, quiet);
        if (gate.open) ++blocks_open;
    }
    // Ten blocks use 13,650 frames and leave 750; the 11th brings the hang to 0 with the gate
    // still open, and the 12th, not counted, closes it.
    EXPECT_EQ(blocks_open, 11);  // 14,400 / 1,365 = 10.5: the 11th block ends the hang
}

TEST(SquelchCloseLevel, NeverWrapsAndKeepsItsMargin) {
    struct Case {
        std::uint32_t threshold;
        float close_below;
    };
    // The close level is the greater of half the threshold and the threshold less 3; the two meet
    // at 6, where both give 3. Threshold 0 must give 0, where an unsigned 0 - 3 would wrap to a
    // huge level.
    const Case cases[] = {{0, 0.0f}, {1, 0.5f}, {2, 1.0f}, {3, 1.5f}, {4, 2.0f}, {6, 3.0f}, {10, 7.0f}, {60, 57.0f}};
    for (const auto& c : cases) EXPECT_EQ(squelch_close_level(c.threshold), c.close_below) << c.threshold;
}

}  // namespace
}  // namespace bw
