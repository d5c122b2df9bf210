// The open stick's transfers, step by step: bring-up, the sample rate and tuning of the worked
// example, power-down.
#include <gtest/gtest.h>

#include "stickdriver/rtlsdr.h"
#include "testkit/stick_sim.h"
#include "tests/native/stickdriver/trace.h"

namespace bw {
namespace {

using test::Trace;
using testkit::ScopedSimUsb;
using testkit::SimTuner;
using testkit::StickConfig;

const std::vector<std::uint8_t> tuner_init_array{0x83, 0x32, 0x75, 0xc0, 0x40, 0xd6, 0x6c, 0xf5, 0x63,
                                                 0x75, 0x68, 0x6c, 0x83, 0x80, 0x00, 0x0f, 0x00, 0xc0,
                                                 0x30, 0x48, 0xcc, 0x60, 0x00, 0x54, 0xae, 0x4a, 0xc0};

// The PLL at 56 MHz with a 28.8 MHz crystal and no fine-tune correction: mix_div 32 (div_num 4),
// nint 31, sdm 7,282; the simulated PLL locks.
void calibration_pll(Trace& t) {
    t.tuner_mask(0x10, 0x00, 0x10);
    t.tuner_mask(0x1a, 0x00, 0x0c);
    t.tuner_mask(0x12, 0x80, 0xe0);
    t.tuner_read(5);
    t.tuner_mask(0x10, 4 << 5, 0xe0);
    t.tuner_write(0x14, 0x84);
    t.tuner_mask(0x12, 0x00, 0x08);
    t.tuner_write(0x16, 7282 >> 8);
    t.tuner_write(0x15, 7282 & 0xff);
    t.tuner_read(5);
    t.tuner_mask(0x1a, 0x08, 0x08);
}

// Bring-up of an R820T stick whose EEPROM reads, with calibration code `cal` found at once.
Trace bring_up(std::uint8_t cal) {
    Trace t;
    t.claim();
    t.block_write(1, 0x2000, 0x09, 1);  // the test write of the port reset
    t.block_write(1, 0x2000, 0x09, 1);
    t.block_write(1, 0x2158, 0x0002, 2);
    t.block_write(1, 0x2148, 0x1002, 2);
    t.block_write(2, 0x300b, 0x22, 1);
    t.block_write(2, 0x3000, 0xe8, 1);
    t.demod_write(1, 0x01, 0x14);
    t.demod_write(1, 0x01, 0x10);
    t.demod_write(1, 0x15, 0x00);
    t.demod_write(1, 0x16, 0x0000, 2);
    for (std::uint8_t a = 0x16; a <= 0x1a; ++a) t.demod_write(1, a, 0x00);
    const std::uint8_t fir[] = {0xca, 0xdc, 0xd7, 0xd8, 0xe0, 0xf2, 0x0e, 0x35, 0x06, 0x50,
                                0x9c, 0x0d, 0x71, 0x11, 0x14, 0x71, 0x74, 0x19, 0x41, 0xa5};
    for (std::uint8_t i = 0; i < 20; ++i) t.demod_write(1, static_cast<std::uint8_t>(0x1c + i), fir[i]);
    t.demod_write(0, 0x19, 0x05);
    t.demod_write(1, 0x93, 0xf0);
    t.demod_write(1, 0x94, 0x0f);
    t.demod_write(1, 0x11, 0x00);
    t.demod_write(1, 0x04, 0x00);
    t.demod_write(0, 0x61, 0x60);
    t.demod_write(0, 0x06, 0x80);
    t.demod_write(1, 0xb1, 0x1b);
    t.demod_write(0, 0x0d, 0x83);
    t.repeater(true);
    t.i2c_write(0x34, {0x00});  // the probe finds the R820T
    t.i2c_read(0x34, 1);
    t.demod_write(1, 0xb1, 0x1a);
    t.demod_write(0, 0x08, 0x4d);
    t.demod_write(1, 0x19, 0x38);  // IF 3,570,000 Hz
    t.demod_write(1, 0x1a, 0x11);
    t.demod_write(1, 0x1b, 0x12);
    t.demod_write(1, 0x15, 0x01);
    t.i2c_write(0xa0, {0x00});
    for (int i = 0; i < 256; ++i) t.i2c_read(0xa0, 1);
    // The tuner's init, from the init array in its cache.
    testkit::SimUsb blank;
    auto fresh = blank.plug();
    t.tuner_at(0x34, *fresh);
    t.tuner_block(0x05, tuner_init_array);
    t.tuner_write(0x0c, 0xf0);
    t.tuner_mask(0x13, 0x31, 0x3f);
    t.tuner_mask(0x1d, 0x00, 0x38);
    t.tuner_mask(0x0b, 0x60, 0x60);
    t.tuner_mask(0x0f, 0x04, 0x04);
    t.tuner_mask(0x10, 0x00, 0x03);
    calibration_pll(t);
    t.tuner_mask(0x0b, 0x10, 0x10);
    t.tuner_mask(0x0b, 0x00, 0x04);
    t.tuner_read(5);
    t.tuner_mask(0x0a, static_cast<std::uint8_t>(0x10 | cal), 0x1f);
    const std::uint8_t tail[][3] = {
        {0x0b, 0xef, 0x6b}, {0x07, 0x80, 0x00}, {0x06, 0x30, 0x10}, {0x1e, 0x60, 0x60}, {0x05, 0x80, 0x00},
        {0x1f, 0x80, 0x00}, {0x0f, 0x80, 0x00}, {0x19, 0x60, 0x60}, {0x1d, 0xc7, 0xc5}, {0x1c, 0xf8, 0x20},
        {0x0d, 0xff, 0x53}, {0x0e, 0xff, 0x75}, {0x05, 0x60, 0x00}, {0x06, 0x08, 0x00}, {0x11, 0x38, 0x38},
        {0x17, 0x30, 0x30}, {0x0a, 0x60, 0x40}, {0x1d, 0x38, 0x00}, {0x1c, 0x04, 0x00}, {0x06, 0x40, 0x00},
        {0x1a, 0x30, 0x30}, {0x1d, 0x38, 0x18}, {0x1c, 0x04, 0x04}, {0x1e, 0x1f, 0x0e}, {0x1a, 0x30, 0x20},
        {0x10, 0x04, 0x04},
    };
    for (const auto& w : tail) t.tuner_mask(w[0], w[2], w[1]);
    t.repeater(false);
    return t;
}

using test::OpenStick;

TEST(BringUp, MakesTheTransfersOfEachStepInOrder) {
    OpenStick s;
    test::expect_trace(s.steps(), bring_up(0x08).steps);
    EXPECT_FALSE(s.stick->i2c_repeater_on());
    EXPECT_EQ(s.sdr->center_freq(), 0u);
    EXPECT_EQ(s.sdr->sample_rate(), 0u);
    EXPECT_EQ(s.sdr->direct_sampling(), DirectSampleMode::Off);
    EXPECT_EQ(s.sdr->tuner().get_info().id, "r820t");
    EXPECT_EQ(s.sdr->tuner().get_if_freq(), 3'570'000u);
}

TEST(BringUp, CalibrationCodeFifteenTwiceBecomesZero) {
    StickConfig config;
    config.calibration_code = 0x0f;
    OpenStick s(config);
    // Two calibration attempts: the second repeats the first one's writes and reads.
    std::size_t reads_of_five = 0;
    for (const auto& t : s.stick->transfers()) {
        if (t.kind == testkit::SimTransfer::Kind::ControlIn && t.index == 0x0600 && t.length == 5) ++reads_of_five;
    }
    EXPECT_EQ(reads_of_five, 6u);  // per attempt: two in the PLL, one for the code
    EXPECT_EQ(s.stick->tuner_reg(0x0a) & 0x1f, 0x10);
}

TEST(SampleRateAndTuning, WorkedExampleAt95050000) {
    OpenStick s;
    s.stick->clear_transfers();
    Trace rate;
    rate.tuner_at(0x34, *s.stick);
    ASSERT_TRUE(s.sdr->set_sample_rate(1'152'000));
    rate.repeater(true);
    rate.tuner_mask(0x0a, 0x00, 0x10);  // bandwidth 1,152,000: narrow filter, reg_0b 0xeb
    rate.tuner_mask(0x0b, 0xeb, 0xef);
    rate.repeater(false);
    rate.demod_write(1, 0x19, 0x3c);  // IF 1,700,000 Hz: -247,580 is 0x3c38e4 in 22 bits
    rate.demod_write(1, 0x1a, 0x38);
    rate.demod_write(1, 0x1b, 0xe4);
    // The retune to the stored 0 Hz: oscillator 1.7 MHz, row 0, the divider of last resort.
    rate.repeater(true);
    rate.tuner_mask(0x17, 0x08, 0x08);
    rate.tuner_mask(0x1a, 0x02, 0xc3);
    rate.tuner_write(0x1b, 0xdf);
    rate.tuner_mask(0x10, 0x00, 0x0b);
    rate.tuner_mask(0x08, 0x00, 0x3f);
    rate.tuner_mask(0x09, 0x00, 0x3f);
    rate.tuner_mask(0x10, 0x00, 0x10);
    rate.tuner_mask(0x1a, 0x00, 0x0c);
    rate.tuner_mask(0x12, 0x80, 0xe0);
    rate.tuner_read(5);
    rate.tuner_mask(0x10, 0x00, 0xe0);  // mix_div 128, div_num 0
    // vco 217,600,000: nint 3, so ni -2 and si -2: (-2 - 128) & 0xff.
    rate.tuner_write(0x14, 0x7e);
    rate.tuner_mask(0x12, 0x00, 0x08);  // vco_fra 44,800 kHz
    // sdm for 44,800 of 57,600: 32768 + 8192 + 4096 + ... as the halving steps fit.
    std::uint32_t sdm = 0;
    {
        std::uint64_t fra = 44'800;
        for (std::uint64_t n = 2; fra > 1; n <<= 1) {
            if (fra > 57'600 / n) {
                sdm += static_cast<std::uint32_t>(32768 / (n / 2));
                fra -= 57'600 / n;
                if (n >= 32768) break;
            }
        }
    }
    rate.tuner_write(0x16, static_cast<std::uint8_t>(sdm >> 8));
    rate.tuner_write(0x15, static_cast<std::uint8_t>(sdm & 0xff));
    rate.tuner_read(5);
    rate.tuner_mask(0x12, 0x80, 0xe0);  // no lock: once more
    rate.tuner_read(5);
    rate.repeater(false);
    rate.demod_write(1, 0x9f, 104'857'600 >> 16, 2);
    rate.demod_write(1, 0xa1, 104'857'600 & 0xffff, 2);
    rate.demod_write(1, 0x3f, 0x00);
    rate.demod_write(1, 0x3e, 0x00);
    rate.demod_write(1, 0x01, 0x14);
    rate.demod_write(1, 0x01, 0x10);
    test::expect_trace(s.steps(), rate.steps);
    EXPECT_EQ(s.sdr->sample_rate(), 1'152'000u);
    EXPECT_EQ(s.sdr->tuner().get_if_freq(), 1'700'000u);

    s.stick->clear_transfers();
    Trace tune;
    tune.tuner_at(0x34, *s.stick);
    ASSERT_TRUE(s.sdr->set_center_freq(95'050'000));
    tune.repeater(true);
    // Oscillator 96,750,000 Hz: row 8 (from 90 MHz); the 0 pF capacitor value after init.
    tune.tuner_mask(0x17, 0x00, 0x08);
    tune.tuner_mask(0x1a, 0x02, 0xc3);
    tune.tuner_write(0x1b, 0x34);
    tune.tuner_mask(0x10, 0x00, 0x0b);
    tune.tuner_mask(0x08, 0x00, 0x3f);
    tune.tuner_mask(0x09, 0x00, 0x3f);
    tune.tuner_mask(0x10, 0x00, 0x10);
    tune.tuner_mask(0x1a, 0x00, 0x0c);
    tune.tuner_mask(0x12, 0x80, 0xe0);
    tune.tuner_read(5);
    tune.tuner_mask(0x10, 4 << 5, 0xe0);  // mix_div 32; fine tune 2 needs no correction
    tune.tuner_write(0x14, 0x0a);         // nint 53: ni 10, si 0
    tune.tuner_mask(0x12, 0x00, 0x08);
    tune.tuner_write(0x16, 0xbf);  // sdm 49,150
    tune.tuner_write(0x15, 0xfe);
    tune.tuner_read(5);
    tune.tuner_mask(0x1a, 0x08, 0x08);  // locked
    tune.repeater(false);
    test::expect_trace(s.steps(), tune.steps);
    EXPECT_EQ(s.sdr->center_freq(), 95'050'000u);
    EXPECT_TRUE(s.stick->pll_locked());
    EXPECT_NEAR(s.stick->tuned_hz(), 95'050'000.0, 100.0);
}

TEST(PowerDown, StandbyOnceThenNothing) {
    OpenStick s;
    s.stick->clear_transfers();
    Trace down;
    down.tuner_at(0x34, *s.stick);
    down.repeater(true);
    const std::uint8_t standby[][2] = {{0x06, 0xb1}, {0x05, 0xa0}, {0x07, 0x3a}, {0x08, 0x40},
                                       {0x09, 0xc0}, {0x0a, 0x36}, {0x0c, 0x35}, {0x0f, 0x68},
                                       {0x11, 0x03}, {0x17, 0xf4}, {0x19, 0x0c}};
    for (const auto& w : standby) down.tuner_write(w[0], w[1]);
    down.repeater(false);
    down.block_write(2, 0x3000, 0x20, 1);

    ASSERT_TRUE(s.sdr->power_down());
    test::expect_trace(s.steps(), down.steps);
    EXPECT_TRUE(s.sdr->powered_down());
    s.stick->clear_transfers();
    EXPECT_TRUE(s.sdr->power_down());
    s.sdr.reset();  // closing after a power-down makes no transfer either
    EXPECT_TRUE(s.stick->transfers().empty());
    EXPECT_FALSE(s.stick->is_open());
}

TEST(PowerDown, ClosingWithoutPowerDownPutsTheStickInStandby) {
    OpenStick s;
    s.stick->clear_transfers();
    s.sdr.reset();
    const auto t = s.stick->transfers();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back().value, 0x3000);
    EXPECT_EQ(t.back().data, std::vector<std::uint8_t>{0x20});
    EXPECT_FALSE(s.stick->is_open());
}

TEST(PowerDown, UnpluggedStickFailsAndStaysNotPoweredDown) {
    OpenStick s;
    s.usb->unplug(*s.stick);
    auto r = s.sdr->power_down();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, RtlsdrError::Kind::Usb);
    EXPECT_FALSE(s.sdr->powered_down());
    s.sdr.reset();  // closing tries once more and lets go
}

}  // namespace
}  // namespace bw
