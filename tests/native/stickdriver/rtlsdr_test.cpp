// The open stick's settings: sample rate, bias tee, direct sampling, the Blog model, and the
// failures of opening.
#include "stickdriver/rtlsdr.h"

#include <gtest/gtest.h>

#include "testkit/fake_clock.h"
#include "testkit/stick_sim.h"
#include "tests/native/stickdriver/trace.h"

namespace bw {
namespace {

using test::OpenStick;
using test::Trace;
using testkit::ScopedSimUsb;
using testkit::SimFault;
using testkit::SimTransfer;
using testkit::StickConfig;

// A ratio is spread over four demodulator registers. The expected values equal 28,800,000 * 2^22 /
// rate, cut down to a multiple of four: 2,000,000 gives 60,397,977.6 and so 60,397,976. 250,000
// gives 483,183,820, which needs more than 28 bits, so the registers hold it less 2^28, which is
// 214,748,364.
TEST(SampleRate, ResamplerRatioAndExactRate) {
    struct Case {
        std::uint32_t asked;
        std::uint32_t rsamp_ratio;
        std::uint32_t rate;
    };
    const Case cases[] = {{1'152'000, 104'857'600, 1'152'000},
                          {2'000'000, 60'397'976, 2'000'000},
                          {2'083'334, 57'982'036, 2'083'334},
                          {2'400'000, 50'331'648, 2'400'000},
                          {250'000, 214'748'364, 250'000}};
    OpenStick s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        ASSERT_TRUE(s.sdr->set_sample_rate(c.asked));
        EXPECT_EQ(s.sdr->sample_rate(), c.rate);
        // Register 0x9f holds the top byte and 0xa2 the lowest: 104,857,600 is 0x06400000, so the
        // four registers must read 06, 40, 00, 00.
        const std::uint32_t written = (s.stick->demod_reg(1, 0x9f) << 24) | (s.stick->demod_reg(1, 0xa0) << 16) |
                                      (s.stick->demod_reg(1, 0xa1) << 8) | s.stick->demod_reg(1, 0xa2);
        EXPECT_EQ(written, c.rsamp_ratio);
        // Cutting the ratio to a multiple of four shifts the real rate by a fraction of a hertz,
        // hence a tolerance instead of equality.
        EXPECT_NEAR(s.stick->sample_rate(), c.rate, 1.0);
    }
    // 250,000: 0x0ccc and 0xcccc, the chip dividing by 483,183,820.
    EXPECT_EQ(resample_ratio(250'000)->real_resamp_ratio, 483'183'820u);
}

// Two bands are accepted, each without its lower edge and with its upper one: above 225,000 up to
// 300,000, and above 900,000 up to 3,200,000. The table stands on each edge and one hertz past it,
// then adds zero and the largest 32-bit value.
TEST(SampleRate, ValidRangesAndTheRefusal) {
    struct Case {
        std::uint32_t rate;
        bool valid;
    };
    const Case cases[] = {{225'000, false}, {225'001, true},        {300'000, true},   {300'001, false},
                          {900'000, false}, {900'001, true},        {3'200'000, true}, {3'200'001, false},
                          {0, false},       {4'294'967'295u, false}};
    OpenStick s;
    ASSERT_TRUE(s.sdr->set_sample_rate(1'152'000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        // Opening and the earlier rates leave transfers in the log. Emptying it here lets the
        // check below prove that a refused rate is turned down before the stick is touched.
        s.stick->clear_transfers();
        auto r = s.sdr->set_sample_rate(c.rate);
        EXPECT_EQ(r.has_value(), c.valid);
        if (!c.valid) {
            EXPECT_EQ(r.error().kind, RtlsdrError::Kind::Message);
            EXPECT_EQ(r.error().text, "Invalid sample rate: " + std::to_string(c.rate) + " Hz");
            EXPECT_TRUE(s.stick->transfers().empty());
        }
    }
}

TEST(SampleRate, FailedTransferKeepsTheNewRate) {
    OpenStick s;
    // The value of a demodulator write is the register address shifted left by eight bits, plus
    // 0x20, so 0x9f20 is the write at 0x9f, where the ratio starts. After that failure
    // sample_rate() still reports the new rate, so a caller must look at the result of the call
    // and not at the getter.
    s.stick->set_fault_hook([](const SimTransfer& t) {
        return t.value == 0x9f20 ? SimFault::fail(UsbErrorKind::Stalled) : SimFault::none();
    });
    EXPECT_FALSE(s.sdr->set_sample_rate(2'400'000));
    EXPECT_EQ(s.sdr->sample_rate(), 2'400'000u);
}

TEST(BiasTee, GpioZeroFollowsTheSettingUnlessTheEepromForcesIt) {
    struct Case {
        const char* name;
        // Bit 1 of EEPROM byte 7 decides: set (0x02) leaves the bias tee to the caller, clear
        // (0x00) forces it on, even against a request for off.
        std::uint8_t eeprom7;
        bool on;
        bool high;
    };
    const Case cases[] = {
        {"off", 0x02, false, false}, {"on", 0x02, true, true}, {"forced, asked off", 0x00, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StickConfig config;
        config.eeprom[7] = c.eeprom7;
        OpenStick s(config);
        EXPECT_EQ(s.sdr->force_bias_tee(), c.eeprom7 == 0x00);
        s.stick->clear_transfers();
        ASSERT_TRUE(s.sdr->set_bias_tee(c.on));
        Trace t;
        // Direction bit 0 is cleared and enable bit 0 is set whichever way the tee goes; the
        // output bit alone carries the state.
        t.gpio(0x00, 0x01, c.high ? 0x01 : 0x00);
        test::expect_trace(s.steps(), t.steps);
        EXPECT_EQ(s.stick->bias_tee_on(), c.high);
    }
}

TEST(DirectSampling, SwitchesTheTunerOffAndTunesThroughTheIf) {
    struct Case {
        const char* name;
        // Bit 0 of EEPROM byte 7 set (0x03) forces the Q branch, so a request for On comes back as
        // OnSwapped. Bit 1 stays set in all three rows, which keeps the bias tee out of the test.
        std::uint8_t eeprom7;
        DirectSampleMode asked;
        DirectSampleMode got;
        std::uint8_t reg06;
    };
    const Case cases[] = {
        {"I branch", 0x02, DirectSampleMode::On, DirectSampleMode::On, 0x80},
        {"Q branch", 0x02, DirectSampleMode::OnSwapped, DirectSampleMode::OnSwapped, 0x90},
        {"forced to the Q branch", 0x03, DirectSampleMode::On, DirectSampleMode::OnSwapped, 0x90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StickConfig config;
        config.eeprom[7] = c.eeprom7;
        OpenStick s(config);
        ASSERT_TRUE(s.sdr->set_center_freq(7'000'000));
        // The trace must cover the switch alone, so the transfers of opening and of the first
        // tuning are dropped. That first tuning matters: the switch has to apply the 7 MHz again
        // through the IF registers.
        s.stick->clear_transfers();
        Trace t;
        t.tuner_at(0x34, *s.stick);
        ASSERT_TRUE(s.sdr->set_direct_sampling(c.asked));
        t.repeater(true);
        // Register and value pairs in the order they must be sent. They go out between opening and
        // closing the repeater, and before the demodulator is switched over.
        const std::uint8_t standby[][2] = {{0x06, 0xb1}, {0x05, 0xa0}, {0x07, 0x3a}, {0x08, 0x40},
                                           {0x09, 0xc0}, {0x0a, 0x36}, {0x0c, 0x35}, {0x0f, 0x68},
                                           {0x11, 0x03}, {0x17, 0xf4}, {0x19, 0x0c}};
        for (const auto& w : standby) t.tuner_write(w[0], w[1]);
        t.repeater(false);
        t.demod_write(1, 0xb1, 0x1a);
        t.demod_write(1, 0x15, 0x00);
        t.demod_write(0, 0x08, 0x4d);
        t.demod_write(0, 0x06, c.reg06);
        // 7,000,000 Hz into the IF registers: no tuner register.
        t.demod_write(1, 0x19, 0x30);
        t.demod_write(1, 0x1a, 0x71);
        t.demod_write(1, 0x1b, 0xc8);
        test::expect_trace(s.steps(), t.steps);
        EXPECT_EQ(s.sdr->direct_sampling(), c.got);
        EXPECT_EQ(s.stick->direct_sampling(), c.got);

        s.stick->clear_transfers();
        ASSERT_TRUE(s.sdr->set_center_freq(7'000'000));
        // Index 0x0610 marks an I2C write, the way tuner registers are reached. Tuning again in
        // this mode has to leave the tuner alone.
        for (const auto& tr : s.stick->transfers()) EXPECT_NE(tr.index, 0x0610) << "a tuner write";
        // One count of the IF register is 28,800,000 / 2^22, about 6.87 Hz, and the fraction is
        // cut off: 7 MHz becomes 1,019,448 counts, about 6 Hz low.
        EXPECT_NEAR(s.stick->tuned_hz(), 7'000'000.0, 10.0);
    }
}

TEST(DirectSampling, IfRegisterWrapsAtTwentyTwoBits) {
    // The register takes the negated count in 22 bits: 3,570,000 Hz is 519,918 counts, and
    // 4,194,304 - 519,918 = 3,674,386 = 0x381112.
    EXPECT_EQ(if_register_value(3'570'000) & 0x3fffff, 0x381112);
    EXPECT_EQ(if_register_value(7'000'000) & 0x3fffff, 0x3071c8);
    // 28.65 MHz wraps to a small positive count: the chip then sits 150 kHz below 0 Hz.
    OpenStick s;
    // 28.65 MHz is 4,172,458 counts, beyond half of the 22-bit range. Negated and wrapped it
    // leaves +21,846, which at 6.87 Hz a count is about 150 kHz on the other side of zero.
    ASSERT_TRUE(s.sdr->set_direct_sampling(DirectSampleMode::OnSwapped));
    ASSERT_TRUE(s.sdr->set_center_freq(28'650'000));
    EXPECT_NEAR(s.stick->tuned_hz(), -150'000.0, 10.0);
}

TEST(BlogModel, FoundFromExactStrings) {
    struct Case {
        const char* name;
        UsbString manufacturer;
        UsbString product;
        testkit::SimTuner tuner;
        BlogModel model;
        std::uint32_t tuner_xtal;
    };
    const Case cases[] = {
        {"V4", UsbString::present("RTLSDRBlog"), UsbString::present("Blog V4"), testkit::SimTuner::R828D, BlogModel::V4,
         28'800'000},
        {"V4L", UsbString::present("RTLSDRBlog"), UsbString::present("Blog V4L"), testkit::SimTuner::R828D,
         BlogModel::V4L, 16'000'000},
        {"letter case", UsbString::present("rtlsdrblog"), UsbString::present("Blog V4"), testkit::SimTuner::R828D,
         BlogModel::None, 16'000'000},
        {"trailing space", UsbString::present("RTLSDRBlog"), UsbString::present("Blog V4 "), testkit::SimTuner::R828D,
         BlogModel::None, 16'000'000},
        {"no manufacturer", UsbString::missing(), UsbString::present("Blog V4"), testkit::SimTuner::R828D,
         BlogModel::None, 16'000'000},
        {"R820T stick", UsbString::present("Realtek"), UsbString::present("RTL2838UHIDIR"), testkit::SimTuner::R820T,
         BlogModel::None, 28'800'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StickConfig config;
        config.manufacturer = c.manufacturer;
        config.product = c.product;
        config.tuner = c.tuner;
        OpenStick s(config);
        ASSERT_TRUE(s.sdr);
        EXPECT_EQ(s.sdr->blog(), c.model);
        EXPECT_EQ(s.sdr->tuner_xtal(), c.tuner_xtal);
        EXPECT_EQ(s.sdr->usb_strings().product, c.product.value());
    }
}

TEST(Open, UnknownTunerFailsAndLetsTheStickGo) {
    // Built by hand because OpenStick reports a test failure when opening fails. The shared
    // pointer from plug() keeps the stick within reach, so its log and open state can be checked
    // afterwards.
    ScopedSimUsb usb;
    StickConfig config;
    config.tuner = testkit::SimTuner::None;
    auto stick = usb->plug(config);
    auto r = RtlSdr::open(DeviceId::Index(0));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, RtlsdrError::Kind::Message);
    EXPECT_EQ(r.error().text, "Failed to find tuner, aborting");
    EXPECT_FALSE(stick->is_open());
    // Dropped without a power-down: the last transfer is the second probe's.
    EXPECT_EQ(stick->transfers().back().value, 0x74);
}

TEST(Open, UnreadableEepromStillOpensWithNothingForced) {
    StickConfig config;
    // Bit 0 set and bit 1 clear would force direct sampling and the bias tee. Since the EEPROM
    // can't be read, neither may take effect, and opening must carry on to the tuner.
    config.eeprom[7] = 0x01;  // would force both
    config.eeprom_readable = false;
    OpenStick s(config);
    ASSERT_TRUE(s.sdr);
    EXPECT_FALSE(s.sdr->force_bias_tee());
    EXPECT_FALSE(s.sdr->force_direct_sampling());
    EXPECT_EQ(s.sdr->tuner().get_if_freq(), 3'570'000u);  // the tuner came up after it
}

TEST(Open, TimedOutControlTransferFailsTheOpen) {
    testkit::ScopedFakeClock clock;
    // The fake clock moves by itself, so the timeout passes without real waiting and can be
    // measured exactly.
    clock->set_auto_advance(true);
    ScopedSimUsb usb;
    auto stick = usb->plug();
    stick->set_fault_hook(
        [](const SimTransfer& t) { return t.value == 0x300b ? SimFault::time_out() : SimFault::none(); });
    const auto before = clock->steady_now();
    auto r = RtlSdr::open(DeviceId::Index(0));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, RtlsdrError::Kind::Usb);
    EXPECT_EQ(r.error().text, "USB transfer timed out");
    // The whole failed open takes 300 ms of fake time; a second wait after the timeout, such as a
    // retry, would lengthen it and break this check.
    EXPECT_EQ(clock->steady_now() - before, std::chrono::milliseconds(300));
    EXPECT_FALSE(stick->is_open());
}

}  // namespace
}  // namespace bw
