/*
 * Exercises the FT8 listening job from the stick to the decoded results, first in stages and then
 * as a whole. Simulated radio scenes are rendered as blocks of bytes at 1,152,000 pairs a second,
 * Ft8Receiver turns them into sound at 12,800 samples a second, Ft8Slots cuts sound into 15-second
 * slots by the wall clock, and ft8_decode reads a slot. The stick tests compare the USB transfers
 * of the set-up with the same steps done by hand. The listener tests run the job in a thread
 * against simulated sticks and a simulated clock, and read its events from a log.
 */
#include "src/ham/ft8watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <numbers>
#include <set>
#include <thread>

#include "src/ham/ft8/message.h"
#include "src/ham/hf_listener.h"
#include "testkit/ft8_signals.h"
#include "testkit/hf_signals.h"
#include "tests/native/ham/hf_listener_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

constexpr double rate = 1'152'000.0;
constexpr std::size_t block_bytes = 65'536;
constexpr auto block_time = 28'445us;  // 32,768 pairs at 1,152,000 a second

Ft8Payload message(const char* text) {
    return testkit::ft8_pack_message(text).value();
}

std::set<std::string> texts_of(const std::vector<Ft8Decode>& decodes) {
    std::set<std::string> out;
    for (const auto& d : decodes) out.insert(ft8_message_text(ft8_unpack_message(d.payload)));
    return out;
}

// The power of `sound` at one frequency, as the square of a single DFT bin's magnitude.
double power_at(const std::vector<float>& sound, double hz) {
    std::complex<double> sum;
    for (std::size_t n = 0; n < sound.size(); ++n)
        sum += static_cast<double>(sound[n]) *
               std::polar(1.0, -2.0 * std::numbers::pi * hz * static_cast<double>(n) / static_cast<double>(ft8_rate));
    // Dividing by the square of the length makes sounds of different lengths comparable: a sine of
    // amplitude A gives about A * A / 4 at its own frequency.
    return std::norm(sum) / static_cast<double>(sound.size() * sound.size());
}

// `seconds` of the scene heard at the centre as 65,536-byte blocks through one receiver.
std::vector<float> receive(testkit::Scene& scene, double centre_hz, double seconds, std::size_t* most_block = nullptr,
                           std::size_t* least_block = nullptr) {
    // One receiver takes all the blocks, since its filters and oscillators carry their state from
    // one block to the next.
    Ft8Receiver receiver;
    std::vector<float> sound, part;
    std::vector<std::uint8_t> iq;
    // Only whole blocks are made: one second is 1,152,000 / 32,768 = 35.2, so 35 blocks.
    const auto blocks = static_cast<std::size_t>(seconds * rate / (block_bytes / 2));
    for (std::size_t b = 0; b < blocks; ++b) {
        scene.render_iq(iq, block_bytes / 2, centre_hz, rate, static_cast<double>(b * block_bytes / 2) / rate);
        part.clear();
        receiver.process(iq, part);
        // The first block is left out because filling the filters makes it shorter than the rest.
        if (b > 0 && most_block) *most_block = std::max(*most_block, part.size());
        if (b > 0 && least_block) *least_block = std::min(*least_block, part.size());
        sound.insert(sound.end(), part.begin(), part.end());
    }
    return sound;
}

// ---- The band plan ---------------------------------------------------------------------------------

TEST(Ft8BandPlan, TenDialsInOrderAndTheirRows) {
    const auto plan = ft8_band_plan();
    ASSERT_EQ(plan.size(), 10u);
    EXPECT_EQ(plan.front().name, "160 meters");
    EXPECT_EQ(plan.front().dial_hz, 1'840'000u);
    EXPECT_EQ(plan[5].name, "20 meters");
    EXPECT_EQ(plan[5].dial_hz, 14'074'000u);
    EXPECT_EQ(plan.back().name, "10 meters");
    EXPECT_EQ(plan.back().dial_hz, 28'074'000u);
    for (std::size_t i = 1; i < plan.size(); ++i) EXPECT_LT(plan[i - 1].dial_hz, plan[i].dial_hz);
    EXPECT_EQ(band_plan_row(plan, 24'915'000), 8u);
    EXPECT_EQ(band_plan_row(plan, 14'074'001), std::nullopt);
}

// ---- The HF stick ----------------------------------------------------------------------------------

// A transfer as far as its place in the order goes: which register it reads or writes, and how
// many bytes. (A read-modify-write of the GPIO pins writes whatever an earlier run left there.)
struct Sent {
    testkit::SimTransfer::Kind kind;
    std::uint8_t request_type, request;
    std::uint16_t value, index;
    std::size_t bytes;
    bool operator==(const Sent&) const = default;
};

std::vector<Sent> sent_by_host(const std::vector<testkit::SimTransfer>& transfers) {
    std::vector<Sent> out;
    for (const auto& t : transfers) {
        // A read is compared by the length asked for, a write by the size of its data. The bytes
        // written are not compared; what they set is left to the checks on the stick's final
        // state.
        const bool in = t.kind == testkit::SimTransfer::Kind::ControlIn;
        out.push_back({t.kind, t.request_type, t.request, t.value, t.index, in ? t.length : t.data.size()});
    }
    return out;
}

class HfStickTest : public StickTest {};

TEST_F(HfStickTest, SetsUpInOrderWithDirectSamplingOnlyBelow25MHzAndNotOnABlogStick) {
    struct Case {
        const char* name;
        bool blog;
        std::uint32_t dial;
        bool direct;
        std::uint32_t centre;
    };
    // The centre is 250,000 Hz under the dial and stops at 0, as for a dial of 100,000. Direct
    // sampling goes by the dial and not by the centre: at 25,000,000 the centre of 24,750,000 is
    // under the limit, yet the stick tunes as usual.
    const Case cases[] = {
        {"20 meters", false, 14'074'000, true, 13'824'000},
        {"the top of direct sampling", false, 24'999'999, true, 24'749'999},
        {"25 MHz tunes as usual", false, 25'000'000, false, 24'750'000},
        {"10 meters", false, 28'074'000, false, 27'824'000},
        {"a Blog V4 never samples directly", true, 14'074'000, false, 13'824'000},
        {"below 250 kHz the centre is 0", false, 100'000, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_usb();
        auto config = c.blog ? testkit::blog_v4_config() : stick_config("Maker", "Alpha", "1");
        auto stick = usb->plug(config);
        JobStick job_stick(Job::Ft8);
        // Each run starts from the bias tee left on by someone else.
        const auto leave_bias_tee_on = [] {
            auto sdr = RtlSdr::open(DeviceId::Index(0));
            ASSERT_TRUE(sdr);
            // With the bias tee on before each run, a set-up that left out switching it off would
            // show in the final state.
            ASSERT_TRUE(sdr->set_bias_tee(true));
        };
        // The steps by hand, in the order they must come, after an open through the stick record.
        leave_bias_tee_on();
        auto by_hand = job_stick.open();
        ASSERT_TRUE(by_hand);
        stick->clear_transfers();
        RtlSdr& sdr = by_hand->stick;
        // The order of these steps is what is tested: the transfers are matched one by one, so
        // moving a step here or in the set-up alone fails the test. Direct sampling comes before
        // tuning because it decides how the stick is given its frequency.
        ASSERT_TRUE(sdr.set_tuner_gain(TunerGain::Auto()));
        ASSERT_TRUE(sdr.set_bias_tee(false));
        if (c.direct) {
            ASSERT_TRUE(sdr.set_direct_sampling(DirectSampleMode::OnSwapped));
        }
        ASSERT_TRUE(sdr.reset_buffer());
        ASSERT_TRUE(sdr.set_center_freq(c.centre));
        ASSERT_TRUE(sdr.set_sample_rate(1'152'000));
        const auto expected = sent_by_host(stick->transfers());
        sticks->give_back_stick(std::move(*by_hand));
        // How many transfers the open itself takes.
        leave_bias_tee_on();
        // The same open again with nothing after it. Its number of transfers tells how many to cut
        // from the front of the real run, so that the set-up alone is left.
        stick->clear_transfers();
        auto plain = job_stick.open();
        ASSERT_TRUE(plain);
        const std::size_t open_transfers = stick->transfers().size();
        sticks->give_back_stick(std::move(*plain));

        leave_bias_tee_on();
        stick->clear_transfers();
        auto opened = open_job_stick(job_stick, hf_setup(c.dial));
        ASSERT_TRUE(opened);
        const auto all = sent_by_host(stick->transfers());
        ASSERT_GE(all.size(), open_transfers);
        const std::vector<Sent> own(all.begin() + static_cast<std::ptrdiff_t>(open_transfers), all.end());
        ASSERT_EQ(own.size(), expected.size());
        for (std::size_t i = 0; i < own.size(); ++i) {
            ASSERT_TRUE(own[i] == expected[i])
                << "transfer " << i << ": value " << own[i].value << " index " << own[i].index << ", by hand value "
                << expected[i].value << " index " << expected[i].index;
        }
        EXPECT_EQ(opened->stick.center_freq(), c.centre);
        EXPECT_EQ(opened->stick.sample_rate(), 1'152'000u);
        EXPECT_EQ(stick->direct_sampling(), c.direct ? DirectSampleMode::OnSwapped : DirectSampleMode::Off);
        EXPECT_FALSE(stick->bias_tee_on());
        EXPECT_EQ(sticks->open_key_of_job(Job::Ft8), key_at(0));
        sticks->give_back_stick(std::move(*opened));
    }
}

TEST_F(HfStickTest, ARefusedSettingClosesAndReleasesTheStickAndCountsAsNone) {
    auto stick = plug("Maker", "Alpha", "1");
    TransferFault fault;
    fault.attach(*stick);
    JobStick job_stick(Job::Ft8);
    const auto hf = [](JobStick& s) { return open_job_stick(s, hf_setup(14'074'000)); };
    // Learns how many transfers the open and the set-up take when nothing fails, so that failures
    // can be placed by number.
    const SetUpTransfers n = count_set_up_transfers(*sticks, fault, job_stick, hf);
    ASSERT_GT(n.set_up, 10);
    // The first, a middle and the last transfer of the set-up. The check for more than 10 keeps
    // the three apart.
    for (const int transfer : {1, n.set_up / 2, n.set_up}) {
        SCOPED_TRACE(transfer);
        fault.transfers = 0;
        // Counting starts again at 0 with the open's own transfers, so with transfer 1 the open
        // still succeeds and the first transfer after it fails.
        fault.fail_at = n.open + transfer;
        EXPECT_FALSE(hf(job_stick));
        EXPECT_FALSE(stick->is_open());
        EXPECT_EQ(sticks->open_key_of_job(Job::Ft8), std::nullopt);
        fault.fail_at = -1;
        auto again = hf(job_stick);
        ASSERT_TRUE(again);
        sticks->give_back_stick(std::move(*again));
    }
}

// ---- The receive chain -----------------------------------------------------------------------------

TEST(Ft8Receiver, TheUpperSidebandSoundsAtItsOffsetAndTheLowerIsRejected) {
    constexpr double dial = 14'074'000.0, centre = dial - 250'000.0;
    testkit::Scene upper, lower;
    upper.add(std::make_shared<testkit::Carrier>(dial + 1'000.0, 0.1f));
    lower.add(std::make_shared<testkit::Carrier>(dial - 1'000.0, 0.1f));
    std::size_t most = 0, least = 1'000;
    const auto heard = receive(upper, centre, 1.0, &most, &least);
    const auto rejected = receive(lower, centre, 1.0);
    // 12,800 a second less the filters' first windows, 364 or 365 samples a block after the first.
    EXPECT_NEAR(static_cast<double>(heard.size()), 12'800.0 * 35 * 32'768 / rate - 29.0, 2.0);
    // 1,152,000 / 12,800 = 90 pairs make one sample, and 32,768 / 90 = 364.09, so now and then a
    // block yields 365.
    EXPECT_LE(most, 365u);
    EXPECT_GE(least, 364u);
    // Past the filters' settling: a 1,000 Hz tone, nothing much elsewhere.
    const std::vector<float> tail(heard.begin() + 1'000, heard.end());
    const double at_1000 = power_at(tail, 1'000.0);
    EXPECT_GT(at_1000, 1e-3);
    EXPECT_LT(power_at(tail, 2'000.0), at_1000 * 1e-4);
    EXPECT_LT(power_at(tail, 500.0), at_1000 * 1e-4);
    const std::vector<float> lower_tail(rejected.begin() + 1'000, rejected.end());
    // Measured against the upper sideband's power, 1e-4 is 40 dB down. The lower carrier would
    // sound at the same 1,000 Hz if it weren't rejected.
    EXPECT_LT(power_at(lower_tail, 1'000.0), at_1000 * 1e-4);
}

TEST(Ft8Receiver, AnEmptyBlockAppendsNothingAndKeepsThePhases) {
    Ft8Receiver receiver;
    std::vector<std::uint8_t> iq(block_bytes + 1, 140);  // an odd last byte is ignored
    std::vector<float> out;
    receiver.process(iq, out);
    const std::size_t n = out.size();
    const double second = receiver.second_phase(), third = receiver.third_phase();
    EXPECT_GT(n, 0u);
    // The phase stays within one turn, so it doesn't grow and lose precision over a long run.
    EXPECT_LT(std::abs(second), 2.0 * std::numbers::pi);
    receiver.process({}, out);
    EXPECT_EQ(out.size(), n);
    EXPECT_EQ(receiver.second_phase(), second);
    EXPECT_EQ(receiver.third_phase(), third);
}

TEST(Ft8Receiver, TheEmittersSlotDecodesThroughTheReceiver) {
    constexpr double dial = 7'074'000.0;
    testkit::Scene scene;
    scene.set_noise(0.05f);
    auto hf = std::make_shared<testkit::HfEmitter>(dial, 15.0);
    hf->set_wall_start(0.0);
    const float level = testkit::hf_amplitude_for_snr(-5.0, 0.05f, rate);
    hf->send(testkit::ft8_hf_transmission(message("CQ K1ABC FN42"), 800.0, 0.5, level));
    hf->send(testkit::ft8_hf_transmission(message("W9XYZ K1ABC -11"), 1'900.0, 0.7, level));
    scene.add(hf);
    auto sound = receive(scene, dial - 250'000.0, 15.0);
    // 527 whole blocks are just under 15 s, and the filters take a little more, so zeros fill the
    // sound up to the 192,000 samples of a slot.
    sound.resize(ft8_slot_samples, 0.0f);
    const auto decodes = ft8_decode(sound);
    EXPECT_EQ(texts_of(decodes), (std::set<std::string>{"CQ K1ABC FN42", "W9XYZ K1ABC -11"}));
    for (const auto& d : decodes) {
        // One transmission lies on each side of 1,000 Hz, so the decode's own tone says which to
        // expect. 3.2 Hz is just over half of FT8's 6.25 Hz tone spacing.
        EXPECT_NEAR(d.tone_hz, d.tone_hz < 1'000.0f ? 800.0f : 1'900.0f, 3.2f);
    }
}

// ---- The slots -------------------------------------------------------------------------------------

TEST(Ft8Slots, CutsTheWallClockIntoSlotsAsTheirEdgesSay) {
    constexpr double slot = 15.0 * 100'000'000.0;  // the start of slot 100,000,000
    struct Case {
        const char* name;
        double first_late;       // samples from the slot's beginning to the first sound
        std::size_t slot_sound;  // samples of sound sent in the slot
        bool decoded;
        std::size_t kept;  // samples of the sent sound in the decoded buffer
    };
    // Half a sample on: the lead-in is the whole number below.
    const Case cases[] = {
        {"exactly a second late", 12'800.5, 172'800, true, 172'800},
        {"a sample later is skipped", 12'801.5, 180'000, false, 0},
        {"5 s into the slot", 64'000.5, 128'000, false, 0},
        {"172,800 samples are too few", 0.5, 172'800, false, 0},
        {"172,801 are padded", 0.5, 172'801, true, 172'801},
        {"200,000 are cut", 0.5, 200'000, true, 192'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ft8Slots slots;
        // Blocks of 364 samples stamped at their ends, their starts all inside the slot: a stick
        // whose sample clock runs fast fills a slot with more than 15 s of sound.
        const double first_start = slot + c.first_late / 12'800.0;
        // Normally the time of one sample. For 200,000 samples it shrinks to about 14.9 / 200,000
        // s, 74.5 instead of 78.1 microseconds, so the last block still starts inside the slot.
        const double step = std::min(1.0 / 12'800.0, (14.9 - c.first_late / 12'800.0) / c.slot_sound);
        std::size_t sent = 0;
        std::optional<std::vector<float>> out;
        while (sent < c.slot_sound) {
            const std::size_t n = std::min<std::size_t>(364, c.slot_sound - sent);
            const std::vector<float> sound(n, 1.0f);
            out = slots.add(first_start + static_cast<double>(sent) * step + static_cast<double>(n) / 12'800.0, sound);
            // Within a slot nothing comes out, however much sound has gathered; the slot is handed
            // over by the first block of the next one.
            ASSERT_FALSE(out);
            sent += n;
        }
        // The next slot's first block.
        out = slots.add(slot + 15.0 + 0.01, std::vector<float>(100, 0.5f));
        // The silence before the first sound counts toward the total: 12,800 zeros and 172,800
        // samples are enough, while 172,800 from the very start are not. A first sound 12,801
        // samples late, more than a second, skips the slot whatever follows.
        EXPECT_EQ(out.has_value(), c.decoded);
        if (out) {
            ASSERT_EQ(out->size(), 192'000u);
            const auto lead = static_cast<std::size_t>(c.first_late);
            // The sent sound is 1.0, the padding 0 and the next slot's block 0.5, so counting ones
            // counts the sent samples that were kept.
            EXPECT_EQ(std::count(out->begin(), out->end(), 1.0f), static_cast<std::ptrdiff_t>(c.kept));
            if (lead > 0) {
                EXPECT_EQ((*out)[lead - 1], 0.0f);
            }
            EXPECT_EQ((*out)[lead], 1.0f);
        }
    }
}

TEST(Ft8Slots, AJumpBackInTimeStartsAFreshSlotAndATimeBefore1970IsSlotZero) {
    Ft8Slots slots;
    // 500 samples are 39 ms, so a block ending at 0.01 s began before zero. It belongs to slot 0,
    // not to a negative slot.
    EXPECT_FALSE(slots.add(0.01, std::vector<float>(500, 1.0f)));  // starts before 1970
    EXPECT_EQ(slots.slot(), 0u);
    EXPECT_FALSE(slots.skipping());
    EXPECT_FALSE(slots.add(30.0 + 5.0, std::vector<float>(100, 1.0f)));
    EXPECT_EQ(slots.slot(), 2u);
    EXPECT_TRUE(slots.skipping());
    // 100 samples ending at 16.0 begin at 15.992, which is 0.992 s into slot 1 and still in time.
    // The later slot number and its skipping are both dropped.
    EXPECT_FALSE(slots.add(16.0, std::vector<float>(100, 1.0f)));
    EXPECT_EQ(slots.slot(), 1u);
    EXPECT_FALSE(slots.skipping());
}

// ---- The listener ----------------------------------------------------------------------------------

class Ft8ListenerTest : public HfListenerTest<Ft8Event> {
protected:
    Ft8ListenerTest() : HfListenerTest(Job::Ft8, ft8_listener) {}

    void start(std::uint32_t dial = 14'074'000) { HfListenerTest::start(dial); }
    // The wall clock at this many seconds into a slot.
    void wall_at_slot_second(double seconds) { wall_at_period_second(15.0, seconds); }
};

TEST_F(Ft8ListenerTest, SkipsASlotJoinedLateAndDecodesTheNextAsTheOneAfterBegins) {
    auto scene = std::make_shared<testkit::Scene>();
    scene->set_noise(0.02f);
    auto hf = std::make_shared<testkit::HfEmitter>(14'074'000.0, 15.0);
    hf->send(testkit::ft8_hf_transmission(message("CQ K1ABC FN42"), 1'200.0, 0.5, 0.01f));
    scene->add(hf);
    plug_with(scene);
    wall_at_slot_second(5.0);
    // Joined 5 s into a slot: that slot ends 10 s later and the next one 25 s later, which is when
    // the results are due.
    const double joined = unix_seconds(clock->wall_now());
    start();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().kind(), Started);
    EXPECT_EQ(std::get<listener::Started>(log.front().event).value, 14'074'000u);
    // No Results for the slot joined late, nor when the next one begins.
    ASSERT_TRUE(run(10s + 200ms, {}, 30ms));
    EXPECT_EQ(count(Results), 0);
    ASSERT_TRUE(run(
        15s, [&] { return count(Results) == 1; }, 30ms));
    const auto& results = log.back();
    ASSERT_EQ(results.kind(), Results);
    // The slot is handed over by the first block after its end, so its results can't come before
    // 25 s. The extra 0.15 s leaves room for a block and for the 30 ms steps of the run.
    EXPECT_GE(results.wall, joined + 25.0);
    EXPECT_LE(results.wall, joined + 25.0 + 0.15);
    const auto& decodes = std::get<listener::Results<Ft8Decode>>(results.event).items;
    EXPECT_EQ(texts_of(decodes), std::set<std::string>{"CQ K1ABC FN42"});
    EXPECT_EQ(count(NoRadio), 0);
    // Stopped halfway through the next slot: nothing more for it.
    ASSERT_TRUE(run(7s, {}, 30ms));
    stop.send(StopRequest{});
    ASSERT_TRUE(run(1s, [&] { return ended.load(); }));
    thread.join();
    EXPECT_EQ(count(Results), 1);
    EXPECT_EQ(sticks->open_key_of_job(Job::Ft8), std::nullopt);
}

TEST_F(Ft8ListenerTest, AQuietSlotGivesEmptyResults) {
    plug_with(std::make_shared<testkit::Scene>());
    // Half a second before the slot ends is too late to use it, so it is skipped. The next one
    // ends 15.5 s after the start, inside the 16 s of the wait.
    wall_at_slot_second(14.5);
    start();
    ASSERT_TRUE(run(
        16s, [&] { return count(Results) == 1; }, 30ms));
    // A slot without decodes still sends its event, with an empty list.
    EXPECT_TRUE(std::get<listener::Results<Ft8Decode>>(log.back().event).items.empty());
}

TEST_F(Ft8ListenerTest, NoRadioOnTheSecondFailedOpenOnlyAndAStopEndsTheWaitAtOnce) {
    start();
    EXPECT_TRUE(log.empty());
    // No stick is plugged in. The first failed open is silent and the second comes about 2 s
    // later, so 1,900 ms must bring nothing and the next 100 ms the event.
    ASSERT_TRUE(run(1900ms, {}, 100ms));
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(run(100ms));
    ASSERT_EQ(count(NoRadio), 1);
    ASSERT_TRUE(run(10s, {}, 100ms));
    EXPECT_EQ(log.size(), 1u);
    stop.send(StopRequest{});
    // No span of clock time is given here, so the stop has to break into the wait between two
    // tries.
    ASSERT_TRUE(eventually([&] { return ended.load(); }));
    thread.join();
}

TEST_F(Ft8ListenerTest, AnUnplugIsToldOnceThenNothingAndThePlugBackReopens) {
    auto alpha = plug_with(nullptr);
    start();
    ASSERT_EQ(count(Started), 1);
    ASSERT_TRUE(run(500ms));
    usb->unplug(*alpha);
    ASSERT_TRUE(run(2s, [&] { return count(Unplugged) == 1; }));
    const auto& unplugged = std::get<listener::Unplugged>(log.back().event);
    EXPECT_EQ(unplugged.text, "Maker Alpha unplugged. FT8 stopped until it's back.");
    EXPECT_EQ(unplugged.stick_name, "Maker Alpha");
    // Later failures bring an empty sentence: nothing is sent, not even NoRadio.
    ASSERT_TRUE(run(7s, {}, 50ms));
    EXPECT_EQ(log.size(), 2u);
    usb->plug_back(*alpha);
    ASSERT_TRUE(run(
        2100ms, [&] { return count(Started) == 2; }, 20ms));
    ASSERT_EQ(log.back().kind(), Say);
    EXPECT_EQ(std::get<listener::Say>(log.back().event).text, "Maker Alpha plugged back in. FT8 is back on it.");
}

TEST_F(Ft8ListenerTest, AMovedChoiceReopensOnTheOtherStick) {
    plug_with(nullptr, "Alpha", "1");
    plug_with(nullptr, "Bravo", "2");
    // The word "only" with a key ties the job to one stick, so having the other plugged in doesn't
    // matter.
    choose(Job::Ft8, "only " + key_at(0));
    start();
    ASSERT_EQ(sticks->open_key_of_job(Job::Ft8), key_at(0));
    ASSERT_TRUE(run(500ms));
    // The choice changes while the job is running: it must give up the first stick and open the
    // second without being started again, and without a NoRadio in between.
    choose(Job::Ft8, "only " + key_at(1));
    ASSERT_TRUE(run(3s, [&] { return count(Started) == 2; }))
        << log.size() << " events, the last of kind " << (log.empty() ? -1 : static_cast<int>(log.back().kind()));
    EXPECT_EQ(sticks->open_key_of_job(Job::Ft8), key_at(1));
    EXPECT_EQ(count(NoRadio), 0);
}

}  // namespace
}  // namespace bw
