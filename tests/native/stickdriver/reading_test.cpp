// Reading samples through the driver from simulated sticks: where a carrier lands, short reads,
// stalls, unplugging, pacing and several sticks at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "stickdriver/rtlsdr.h"
#include "testkit/analog_emitters.h"
#include "testkit/fake_clock.h"
#include "testkit/stick_sim.h"
#include "tests/native/stickdriver/trace.h"

namespace bw {
namespace {

using testkit::Carrier;
using testkit::Scene;
using testkit::ScopedFakeClock;
using testkit::ScopedSimUsb;
using testkit::SimTransfer;
using testkit::StickConfig;

constexpr std::size_t block_bytes = 65'536;
// A bin is the rate divided by this: about 141 Hz at 1,152,000 and 293 Hz at 2,400,000. The
// tolerances in the tests follow from these widths.
constexpr std::size_t fft_size = 8192;

// The callers' order of setting a stick up.
RtlSdr open_and_set_up(std::uint32_t index, std::uint32_t centre, std::uint32_t rate,
                       std::optional<DirectSampleMode> direct = std::nullopt) {
    auto sdr = RtlSdr::open(DeviceId::Index(index));
    // A fatal ASSERT needs a function that returns nothing, so this helper reports with EXPECT and
    // adds the driver's own error text.
    EXPECT_TRUE(sdr.has_value()) << (sdr ? "" : sdr.error().text);
    EXPECT_TRUE(sdr->set_tuner_gain(TunerGain::Auto()));
    EXPECT_TRUE(sdr->set_bias_tee(false));
    // The mode has to be set before the centre, because the same frequency is tuned in another way
    // in direct sampling.
    if (direct) {
        EXPECT_TRUE(sdr->set_direct_sampling(*direct));
    }
    EXPECT_TRUE(sdr->reset_buffer());
    EXPECT_TRUE(sdr->set_center_freq(centre));
    // The rate comes after the centre and can change the intermediate frequency. The driver has to
    // put the tuner back on the centre by itself, which the tests check through tuned_hz.
    EXPECT_TRUE(sdr->set_sample_rate(rate));
    // The stick sits inside the result object, so it is not moved out by the return alone.
    return std::move(*sdr);
}

std::vector<std::uint8_t> read_block(RtlSdr& sdr, std::size_t bytes = block_bytes) {
    std::vector<std::uint8_t> block(bytes);
    auto n = sdr.read_sync(block);
    EXPECT_TRUE(n.has_value()) << (n ? "" : n.error().text);
    // The block is cut to the bytes that arrived, so the zeros it was filled with are never taken
    // for samples.
    if (n) block.resize(*n);
    return block;
}

std::shared_ptr<Scene> scene_with_carrier(double hz) {
    auto scene = std::make_shared<Scene>();
    scene->set_noise(0.05f);
    scene->add(std::make_shared<Carrier>(hz, 0.3f));
    return scene;
}

TEST(Reading, CarrierAboveTheTunedFrequencyAppearsAboveTheCentre) {
    struct Case {
        const char* name;
        testkit::SimTuner tuner;
        std::uint32_t centre;
        std::uint32_t rate;
        std::optional<DirectSampleMode> direct;
    };
    const Case cases[] = {
        {"R820T at 1,152,000", testkit::SimTuner::R820T, 95'050'000, 1'152'000, std::nullopt},
        {"R820T at 2,400,000", testkit::SimTuner::R820T, 433'920'000, 2'400'000, std::nullopt},
        {"R828D at 2,400,000", testkit::SimTuner::R828D, 1'090'000'000, 2'400'000, std::nullopt},
        {"direct sampling, Q branch", testkit::SimTuner::R820T, 7'000'000, 1'152'000, DirectSampleMode::OnSwapped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSimUsb usb;
        StickConfig config;
        config.tuner = c.tuner;
        // The carrier lies 100 kHz above the centre in every case. The sign matters: a spectrum
        // turned round would show it at -100 kHz.
        config.scene = scene_with_carrier(c.centre + 100'000.0);
        auto stick = usb->plug(config);
        RtlSdr sdr = open_and_set_up(0, c.centre, c.rate, c.direct);
        // The PLL's fraction is worked out in whole kHz of the oscillator: up to 500 Hz off at 1 GHz.
        EXPECT_NEAR(stick->tuned_hz(), c.centre, 1000.0);
        EXPECT_DOUBLE_EQ(stick->sample_rate(), c.rate);
        read_block(sdr);  // the first block after tuning is dropped by every caller
        const auto block = read_block(sdr);
        ASSERT_EQ(block.size(), block_bytes);
        // Two bins are allowed, 281 Hz at the low rate and 586 Hz at the high one, which also has
        // to take in the tuning error of the PLL.
        EXPECT_NEAR(test::peak_offset_hz(block, fft_size, c.rate), 100'000.0, 2.0 * c.rate / fft_size);
    }
}

TEST(Reading, AmAndFmToneTransmittersThroughTheStick) {
    struct Case {
        const char* name;
        std::shared_ptr<testkit::Emitter> emitter;
        // The strongest FM line need not be at the carrier, so the narrow FM case allows for much
        // more than the width of a bin.
        double tolerance_hz;  // FM spreads its power over its deviation
    };
    const Case cases[] = {
        {"AM", std::make_shared<testkit::AmEmitter>(118'100'000, 0.3f, testkit::tone(1'000), 0.5f), 300.0},
        {"narrow FM", testkit::narrow_fm_tone(118'100'000, 0.3f, 1'000), 3'500.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSimUsb usb;
        auto scene = std::make_shared<Scene>();
        scene->set_noise(0.05f);
        scene->add(c.emitter);
        StickConfig config;
        config.scene = scene;
        usb->plug(config);
        // The emitters are at 118.1 MHz, so they too belong 100 kHz above the centre.
        RtlSdr sdr = open_and_set_up(0, 118'000'000, 1'152'000);
        read_block(sdr);
        EXPECT_NEAR(test::peak_offset_hz(read_block(sdr), fft_size, 1'152'000), 100'000.0, c.tolerance_hz);
    }
}

TEST(Reading, BlogV4HearsHfThroughItsUpconverter) {
    ScopedSimUsb usb;
    StickConfig config = testkit::blog_v4_config();
    config.scene = scene_with_carrier(7'200'000);
    auto stick = usb->plug(config);
    RtlSdr sdr = open_and_set_up(0, 7'100'000, 1'152'000);
    // The upconverter's shift is already taken off in tuned_hz, so this is the frequency at the
    // antenna.
    EXPECT_NEAR(stick->tuned_hz(), 7'100'000, 1000.0);
    read_block(sdr);
    // 300 Hz is a little over two bins at this rate.
    EXPECT_NEAR(test::peak_offset_hz(read_block(sdr), fft_size, 1'152'000), 100'000.0, 300.0);
}

TEST(Reading, DirectSamplingHearsTheWiredBranchAndMirrorImages) {
    constexpr double rate = 1'152'000;
    // A carrier at 250 kHz with the chip 150 kHz below 0 Hz (28.65 MHz wraps the IF setting):
    // heard 400 kHz above the centre, and its mirror image 100 kHz below.
    struct Case {
        const char* name;
        DirectSampleMode branch;
        bool heard;
    };
    const Case cases[] = {{"Q branch, wired", DirectSampleMode::OnSwapped, true},
                          {"I branch, not wired", DirectSampleMode::On, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSimUsb usb;
        StickConfig config;
        config.scene = scene_with_carrier(250'000);
        auto stick = usb->plug(config);
        RtlSdr sdr = open_and_set_up(0, 28'650'000, 1'152'000, c.branch);
        // 28.65 - 28.8 MHz gives -150 kHz.
        EXPECT_NEAR(stick->tuned_hz(), -150'000.0, 10.0);
        read_block(sdr);
        const auto block = read_block(sdr);
        // One branch alone gives a real signal, so 250 kHz also appears at -250 kHz. Seen from
        // -150 kHz these are +400 kHz and -100 kHz.
        const double carrier = test::tone_power(block, fft_size, rate, 400'000);
        const double image = test::tone_power(block, fft_size, rate, -100'000);
        // Nothing is expected at this offset, so its power serves as the floor for the other two.
        const double elsewhere = test::tone_power(block, fft_size, rate, 222'222);
        // The comparison works both ways: a branch that is not wired must stay below a hundred
        // times the floor.
        EXPECT_EQ(carrier > 100 * elsewhere, c.heard);
        EXPECT_EQ(image > 100 * elsewhere, c.heard);
    }
}

TEST(Reading, PacedStickDeliversInRealTime) {
    ScopedFakeClock clock;
    clock->set_auto_advance(true);
    ScopedSimUsb usb;
    StickConfig config;
    config.paced = true;
    usb->plug(config);
    RtlSdr sdr = open_and_set_up(0, 100'000'000, 1'152'000);
    // The time is taken after the set-up, so only the ten reads are measured.
    const auto before = clock->steady_now();
    for (int i = 0; i < 10; ++i) read_block(sdr);
    // 32,768 pairs at 1,152,000 a second: 28.44 ms a block.
    const double seconds = std::chrono::duration<double>(clock->steady_now() - before).count();
    // Ten blocks come to about 284.4 ms, and the clock may be off by one millisecond in total.
    EXPECT_NEAR(seconds, 10 * 32'768 / 1'152'000.0, 0.001);

    auto unpaced_stick = usb->plug();
    // The paced stick is still plugged in at index 0, so this one has index 1.
    RtlSdr unpaced = open_and_set_up(1, 100'000'000, 1'152'000);
    const auto start = clock->steady_now();
    for (int i = 0; i < 10; ++i) read_block(unpaced);
    // Without pacing no read may wait on the clock at all, so the times must be exactly equal.
    EXPECT_EQ(clock->steady_now(), start);
}

TEST(Reading, SeveralSticksShareOneSceneOnTheirOwnThreads) {
    ScopedSimUsb usb;
    auto scene = std::make_shared<Scene>();
    scene->set_noise(0.05f);
    const std::uint32_t centres[] = {100'000'000, 162'400'000, 433'920'000};
    // All three carriers are in the one scene, but each lies 100 kHz above a different centre. A
    // stick tuned to the wrong place would not find its own.
    for (auto c : centres) scene->add(std::make_shared<Carrier>(c + 100'000.0, 0.3f));
    StickConfig blog = testkit::blog_v4_config();
    StickConfig bare = testkit::no_strings_config();
    StickConfig plain;
    // The order of plugging decides the index, and the index picks the centre: the V4 gets 100
    // MHz, the stick without strings 162.4 MHz and the plain one 433.92 MHz.
    for (StickConfig* c : {&blog, &bare, &plain}) {
        c->scene = scene;
        usb->plug(*c);
    }
    std::atomic<int> heard{0};
    std::vector<std::thread> readers;
    for (std::uint32_t i = 0; i < 3; ++i) {
        // i is captured by value because the loop changes it while the threads run. Each thread
        // opens its own stick, so no RtlSdr is shared.
        readers.emplace_back([&, i] {
            RtlSdr sdr = open_and_set_up(i, centres[i], 2'400'000);
            bool all = true;
            for (int k = 0; k < 6; ++k) {
                const auto block = read_block(sdr);
                // The first block after tuning is read but not judged.
                if (k == 0) continue;
                // The limit is just above two bins at this rate, 586 Hz.
                all = all && std::abs(test::peak_offset_hz(block, fft_size, 2'400'000) - 100'000.0) < 600.0;
            }
            if (all) ++heard;
        });
    }
    // The threads use scene, centres and heard by reference, so they must end before these go out
    // of scope and before the count is read.
    for (auto& t : readers) t.join();
    EXPECT_EQ(heard.load(), 3);
}

TEST(Reading, UnpluggedStickFailsAndCanBeOpenedAgainOncePluggedBack) {
    ScopedSimUsb usb;
    StickConfig config;
    config.scene = scene_with_carrier(100'100'000);
    auto stick = usb->plug(config);
    RtlSdr sdr = open_and_set_up(0, 100'000'000, 1'152'000);
    // One good read first shows that the failure below comes from the unplugging.
    read_block(sdr);
    usb->unplug(*stick);
    std::vector<std::uint8_t> block(block_bytes);
    auto failed = sdr.read_sync(block);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().usb_kind, UsbErrorKind::Disconnected);
    // The stick also leaves the list, so opening index 0 finds nothing.
    EXPECT_EQ(*device_count(), 0u);
    EXPECT_FALSE(RtlSdr::open(DeviceId::Index(0)));

    usb->plug_back(*stick);
    EXPECT_EQ(*device_count(), 1u);
    // The old handle stays dead; a new open brings the powered-up chip back.
    EXPECT_FALSE(sdr.power_down());
    // The old RtlSdr object is still alive here, yet the open must not answer Busy: the unplug has
    // ended its hold on the stick.
    RtlSdr again = open_and_set_up(0, 100'000'000, 1'152'000);
    // The chip starts afresh, so the first block is dropped again, as after any tuning.
    read_block(again);
    EXPECT_NEAR(test::peak_offset_hz(read_block(again), fft_size, 1'152'000), 100'000.0, 300.0);
}

}  // namespace
}  // namespace bw
