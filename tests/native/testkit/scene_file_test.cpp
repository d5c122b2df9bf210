/*
 * Takes scene descriptions as text through the parser and, for many kinds of line, on through the
 * scene builder into the program's own receivers. Parsing tests compare whole structures, so they
 * pin the defaults as well as the values given, and they match each skipped line with its note.
 * Listening tests render consecutive blocks at a running time and feed them to one decoder that
 * lives for the whole run, because a message may straddle two blocks. Blocks must therefore be
 * rendered in order and without gaps.
 */
#include "testkit/scene_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <iterator>
#include <string>
#include <vector>

#include "src/acars/acars/demod.h"
#include "src/ham/aprswatch.h"
#include "src/listening/p25.h"
#include "src/listening/tsbk.h"
#include "src/planes/adsb/modes.h"
#include "src/planes/adsb/plane_table.h"
#include "src/planes/uat/demod.h"
#include "src/planes/uat/report.h"
#include "src/sensors/sensors/decoders.h"
#include "src/sensors/sensors/slicer.h"
#include "src/sensors/sonde/demod.h"
#include "src/sensors/sonde/frame.h"
#include "src/sensors/sondewatch.h"

namespace bw::testkit {
namespace {

using Kind = SceneStation::Kind;

TEST(SceneFile, ReadsStationsSticksAndNoise) {
    // Line ends of both kinds are mixed on purpose, and the comment and the blank line must give
    // no note. A value may hold spaces and runs until the next option, so "ps=BW FM tone=440"
    // gives the name "BW FM" and a tone of 440.
    const auto parsed = parse_scene_file(
        "# the test air\r\n"
        "sticks 2\r\n"
        "\r\n"
        "noise 0.02\r\n"
        "wfm 95100000 tone=1000 ps=BRINDLE rt=Test Artist - Test Song\r\n"
        "wfm 101700000 level=0.3 ps=BW FM tone=440\n"
        "nfm 146520000 tone=800\n"
        "nfm 154430000 page=1000,1500.5\n"
        "am 760000\n");
    EXPECT_TRUE(parsed.notes.empty());
    EXPECT_EQ(parsed.scene.sticks, 2);
    EXPECT_FLOAT_EQ(parsed.scene.noise, 0.02f);
    // Options left out show their defaults here: 1,000 Hz for the tone and 0.5 for the level. The
    // page fills the last two fields and leaves the tone as it was.
    const std::vector<SceneStation> expected = {
        {Kind::Wfm, 95'100'000.0, 1000.0, 0.5f, "BRINDLE", "Test Artist - Test Song"},
        {Kind::Wfm, 101'700'000.0, 440.0, 0.3f, "BW FM", ""},
        {Kind::Nfm, 146'520'000.0, 800.0, 0.5f, "", ""},
        {Kind::Nfm, 154'430'000.0, 1000.0, 0.5f, "", "", 1000.0, 1500.5},
        {Kind::Am, 760'000.0, 1000.0, 0.5f, "", ""},
    };
    EXPECT_EQ(parsed.scene.stations, expected);
}

TEST(SceneFile, ReadsAVoiceChannelCall) {
    // The nac is read as hexadecimal without a prefix, while alg and key carry 0x here. The second
    // line gives a frequency alone, so its expected entry below is the full set of defaults.
    const auto parsed = parse_scene_file(
        "p25voice 851106250 nac=2A3 pitch=200 seconds=3.6 start=2.5 alg=0x84 key=0x0A0B level=0.2\n"
        "p25voice 851118750\n");
    EXPECT_TRUE(parsed.notes.empty());
    const std::vector<SceneVoiceChannel> expected = {
        {851'106'250.0, 0.2f, 200.0, 3.6, 2.5, 0x2A3, 0x84, 0x0A0B},
        {851'118'750.0, 0.3f, 115.0, 5.4, 1.0, 0x293, 0x80, 0},
    };
    EXPECT_EQ(parsed.scene.voice_channels, expected);
    EXPECT_NE(build_scene(parsed.scene), nullptr);
}

TEST(SceneFile, BadLinesAreSkippedWithANoteNamingTheLine) {
    // `why` is a piece of the note's reason, so the wording around it can change without breaking
    // the test.
    struct Case {
        const char* line;
        const char* why;
    };
    // Many cases sit just past a limit: 0x184 doesn't fit in one byte, 70000 doesn't fit in 16
    // bits, 16777216 is one more than 24 bits hold, and an identifier of 16 is one more than four
    // bits hold. 851006251 is no multiple of 5 Hz and 6200 no multiple of 125 Hz, the steps in
    // which P25 sends a base frequency and a spacing.
    const Case cases[] = {
        {"sticks many", "sticks takes a count"},
        {"sticks 9", "sticks takes a count"},
        {"sticks 1 2", "sticks takes a count"},
        {"noise -1", "noise takes a level"},
        {"wfm", "the frequency"},
        {"wfm 95.1MHz", "the frequency"},
        {"wfm 95100000 tone=loud", "the tone"},
        {"wfm 95100000 tone=0", "the tone"},
        {"wfm 95100000 level=2", "the level"},
        {"wfm 95100000 ps=TOOLONGNAME", "at most 8 characters"},
        {"wfm 95100000 colour=red", "unknown option colour=red"},
        {"nfm 146520000 ps=NOPE", "only wide FM"},
        {"wfm 95100000 page=1000,1500", "only narrow FM carries a page"},
        {"nfm 146520000 page=1000", "a page is two tones"},
        {"nfm 146520000 page=1000,x", "a page is two tones"},
        {"tv 55250000", "unknown word"},
        {"p25 851MHz nac=293", "the frequency"},
        {"p25voice 851106250 pitch=50", "the pitch"},
        {"p25voice 851106250 seconds=0", "the call lasts"},
        {"p25voice 851106250 alg=0x184", "the algorithm"},
        {"p25voice 851106250 key=70000", "the key"},
        {"p25voice 851106250 loud=1", "unknown option loud=1"},
        {"p25 851012500 nac=29G", "the nac"},
        {"p25 851012500 nac=1234", "the nac"},
        {"p25 851012500 level=0", "the level"},
        {"p25 851012500 id=16,851006250,6250", "an id is"},
        {"p25 851012500 id=1,851006251,6250", "an id is"},
        {"p25 851012500 id=1,851006250,6200", "an id is"},
        {"p25 851012500 id=1,851006250", "an id is"},
        {"p25 851012500 grant=1001,4321", "a grant is"},
        {"p25 851012500 grant=1001,4321,0x1010,secret", "a grant is"},
        {"p25 851012500 grant=1001,16777216,0x1010", "a grant is"},
        {"p25 851012500 update=1001", "an update is"},
        {"p25 851012500 tone=1000", "unknown option tone=1000"},
        {"p25 851012500 idevery=0", "idevery is"},
        {"p25 851012500 idevery=61", "idevery is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The bad line goes third, after two good ones, so the number in the note proves that
        // lines are counted from 1. The count of 3 sticks differs from the default of 1, so a
        // refused "sticks" line that reset or changed it would show.
        const auto parsed = parse_scene_file(std::string("sticks 3\nwfm 88000000\n") + c.line + "\n");
        // This stops the test when there is no note, since the checks below index the first one.
        ASSERT_EQ(parsed.notes.size(), 1u);
        EXPECT_NE(parsed.notes[0].find("line 3 skipped"), std::string::npos) << parsed.notes[0];
        EXPECT_NE(parsed.notes[0].find(c.why), std::string::npos) << parsed.notes[0];
        EXPECT_NE(parsed.notes[0].find(c.line), std::string::npos) << parsed.notes[0];
        // The good lines around it still count.
        EXPECT_EQ(parsed.scene.sticks, 3);
        // One station means that a refused wfm or nfm line left no half-read station behind.
        EXPECT_EQ(parsed.scene.stations.size(), 1u);
    }
}

TEST(SceneFile, AnEmptyFileIsOneStickHearingNoise) {
    const auto parsed = parse_scene_file("");
    EXPECT_TRUE(parsed.notes.empty());
    EXPECT_EQ(parsed.scene.sticks, 1);
    EXPECT_TRUE(parsed.scene.stations.empty());
}

TEST(SceneFile, ReadsAP25ControlChannel) {
    // Numbers may be decimal or hexadecimal: 8208 is the same channel as 0x2010. The id and grant
    // options may be repeated, and each adds an entry.
    const auto parsed = parse_scene_file(
        "p25 851012500 nac=2A3 level=0.2 id=1,851006250,6250 id=2,762006250,12500,30000000 "
        "grant=1001,4321,0x1010 grant=2002,77,8208,encrypted update=3003,0x1012 idevery=2.5\n"
        "p25 460050000\n");
    // The note is read only when the check fails, so an empty list is not indexed on success.
    ASSERT_TRUE(parsed.notes.empty()) << parsed.notes[0];
    ASSERT_EQ(parsed.scene.control_channels.size(), 2u);
    SceneControlChannel expected;
    expected.hz = 851'012'500.0;
    expected.level = 0.2f;
    expected.channel.nac = 0x2A3;
    // The fourth number of an id may be left out and then counts as 0, as in the first one.
    expected.channel.identifiers = {{1, 851'006'250, 6'250, 0, false}, {2, 762'006'250, 12'500, 30'000'000, false}};
    // An update joins the same list as the grants, with 0 where a grant has its second number and
    // the last flag set. The word "encrypted" sets the flag before it.
    expected.channel.grants = {
        {1001, 4321, 0x1010, false, false}, {2002, 77, 0x2010, true, false}, {3003, 0, 0x1012, false, true}};
    expected.identifier_every = 2.5;
    EXPECT_EQ(parsed.scene.control_channels[0], expected);
    // A bare line: the usual system code, no identifiers or grants.
    EXPECT_EQ(parsed.scene.control_channels[1].channel, P25ControlChannel{});
    EXPECT_FLOAT_EQ(parsed.scene.control_channels[1].level, 0.3f);
}

// The main radio's P25 receiver and trunking control hearing a scene's control channel on
// 851.0125 MHz, one block of 32,768 pairs at a time.
class ControlChannelEar {
public:
    // Block b; gives the time it starts at, in seconds.
    double hear(Scene& scene, int b) {
        // The time comes from the block's number and not from a running sum, so rounding doesn't
        // build up. One block lasts about 28.4 ms, and the caller must count b up by one, because
        // the receiver carries its state from block to block.
        const double t = b * 32'768 / 1'152'000.0;
        // The tuning lies 250 kHz below the channel. The receiver is told no frequency, so this
        // offset has to match the one it works with.
        scene.render_iq(block_, 32'768, 851'012'500.0 - 250'000.0, 1'152'000.0, t);
        // Emptied so that it holds this block's frames alone; `grants` is left to gather over the
        // whole run.
        frames.clear();
        receiver.process(block_, frames);
        tsbks_.clear();
        for (const auto& f : frames)
            if (f.duid() == 7) decode_tsdu(f.body, tsbks_);
        // Called even for a block without signalling, so that the control's own time keeps step
        // with the blocks.
        control.update(32'768 / 1'152'000.0, tsbks_, grants);
        return t;
    }

    P25Receiver receiver;
    P25Control control;
    std::vector<P25Frame> frames;  // of the last block
    std::vector<Grant> grants;     // the new ones so far

private:
    std::vector<std::uint8_t> block_;
    std::vector<Tsbk> tsbks_;
};

// The built scene's control channel is heard by the P25 receiver and its grants decoded.
TEST(SceneFile, TheBuiltControlChannelCarriesItsGrants) {
    const auto parsed =
        parse_scene_file("noise 0.01\np25 851012500 nac=2A3 id=1,851006250,6250 grant=1001,4321,0x1010\n");
    ASSERT_TRUE(parsed.notes.empty());
    auto scene = build_scene(parsed.scene);
    ControlChannelEar ear;
    // Forty blocks are about 1.14 s.
    for (int b = 0; b < 40; ++b) {
        ear.hear(*scene, b);
        for (const auto& f : ear.frames) EXPECT_EQ(f.nac(), 0x2A3);
    }
    EXPECT_EQ(ear.receiver.confirmed_nac(), std::optional<std::uint16_t>(0x2A3));
    // The channel repeats its grant, but only a new one is added to the list, so one entry stays.
    ASSERT_EQ(ear.grants.size(), 1u);
    // Channel 0x1010 is identifier 1 and channel number 0x010 = 16, so the frequency is
    // 851,006,250 + 16 x 6,250 = 851,106,250 Hz. The leading 1 says that the frequency is known.
    EXPECT_EQ(ear.grants[0], (Grant{1, 851'106'250, 1, 4321, 1001, 0}));
}

// With rare identifier updates a grant is first heard without its frequency, and its repeats
// carry it once the update came.
TEST(SceneFile, ABusyControlChannelSendsItsIdentifierUpdatesRarely) {
    const auto parsed =
        parse_scene_file("noise 0.01\np25 851012500 nac=2A3 id=1,851006250,6250 grant=1001,4321,0x1010 idevery=1\n");
    ASSERT_TRUE(parsed.notes.empty());
    auto scene = build_scene(parsed.scene);
    ControlChannelEar ear;
    std::vector<double> known_at;
    // 1.6 s: two stretches.
    for (int b = 0; b < 56; ++b) {
        const double t = ear.hear(*scene, b);
        // This list has to be read after each block, since it covers the last update only. Unlike
        // `ear.grants` it includes repeats, which is where the frequency turns up later.
        for (const Grant& g : ear.control.grants_this_update())
            if (g.frequency_known == 1) known_at.push_back(t);
    }
    ASSERT_EQ(ear.grants.size(), 1u);
    // The entry stays as it was first heard: a leading 0 for an unknown frequency, and the raw
    // channel 0x1010 in the frequency's place.
    EXPECT_EQ(ear.grants[0], (Grant{0, 0x1010, 1, 4321, 1001, 0}));
    ASSERT_FALSE(known_at.empty());
    // With an update asked for each second, the first known frequency must come about a second in.
    // An earlier one would mean that an identifier went out at the start; the times are those at
    // which blocks begin.
    EXPECT_GT(known_at.front(), 0.7);
    EXPECT_LT(known_at.front(), 1.1);
}

// Mean squared magnitude over both parts of the sample: a carrier of amplitude 0.5 gives 0.25, and
// noise of level n in each part gives 2 n squared. It needs at least one sample, as it divides by
// their number.
double power(const std::vector<std::complex<float>>& iq) {
    double sum = 0;
    for (auto v : iq) sum += std::norm(v);
    return sum / static_cast<double>(iq.size());
}

TEST(SceneFile, TheBuiltSceneHoldsItsStationsAndItsNoise) {
    const auto quiet = parse_scene_file("noise 0.001\n");
    const auto busy = parse_scene_file("noise 0.001\nwfm 95100000 ps=BRINDLE rt=Song\nnfm 146520000\n");
    ASSERT_TRUE(quiet.notes.empty());
    ASSERT_TRUE(busy.notes.empty());
    std::vector<std::complex<float>> noise, stations;
    // Long after the RDS loop's 3.3 seconds came round the first time.
    build_scene(quiet.scene)->render_complex(noise, 24'000, 95'100'000.0, 240'000.0, 100.0);
    build_scene(busy.scene)->render_complex(stations, 24'000, 95'100'000.0, 240'000.0, 100.0);
    EXPECT_NEAR(power(noise), 2.0 * 0.001 * 0.001, 1e-6);
    // One carrier of amplitude 0.5 (FM keeps its power whatever it carries): the station on
    // 146.52 MHz is far outside the tuning, and heard only when tuned to.
    EXPECT_NEAR(power(stations), 0.25, 0.01);
    // ASSERT ends the test at the first bad sample instead of reporting up to 24,000 of them.
    for (auto v : stations) ASSERT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag()));
    std::vector<std::complex<float>> two_metres;
    build_scene(busy.scene)->render_complex(two_metres, 24'000, 146'520'000.0, 240'000.0, 100.0);
    EXPECT_NEAR(power(two_metres), 0.25, 0.01);
    std::vector<std::complex<float>> between;
    // 2.4 MHz around 120 MHz reaches from 118.8 to 121.2 MHz, clear of both stations, so only the
    // noise may remain.
    build_scene(busy.scene)->render_complex(between, 24'000, 120'000'000.0, 2'400'000.0, 100.0);
    EXPECT_NEAR(power(between), 2.0 * 0.001 * 0.001, 1e-6);
}

// A transmitter switched off leaves the air, those on other frequencies stay on.
TEST(SceneFile, ATransmitterSwitchedOffLeavesTheAir) {
    const auto parsed = parse_scene_file("noise 0\np25 851012500\np25 851262500 level=0.5\nnfm 850900000 level=0.2\n");
    ASSERT_TRUE(parsed.notes.empty());
    auto scene = build_scene(parsed.scene);
    std::vector<std::complex<float>> iq;
    // The band runs from about 850.56 to 851.71 MHz and takes in all three transmitters.
    scene->render_complex(iq, 24'000, 851'137'500.0, 1'152'000.0, 1.0);
    // Carriers on different frequencies add in power: 0.09 + 0.25 + 0.04 = 0.38. The first has no
    // level on its line and uses the default of 0.3.
    EXPECT_NEAR(power(iq), 0.3 * 0.3 + 0.5 * 0.5 + 0.2 * 0.2, 0.01);
    EXPECT_EQ(scene->switch_off(851'012'500.0), 1u);
    // The result counts the transmitters that went off, so a second call for the same frequency
    // finds none.
    EXPECT_EQ(scene->switch_off(851'012'500.0), 0u);
    EXPECT_EQ(scene->switch_off(850'900'000.0), 1u);
    scene->render_complex(iq, 24'000, 851'137'500.0, 1'152'000.0, 1.1);
    EXPECT_NEAR(power(iq), 0.5 * 0.5, 0.01);
}

TEST(SceneFile, OokLinesAreWirelessSensors) {
    // Four good lines come first, then eight bad ones. What is allowed depends on the kind: a
    // tower takes a channel letter, an ambient sensor a number from 1 to 8, and a 5in1 an id up to
    // 4095.
    const auto parsed = parse_scene_file(
        "ook 433920000 kind=tower id=4660 channel=A temperature=22.5 humidity=45 every=30\n"
        "ook 433900000 kind=5in1 id=801 channel=C wind=5.8 direction=315 rain=12.34 temperature=10 humidity=60 "
        "battery=low every=18 start=0.5 level=0.2\n"
        "ook 433920000 kind=ambient id=156 channel=8 humidity=0\n"
        "ook 433920000 kind=tower humidity=none\n"
        "ook 433920000 kind=lacrosse id=0\n"
        "ook 433920000 kind=tower channel=D\n"
        "ook 433920000 kind=ambient channel=9\n"
        "ook 433920000 kind=weather\n"
        "ook 433920000 kind=5in1 id=4096\n"
        "ook 433920000 every=0.5\n"
        "ook 433920000 temperature=hot\n"
        "ook 433920000 colour=red\n");
    ASSERT_EQ(parsed.scene.sensors.size(), 4u);
    // Kind, frequency, period and level are not set here, so the comparison holds only if the
    // defaults equal what the line says, such as 30 s for the period.
    SceneSensor tower;
    tower.id = 4660;
    tower.channel = "A";
    tower.celsius = 22.5;
    tower.humidity = 45;
    EXPECT_EQ(parsed.scene.sensors[0], tower);
    const SceneSensor& station = parsed.scene.sensors[1];
    EXPECT_EQ(station.layout, SensorLayout::FiveInOne);
    EXPECT_EQ(station.hz, 433'900'000.0);
    EXPECT_TRUE(station.battery_low);
    EXPECT_EQ(station.every, 18.0);
    EXPECT_EQ(station.start, 0.5);
    EXPECT_FLOAT_EQ(station.level, 0.2f);
    EXPECT_EQ(parsed.scene.sensors[2].channel, "8");
    // "none" leaves the humidity out of the message, which is not the same as the 0 given to the
    // ambient sensor.
    EXPECT_EQ(parsed.scene.sensors[3].humidity, std::nullopt);
    EXPECT_EQ(parsed.scene.sensors[3].channel, "A");
    const char* reasons[] = {"not 0",        "A, B or C",  "1 to 8",          "tower, 5in1",
                             "at most 4095", "1 to 86400", "degrees Celsius", "unknown option colour=red"};
    ASSERT_EQ(parsed.notes.size(), std::size(reasons));
    for (std::size_t k = 0; k < parsed.notes.size(); ++k) {
        EXPECT_NE(parsed.notes[k].find("line " + std::to_string(k + 5) + " skipped"), std::string::npos)
            << parsed.notes[k];
        EXPECT_NE(parsed.notes[k].find(reasons[k]), std::string::npos) << parsed.notes[k];
    }
}

TEST(SceneFile, Ft8LinesAreSignalsOnADial) {
    // The message takes in its spaces, and a text that FT8 can't carry is refused while parsing,
    // before a scene is built from it.
    const auto parsed = parse_scene_file(
        "ft8 14074000 tone=1200 start=0.5 level=0.02 message=CQ K1ABC FN42\n"
        "ft8 7074000 message=HELLO WORLD\n"
        "ft8 144174000 message=CQ K1ABC FN42\n"
        "ft8 14074000 tone=50 message=CQ K1ABC FN42\n"
        "ft8 14074000 start=3 message=CQ K1ABC FN42\n"
        "ft8 14074000 message=THIS IS FAR TOO LONG FOR FT8\n"
        "ft8 14074000 tone=1000\n");
    ASSERT_EQ(parsed.scene.ft8.size(), 2u);
    EXPECT_EQ(parsed.scene.ft8[0], (SceneFt8{14'074'000.0, 1'200.0, 0.5, 0.02f, "CQ K1ABC FN42"}));
    // Only the frequency and the message were given, so this pins 1,000 Hz, 0.5 s and 0.02 as
    // defaults.
    EXPECT_EQ(parsed.scene.ft8[1], (SceneFt8{7'074'000.0, 1'000.0, 0.5, 0.02f, "HELLO WORLD"}));
    const char* reasons[] = {"up to 30 MHz", "100 to 2900 Hz", "0 to 2 seconds", "can't be sent as FT8",
                             "needs its message"};
    ASSERT_EQ(parsed.notes.size(), std::size(reasons));
    for (std::size_t k = 0; k < parsed.notes.size(); ++k) {
        // Two good lines come first, so note k belongs to line k + 3: the 144 MHz line is the
        // third and gives note 0.
        EXPECT_NE(parsed.notes[k].find("line " + std::to_string(k + 3) + " skipped"), std::string::npos)
            << parsed.notes[k];
        EXPECT_NE(parsed.notes[k].find(reasons[k]), std::string::npos) << parsed.notes[k];
    }
    EXPECT_NE(build_scene(parsed.scene), nullptr);
}

TEST(SceneFile, SstvLinesAreTheSpaceStationSendingAPicture) {
    // The frequency must be one of two, and doppler wants a latitude and a longitude. One number
    // alone and a latitude of 91 get the same note.
    const auto parsed = parse_scene_file(
        "sstv 437550000 mode=robot36 start=2 level=0.3\n"
        "sstv 145800000 mode=pd120 start=0 every=300 level=0.5 doppler=40.44,-79.99\n"
        "sstv 146000000 mode=robot36\n"
        "sstv 437550000 mode=martin1\n"
        "sstv 437550000 every=30\n"
        "sstv 437550000 doppler=40.44\n"
        "sstv 437550000 doppler=91,0\n");
    ASSERT_EQ(parsed.scene.sstv.size(), 2u);
    EXPECT_EQ(parsed.scene.sstv[0], (SceneSstv{437'550'000.0, SstvMode::Robot36, 2.0, 0.0, 0.3f, std::nullopt}));
    EXPECT_EQ(parsed.scene.sstv[1],
              (SceneSstv{145'800'000.0, SstvMode::Pd120, 0.0, 300.0, 0.5f, HomeLocation{40.44, -79.99}}));
    const char* reasons[] = {"437550000 or 145800000", "robot36, pd120 or pd180", "200 to 86400", "with a comma",
                             "with a comma"};
    ASSERT_EQ(parsed.notes.size(), std::size(reasons));
    for (std::size_t k = 0; k < parsed.notes.size(); ++k) {
        EXPECT_NE(parsed.notes[k].find("line " + std::to_string(k + 3) + " skipped"), std::string::npos)
            << parsed.notes[k];
        EXPECT_NE(parsed.notes[k].find(reasons[k]), std::string::npos) << parsed.notes[k];
    }
    // Without an orbit file the shifted one is on its frequency.
    EXPECT_NE(build_scene(parsed.scene), nullptr);
}

TEST(SceneFile, WsprLinesAreBeaconsOnADial) {
    // A start may be negative here, down to -1 s. 38 is refused because WSPR sends only powers in
    // dBm that end in 0, 3 or 7, and the tone must lie in the 200 Hz that WSPR uses.
    const auto parsed = parse_scene_file(
        "wspr 14095600 tone=1520 start=-0.5 level=0.03 message=K1ABC FN42 37\n"
        "wspr 7038600 message=W9XYZ EN52 30\n"
        "wspr 50293000 message=K1ABC FN42 37\n"
        "wspr 14095600 tone=1700 message=K1ABC FN42 37\n"
        "wspr 14095600 start=3 message=K1ABC FN42 37\n"
        "wspr 14095600 message=K1ABC FN42 38\n"
        "wspr 14095600 tone=1500\n");
    ASSERT_EQ(parsed.scene.wspr.size(), 2u);
    EXPECT_EQ(parsed.scene.wspr[0], (SceneWspr{14'095'600.0, 1'520.0, -0.5, 0.03f, "K1ABC FN42 37"}));
    EXPECT_EQ(parsed.scene.wspr[1], (SceneWspr{7'038'600.0, 1'500.0, 0.0, 0.02f, "W9XYZ EN52 30"}));
    const char* reasons[] = {"up to 30 MHz", "1400 to 1600 Hz", "-1 to 2 seconds", "not a call", "needs its message"};
    ASSERT_EQ(parsed.notes.size(), std::size(reasons));
    for (std::size_t k = 0; k < parsed.notes.size(); ++k) {
        EXPECT_NE(parsed.notes[k].find("line " + std::to_string(k + 3) + " skipped"), std::string::npos)
            << parsed.notes[k];
        EXPECT_NE(parsed.notes[k].find(reasons[k]), std::string::npos) << parsed.notes[k];
    }
    EXPECT_NE(build_scene(parsed.scene), nullptr);
}

TEST(SceneFile, SameLinesAreWeatherRadioStationsSendingAnAlert) {
    // The first refused header has a place code of five digits, 04845, where SAME needs six.
    const auto parsed = parse_scene_file(
        "same 162475000 header=ZCZC-WXR-TOR-048453+0030-1051700-KEWX/NWS- every=60\n"
        "same 162550000 header=ZCZC-WXR-FFW-048453+0100-1051702-KEWX/NWS- every=0 start=3 tone=8 level=0.2\n"
        "same 162400000 every=60\n"
        "same 162400000 header=ZCZC-WXR-TOR-04845+0030-1051700-KEWX/NWS-\n"
        "same 162400000 header=ZCZC-WXR-TOR-048453+0030-1051700-KEWX/NWS- every=5\n"
        "same 162400000 header=ZCZC-WXR-TOR-048453+0030-1051700-KEWX/NWS- tone=31\n");
    ASSERT_EQ(parsed.scene.same_stations.size(), 2u);
    // The period is not set, so the 60 on the line has to equal the default; level, start and tone
    // are checked as defaults in the same way.
    SceneSameStation first;
    first.hz = 162'475'000.0;
    first.header = "ZCZC-WXR-TOR-048453+0030-1051700-KEWX/NWS-";
    EXPECT_EQ(parsed.scene.same_stations[0], first);
    const SceneSameStation& second = parsed.scene.same_stations[1];
    EXPECT_EQ(second.every, 0.0);
    EXPECT_EQ(second.start, 3.0);
    EXPECT_EQ(second.tone, 8.0);
    EXPECT_FLOAT_EQ(second.level, 0.2f);
    const char* reasons[] = {"needs a header", "whole SAME header", "at least 15", "0 to 30"};
    ASSERT_EQ(parsed.notes.size(), std::size(reasons));
    for (std::size_t k = 0; k < parsed.notes.size(); ++k) {
        EXPECT_NE(parsed.notes[k].find("line " + std::to_string(k + 3) + " skipped"), std::string::npos)
            << parsed.notes[k];
        EXPECT_NE(parsed.notes[k].find(reasons[k]), std::string::npos) << parsed.notes[k];
    }
}

TEST(SceneFile, AnOokSensorIsHeardEveryPeriodAtTheStickRate) {
    const auto parsed = parse_scene_file(
        "noise 0.0196\nook 433900000 kind=tower id=4660 channel=A temperature=22.5 humidity=45 every=2 start=0.25\n");
    ASSERT_TRUE(parsed.notes.empty());
    const auto scene = build_scene(parsed.scene);
    // The slicer outlives the loop, so a transmission that begins in one block and ends in the
    // next can still be put together.
    SensorSlicer slicer;
    std::vector<SensorReading> found;
    std::vector<std::uint8_t> block;
    // Five seconds in blocks of 32,768 pairs, the stick tuned 20 kHz above the sensor.
    for (double t = 0.0; t < 5.0; t += 32'768 / sensor_rate) {
        scene->render_iq(block, 32'768, 433'920'000.0, sensor_rate, t);
        const auto readings = collect_sensor_readings(slice_sensor_pulses(slicer, block));
        found.insert(found.end(), readings.begin(), readings.end());
    }
    ASSERT_EQ(found.size(), 3u);  // at 0.25, 2.25 and 4.25 s
    EXPECT_EQ(found[0].id, 4660u);
    EXPECT_EQ(found[0].channel, "A");
    // The line gives Celsius and the reading Fahrenheit: 22.5 x 1.8 + 32 = 72.5.
    EXPECT_EQ(found[0].temperature_f, 72.5);
    EXPECT_EQ(found[0].humidity, 45u);
    // The last sending must decode just like the first, so nothing in the reading may depend on
    // when it was sent.
    EXPECT_EQ(found[2], found[0]);
    // Far off the stick's band it is not heard at all.
    std::vector<std::complex<float>> away;
    // 435 MHz is 1.08 MHz above the sensor. With the noise at 0, the power must be exactly zero,
    // so even a weak remnant of the signal fails the check.
    build_scene(parse_scene_file("noise 0\nook 433920000 every=1 start=0\n").scene)
        ->render_complex(away, 25'000, 435'000'000.0, sensor_rate, 0.0);
    EXPECT_EQ(power(away), 0.0);
}

TEST(SceneFile, ModesAndUatLinesArePlanes) {
    // The address is hexadecimal in capitals or small letters, as a20002 shows, while a call sign
    // in small letters is refused. A heading must stay below 360, so north is 0.
    const auto parsed = parse_scene_file(
        "modes A10001 lat=40.52 lon=-80.01 alt=12000 call=N101AB speed=250 heading=90 climb=-500 every=0.25 "
        "level=0.2\n"
        "uat a20002 lat=40.4 lon=-79.9\n"
        "modes A1000 lat=40 lon=-80\n"
        "modes A1000G lat=40 lon=-80\n"
        "uat A20002 lon=-80\n"
        "uat A20002 lat=95 lon=-80\n"
        "uat A20002 lat=40 lon=-181\n"
        "modes A10001 lat=40 lon=-80 alt=60000\n"
        "modes A10001 lat=40 lon=-80 call=n101ab\n"
        "modes A10001 lat=40 lon=-80 call=N1234567X\n"
        "modes A10001 lat=40 lon=-80 heading=360\n"
        "modes A10001 lat=40 lon=-80 speed=-1\n"
        "modes A10001 lat=40 lon=-80 every=0\n"
        "modes A10001 lat=40 lon=-80 colour=red\n");
    ASSERT_EQ(parsed.scene.planes.size(), 2u);
    const FlyingPlane first{.on_978 = false,
                            .address = 0xA10001,
                            .latitude = 40.52,
                            .longitude = -80.01,
                            .altitude_feet = 12000,
                            .call_sign = "N101AB",
                            .knots = 250.0,
                            .heading = 90.0,
                            .climb_feet_a_minute = -500,
                            .every = 0.25,
                            .level = 0.2f};
    EXPECT_EQ(parsed.scene.planes[0], first);
    // The uat line gives only its address and place; every other field is compared with its
    // default.
    FlyingPlane second;
    second.on_978 = true;
    second.address = 0xA20002;
    second.latitude = 40.4;
    second.longitude = -79.9;
    EXPECT_EQ(parsed.scene.planes[1], second);
    const char* reasons[] = {"six hexadecimal digits",
                             "six hexadecimal digits",
                             "needs lat and lon",
                             "the latitude",
                             "the longitude",
                             "the altitude",
                             "a call sign",
                             "a call sign",
                             "the heading",
                             "the speed",
                             "every is",
                             "unknown option colour=red"};
    ASSERT_EQ(parsed.notes.size(), std::size(reasons));
    for (std::size_t k = 0; k < parsed.notes.size(); ++k) {
        EXPECT_NE(parsed.notes[k].find("line " + std::to_string(k + 3) + " skipped"), std::string::npos)
            << parsed.notes[k];
        EXPECT_NE(parsed.notes[k].find(reasons[k]), std::string::npos) << parsed.notes[k];
    }
}

TEST(SceneFile, PlanesAreHeardFlyingOnTheirOwnBand) {
    const auto parsed = parse_scene_file(
        "noise 0.01\n"
        "modes A10001 lat=40.52 lon=-80.01 alt=12000 call=N101AB speed=360 heading=90 climb=-600 level=0.5\n"
        "modes A10002 lat=40.30 lon=-79.80 alt=30000 call=UAL123 speed=450 heading=270 every=0.3 level=0.5\n"
        "uat A20001 lat=40.40 lon=-79.90 alt=3500 call=N202CD speed=120 heading=180 climb=300 every=0.4\n");
    ASSERT_TRUE(parsed.notes.empty());
    const auto scene = build_scene(parsed.scene);
    constexpr double seconds = 4.0;
    constexpr std::size_t block_pairs = 131'072;  // 262,144 bytes, as the sky watch reads
    struct Band {
        const char* name;
        double hz, rate;
        std::vector<std::uint32_t> heard;
    };
    const Band bands[] = {{"1090 MHz", 1'090'000'000.0, modes_rate, {0xA10001, 0xA10002}},
                          {"978 MHz", 978'000'000.0, uat_rate, {0xA20001}}};
    for (const Band& band : bands) {
        SCOPED_TRACE(band.name);
        // New decoders and a new table for each band, so a plane heard on the first can't count as
        // heard on the second.
        PlaneTable table(40.44, -79.99);
        ModeSDecoder modes;
        UatDemod uat;
        std::vector<std::uint8_t> block;
        double t = 0.0;
        // Time moves on by exactly one block at the band's own rate, so the blocks join without a
        // gap.
        for (; t < seconds; t += static_cast<double>(block_pairs) / band.rate) {
            scene->render_iq(block, block_pairs, band.hz, band.rate, t);
            if (band.hz == 978'000'000.0) {
                for (const auto& frame : uat_demodulate(uat, block))
                    if (const auto report = parse_uat_report(frame)) apply_uat_report(table, *report, t);
            } else {
                for (const auto& frame : modes_demodulate(modes, block)) apply_adsb_frame(table, frame, t);
            }
        }
        std::vector<std::uint32_t> addresses;
        for (const auto& [address, plane] : table.planes()) addresses.push_back(address);
        // The whole list is compared, so an address made up by a false decode fails the test just
        // as a missing plane does.
        ASSERT_EQ(addresses, band.heard);
        for (const FlyingPlane& flying : parsed.scene.planes) {
            const auto it = table.planes().find(flying.address);
            // A plane of the other band isn't in this table. Skipping it hides nothing, since the
            // list of addresses was checked above.
            if (it == table.planes().end()) continue;
            SCOPED_TRACE(flying.call_sign);
            const Plane& plane = it->second;
            EXPECT_EQ(plane.call_sign, flying.call_sign);
            EXPECT_EQ(plane.heard_on_978, flying.on_978);
            // Sent every `every` seconds (three Mode S frames a send), the first within `every`;
            // a send now and then lost to noise or to another plane.
            const double sends = std::floor(seconds / flying.every) - 1.0;
            EXPECT_GE(plane.messages, (flying.on_978 ? 0.8 : 2.4) * sends) << plane.messages;
            // The values are read through their optionals below, so the test must stop here if one
            // is empty.
            ASSERT_TRUE(plane.speed && plane.heading && plane.altitude && plane.position);
            EXPECT_NEAR(*plane.speed, flying.knots, 1.0);
            EXPECT_NEAR(*plane.heading, flying.heading, 0.5);
            // Where it has flown to by its last send, not where it began.
            const PlaneWhere now = plane_at(flying, plane.last_heard);
            EXPECT_NEAR(plane.position->latitude, now.latitude, 0.002);
            EXPECT_NEAR(plane.position->longitude, now.longitude, 0.002);
            EXPECT_NEAR(*plane.altitude, now.altitude_feet, 60);
        }
    }
    // Either band's planes are silent on the other's frequency, and far from both.
    std::vector<std::complex<float>> away;
    // 1,030 MHz is 60 MHz below one band and 52 MHz above the other, and without noise nothing at
    // all may be left.
    build_scene(parse_scene_file("noise 0\nmodes A10001 lat=40 lon=-80\nuat A20001 lat=40 lon=-80\n").scene)
        ->render_complex(away, 100'000, 1'030'000'000.0, modes_rate, 0.0);
    EXPECT_EQ(power(away), 0.0);
}

TEST(SceneFile, AcarsLinesSendAPlanesMessageEverySoOften) {
    const auto parsed = parse_scene_file(
        "noise 0.05\n"
        "acars 130025000 every=4 start=0.5 tail=N77 flight=DL42 text=WINDS 270 AT 15\n"
        "acars 130000000\n"
        "acars 131550000 every=1\n"
        "acars 131550000 tail=N1234567\n");
    ASSERT_EQ(parsed.scene.acars.size(), 1u);
    const SceneAcars& line = parsed.scene.acars[0];
    // The parser pads both fields to their fixed lengths: the tail to seven characters with dots
    // in front, the flight to six with spaces behind. The decoder takes the padding off again, as
    // the found message shows.
    EXPECT_EQ(line.tail, "....N77");
    EXPECT_EQ(line.flight, "DL42  ");
    EXPECT_EQ(line.text, "WINDS 270 AT 15");
    const char* reasons[] = {"six ACARS channels", "3 to 3600", "at most 7"};
    ASSERT_EQ(parsed.notes.size(), std::size(reasons));
    for (std::size_t k = 0; k < parsed.notes.size(); ++k)
        EXPECT_NE(parsed.notes[k].find(reasons[k]), std::string::npos) << parsed.notes[k];

    // Heard at 0.5 and 4.5 s by a stick on the six channels.
    const auto scene = build_scene(parsed.scene);
    AcarsDemod demod;
    std::vector<AcarsMessage> found;
    std::vector<std::uint8_t> block;
    // The step assumes 2.4 million samples a second, so ACARS_SAMPLE_RATE must keep that value for
    // the blocks to join up. The demodulator is kept from block to block for the same reason.
    for (double t = 0.0; t < 6.0; t += 131'072 / 2'400'000.0) {
        scene->render_iq(block, 131'072, ACARS_CENTRE_HZ, ACARS_SAMPLE_RATE, t);
        const auto messages = acars_decode(demod, block);
        found.insert(found.end(), messages.begin(), messages.end());
    }
    // The next sending would start at 8.5 s, after the run ends at 6 s.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].frequency, 130'025'000u);
    EXPECT_EQ(found[0].tail, "N77");
    EXPECT_EQ(found[0].flight, "DL42");
    EXPECT_EQ(found[0].text, "WINDS 270 AT 15");
    // Each sending gets a message number of its own, though the text is the same.
    EXPECT_NE(found[0].message_number, found[1].message_number);
}

TEST(SceneFile, Rs41LinesAreRadiosondesHeardNearTheirFrequency) {
    const auto parsed = parse_scene_file(
        "noise 0.02\n"
        "rs41 403500000 serial=S7654321 height=9000 climb=20 burst=9500 fall=40 level=0.1\n"
        "rs41 399000000\n"
        "rs41 403500000 serial=s1\n"
        "rs41 403500000 climb=0\n"
        "rs41 403500000 wind=3\n");
    ASSERT_EQ(parsed.scene.sondes.size(), 1u);
    const SceneSonde& line = parsed.scene.sondes[0];
    EXPECT_EQ(line.flight.serial, "S7654321");
    EXPECT_EQ(line.flight.start_height, 9'000.0);
    EXPECT_EQ(line.flight.climb, 20.0);
    EXPECT_EQ(line.flight.burst_height, 9'500.0);
    EXPECT_EQ(line.flight.fall, 40.0);
    const char* reasons[] = {"400 to 406 MHz", "eight capital letters", "the climb", "unknown option wind=3"};
    ASSERT_EQ(parsed.notes.size(), std::size(reasons));
    for (std::size_t k = 0; k < parsed.notes.size(); ++k)
        EXPECT_NE(parsed.notes[k].find(reasons[k]), std::string::npos) << parsed.notes[k];

    // A stick 250 kHz below hears its frames; one on the next search centre down doesn't.
    const auto scene = build_scene(parsed.scene);
    // Each call makes its own receiver and demodulator and starts at time 0. The same scene can
    // serve twice, because the caller passes the time of each block.
    const auto frames_heard = [&](double centre_hz, double seconds) {
        SondeReceiver receiver;
        Rs41Demod demod(static_cast<float>(sonde_sound_rate));
        std::vector<Rs41Frame> frames;
        std::vector<std::uint8_t> block;
        std::vector<float> sound;
        constexpr std::size_t pairs = 32'768;
        for (double t = 0.0; t < seconds; t += static_cast<double>(pairs) / sonde_stick_rate) {
            scene->render_iq(block, pairs, centre_hz, sonde_stick_rate, t);
            // Emptied before each block, so the demodulator isn't given the same sound twice.
            sound.clear();
            receiver.process(block, sound);
            for (const auto& f : rs41_demodulate(demod, sound)) frames.push_back(decode_rs41_frame(f));
        }
        return frames;
    };
    const auto frames = frames_heard(403'250'000.0, 3.0);
    // Three seconds leave room for two whole frames, even though the first one heard may be cut.
    ASSERT_GE(frames.size(), 2u);
    for (const Rs41Frame& f : frames) {
        EXPECT_EQ(f.serial, "S7654321");
        ASSERT_TRUE(f.position);
        // The position comes as earth-centred coordinates and is turned into a height. Climbing at
        // 20 m/s from 9,000 m, the sonde stays within 9,020 +/- 25 m until 2.25 s and is far from
        // its burst at 9,500 m.
        EXPECT_NEAR(ecef_to_geodetic(f.position->x, f.position->y, f.position->z).height, 9'020.0, 25.0);
    }
    // This centre is 1.25 MHz below the sonde, and the receiver must not make frames out of the
    // noise alone.
    EXPECT_TRUE(frames_heard(402'250'000.0, 2.0).empty());
}

TEST(SceneFile, AprsLinesSendAPacketEverySoOften) {
    // The info may hold spaces and signs such as > and is kept as written. A call has up to six
    // characters, and the number after the dash goes up to 15, so N0CALL-16 is refused.
    const auto parsed = parse_scene_file(
        "aprs 144390000 source=N0CALL-9 every=3 start=0.5 level=0.4 info=!4903.50N/07201.75W>088/036 hi\n"
        "aprs 144390000 source=K1ABC every=0 start=2 info=>on the air\n"
        "aprs 144390000 source=TOOLONGCALL info=x\n"
        "aprs 144390000 source=N0CALL-16 info=x\n"
        "aprs 144390000 every=1 info=x\n"
        "aprs 144390000 source=N0CALL\n");
    ASSERT_EQ(parsed.scene.aprs.size(), 2u);
    // The source is split at the dash into the call and its number; without a dash the number is
    // 0, as the second line shows.
    EXPECT_EQ(parsed.scene.aprs[0],
              (SceneAprs{144'390'000.0, "N0CALL", 9, 3.0, 0.5, 0.4f, "!4903.50N/07201.75W>088/036 hi"}));
    EXPECT_EQ(parsed.scene.aprs[1].ssid, 0u);
    EXPECT_EQ(parsed.scene.aprs[1].every, 0.0);
    EXPECT_EQ(parsed.scene.aprs[1].start, 2.0);
    const char* reasons[] = {"up to six", "up to six", "0 or 2 to 3600", "needs its info"};
    ASSERT_EQ(parsed.notes.size(), std::size(reasons));
    for (std::size_t k = 0; k < parsed.notes.size(); ++k)
        EXPECT_NE(parsed.notes[k].find(reasons[k]), std::string::npos) << parsed.notes[k];

    // The first heard at 0.5 and 3.5 s, the second once, through the listener's receive chain.
    const auto scene = build_scene(parsed.scene);
    AprsReceiver receiver;
    std::vector<std::string> sources;
    std::vector<std::uint8_t> block;
    for (double t = 0.0; t < 4.5; t += 32'768 / 1'152'000.0) {
        // The stick is tuned 250 kHz below the channel, and the receiver is given no frequency, so
        // the offset is part of what it expects.
        scene->render_iq(block, 32'768, 144'140'000.0, 1'152'000.0, t);
        for (const auto& report : parse_aprs_frames(receiver.process(block))) sources.push_back(report.source);
    }
    // The order follows the times 0.5, 2 and 3.5 s. A period of 0 sends the packet once, so K1ABC
    // appears a single time, and the first station's next packet would come at 6.5 s, after the
    // run.
    EXPECT_EQ(sources, (std::vector<std::string>{"N0CALL-9", "K1ABC", "N0CALL-9"}));
}

}  // namespace
}  // namespace bw::testkit
