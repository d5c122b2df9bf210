/*
 * Checks how a scan is planned, changed and ended, with no radio behind it: the planning functions
 * return a ScanPlan that may hold a command for the radio, a status text and sentences for the
 * user, and the tests compare these word for word. The state shared between calls is a ScanFields,
 * passed from one function to the next. Starting a scan records it there, and handle_scan_event
 * later uses that record to turn an index or a frequency reported by the radio into a label, a
 * mode and a status. The order of calls therefore matters inside a test: start first, then turn,
 * skip, set aside or feed events.
 */
#include "src/presets/scan_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "src/listening/scan.h"
#include "src/shell/status.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

// Takes a 24-hour clock time. The last-heard entries show it in 12-hour form, so at(15, 45) is
// expected back as "3:45 PM" and at(0, 7) as "12:07 AM".
LocalTime at(int hour, int minute) {
    LocalTime t;
    t.hour = hour;
    t.minute = minute;
    return t;
}

// Falls back to an empty StartScan when the plan has no command or carries another payload, so a
// wrong plan shows up as failed expectations instead of a null dereference. The fallback is static
// because a reference to it is returned. In the other case the reference points into the plan, so
// the plan must outlive it; don't pass a temporary and keep the result.
const StartScan& start_scan_of(const ScanPlan& plan) {
    static const StartScan none;
    if (!plan.command) return none;
    const auto* scan = std::get_if<StartScan>(&plan.command->payload);
    return scan ? *scan : none;
}

// Keeps the order of the channels, so comparing the result checks the scan order as well as the
// choice of frequencies. This overload reads the command sent to the radio, the next one the
// channels recorded in ScanFields.
std::vector<std::uint32_t> frequencies_of(const std::vector<ChannelTuning>& channels) {
    std::vector<std::uint32_t> hz;
    for (const ChannelTuning& c : channels) hz.push_back(c.frequency);
    return hz;
}

std::vector<std::uint32_t> frequencies_of(const std::vector<ScanChannel>& channels) {
    std::vector<std::uint32_t> hz;
    for (const ScanChannel& c : channels) hz.push_back(c.frequency);
    return hz;
}

// Am is handed over for every preset, whatever its frequency. The mode a scan ends up using can
// differ: the banks test expects 460.125 MHz in Nfm.
Preset preset(std::string name, std::uint32_t hz) {
    return new_preset(name, hz, Mode::Am);
}

// Bank 2 "Police" and bank 3 "Fire" share 460.125 MHz.
Presets two_banks() {
    // The default presets already hold one bank, at index 0, so Police gets index 1 and Fire index
    // 2. The tests pass these zero-based indexes as literals, so adding a bank before them would
    // shift what they scan.
    Presets p = default_presets();
    // Slots 0 and 2 are filled and slot 1 stays empty, which makes the scans show that a gap in a
    // bank adds no channel.
    const std::size_t police = p.add_bank("Police", 4);
    (void)p.put_preset(police, 0, preset("Dispatch", 460'125'000));
    (void)p.put_preset(police, 2, preset("Car to car", 460'250'000));
    // Mutual aid repeats Dispatch's 460.125 MHz, so whichever of the two banks is chosen first
    // decides whose name the shared channel gets.
    const std::size_t fire = p.add_bank("Fire", 3);
    (void)p.put_preset(fire, 0, preset("Fire ground", 154'280'000));
    (void)p.put_preset(fire, 1, preset("Mutual aid", 460'125'000));
    return p;
}

// The band is optional because the radio can be tuned to a frequency without one; a band scan is
// refused then.
TunedStation tuned_to(std::uint32_t hz, std::optional<Band> band, Mode mode) {
    return TunedStation{band, hz, mode};
}

// The chosen banks travel in the fields, not in the arguments of start_list_scan, so they have to
// be stored before the call. The default 100.7 MHz is in neither test bank, which makes the scan
// begin at the first channel unless a test passes its own tuned frequency.
ScanPlan scan_banks(ScanFields& fields, const Presets& presets, std::vector<std::size_t> banks, std::string label,
                    std::uint32_t tuned = 100'700'000) {
    fields.chosen_banks = ChosenBanks{std::move(banks), std::move(label)};
    // Marks the choice as fresh. Starting the scan clears the flag again, and the tests that
    // restart a scan after a skip leave it cleared and go on with the same banks.
    fields.new_bank_choice = true;
    return start_list_scan(fields, tuned_to(tuned, Band::FmBroadcast, Mode::Wfm), true, ScanKind::Banks, presets,
                           std::nullopt);
}

// The FRS band scanned down from channel 1: the radio's list of the band.
ScanFields scanning_frs(std::optional<std::uint32_t> level = std::nullopt) {
    // Gives the event and control tests a running list scan of 22 channels, where index i is FRS
    // channel i + 1. Without a level the automatic-level hint is left pending, so the first stop
    // on a signal speaks a longer sentence; passing a level avoids that.
    ScanFields fields;
    fields.scan_level = level;
    const ScanPlan plan = start_list_scan(fields, tuned_to(462'562'500, Band::Frs, Mode::Nfm), false, ScanKind::Band,
                                          default_presets(), std::nullopt);
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function without a
    // value and can't be used in one that returns ScanFields.
    EXPECT_TRUE(fields.scan_state);
    return fields;
}

ScanRange two_meters() {
    return ScanRange::create("2 meter calling", 146'400'000, 146'600'000, 20'000, Mode::Nfm);
}
// Too wide for one tuning: stepped.
ScanRange wide_range() {
    // Steps of 500 kHz give five frequencies: 450.0, 450.5, 451.0, 451.5 and 452.0 MHz. The
    // stepped tests rely on that count and on both ends being included.
    return ScanRange::create("Business", 450'000'000, 452'000'000, 500'000, Mode::Nfm);
}

// ---- The radio check ----

TEST(ScanRadioCheck, StatusWordsOfAStickWaitingRefuseEveryScan) {
    struct Case {
        const char* status;
        bool stick_words;
    };
    // The last rows mark the limits of the match: it is case-sensitive, so "Starting" doesn't
    // count, and "unplugged" counts only with a radio named before it.
    const Case cases[] = {
        {"starting", true},
        {"radio not found", true},
        {"radio disconnected", true},
        {"your radio stick needs its driver", true},
        {"your radio sticks need their driver", true},
        {"every stick is busy", true},
        {"Radio 2 is busy", true},
        {"Radio 2 unplugged", true},
        {"playing", false},
        {"scan stopped on a signal", false},
        {"Starting", false},
        {"unplugged", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // Adds the row to the failure message, since the expectations in the loop share the same
        // lines for all rows.
        SCOPED_TRACE(c.status);
        EXPECT_EQ(stick_state_words(c.status), c.stick_words);
        // With the radio playing, the refusal depends on the status words alone. An empty optional
        // means the scan may go ahead.
        const auto refusal = radio_check(true, c.status);
        if (c.stick_words)
            EXPECT_EQ(refusal, "The radio is waiting for its stick. It can scan once it's playing.");
        else
            EXPECT_EQ(refusal, std::nullopt);
        EXPECT_EQ(radio_check(false, c.status), "The radio has to be playing to scan. Ctrl+Space starts it.")
            << "no radio comes first";
    }
}

TEST(ScanTexts, TheStatusAndTrayWordsNameEachKindOfScan) {
    ScanState band;
    band.kind = ScanKind::Band;
    band.band_name = "FRS";
    // Direction 0 is down and 1 is up, in the scan state as well as in the commands.
    band.direction = 0;
    ScanState banks;
    banks.kind = ScanKind::Banks;
    banks.description = "Police and Fire";
    ScanState airport;
    airport.kind = ScanKind::NearestToweredAirport;
    ScanState finding;
    finding.kind = ScanKind::Range;
    finding.range = two_meters();
    finding.finding_signals = true;
    // A copy that differs from the one above in a single flag, so the change from "finding signals
    // in" to "scanning" can come from nothing but finding_signals.
    ScanState stepped = finding;
    stepped.finding_signals = false;
    struct Case {
        const char* name;
        ScanState scan;
        const char* status;
        const char* tray;
    };
    // The band row is the one where the two texts differ: the tray drops the direction and the
    // word "band".
    const Case cases[] = {
        {"band", band, "scanning down the FRS band", "scanning FRS"},
        {"banks", banks, "scanning Police and Fire", "scanning Police and Fire"},
        {"airport", airport, "scanning the nearest airport", "scanning the nearest airport"},
        {"finding signals", finding, "finding signals in 2 meter calling", "finding signals in 2 meter calling"},
        {"step by step", stepped, "scanning 2 meter calling", "scanning 2 meter calling"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe_scan(c.scan), c.status);
        EXPECT_EQ(scan_tray_text(c.scan), c.tray);
    }
}

// ---- Band scans ----

TEST(BandScan, StartsNextToTheTunedFrequencyAndSaysSo) {
    ScanFields fields;
    fields.scan_pause = 7;
    fields.scan_level = 12;
    // This and the set-aside scan below stand for leftovers of earlier scans. Starting a list scan
    // has to clear both, or a later event or rescan would refer to a scan that is over.
    fields.last_scanned_range = two_meters();
    fields.set_aside_scan = ScanState{};
    const ScanPlan plan = start_list_scan(fields, tuned_to(462'562'500, Band::Frs, Mode::Nfm), false, ScanKind::Band,
                                          default_presets(), std::nullopt);
    const StartScan& command = start_scan_of(plan);
    const auto channels = band_channels(Band::Frs, Mode::Nfm);
    ASSERT_EQ(command.channels, channels);
    EXPECT_EQ(command.start_index, next_band_channel(channels, 462'562'500, false));
    // Channel 1 is index 0 of 22, so one step down wraps to index 21.
    EXPECT_EQ(command.start_index, 21u) << "down from channel 1 wraps to channel 22";
    EXPECT_EQ(command.direction, 0);
    EXPECT_EQ(command.level, 12u);
    // The setting is a plain number of seconds and becomes a duration in the command.
    EXPECT_EQ(command.pause, Duration(7s));
    EXPECT_EQ(plan.status, "scanning down the FRS band");
    EXPECT_EQ(plan.sentences, std::vector<std::string>{"Scanning down the FRS band"});
    ASSERT_TRUE(fields.scan_state);
    EXPECT_EQ(fields.scan_state->band_name, "FRS");
    EXPECT_EQ(fields.scan_state->channels.front().label, "") << "band channels are named by the station text";
    EXPECT_FALSE(fields.set_aside_scan);
    EXPECT_FALSE(fields.last_scanned_range);
    EXPECT_FALSE(fields.level_hint_pending) << "a level of the user's own needs no word";
}

TEST(BandScan, SkippedChannelsAreLeftOutAndTheStartCountsAmongTheRest) {
    ScanFields fields;
    fields.skip_list = {462'587'500, 462'612'500};  // channels 2 and 3
    const ScanPlan plan = start_list_scan(fields, tuned_to(462'562'500, Band::Frs, Mode::Nfm), true, ScanKind::Band,
                                          default_presets(), std::nullopt);
    const StartScan& command = start_scan_of(plan);
    // 22 channels less the 2 skipped. The radio is sent the shortened list, so start_index counts
    // in it too: channel 4 sits at index 1 there, not at index 3 as in the whole band.
    ASSERT_EQ(command.channels.size(), 20u);
    EXPECT_EQ(command.channels[command.start_index].frequency, 462'637'500u) << "channel 4, past the skipped ones";
    // The recorded list must match the one sent to the radio entry for entry, because the radio
    // reports a stop as an index into it. A list still holding the skipped channels would give
    // later stops the wrong name.
    EXPECT_EQ(fields.scan_state->channels.size(), 20u);
}

TEST(BandScan, RefusalsLeaveTheRunningScanAsItWas) {
    ScanFields fields = scanning_frs();
    // A copy taken before the refused calls, so that the comparison covers the whole state and not
    // just whether a scan is still recorded.
    const ScanState running = *fields.scan_state;
    ScanPlan plan = start_list_scan(fields, tuned_to(123'450'000, std::nullopt, Mode::Am), true, ScanKind::Band,
                                    default_presets(), std::nullopt);
    EXPECT_FALSE(plan.command);
    EXPECT_EQ(plan.sentences,
              std::vector<std::string>{"A scan goes through a band. Pick one from the Band menu first."});
    EXPECT_EQ(fields.scan_state, running);

    // Skips each channel of the band, so the band itself is valid and the refusal comes from the
    // empty list that is left.
    for (const ChannelTuning& c : band_channels(Band::AmBroadcast, Mode::Am)) fields.skip_list.push_back(c.frequency);
    plan = start_list_scan(fields, tuned_to(760'000, Band::AmBroadcast, Mode::Am), true, ScanKind::Band,
                           default_presets(), std::nullopt);
    EXPECT_FALSE(plan.command);
    EXPECT_EQ(plan.sentences, std::vector<std::string>{"Every frequency in this band is on the skip list."});
    EXPECT_EQ(fields.scan_state, running);
}

// ---- Banks scans ----

TEST(BanksScan, ASharedFrequencyIsScannedOnceWithTheFirstBanksPresetAndBanksPastTheLastAreIgnored) {
    const Presets presets = two_banks();
    ScanFields fields;
    // Index 7 is past the last bank and is passed over without ending the scan. Channels follow
    // the order of the chosen banks: Police gives 460.125 and 460.25, then Fire gives 154.28, and
    // its 460.125 is dropped as already listed.
    const ScanPlan plan = scan_banks(fields, presets, {1, 7, 2}, "Police and Fire");
    ASSERT_TRUE(fields.scan_state);
    const std::vector<ScanChannel>& channels = fields.scan_state->channels;
    ASSERT_EQ(frequencies_of(channels), (std::vector<std::uint32_t>{460'125'000, 460'250'000, 154'280'000}));
    EXPECT_EQ(channels[0].label, "Dispatch 460.125") << "the first bank's preset keeps it";
    EXPECT_EQ(channels[2].label, "Fire ground 154.28");
    EXPECT_EQ(channels[0].band, Band(Band::PublicSafetyUhf));
    EXPECT_EQ(channels[0].mode, Mode::Nfm) << "the preset's own mode";
    EXPECT_EQ(fields.scan_state->description, "Police and Fire");
    EXPECT_EQ(start_scan_of(plan).start_index, 0u) << "the tuned frequency isn't in the list";
    EXPECT_EQ(plan.status, "scanning Police and Fire");
    EXPECT_EQ(plan.sentences, std::vector<std::string>{"Scanning Police and Fire."});
    EXPECT_FALSE(fields.new_bank_choice);
}

TEST(BanksScan, StartsAfterTheTunedPresetAndCountsOnlyTheChannelsNotSkipped) {
    const Presets presets = two_banks();
    ScanFields fields;
    fields.skip_list = {460'250'000};
    const ScanPlan plan = scan_banks(fields, presets, {1, 2}, "Police and Fire", 460'125'000);
    const StartScan& command = start_scan_of(plan);
    EXPECT_EQ(frequencies_of(command.channels), (std::vector<std::uint32_t>{460'125'000, 154'280'000}));
    // scan_start_index takes the whole list with the skip list beside it, and answers with an
    // index into the shortened list. Here 460.125 is at 0, the next entry up, 460.25, is skipped,
    // and 154.28 is at 2 in the whole list but at 1 once the skipped one is gone.
    EXPECT_EQ(command.start_index, scan_start_index(std::vector<std::uint32_t>{460'125'000, 460'250'000, 154'280'000},
                                                    fields.skip_list, 460'125'000));
    EXPECT_EQ(command.start_index, 1u) << "Fire ground, the first one kept after Dispatch";
}

TEST(BanksScan, SkippingItsWayToTheEnd) {
    const Presets presets = two_banks();
    ScanFields fields;
    // Fire alone has two channels, 154.28 and 460.125 MHz, so two skips are enough to empty it.
    ScanPlan plan = scan_banks(fields, presets, {2}, "Fire");
    ASSERT_TRUE(fields.scan_state);

    // Each skip during the scan restarts it on its own list, less the frequency.
    plan = toggle_skip_plan(fields, 154'280'000, Band::PublicSafetyVhf);
    EXPECT_EQ(plan.sentences, std::vector<std::string>{"154.28 MHz skipped from now on."});
    // The skip itself sends no command. It asks for a restart by giving back the direction and the
    // kind of the running scan, and the caller has to start that scan again.
    ASSERT_TRUE(plan.restart);
    EXPECT_EQ(plan.restart->second, ScanKind::Banks);
    // The restart holds the direction as a number, 0 or 1, while start_list_scan takes true for
    // up, so it is compared with 1 here. The new bank flag isn't set again, and the scan stays on
    // the banks chosen before.
    plan = start_list_scan(fields, tuned_to(154'280'000, Band::PublicSafetyVhf, Mode::Nfm), plan.restart->first == 1,
                           ScanKind::Banks, presets, std::nullopt);
    EXPECT_EQ(frequencies_of(fields.scan_state->channels), (std::vector<std::uint32_t>{460'125'000}));
    EXPECT_EQ(start_scan_of(plan).start_index, 0u);

    // This skips the last channel left. The restart is then refused, and the recorded scan keeps
    // its one channel although that channel is now on the skip list.
    plan = toggle_skip_plan(fields, 460'125'000, Band::PublicSafetyUhf);
    plan = start_list_scan(fields, tuned_to(460'125'000, Band::PublicSafetyUhf, Mode::Nfm), true, ScanKind::Banks,
                           presets, std::nullopt);
    EXPECT_FALSE(plan.command);
    EXPECT_EQ(plan.sentences, std::vector<std::string>{"All the presets in Fire are on the skip list."});
    ASSERT_TRUE(fields.scan_state) << "the running scan is left as it was";
    EXPECT_EQ(frequencies_of(fields.scan_state->channels), (std::vector<std::uint32_t>{460'125'000}));

    ScanFields none;
    // Bank 0 is empty in the default presets and bank 9 doesn't exist. Having nothing to scan gets
    // a different sentence from having everything skipped, and with no scan before it none is
    // recorded.
    plan = scan_banks(none, presets, {0, 9}, "Quick presets");
    EXPECT_FALSE(plan.command);
    EXPECT_EQ(plan.sentences, std::vector<std::string>{"The checked banks have no presets to scan."});
    EXPECT_FALSE(none.scan_state);
}

TEST(BanksScan, SkippingDuringAScanContinuesAfterTheSkippedChannel) {
    const Presets presets = two_banks();
    ScanFields fields;
    (void)scan_banks(fields, presets, {1, 2}, "Police and Fire");
    const ScanPlan skip = toggle_skip_plan(fields, 460'250'000, Band::PublicSafetyUhf);
    ASSERT_TRUE(skip.restart);
    // The radio is still tuned to the channel just skipped, 460.25. Its place has to be found in
    // the whole list, index 1, so that the scan goes on to 154.28. Looked up in the shortened list
    // it would be missing, and the scan would begin again at 460.125.
    const ScanPlan plan = start_list_scan(fields, tuned_to(460'250'000, Band::PublicSafetyUhf, Mode::Nfm), true,
                                          skip.restart->second, presets, std::nullopt);
    const StartScan& command = start_scan_of(plan);
    EXPECT_EQ(frequencies_of(command.channels), (std::vector<std::uint32_t>{460'125'000, 154'280'000}));
    EXPECT_EQ(command.channels[command.start_index].frequency, 154'280'000u);
    EXPECT_EQ(plan.sentences, std::vector<std::string>{"Scanning Police and Fire."});
}

// ---- Airport scans (their channels come from the planes side) ----

TEST(AirportScan, VoiceChannelsInAmWithTheirBandsAndLabels) {
    // The airport's text and its frequencies are passed in ready-made as the last argument; the
    // list scan adds the band, the Am mode and the frequency at the end of each label.
    const AirportScanChoice airport{"Boise, 3 miles south",
                                    {{"Tower", 118'100'000}, {"Ground", 121'900'000}, {"Emergency", 121'500'000}}};
    ScanFields fields;
    fields.skip_list = {121'900'000};
    const ScanPlan plan = start_list_scan(fields, tuned_to(118'100'000, Band::Aviation, Mode::Am), true,
                                          ScanKind::NearestAirport, default_presets(), airport);
    ASSERT_TRUE(fields.scan_state);
    const std::vector<ScanChannel>& channels = fields.scan_state->channels;
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[0], (ScanChannel{Band::Aviation, 118'100'000, Mode::Am, "Tower, 118.1 MHz"}));
    EXPECT_EQ(channels[1].label, "Emergency, 121.5 MHz");
    // Ground is skipped, so the list is Tower and Emergency. The radio is on Tower, and the next
    // one up is index 1.
    EXPECT_EQ(start_scan_of(plan).start_index, 1u);
    EXPECT_EQ(fields.airport_scan_text, "Boise, 3 miles south");
    EXPECT_EQ(plan.status, "scanning the nearest airport");
    EXPECT_EQ(plan.sentences, std::vector<std::string>{"Scanning Boise, 3 miles south"});

    fields.skip_list = {118'100'000, 121'900'000, 121'500'000};
    const ScanPlan skipped = start_list_scan(fields, tuned_to(118'100'000, Band::Aviation, Mode::Am), true,
                                             ScanKind::NearestToweredAirport, default_presets(), airport);
    EXPECT_EQ(skipped.sentences, std::vector<std::string>{"All the airport frequencies are on the skip list."});
    // The refused request was for NearestToweredAirport, so finding the old kind here shows the
    // state wasn't overwritten before the refusal.
    EXPECT_EQ(fields.scan_state->kind, ScanKind::NearestAirport) << "untouched";
    const ScanPlan no_airport = start_list_scan(fields, tuned_to(118'100'000, Band::Aviation, Mode::Am), true,
                                                ScanKind::NearestAirport, default_presets(), std::nullopt);
    EXPECT_FALSE(no_airport.command);
    EXPECT_TRUE(no_airport.sentences.empty()) << "the lookup has said why";
}

// ---- Range scans ----

TEST(RangeScanCommand, OneTuningFindsSignalsFromTheTunedFrequencyInTheRangesMode) {
    ScanFields fields;
    fields.skip_list = {146'520'000};
    fields.scan_pause = 3;
    // The flags are up, then from_current, which starts from the tuned frequency, and the last one
    // keeps the start quiet. The mode passed is the one the radio is in: Wfm differs from the
    // range's Nfm, so the plan reports a new mode.
    const ScanPlan plan = start_range_scan(fields, two_meters(), false, true, 146'500'000, Mode::Wfm, false);
    ASSERT_TRUE(plan.command);
    const auto* scan = std::get_if<RangeScan>(&plan.command->payload);
    ASSERT_TRUE(scan);
    const auto tuning = fits_one_tuning(two_meters());
    ASSERT_TRUE(tuning);
    EXPECT_EQ(scan->range, two_meters());
    // Unlike a list scan, where skipped channels are removed beforehand, this scan passes the skip
    // list along with the range.
    EXPECT_EQ(scan->skip_list, fields.skip_list);
    EXPECT_TRUE(scan->has_current);
    EXPECT_EQ(scan->current, 146'500'000u);
    EXPECT_EQ(scan->pause, Duration(3s));
    EXPECT_EQ(scan->look_frequency, tuning->look_frequency);
    EXPECT_EQ(scan->look_centre, tuning->look_centre);
    // With no level set, 6 is used, the same number the hint and the saved-settings sentence name.
    EXPECT_EQ(scan->level, 6u);
    EXPECT_EQ(scan->direction, 0);
    EXPECT_FALSE(scan->stopped || scan->exhausted || scan->quiet_since);
    EXPECT_EQ(plan.new_mode, Mode::Nfm) << "the command carries the mode; the window follows it";
    EXPECT_EQ(plan.status, "finding signals in 2 meter calling");
    EXPECT_EQ(plan.sentences, std::vector<std::string>{"Finding signals in 2 meter calling, 146.400 to 146.600"});
    ASSERT_TRUE(fields.scan_state);
    EXPECT_TRUE(fields.scan_state->finding_signals);
    // No channel list is recorded, because the radio reports stops in this kind of scan by
    // frequency and not by index.
    EXPECT_TRUE(fields.scan_state->channels.empty());
    EXPECT_EQ(fields.last_scanned_range, two_meters());

    // The tuned 100.7 MHz is outside the range, so it isn't used as a starting point even though
    // from_current is true. The mode already matches the range's, and new_mode stays empty.
    const ScanPlan outside = start_range_scan(fields, two_meters(), true, true, 100'700'000, Mode::Nfm, true);
    EXPECT_FALSE(std::get<RangeScan>(outside.command->payload).has_current);
    EXPECT_FALSE(outside.new_mode);
    EXPECT_TRUE(outside.sentences.empty()) << "quiet";
}

TEST(RangeScanCommand, AStepByStepRangeFromTheWindowStartsAtItsFirstStepUpAndItsLastStepDown) {
    // The test needs a range that is stepped. One that fits a single tuning would give a RangeScan
    // payload, and start_scan_of would hand back its empty fallback.
    ASSERT_FALSE(fits_one_tuning(wide_range()));
    struct Case {
        const char* name;
        bool up;
        bool from_current;
        std::uint32_t tuned;
        std::uint32_t first_frequency;
    };
    // With from_current false the tuned frequency has no effect: up begins at 450.0 and down at
    // 452.0. With it true the scan begins one step beyond 451.0, at 451.5 or 450.5. A frequency
    // outside the range falls back to the first step.
    const Case cases[] = {
        {"up from the window", true, false, 451'000'000, 450'000'000},
        {"down from the window", false, false, 451'000'000, 452'000'000},
        {"up from inside", true, true, 451'000'000, 451'500'000},
        {"down from inside", false, true, 451'000'000, 450'500'000},
        {"up from outside", true, true, 460'000'000, 450'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanFields fields;
        const ScanPlan plan = start_range_scan(fields, wide_range(), c.up, c.from_current, c.tuned, Mode::Nfm, false);
        const StartScan& command = start_scan_of(plan);
        // Fatal on purpose, since the next line uses start_index to read the list.
        ASSERT_EQ(command.channels.size(), 5u);
        EXPECT_EQ(command.channels[command.start_index].frequency, c.first_frequency);
        EXPECT_EQ(plan.status, "scanning Business");
        EXPECT_EQ(plan.sentences, std::vector<std::string>{
                                      "Scanning Business, 450.000 to 452.000, step by step: it's wider than the radio "
                                      "hears at once"});
        EXPECT_EQ(fields.scan_state->channels[0].label, "Business, 450 MHz");
        // 450 MHz is where two bands meet, and the first match wins. The next step, 450.5 MHz, is
        // past the edge and belongs to public safety alone.
        EXPECT_EQ(fields.scan_state->channels[0].band, Band(Band::Ham70)) << "the first band that holds it";
        EXPECT_EQ(fields.scan_state->channels[1].band, Band(Band::PublicSafetyUhf));
    }
}

TEST(RangeScanCommand, AllStepsSkippedLeavesTheRunningScan) {
    ScanFields fields = scanning_frs();
    const ScanState running = *fields.scan_state;
    for (const auto& [hz, mode] : range_frequencies(wide_range())) fields.skip_list.push_back(hz);
    // The quiet flag is on, yet the refusal is still spoken: it silences the announcement of a
    // start, not the reason why nothing started.
    const ScanPlan plan = start_range_scan(fields, wide_range(), true, false, 0, Mode::Nfm, true);
    EXPECT_FALSE(plan.command);
    EXPECT_EQ(plan.sentences, std::vector<std::string>{"Every frequency in Business is on the skip list."});
    EXPECT_EQ(fields.scan_state, running);
}

TEST(RangeScanCommand, TheRangeShowsInTheStatusOnlyWhileItMovesAndIsRescannedFromInside) {
    ScanFields fields;
    (void)start_range_scan(fields, two_meters(), true, false, 0, Mode::Nfm, true);
    EXPECT_EQ(running_scan_range(fields), two_meters());
    const auto shown = current_scan_range(fields, "finding signals in 2 meter calling");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->first, two_meters());
    EXPECT_TRUE(shown->second);
    // The scan is still recorded while it waits on a signal. The status text is what tells a
    // moving scan from a waiting one, so the caller has to pass the current words.
    EXPECT_FALSE(current_scan_range(fields, "scan stopped on a signal"));

    // Stopped (the radio's stop report ends the scan), tuned inside, then outside the range.
    fields.scan_state.reset();
    // The range to rescan comes from last_scanned_range, which outlives the scan state. It is
    // offered only while the radio is tuned inside it: 146.52 is, 146.62 is 20 kHz past the end.
    EXPECT_EQ(range_to_rescan(fields, 146'520'000), two_meters());
    EXPECT_EQ(range_to_rescan(fields, 146'620'000), std::nullopt);
    // A list scan forgets it.
    (void)start_list_scan(fields, tuned_to(462'562'500, Band::Frs, Mode::Nfm), true, ScanKind::Band, default_presets(),
                          std::nullopt);
    EXPECT_EQ(range_to_rescan(fields, 146'520'000), std::nullopt);
}

TEST(RangeScanCommand, KeepingTheRadioInTheRange) {
    ScanFields fields;
    EXPECT_EQ(keep_in_scan_range(fields, 100'000'000, Mode::Wfm), std::nullopt) << "no scan";
    (void)start_range_scan(fields, two_meters(), true, false, 0, Mode::Nfm, true);
    // An empty answer means the radio can stay as it is. Otherwise the answer says where to tune:
    // in the wrong mode the frequency is kept and the range's mode comes back, and outside the
    // range the frequency moves to its start.
    EXPECT_EQ(keep_in_scan_range(fields, 146'520'000, Mode::Nfm), std::nullopt) << "inside, in its mode";
    EXPECT_EQ(keep_in_scan_range(fields, 146'520'000, Mode::Am), (ScanTakeOver{146'520'000, Mode::Nfm, Band::Ham2}));
    EXPECT_EQ(keep_in_scan_range(fields, 147'000'000, Mode::Nfm), (ScanTakeOver{146'400'000, Mode::Nfm, Band::Ham2}))
        << "outside: the range's start";
}

// ---- Turning, stopping, skipping ----

TEST(ScanControlCommands, TurnAndStop) {
    ScanFields fields = scanning_frs();
    ScanPlan plan = turn_scan(fields, true);
    ASSERT_TRUE(plan.command);
    // Turning sends only the new direction, with no new channel list, and updates the recorded
    // scan at the same time so that the status text agrees with it.
    EXPECT_EQ(std::get<RadioCommand::ScanControl>(plan.command->payload).direction, 1);
    EXPECT_EQ(fields.scan_state->direction, 1);
    EXPECT_EQ(plan.status, "scanning up the FRS band");
    EXPECT_EQ(plan.sentences, std::vector<std::string>{"Scanning up"});
    EXPECT_EQ(turn_scan(fields, false).sentences, std::vector<std::string>{"Scanning down"});

    // Asks the radio to stop but leaves the scan recorded, because the stop report still needs the
    // channel list to name where the scan ended.
    plan = stop_scan_plan(fields);
    ASSERT_TRUE(plan.command);
    EXPECT_TRUE(std::holds_alternative<RadioCommand::StopScan>(plan.command->payload));
    EXPECT_TRUE(plan.sentences.empty());
    EXPECT_TRUE(fields.scan_state) << "the radio's stop report ends it";
    plan = stop_scan_plan(ScanFields{});
    EXPECT_FALSE(plan.command);
    EXPECT_EQ(plan.sentences, std::vector<std::string>{"Not scanning."});
}

TEST(SkipList, OnAndOffDuringAndWithoutAScan) {
    struct Step {
        const char* name;
        bool scanning;
        std::uint32_t hz;
        std::optional<Band> band;
        const char* sentence;
        bool restart;
        std::vector<std::uint32_t> list_after;
    };
    // The rows build on each other: one skip list runs through them all, so list_after holds what
    // the earlier rows left. New frequencies go to the end, and removing one keeps the order of
    // the rest.
    const Step steps[] = {
        {"on without a scan",
         false,
         146'520'000,
         Band::Ham2,
         "146.52 MHz is on the skip list. Scans pass over it.",
         false,
         {146'520'000}},
        {"on in the AM band",
         false,
         760'000,
         Band::AmBroadcast,
         "760 kHz is on the skip list. Scans pass over it.",
         false,
         {146'520'000, 760'000}},
        {"off without a scan",
         false,
         146'520'000,
         Band::Ham2,
         "146.52 MHz is off the skip list. Scans stop there again.",
         false,
         {760'000}},
        {"on during a scan",
         true,
         462'675'000,
         Band::Frs,
         "462.675 MHz skipped from now on.",
         true,
         {760'000, 462'675'000}},
        {"off during a scan leaves the scan",
         true,
         760'000,
         Band::AmBroadcast,
         "760 kHz is off the skip list. Scans stop there again.",
         false,
         {462'675'000}},
    };
    ScanFields fields;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Borrows only the scan state of a running FRS scan, so the skip list built up so far is
        // kept. The last row finds the state already there and goes on with it.
        if (s.scanning && !fields.scan_state) fields.scan_state = scanning_frs().scan_state;
        if (!s.scanning) fields.scan_state.reset();
        const ScanPlan plan = toggle_skip_plan(fields, s.hz, s.band);
        EXPECT_EQ(plan.sentences, std::vector<std::string>{s.sentence});
        // A changed skip list is a changed setting, so each toggle asks for a save, whether it
        // adds or removes.
        EXPECT_TRUE(plan.save_settings);
        EXPECT_FALSE(plan.command);
        // Only adding a frequency during a scan asks for a restart. Removing one leaves the
        // running list alone, and the frequency comes back with a later scan.
        EXPECT_EQ(plan.restart.has_value(), s.restart);
        if (plan.restart) {
            EXPECT_EQ(*plan.restart, std::pair(std::uint8_t{0}, ScanKind::Band));
        }
        EXPECT_EQ(fields.skip_list, s.list_after);
    }
}

TEST(LevelHint, OnlyTheFirstScanOfARunWithTheLevelLeftToTheProgramMarksIt) {
    ScanFields fields;
    (void)start_list_scan(fields, tuned_to(462'562'500, Band::Frs, Mode::Nfm), true, ScanKind::Band, default_presets(),
                          std::nullopt);
    // Two flags work together: given stays set for the rest of the run and stops later scans from
    // marking the hint again, while pending lasts until a stop on a signal has spoken it.
    EXPECT_TRUE(fields.level_hint_given);
    EXPECT_TRUE(fields.level_hint_pending);
    fields.level_hint_pending = false;  // said at the first stop
    (void)start_range_scan(fields, two_meters(), true, false, 0, Mode::Nfm, false);
    EXPECT_FALSE(fields.level_hint_pending) << "later scans of the run don't mark it again";

    ScanFields own_level;
    own_level.scan_level = 9;
    (void)start_range_scan(own_level, two_meters(), true, false, 0, Mode::Nfm, false);
    EXPECT_FALSE(own_level.level_hint_given);
    EXPECT_EQ(std::get<RangeScan>(
                  start_range_scan(own_level, two_meters(), true, false, 0, Mode::Nfm, false).command->payload)
                  .level,
              9u);
}

// ---- The radio's scan events ----

RadioEvent hit(std::uint64_t i) {
    // The index counts in the channel list of the recorded scan, from 0.
    return RadioEvent{RadioEvent::ListScanHit{i}};
}
RadioEvent ended(std::uint64_t i) {
    return RadioEvent{RadioEvent::ListScanStopped{i}};
}

// Defaults to Nfm and 3:45 PM. A test passes its own mode where the mode change matters, and its
// own time where the last-heard entries are compared.
ScanEventOutcome handle(const RadioEvent& e, ScanFields& fields, Mode mode = Mode::Nfm, LocalTime now = at(15, 45)) {
    return handle_scan_event(e, fields, mode, mode_display_name(mode), now);
}

TEST(ScanEvents, TheFirstStopOnASignalNamesTheAutomaticLevelOnce) {
    ScanFields fields = scanning_frs();
    ScanEventOutcome out = handle(hit(19), fields);  // channel 20
    EXPECT_TRUE(out.scan_event);
    EXPECT_EQ(out.take_over, (ScanTakeOver{462'675'000, Mode::Nfm, Band::Frs}));
    EXPECT_EQ(out.status, "scan stopped on a signal");
    EXPECT_EQ(out.sentence,
              "FRS channel 20, 462.675 MHz. No scan level is set, so the scan used 6. Scan settings, in the Scan "
              "menu, sets your own.");
    // Speaking the hint uses it up, which is why the second stop below gives the label alone.
    EXPECT_FALSE(fields.level_hint_pending);
    ASSERT_EQ(fields.last_heard.size(), 1u);
    EXPECT_EQ(fields.last_heard[0],
              (LastHeard{Band::Frs, "FRS channel 20, 462.675 MHz", "3:45 PM", 462'675'000, Mode::Nfm}));

    // Resuming brings back the words for a moving scan from the recorded state, and has nothing to
    // say aloud.
    out = handle(RadioEvent{RadioEvent::ScanResumed{}}, fields);
    EXPECT_EQ(out.status, "scanning down the FRS band");
    EXPECT_FALSE(out.sentence);
    out = handle(hit(17), fields);
    EXPECT_EQ(out.sentence, "FRS channel 18, 462.625 MHz") << "the label alone from now on";
    EXPECT_EQ(fields.last_heard.size(), 2u);
    EXPECT_EQ(fields.last_heard[0].frequency, 462'625'000u);

    // The list has 22 channels with indexes 0 to 21, so 22 is the first one past the end. The
    // event still counts as a scan event but changes nothing.
    out = handle(hit(22), fields);
    EXPECT_TRUE(out.scan_event);
    EXPECT_FALSE(out.take_over || out.status || out.sentence) << "an index outside the list is dropped";
    EXPECT_EQ(fields.last_heard.size(), 2u);
}

TEST(ScanEvents, AStopWithTheUsersOwnLevelOrAfterALevelWasSetSaysTheLabel) {
    // A level of the user's own leaves no hint pending, so even the first stop gives just the
    // label.
    ScanFields own = scanning_frs(15);
    EXPECT_EQ(handle(hit(0), own).sentence, "FRS channel 1, 462.5625 MHz");
    ScanFields later = scanning_frs();
    later.scan_level = 20;  // set in Scan settings while the scan ran
    EXPECT_EQ(handle(hit(0), later).sentence,
              "FRS channel 1, 462.5625 MHz. No scan level is set, so the scan used 20. Scan settings, in the Scan "
              "menu, sets your own.");
}

TEST(ScanEvents, TheLastHeardListKeepsTwentyNewestFirstOneEntryPerFrequency) {
    // Starts a stepped scan only to have a recorded list scan. Its channels are then replaced by
    // 21 made-up ones, one more than the last-heard list holds.
    ScanFields fields;
    (void)start_range_scan(fields, wide_range(), true, false, 0, Mode::Nfm, true);
    fields.level_hint_pending = false;
    std::vector<ScanChannel> many;
    // Stop n has index n - 1, so Stop 5 is index 4 at 30.0 + 4 × 0.1 = 30.4 MHz.
    for (std::uint32_t i = 0; i < 21; ++i)
        many.push_back(ScanChannel{std::nullopt, 30'000'000 + i * 100'000, Mode::Am, "Stop " + std::to_string(i + 1)});
    fields.scan_state->channels = many;
    for (std::uint64_t i = 0; i < 21; ++i) (void)handle(hit(i), fields, Mode::Am, at(13, static_cast<int>(i)));
    // 21 stops went in and the oldest, Stop 1, fell off the end.
    ASSERT_EQ(fields.last_heard.size(), 20u);
    EXPECT_EQ(fields.last_heard.front().label, "Stop 21");
    EXPECT_EQ(fields.last_heard.back().label, "Stop 2") << "the oldest went";

    // A stop on a frequency already there moves it to the front with its new time.
    (void)handle(hit(4), fields, Mode::Am, at(0, 7));
    // The old entry is taken out as the new one goes in, so the size stays 20 and Stop 2 isn't
    // pushed off.
    ASSERT_EQ(fields.last_heard.size(), 20u);
    EXPECT_EQ(fields.last_heard.front(), (LastHeard{std::nullopt, "Stop 5", "12:07 AM", 30'400'000, Mode::Am}));
    EXPECT_EQ(fields.last_heard[1].label, "Stop 21");
    EXPECT_EQ(fields.last_heard.back().label, "Stop 2");
    EXPECT_EQ(std::count_if(fields.last_heard.begin(), fields.last_heard.end(),
                            [](const LastHeard& e) { return e.frequency == 30'400'000; }),
              1);
    EXPECT_EQ(last_heard_rows(fields.last_heard).front(), "Stop 5, 12:07 AM");
    (void)handle(hit(5), fields, Mode::Am, at(13, 0));
    EXPECT_EQ(fields.last_heard.front().time, "1:00 PM");
    (void)handle(hit(6), fields, Mode::Am, at(12, 30));
    EXPECT_EQ(fields.last_heard.front().time, "12:30 PM");
}

TEST(ScanEvents, AListScanEndedNamesItsChannelWithoutAnEntry) {
    ScanFields fields = scanning_frs();
    // Index 4 is channel 5. A stop report clears the recorded scan and names the channel, but it
    // isn't a signal heard, so the last-heard list stays empty and the hint stays pending.
    const ScanEventOutcome out = handle(ended(4), fields);
    EXPECT_EQ(out.take_over, (ScanTakeOver{462'662'500, Mode::Nfm, Band::Frs}));
    EXPECT_EQ(out.status, "playing");
    EXPECT_EQ(out.sentence, "Scan stopped. FRS channel 5, 462.6625 MHz");
    EXPECT_FALSE(fields.scan_state);
    EXPECT_TRUE(fields.last_heard.empty());
    EXPECT_TRUE(fields.level_hint_pending) << "only a stop on a signal says the hint";

    // An index past the list can't be named, so there is no sentence and no frequency to take
    // over. The scan must still be cleared, or the program would go on showing a scan the radio
    // has ended.
    ScanFields outside = scanning_frs();
    const ScanEventOutcome far = handle(ended(99), outside);
    EXPECT_EQ(far.status, "playing") << "the scan ends all the same";
    EXPECT_FALSE(far.sentence || far.take_over);
    EXPECT_FALSE(outside.scan_state);
}

TEST(ScanEvents, AModeChangeDuringAListScanNamesTheChannelInTheNewMode) {
    const Presets presets = [] {
        Presets p = default_presets();
        const std::size_t air = p.add_bank("Airport", 2);
        (void)p.put_preset(air, 0, preset("Tower", 118'300'000));
        (void)p.put_preset(air, 1, preset("Ground", 121'900'000));
        return p;
    }();
    ScanFields fields;
    (void)scan_banks(fields, presets, {1}, "Airport");
    // Set by hand, so that the check below shows set_scan_aside forgetting the range too.
    fields.last_scanned_range = two_meters();
    // Moves the running scan into set_aside_scan. The radio's stop report comes after the mode
    // change and still needs the channel list to look up its index.
    set_scan_aside(fields);
    EXPECT_FALSE(fields.scan_state);
    EXPECT_FALSE(fields.last_scanned_range);
    ASSERT_TRUE(fields.set_aside_scan);
    // Index 1 is Ground, found in the set-aside list. Because the scan was set aside, the sentence
    // ends with the new mode's name, and the take-over carries that mode in place of the channel's
    // own.
    const ScanEventOutcome out = handle(ended(1), fields, Mode::Nfm);
    EXPECT_EQ(out.sentence, "Scan stopped. Ground 121.9, narrow FM");
    EXPECT_EQ(out.take_over, (ScanTakeOver{121'900'000, Mode::Nfm, Band::Aviation})) << "in narrow FM, not AM";
    EXPECT_EQ(out.status, "playing");
    EXPECT_FALSE(fields.set_aside_scan);
    EXPECT_TRUE(fields.last_heard.empty());

    // The first report used up the set-aside scan, so a second one has nothing to refer to and
    // doesn't even change the status.
    const ScanEventOutcome again = handle(ended(1), fields);
    EXPECT_TRUE(again.scan_event);
    EXPECT_FALSE(again.status || again.sentence) << "nothing recorded: dropped";
}

TEST(ScanEvents, NeedsStickAndResumedWithAndWithoutAScan) {
    ScanFields none;
    // Without a scan the event is recognised but asks for nothing, so a radio that merely waits
    // for its stick isn't reported as a failed scan.
    ScanEventOutcome out = handle(RadioEvent{RadioEvent::ScanNeedsStick{}}, none);
    EXPECT_TRUE(out.scan_event);
    EXPECT_FALSE(out.refresh_status || out.sentence);
    out = handle(RadioEvent{RadioEvent::ScanResumed{}}, none);
    EXPECT_FALSE(out.status) << "the status words stay";

    // The scan is given up whether it is running or already set aside; leaving either behind would
    // let a late stop report name a scan that never went on.
    for (const bool set_aside : {false, true}) {
        SCOPED_TRACE(set_aside);
        ScanFields fields = scanning_frs();
        if (set_aside) set_scan_aside(fields);
        out = handle(RadioEvent{RadioEvent::ScanNeedsStick{}}, fields);
        EXPECT_TRUE(out.refresh_status);
        EXPECT_EQ(out.sentence, "The radio is waiting for its stick. It can scan once it's playing.");
        EXPECT_FALSE(fields.scan_state || fields.set_aside_scan);
    }
}

TEST(ScanEvents, RangeStopsAreLabelledWithTheRangeAndTheFrequency) {
    ScanFields fields;
    (void)start_range_scan(fields, two_meters(), true, false, 0, Mode::Wfm, true);
    // Range events carry the frequency itself. The take-over uses the range's mode and the band
    // found for the frequency, and the label is the range's name followed by the frequency.
    ScanEventOutcome out = handle(RadioEvent{RadioEvent::RangeScanHit{146'520'000}}, fields, Mode::Nfm, at(9, 5));
    EXPECT_EQ(out.take_over, (ScanTakeOver{146'520'000, Mode::Nfm, Band::Ham2}));
    EXPECT_EQ(out.status, "scan stopped on a signal");
    EXPECT_EQ(out.sentence,
              "2 meter calling, 146.52 MHz. No scan level is set, so the scan used 6. Scan settings, in the Scan "
              "menu, sets your own.");
    ASSERT_EQ(fields.last_heard.size(), 1u);
    EXPECT_EQ(fields.last_heard[0],
              (LastHeard{Band::Ham2, "2 meter calling, 146.52 MHz", "9:05 AM", 146'520'000, Mode::Nfm}));

    // The scan wasn't set aside, so the sentence has no mode name at the end, and a stop report
    // adds no last-heard entry.
    out = handle(RadioEvent{RadioEvent::RangeScanStopped{146'540'000}}, fields, Mode::Nfm);
    EXPECT_EQ(out.sentence, "Scan stopped. 2 meter calling, 146.54 MHz");
    EXPECT_EQ(out.take_over, (ScanTakeOver{146'540'000, Mode::Nfm, Band::Ham2}));
    EXPECT_EQ(out.status, "playing");
    EXPECT_FALSE(fields.scan_state);
    EXPECT_EQ(fields.last_heard.size(), 1u);

    out = handle(RadioEvent{RadioEvent::RangeScanHit{146'520'000}}, fields);
    EXPECT_FALSE(out.sentence || out.status) << "no range scan recorded: dropped";
    // A scan is recorded here, but it is a band scan. A range event needs a recorded range to make
    // its label from, so it is dropped.
    ScanFields band = scanning_frs();
    out = handle(RadioEvent{RadioEvent::RangeScanHit{462'562'500}}, band);
    EXPECT_FALSE(out.sentence) << "a list scan has no range";

    // Stopped by a mode change: the range's name and the new mode.
    (void)start_range_scan(fields, two_meters(), true, false, 0, Mode::Nfm, true);
    // As with a list scan, the range moves to the set-aside scan, and the stop report is then
    // named in the new mode, AM, instead of the range's Nfm.
    set_scan_aside(fields);
    out = handle(RadioEvent{RadioEvent::RangeScanStopped{146'400'000}}, fields, Mode::Am);
    EXPECT_EQ(out.sentence, "Scan stopped. 2 meter calling, 146.4 MHz, AM");
    EXPECT_EQ(out.take_over, (ScanTakeOver{146'400'000, Mode::Am, Band::Ham2}));
    EXPECT_FALSE(fields.set_aside_scan);
}

TEST(ScanEvents, OtherEventsAreNotTheirs) {
    ScanFields fields = scanning_frs();
    // A false scan_event tells the caller that the event is still to be handled elsewhere. A scan
    // event that was dropped returns true, so the two can be told apart.
    EXPECT_FALSE(handle(RadioEvent{RadioEvent::Playing{}}, fields).scan_event);
    EXPECT_FALSE(handle(RadioEvent{RadioEvent::PagerTones{}}, fields).scan_event);
    EXPECT_TRUE(fields.scan_state);
}

TEST(LastHeardList, ASquelchCodeGoesIntoTheNewestEntryOnTheTunedFrequencyOnce) {
    std::vector<LastHeard> list = {
        {Band::Frs, "FRS channel 20, 462.675 MHz", "3:45 PM", 462'675'000, Mode::Nfm},
        {Band::Frs, "FRS channel 18, 462.625 MHz", "3:44 PM", 462'625'000, Mode::Nfm},
    };
    // The frequency matches the second entry, but only the first is looked at, so nothing changes.
    note_squelch_code(list, 462'625'000, "tone 100.0");
    EXPECT_EQ(list[1].label, "FRS channel 18, 462.625 MHz") << "only the newest entry";
    EXPECT_EQ(list[0].label, "FRS channel 20, 462.675 MHz") << "not on the tuned frequency";
    note_squelch_code(list, 462'675'000, "");
    EXPECT_EQ(list[0].label, "FRS channel 20, 462.675 MHz");
    note_squelch_code(list, 462'675'000, "tone 100.0");
    // The same code may be reported again while the signal lasts. A code already in the label
    // isn't added twice, while a different one is added after it.
    note_squelch_code(list, 462'675'000, "tone 100.0");
    EXPECT_EQ(list[0].label, "FRS channel 20, 462.675 MHz, tone 100.0");
    note_squelch_code(list, 462'675'000, "DCS 023");
    EXPECT_EQ(list[0].label, "FRS channel 20, 462.675 MHz, tone 100.0, DCS 023");
    // With no entries there is no newest one to read, so the call has to leave the list alone.
    std::vector<LastHeard> empty;
    note_squelch_code(empty, 462'675'000, "tone 100.0");
    EXPECT_TRUE(empty.empty());
}

// ---- Scan settings ----

TEST(ScanSettings, TheBoxesAreCheckedLevelFirst) {
    const ScanSettingsError bad_level{ScanSettingsError::Field::Level,
                                      "Type a scan level from 1 to 40, or leave it empty to let the program pick."};
    const ScanSettingsError bad_pause{ScanSettingsError::Field::Pause, "Type a pause from 1 to 60 seconds."};
    struct Case {
        const char* name;
        const char* level;
        const char* pause;
        // Holds either the two parsed numbers or an error that names the box at fault, together
        // with the sentence to show.
        std::expected<ScanSettingsEntry, ScanSettingsError> result;
    };
    // Spaces and tabs around a number and a leading plus are accepted, and both ends of each range
    // count as valid. An empty level means the program picks, but an empty pause is an error.
    // 4294967297 is 2^32 + 1 and would wrap round to a valid 1 in 32 bits, so it has to be
    // refused. With both boxes wrong, the level's error is the one returned.
    const Case cases[] = {
        {"12 with spaces", "  12 ", "5", ScanSettingsEntry{12, 5}},
        {"a plus sign", "+7", " 30\t", ScanSettingsEntry{7, 30}},
        {"the ends", "40", "60", ScanSettingsEntry{40, 60}},
        {"one", "1", "1", ScanSettingsEntry{1, 1}},
        {"an empty level", " ", "5", ScanSettingsEntry{std::nullopt, 5}},
        {"0", "0", "5", std::unexpected(bad_level)},
        {"41", "41", "5", std::unexpected(bad_level)},
        {"-3", "-3", "5", std::unexpected(bad_level)},
        {"letters", "ten", "5", std::unexpected(bad_level)},
        {"a lone plus", "+", "5", std::unexpected(bad_level)},
        {"past 32 bits", "4294967297", "5", std::unexpected(bad_level)},
        {"an empty pause", "10", "", std::unexpected(bad_pause)},
        {"a pause of 0", "10", "0", std::unexpected(bad_pause)},
        {"a pause of 61", "", "61", std::unexpected(bad_pause)},
        {"a bad level and a bad pause", "99", "x", std::unexpected(bad_level)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_scan_settings(c.level, c.pause), c.result);
    }
}

TEST(ScanSettings, TheSavedSentenceNamesTheLevelAndThePause) {
    EXPECT_EQ(scan_settings_saved_text({10, 5}), "Saved: scan level 10, pause 5 seconds. The next scan uses them.");
    // An empty level is spelled out with the number the program uses, 6, and a pause of 1 takes
    // the singular "second".
    EXPECT_EQ(scan_settings_saved_text({std::nullopt, 1}),
              "Saved: the program picks the scan level (6), pause 1 second. The next scan uses them.");
    EXPECT_EQ(scan_level_label_text(), "Scan &level, 1 to 40 (empty: the program picks):");
}

}  // namespace
}  // namespace bw
