/*
 * Checks the scanning logic without a radio: stepping through channel lists, stepping among the
 * signals found in a range, and finding those signals in looks at the spectrum. The scanners are
 * handed each reading and the time, so the tests make up both, and the order of calls in a test
 * matters because a call leaves state for the next. The finder is given looks from LookMaker,
 * which are noise near 1.0 with blocks of power added. At the end plain_find_signals works the
 * answer out step by step, and the fast finder has to match it exactly on random looks.
 */
#include "src/listening/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "src/presets/bands.h"
#include "src/presets/ranges.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

std::vector<ChannelTuning> channels_at(std::initializer_list<std::uint32_t> hz) {
    std::vector<ChannelTuning> out;
    for (auto f : hz) out.push_back({f, Mode::Nfm});
    return out;
}

// The channels lie 1 Hz apart because only their positions matter here. Direction 1 goes up the
// list and 0 goes down.
Scanner scanner(std::size_t n, std::uint64_t start, std::uint32_t level = 6, Duration pause = 5s,
                std::uint8_t direction = 1) {
    StartScan command;
    for (std::size_t i = 0; i < n; ++i) command.channels.push_back({static_cast<std::uint32_t>(100'000'000 + i), Mode::Am});
    command.start_index = start;
    command.level = level;
    command.pause = pause;
    command.direction = direction;
    return Scanner::create(command);
}

// Short forms of the expected answers. The number is the position after the step, so moving on
// from 2 is moved(3).
ScanStep moved(std::uint64_t i) { return {ScanStep::Kind::Moved, i}; }
ScanStep stopped(std::uint64_t i) { return {ScanStep::Kind::Stopped, i}; }
ScanStep holding(std::uint64_t i) { return {ScanStep::Kind::Holding, i}; }

TEST(Scanner, StartClampsAndPositionsWrapBothWays) {
    // A start past the end is held to the last position, 4 of 0 to 4.
    EXPECT_EQ(scanner(5, 7).index, 4u);
    Scanner one = scanner(1, 0);
    EXPECT_EQ(one.index, 0u);
    // With a single channel the step wraps onto the same position, and it is still answered as a
    // move.
    EXPECT_EQ(one.check_level(0.0f, false), moved(0));
    EXPECT_EQ(one.turn(0), moved(0));
    Scanner last = scanner(5, 4);
    EXPECT_EQ(last.check_level(1.0f, false), moved(0));
    Scanner down = scanner(5, 0, 6, 5s, 0);
    EXPECT_EQ(down.check_level(1.0f, false), moved(4));
}

TEST(Scanner, ReadingsStopAtTheLevelUnlessTheNeighbourLeaks) {
    struct Case {
        const char* name;
        float reading;
        bool leak;
        ScanStep step;
    };
    // No comparison with NaN is true, so which branch it takes depends on how the test is written;
    // it has to count as below the level.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"6.0 at level 6 stops", 6.0f, false, stopped(2)},
        {"5.99 moves on", 5.99f, false, moved(3)},
        {"a leaking 40.0 moves on", 40.0f, true, moved(3)},
        {"not a number moves on", nan, false, moved(3)},
    };
    for (const auto& c : cases) {
        // A stop stays in the scanner, so each case needs a fresh one.
        Scanner s = scanner(5, 2);
        EXPECT_EQ(s.check_level(c.reading, c.leak), c.step) << c.name;
        EXPECT_EQ(s.stopped, c.step.kind == ScanStep::Kind::Stopped) << c.name;
    }
}

TEST(Scanner, HoldsWithinThreeDecibelsAndMovesAfterAWholeQuietPause) {
    Scanner s = scanner(5, 1);
    ASSERT_EQ(s.check_level(6.0f, false), stopped(1));
    const SteadyTime t0{};
    // The limit is 3 dB under the level of 6: exactly 3.0 is still busy, 2.9 is quiet.
    EXPECT_EQ(s.wait_for_quiet(3.0f, t0), holding(1));
    EXPECT_EQ(s.wait_for_quiet(2.9f, t0 + 1s), holding(1));  // the quiet time starts
    EXPECT_EQ(s.wait_for_quiet(2.0f, t0 + 5s), holding(1));
    EXPECT_EQ(s.wait_for_quiet(3.0f, t0 + 5500ms), holding(1));  // busy again: starts over
    EXPECT_EQ(s.wait_for_quiet(1.0f, t0 + 6s), holding(1));
    EXPECT_EQ(s.wait_for_quiet(1.0f, t0 + 10999ms), holding(1));
    // Quiet since 6 s, so at 11 s the 5 s are whole, and reaching the pause exactly is enough. NaN
    // counts as quiet, or a bad reading would hold the scan here.
    EXPECT_EQ(s.wait_for_quiet(std::numeric_limits<float>::quiet_NaN(), t0 + 11s), moved(2));
    EXPECT_FALSE(s.stopped);
    // A start time left behind would count against the pause of the next stop.
    EXPECT_FALSE(s.quiet_since);

    Scanner quick = scanner(5, 1, 6, 0s);
    ASSERT_EQ(quick.check_level(7.0f, false), stopped(1));
    // With no pause, the first quiet reading both starts the quiet time and completes it.
    EXPECT_EQ(quick.wait_for_quiet(0.0f, t0), moved(2));
}

TEST(Scanner, TurnAlwaysMovesOneChannelAndClearsTheStop) {
    Scanner s = scanner(5, 1);
    EXPECT_EQ(s.turn(1), moved(2));
    ASSERT_EQ(s.check_level(9.0f, false), stopped(2));
    EXPECT_EQ(s.turn(0), moved(1));
    EXPECT_FALSE(s.stopped);
    // The direction of the turn stays, so the scan goes on downwards from here.
    EXPECT_EQ(s.direction, 0);
}

TEST(BandScans, ChannelListsAndWhereTheyStart) {
    const auto fm = band_channels(Band::FmBroadcast, Mode::Wfm);
    // From 87.9 to 107.9 MHz in steps of 0.2 MHz is 100 steps, so 101 channels with both ends.
    ASSERT_EQ(fm.size(), 101u);
    EXPECT_EQ(fm.front().frequency, 87'900'000u);
    EXPECT_EQ(fm.back().frequency, 107'900'000u);
    EXPECT_EQ(fm.back().mode, Mode::Wfm);
    const auto sw = band_channels(Band::Shortwave, Mode::Am);
    EXPECT_EQ(sw.front().frequency, 1'800'000u);
    EXPECT_EQ(sw.back().frequency, 24'995'000u);
    const auto cb = band_channels(Band::Cb, Mode::Am);
    ASSERT_EQ(cb.size(), 40u);
    // The list keeps the order of the band's table. Sorting it by frequency would break the tie
    // between position and channel number.
    for (std::size_t i = 0; i < cb.size(); ++i) EXPECT_EQ(cb[i].frequency, Band(Band::Cb).info().channels[i].frequency);

    struct Case {
        std::uint32_t current;
        bool up;
        std::uint32_t frequency;  // of the channel answered
    };
    const Case cases[] = {
        {27'250'000, true, 27'255'000},   // channel 23, out of frequency order
        {27'250'000, false, 27'245'000},  // channel 25
        {27'405'000, true, 26'965'000},   // from the last channel up to position 0
        {26'000'000, false, 27'405'000},  // below every channel, down: the highest
        {28'000'000, true, 26'965'000},   // above every channel, up: the lowest
    };
    // The answer is a position, but the step goes by frequency: from 27,250,000 the nearest above
    // is 27,255,000, wherever it stands in the list.
    for (const auto& c : cases) {
        EXPECT_EQ(cb[next_band_channel(cb, c.current, c.up)].frequency, c.frequency) << c.current << (c.up ? " up" : " down");
    }
    // An empty list also answers 0, so a caller must check that there are channels before using
    // the answer as an index.
    EXPECT_EQ(next_band_channel({}, 1, true), 0u);
    // Equal frequencies: the earliest going up, the latest going down.
    const auto twins = channels_at({5, 3, 3, 9, 9});
    // Positions 1 and 2 hold 3, and positions 3 and 4 hold 9. Going up from 6 gives 3, the first
    // 9; going down from 4 gives 2, the last 3.
    EXPECT_EQ(next_band_channel(twins, 6, true), 3u);
    EXPECT_EQ(next_band_channel(twins, 4, false), 2u);
    EXPECT_EQ(next_band_channel(twins, 10, false), 4u);
    EXPECT_EQ(next_band_channel(twins, 1, true), 1u);

    const std::uint32_t list[] = {1, 2, 3, 4};  // A, B, C, D
    const std::uint32_t skip[] = {2};
    // The answer counts positions in what is left after skipping, here 1, 3, 4, and names the
    // first entry after the current one. After 1, and after the skipped 2, that is 3 at position
    // 1; after 4 it wraps to 0, and a number not in the list starts at 0.
    EXPECT_EQ(scan_start_index(list, skip, 2), 1u);  // C among A, C, D
    EXPECT_EQ(scan_start_index(list, skip, 1), 1u);
    EXPECT_EQ(scan_start_index(list, skip, 4), 0u);
    EXPECT_EQ(scan_start_index(list, skip, 7), 0u);
    EXPECT_EQ(scan_start_index({}, {}, 7), 0u);

    EXPECT_EQ(band_scan_text(true, "Aviation"), "scanning up the Aviation band");
    EXPECT_EQ(band_scan_text_spoken(false, "CB"), "Scanning down the CB band");
}

// A range too wide for one tuning leaves both look fields at their defaults, so tests that need a
// look centre must pass a range that fits.
RangeScan range_scan(Mode mode, std::uint32_t start, std::uint32_t end, std::uint32_t step) {
    RangeScan scan;
    scan.range = ScanRange::create("R", start, end, step, mode);
    const auto t = fits_one_tuning(scan.range);
    if (t) {
        scan.look_frequency = t->look_frequency;
        scan.look_centre = t->look_centre;
    }
    scan.level = 6;
    return scan;
}

// The strengths are equal, so only the frequencies can decide between signals.
std::vector<FoundSignal> signals_at(std::initializer_list<std::uint32_t> hz) {
    std::vector<FoundSignal> out;
    for (auto f : hz) out.push_back({f, 20.0f});
    return out;
}

TEST(RangeScanStepping, NextSignalBeyondTheGapWrappingAndSettling) {
    RangeScan scan = range_scan(Mode::Nfm, 146'400'000, 147'000'000, 15'000);
    // Set by hand, as if the scan were already parked on 146.52 MHz. Each next_signal call moves
    // current, which is why it is set again before the next check.
    scan.has_current = true;
    scan.current = 146'520'000;
    const auto found = signals_at({146'520'000, 146'540'000, 146'940'000});
    EXPECT_EQ(scan.next_signal(found)->frequency, 146'540'000u);
    EXPECT_TRUE(scan.stopped);
    scan.current = 146'520'000;
    scan.direction = 0;
    EXPECT_EQ(scan.next_signal(found)->frequency, 146'940'000u);  // nothing below: wraps

    scan.direction = 1;
    scan.current = 146'520'000;
    // The gap in Nfm is 3,000 Hz: 146,522,000 is taken for the signal it is already on and passed
    // over.
    EXPECT_EQ(scan.next_signal(signals_at({146'522'000, 146'940'000}))->frequency, 146'940'000u);
    scan.current = 146'520'000;
    EXPECT_EQ(scan.next_signal(signals_at({146'523'000, 146'940'000}))->frequency, 146'940'000u);  // the gap itself is too close

    scan.current = 146'520'000;
    // The only signal is the current one. The first call answers nothing and sets exhausted; the
    // second, finding it set, accepts the same signal again and clears it.
    EXPECT_FALSE(scan.next_signal(signals_at({146'520'000})));
    EXPECT_TRUE(scan.exhausted);
    const auto again = scan.next_signal(signals_at({146'520'000}));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->frequency, 146'520'000u);
    EXPECT_FALSE(scan.exhausted);

    RangeScan fresh = range_scan(Mode::Nfm, 146'400'000, 147'000'000, 15'000);
    // Without a current signal, going up begins with the lowest found and going down with the
    // highest.
    EXPECT_EQ(fresh.next_signal(found)->frequency, 146'520'000u);
    RangeScan fresh_down = range_scan(Mode::Nfm, 146'400'000, 147'000'000, 15'000);
    fresh_down.direction = 0;
    EXPECT_EQ(fresh_down.next_signal(found)->frequency, 146'940'000u);
    // Equally near: the lower one.
    EXPECT_EQ(next_frequency_with_gap(std::vector<std::uint32_t>{90, 110}, true, 100, true, 50, true), 90u);
    EXPECT_FALSE(next_frequency_with_gap({}, true, 100, true, 50, true));
}

TEST(RangeScanStepping, SkipTolerances) {
    // 146,540,000 is 1 kHz from the skipped frequency and is dropped; 146,545,000 is 4 kHz away
    // and stays.
    const auto nfm = next_signal_not_skipped(signals_at({146'540'000, 146'545'000}), std::vector<std::uint32_t>{146'541'000}, Mode::Nfm);
    ASSERT_EQ(nfm.size(), 1u);
    EXPECT_EQ(nfm[0].frequency, 146'545'000u);
    // In Wfm the tolerance is 50 kHz with the edge included: the signals exactly 50,000 Hz to
    // either side go, and those 1 Hz farther stay.
    const auto wfm = next_signal_not_skipped(signals_at({98'049'999, 98'050'000, 98'100'000, 98'150'000, 98'150'001}),
                                             std::vector<std::uint32_t>{98'100'000}, Mode::Wfm);
    ASSERT_EQ(wfm.size(), 2u);
    EXPECT_EQ(wfm[0].frequency, 98'049'999u);
    EXPECT_EQ(wfm[1].frequency, 98'150'001u);
    EXPECT_EQ(next_signal_not_skipped(signals_at({1, 2}), {}, Mode::Cw).size(), 2u);
}

TEST(RangeScanStepping, SignalGoneAnswersYesOnceAfterAWholeQuietPause) {
    RangeScan scan = range_scan(Mode::Nfm, 146'400'000, 147'000'000, 15'000);
    scan.level = 10;
    scan.pause = 5s;
    const SteadyTime t0{};
    EXPECT_FALSE(scan.signal_gone(0.0f, t0));  // not parked
    ASSERT_TRUE(scan.next_signal(signals_at({146'500'000})));
    // Level 10 less 3 dB makes 7.0 the lowest busy reading.
    EXPECT_FALSE(scan.signal_gone(7.0f, t0));
    EXPECT_FALSE(scan.signal_gone(6.9f, t0 + 1s));
    EXPECT_FALSE(scan.signal_gone(7.5f, t0 + 2s));  // busy: starts over
    EXPECT_FALSE(scan.signal_gone(1.0f, t0 + 3s));
    EXPECT_FALSE(scan.signal_gone(1.0f, t0 + 7999ms));
    // Quiet since 3 s, so the 5 s are whole at 8 s. The yes comes once, and the caller must act on
    // it then, because the same quiet at 20 s answers no.
    EXPECT_TRUE(scan.signal_gone(1.0f, t0 + 8s));
    EXPECT_FALSE(scan.signal_gone(1.0f, t0 + 20s));

    EXPECT_EQ(scan.current_frequency(), 146'500'000u);
    RangeScan none = range_scan(Mode::Nfm, 146'400'000, 147'000'000, 15'000);
    // With no current signal, or one outside the range as below, the start of the range is
    // answered.
    EXPECT_EQ(none.current_frequency(), 146'400'000u);
    none.current = 145'000'000;
    none.has_current = true;
    EXPECT_EQ(none.current_frequency(), 146'400'000u);
}

TEST(FindSignals, GeometryOfTheWorkersLooks) {
    struct Case {
        Mode mode;
        std::size_t window, reach;
    };
    // A bin is 1,152,000 / 16,384 = 70.3 Hz. Nfm is 16,000 Hz wide, 227.6 bins, rounded to 228;
    // its reach is twice the width, 455.1 bins, cut to 455. Narrow modes reach at least 25,000 Hz,
    // which is 355 bins.
    const Case cases[] = {{Mode::Am, 142, 355}, {Mode::Nfm, 228, 455}, {Mode::P25, 228, 455}, {Mode::Wfm, 2'844, 5'688},
                          {Mode::Usb, 40, 355}, {Mode::Lsb, 40, 355},  {Mode::Cw, 7, 355}};
    for (const auto& c : cases) {
        ScanRange wide = ScanRange::create("R", 100'000'000, 102'000'000, 1'000, c.mode);
        const auto g = look_geometry(16'384, 101'000'000, wide);
        ASSERT_TRUE(g) << mode_key(c.mode);
        EXPECT_EQ(g->window, c.window) << mode_key(c.mode);
        EXPECT_EQ(g->noise_reach, c.reach) << mode_key(c.mode);
        // 506,000 Hz is 7,196.4 bins, counted both ways from the middle bin 8,192. The range is
        // wider than the look, so first and last fall on these same limits.
        EXPECT_EQ(g->usable_low, 996u);
        EXPECT_EQ(g->usable_high, 15'388u);
        EXPECT_EQ(g->first, 996u);
        EXPECT_EQ(g->last, 15'388u);
        // Half of the 7 Cw bins would be 3; Cw takes 300 Hz instead, which is 4 bins.
        EXPECT_EQ(g->peak_radius, c.mode == Mode::Cw ? 4u : c.window / 2) << mode_key(c.mode);
    }
    EXPECT_FALSE(look_geometry(16, 1'000'000, ScanRange::create("R", 900'000, 1'100'000, 1'000, Mode::Am)));
    // A range far outside the look leaves no room for a window.
    EXPECT_FALSE(look_geometry(16'384, 101'000'000, ScanRange::create("R", 200'000'000, 201'000'000, 1'000, Mode::Am)));
}

TEST(FindSignals, RoundingTheWayAListenerTunes) {
    const ScanRange nfm = ScanRange::create("R", 146'400'000, 146'580'000, 15'000, Mode::Nfm);
    // The nearest step, 146,520,000, is 3,700 Hz away, too far to snap to, so the result is
    // rounded to 500 Hz. In the next line it is only 2,000 Hz away and is taken.
    EXPECT_EQ(rounded_channel_frequency(146'523'700, nfm), 146'523'500u);
    EXPECT_EQ(rounded_channel_frequency(146'522'000, nfm), 146'520'000u);
    const ScanRange wfm = ScanRange::create("R", 88'100'000, 88'900'000, 200'000, Mode::Wfm);
    EXPECT_EQ(rounded_channel_frequency(88'399'000, wfm), 88'300'000u);  // within half a step snaps
    // Sideband rounds to 100 Hz, and Cw to 50 Hz.
    EXPECT_EQ(rounded_sideband_frequency(14'250'080), 14'250'000u);
    EXPECT_EQ(rounded_sideband_frequency(14'250'260), 14'250'300u);
    EXPECT_EQ(rounded_cw_frequency(7'030'024), 7'030'000u);
    EXPECT_EQ(rounded_cw_frequency(7'030'026), 7'030'050u);
    // Converting a negative double to an unsigned integer is undefined, so it has to be held at 0
    // first.
    EXPECT_EQ(rounded_cw_frequency(-80.0), 0u);
}

TEST(FindSignals, MergingKeepsTheStrongestWithinTheMergeDistance) {
    const auto merged = [](std::vector<FoundSignal> s, Mode m) { return merge_found_signals(s, m); };
    // Exactly 3,000 Hz apart is still one signal, and the stronger wins although it comes second;
    // 1 Hz more keeps both. The limit for Cw is 150 Hz in the same way.
    EXPECT_EQ(merged({{146'500'000, 10}, {146'503'000, 12}}, Mode::Nfm), (std::vector<FoundSignal>{{146'503'000, 12}}));
    EXPECT_EQ(merged({{146'500'000, 10}, {146'503'001, 12}}, Mode::Nfm).size(), 2u);
    EXPECT_EQ(merged({{7'030'000, 10}, {7'030'150, 8}}, Mode::Cw), (std::vector<FoundSignal>{{7'030'000, 10}}));
    EXPECT_EQ(merged({{7'030'000, 10}, {7'030'151, 8}}, Mode::Cw).size(), 2u);
    // Equal strengths keep the earlier one; the answer is by frequency.
    EXPECT_EQ(merged({{98'140'000, 30}, {98'100'000, 30}, {98'300'000, 31}}, Mode::Wfm),
              (std::vector<FoundSignal>{{98'140'000, 30}, {98'300'000, 31}}));
}

// Looks of noise at 1.0 a bin (with a little spread), with signals added.
struct LookMaker {
    std::size_t d = 16'384;
    std::uint32_t centre = 0;
    // A fixed seed, so a run makes the same looks every time.
    std::mt19937 random{7};
    double bin_hz() const { return 1'152'000.0 / static_cast<double>(d); }
    // The centre lies in bin d / 2: 5,000 Hz above it is 71.1 bins, so bin 8,263. Bin 0 is 576,000
    // Hz below the centre, and hz must not be lower than that.
    std::size_t bin_of(double hz) const { return static_cast<std::size_t>(std::lround(d / 2 + (hz - centre) / bin_hz())); }
    std::vector<float> noise() {
        std::uniform_real_distribution<float> spread(0.8f, 1.2f);
        std::vector<float> look(d);
        for (auto& v : look) v = spread(random);
        return look;
    }
    // A flat block of bins from lo to hi Hz at `power` times the noise.
    void add(std::vector<float>& look, double lo, double hi, float power) {
        // Both ends are included, so equal lo and hi still raise one bin. Blocks that overlap add
        // up.
        for (std::size_t j = bin_of(lo); j <= bin_of(hi) && j < d; ++j) look[j] += power;
    }
};

TEST(FindSignals, CarriersAreFoundWhereAListenerTunes) {
    RangeScan scan = range_scan(Mode::Nfm, 146'400'000, 146'580'000, 15'000);
    LookMaker m;
    // Has to be set before any signal is added, since bins are counted from the centre.
    m.centre = scan.look_centre;
    std::vector<std::vector<float>> looks;
    for (int i = 0; i < 6; ++i) {
        auto look = m.noise();
        m.add(look, 146'520'000 - 5'000, 146'520'000 + 5'000, 40.0f);
        m.add(look, 146'456'000 - 5'000, 146'456'000 + 5'000, 40.0f);  // 4 kHz off the grid: 500 Hz rounding
        looks.push_back(look);
    }
    const auto found = find_signals(looks, scan.look_centre, scan, 6.0f);
    ASSERT_EQ(found.size(), 2u);
    // The answers come in order of frequency, not in the order the signals were added.
    EXPECT_EQ(found[0].frequency, 146'456'000u);
    EXPECT_EQ(found[1].frequency, 146'520'000u);
    // The block fills about 143 of the 228 bins in the window at 41 times the noise. Averaged over
    // the window that is about 26 times, or 14 dB.
    EXPECT_GT(found[1].strength, 10.0f);
}

TEST(FindSignals, HitsNeededTheSpikeGuardAndLooksThatCantBeUsed) {
    RangeScan scan = range_scan(Mode::Nfm, 146'400'000, 146'580'000, 15'000);
    LookMaker m;
    m.centre = scan.look_centre;
    auto burst = m.noise();
    m.add(burst, 146'515'000, 146'525'000, 40.0f);
    std::vector<std::vector<float>> one{burst};
    EXPECT_EQ(find_signals(one, scan.look_centre, scan, 6.0f).size(), 1u);  // one look needs one hit
    // With more than one look, two must reach the level. The burst is just as strong here, but it
    // counts as a single hit.
    std::vector<std::vector<float>> six{burst};
    for (int i = 0; i < 5; ++i) six.push_back(m.noise());
    EXPECT_TRUE(find_signals(six, scan.look_centre, scan, 6.0f).empty());  // heard in one of six: no signal

    // A strong signal on the stick's own tuning is never found.
    RangeScan around = range_scan(Mode::Nfm, 146'000'000, 146'300'000, 5'000);
    // Put in the middle of the range by hand, so that the tuning itself is among the frequencies
    // searched.
    around.look_centre = 146'150'000;
    std::vector<std::vector<float>> spiked;
    for (int i = 0; i < 6; ++i) {
        auto look = m.noise();
        m.centre = around.look_centre;
        // Bins within 3,000 Hz of the tuning are counted as plain noise, and this block lies
        // wholly inside them, so even 1,000 times the noise adds nothing.
        m.add(look, 146'149'000, 146'151'000, 1'000.0f);
        spiked.push_back(look);
    }
    EXPECT_TRUE(find_signals(spiked, around.look_centre, around, 6.0f).empty());

    EXPECT_TRUE(find_signals({}, scan.look_centre, scan, 6.0f).empty());
    // 16 bins is the largest size still refused.
    std::vector<std::vector<float>> tiny{std::vector<float>(16, 1.0f)};
    EXPECT_TRUE(find_signals(tiny, scan.look_centre, scan, 6.0f).empty());
    // A look shorter than the first is refused, never read past its end.
    std::vector<std::vector<float>> ragged{m.noise(), std::vector<float>(100, 1.0f)};
    EXPECT_TRUE(find_signals(ragged, scan.look_centre, scan, 6.0f).empty());
    // The noise is held at 1e-12 or more, so silence does not divide by zero. A window of zeros
    // then comes out far below 0 dB.
    std::vector<std::vector<float>> flat(6, std::vector<float>(16'384, 0.0f));
    EXPECT_TRUE(find_signals(flat, scan.look_centre, scan, 6.0f).empty());
}

TEST(FindSignals, SidebandAndCwSignals) {
    RangeScan usb = range_scan(Mode::Usb, 14'150'000, 14'350'000, 1'000);
    LookMaker m;
    m.centre = usb.look_centre;
    std::vector<std::vector<float>> voice;
    for (int i = 0; i < 6; ++i) {
        auto look = m.noise();
        // In upper sideband the carrier is 300 Hz below the lower edge of the voice, so that edge
        // decides the answer.
        m.add(look, 14'250'300, 14'252'700, 30.0f);  // voice from 300 Hz to 2.7 kHz above the carrier
        voice.push_back(look);
    }
    const auto found = find_signals(voice, usb.look_centre, usb, 6.0f);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].frequency, 14'250'000u);

    RangeScan lsb = range_scan(Mode::Lsb, 7'125'000, 7'300'000, 1'000);
    m.centre = lsb.look_centre;
    std::vector<std::vector<float>> lower;
    for (int i = 0; i < 6; ++i) {
        auto look = m.noise();
        // The mirror image: the upper edge, 7,199,700 Hz, lies 300 Hz below the carrier.
        m.add(look, 7'197'300, 7'199'700, 30.0f);
        lower.push_back(look);
    }
    const auto low = find_signals(lower, lsb.look_centre, lsb, 6.0f);
    ASSERT_EQ(low.size(), 1u);
    EXPECT_EQ(low[0].frequency, 7'200'000u);

    RangeScan cw = range_scan(Mode::Cw, 7'000'000, 7'070'000, 200);
    m.centre = cw.look_centre;
    std::vector<std::vector<float>> notes;
    for (int i = 0; i < 6; ++i) {
        auto look = m.noise();
        // A single bin. The window is 7 bins wide, so 200 in one of them averages to about 30
        // times the noise, well over the level.
        m.add(look, 7'030'000, 7'030'000, 200.0f);
        notes.push_back(look);
    }
    const auto note = find_signals(notes, cw.look_centre, cw, 6.0f);
    ASSERT_EQ(note.size(), 1u);
    // A bin is wider than the 50 Hz rounding, so the answer may be one rounding step off.
    EXPECT_NEAR(static_cast<double>(note[0].frequency), 7'030'000.0, 50.0);
}

// The steps as written, with a full sort for the noise percentile and each window of each look
// walked in the same order, for comparing bit for bit.
std::vector<FoundSignal> plain_find_signals(const std::vector<std::vector<float>>& looks, std::uint32_t centre,
                                            const RangeScan& scan, float level) {
    const ScanRange& range = scan.range;
    std::vector<FoundSignal> none;
    if (looks.empty()) return none;
    const std::size_t d = looks[0].size();
    if (d <= 16) return none;
    double bw = 0, merge = 0;
    // Per mode, the width of the listening window and the distance within which two finds count as
    // one, both in Hz.
    switch (range.mode) {
        case Mode::Am: bw = 10'000; merge = 3'000; break;
        case Mode::Nfm: case Mode::P25: bw = 16'000; merge = 3'000; break;
        case Mode::Wfm: bw = 200'000; merge = 50'000; break;
        case Mode::Usb: case Mode::Lsb: bw = 2'800; merge = 600; break;
        case Mode::Cw: bw = 500; merge = 150; break;
    }
    const double b = 1'152'000.0 / d;
    const double h = static_cast<double>(d / 2);
    // Turns a bin into the frequency of its middle. The bin() below goes the other way for counts
    // and positions, rounding to the nearest and holding negatives at 0.
    const auto f = [&](long j) { return centre + (j - h) * b; };
    const auto bin = [](double x) { const double r = std::round(x); return r > 0 ? static_cast<long>(r) : 0L; };
    const long W = std::max(bin(bw / b), 1L), half = W / 2;
    const double margin = std::max(2 * bw, 25'000.0);
    // Searches the part of the look within 506 kHz of the tuning, cut down to the range and its
    // margin. The margin is a double, so a range that starts below the centre gives a negative
    // distance instead of wrapping round.
    const long first = std::max(bin(h - 506'000 / b), bin(h + (range.start - margin - centre) / b));
    const long last = std::min({static_cast<long>(d) - 1, bin(h + 506'000 / b), bin(h + (range.end + margin - centre) / b)});
    if (!(first + W < last)) return none;
    const auto spike = [&](long j) { return std::fabs(f(j) - centre) <= 3'000; };
    // Bins that are not the middle of a window keep the lowest float in best, so they cannot hide
    // a neighbour's peak.
    std::vector<float> mean(d, 0.0f), noise(d, 1e-12f), best(d, std::numeric_limits<float>::lowest());
    std::vector<int> hits(d, 0);
    for (long j = first; j <= last; ++j) {
        // Dividing before adding, look by look, is part of the result: another order could round
        // differently and break the exact match.
        for (const auto& look : looks) mean[j] += look[j] / static_cast<float>(looks.size());
    }
    const long reach = std::max(static_cast<long>(std::floor(margin / b)), 128L);
    // One noise value serves 32 bins. In Nfm, away from the edges, it is drawn from 455 bins on
    // either side of them, 943 in all.
    for (long s = first; s <= last; s += 32) {
        std::vector<float> gathered;
        for (long k = std::max(s - reach, first); k <= std::min(s + 32 + reach, last); ++k) {
            if (!spike(k)) gathered.push_back(mean[k]);
        }
        float floor_value = 1e-12f;
        if (!gathered.empty()) {
            std::sort(gathered.begin(), gathered.end());
            // The value three tenths of the way up the sorted bins, index 282 of 943, is not
            // lifted by signals that fill a good part of the stretch.
            floor_value = std::max(gathered[gathered.size() * 3 / 10] * 1.0956903f, 1e-12f);
        }
        for (long j = s; j < s + 32 && j <= last; ++j) noise[j] = floor_value;
    }
    for (const auto& look : looks) {
        double sig = 0, nse = 0;
        for (long s = first; s <= last - W; ++s) {
            if (s == first) {
                for (long k = s; k < s + W; ++k) {
                    sig += spike(k) ? noise[k] : look[k];
                    nse += noise[k];
                }
            } else {
                // Slides the window by one bin: the new last bin comes in, then the one before the
                // start goes out. The running sums carry their rounding along, so this order must
                // stay. Bins near the tuning count as noise on both sides of the ratio.
                sig += spike(s + W - 1) ? noise[s + W - 1] : look[s + W - 1];
                sig -= spike(s - 1) ? noise[s - 1] : look[s - 1];
                nse += noise[s + W - 1];
                nse -= noise[s - 1];
            }
            const float db = 10.0f * std::log10(static_cast<float>(std::max(sig, 1e-12) / std::max(nse, 1e-12)));
            // The result belongs to the middle bin of the window. best keeps the strongest look,
            // and hits counts the looks that reached the level.
            best[s + half] = std::max(best[s + half], db);
            if (db >= level) hits[s + half] = std::min(hits[s + half] + 1, 255);
        }
    }
    const int required = looks.size() == 1 ? 1 : 2;
    const long u = std::max(range.mode == Mode::Cw ? bin(300 / b) : half, 1L);
    // Hits are taken from up to 2 bins either side of the peak, so a signal that shifts by a bin
    // between looks still counts.
    const long r = std::min(u, 2L);
    // Only power above 1.5 times the noise has weight, so plain noise does not pull the weighted
    // middle of a signal towards it.
    const auto w = [&](long k) { return static_cast<double>(std::max(0.0f, mean[k] - 1.5f * noise[k])); };
    std::vector<FoundSignal> peaks;
    for (long c = first + half; c <= last - W + half; ++c) {
        // Written as a negation so that a NaN is skipped too.
        if (!(best[c] >= level) || spike(c)) continue;
        bool ok = true;
        // Strictly above the bins before it but only as high as those after it: of a flat top such
        // as 5, 9, 9, 5 just the first 9 is a peak.
        for (long k = std::max(c - u, first); k < c; ++k) ok = ok && best[k] < best[c];
        for (long k = c + 1; k <= std::min(c + u, last); ++k) ok = ok && best[k] <= best[c];
        int most = 0;
        for (long k = std::max(c - r, 0L); k <= std::min(c + r, last); ++k) most = std::max(most, hits[k]);
        if (!ok || most < required) continue;
        std::uint32_t hz = 0;
        if (range.mode == Mode::Cw) {
            long top = std::max(c - half, first);
            // Among equal bins the last is taken, and the weighted middle of the two bins on
            // either side then gives a finer frequency than one bin.
            for (long k = top; k <= std::min(c + half, last); ++k) if (mean[k] >= mean[top]) top = k;
            double sw = 0, sf = 0;
            for (long k = std::max(top - 2, first); k <= std::min(top + 2, last); ++k) { sw += w(k); sf += w(k) * f(k); }
            hz = rounded_cw_frequency(sw > 0 ? sf / sw : f(top));
        } else if (range.mode == Mode::Usb || range.mode == Mode::Lsb) {
            const long L = std::max(bin(2'800 / b), 1L);
            const long lo = std::max(c - L, first), hi = std::min(c + L, last);
            // Near an edge there is no room to slide a full voice width, so the carrier is put
            // 1,500 Hz from the peak and rounded to 100 Hz.
            if (hi < lo + L) {
                const double x = range.mode == Mode::Usb ? (f(c) - 1'500) / 100 : (f(c) + 1'500) / 100;
                const double v = std::round(x) * 100;
                hz = v > 0 ? static_cast<std::uint32_t>(v) : 0;
            } else {
                std::vector<double> e;
                double top = 0;
                for (long s = lo; s <= hi - L + 1; ++s) {
                    double sum = 0;
                    for (long k = s; k < s + L; ++k) sum += w(k);
                    e.push_back(sum);
                    top = std::max(top, sum);
                }
                long o = -1;
                for (long s = lo; s <= hi - L + 1; ++s) {
                    // Voice narrower than 2,800 Hz fits in several stretches. The last good start
                    // sits closest to its lower edge, for Usb; the end of the first good stretch
                    // sits closest to its upper edge, for Lsb. The best stretch always passes, so
                    // o is set.
                    if (e[s - lo] >= 0.95 * top) {
                        if (range.mode == Mode::Usb) o = s;
                        else if (o < 0) o = s + L - 1;
                    }
                }
                // Half a bin goes from the middle of the bin to its outer edge, and 300 Hz more to
                // the carrier.
                hz = rounded_sideband_frequency(range.mode == Mode::Usb ? f(o) - b / 2 - 300 : f(o) + b / 2 + 300);
            }
        } else {
            double n = f(c);
            // Each pass centres the window on the last answer, so a peak found off to one side
            // moves towards the middle of the signal. Without any weight the answer stays as it
            // was.
            for (int pass = 0; pass < 3; ++pass) {
                const long p = std::clamp(bin((n - centre) / b + h), first, last);
                double sw = 0, sf = 0;
                for (long k = std::max(p - half, first); k <= std::min(p + half, last); ++k) { sw += w(k); sf += w(k) * f(k); }
                if (sw > 0) n = sf / sw;
            }
            hz = rounded_channel_frequency(n, range);
        }
        // The margin lets peaks outside the range be found, and they are dropped here.
        if (hz < range.start || hz > range.end) continue;
        peaks.push_back({hz, best[c]});
    }
    std::vector<std::size_t> order(peaks.size());
    std::iota(order.begin(), order.end(), 0);
    // The stable sort leaves equal strengths in order of their bins, which settles which of two
    // equal neighbours survives.
    std::stable_sort(order.begin(), order.end(), [&](auto x, auto y) { return peaks[x].strength > peaks[y].strength; });
    std::vector<FoundSignal> kept;
    for (auto i : order) {
        bool near = false;
        // Taken as doubles, because the difference of two unsigned numbers would wrap when the
        // kept one is lower.
        for (const auto& k : kept) near = near || std::fabs(double(k.frequency) - peaks[i].frequency) <= merge;
        if (!near) kept.push_back(peaks[i]);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& x, const auto& y) { return x.frequency < y.frequency; });
    return kept;
}

TEST(FindSignals, TheFastStepsGiveThePlainOnesBitForBit) {
    std::mt19937 random(2024);
    std::size_t compared = 0, with_signals = 0;
    const auto ranges = ham_band_ranges();
    for (std::size_t i = 0; i < ranges.size(); i += 4) {
        const ScanRange& range = ranges[i];
        for (const Mode mode : all_modes) {
            ScanRange r = range;
            r.mode = mode;
            const auto tuning = fits_one_tuning(r);
            // A range too wide for one look is passed over, which is why the comparisons are
            // counted.
            if (!tuning) continue;
            RangeScan scan;
            scan.range = r;
            scan.look_centre = tuning->look_centre;
            LookMaker m;
            m.centre = tuning->look_centre;
            m.random.seed(random());
            std::vector<std::vector<float>> looks;
            std::uniform_real_distribution<double> where(r.start, r.end);
            std::vector<double> signals;
            for (int i = 0; i < 5; ++i) signals.push_back(where(random));
            // One to six looks, so both the one-hit and the two-hit rule come up.
            const int count = 1 + static_cast<int>(random() % 6);
            for (int i = 0; i < count; ++i) {
                auto look = m.noise();
                // The power, 5 to 64, is drawn again for each look, so a signal can be over the
                // level in some looks and under it in others.
                for (double s : signals) m.add(look, s - 1'200, s + 1'200, static_cast<float>(5 + random() % 60));
                looks.push_back(look);
            }
            const float level = static_cast<float>(1 + random() % 20);
            const auto fast = find_signals(looks, scan.look_centre, scan, level);
            // The strengths are compared as exact floats, with no tolerance.
            EXPECT_EQ(fast, plain_find_signals(looks, scan.look_centre, scan, level)) << r.name << " " << mode_key(mode);
            ++compared;
            with_signals += !fast.empty();
        }
    }
    // Without these counts the test would also pass if the ranges were skipped, or if both ways
    // mostly agreed on finding nothing.
    EXPECT_GT(compared, 25u);
    EXPECT_GT(with_signals, compared / 2);
}

}  // namespace
}  // namespace bw
