#include <gtest/gtest.h>

#include <complex>
#include <vector>

#include "testkit/scene_file.h"

namespace bw::testkit {
namespace {

using Kind = SceneStation::Kind;

TEST(SceneFile, ReadsStationsSticksAndNoise) {
    const auto parsed = parse_scene_file(
        "# the test air\r\n"
        "sticks 2\r\n"
        "\r\n"
        "noise 0.02\r\n"
        "wfm 95100000 tone=1000 ps=BRINDLE rt=Test Artist - Test Song\r\n"
        "wfm 101700000 level=0.3 ps=BW FM tone=440\n"
        "nfm 146520000 tone=800\n"
        "am 760000\n");
    EXPECT_TRUE(parsed.notes.empty());
    EXPECT_EQ(parsed.scene.sticks, 2);
    EXPECT_FLOAT_EQ(parsed.scene.noise, 0.02f);
    const std::vector<SceneStation> expected = {
        {Kind::Wfm, 95'100'000.0, 1000.0, 0.5f, "BRINDLE", "Test Artist - Test Song"},
        {Kind::Wfm, 101'700'000.0, 440.0, 0.3f, "BW FM", ""},
        {Kind::Nfm, 146'520'000.0, 800.0, 0.5f, "", ""},
        {Kind::Am, 760'000.0, 1000.0, 0.5f, "", ""},
    };
    EXPECT_EQ(parsed.scene.stations, expected);
}

TEST(SceneFile, BadLinesAreSkippedWithANoteNamingTheLine) {
    struct Case {
        const char* line;
        const char* why;
    };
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
        {"tv 55250000", "unknown word"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto parsed = parse_scene_file(std::string("sticks 3\nwfm 88000000\n") + c.line + "\n");
        ASSERT_EQ(parsed.notes.size(), 1u);
        EXPECT_NE(parsed.notes[0].find("line 3 skipped"), std::string::npos) << parsed.notes[0];
        EXPECT_NE(parsed.notes[0].find(c.why), std::string::npos) << parsed.notes[0];
        EXPECT_NE(parsed.notes[0].find(c.line), std::string::npos) << parsed.notes[0];
        // The good lines around it still count.
        EXPECT_EQ(parsed.scene.sticks, 3);
        EXPECT_EQ(parsed.scene.stations.size(), 1u);
    }
}

TEST(SceneFile, AnEmptyFileIsOneStickHearingNoise) {
    const auto parsed = parse_scene_file("");
    EXPECT_TRUE(parsed.notes.empty());
    EXPECT_EQ(parsed.scene.sticks, 1);
    EXPECT_TRUE(parsed.scene.stations.empty());
}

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
    // Two carriers of amplitude 0.5 (FM keeps its power whatever it carries).
    EXPECT_NEAR(power(stations), 0.5, 0.01);
    for (auto v : stations) ASSERT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag()));
}

}  // namespace
}  // namespace bw::testkit
