// The R820T/R828D tuner: gains, IF filter, PLL, frequency ranges and the R828D's inputs.
#include "stickdriver/tuners/r82xx.h"

#include <gtest/gtest.h>

#include "stickdriver/rtlsdr.h"
#include "testkit/stick_sim.h"
#include "tests/native/stickdriver/trace.h"

namespace bw {
namespace {

using test::OpenStick;
using testkit::ScopedSimUsb;
using testkit::SimTuner;
using testkit::StickConfig;

// A tuner driven directly on a simulated stick, the I2C repeater on.
struct BareTuner {
    // The order of the members matters: they are destroyed from the last to the first, so the
    // tuner and the handle go before the simulated bus they use.
    ScopedSimUsb usb;
    std::shared_ptr<testkit::SimStick> stick;
    DeviceHandle handle;
    std::optional<R82xx> tuner;

    explicit BareTuner(StickConfig config = {}, BlogModel blog = BlogModel::None) {
        // This has to be read before config is moved into plug below.
        const bool r828d = config.tuner == SimTuner::R828D;
        stick = usb->plug(std::move(config));
        auto h = open_device(DeviceId::Index(0));
        EXPECT_TRUE(h.has_value());
        handle = std::move(*h);
        // This write switches the repeater on. Without it the tuner does not answer on the I2C bus
        // and init would fail.
        EXPECT_TRUE(demod_write_reg(handle, 1, 0x01, 0x18, 1));
        // Row 0 of the probe table is the R820T and row 1 the R828D.
        tuner.emplace(r82xx_probe_table()[r828d ? 1 : 0], blog);
        // An R828D runs from 16 MHz except on the V4, which has 28.8 MHz like the R820T. The PLL
        // values are worked out from this, so a wrong one would tune elsewhere without an error.
        tuner->set_xtal_freq(r828d && blog != BlogModel::V4 ? 16'000'000 : 28'800'000);
        EXPECT_TRUE(tuner->init(handle));
    }
};

TEST(TunerGain, ManualGainPicksLnaAndMixerSteps) {
    struct Case {
        std::int32_t gain;
        unsigned lna;
        unsigned mix;
    };
    // The LNA and the mixer are raised in turn, LNA first, until the sum reaches the gain asked
    // for. For 9 the first LNA step is enough; 484 needs 15 and 14, and these still serve 496. One
    // more takes the last mixer step, where the search ends, so 1,000 gives the same. Zero or less
    // takes no step.
    const Case cases[] = {{-50, 0, 0},   {0, 0, 0},     {9, 1, 0},     {402, 11, 11}, {480, 14, 13},
                          {484, 15, 14}, {496, 15, 14}, {497, 15, 15}, {1000, 15, 15}};
    // One stick serves every case, so each gain must also replace the step bits that the one
    // before it left.
    OpenStick s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        ASSERT_TRUE(s.sdr->set_tuner_gain(TunerGain::Manual(c.gain)));
        EXPECT_EQ(s.stick->tuner_reg(0x05) & 0x0f, c.lna);
        EXPECT_EQ(s.stick->tuner_reg(0x07) & 0x0f, c.mix);
        EXPECT_EQ(s.stick->tuner_reg(0x05) & 0x10, 0x10);  // LNA gain manual
        EXPECT_EQ(s.stick->tuner_reg(0x07) & 0x10, 0x00);  // mixer gain manual
        // The mask leaves out bits 0x60. A manual gain puts the VGA at the fixed code 8, whatever
        // gain is asked for.
        EXPECT_EQ(s.stick->tuner_reg(0x0c) & 0x9f, 0x08);
        // The gain call switches the repeater on for its tuner writes and must leave it off again.
        EXPECT_FALSE(s.stick->i2c_repeater_on());
    }
    ASSERT_TRUE(s.sdr->set_tuner_gain(TunerGain::Auto()));
    // Bit 0x10 has opposite senses in the two registers: cleared means automatic for the LNA, set
    // means automatic for the mixer.
    EXPECT_EQ(s.stick->tuner_reg(0x05) & 0x10, 0x00);
    EXPECT_EQ(s.stick->tuner_reg(0x07) & 0x10, 0x10);
    EXPECT_EQ(s.stick->tuner_reg(0x0c) & 0x9f, 0x0b);
    EXPECT_EQ(s.sdr->get_tuner_gains().size(), 29u);
    // The highest gain on offer is also the last one that LNA 15 with mixer 14 still reaches in
    // the table above.
    EXPECT_EQ(s.sdr->get_tuner_gains().back(), 496);
}

TEST(TunerGain, ReadBackSumsTheStepsOfTheStatusIndexes) {
    BareTuner t;
    // LNA and mixer 11 each come back as status byte 3 = 0xbb; the VGA code 8 from the cache.
    ASSERT_TRUE(t.tuner->set_gain(t.handle, TunerGain::Manual(402)));
    ASSERT_EQ(t.tuner->cached(0x0c) & 0x0f, 0x08);
    auto g = t.tuner->get_gain(t.handle);
    ASSERT_TRUE(g);
    // LNA and mixer give 263 + 139 = 402, the gain that was set. The VGA adds 210 - 47 = 163, so
    // the value read back is 565 and not the one asked for.
    EXPECT_EQ(*g, 263 + 139 + 210 - 47);
}

TEST(TunerBandwidth, FilterAndIntermediateFrequencyFollowTheBandwidth) {
    struct Case {
        std::uint32_t bw;
        std::uint32_t int_freq;
        std::uint8_t reg_0b;
        std::uint8_t reg_0a_bit4;
    };
    // Upper limits belong to their row: 350,000 keeps 2,125,000, and one hertz more moves on to
    // 2,075,000. Past 2,430,000 the intermediate frequency jumps to 3,570,000 and bit 4 of 0x0a is
    // set.
    const Case cases[] = {
        {250'000, 2'125'000, 0xe6, 0x00},   {1'152'000, 1'700'000, 0xeb, 0x00}, {2'000'000, 1'625'000, 0xaf, 0x00},
        {2'083'334, 1'940'000, 0x8c, 0x00}, {2'400'000, 1'815'000, 0x8f, 0x00}, {2'430'000, 1'815'000, 0x8f, 0x00},
        {2'430'001, 3'570'000, 0x6b, 0x10}, {3'200'000, 3'570'000, 0x6b, 0x10}, {6'500'000, 4'570'000, 0x2a, 0x10},
        {8'000'000, 4'570'000, 0x0b, 0x10}, {350'000, 2'125'000, 0xe6, 0x00},   {350'001, 2'075'000, 0xe7, 0x00},
    };
    // The last two cases come after 8 MHz on the same tuner, so bit 4 of 0x0a must also be cleared
    // again on the way down.
    BareTuner t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bw);
        ASSERT_TRUE(t.tuner->set_bandwidth(t.handle, c.bw, c.bw));
        // set_freq adds this value to the frequency it is given, so a new bandwidth moves the
        // oscillator that a later tune needs.
        EXPECT_EQ(t.tuner->get_if_freq(), c.int_freq);
        // Bit 4 of 0x0b is masked out on both sides and not checked.
        EXPECT_EQ(t.stick->tuner_reg(0x0b) & 0xef, c.reg_0b & 0xef);
        EXPECT_EQ(t.stick->tuner_reg(0x0a) & 0x10, c.reg_0a_bit4);
    }
}

TEST(TunerPll, CalibrationFrequencyOfTheWorkedExample) {
    BareTuner t;
    // 56 MHz times 32 is 1,792 MHz. Twice the 28.8 MHz crystal goes into that 31 times and leaves
    // 6.4 MHz. With 31 - 13 = 18 = 4 * 4 + 2, register 0x14 holds 4 + (2 << 6) = 0x84.
    ASSERT_TRUE(t.tuner->set_pll(t.handle, 56'000'000));
    EXPECT_EQ(t.stick->tuner_reg(0x14), 0x84);
    // The fraction is 6.4 / 57.6 * 65,536 = 7,281.8, stored as 7,282 with its high byte in 0x16.
    EXPECT_EQ((t.stick->tuner_reg(0x16) << 8) | t.stick->tuner_reg(0x15), 7282);
    // The divider 32 is 2 to the power 4 + 1, so its number is 4.
    EXPECT_EQ(t.stick->tuner_reg(0x10) >> 5, 4);
    EXPECT_TRUE(t.tuner->has_lock());
}

TEST(TunerPll, FineTuneCorrectsTheDividerWithinItsThreeBits) {
    struct Case {
        const char* name;
        SimTuner chip;
        std::uint8_t fine_tune;
        std::uint32_t freq;
        unsigned div_num;
    };
    // The neutral value is 2 on the R820T and 1 on the R828D. A reading above it lowers the
    // divider number by one, a reading below raises it by one. At 1 MHz no divider fits and the
    // number starts from 0, so the low reading gives 1.
    const Case cases[] = {
        {"R820T, no correction", SimTuner::R820T, 2, 100'000'000, 4},
        {"R820T, fine tune low", SimTuner::R820T, 1, 100'000'000, 5},
        {"R820T, fine tune high", SimTuner::R820T, 3, 100'000'000, 3},
        {"R828D, fine tune high", SimTuner::R828D, 2, 100'000'000, 3},
        // 1,091.7 MHz needs the smallest divider; a correction below it stays at 0.
        {"R828D at 1,090 MHz, fine tune 2", SimTuner::R828D, 2, 1'091'700'000, 0},
        {"R820T at 1,090 MHz, fine tune 3", SimTuner::R820T, 3, 1'091'700'000, 0},
        {"low fallback, fine tune low", SimTuner::R820T, 0, 1'000'000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StickConfig config;
        config.tuner = c.chip;
        BareTuner t(config);
        // The value is changed after init has run, so set_pll must read it from the chip afresh.
        t.stick->set_fine_tune(c.fine_tune);
        ASSERT_TRUE(t.tuner->set_pll(t.handle, c.freq));
        // The number fills the top three bits of 0x10. Without the lower limit, -1 would be cut to
        // 7, the largest divider.
        EXPECT_EQ(t.stick->tuner_reg(0x10) >> 5, c.div_num);
    }
}

TEST(TunerPll, R828DAt1090MHzWithFineTune2TunesAndLocks) {
    StickConfig config;
    config.tuner = SimTuner::R828D;
    config.fine_tune = 2;
    OpenStick s(config);
    // The rate comes first because it fixes the intermediate frequency that the next call adds to
    // the centre.
    ASSERT_TRUE(s.sdr->set_sample_rate(2'400'000));
    ASSERT_TRUE(s.sdr->set_center_freq(1'090'000'000));
    EXPECT_EQ(s.stick->tuner_reg(0x10) >> 5, 0);
    EXPECT_TRUE(s.stick->pll_locked());
    // tuned_hz is the received frequency with the intermediate frequency already taken off, so it
    // is compared with the centre itself.
    EXPECT_NEAR(s.stick->tuned_hz(), 1'090'000'000.0, 1000.0);
}

TEST(TunerPll, DividerAboveItsLimitFailsBeforeItIsCutToEightBits) {
    // At 1,843,200,000 Hz no divider fits, so the divider of last resort (128) makes nint 4,096,
    // whose low eight bits would be 0.
    BareTuner t;
    // 1,843.2 MHz * 128 / 57.6 MHz is exactly 4,096. The limit has to be tested on the full
    // number, since the cut one would look small enough.
    auto r = t.tuner->set_pll(t.handle, 1'843'200'000);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, RtlsdrError::Kind::Message);
    EXPECT_EQ(r.error().text, "[R82xx] No valid PLL values for 1843200000 Hz!");

    OpenStick s;
    ASSERT_TRUE(s.sdr->set_center_freq(100'000'000));
    auto tuned = s.sdr->set_center_freq(1'800'000'000);
    ASSERT_FALSE(tuned);
    // The message names the oscillator frequency: 1,800,000,000 plus the 3,570,000 in force while
    // no sample rate has been set.
    EXPECT_EQ(tuned.error().text, "[R82xx] No valid PLL values for 1803570000 Hz!");
    // A failed tune leaves the last frequency that worked.
    EXPECT_EQ(s.sdr->center_freq(), 100'000'000u);
}

TEST(TunerPll, NoLockIsNoFailure) {
    StickConfig config;
    config.pll_locks = false;
    OpenStick s(config);
    // A caller that cares about the lock has to ask for it, as the return value does not tell.
    ASSERT_TRUE(s.sdr->set_center_freq(100'000'000));
    EXPECT_EQ(s.sdr->center_freq(), 100'000'000u);
    EXPECT_FALSE(s.stick->pll_locked());
}

TEST(TunerRanges, RowIsChosenByTheOscillatorFrequency) {
    struct Case {
        std::uint32_t lo;
        std::uint8_t reg_1b;
        std::uint8_t reg_1a;
    };
    const Case cases[] = {{49'999'999, 0xdf, 0x02},  {50'000'000, 0xbe, 0x02},  {96'750'000, 0x34, 0x02},
                          {310'000'000, 0x00, 0x41}, {649'999'999, 0x00, 0x40}, {650'000'000, 0x00, 0x40}};
    BareTuner t;  // int_freq 3,570,000 after init
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lo);
        // set_freq adds the 3,570,000 back, so the oscillator lands exactly on c.lo, on or one
        // hertz below a row's start.
        ASSERT_TRUE(t.tuner->set_freq(t.handle, c.lo - 3'570'000));
        EXPECT_EQ(t.stick->tuner_reg(0x1b), c.reg_1b);
        EXPECT_EQ(t.stick->tuner_reg(0x1a) & 0xc3, c.reg_1a);
    }
    // Rows 5 and 6 differ in 0x17 bit 3.
    ASSERT_TRUE(t.tuner->set_freq(t.handle, 74'999'999 - 3'570'000));
    EXPECT_EQ(t.stick->tuner_reg(0x17) & 0x08, 0x08);
    // One hertz more starts the next row, and bit 3 has to be cleared, not merely left unset.
    ASSERT_TRUE(t.tuner->set_freq(t.handle, 75'000'000 - 3'570'000));
    EXPECT_EQ(t.stick->tuner_reg(0x17) & 0x08, 0x00);
}

// Writes to tuner register 0x05 since the transfers were cleared.
int input_writes(const testkit::SimStick& stick) {
    int n = 0;
    for (const auto& t : stick.transfers()) {
        // The first byte of an I2C write is the register it starts at, so a burst that starts
        // lower and runs across 0x05 is not counted.
        if (t.kind == testkit::SimTransfer::Kind::ControlOut && t.index == 0x0610 && !t.data.empty() &&
            t.data[0] == 0x05) {
            ++n;
        }
    }
    return n;
}

TEST(TunerInputs, R828DWithoutModelSwitchesAbove345MHzOnlyWhenTheInputChanges) {
    StickConfig config;
    config.tuner = SimTuner::R828D;
    OpenStick s(config);
    EXPECT_EQ(s.sdr->tuner_xtal(), 16'000'000u);
    struct Step {
        std::uint32_t f;
        std::uint8_t reg05_bits;  // 0x60 Cable1, 0x00 AirIn
        int writes;
    };
    // The limit applies to the frequency asked for: 345,000,000 is still Cable1, though the
    // oscillator lies above it. The first tune has no known input and must write. After that only
    // a crossing does, in either direction.
    const Step steps[] = {{100'000'000, 0x60, 1}, {101'000'000, 0x60, 0}, {345'000'000, 0x60, 0},
                          {345'000'001, 0x00, 1}, {400'000'000, 0x00, 0}, {345'000'000, 0x60, 1}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.f);
        // Emptying the trace makes the count that of this step alone.
        s.stick->clear_transfers();
        ASSERT_TRUE(s.sdr->set_center_freq(st.f));
        EXPECT_EQ(s.stick->tuner_reg(0x05) & 0x60, st.reg05_bits);
        EXPECT_EQ(input_writes(*s.stick), st.writes);
    }
}

TEST(TunerInputs, BlogV4SwitchesCable2Cable1AndAir) {
    OpenStick s(testkit::blog_v4_config());
    EXPECT_EQ(s.sdr->blog(), BlogModel::V4);
    EXPECT_EQ(s.sdr->tuner_xtal(), 28'800'000u);
    ASSERT_TRUE(s.sdr->set_sample_rate(1'152'000));
    struct Case {
        std::uint32_t f;
        bool gpio5;
        std::uint8_t reg05;  // bits 0x60
        std::uint8_t reg06;  // bit 0x08
        std::uint8_t reg17;  // bit 0x08
    };
    const Case cases[] = {
        {7'100'000, false, 0x20, 0x08, 0x08},   // Cable2, through the upconverter
        {28'800'000, false, 0x20, 0x08, 0x08},  // the boundary is still HF
        {100'000'000, true, 0x60, 0x00, 0x00},  // Cable1, inside 85-112 MHz
        {150'000'000, true, 0x60, 0x00, 0x08},   {250'000'000, true, 0x60, 0x00, 0x08},
        {250'000'001, true, 0x00, 0x00, 0x08},  // AirIn
        {1'090'000'000, true, 0x00, 0x00, 0x08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        // The cases run upwards on one stick, so each input must also clear the bits of the one
        // before: Cable2's bit in 0x06 goes when Cable1 takes over.
        ASSERT_TRUE(s.sdr->set_center_freq(c.f));
        EXPECT_EQ(s.stick->gpio_high(5), c.gpio5);
        EXPECT_EQ(s.stick->tuner_reg(0x05) & 0x60, c.reg05);
        EXPECT_EQ(s.stick->tuner_reg(0x06) & 0x08, c.reg06);
        EXPECT_EQ(s.stick->tuner_reg(0x17) & 0x08, c.reg17);
        // At 28.8 MHz itself the tuner is not moved up although the upconverter is switched in.
        if (c.f != 28'800'000) {
            EXPECT_NEAR(s.stick->tuned_hz(), c.f, 1000.0);
        }
    }
    // HF on every call: 0x1a [0xc3] 0x40 and 0x1b 0x00.
    ASSERT_TRUE(s.sdr->set_center_freq(7'100'000));
    // The oscillator is at 7.1 + 28.8 + 1.7 = 37.6 MHz, where the range table gives 0x02 and 0xdf.
    // The HF values have to replace these after each tune.
    EXPECT_EQ(s.stick->tuner_reg(0x1a) & 0xc3, 0x40);
    EXPECT_EQ(s.stick->tuner_reg(0x1b), 0x00);
}

TEST(TunerInputs, BlogV4LHasSixteenMegahertzAndAnHfInput) {
    StickConfig config = testkit::blog_v4_config();
    // Only the product string differs from the V4, and it decides both the model and the crystal.
    config.product = UsbString::present("Blog V4L");
    OpenStick s(config);
    EXPECT_EQ(s.sdr->blog(), BlogModel::V4L);
    EXPECT_EQ(s.sdr->tuner_xtal(), 16'000'000u);
    ASSERT_TRUE(s.sdr->set_sample_rate(1'152'000));
    // 28.8 MHz itself is not upconverted but takes the HF input.
    ASSERT_TRUE(s.sdr->set_center_freq(28'800'000));
    EXPECT_FALSE(s.stick->gpio_high(5));
    // These are the bits of Cable1, so the HF input here differs from the V4's, which uses 0x20.
    EXPECT_EQ(s.stick->tuner_reg(0x05) & 0x60, 0x60);
    EXPECT_EQ(s.stick->tuner_reg(0x1a) & 0xc3, 0x40);
    ASSERT_TRUE(s.sdr->set_center_freq(144'390'000));
    EXPECT_TRUE(s.stick->gpio_high(5));
    EXPECT_EQ(s.stick->tuner_reg(0x05) & 0x60, 0x00);
    EXPECT_NEAR(s.stick->tuned_hz(), 144'390'000.0, 1000.0);
}

TEST(TunerInputs, FailedSwitchIsMadeAgainOnTheNextCall) {
    StickConfig config;
    config.tuner = SimTuner::R828D;
    OpenStick s(config);
    ASSERT_TRUE(s.sdr->set_center_freq(100'000'000));
    // The input write to 0x05 fails once.
    bool failed_once = false;
    s.stick->set_fault_hook([&](const testkit::SimTransfer& t) {
        // Two bytes are one register number and one value, so only a single write to 0x05 is
        // caught and not a longer burst.
        if (!failed_once && t.index == 0x0610 && t.data.size() == 2 && t.data[0] == 0x05) {
            failed_once = true;
            return testkit::SimFault::fail(UsbErrorKind::Stalled);
        }
        return testkit::SimFault::none();
    });
    EXPECT_FALSE(s.sdr->set_center_freq(400'000'000));
    EXPECT_EQ(s.sdr->center_freq(), 100'000'000u);
    // The same frequency again must repeat the write. If the tuner noted the new input before the
    // write had worked, this call would skip it and stay on Cable1.
    ASSERT_TRUE(s.sdr->set_center_freq(400'000'000));
    EXPECT_EQ(s.stick->tuner_reg(0x05) & 0x60, 0x00);
}

TEST(TunerStandby, ExitBeforeInitMakesNoTransfer) {
    ScopedSimUsb usb;
    auto stick = usb->plug();
    auto h = open_device(DeviceId::Index(0));
    ASSERT_TRUE(h);
    R82xx tuner(r82xx_probe_table()[0], BlogModel::None);
    EXPECT_TRUE(tuner.exit(*h));
    // Neither open_device nor the tuner's constructor leaves a transfer in the trace, so it must
    // still be empty after exit.
    EXPECT_TRUE(stick->transfers().empty());
}

}  // namespace
}  // namespace bw
