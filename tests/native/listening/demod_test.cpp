/*
 * Renders made-up radio scenes to 8-bit I/Q pairs, runs them through the demodulator chains and
 * measures what comes out: tones, levels, frame counts and stereo state. Many tests share one
 * path, in which a Radio carries scene time and demodulator state from block to block and gathers
 * the frames, and an AudioSpectrum then reads the last 8,192 of them. Enough blocks must therefore
 * run first, both to fill that window and to let filters settle. Other tests feed bytes straight
 * to a demodulator, the mixer or the energy check when the exact cut or length matters.
 */
#include "src/listening/demod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "src/dsp/fft.h"
#include "testkit/analog_emitters.h"
#include "testkit/scene.h"

namespace bw {
namespace {

using testkit::Scene;

// 24 times the 48,000 Hz audio rate, so 24 pairs make one frame and a block of 32,768 pairs makes
// 1,365.33. The frame counts expected further down follow from this.
constexpr double rate = 1'152'000.0;
constexpr double wanted = 100'000'000.0;
// Tuning 250 kHz low puts the wanted station at +250 kHz in the I/Q, the offset that the mixer
// test turns back to zero.
constexpr double centre = wanted - 250'000.0;
constexpr std::size_t block_pairs = 32'768;  // one 65,536-byte block

// Renders the scene block by block into a demodulator, keeping every frame and the frame count
// of each block.
struct Radio {
    Scene scene;
    Demodulator demod;
    std::vector<StereoFrame> frames;
    std::vector<std::size_t> per_block;
    // Scene time in seconds of the next pair to render. It runs on across calls, so signals keep
    // their phase from one block to the next.
    double t = 0.0;

    explicit Radio(Mode mode) : demod(Demodulator::create(mode)) {}

    // May be called again after the scene has changed: the demodulator, the clock and the gathered
    // frames all carry on, which is how the pilot test takes a station's pilot away mid-run.
    void blocks(int count, std::size_t pairs = block_pairs) {
        std::vector<std::uint8_t> iq;
        std::vector<StereoFrame> out;
        for (int b = 0; b < count; ++b) {
            scene.render_iq(iq, pairs, centre, rate, t);
            t += static_cast<double>(pairs) / rate;
            // process appends to its output, so without this the size taken below would count
            // earlier blocks again.
            out.clear();
            demod.process(iq, out);
            per_block.push_back(out.size());
            frames.insert(frames.end(), out.begin(), out.end());
        }
    }
};

// The audio's power spectrum over its last 8,192 frames of one channel, Hann-windowed, at 48 kHz.
struct AudioSpectrum {
    static constexpr std::size_t n = 8'192;
    std::vector<float> power;  // bins 0 … n/2 of 48,000 / 8,192 Hz

    // Needs at least 8,192 frames, because the start index is an unsigned difference. Taking the
    // end of the run keeps the filters' start-up out of the spectrum.
    AudioSpectrum(const std::vector<StereoFrame>& frames, int channel) {
        std::vector<float> re(n, 0.0f), im(n, 0.0f);
        const std::size_t first = frames.size() - n;
        for (std::size_t j = 0; j < n; ++j) {
            // The window holds a steady tone within about two bins either side, so the ±3 bins
            // summed by power_at take in nearly all of it even when the tone falls between bins.
            const float w = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(j) / n);
            re[j] = frames[first + j][channel] * w;
        }
        fft(re, im);
        // The input is real, so the upper half of the transform mirrors the lower and is dropped.
        power.resize(n / 2);
        for (std::size_t k = 0; k < n / 2; ++k) power[k] = re[k] * re[k] + im[k] * im[k];
    }
    // Nearest bin of about 5.86 Hz: 1,000 Hz is 170.67 bins and gives 171, whose own frequency is
    // 1,001.95 Hz.
    static std::size_t bin(double hz) { return static_cast<std::size_t>(std::lround(hz * n / 48'000.0)); }
    std::size_t peak_bin() const {
        // Above 50 Hz, so what is left of the de-emphasised DC does not count.
        const std::size_t from = bin(50.0);
        // The search starts at 50 Hz, but the distance is taken from the beginning, so the result
        // is a true bin number.
        return static_cast<std::size_t>(std::max_element(power.begin() + from, power.end()) - power.begin());
    }
    double peak_hz() const { return static_cast<double>(peak_bin()) * 48'000.0 / n; }
    // Power within ±3 bins of a frequency.
    double power_at(double hz) const {
        // The bin must lie at least 3 from either end of the spectrum, since the sum below does
        // not clamp its range.
        const std::size_t c = bin(hz);
        double p = 0.0;
        for (std::size_t k = c - 3; k <= c + 3; ++k) p += power[k];
        return p;
    }
    // The tone against everything else above 50 Hz, in dB.
    double snr_db(double hz) const {
        double total = 0.0;
        for (std::size_t k = bin(50.0); k < power.size(); ++k) total += power[k];
        const double tone = power_at(hz);
        // The floor on the remainder avoids a division by zero when the tone's bins hold all the
        // power.
        return 10.0 * std::log10(tone / std::max(total - tone, 1e-30));
    }
};

// A chain is known by which of the three kinds it reports. P25 shares the narrow chain with FM
// detection, and the three sideband modes, CW among them, share another.
TEST(Demodulator, ModesBuildTheirChains) {
    struct Case {
        Mode mode;
        bool narrow, am, wide, ssb;
    };
    const Case cases[] = {
        {Mode::Am, true, true, false, false},    {Mode::Nfm, true, false, false, false},
        {Mode::Wfm, false, false, true, false},  {Mode::P25, true, false, false, false},
        {Mode::Usb, false, false, false, true},  {Mode::Lsb, false, false, false, true},
        {Mode::Cw, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        const auto d = Demodulator::create(c.mode);
        EXPECT_EQ(d.is_narrow(), c.narrow);
        EXPECT_EQ(d.is_wide_fm(), c.wide);
        EXPECT_EQ(d.is_ssb(), c.ssb);
        // The AM flag belongs to the narrow chain, so it is read only for modes that have one.
        if (c.narrow) {
            EXPECT_EQ(d.narrow()->am(), c.am);
        }
        EXPECT_EQ(d.level(), 0.0f);
        EXPECT_FALSE(d.stereo());
    }
}

// Fourteen blocks give 18,000 to 19,000 frames, so roughly 10,000 pass before the stretch that the
// spectrum reads.
TEST(Demodulator, EachModeTurnsItsSignalIntoTheExpectedTone) {
    using testkit::SsbEmitter;
    struct Case {
        const char* name;
        Mode mode;
        std::shared_ptr<testkit::Emitter> emitter;
        double heard_hz;
        double min_snr_db;
        double other_hz;  // a tone that must stay 40 dB below the heard one (0: none)
    };
    // The heard frequency equals the modulating tone except for CW, where a bare carrier exactly
    // on the dial has to come out as a 700 Hz note.
    const Case cases[] = {
        {"narrow FM", Mode::Nfm, testkit::narrow_fm_tone(wanted, 0.5f, 1'000.0), 1'000.0, 30.0, 0.0},
        {"P25 chain plays narrow FM", Mode::P25, testkit::narrow_fm_tone(wanted, 0.5f, 1'000.0), 1'000.0, 30.0, 0.0},
        {"wide FM", Mode::Wfm, testkit::wide_fm_tone(wanted, 0.5f, 1'000.0, 0.5f), 1'000.0, 30.0, 0.0},
        {"AM", Mode::Am,
         std::make_shared<testkit::AmEmitter>(wanted, 0.3f, testkit::tone(1'000.0), 0.5f), 1'000.0, 30.0, 0.0},
        // Upper sideband at +1,000 Hz and a lower sideband tone at -1,700 Hz on the same dial:
        // each mode hears its own and holds the other 40 dB down.
        {"upper sideband", Mode::Usb,
         std::make_shared<SsbEmitter>(wanted, 0.4f, std::vector<double>{1'000.0}, SsbEmitter::Side::Upper), 1'000.0,
         30.0, 1'700.0},
        {"lower sideband", Mode::Lsb,
         std::make_shared<SsbEmitter>(wanted, 0.4f, std::vector<double>{1'000.0}, SsbEmitter::Side::Lower), 1'000.0,
         30.0, 1'700.0},
        {"CW carrier on the dial", Mode::Cw, std::make_shared<testkit::CwEmitter>(wanted, 0.3f), 700.0, 30.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Radio run(c.mode);
        run.scene.add(c.emitter);
        if (c.other_hz > 0.0) {
            // The disturbing tone goes on the side opposite to the one the mode receives. It also
            // counts against the signal-to-noise figure, so poor rejection would fail both checks.
            const auto other_side = c.mode == Mode::Usb ? SsbEmitter::Side::Lower : SsbEmitter::Side::Upper;
            run.scene.add(std::make_shared<SsbEmitter>(wanted, 0.4f, std::vector<double>{c.other_hz}, other_side));
        }
        run.scene.set_noise(testkit::noise_rms_for_snr(0.4f, 40.0, 16'000.0, rate));
        run.blocks(14);
        const AudioSpectrum left(run.frames, 0);
        // 6 Hz is just over one bin: for 1,000 Hz, bins 170 (996.1 Hz) and 171 (1,001.95 Hz) pass
        // and bin 172 (1,007.8 Hz) does not.
        EXPECT_NEAR(left.peak_hz(), c.heard_hz, 6.0);
        EXPECT_GT(left.snr_db(c.heard_hz), c.min_snr_db);
        if (c.other_hz > 0.0) {
            EXPECT_GT(10.0 * std::log10(left.power_at(c.heard_hz) / left.power_at(c.other_hz)), 40.0);
        }
        // Every chain but stereo wide FM plays the same on both sides.
        for (const auto& f : run.frames) ASSERT_EQ(f[0], f[1]);
    }
}

// Pins the delay of each chain through its first block, then the long-run rate. A change of filter
// length or decimation shows up here first.
TEST(Demodulator, FramesPerBlockOnceTheFiltersHaveFilled) {
    struct Case {
        Mode mode;
        std::size_t first;
        std::vector<std::size_t> later;  // the counts a full block may give
    };
    // The true count is 1,365.33, so whole counts must alternate. Two blocks of 1,365 and one of
    // 1,366 average out to it, as do two of 1,364 and one of 1,368 in the sideband chains, whose
    // counts differ by four.
    const Case cases[] = {
        {Mode::Nfm, 1'280, {1'365, 1'366}},
        {Mode::Am, 1'280, {1'365, 1'366}},
        {Mode::Wfm, 1'346, {1'365, 1'366}},
        {Mode::Usb, 201, {1'364, 1'368}},
        {Mode::Cw, 201, {1'364, 1'368}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Radio run(c.mode);
        run.scene.set_noise(0.1f);
        run.blocks(8);
        EXPECT_EQ(run.per_block[0], c.first);
        std::size_t total = 0;
        for (std::size_t b = 1; b < run.per_block.size(); ++b) {
            EXPECT_TRUE(std::find(c.later.begin(), c.later.end(), run.per_block[b]) != c.later.end())
                << "block " << b << ": " << run.per_block[b];
            total += run.per_block[b];
        }
        // Seven blocks of 32,768 pairs are 9,557.3 frames at 48,000 a second.
        EXPECT_NEAR(static_cast<double>(total), 7 * 32'768 / 24.0, 4.0);
    }
}

// The comparison is exact, not approximate: whatever a chain keeps between calls must leave it in
// the very state that an uncut run reaches. AM gets the same FM signal, since only equality
// matters here.
TEST(Demodulator, ABlockSplitInTwoGivesTheSameSoundAsWhole) {
    for (Mode m : {Mode::Nfm, Mode::Am}) {
        SCOPED_TRACE(static_cast<int>(m));
        Scene scene;
        scene.add(testkit::narrow_fm_tone(wanted, 0.4f, 1'000.0));
        scene.set_noise(0.05f);
        std::vector<std::uint8_t> iq;
        scene.render_iq(iq, 3 * block_pairs, centre, rate, 0.0);
        auto whole = Demodulator::create(m);
        auto split = Demodulator::create(m);
        std::vector<StereoFrame> a, b;
        whole.process(iq, a);
        // Cut at an odd pair so the mixer and every filter carry a remainder across.
        const std::size_t cut = 2 * 40'001;
        split.process(std::span(iq).first(cut), b);
        // Both calls append to the same vector, so it ends up with the sound of all 98,304 pairs.
        split.process(std::span(iq).subspan(cut), b);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_TRUE(a == b);
    }
}

// Covers input that ends in half a pair and input of no bytes at all, in every mode. Neither may
// yield a frame.
TEST(Demodulator, FewerSamplesThanTheFiltersHoldGiveNoFrames) {
    for (Mode m : all_modes) {
        SCOPED_TRACE(static_cast<int>(m));
        auto d = Demodulator::create(m);
        std::vector<StereoFrame> out;
        const std::vector<std::uint8_t> short_block(2 * 47 + 1, 200);  // 47 pairs and an odd byte
        d.process(short_block, out);
        EXPECT_TRUE(out.empty());
        d.process({}, out);
        EXPECT_TRUE(out.empty());
    }
}

// Power of the change from frame to frame of the left channel over the last `count` frames:
// what is heard, without the slow creep of the AM chain's output while its carrier average settles.
double tail_change_power(const std::vector<StereoFrame>& frames, std::size_t count) {
    double p = 0.0;
    for (std::size_t k = frames.size() - count; k < frames.size(); ++k) {
        const double d = frames[k][0] - frames[k - 1][0];
        p += d * d;
    }
    return p / static_cast<double>(count);
}

TEST(Demodulator, APlainCarrierIsSilentInFmAndAm) {
    for (Mode m : {Mode::Nfm, Mode::Am}) {
        SCOPED_TRACE(static_cast<int>(m));
        Radio run(m);
        run.scene.add(std::make_shared<testkit::Carrier>(wanted, 0.5f));
        run.blocks(20);
        // A mean square of 1e-8 is a typical step of 0.0001 between frames. The carrier sits on
        // the dial with constant strength, so neither its frequency nor its envelope has anything
        // to play.
        EXPECT_LT(tail_change_power(run.frames, 4'000), 1e-8);
        EXPECT_GT(run.demod.level(), 20.0f);
    }
}

TEST(Demodulator, LevelRisesWithTheSignalToNoiseRatioAndIsAboutZeroOnNoise) {
    struct Case {
        const char* name;
        Mode mode;
        // A function rather than an emitter, so that each run below builds its own.
        std::function<std::shared_ptr<testkit::Emitter>()> make;
        double bandwidth;  // of the SNR below
        float noise_alone;  // the most the level may read on noise alone
    };
    const Case cases[] = {
        {"narrow FM", Mode::Nfm, [] { return testkit::narrow_fm_tone(wanted, 0.1f, 1'000.0); }, 16'000.0, 1.0f},
        {"AM", Mode::Am, [] { return std::make_shared<testkit::Carrier>(wanted, 0.1f); }, 10'000.0, 1.0f},
        {"wide FM", Mode::Wfm, [] { return testkit::wide_fm_tone(wanted, 0.1f, 1'000.0); }, 200'000.0,
         // The discriminator's output on noise alone is random phase whatever the noise's
         // strength, and its unpredictable part reads a little above 0.
         3.0f},
        {"upper sideband", Mode::Usb,
         [] {
             return std::make_shared<testkit::SsbEmitter>(wanted, 0.1f, std::vector<double>{1'000.0},
                                                          testkit::SsbEmitter::Side::Upper);
         },
         2'800.0, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> levels;
        // -100 stands for noise alone: no emitter is added and the noise gets a fixed strength.
        // The other values set the noise from the signal's amplitude of 0.1 and the chain's
        // bandwidth.
        for (double snr : {-100.0, 5.0, 15.0, 30.0}) {
            Radio run(c.mode);
            if (snr > -100.0) run.scene.add(c.make());
            run.scene.set_noise(snr > -100.0 ? testkit::noise_rms_for_snr(0.1f, snr, c.bandwidth, rate) : 0.05f);
            run.blocks(12);
            levels.push_back(run.demod.level());
        }
        EXPECT_LT(levels[0], c.noise_alone) << "noise alone";
        // Also compares the 5 dB run with noise alone, so even the weakest signal must read more
        // than 3 above the noise.
        for (std::size_t k = 1; k < levels.size(); ++k) EXPECT_GT(levels[k], levels[k - 1] + 3.0f) << k;
    }
}

TEST(WideFm, AShortFirstBlockLeavesTheLevelAlone) {
    // 300 pairs give 52 multiplex samples: too few for one noise window of 63.
    auto d = Demodulator::create(Mode::Wfm);
    // A value that differs from the starting level of 0, so that an untouched level can be told
    // from one that was reset.
    d.set_level(12.0f);
    Scene scene;
    scene.set_noise(0.2f);
    std::vector<std::uint8_t> iq;
    scene.render_iq(iq, 300, centre, rate, 0.0);
    std::vector<StereoFrame> out;
    d.process(iq, out);
    // The front filter gives one sample for 4 pairs, so 300 pairs would give 75 once it has
    // filled. The first call loses 23 of them to the filling.
    ASSERT_EQ(d.multiplex().size(), 52u);
    EXPECT_EQ(d.level(), 12.0f);
    EXPECT_EQ(d.block_level(), 12.0f);
    // The samples wait: the next block's windows include them and measure again.
    scene.render_iq(iq, 300, centre, rate, 300 / rate);
    d.process(iq, out);
    // With about 75 new samples the 52 kept ones make some 127, more than a window of 63. The
    // scene is pure noise, so the measured level falls below the 12 set by hand.
    EXPECT_LT(d.block_level(), 12.0f);
}

// Runs one demodulator through gaining and then losing the pilot, so the second half tests the way
// back from stereo and not just a fresh start.
TEST(WideFm, PilotSetsStereoSeparatesTheSidesAndItsLossClearsIt) {
    Radio run(Mode::Wfm);
    // 1 kHz on the left only.
    run.scene.add(testkit::wide_fm_stereo(wanted, 0.5f, testkit::tone(1'000.0, 0.8f), {}));
    run.scene.set_noise(testkit::noise_rms_for_snr(0.5f, 40.0, 200'000.0, rate));
    // 24 blocks are about 0.68 s, long enough for the pilot to be found and the 20 ms gain ramp to
    // finish.
    run.blocks(24);
    EXPECT_TRUE(run.demod.stereo());
    EXPECT_EQ(run.demod.wide_fm()->stereo_gain(), 1.0f);
    const AudioSpectrum left(run.frames, 0), right(run.frames, 1);
    EXPECT_NEAR(left.peak_hz(), 1'000.0, 6.0);
    // The right side carries no programme, so what shows there at 1 kHz is leakage from the left.
    // 20 dB is a hundredth of the power.
    EXPECT_GT(10.0 * std::log10(left.power_at(1'000.0) / right.power_at(1'000.0)), 20.0);

    // The same station without its pilot.
    run.scene.clear();
    run.scene.add(testkit::wide_fm_tone(wanted, 0.5f, 1'000.0, 0.4f));
    run.blocks(24);
    EXPECT_FALSE(run.demod.stereo());
    EXPECT_EQ(run.demod.wide_fm()->stereo_gain(), 0.0f);
}

TEST(WideFm, StereoGainRampsOverNineHundredAndSixtyFrames) {
    Radio run(Mode::Wfm);
    run.scene.add(testkit::wide_fm_stereo(wanted, 0.5f, testkit::tone(1'000.0, 0.8f), {}));
    // Small blocks of 2,880 pairs (120 frames) so the ramp shows block by block.
    int guard = 0;
    while (!run.demod.stereo() && ++guard < 400) run.blocks(1, 2'880);
    ASSERT_TRUE(run.demod.stereo());
    // The block in which stereo sets already ramps over all of its frames: 120 of 960 gives a gain
    // of 0.125.
    float expected = static_cast<float>(run.per_block.back()) / 960.0f;
    EXPECT_NEAR(run.demod.wide_fm()->stereo_gain(), expected, 1e-4f);
    std::size_t frames = run.per_block.back();
    // Seven more blocks of 120 frames bring the count to 960. The expected value is capped at 1
    // because the gain must stop there.
    while (frames < 960) {
        run.blocks(1, 2'880);
        frames += run.per_block.back();
        expected = std::min(static_cast<float>(frames) / 960.0f, 1.0f);
        ASSERT_TRUE(run.demod.stereo());
        EXPECT_NEAR(run.demod.wide_fm()->stereo_gain(), expected, 1e-4f) << frames;
    }
    EXPECT_EQ(run.demod.wide_fm()->stereo_gain(), 1.0f);
}

TEST(WideFm, WithoutAPilotStereoNeverSetsAndBothSidesAreEqual) {
    Radio run(Mode::Wfm);
    run.scene.add(testkit::wide_fm_tone(wanted, 0.5f, 1'000.0));
    run.scene.set_noise(0.01f);
    // Stereo is checked after every block rather than once at the end, so a brief false setting is
    // caught too.
    for (int b = 0; b < 20; ++b) {
        run.blocks(1);
        ASSERT_FALSE(run.demod.stereo()) << b;
    }
    for (const auto& f : run.frames) ASSERT_EQ(f[0], f[1]);
    // Shows that the wide chain really ran, since equal sides alone would also hold for a chain
    // without stereo.
    EXPECT_FALSE(run.demod.multiplex().empty());
}

TEST(WideFm, MultiplexIsTheDiscriminatorAtTheFrontFilterRate) {
    Radio run(Mode::Wfm);
    // A steady 37.5 kHz offset reads 0.5 of the 75 kHz full deviation.
    run.scene.add(std::make_shared<testkit::Carrier>(wanted + 37'500.0, 0.5f));
    // The second block is the one measured: the first comes out short while the front filter
    // fills, and only a full block gives 32,768 / 4 = 8,192 samples.
    run.blocks(2);
    const auto& m = run.demod.multiplex();
    EXPECT_EQ(m.size(), 8'192u);
    EXPECT_NEAR(m[4'000], 0.5f, 0.01f);
    EXPECT_TRUE(Demodulator::create(Mode::Nfm).multiplex().empty());
}

// Compares two views of the same block, the detector's audio before de-emphasis and the frames
// played after it.
TEST(NarrowFm, FmAudioHoldsTheBlockBeforeDeEmphasis) {
    Radio run(Mode::Nfm);
    run.scene.add(testkit::narrow_fm_tone(wanted, 0.5f, 1'000.0, 5'000.0));
    run.blocks(6);
    const auto& audio = run.demod.fm_audio();
    ASSERT_EQ(audio.size(), run.per_block.back());
    // 5 kHz deviation reads 1.0 before the 75 µs de-emphasis lowers a 1 kHz tone.
    const float peak = *std::max_element(audio.begin(), audio.end());
    EXPECT_NEAR(peak, 1.0f, 0.05f);
    float sound_peak = 0.0f;
    for (std::size_t k = run.frames.size() - audio.size(); k < run.frames.size(); ++k)
        sound_peak = std::max(sound_peak, run.frames[k][0]);
    // A 75 µs de-emphasis passes 1 kHz at about 0.905 of its height, so the played peak has to
    // fall clearly below 0.95 of the raw one.
    EXPECT_LT(sound_peak, 0.95f * peak);

    Radio am(Mode::Am);
    am.scene.add(std::make_shared<testkit::Carrier>(wanted, 0.5f));
    am.blocks(2);
    EXPECT_TRUE(am.demod.fm_audio().empty());
}

TEST(TestSignals, AnAddedComponentRidesOnTheFmProgramAndCwFollowsItsKey) {
    Radio nfm(Mode::Nfm);
    auto station = testkit::narrow_fm_tone(wanted, 0.5f, 1'000.0);
    station->add_component(testkit::tone(2'200.0, 0.3f));
    nfm.scene.add(station);
    nfm.blocks(10);
    const AudioSpectrum heard(nfm.frames, 0);
    EXPECT_NEAR(heard.peak_hz(), 1'000.0, 6.0);
    // De-emphasis lowers 2,200 Hz more than 1,000 Hz, so the bound sits well below 0.09, the
    // square of the 0.3 amplitude.
    EXPECT_GT(heard.power_at(2'200.0), 0.02 * heard.power_at(1'000.0));

    // Keyed 60 ms down, 60 ms up: the 700 Hz note comes and goes.
    Radio cw(Mode::Cw);
    cw.scene.add(std::make_shared<testkit::CwEmitter>(wanted, 0.3f, testkit::on_off_keying(0.06, 0.06)));
    cw.blocks(20);
    double loud = 0.0, quiet = 1.0;
    // Steps through the last 240 ms, two full key cycles, in 24 windows of 10 ms. Windows this
    // short fit wholly inside a 60 ms span, and each holds seven cycles of the note, so the
    // loudest and quietest show key down and key up.
    for (std::size_t from = cw.frames.size() - 11'520; from + 480 <= cw.frames.size(); from += 480) {
        double p = 0.0;
        for (std::size_t k = from; k < from + 480; ++k) p += cw.frames[k][0] * cw.frames[k][0];
        loud = std::max(loud, p / 480.0);
        quiet = std::min(quiet, p / 480.0);
    }
    EXPECT_GT(loud, 100.0 * quiet);
}

TEST(DownMixer, EqualsTheRunningDoublePrecisionPhaseWithinSingleRounding) {
    Scene scene;
    scene.set_noise(0.3f);
    DownMixer mixer;
    double phase = 0.0;
    // 250,000 / 1,152,000 is 125 / 576, so the phase pattern repeats every 576 pairs. A block of
    // 10,001 pairs is 17 repeats and 209 more, so the next block starts partway through the
    // pattern. The minus sign brings +250 kHz down to zero.
    const double step = -2.0 * std::numbers::pi * 250'000.0 / 1'152'000.0;
    std::vector<std::uint8_t> iq;
    // Blocks of an odd length so the table's position wraps mid-block.
    for (int b = 0; b < 3; ++b) {
        scene.render_iq(iq, 10'001, centre, rate, b * 10'001 / rate);
        std::vector<float> mi, mq;
        mixer.process(iq, mi, mq);
        for (std::size_t k = 0; k < mi.size(); ++k) {
            // Bytes run from 0 to 255 around a middle of 127.5, which maps them to -1 to 1.
            const float i = (static_cast<float>(iq[2 * k]) - 127.5f) / 127.5f;
            const float q = (static_cast<float>(iq[2 * k + 1]) - 127.5f) / 127.5f;
            const float c = static_cast<float>(std::cos(phase));
            const float s = static_cast<float>(std::sin(phase));
            ASSERT_NEAR(mi[k], i * c - q * s, 2e-7f) << b << " " << k;
            ASSERT_NEAR(mq[k], q * c + i * s, 2e-7f) << b << " " << k;
            phase += step;
        }
        // Removing whole turns changes neither sine nor cosine, and it keeps the reference phase
        // small enough to stay precise. It is not reset, so the mixer has to carry its position
        // across blocks.
        phase = std::fmod(phase, 2.0 * std::numbers::pi);
    }
}

TEST(OffsetEnergy, NeighbourTwoHundredKilohertzAway) {
    struct Case {
        const char* name;
        double neighbour_hz;
        float neighbour_db;  // above the wanted signal
        bool leak;
    };
    // With the station at +250 kHz, the neighbours fall at +50 and +450 kHz, both inside the ±576
    // kHz that the I/Q can hold. The cases bracket the threshold from 8.5 and 11 dB.
    const Case cases[] = {
        {"10 dB stronger below", wanted - 200'000.0, 11.0f, true},
        {"10 dB stronger above", wanted + 200'000.0, 11.0f, true},
        {"equal below", wanted - 200'000.0, 0.0f, false},
        {"equal above", wanted + 200'000.0, 0.0f, false},
        {"just under 10 dB", wanted + 200'000.0, 8.5f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.add(std::make_shared<testkit::Carrier>(wanted, 0.05f));
        // Decibels become an amplitude ratio: 11 dB is 3.55 times, so the neighbour has an
        // amplitude of 0.177 against 0.05.
        scene.add(std::make_shared<testkit::Carrier>(c.neighbour_hz, 0.05f * std::pow(10.0f, c.neighbour_db / 20.0f)));
        std::vector<std::uint8_t> iq;
        scene.render_iq(iq, block_pairs, centre, rate, 0.0);
        EXPECT_EQ(offset_energy(iq), c.leak);
    }
    // Fewer than 13 pairs: no energy anywhere, and 0 against the floor is no leak.
    const std::vector<std::uint8_t> twelve_pairs{0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255,
                                                 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    EXPECT_FALSE(offset_energy(twelve_pairs));
    EXPECT_FALSE(offset_energy({}));
}

}  // namespace
}  // namespace bw
