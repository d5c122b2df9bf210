/*
 * Checks how the speaker output mixes the radio with beeps and cue sounds, and how a device is
 * opened for it. The first tests call the mixer directly, frame by frame, and steer it as the rest
 * of the program would: by pushing frames to the ring and storing requests, volume and mute in a
 * RadioShared. The later ones open speakers on a fake audio host and pull sound through the
 * stream's callbacks, which adds sample formats, channel layouts, failures and reopening. Mixers
 * keep their state between pulls, so the order of storing and pulling is part of each test. The
 * replaced operator new applies to the whole test program, but counts only while a test switches
 * counting on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#include "src/listening/audio/speakers.h"
#include "testkit/fake_audio_out.h"

// Counts the allocations made through operator new on a thread while it asks for them to be
// counted, so that a test can show the sound callback allocates nothing. Every other use passes
// straight to malloc and free.
namespace {
// Both are per thread, so work on another thread can't disturb the count of the thread under test.
thread_local bool counting_allocations = false;
thread_local std::size_t counted_allocations = 0;

void* counted_new(std::size_t size) {
    if (counting_allocations) ++counted_allocations;
    // malloc(0) may return null, which the callers would take for a failure, while operator new
    // must give a real pointer even for size 0. Asking for one byte settles that.
    return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

// The compiler sees free() behind operator delete and takes it for a mismatch with new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // The array forms of new forward to this one by default, so they are counted too.
    if (void* p = counted_new(size)) return p;
    throw std::bad_alloc();
}
// The nothrow form reports a failure by returning null, so the result of malloc is passed on
// unchecked.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_new(size); }
// Memory from the replaced new comes from malloc, so the delete forms must be replaced along with
// it and end in free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace bw {
namespace {

using audio::OutputConfig;
using audio::SampleFormat;

// Frame i holds (first + i) * step on the left and its negative on the right, so a value tells
// which ring frame it came from and a swapped channel shows. Starting at 1 keeps the first frame
// distinct from silence. A ramp can be continued: ramp(3) gives 1e-5, 2e-5, 3e-5, and ramp(1,
// 1e-5f, 4) gives the frame after them.
std::vector<StereoFrame> ramp(std::size_t n, float step = 1e-5f, std::size_t first = 1) {
    std::vector<StereoFrame> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float v = static_cast<float>(first + i) * step;
        out[i] = {v, -v};
    }
    return out;
}

// Makes one mixer call per device frame. The mixer moves on with each, so a second pull continues
// where the first ended.
std::vector<StereoFrame> pull(SoundMixer& mixer, std::size_t n) {
    std::vector<StereoFrame> out(n);
    for (auto& f : out) f = next_sound_frame(mixer);
    return out;
}

// Takes the left channel of frames from up to, but not including, to. A range reaching past the
// end is cut short instead of read out of bounds.
std::vector<float> left_of(const std::vector<StereoFrame>& frames, std::size_t from, std::size_t to) {
    std::vector<float> out;
    for (std::size_t i = from; i < to && i < frames.size(); ++i) out.push_back(frames[i][0]);
    return out;
}

// Counts sign changes, with 0 counted as positive. A tone crosses zero twice per cycle, so a
// twelfth of a second of f Hz gives about 2 * f / 12 = f / 6 crossings: 110 for 660 Hz.
std::size_t zero_crossings(const std::vector<float>& s) {
    std::size_t n = 0;
    for (std::size_t i = 1; i < s.size(); ++i) n += (s[i - 1] < 0.0f) != (s[i] < 0.0f);
    return n;
}

// An empty list gives 0, the same as silence, so a check for silence means something only on a
// stretch that has samples.
float peak(const std::vector<float>& s) {
    float p = 0.0f;
    for (float v : s) p = std::max(p, std::fabs(v));
    return p;
}

// Power of one frequency in a stretch of samples (Goertzel).
double tone_power(const std::vector<float>& s, std::size_t from, std::size_t to, double hz, double rate) {
    // The angle the tone advances per sample, in radians.
    const double w = 2.0 * std::numbers::pi * hz / rate;
    double a = 0.0, b = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        // Each step needs the two values before it: a is the latest, b the one before. The oldest
        // is overwritten only after c has been worked out.
        const double c = s[i] + 2.0 * std::cos(w) * a - b;
        b = a;
        a = c;
    }
    // The result isn't divided by the length and grows with it, so compare two frequencies over
    // the same stretch only.
    return a * a + b * b - 2.0 * std::cos(w) * a * b;
}

struct MixerFixture : ::testing::Test {
    // Built anew for each test at volume 100, so the radio passes at its own level unless a test
    // changes that.
    std::shared_ptr<RadioShared> shared = std::make_shared<RadioShared>(100);
};

using RadioSound = MixerFixture;

TEST_F(RadioSound, WaitsForTheRefillThenPlaysEachRingFrameOnceAtTheRingRate) {
    SoundMixer mixer(shared, 48'000.0f);
    EXPECT_FLOAT_EQ(mixer.step, 1.0f);
    // One frame short of what the mixer waits for, to test the exact edge of the refill.
    shared->sound_ring.push(ramp(refill_frames - 1));
    for (const auto& f : pull(mixer, 50)) EXPECT_EQ(f, (StereoFrame{0.0f, 0.0f}));
    EXPECT_EQ(shared->sound_ring.size(), refill_frames - 1) << "nothing is taken while refilling";

    // Continues the ramp with its next value and completes the refill.
    shared->sound_ring.push(ramp(1, 1e-5f, refill_frames));
    // One pull more than there are ring frames: the first output is still silent, so the last ring
    // frame is heard in output number refill_frames. That same last pull asks for another frame
    // and finds none.
    const auto out = pull(mixer, refill_frames + 1);
    // The first ring frame is taken at once and sounds one device frame later.
    EXPECT_EQ(out[0], (StereoFrame{0.0f, 0.0f}));
    for (std::size_t i = 1; i <= refill_frames; ++i) {
        ASSERT_FLOAT_EQ(out[i][0], static_cast<float>(i) * 1e-5f) << i;
        ASSERT_FLOAT_EQ(out[i][1], -static_cast<float>(i) * 1e-5f) << i;
    }
    EXPECT_EQ(shared->underruns.load(), 1u) << "the last frame found the ring empty";
    // Silent frames count as played too: the 50 pulled while refilling are part of the sum.
    EXPECT_EQ(shared->played_frames.load(), 50u + refill_frames + 1);
}

TEST_F(RadioSound, AnEmptyRingCountsOneUnderrunAndWaitsForAFullRefill) {
    SoundMixer mixer(shared, 48'000.0f);
    shared->sound_ring.push(std::vector<StereoFrame>(refill_frames, StereoFrame{0.5f, 0.5f}));
    // The first pull beyond the ring's frames counts the underrun. The second is there to show
    // that staying empty doesn't count again.
    pull(mixer, refill_frames + 2);
    EXPECT_EQ(shared->underruns.load(), 1u);
    // Less than a refill brings no sound back and counts no more underruns.
    shared->sound_ring.push(std::vector<StereoFrame>(refill_frames - 1, StereoFrame{0.5f, 0.5f}));
    for (const auto& f : pull(mixer, 100)) ASSERT_EQ(f[0], 0.0f);
    EXPECT_EQ(shared->underruns.load(), 1u);
    // Together with the frames already waiting this makes exactly one refill.
    shared->sound_ring.push(std::vector<StereoFrame>(1, StereoFrame{0.5f, 0.5f}));
    // Sound returns a frame after the first ring frame is taken, so the check looks at the third
    // output and not the first.
    const auto out = pull(mixer, 3);
    EXPECT_EQ(out[2][0], 0.5f);
}

TEST_F(RadioSound, At44100TheOutputInterpolatesAndRunsThroughTheRingAt48000) {
    SoundMixer mixer(shared, 44'100.0f);
    const float step = 48'000.0f / 44'100.0f;
    EXPECT_FLOAT_EQ(mixer.step, step);
    // 20,000 outputs use about 20,000 * 48,000 / 44,100 = 21,769 ring frames, so 24,000 last to
    // the end and no underrun breaks the ramp.
    shared->sound_ring.push(ramp(24'000));
    const auto out = pull(mixer, 20'000);
    // The ring frames used are those pushed less those left. The tolerance of 2 leaves room for
    // rounding and for the frames held to interpolate between.
    const std::size_t taken = 24'000 - shared->sound_ring.size();
    EXPECT_NEAR(static_cast<double>(taken), 20'000.0 * step, 2.0);
    // A straight ramp stays straight through linear interpolation: every output lies on it, a
    // step of 48,000 / 44,100 ring frames apart.
    for (std::size_t i = 3; i < out.size(); ++i) {
        ASSERT_NEAR(out[i][0] - out[i - 1][0], step * 1e-5f, 2e-6f) << i;
        ASSERT_NEAR(out[i][1] - out[i - 1][1], -step * 1e-5f, 2e-6f) << i;
    }
    // Between ring frames, not on them.
    EXPECT_GT(std::fabs(out[1000][0] / 1e-5f - std::round(out[1000][0] / 1e-5f)), 0.01f);
}

TEST_F(RadioSound, VolumeAppliesAsItsSquareAndMuteSilencesOnlyTheRadio) {
    struct Case {
        const char* name;
        std::uint32_t volume;
        bool mute;
        float expected;
    };
    // The factor is (volume / 100) squared: at 50 it is 0.25, and 0.25 * 0.8 = 0.2.
    const Case cases[] = {
        {"full", 100, false, 0.8f},
        {"half is a quarter", 50, false, 0.2f},
        {"zero", 0, false, 0.0f},
        {"muted", 100, true, 0.0f},
    };
    for (const auto& c : cases) {
        // A fresh state per case, since a ring and a mixer left over from the case before would
        // carry its sound along.
        auto s = std::make_shared<RadioShared>(c.volume);
        s->mute = c.mute;
        SoundMixer mixer(s, 48'000.0f);
        s->sound_ring.push(std::vector<StereoFrame>(refill_frames, StereoFrame{0.8f, -0.8f}));
        const auto out = pull(mixer, 10);
        // Frame 5 is past the silent first output and well before the ring runs out.
        EXPECT_FLOAT_EQ(out[5][0], c.expected) << c.name;
        EXPECT_FLOAT_EQ(out[5][1], -c.expected) << c.name;
    }
}

struct BeepCase {
    const char* name;
    std::vector<std::uint32_t> requests;  // stored before the first frame; the last one plays
    // The pitches of the two tones, in the order they sound.
    double first_hz;
    double second_hz;
};

TEST_F(RadioSound, BeepsAreTwoTwelfthSecondTonesAtTheirPitchesWithSoftEdges) {
    const BeepCase cases[] = {
        {"recording started", {1}, 660, 990},
        {"recording stopped", {2}, 990, 660},
        {"scan stopped", {3}, 880, 880},
        {"page heard", {4}, 1320, 1760},
        {"unknown kind", {9}, 990, 660},
        {"the later of two requests", {1, 3}, 880, 880},
    };
    for (const auto& c : cases) {
        // Volume 0 together with mute would silence the radio in two ways. A beep that still
        // reaches its full 0.2 depends on neither.
        auto s = std::make_shared<RadioShared>(0);
        s->mute = true;  // beeps still sound, at full level
        SoundMixer mixer(s, 48'000.0f);
        // No frame is pulled between the stores, so the mixer sees just the last value.
        for (auto r : c.requests) s->beep_request = r;
        const auto out = pull(mixer, 9'000);
        // At 48,000 frames a second a twelfth is 4,000 frames, so the tones fill 0 to 3,999 and
        // 4,000 to 7,999.
        const auto first = left_of(out, 0, 4'000), second = left_of(out, 4'000, 8'000);
        // For 660 Hz about 110 crossings are expected. The slack of 2 covers the crossings at the
        // ends of the stretch.
        EXPECT_NEAR(zero_crossings(first), c.first_hz / 6.0, 2.0) << c.name;
        EXPECT_NEAR(zero_crossings(second), c.second_hz / 6.0, 2.0) << c.name;
        EXPECT_NEAR(peak(first), 0.2f, 0.002f) << c.name;
        EXPECT_EQ(peak(left_of(out, 8'000, 9'000)), 0.0f) << c.name << ": the beep lasts 8,000 frames";
        // 120 frames of linear rise at the start of each tone and of fall at its end.
        for (std::size_t j : {0u, 30u, 60u, 119u}) {
            // The limit follows the rise: 0 at frame 0, 0.2 * 30 / 120 = 0.05 at frame 30. It is
            // an upper bound, because the sine itself may be anywhere below it.
            EXPECT_LE(std::fabs(out[j][0]), 0.2f * static_cast<float>(j) / 120.0f + 1e-6f) << c.name << " " << j;
            EXPECT_LE(std::fabs(out[4'000 + j][0]), 0.2f * static_cast<float>(j) / 120.0f + 1e-6f) << c.name;
            // Counted back from the last frame, where the fall has one step left, hence j + 1:
            // frame 3,999 may reach 0.2 / 120.
            EXPECT_LE(std::fabs(out[3'999 - j][0]), 0.2f * static_cast<float>(j + 1) / 120.0f + 1e-6f) << c.name;
        }
        EXPECT_EQ(out[0][0], out[0][1]);
    }
}

TEST_F(RadioSound, ABeepRequestWhileABeepPlaysStartsTheNewBeepAfresh) {
    shared->mute = true;
    SoundMixer mixer(shared, 48'000.0f);
    shared->beep_request = beep_recording_started;
    pull(mixer, 6'000);  // into the 990 Hz tone
    shared->beep_request = beep_page_heard;
    // The new beep must fill 8,000 frames from the first one pulled here. The 500 after it would
    // reveal leftovers of the interrupted beep.
    const auto out = pull(mixer, 8'500);
    EXPECT_NEAR(zero_crossings(left_of(out, 0, 4'000)), 1320.0 / 6.0, 2.0);
    EXPECT_NEAR(zero_crossings(left_of(out, 4'000, 8'000)), 1760.0 / 6.0, 2.0);
    EXPECT_EQ(peak(left_of(out, 8'000, 8'500)), 0.0f);
}

TEST_F(RadioSound, ABeepAt44100LastsTwoTwelfthsOfASecond) {
    shared->mute = true;
    SoundMixer mixer(shared, 44'100.0f);
    shared->beep_request = beep_scan_stopped;
    const auto out = pull(mixer, 8'000);
    // A twelfth of 44,100 is 3,675 frames, so the beep ends at 7,350. This window just before the
    // end shows that it isn't cut short.
    EXPECT_GT(peak(left_of(out, 7'300, 7'348)), 0.0f);
    EXPECT_EQ(peak(left_of(out, 7'350, 8'000)), 0.0f) << "2 x 3,675 frames";
}

TEST_F(RadioSound, CueRequestsPlayTheirSoundSampleForSampleThenSilence) {
    struct Case {
        const char* name;
        std::uint32_t request;
        // The kind whose sound is expected. It differs from the request where the mixer falls
        // back: kind 4 without a clip plays the chime, and the unknown kind 7 plays the soft
        // pulses.
        std::uint32_t plays;
    };
    const Case cases[] = {
        {"chime", 1, 1},
        {"rising bells", 2, 2},
        {"soft pulses", 3, 3},
        {"own sound without a clip", 4, 1},
        {"any other kind", 7, 3},
    };
    for (const auto& c : cases) {
        // Cues made when the speakers open play exactly as those made at the request.
        for (bool prepared : {false, true}) {
            auto s = std::make_shared<RadioShared>(100);
            s->mute = true;
            // The low rate keeps a three-second cue at 48,000 frames, so comparing each sample
            // stays quick.
            SoundMixer mixer(s, 16'000.0f);
            if (prepared) mixer.prepare_cues();
            s->cue_request = c.request;
            const auto expected = make_cue_sound(c.plays, 16'000.0f);
            // The extra 100 frames show that the cue neither repeats nor leaves a tail.
            const auto out = pull(mixer, expected.size() + 100);
            for (std::size_t i = 0; i < expected.size(); ++i) {
                // Exact equality holds because the muted radio adds nothing and the cue is mixed
                // in without scaling.
                ASSERT_EQ(out[i][0], expected[i]) << c.name << " " << prepared << " " << i;
                ASSERT_EQ(out[i][1], expected[i]) << c.name << " " << prepared << " " << i;
            }
            EXPECT_EQ(peak(left_of(out, expected.size(), out.size())), 0.0f) << c.name;
            // Taking a request sets it back to 0, so it plays once.
            EXPECT_EQ(s->cue_request.load(), 0u);
        }
    }
}

TEST_F(RadioSound, ANewCueReplacesThePlayingOneFromItsFirstSample) {
    shared->mute = true;
    SoundMixer mixer(shared, 16'000.0f);
    shared->cue_request = cue_chime;
    // Leaves the chime in the middle, so a mixer that blended the two cues or kept the old
    // position would fail the exact comparison below.
    pull(mixer, 1'000);
    shared->cue_request = cue_soft_pulses;
    const auto pulses = make_cue_sound(cue_soft_pulses, 16'000.0f);
    const auto out = pull(mixer, 3'000);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i][0], pulses[i]) << i;
}

TEST_F(RadioSound, TheOwnSoundPlaysTheClipAtTheDeviceRateOverTheRadio) {
    SoundClip clip{{0.5f, 1.0f, -1.0f, 0.25f}, 24'000};
    shared->alert_clip.set(clip);
    // The radio's part becomes 0.4 * 0.5 * 0.5 = 0.1, the constant added in the comparison below.
    shared->volume = 50;
    SoundMixer mixer(shared, 48'000.0f);
    shared->sound_ring.push(std::vector<StereoFrame>(refill_frames, StereoFrame{0.4f, 0.4f}));
    pull(mixer, 20);  // the radio is playing now
    shared->cue_request = cue_own_sound;
    const auto out = pull(mixer, 10);
    // The clip at twice its rate: each sample, then the midpoint to the next, as 0.75 between 0.5
    // and 1. The last sample, 0.25, is followed by 0.125, halfway to 0, and then silence. At the
    // clip's level of 0.7 the first output is 0.5 * 0.7 + 0.1 = 0.45.
    const float expected[] = {0.5f, 0.75f, 1.0f, 0.0f, -1.0f, -0.375f, 0.25f, 0.125f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(out[i][0], expected[i] * 0.7f + 0.1f) << i;
}

// A sine with pitch in radians per sample. The same arguments give the same samples, so a test can
// build the clip again to compare instead of keeping it.
SoundClip test_clip(std::uint32_t rate, std::size_t samples, float pitch) {
    SoundClip clip;
    clip.rate = rate;
    for (std::size_t i = 0; i < samples; ++i)
        clip.samples.push_back(0.9f * std::sin(pitch * static_cast<float>(i)));
    return clip;
}

TEST_F(RadioSound, TheOwnSoundIsPreparedBeforehandAndPlayedFromWhereItWasMade) {
    shared->mute = true;
    SoundMixer mixer(shared, 48'000.0f);
    // Needed for the checks below that find a built-in cue at its place in prepared_cues.
    mixer.prepare_cues();
    shared->alert_clip.set(test_clip(24'000, 2'400, 0.05f));
    // A mixer at 48,000 is already open, so storing the clip has prepared it for that rate.
    AlertClip::Samples prepared = shared->alert_clip.prepared(48'000.0f);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(*prepared, resample_clip(test_clip(24'000, 2'400, 0.05f), 48'000.0f));

    // Each request points the mixer at the same samples; none is copied.
    for (int request = 0; request < 3; ++request) {
        shared->cue_request = cue_own_sound;
        pull(mixer, 10);
        // Compares addresses, not contents: equal samples at another address would mean a copy had
        // been made.
        EXPECT_EQ(mixer.cue.data(), prepared->data()) << request;
        EXPECT_EQ(mixer.cue.size(), prepared->size()) << request;
        // The mixer shares ownership of the samples it points into, which keeps the pointer valid
        // when another clip is stored.
        EXPECT_EQ(mixer.cue_clip, prepared) << request;
    }
    shared->cue_request = cue_rising_bells;
    pull(mixer, 1);
    // A kind's place in prepared_cues is one less than its number: the rising bells, kind 2, are
    // at 1.
    EXPECT_EQ(mixer.cue.data(), mixer.prepared_cues[1].data());
    // Built-in cues aren't clip samples, so the mixer holds on to no clip while one plays.
    EXPECT_FALSE(mixer.cue_clip);

    // A clip stored while the old one plays: the old samples live on while the mixer plays them,
    // are not freed when it lets go of them, and go at the next storing.
    shared->cue_request = cue_own_sound;
    pull(mixer, 10);
    // Kept to compare addresses after the test has given up its own share.
    const float* old_data = prepared->data();
    // Watches the old samples without keeping them alive.
    const std::weak_ptr<const std::vector<float>> old_samples = prepared;
    // The test's own share has to go, or the samples could never expire and the checks below would
    // prove nothing.
    prepared.reset();
    shared->alert_clip.set(test_clip(16'000, 1'600, 0.2f));
    EXPECT_EQ(mixer.cue.data(), old_data) << "the playing clip plays on";
    EXPECT_FALSE(old_samples.expired());
    shared->cue_request = cue_own_sound;
    // One frame is enough for the mixer to take the request, move to the new samples and give up
    // the old ones.
    pull(mixer, 1);
    EXPECT_EQ(mixer.cue.data(), shared->alert_clip.prepared(48'000.0f)->data());
    EXPECT_EQ(mixer.cue.size(), resample_clip(test_clip(16'000, 1'600, 0.2f), 48'000.0f).size());
    EXPECT_FALSE(old_samples.expired()) << "not freed when the callback let go of it";
    shared->alert_clip.set(test_clip(16'000, 1'600, 0.3f));
    EXPECT_TRUE(old_samples.expired()) << "freed by the storing thread";

    // No clip: the chime plays.
    shared->alert_clip.set(std::nullopt);
    shared->cue_request = cue_own_sound;
    pull(mixer, 1);
    EXPECT_EQ(mixer.cue.data(), mixer.prepared_cues[0].data());
}

TEST_F(RadioSound, EveryOpenRateHasTheClipPreparedAndAClosedOneLetsItGo) {
    const SoundClip clip = test_clip(22'050, 4'410, 0.07f);
    shared->alert_clip.set(clip);
    // Clips are prepared for the rates of open mixers only, so without one there is nothing to
    // return.
    EXPECT_FALSE(shared->alert_clip.prepared(48'000.0f)) << "no speakers open yet";
    {
        // Two mixers share a rate and one has its own, so the list of rates has to cope with
        // duplicates.
        SoundMixer at_48000(shared, 48'000.0f);
        SoundMixer at_44100(shared, 44'100.0f);
        SoundMixer again_48000(shared, 48'000.0f);
        EXPECT_EQ(*shared->alert_clip.prepared(48'000.0f), resample_clip(clip, 48'000.0f));
        EXPECT_EQ(*shared->alert_clip.prepared(44'100.0f), resample_clip(clip, 44'100.0f));
        const SoundClip next = test_clip(8'000, 800, 0.3f);
        // Storing a clip replaces the prepared samples for both rates, not just for one of them.
        shared->alert_clip.set(next);
        EXPECT_EQ(*shared->alert_clip.prepared(48'000.0f), resample_clip(next, 48'000.0f));
        EXPECT_EQ(*shared->alert_clip.prepared(44'100.0f), resample_clip(next, 44'100.0f));
        // The stored clip keeps its own rate. Resampling affects only the prepared samples.
        EXPECT_EQ(shared->alert_clip.copy()->rate, 8'000u);
        // A clip that resamples to nothing plays silence, not the chime.
        shared->alert_clip.set(SoundClip{{}, 8'000});
        // Not null but empty: that is how a clip without samples differs from no clip, which would
        // bring the chime.
        ASSERT_TRUE(shared->alert_clip.prepared(48'000.0f));
        EXPECT_TRUE(shared->alert_clip.prepared(48'000.0f)->empty());
        shared->alert_clip.set(next);
    }
    // The mixers went out of scope at the brace above, and with the last one at a rate its
    // prepared samples go.
    EXPECT_FALSE(shared->alert_clip.prepared(48'000.0f));
    EXPECT_FALSE(shared->alert_clip.prepared(44'100.0f));
    EXPECT_EQ(shared->alert_clip.copy()->rate, 8'000u) << "the clip itself stays";
}

TEST(CueSounds, LastThreeSecondsWithTheirNotesAndPulsesInPlace) {
    for (float rate : {48'000.0f, 44'100.0f, 16'000.0f}) {
        for (std::uint32_t kind : {1u, 2u, 3u}) {
            const auto s = make_cue_sound(kind, rate);
            // Three seconds at each rate: 144,000, 132,300 and 48,000 samples.
            EXPECT_EQ(s.size(), static_cast<std::size_t>(3 * rate)) << kind;
            EXPECT_LE(peak(s), 0.45f) << kind;
        }
    }
    const double r = 48'000.0;
    const auto chime = make_cue_sound(1, 48'000.0f);
    EXPECT_EQ(chime[0], 0.0f) << "a note rises from silence";
    // From 0.1 to 0.5 seconds the first note sounds nearly alone, hence the strict factor of 100.
    EXPECT_GT(tone_power(chime, 4'800, 24'000, 659.3, r), 100 * tone_power(chime, 4'800, 24'000, 523.3, r));
    // From 0.6 to 1.2 seconds the second note has to dominate. The factor of 10 leaves room for a
    // remainder of the first.
    EXPECT_GT(tone_power(chime, 28'800, 57'600, 523.3, r), 10 * tone_power(chime, 28'800, 57'600, 659.3, r));
    const auto bells = make_cue_sound(2, 48'000.0f);
    // The stretches start at 0.31 and 0.61 seconds. The note expected in each is compared with
    // another note of the same cue.
    EXPECT_GT(tone_power(bells, 14'880, 28'000, 659.3, r), 10 * tone_power(bells, 14'880, 28'000, 784.0, r));
    EXPECT_GT(tone_power(bells, 29'280, 60'000, 784.0, r), 10 * tone_power(bells, 29'280, 60'000, 523.3, r));

    const auto pulses = make_cue_sound(3, 48'000.0f);
    struct Stretch {
        // Both ends are in seconds and are multiplied by the rate below: 0.181 becomes sample
        // 8,688.
        double from, to;
        bool sounding;
    };
    // The ends lie slightly inside each pulse or gap, so rounding at an edge can't put a sample on
    // the wrong side.
    const Stretch stretches[] = {{0.01, 0.17, true},  {0.181, 0.319, false}, {0.33, 0.49, true},
                                 {0.821, 1.349, false}, {1.36, 1.52, true},   {2.171, 3.0, false}};
    for (const auto& st : stretches) {
        const float p = peak(std::vector<float>(pulses.begin() + static_cast<long>(st.from * r),
                                                pulses.begin() + static_cast<long>(st.to * r)));
        if (st.sounding) {
            EXPECT_GT(p, 0.1f) << st.from;
        } else {
            // Exactly 0, not just quiet: a pulse may leave no tail in the gap.
            EXPECT_EQ(p, 0.0f) << st.from;
        }
    }
    EXPECT_NEAR(peak(pulses), 0.22f, 0.001f);
    // The first 8,640 samples are 0.18 seconds, the first pulse.
    EXPECT_GT(tone_power(pulses, 0, 8'640, 880.0, r), 100 * tone_power(pulses, 0, 8'640, 660.0, r));
}

TEST(ClipResampling, InterpolatesAtTheRatioAndPlaysAtSevenTenths) {
    SoundClip up{{1.0f, 0.0f, -1.0f}, 24'000};
    const auto twice = resample_clip(up, 48'000.0f);
    // Output i lies at i / 2 in the clip. The last one, at 2.5, is halfway from -1 to the 0 beyond
    // the end: -0.5 * 0.7 = -0.35.
    const std::vector<float> expected_twice{0.7f, 0.35f, 0.0f, -0.35f, -0.7f, -0.35f};
    ASSERT_EQ(twice.size(), expected_twice.size());
    for (std::size_t i = 0; i < twice.size(); ++i) EXPECT_FLOAT_EQ(twice[i], expected_twice[i]) << i;

    // A ratio of 0.7: 10 samples become 14; sample i lies at 0.7 i.
    SoundClip ramp_clip;
    // 33,600 / 48,000 = 0.7 clip samples per output, and 10 / 0.7 = 14.3 is cut to 14 outputs.
    ramp_clip.rate = 33'600;
    for (int i = 0; i < 10; ++i) ramp_clip.samples.push_back(static_cast<float>(i));
    const auto slower = resample_clip(ramp_clip, 48'000.0f);
    ASSERT_EQ(slower.size(), 14u);
    // One 0.7 is the playing level and the other the step, since sample i of this clip has the
    // value i. Output 13 lies past the last sample and is checked on its own.
    for (std::size_t i = 0; i < 13; ++i) EXPECT_NEAR(slower[i], 0.7f * 0.7f * static_cast<float>(i), 1e-5f) << i;
    // Past the last sample the clip counts as 0: at 9.1 it lies between 9 and 0.
    EXPECT_NEAR(slower[13], 0.7f * 9.0f * 0.9f, 1e-4f);

    EXPECT_TRUE(resample_clip(SoundClip{{}, 24'000}, 48'000.0f).empty());
    // A rate of 0 gives no step to resample with, so the result is empty, as for a clip without
    // samples.
    EXPECT_TRUE(resample_clip(SoundClip{{1.0f}, 0}, 48'000.0f).empty());
}

TEST(ClipResampling, LoudSamplesOfOppositeSignsStayFinite) {
    // A float file may hold any finite number; the difference of these two is beyond a float.
    constexpr float loud = 3.4e38f;
    // The clip's own rate, one and a half times it and an uneven ratio, so outputs fall both on
    // the samples and between them.
    for (const float rate : {8'000.0f, 12'000.0f, 44'100.0f}) {
        const auto played = resample_clip(SoundClip{{loud, -loud, loud, -loud}, 8'000}, rate);
        ASSERT_FALSE(played.empty()) << rate;
        for (float v : played) {
            EXPECT_TRUE(std::isfinite(v)) << rate;
            // The clip's level is 0.7. The extra hundredth allows for rounding.
            EXPECT_LE(std::fabs(v), 0.71f * loud) << rate;
        }
    }
    // Output 1 lies midway between two opposite values, which must cancel to 0 even though their
    // difference overflows a float.
    EXPECT_FLOAT_EQ(resample_clip(SoundClip{{loud, -loud}, 8'000}, 16'000.0f)[1], 0.0f);
}

// The speakers opened on the fake output, pulled through the real callbacks.
struct SpeakersFixture : ::testing::Test {
    std::shared_ptr<RadioShared> shared = std::make_shared<RadioShared>(100);
    testkit::FakeAudioHost host;

    // A device that opens and plays as it stands. Tests change its fields to bring about a failure
    // or a missing name.
    static testkit::FakeDeviceSetup device(const char* name, std::uint16_t channels = 2,
                                          SampleFormat format = SampleFormat::F32, std::uint32_t rate = 48'000) {
        testkit::FakeDeviceSetup d;
        d.name = name;
        d.config = OutputConfig{rate, channels, format};
        return d;
    }
    // Pushes exactly one refill, so the radio starts with the next pull.
    void fill_ring(StereoFrame f) {
        shared->sound_ring.push(std::vector<StereoFrame>(refill_frames, f));
    }
};

using Speakers = SpeakersFixture;

TEST_F(Speakers, FloatDevicesGetTheMixAsItIsAndSixteenBitDevicesGetItClamped) {
    struct Case {
        const char* name;
        SampleFormat format;
        StereoFrame radio;
        std::vector<float> expected;  // one frame after the refill
    };
    const Case cases[] = {
        {"float keeps 1.3", SampleFormat::F32, {1.3f, -0.5f}, {1.3f, -0.5f}},
        {"16-bit clamps", SampleFormat::I16, {1.3f, -1.3f}, {32'767, -32'767}},
        {"16-bit cuts towards zero", SampleFormat::I16, {0.5f, -0.5f}, {16'383, -16'383}},
    };
    for (const auto& c : cases) {
        testkit::FakeAudioHost h;
        h.devices = {device("Speakers", 2, c.format)};
        h.default_device = 0;
        auto s = std::make_shared<RadioShared>(100);
        auto speakers = open_speakers(h, s, std::nullopt);
        ASSERT_TRUE(speakers) << c.name << ": " << speakers.error();
        s->sound_ring.push(std::vector<StereoFrame>(refill_frames, c.radio));
        // Three stereo frames make six interleaved samples. The first frame is silent, so the
        // third, samples 4 and 5, is checked.
        h.last_stream->pull(3);
        if (c.format == SampleFormat::F32) {
            EXPECT_FLOAT_EQ(h.last_stream->f32_out[4], c.expected[0]) << c.name;
            EXPECT_FLOAT_EQ(h.last_stream->f32_out[5], c.expected[1]) << c.name;
        } else {
            // For 16 bits a sample is multiplied by 32,767 and cut: 0.5 gives 16,383.5 and so
            // 16,383. Values beyond 1 stop at 32,767 instead of wrapping round.
            EXPECT_EQ(h.last_stream->i16_out[4], c.expected[0]) << c.name;
            EXPECT_EQ(h.last_stream->i16_out[5], c.expected[1]) << c.name;
        }
    }
}

TEST_F(Speakers, MonoHearsTheLeftAndFourChannelsHearLeftRightLeftLeft) {
    struct Case {
        const char* name;
        std::uint16_t channels;
        std::size_t samples;  // the buffer asked for; a last frame may be short
        // The expected end of the buffer. With 10 samples on four channels there are two whole
        // frames and a half one, and the six listed are the last whole frame and the left and
        // right of the short one.
        std::vector<float> last_frames;
    };
    const Case cases[] = {
        {"mono", 1, 3, {0.25f, 0.25f}},
        {"stereo", 2, 6, {0.25f, -0.5f}},
        {"four channels", 4, 12, {0.25f, -0.5f, 0.25f, 0.25f}},
        {"four channels, short last frame", 4, 10, {0.25f, -0.5f, 0.25f, 0.25f, 0.25f, -0.5f}},
    };
    for (const auto& c : cases) {
        testkit::FakeAudioHost h;
        h.devices = {device("Speakers", c.channels)};
        h.default_device = 0;
        auto s = std::make_shared<RadioShared>(100);
        auto speakers = open_speakers(h, s, std::nullopt);
        ASSERT_TRUE(speakers) << c.name;
        s->sound_ring.push(std::vector<StereoFrame>(refill_frames, StereoFrame{0.25f, -0.5f}));
        h.last_stream->pull_samples(c.channels * 2);  // the first taken frame sounds a frame later
        // Drops the silent start, so the output holds just the buffer under test.
        h.last_stream->f32_out.clear();
        h.last_stream->pull_samples(c.samples);
        const auto& out = h.last_stream->f32_out;
        ASSERT_EQ(out.size(), c.samples) << c.name;
        // Compares as many samples from the end as the case lists.
        const std::vector<float> tail(out.end() - static_cast<long>(c.last_frames.size()), out.end());
        EXPECT_EQ(tail, c.last_frames) << c.name;
    }
}

TEST_F(Speakers, OpeningFailuresAreTheSentencesToSpeak) {
    struct Case {
        const char* name;
        std::vector<testkit::FakeDeviceSetup> devices;
        std::optional<std::size_t> default_device;
        const char* expected;
    };
    auto unreadable = device("x");
    // Without a configuration the fake reports that the device is busy, and that reason ends up in
    // the sentence.
    unreadable.config.reset();
    auto broken = device("Speakers");
    broken.build_failure = "the device is in use";
    auto silent = device("Speakers");
    // This failure comes after the stream has been built, so opening has something to clean up.
    silent.play_failure = "the device didn't start";
    const Case cases[] = {
        {"no device at all", {}, std::nullopt, "No speakers or headphones were found."},
        {"no configuration", {unreadable}, 0, "The speakers couldn't be set up: the device is busy"},
        {"no channels", {device("Speakers", 0)}, 0,
         "The speakers couldn't be set up: the device reports no sound channels"},
        {"24-bit", {device("Speakers", 2, SampleFormat::I24)}, 0,
         "The speakers use a sound format this program doesn't know yet (i24)."},
        {"unsigned 8-bit", {device("Speakers", 2, SampleFormat::U8)}, 0,
         "The speakers use a sound format this program doesn't know yet (u8)."},
        {"64-bit float", {device("Speakers", 2, SampleFormat::F64)}, 0,
         "The speakers use a sound format this program doesn't know yet (f64)."},
        {"stream not built", {broken}, 0, "The speakers couldn't be started: the device is in use"},
        {"stream not started", {silent}, 0, "The speakers couldn't be started: the device didn't start"},
    };
    for (const auto& c : cases) {
        testkit::FakeAudioHost h;
        h.devices = c.devices;
        h.default_device = c.default_device;
        auto s = std::make_shared<RadioShared>(100);
        // Set beforehand, so that a failed opening that cleared it would show.
        s->sound_lost = true;
        // None of the devices has this name, so each case goes on to the default device.
        auto speakers = open_speakers(h, s, std::string("Headphones"));
        ASSERT_FALSE(speakers) << c.name;
        EXPECT_EQ(speakers.error(), c.expected) << c.name;
        EXPECT_TRUE(s->sound_lost.load()) << c.name << ": a failed reopening is tried again";
        // There is a stream to look at only if opening got as far as building one. It must then be
        // released when opening fails.
        if (h.last_stream) {
            EXPECT_TRUE(h.last_stream->dropped) << c.name;
        }
    }
}

TEST_F(Speakers, TheWantedDeviceIsFoundByItsExactNameElseTheDefaultPlaysWithoutAName) {
    auto nameless = device("");
    nameless.name.reset();
    // The names are close on purpose: a match on the beginning or without regard to case would
    // pick a wrong device.
    host.devices = {device("Speakers"), nameless, device("Headphones"), device("Headphones 2")};
    host.default_device = 0;
    struct Case {
        const char* name;
        std::optional<std::string> wanted;
        bool list_fails;
        const char* opened;
        // Set only if the wanted device was found. Falling back to the default leaves it empty, so
        // the caller can tell the two apart.
        std::optional<std::string> result_name;
    };
    const Case cases[] = {
        {"found", "Headphones", false, "Headphones", "Headphones"},
        {"not found", "headphones", false, "Speakers", std::nullopt},
        {"none wanted", std::nullopt, false, "Speakers", std::nullopt},
        {"devices can't be listed", "Headphones", true, "Speakers", std::nullopt},
    };
    for (const auto& c : cases) {
        // The host is shared by the cases, so the failure has to be set or cleared each time.
        host.list_failure = c.list_fails ? std::optional<std::string>("no list") : std::nullopt;
        auto speakers = open_speakers(host, shared, c.wanted);
        ASSERT_TRUE(speakers) << c.name;
        EXPECT_EQ(host.last_opened, c.opened) << c.name;
        EXPECT_EQ(speakers->device_name, c.result_name) << c.name;
        EXPECT_TRUE(host.last_stream->playing) << c.name;
    }
    host.list_failure.reset();
    // A device whose name can't be read is left out of the list, and the others keep their order.
    EXPECT_EQ(output_device_names(host), (std::vector<std::string>{"Speakers", "Headphones", "Headphones 2"}));
    host.list_failure = "no list";
    // A failed listing gives an empty list and not an error.
    EXPECT_TRUE(output_device_names(host).empty());
}

TEST_F(Speakers, AStreamErrorMarksTheSoundLostUntilTheNextOpeningPlays) {
    host.devices = {device("Speakers")};
    host.default_device = 0;
    auto speakers = open_speakers(host, shared, std::nullopt);
    ASSERT_TRUE(speakers);
    EXPECT_FALSE(shared->sound_lost.load());
    // Runs the stream's error callback, as a device does when it goes away.
    host.last_stream->fail();
    EXPECT_TRUE(shared->sound_lost.load());
    // Lets go of the broken stream before the next opening, which is then expected to clear the
    // mark.
    speakers->stream.reset();
    EXPECT_TRUE(host.last_stream->dropped);
    auto again = open_speakers(host, shared, std::nullopt);
    ASSERT_TRUE(again);
    EXPECT_FALSE(shared->sound_lost.load());
}

TEST_F(Speakers, ANewOpeningStartsAFreshMixerThatTakesAWaitingRequest) {
    host.devices = {device("Speakers")};
    host.default_device = 0;
    shared->mute = true;
    auto first = open_speakers(host, shared, std::nullopt);
    ASSERT_TRUE(first);
    shared->beep_request = beep_scan_stopped;
    host.last_stream->pull(2'000);  // half-way through the first tone
    first->stream.reset();
    // The radio has a full refill waiting, but mute keeps it out of the count of crossings.
    fill_ring({0.5f, 0.5f});
    // Stored while no stream is open. The request waits in the shared state until the next mixer
    // takes it with its first frame.
    shared->beep_request = beep_page_heard;
    auto second = open_speakers(host, shared, std::nullopt);
    ASSERT_TRUE(second);
    host.last_stream->pull(4'000);
    std::vector<float> left;
    // The samples are interleaved, so 4,000 frames are 8,000 samples and the even ones are the
    // left channel.
    for (std::size_t i = 0; i < 8'000; i += 2) left.push_back(host.last_stream->f32_out[i]);
    EXPECT_NEAR(zero_crossings(left), 1320.0 / 6.0, 2.0);
}

TEST_F(Speakers, TheCallbackPlaysThePreparedClipAndAClipStoredWhilePlayingWithoutAllocating) {
    // Neither clip has this rate, so both have to be resampled before the callback can play them.
    host.devices = {device("Speakers", 2, SampleFormat::F32, 44'100)};
    host.default_device = 0;
    shared->mute = true;  // the frames are the cue sound alone
    // 11,025 samples at 22,050 become 22,050 at the device rate. The second clip's 7,000 at 48,000
    // become 6,431.
    const SoundClip first = test_clip(22'050, 11'025, 0.05f);
    const SoundClip second = test_clip(48'000, 7'000, 0.11f);
    shared->alert_clip.set(first);
    auto speakers = open_speakers(host, shared, std::nullopt);
    ASSERT_TRUE(speakers);
    fill_ring({0.3f, -0.3f});

    // The device asks for 441 frames at a time; the callback gets the buffer as the library
    // would give it, and the allocations it makes on this thread are counted.
    std::vector<float> buffer(441 * 2);
    std::size_t allocations = 0;
    // Plays whole buffers until there are at least frames frames, so the result can be longer than
    // asked by up to one buffer less a frame.
    const auto play = [&](std::size_t frames) {
        std::vector<float> left;
        left.reserve(frames + buffer.size());
        while (left.size() < frames) {
            counted_allocations = 0;
            // Counting covers the callback alone. Storing the samples and the checks around it may
            // allocate freely.
            counting_allocations = true;
            host.last_stream->f32(std::span<float>(buffer));
            counting_allocations = false;
            allocations += counted_allocations;
            for (std::size_t i = 0; i < buffer.size(); i += 2) {
                // Equal channels show that the muted radio, pushed with opposite signs, adds
                // nothing. An ASSERT can't be used here because this lambda returns a value.
                EXPECT_EQ(buffer[i], buffer[i + 1]);
                left.push_back(buffer[i]);
            }
        }
        return left;
    };
    const auto expect_plays = [&](const std::vector<float>& expected, const char* what) {
        // The extra 441 frames bring at least one buffer's length of silence after the sound.
        const auto out = play(expected.size() + 441);
        for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(out[i], expected[i]) << what << " " << i;
        for (std::size_t i = expected.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << what << " " << i;
    };

    play(441 * 20);  // the radio plays (under mute)
    shared->cue_request = cue_own_sound;
    expect_plays(resample_clip(first, 44'100.0f), "the clip stored before opening");

    shared->alert_clip.set(second);
    shared->cue_request = cue_own_sound;
    expect_plays(resample_clip(second, 44'100.0f), "a clip stored while playing");

    // Stored in the middle of the clip playing: the old clip plays to its end, the next request
    // plays the new one.
    shared->cue_request = cue_own_sound;
    // 1,764 frames of the old clip's 6,431 are played before the new clip is stored.
    const auto part = play(441 * 4);
    shared->alert_clip.set(first);
    // With these 5,292 frames 7,056 have been played, enough to carry the old clip past its end
    // before the next request.
    const auto rest = play(441 * 12);
    const auto old_clip = resample_clip(second, 44'100.0f);
    for (std::size_t i = 0; i < old_clip.size(); ++i)
        ASSERT_EQ(i < part.size() ? part[i] : rest[i - part.size()], old_clip[i]) << i;
    shared->cue_request = cue_own_sound;
    expect_plays(resample_clip(first, 44'100.0f), "the clip stored in the middle");

    shared->alert_clip.set(std::nullopt);
    shared->cue_request = cue_own_sound;
    expect_plays(make_cue_sound(cue_chime, 44'100.0f), "the chime without a clip");
    shared->cue_request = cue_soft_pulses;
    expect_plays(make_cue_sound(cue_soft_pulses, 44'100.0f), "the soft pulses");
    shared->beep_request = beep_page_heard;
    // 8,820 frames, longer than the beep's 7,350, so its start, change of tone and end are all
    // counted.
    play(441 * 20);
    // The sum over each callback made above: clips, built-in cues, the change between them and the
    // beep.
    EXPECT_EQ(allocations, 0u) << "the callback allocated";
}

TEST_F(Speakers, TheSoundCheckLineNamesTheDeviceFormatChannelsAndRate) {
    auto nameless = device("");
    nameless.name.reset();
    struct Case {
        const char* name;
        testkit::FakeDeviceSetup setup;
        const char* line;
    };
    const Case cases[] = {
        {"named", device("Speakers (Realtek)", 2, SampleFormat::F32, 48'000),
         "speakers: Speakers (Realtek), format f32, 2 channels, 48000 per second\n"},
        {"16-bit", device("USB", 1, SampleFormat::I16, 44'100), "speakers: USB, format i16, 1 channels, 44100 per second\n"},
        {"unreadable name", nameless, "speakers: (name unreadable), format f32, 2 channels, 48000 per second\n"},
    };
    for (const auto& c : cases) {
        testkit::FakeAudioHost h;
        h.devices = {c.setup};
        h.default_device = 0;
        // The line is printed while opening, so the variable must be set before open_speakers is
        // called.
        setenv("SDR_SOUND_CHECK", "1", 1);
        ::testing::internal::CaptureStdout();
        auto speakers = open_speakers(h, shared, std::nullopt);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        // Cleared before the assertions, so a failing case can't leave it set for the tests that
        // follow.
        unsetenv("SDR_SOUND_CHECK");
        ASSERT_TRUE(speakers) << c.name;
        EXPECT_EQ(printed, c.line) << c.name;
    }
    host.devices = {device("Speakers")};
    host.default_device = 0;
    ::testing::internal::CaptureStdout();
    // The same opening with the variable cleared prints nothing at all.
    ASSERT_TRUE(open_speakers(host, shared, std::nullopt));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "nothing without SDR_SOUND_CHECK";
}

}  // namespace
}  // namespace bw
