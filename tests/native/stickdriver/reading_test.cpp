// Reading samples through the driver from simulated sticks: where a carrier lands, short reads,
// stalls, unplugging, pacing and several sticks at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "stickdriver/rtlsdr.h"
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
constexpr std::size_t fft_size = 8192;

// The callers' order of setting a stick up.
RtlSdr open_and_set_up(std::uint32_t index, std::uint32_t centre, std::uint32_t rate,
                       std::optional<DirectSampleMode> direct = std::nullopt) {
    auto sdr = RtlSdr::open(DeviceId::Index(index));
    EXPECT_TRUE(sdr.has_value()) << (sdr ? "" : sdr.error().text);
    EXPECT_TRUE(sdr->set_tuner_gain(TunerGain::Auto()));
    EXPECT_TRUE(sdr->set_bias_tee(false));
    if (direct) {
        EXPECT_TRUE(sdr->set_direct_sampling(*direct));
    }
    EXPECT_TRUE(sdr->reset_buffer());
    EXPECT_TRUE(sdr->set_center_freq(centre));
    EXPECT_TRUE(sdr->set_sample_rate(rate));
    return std::move(*sdr);
}

std::vector<std::uint8_t> read_block(RtlSdr& sdr, std::size_t bytes = block_bytes) {
    std::vector<std::uint8_t> block(bytes);
    auto n = sdr.read_sync(block);
    EXPECT_TRUE(n.has_value()) << (n ? "" : n.error().text);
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
        config.scene = scene_with_carrier(c.centre + 100'000.0);
        auto stick = usb->plug(config);
        RtlSdr sdr = open_and_set_up(0, c.centre, c.rate, c.direct);
        // The PLL's fraction is worked out in whole kHz of the oscillator: up to 500 Hz off at 1 GHz.
        EXPECT_NEAR(stick->tuned_hz(), c.centre, 1000.0);
        EXPECT_DOUBLE_EQ(stick->sample_rate(), c.rate);
        read_block(sdr);  // the first block after tuning is dropped by every caller
        const auto block = read_block(sdr);
        ASSERT_EQ(block.size(), block_bytes);
        EXPECT_NEAR(test::peak_offset_hz(block, fft_size, c.rate), 100'000.0, 2.0 * c.rate / fft_size);
    }
}

}  // namespace
}  // namespace bw
