/*
 * Feeds made-up time station sound to the decoder in blocks and checks the minute, station and
 * clock error that come out, and tests the helpers for frequencies, dates and texts on their own.
 * The sound starts ten seconds before a minute, so a 72-second run holds exactly one whole frame,
 * the one for 14:07. Each block is stamped with the time of its end on a computer clock that may
 * be set wrong on purpose, and that error is what the decoder must give back. Frame checks run
 * twice: directly on 60 symbols, where one change at a time is easy to make, and once through the
 * whole sound path.
 */
#include "src/listening/radio/timecheck.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "testkit/side_signals.h"

namespace bw {
namespace {

// 32,768 pairs at 1,152,000 a second last 28.44 ms, which is 1,365.33 frames at 48,000 a second,
// rounded down here.
constexpr std::size_t sound_block = 1365;   // AM frames from one stick block
// Tests count from this moment: the minute 14:07 begins at start_utc + 10 and ends at start_utc +
// 70.
constexpr double start_utc = 1741183610.0;  // 2025-03-05 14:06:50 UTC, day 64

struct Found {
    TimeCheck check;
    // Kept free of the clock error, so a test can check when a result came even if the computer's
    // clock is a minute off.
    double at;  // station time of the block's end
};

// Feeds the sound in stick-sized blocks stamped with the computer's clock, `clock_error`
// seconds off the station's.
std::vector<Found> feed(TimeSignalDecoder& decoder, const std::vector<float>& sound, double clock_error,
                        double first_sample_utc = start_utc) {
    std::vector<Found> out;
    for (std::size_t at = 0; at < sound.size(); at += sound_block) {
        const std::size_t n = std::min(sound_block, sound.size() - at);
        // The stamp belongs to the end of the block, not its start: the first full block is
        // stamped 1365 / 48,000 = 0.0284 s after first_sample_utc. A last, shorter block is
        // stamped by its own length.
        const double end_utc = first_sample_utc + static_cast<double>(at + n) / 48000.0;
        if (auto check = decoder.process(std::span<const float>(sound).subspan(at, n), end_utc + clock_error))
            out.push_back({*check, end_utc});
    }
    return out;
}

TEST(TimeStationFrequency, WithinAKilohertzOfTheStations) {
    struct Case {
        std::uint32_t hz;
        bool station;
    };
    // The limit of 1,000 Hz is inclusive on both sides: 10,001,000 passes and 10,001,001 fails.
    // Zero and the largest 32-bit value probe the ends of the range, where a careless unsigned
    // difference would wrap.
    const Case cases[] = {
        {10'000'000, true}, {10'001'000, true}, {9'999'000, true},       {10'001'001, false}, {9'998'999, false},
        {2'500'000, true},  {5'000'500, true},  {15'000'000, true},      {20'000'000, true},  {25'001'000, true},
        {7'500'000, false}, {0, false},         {4'294'967'295u, false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_time_station_frequency(c.hz), c.station) << c.hz;
}

TEST(ClockCheckTexts, OffsetsDatesAndTheSentence) {
    struct OffsetCase {
        double offset;
        const char* text;
    };
    // Rounding to a tenth comes before the split into minutes, so 59.96 becomes 60.0 and reads "1
    // minute 0 seconds", never "60 seconds". Halves round away from zero (0.05 gives 0.1, 2.25
    // gives 2.3). Minutes are not gathered into hours: 3725.4 is 62 * 60 + 5.4.
    const OffsetCase offsets[] = {
        {0.0, "right on time, within a tenth of a second"},
        {0.04, "right on time, within a tenth of a second"},
        {-0.04, "right on time, within a tenth of a second"},
        {0.05, "0.1 seconds fast"},
        {-1.0, "1 second slow"},
        {2.25, "2.3 seconds fast"},
        {59.96, "1 minute 0 seconds fast"},
        {61.5, "1 minute 1.5 seconds fast"},
        {-61.0, "1 minute 1 second slow"},
        {120.0, "2 minutes 0 seconds fast"},
        {3725.4, "62 minutes 5.4 seconds fast"},
    };
    for (const auto& c : offsets) EXPECT_EQ(clock_offset_text(c.offset), c.text) << c.offset;

    struct DateCase {
        std::uint32_t year, day;
        const char* text;
    };
    // Day 60 tells leap years apart, with the century rule included: 2000 has a February 29 and
    // 2100 has not. A day the year doesn't have, such as 366 in 2023, falls back to "day N"
    // instead of running into the next year.
    const DateCase dates[] = {
        {2024, 60, "February 29"},  {2023, 60, "March 1"},  {2023, 366, "day 366"},
        {2024, 366, "December 31"}, {2025, 1, "January 1"}, {2025, 64, "March 5"},
        {2000, 60, "February 29"},  {2100, 60, "March 1"},  {2025, 400, "day 400"},
    };
    for (const auto& c : dates) EXPECT_EQ(time_check_date_text(c.year, c.day), c.text) << c.year << " " << c.day;

    EXPECT_EQ(unix_time_from_day_of_year(1970, 1, 0, 0), 0.0);
    EXPECT_EQ(unix_time_from_day_of_year(2024, 60, 12, 30), 1709209800.0);
    // start_utc is 50 seconds into 14:06, so the start of that minute lies 50 seconds earlier.
    EXPECT_EQ(unix_time_from_day_of_year(2025, 64, 14, 6), start_utc - 50.0);

    // The hour and minute are padded to two digits, and day 64 of 2025 goes through the same date
    // wording as above.
    const TimeCheck check{"WWVH", 2.5, 2025, 64, 4, 7};
    EXPECT_EQ(clock_check_text(check), "WWVH: 04:07 UTC, March 5. Your computer's clock is 2.5 seconds fast.");
}

TEST(TimeSignalDecoder, ReadsTheMinuteTheStationAndTheClockError) {
    struct Case {
        const char* name;
        bool wwvh;
        bool both;
        float noise;
        double clock_error;
        const char* station;
    };
    // Some hiss is always there: second 0 reads as "no pulse" only when its last part is no
    // quieter than half its start, and the minute tone leaks a trace into the 100 Hz filter.
    const Case cases[] = {
        {"WWV, little noise, clock fast", false, false, 0.02f, 2.5, "WWV"},
        {"WWVH, noisy, clock slow", true, false, 0.15f, -61.5, "WWVH"},
        {"WWV, very noisy, clock right", false, false, 0.3f, 0.0, "WWV"},
        {"both stations at once, clock off by a fraction of a millisecond", false, true, 0.05f, 1.2345, "WWV or WWVH"},
    };
    // In the slow case the computer shows 14:05:58.5 when the station begins 14:07. The minute
    // must therefore come from the code in the sound, and the whole 61.5 seconds must show up as
    // offset.
    for (const auto& c : cases) {
        testkit::TimeStationOptions options;
        options.wwvh = c.wwvh;
        options.both_tones = c.both;
        options.noise_rms = c.noise;
        TimeSignalDecoder decoder;
        const auto found = feed(decoder, testkit::time_station_audio(start_utc, 72.0, options), c.clock_error);
        // Of the 72 seconds, the first 10 and the last 2 belong to minutes that are not complete,
        // so a second result would mean a frame built from part of a minute.
        ASSERT_EQ(found.size(), 1u) << c.name;
        const TimeCheck& check = found[0].check;
        EXPECT_EQ(check.station, c.station) << c.name;
        EXPECT_EQ(check.year, 2025u) << c.name;
        EXPECT_EQ(check.day_of_year, 64u) << c.name;
        EXPECT_EQ(check.hour, 14u) << c.name;
        EXPECT_EQ(check.minute, 7u) << c.name;
        EXPECT_NEAR(check.offset, c.clock_error, 0.02) << c.name;
        // The frame of 14:07 is whole once second 59 has been read, 1.02 s after it began.
        EXPECT_GE(found[0].at, start_utc + 70.0) << c.name;
        // Second 59 begins at 69 and is read by 70.02. The result can wait for the end of the
        // block that holds that moment, up to 0.028 s more, which still fits below 70.1.
        EXPECT_LE(found[0].at, start_utc + 70.1) << c.name;
    }
}

// The entries of this sound fall right on millisecond edges, where the index of the last one in
// a second can round down to 998: the seconds must be counted all the same.
TEST(TimeSignalDecoder, LocksAfterSixSecondsOfSound) {
    TimeSignalDecoder decoder;
    const auto sound = testkit::time_station_audio(start_utc, 8.0);
    // 264,000 samples, which is no multiple of the block size: the first part ends in a short
    // block of 555. The second call passes start_utc + 5.5 so that the stamps run on without a
    // jump.
    const auto half = static_cast<std::ptrdiff_t>(5.5 * 48000);
    feed(decoder, {sound.begin(), sound.begin() + half}, 0.0);
    EXPECT_FALSE(decoder.locked());
    feed(decoder, {sound.begin() + half, sound.end()}, 0.0, start_utc + 5.5);
    EXPECT_TRUE(decoder.locked());
}

// Frames are judged on their 60 symbols; each case changes one thing of a good frame.
TEST(TimeFrame, FramesThatFailTheChecksGiveNothing) {
    const std::string good = testkit::time_code_symbols(start_utc + 10.0);  // 14:07
    // Builds symbols stamped exactly on their seconds, which is why the good frame reads an offset
    // of 0.0. Only second 0 carries tone levels. The string must hold at least 60 characters.
    auto frame = [](const std::string& symbols, float tone_1000 = 0.3f, float tone_1200 = 0.01f) {
        std::vector<TimeSymbol> out;
        for (std::size_t k = 0; k < 60; ++k)
            out.push_back({start_utc + 10.0 + static_cast<double>(k), static_cast<std::uint32_t>(symbols[k]),
                           k == 0 ? tone_1000 : 0.0f, k == 0 ? tone_1200 : 0.0f});
        return out;
    };
    // The span has a fixed length of 60, so the vector must hold that many symbols; the frame
    // lambda pushes exactly 60.
    auto decode = [](const std::vector<TimeSymbol>& symbols) {
        return decode_time_frame(std::span<const TimeSymbol, 60>(symbols.data(), 60));
    };
    const auto read = decode(frame(good));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->hour, 14u);
    EXPECT_EQ(read->minute, 7u);
    EXPECT_EQ(read->station, "WWV");
    EXPECT_EQ(read->offset, 0.0);

    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, char>> changes;
    };
    // Bits of a digit come lowest first. Minute units at 10 to 13 set to 0, 1, 0, 1 make 2 + 8 =
    // 10. Hour 24 is 4 from second 22 plus 20 from second 26. Day 367 is 1 + 2 + 4, then 20 + 40,
    // then 100 + 200. Day 0 needs no change at 40 and 41, because day 64 has no hundreds.
    const Case cases[] = {
        {"second 0 has a pulse", {{0, '0'}}},
        {"second 1 holds 1", {{1, '1'}}},
        {"minute tens make 60", {{15, '0'}, {16, '1'}, {17, '1'}}},
        {"minute units past 9", {{10, '0'}, {11, '1'}, {12, '0'}, {13, '1'}}},
        {"hour 24", {{20, '0'}, {21, '0'}, {22, '1'}, {23, '0'}, {25, '0'}, {26, '1'}}},
        {"day 0", {{30, '0'}, {31, '0'}, {32, '0'}, {33, '0'}, {35, '0'}, {36, '0'}, {37, '0'}, {38, '0'}}},
        {"day 367",
         {{30, '1'},
          {31, '1'},
          {32, '1'},
          {33, '0'},
          {35, '0'},
          {36, '1'},
          {37, '1'},
          {38, '0'},
          {40, '1'},
          {41, '1'}}},
        {"year units past 9", {{4, '1'}, {5, '1'}, {6, '1'}, {7, '1'}}},
        {"a position marker missing", {{29, '0'}}},
        {"a marker where a bit belongs", {{33, 'M'}}},
        {"an unused second set", {{44, '1'}}},
        {"a second without a clear pulse", {{23, 'N'}}},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy of the good frame, so its failure can come only from
        // its own changes.
        std::string symbols = good;
        for (auto [k, v] : c.changes) symbols[k] = v;
        EXPECT_FALSE(decode(frame(symbols))) << c.name;
    }
    // Equal minute tones cannot tell the stations apart.
    EXPECT_EQ(decode(frame(good, 0.2f, 0.2f))->station, "WWV or WWVH");
    EXPECT_EQ(decode(frame(good, 0.01f, 0.2f))->station, "WWVH");
}

TEST(TimeSignalDecoder, AFrameThatFailsOnTheAirGivesNothing) {
    std::string symbols = testkit::time_code_symbols(start_utc + 10.0);
    // The same fault as "second 1 holds 1" above, now sent as sound. The hiss is at a level where
    // a good frame still reads, so the missing result comes from the frame check and not from poor
    // reception.
    symbols[1] = '1';
    testkit::TimeStationOptions options;
    options.noise_rms = 0.05f;
    options.forced_symbols = symbols;
    TimeSignalDecoder decoder;
    EXPECT_TRUE(feed(decoder, testkit::time_station_audio(start_utc, 72.0, options), 0.0).empty());
}

TEST(TimeSignalDecoder, NoiseAndBadBlockTimesGiveNothing) {
    TimeSignalDecoder decoder;
    // Seventy seconds is longer than a frame, so noise has time to fill one if its pulses were
    // taken for symbols.
    EXPECT_TRUE(feed(decoder, testkit::gaussian_noise(48000 * 70, 0.3f, 31), 0.0).empty());
    const auto sound = testkit::time_station_audio(start_utc, 8.0);
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.0, -5.0}) {
        // A new decoder for each bad time, so that no case inherits state from the one before. The
        // whole sound goes in with one call.
        TimeSignalDecoder other;
        EXPECT_FALSE(other.process(sound, bad)) << bad;
    }
}

}  // namespace
}  // namespace bw
