/*
 * Tests APRS reception from tuning arithmetic up to the running listener, on made-up radio
 * signals. Packet sounds are put on an FM carrier in a Scene, which is either rendered straight
 * into an AprsReceiver or plugged in as a stick for the listener. The listener tests read back a
 * log of events and the stick's tuned frequency. For the relay, the expected shift comes from the
 * same orbit elements, place and clock that the listener uses, so the clock has to be set before
 * the listener starts. The tests that need the orbit file share one path and therefore run in
 * sequence inside one test.
 */
#include "src/ham/aprswatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "src/base/text.h"
#include "src/ham/iss.h"
#include "testkit/analog_emitters.h"
#include "testkit/aprs_signals.h"
#include "tests/native/ham/listener_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t relay_hz = 437'825'000;
// How near the tuner's synthesiser comes to a wanted centre.
constexpr double tuner_step = 500.0;
const HomeLocation place{40.0, -75.0};

// Elements of a station-like orbit whose epoch is 2026-04-10 12:00 UTC.
const char* const orbit_text =
    "ISS (ZARYA)\r\n"
    "1 25544U 98067A   26100.50000000  .00016717  00000-0  30270-3 0  9991\r\n"
    "2 25544  51.6399 120.0000 0005000  90.0000 270.0000 15.49500000500000\r\n";

// The 9 beside the source becomes the suffix of the station's name: "N0CALL" comes out of the
// parser as "N0CALL-9".
std::vector<float> packet_sound(const std::string& source, const std::string& information) {
    testkit::Ax25Fields fields;
    fields.source = {source, 9, false};
    fields.information = information;
    return testkit::aprs_packet_sound(fields);
}

std::shared_ptr<testkit::Scene> beacon_scene(std::shared_ptr<testkit::Emitter> emitter) {
    auto scene = std::make_shared<testkit::Scene>();
    scene->set_noise(0.02f);
    scene->add(std::move(emitter));
    return scene;
}

// The stick is tuned 250 kHz below the wanted channel, moved by the shift: 437,825,000 - 250,000 -
// 9,876 = 437,565,124. Results outside the 32-bit range stop at 0 or at the largest value and do
// not wrap round.
TEST(AprsTuning, CentreAndDopplerStep) {
    EXPECT_EQ(aprs_centre(144'390'000, 0), 144'140'000u);
    EXPECT_EQ(aprs_centre(437'825'000, -9'876), 437'565'124u);
    EXPECT_EQ(aprs_centre(100'000, 0), 0u);
    EXPECT_EQ(aprs_centre(std::numeric_limits<std::uint32_t>::max(), 300'000),
              std::numeric_limits<std::uint32_t>::max());
    struct Case {
        std::int32_t applied, offset;
        bool moved;
    };
    // What counts is the distance from the shift already applied, in either direction, and 1,000
    // Hz exactly is enough: from 5,000 down to 4,001 is 999 and stays, down to 4,000 moves.
    const Case cases[] = {{0, 999, false},       {0, 1'000, true},     {0, -999, false},       {0, -1'000, true},
                          {5'000, 4'001, false}, {5'000, 4'000, true}, {-3'000, -2'001, false}};
    for (const Case& c : cases)
        EXPECT_EQ(aprs_doppler_moved(c.applied, c.offset), c.moved) << c.applied << " " << c.offset;
}

TEST(AprsReceiver, APacketOnTheChannelComesOutOnceAndNoiseGivesNothing) {
    testkit::Scene scene;
    scene.add(testkit::narrow_fm_sound(144'390'000, 0.5f, packet_sound("N0CALL", "!4903.50N/07201.75W>088/036"), 0.1));
    scene.set_noise(0.02f);
    AprsReceiver receiver;
    std::vector<std::uint8_t> iq;
    std::vector<std::vector<std::uint8_t>> frames;
    // Forty blocks of 32,768 samples at 1,152,000 a second are about 1.14 s. Each block starts
    // where the last ended, so the carrier and the packet run on unbroken across block borders,
    // and the receiver has to keep its state between calls.
    for (int b = 0; b < 40; ++b) {
        scene.render_iq(iq, 32'768, 144'140'000.0, 1'152'000.0, b * 32'768.0 / 1'152'000.0);
        for (auto& f : receiver.process(iq)) frames.push_back(std::move(f));
    }
    // Exactly one frame also means that the noise before and after the packet was not taken for a
    // packet.
    ASSERT_EQ(frames.size(), 1u);
    const auto report = aprs_parse_packet(frames[0]);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->source, "N0CALL-9");
    // An empty block is allowed and gives no frames.
    EXPECT_TRUE(receiver.process({}).empty());
}

class AprsListenerTest : public ListenerTest<AprsEvent> {
protected:
    void start(std::uint32_t frequency, std::optional<HomeLocation> relay_place) {
        // The frequency and the place are captured by value, since the body goes on running after
        // start() has returned.
        start_body(Job::Aprs, [frequency, relay_place](Receiver<StopRequest> s, AprsEventLink l) {
            aprs_listener(frequency, relay_place, std::move(s), std::move(l));
        });
    }
    // Joins the sources of all Results events in the order logged, keeping repeats, so its size is
    // the number of reports received and not of stations.
    std::vector<std::string> sources() const {
        std::vector<std::string> out;
        for (const auto& l : log)
            if (l.kind() == Results)
                for (const auto& r : std::get<listener::Results<AprsReport>>(l.event).items) out.push_back(r.source);
        return out;
    }
    // The value of each Extra is the Doppler shift in hertz that the listener reports having
    // applied.
    std::vector<std::int32_t> extras() const {
        std::vector<std::int32_t> out;
        for (const auto& l : log)
            if (l.kind() == Extra) out.push_back(std::get<listener::Extra>(l.event).value);
        return out;
    }
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // listener can read it. Binary mode keeps the line ends as they stand.
    static void write_orbit() { std::ofstream(orbit_file_path(), std::ios::binary) << orbit_text; }
    // The clock this many seconds before the highest point of a high pass over the place, where
    // the shift changes fastest.
    double to_high_pass(double before) {
        const auto orbit = parse_orbit_elements(orbit_text);
        EXPECT_TRUE(orbit);
        // An EXPECT does not leave the function, so this return keeps an empty orbit from being
        // dereferenced below. An ASSERT cannot be used here because the function returns a value.
        if (!orbit) return 0.0;
        // Looks through the 48 hours after the epoch and takes the first pass that climbs to at
        // least 40 degrees. The returned time is the one the wall clock was set to, in Unix
        // seconds.
        for (const IssPass& p : find_passes(*orbit, place.latitude, place.longitude, orbit->epoch, 48.0)) {
            if (p.highest_elevation < 40.0) continue;
            const double at = p.highest_time - before;
            clock->set_wall_time(
                WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(at))));
            return at;
        }
        ADD_FAILURE() << "no high pass";
        return 0.0;
    }
};

TEST_F(AprsListenerTest, RelayOffListensOn144390WithoutExtra) {
    auto stick = plug_with(beacon_scene(testkit::narrow_fm_sound(
        aprs_frequency, 0.5f, packet_sound("N0CALL", "!4903.50N/07201.75W>088/036"), 0.25, 1.5)));
    start(aprs_frequency, std::nullopt);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().kind(), Started);
    EXPECT_NEAR(stick->tuned_hz(), 144'140'000.0, tuner_step);
    ASSERT_TRUE(run(
        3s, [&] { return sources().size() >= 2; }, 20ms));
    EXPECT_EQ(sources().front(), "N0CALL-9");
    EXPECT_EQ(count(Extra), 0);
    EXPECT_EQ(count(NoRadio), 0);
    stop.send(StopRequest{});
    ASSERT_TRUE(run(1s, [&] { return ended.load(); }));
    // Joining first makes sure that the body has finished before the test checks that no stick is
    // still open for this job.
    thread.join();
    EXPECT_EQ(sticks->open_key_of_job(Job::Aprs), std::nullopt);
}

TEST_F(AprsListenerTest, ABlockWithoutReportsSendsNothing) {
    plug_with(beacon_scene(testkit::narrow_fm_tone(aprs_frequency, 0.5f, 1'700.0)));
    start(aprs_frequency, std::nullopt);
    ASSERT_TRUE(run(2s, {}, 50ms));
    // The tone is a signal but no packet, so Started has to remain the only event: blocks without
    // reports must not send empty Results.
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(count(Started), 1);
}

// The orbit file shared by the listener and the pass computation is one file in the program
// folder: the tests that read it run in this one test, one after the other.
TEST_F(AprsListenerTest, TheRelayWithAndWithoutAPlaceAndTheOrbitReadAtOnceOrLater) {
    const auto orbit = parse_orbit_elements(orbit_text);
    ASSERT_TRUE(orbit);
    const auto offset_at = [&](double unix) { return doppler_offset(relay_hz, orbit, place, unix); };
    {
        SCOPED_TRACE("no place: the relay frequency without Doppler following");
        write_orbit();
        auto stick = plug_with(beacon_scene(
            testkit::narrow_fm_sound(relay_hz, 0.5f, packet_sound("RS0ISS", ":N0CALL   :hello"), 0.25, 1.5)));
        // The orbit file is there and the pass is near its steepest change of shift, so a tuning
        // that stays put shows that the missing place alone turns the following off.
        to_high_pass(30.0);
        start(relay_hz, std::nullopt);
        EXPECT_NEAR(stick->tuned_hz(), 437'575'000.0, tuner_step);
        ASSERT_TRUE(run(
            3s, [&] { return !sources().empty(); }, 20ms));
        ASSERT_TRUE(run(2s, {}, 50ms));
        EXPECT_EQ(count(Extra), 0);
        EXPECT_NEAR(stick->tuned_hz(), 437'575'000.0, tuner_step);
        // The listener has to end before its log and stick are replaced; otherwise its late events
        // could land in the next block's log.
        stop_thread();
        log.clear();
        fresh_usb();
    }
    {
        SCOPED_TRACE("elements there at the start");
        write_orbit();
        // Kept so that the emitter's time t, counted from the start of the stream, maps to the
        // same wall time as the listener's clock.
        const double start_time = to_high_pass(30.0);
        // The station's carrier follows the shift as the stick's stream goes on.
        auto emitter = testkit::drifting_fm_sound(
            relay_hz, 0.5f, packet_sound("RS0ISS", ">on the air"), [&](double t) { return offset_at(start_time + t); },
            0.25, 1.5);
        auto stick = plug_with(beacon_scene(emitter));
        start(relay_hz, place);
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[0].kind(), Started);
        ASSERT_EQ(log[1].kind(), Extra);
        const std::int32_t opening = std::get<listener::Extra>(log[1].event).value;
        // The match is exact: the opening shift is worked out for the moment of the start. The
        // check against 0 below makes sure that following is really being tried.
        EXPECT_EQ(opening, offset_at(start_time));
        EXPECT_NE(opening, 0);
        EXPECT_NEAR(stick->tuned_hz(), static_cast<double>(aprs_centre(relay_hz, opening)), tuner_step);
        ASSERT_TRUE(run(10s, {}, 20ms));
        // Each later Extra is at least 1,000 Hz from the one before and is where the stick went.
        const auto sent = extras();
        ASSERT_GE(sent.size(), 2u);
        for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_TRUE(aprs_doppler_moved(sent[i - 1], sent[i])) << i;
        // Each shift has to fit the wall time at which its event was logged, so a value worked out
        // earlier and sent late would fail.
        for (const auto& l : log) {
            if (l.kind() == Extra) {
                EXPECT_EQ(std::get<listener::Extra>(l.event).value, offset_at(l.wall)) << "at " << l.wall;
            }
        }
        EXPECT_NEAR(stick->tuned_hz(), static_cast<double>(aprs_centre(relay_hz, sent.back())), tuner_step);
        // The packets sent while the stick moved still came through, all but a few.
        EXPECT_GE(sources().size(), 6u);
        stop_thread();
        log.clear();
        fresh_usb();
    }
    {
        SCOPED_TRACE("elements written later");
        std::filesystem::remove(orbit_file_path());
        // Starting 60 s before the top leaves the pass still rising while the test waits without a
        // file and then for the file to be read.
        to_high_pass(60.0);
        auto stick = plug_with(beacon_scene(testkit::narrow_fm_tone(relay_hz, 0.5f, 1'700.0)));
        start(relay_hz, place);
        // Without elements there is no opening Extra, and the stick starts on the unshifted
        // centre.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NEAR(stick->tuned_hz(), 437'575'000.0, tuner_step);
        ASSERT_TRUE(run(3s, {}, 50ms));
        EXPECT_EQ(count(Extra), 0);
        write_orbit();
        const SteadyTime written = clock->steady_now();
        ASSERT_TRUE(run(
            4s, [&] { return count(Extra) == 1; }, 20ms));
        // Read within 2 s, the first Extra about a second after that.
        EXPECT_LE(log.back().at - written, 3'300ms);
        ASSERT_TRUE(run(100ms));  // the reader retunes before its next read
        EXPECT_NEAR(stick->tuned_hz(), static_cast<double>(aprs_centre(relay_hz, extras().back())), tuner_step);
    }
    std::filesystem::remove(orbit_file_path());
}

// No stick is plugged in. The first open fails at the start without a word, the second at 2 s
// sends NoRadio, and later failures add nothing, which the 6 s wait shows. The 1,900 ms run stops
// just short of the second try. The stop then has to break into the wait between tries.
TEST_F(AprsListenerTest, NoRadioOnTheSecondFailedOpenOnlyAndAStopEndsTheWait) {
    start(aprs_frequency, std::nullopt);
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(run(1900ms, {}, 100ms));
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(run(100ms));
    ASSERT_EQ(count(NoRadio), 1);
    ASSERT_TRUE(run(6s, {}, 100ms));
    EXPECT_EQ(log.size(), 1u);
    stop.send(StopRequest{});
    ASSERT_TRUE(run(
        2s, [&] { return ended.load(); }, 100ms));
    thread.join();
}

}  // namespace
}  // namespace bw
