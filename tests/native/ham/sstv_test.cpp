#include "src/ham/sstv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "testkit/spoilt_sound.h"
#include "testkit/sstv_signals.h"

namespace bw {
namespace {

constexpr double rate = 24'000.0;
constexpr float amplitude = 0.5f;
// A frequency made at buffer position p reflects the sound around input sample p + 31, the
// middle of the 63-tap filters.
constexpr std::size_t filter_middle = 31;

std::vector<SstvOutput> feed(SstvDecoder& decoder, std::span<const float> sound, std::size_t block) {
    std::vector<SstvOutput> all;
    for (std::size_t at = 0; at < sound.size(); at += block) {
        auto out = decoder.process(sound.subspan(at, std::min(block, sound.size() - at)));
        for (auto& o : out) all.push_back(std::move(o));
    }
    return all;
}

std::vector<SstvOutput> decode(std::span<const float> sound, std::size_t block = 683) {
    SstvDecoder decoder;
    return feed(decoder, sound, block);
}

std::string mode_name(SstvMode mode) { return std::string(sstv_mode_info(mode).name); }

// Half a second of silence (or of a tone), a header, half a second of silence.
std::vector<float> header_sound(const testkit::VisOptions& vis, double before_hz = 0.0) {
    testkit::SstvSound sound(rate, amplitude);
    if (before_hz > 0.0) {
        sound.tone(before_hz, 0.5);
    } else {
        sound.silence(0.5);
    }
    testkit::sstv_vis(sound, vis);
    sound.silence(0.5);
    return sound.take();
}

// ---- VIS header ------------------------------------------------------------------------------

TEST(SstvHeader, AcceptsTheThreeCodesAndPassesOverEveryFlaw) {
    struct Case {
        const char* name;
        testkit::VisOptions vis;
        std::optional<SstvMode> heard;
        double before_hz = 0.0;  // a tone before the header instead of silence
    };
    // Code 8 is 0001000: bit 3 is a one, bit 0 a zero.
    const Case cases[] = {
        {"Robot 36", {.code = 8}, SstvMode::Robot36},
        {"PD 120", {.code = 95}, SstvMode::Pd120},
        {"PD 180", {.code = 96}, SstvMode::Pd180},
        {"another mode's code", {.code = 44}, std::nullopt},
        {"odd parity", {.code = 8, .wrong_parity = true}, std::nullopt},
        {"odd parity on PD 120", {.code = 95, .wrong_parity = true}, std::nullopt},
        {"a one at 1,169 Hz is still a one", {.code = 8, .odd_bit = 3, .odd_bit_hz = 1'169.0}, SstvMode::Robot36},
        {"a one at 1,171 Hz is no tone", {.code = 8, .odd_bit = 3, .odd_bit_hz = 1'171.0}, std::nullopt},
        {"a zero at 1,231 Hz is still a zero", {.code = 8, .odd_bit = 0, .odd_bit_hz = 1'231.0}, SstvMode::Robot36},
        {"a zero at 1,229 Hz is no tone", {.code = 8, .odd_bit = 0, .odd_bit_hz = 1'229.0}, std::nullopt},
        {"a bit at 1,200 Hz", {.code = 8, .odd_bit = 5, .odd_bit_hz = 1'200.0}, std::nullopt},
        {"a parity bit at 1,200 Hz", {.code = 8, .odd_bit = 7, .odd_bit_hz = 1'200.0}, std::nullopt},
        {"a 1,500 Hz tone instead of the leader", {.code = 8, .leader = false}, std::nullopt, 1'500.0},
        {"only the second leader", {.code = 8, .leader = false}, SstvMode::Robot36, 1'900.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = decode(header_sound(c.vis, c.before_hz));
        if (!c.heard) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        ASSERT_NE(out[0].as<SstvOutput::Incoming>(), nullptr);
        EXPECT_EQ(out[0].as<SstvOutput::Incoming>()->mode, *c.heard);
    }
}

TEST(SstvHeader, HeadersAreHeardInNoiseAt10Db) {
    // Half of them are heard at about 6 dB; at 10 dB every one.
    for (unsigned seed = 0; seed < 12; ++seed) {
        const SstvMode mode = static_cast<SstvMode>(seed % 3);
        SCOPED_TRACE(mode_name(mode) + ", seed " + std::to_string(seed));
        auto sound = header_sound({.code = sstv_mode_info(mode).vis_code});
        testkit::add_sstv_noise(sound, rate, amplitude, 10.0, 200 + seed);
        const auto out = decode(sound);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].as<SstvOutput::Incoming>()->mode, mode);
    }
}

TEST(SstvHeader, NothingComesOfTooFewSamplesAndTheSearchGoesOnInTheNextCall) {
    SstvDecoder decoder;
    EXPECT_TRUE(decoder.process({}).empty());
    const auto sound = header_sound({.code = 95});
    // Up to the middle of the start bit: too little for any test of this header.
    const std::size_t cut = 24'000 / 2 + 14'640 + 360;
    EXPECT_TRUE(decoder.process(std::span(sound).first(100)).empty());
    EXPECT_TRUE(decoder.process(std::span(sound).subspan(100, cut - 100)).empty());
    EXPECT_FALSE(decoder.mode_under_way());
    const auto out = decoder.process(std::span(sound).subspan(cut));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].as<SstvOutput::Incoming>()->mode, SstvMode::Pd120);
    EXPECT_EQ(decoder.mode_under_way(), SstvMode::Pd120);
}

TEST(SstvHeader, AFailedHeaderLeavesTheSearchGoingForTheNextOne) {
    testkit::SstvSound sound(rate, amplitude);
    sound.silence(0.5);
    testkit::sstv_vis(sound, {.code = 44});
    testkit::sstv_vis(sound, {.code = 8, .wrong_parity = true});
    testkit::sstv_vis(sound, {.code = 96});
    sound.silence(0.5);
    const auto out = decode(sound.samples());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].as<SstvOutput::Incoming>()->mode, SstvMode::Pd180);
}

// ---- Picture build from frequencies --------------------------------------------------------

// A frequency track written stretch by stretch, as the decoder's buffer would hold it.
struct Track {
    std::vector<float> f;
    explicit Track(std::size_t n, float hz = 1'900.0f) : f(n, hz) {}
    void put(double from, std::size_t count, float hz) {
        const auto at = static_cast<std::size_t>(from);
        std::fill(f.begin() + static_cast<std::ptrdiff_t>(at), f.begin() + static_cast<std::ptrdiff_t>(at + count), hz);
    }
};

float hz_of_level(float level) { return 1'500.0f + level * 3.137255f; }

TEST(SstvBuild, LinesFollowTheirSyncOrTheLinePeriodWhenTheSyncIsWeak) {
    struct Case {
        const char* name;
        SstvMode mode;
        std::size_t sync_length;  // of line (pair) 1's sync, which lies 20 samples late
        double line1_start;
    };
    // Line 0's full sync lies at 10; line 1's 20 samples after where line 0 puts it. A short sync
    // is found at the first candidate whose window holds all of it.
    const Case cases[] = {
        {"Robot 36, whole sync", SstvMode::Robot36, 216, 10 + 3'600 + 20},
        {"Robot 36, 152 of 216 below 1,350 Hz", SstvMode::Robot36, 152, 10 + 3'600 + 20 + 152 - 216},
        {"Robot 36, 151 of 216", SstvMode::Robot36, 151, 10 + 3'600},
        {"PD 120, whole sync", SstvMode::Pd120, 480, 10 + 12'203.52 + 20},
        {"PD 120, 337 of 480", SstvMode::Pd120, 337, 10 + 12'203.52 - 72},
        {"PD 120, 336 of 480", SstvMode::Pd120, 336, 10 + 12'203.52},
        {"PD 180, 336 of 480", SstvMode::Pd180, 336, 10 + 18'101.76},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool robot = c.mode == SstvMode::Robot36;
        const double period = robot ? 3'600.0 : c.mode == SstvMode::Pd120 ? 12'203.52 : 18'101.76;
        const std::size_t window = robot ? 216 : 480;
        Track track(static_cast<std::size_t>(period * 4));
        track.put(10, window, 1'200.0f);
        track.put(std::round(10 + period) + 20, c.sync_length, 1'200.0f);
        const auto starts = sstv_line_starts(c.mode, track.f);
        ASSERT_EQ(starts.size(), robot ? 240u : 248u);
        EXPECT_DOUBLE_EQ(starts[0], 10.0);
        EXPECT_NEAR(starts[1], c.line1_start, 1e-9);
        // Past the track's end every line is where the one before puts it.
        EXPECT_NEAR(starts.back() - starts[starts.size() - 2], period, 1e-6);
    }
}

TEST(SstvBuild, TheFirstLineIsSoughtOnlyFromThePictureStart) {
    // 200 samples of sync from the picture start on: a candidate before the start would hold
    // them all as well and win as the earlier one.
    Track track(10'000);
    track.put(0, 200, 1'200.0f);
    EXPECT_DOUBLE_EQ(sstv_line_starts(SstvMode::Robot36, track.f)[0], 0.0);
}

TEST(SstvBuild, PixelLevelsRunFrom1500To2300Hz) {
    struct Case {
        const char* name;
        float hz;
        float level;
    };
    const Case cases[] = {
        {"below black", 1'400.0f, 0.0f},    {"black", 1'500.0f, 0.0f},   {"middle", 1'900.0f, 127.5f},
        {"white", 2'300.0f, 255.0f},        {"above white", 2'400.0f, 255.0f},
        {"infinitely high", std::numeric_limits<float>::infinity(), 255.0f},
        {"infinitely low", -std::numeric_limits<float>::infinity(), 0.0f},
        {"not a number is black", std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> f(100, c.hz);
        for (float level : sstv_line_pixels(3.0, 6.6, f, 10)) EXPECT_NEAR(level, c.level, 1e-3);
    }
    // Each pixel takes at least one frequency, even when the step is shorter than a sample; a
    // pixel past the end is 0.
    const std::vector<float> f = {1'500.0f, 2'300.0f, 1'900.0f};
    const auto levels = sstv_line_pixels(0.0, 0.4, f, 10);
    EXPECT_FLOAT_EQ(levels[0], 0.0f);    // [0, 1)
    EXPECT_FLOAT_EQ(levels[1], 0.0f);    // round(0.4) = 0 to round(0.8) = 1
    EXPECT_FLOAT_EQ(levels[2], 255.0f);  // round(0.8) = 1 to round(1.2) = 1, widened to 2
    EXPECT_NEAR(levels[4], 127.5f, 1e-3);  // [2, 3)
    EXPECT_FLOAT_EQ(levels[9], 0.0f);      // [4, 5): no frequency left
    EXPECT_TRUE(sstv_line_pixels(0.0, 1.0, {}, 3) == std::vector<float>(3, 0.0f));
    // One NaN, or both infinities, in a pixel's frequencies make it black; its neighbours keep theirs.
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> spoilt = {2'300.0f, std::nanf(""), 2'300.0f, inf, -inf, 2'300.0f};
    EXPECT_EQ(sstv_line_pixels(0.0, 2.0, spoilt, 3), (std::vector<float>{0.0f, 255.0f, 0.0f}));
    EXPECT_EQ(sstv_line_pixels(0.0, 1.0, spoilt, 6), (std::vector<float>{255.0f, 0.0f, 255.0f, 255.0f, 0.0f, 255.0f}));
}

TEST(SstvBuild, StudioRangeColours) {
    using Rgb = std::array<std::uint8_t, 3>;
    EXPECT_EQ(sstv_rgb(16.0f, 128.0f, 128.0f), (Rgb{0, 0, 0}));
    EXPECT_EQ(sstv_rgb(0.0f, 128.0f, 128.0f), (Rgb{0, 0, 0}));
    EXPECT_EQ(sstv_rgb(235.0f, 128.0f, 128.0f), (Rgb{255, 255, 255}));
    EXPECT_EQ(sstv_rgb(255.0f, 128.0f, 128.0f), (Rgb{255, 255, 255}));
    EXPECT_EQ(sstv_rgb(126.0f, 128.0f, 128.0f), (Rgb{128, 128, 128}));
    // Pure red, green and blue as BT.601 studio range carries them.
    EXPECT_EQ(sstv_rgb(81.5f, 90.2f, 239.9f), (Rgb{255, 0, 0}));
    EXPECT_EQ(sstv_rgb(144.6f, 53.8f, 34.2f), (Rgb{0, 255, 0}));
    EXPECT_EQ(sstv_rgb(40.9f, 239.9f, 109.8f), (Rgb{0, 0, 255}));
}

TEST(SstvBuild, RobotRowsTakeTheirPairsColourAndKeepTheOneBeforeForAKindNeitherSends) {
    // Six lines: each a whole sync, a grey luma, a separator and a colour difference of its own.
    struct Line {
        bool blue;
        float chroma;
    };
    const Line lines[6] = {
        {true, 200.0f}, {true, 60.0f},    // both B-Y
        {false, 180.0f}, {true, 90.0f},   // as sent: R-Y then B-Y
        {false, 100.0f}, {false, 150.0f}, // both R-Y
    };
    Track track(3'600 * 240 + 720);
    for (std::size_t l = 0; l < 240; ++l) {
        const double t = 3'600.0 * static_cast<double>(l);
        track.put(t, 216, 1'200.0f);
        track.put(t + 216, 72, 1'500.0f);
        track.put(t + 288, 2'112, hz_of_level(126.0f));
        const Line& line = lines[std::min<std::size_t>(l, 5)];
        track.put(t + 2'400, 108, line.blue ? 2'300.0f : 1'500.0f);
        track.put(t + 2'508, 36, 1'900.0f);
        track.put(t + 2'544, 1'056, hz_of_level(line.chroma));
    }
    const SstvPicture picture = sstv_build_picture(SstvMode::Robot36, track.f);
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 240u);
    ASSERT_EQ(picture.rgb.size(), 320u * 240u * 3u);
    // B-Y and R-Y of each row: the partner's line wins where both are alike, and a kind neither
    // sends stays as the row before had it (128 at first).
    const float expected[6][2] = {{60, 128}, {200, 128}, {90, 180}, {90, 180}, {90, 150}, {90, 100}};
    for (std::size_t row = 0; row < 6; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const auto want = sstv_rgb(126.0f, expected[row][0], expected[row][1]);
        // Away from the line's ends, where the luma meets the sync and the separator.
        for (std::size_t x = 4; x < 316; x += 13) {
            for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(picture.rgb[(row * 320 + x) * 3 + c], want[c], 1) << x;
        }
    }
}

TEST(SstvBuild, PdPairsShareTheirColourDifferences) {
    const double period = 12'203.52, segment = 2'918.4;
    Track track(static_cast<std::size_t>(period * 248) + 720);
    for (std::size_t k = 0; k < 248; ++k) {
        const double t = period * static_cast<double>(k);
        track.put(t, 480, 1'200.0f);
        track.put(t + 480, 50, 1'500.0f);
        track.put(t + 529.92, 2'918, hz_of_level(81.5f));
        track.put(t + 529.92 + segment, 2'918, hz_of_level(239.9f));      // R-Y
        track.put(t + 529.92 + 2 * segment, 2'918, hz_of_level(90.2f));   // B-Y
        track.put(t + 529.92 + 3 * segment, 2'918, hz_of_level(235.0f));  // Y of the odd row
    }
    const SstvPicture picture = sstv_build_picture(SstvMode::Pd120, track.f);
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 496u);
    for (std::size_t row : {0u, 1u, 246u, 247u, 494u, 495u}) {
        SCOPED_TRACE("row " + std::to_string(row));
        const auto want = sstv_rgb(row % 2 == 0 ? 81.5f : 235.0f, 90.2f, 239.9f);
        for (std::size_t x = 2; x < 638; x += 21) {
            for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(picture.rgb[(row * 640 + x) * 3 + c], want[c], 1) << x;
        }
    }
}

TEST(SstvBuild, AFadedSignalStillGivesAWholePicture) {
    for (auto mode : {SstvMode::Robot36, SstvMode::Pd120, SstvMode::Pd180}) {
        SCOPED_TRACE(mode_name(mode));
        const auto& info = sstv_mode_info(mode);
        for (std::size_t n : {std::size_t{0}, std::size_t{5'000}}) {
            const SstvPicture picture = sstv_build_picture(mode, std::vector<float>(n, 1'200.0f));
            EXPECT_EQ(picture.mode, mode);
            EXPECT_EQ(picture.width, info.width);
            EXPECT_EQ(picture.height, info.height);
            EXPECT_EQ(picture.rgb.size(), std::size_t{info.width} * info.height * 3);
        }
    }
}

// ---- Whole transmissions ---------------------------------------------------------------------

TEST(SstvRoundTrip, TheTestCardComesBackCloseAt20And30Db) {
    struct Case {
        SstvMode mode;
        double snr_db;
        double most_error;
    };
    const Case cases[] = {
        {SstvMode::Robot36, 20.0, 20.0}, {SstvMode::Robot36, 30.0, 12.0}, {SstvMode::Pd120, 20.0, 20.0},
        {SstvMode::Pd120, 30.0, 12.0},   {SstvMode::Pd180, 20.0, 20.0},   {SstvMode::Pd180, 30.0, 12.0},
    };
    for (const auto& c : cases) {
        const std::string name = mode_name(c.mode) + " at " + std::to_string(static_cast<int>(c.snr_db)) + " dB";
        SCOPED_TRACE(name);
        const auto& info = sstv_mode_info(c.mode);
        const auto card = testkit::sstv_test_card(info.width, info.height);
        auto sound = testkit::sstv_transmission(c.mode, card);
        testkit::add_sstv_noise(sound, rate, amplitude, c.snr_db, 11);
        const auto out = decode(sound);
        ASSERT_EQ(out.size(), 2u);
        ASSERT_EQ(out[0].kind(), SstvOutput::Kind::Incoming);
        EXPECT_EQ(out[0].as<SstvOutput::Incoming>()->mode, c.mode);
        const SstvPicture* picture = out[1].as<SstvPicture>();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->mode, c.mode);
        ASSERT_EQ(picture->width, info.width);
        ASSERT_EQ(picture->height, info.height);
        const double error = testkit::sstv_picture_error(*picture, card);
        EXPECT_LE(error, c.most_error);
        // The first rows, whose sync follows the stop bit at the same tone, are in their place.
        SstvPicture top = *picture;
        top.height = 8;
        top.rgb.resize(std::size_t{info.width} * 8 * 3);
        EXPECT_LE(testkit::sstv_picture_error(top, card, 0), c.most_error) << "top rows";
    }
}

// Samples that are not numbers, or infinite, are heard as silence: the picture is the one the
// same sound with zeros in their places gives, each pixel a defined level.
TEST(SstvRoundTrip, SamplesThatAreNotFiniteAreSilence) {
    const auto card = testkit::sstv_test_card(320, 240);
    auto sound = testkit::sstv_transmission(SstvMode::Robot36, card);
    testkit::add_sstv_noise(sound, rate, amplitude, 30.0, 13);
    const auto s = testkit::spoil_sound(std::move(sound), 30'000, 9'001, 80);
    const auto spoilt = decode(s.spoilt), silenced = decode(s.silenced);
    ASSERT_EQ(spoilt.size(), 2u);
    ASSERT_EQ(silenced.size(), 2u);
    const SstvPicture* picture = spoilt[1].as<SstvPicture>();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->rgb, silenced[1].as<SstvPicture>()->rgb);
    EXPECT_LE(testkit::sstv_picture_error(*picture, card), 12.0);
    // Colour differences that are no number give black rather than an undefined byte.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(sstv_rgb(nan, nan, nan), (std::array<std::uint8_t, 3>{0, 0, 0}));
}

TEST(SstvRoundTrip, SoundAt48000ASecondGoesThroughTheSoundFilter) {
    const auto card = testkit::sstv_test_card(320, 240);
    auto sound = testkit::sstv_transmission(SstvMode::Robot36, card, {.rate = 48'000.0});
    testkit::add_sstv_noise(sound, 48'000.0, amplitude, 20.0, 12);
    FirFilter filter = sstv_sound_filter();
    SstvDecoder decoder;
    std::vector<float> decimated;
    std::vector<SstvOutput> out;
    for (std::size_t at = 0; at < sound.size(); at += 1'366) {
        decimated.clear();
        filter.process(std::span(sound).subspan(at, std::min<std::size_t>(1'366, sound.size() - at)), decimated);
        for (auto& o : decoder.process(decimated)) out.push_back(std::move(o));
    }
    ASSERT_EQ(out.size(), 2u);
    const SstvPicture* picture = out[1].as<SstvPicture>();
    ASSERT_NE(picture, nullptr);
    EXPECT_LE(testkit::sstv_picture_error(*picture, card), 20.0);
}

TEST(SstvRoundTrip, BackToBackPicturesComeOutTheSameHoweverTheSoundIsSplit) {
    const auto card = testkit::sstv_test_card(320, 240);
    auto flipped = card;  // the card upside down
    for (std::size_t y = 0; y < 240; ++y)
        std::copy_n(card.begin() + static_cast<std::ptrdiff_t>((239 - y) * 960), 960,
                    flipped.begin() + static_cast<std::ptrdiff_t>(y * 960));
    testkit::SstvSound sound(rate, amplitude);
    sound.silence(0.5);
    testkit::sstv_vis(sound, {.code = 8});
    testkit::sstv_lines(sound, SstvMode::Robot36, card);
    testkit::sstv_vis(sound, {.code = 8});
    testkit::sstv_lines(sound, SstvMode::Robot36, flipped);
    sound.silence(0.5);
    auto samples = sound.take();
    testkit::add_sstv_noise(samples, rate, amplitude, 25.0, 3);

    const auto whole = decode(samples, samples.size());
    ASSERT_EQ(whole.size(), 4u);
    const SstvPicture* first = whole[1].as<SstvPicture>();
    const SstvPicture* second = whole[3].as<SstvPicture>();
    ASSERT_TRUE(first && second);
    EXPECT_LE(testkit::sstv_picture_error(*first, card), 12.0);
    EXPECT_LE(testkit::sstv_picture_error(*second, flipped), 12.0);
    for (std::size_t block : {1u, 683u, 100'000u}) {
        SCOPED_TRACE("calls of " + std::to_string(block));
        const auto split = decode(samples, block);
        ASSERT_EQ(split.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) {
            ASSERT_EQ(split[k].kind(), whole[k].kind());
            if (const auto* p = split[k].as<SstvPicture>()) {
                EXPECT_TRUE(p->rgb == whole[k].as<SstvPicture>()->rgb) << k;
            }
        }
    }
}

TEST(SstvRoundTrip, TheNextHeaderIsSoughtFrom250MsAfterAPicture) {
    const auto card = testkit::sstv_test_card(320, 240);
    for (const std::size_t gap : {5'000u, 6'100u}) {
        SCOPED_TRACE("start bit " + std::to_string(gap) + " samples after the picture's end");
        testkit::SstvSound sound(rate, amplitude);
        sound.silence(0.5);
        testkit::sstv_vis(sound, {.code = 8});
        testkit::sstv_lines(sound, SstvMode::Robot36, card);
        sound.tone(1'900.0, 0.1);
        SstvDecoder decoder;
        ASSERT_EQ(decoder.process(sound.samples()).size(), 2u);
        // The end of the picture and its 30 ms, where the buffer now begins.
        const std::uint64_t done = decoder.base();
        EXPECT_EQ(done, decoder.picture_start() + 864'000 + 720);
        const std::size_t fed = sound.samples().size();
        sound.tone_to_sample(1'900.0, done + gap + filter_middle);
        testkit::sstv_vis(sound, {.code = 8, .leader = false});
        sound.silence(0.5);
        const auto out = decoder.process(std::span(sound.samples()).subspan(fed));
        EXPECT_EQ(out.size(), gap < 6'000 ? 0u : 1u);
    }
}

TEST(SstvNoise, TenMinutesOfNoiseGiveNothingAndKeepTheBufferBounded) {
    SstvDecoder decoder;
    std::size_t most = 0;
    for (std::uint64_t minute = 0; minute < 10; ++minute) {
        const auto noise = testkit::sstv_white_noise(24'000 * 60, 0.3f, 100 + minute);
        for (std::size_t at = 0; at < noise.size(); at += 683) {
            const auto out = decoder.process(std::span(noise).subspan(at, std::min<std::size_t>(683, noise.size() - at)));
            ASSERT_TRUE(out.empty()) << "minute " << minute;
            most = std::max(most, decoder.buffered());
        }
    }
    EXPECT_LE(most, 96'000u);
    EXPECT_FALSE(decoder.mode_under_way());
}

}  // namespace
}  // namespace bw
