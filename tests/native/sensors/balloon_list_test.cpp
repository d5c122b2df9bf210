/*
 * Feeds made-up radiosonde frames into the balloon list and checks the rows, the spoken sentences,
 * the log entries and the status line that come out. A frame is built from a serial, a height and
 * a frequency, and the fixture passes it to add_balloon_frame with a time the test picks, so
 * nothing waits on a real clock. Within a test the fixture's state carries over from one frame to
 * the next, so the order of the calls and their times are part of what is tested. The last test
 * leaves the fixture out and checks the texts and summaries directly.
 */
#include "src/sensors/balloon_list.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testkit/sonde_signals.h"

namespace bw {
namespace {

constexpr double lat = 40.0, lon = -75.0;
const std::optional<HomeLocation> home = HomeLocation{40.5, -75.0};

// Without a height the frame gets neither position nor velocity. With one, both are converted to
// earth-centred coordinates, since that is how the frame holds them. A negative up makes the
// balloon fall.
BalloonFrame frame(std::optional<std::string> serial, std::optional<double> height, std::uint32_t hz = 403'500'000,
                   double up = 5.0) {
    BalloonFrame f;
    f.frequency = hz;
    f.frame.serial = std::move(serial);
    if (height) {
        const auto [x, y, z] = testkit::geodetic_to_ecef(lat, lon, *height);
        const auto [vx, vy, vz] = testkit::enu_to_ecef(lat, lon, 0.0, 0.0, up);
        f.frame.position = Rs41Vector{x, y, z};
        f.frame.velocity = Rs41Vector{vx, vy, vz};
    }
    return f;
}

struct Written {
    std::string name, text;
    bool operator==(const Written&) const = default;
};

class BalloonListTest : public ::testing::Test {
protected:
    // The callback stands in for the log file: entries collect in log in the order they were
    // written, whether or not speaking is on.
    BalloonFrameNews add(const BalloonFrame& f, double now, bool speak = true) {
        return add_balloon_frame(state, f, home, speak, now, [&](const std::string& name, const std::string& text) {
            log.push_back({name, text});
        });
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Balloon& b : state.balloons) out.push_back(b.name);
        return out;
    }

    BalloonsState state;
    std::vector<Written> log;
};

TEST_F(BalloonListTest, ANewSerialGoesOnTopAndItsFoundSentenceIsSpokenAndLogged) {
    EXPECT_TRUE(add(frame("S1111111", std::nullopt), 0.0).matched);  // no position: no event yet
    EXPECT_TRUE(log.empty());
    const auto news = add(frame("S2222222", 10'000.0), 1.0);
    EXPECT_EQ(names(), (std::vector<std::string>{"S2222222", "S1111111"}));
    const std::string row = balloon_row_text(state.balloons[0], home);
    ASSERT_EQ(news.spoken, std::vector<std::string>{"Weather balloon heard on 403.5 MHz: " + row});
    EXPECT_EQ(log, (std::vector<Written>{{"S2222222", news.spoken[0]}}));
    EXPECT_EQ(state.status, "following balloon S2222222 on 403.5 MHz");
    EXPECT_EQ(collect_balloon_rows(state.balloons, home)[0], row);
}

TEST_F(BalloonListTest, PassedAndBurstSentencesAreLoggedEvenWithSpeakingOff) {
    add(frame("S1234567", 9'000.0), 0.0, false);
    // 9,000 m is about 29,528 feet and 9,200 m about 30,184, so the 30,000 foot mark lies between
    // the two frames. They are one second apart, so the event gets its entry despite the thirty
    // second spacing of plain rows.
    const auto passed = add(frame("S1234567", 9'200.0), 1.0, false);
    EXPECT_TRUE(passed.spoken.empty());
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[1].text.starts_with("Balloon passed 30,000 feet: ")) << log[1].text;
    add(frame("S1234567", 33'000.0), 2.0, false);
    // The sentence gives the greatest height heard, 33,000 m or 108,268 feet, not the 32,000 m of
    // this falling frame. Speaking is on for this call alone.
    const auto burst = add(frame("S1234567", 32'000.0, 403'500'000, -20.0), 3.0);
    ASSERT_EQ(burst.spoken.size(), 1u);
    EXPECT_TRUE(
        burst.spoken[0].starts_with("The balloon burst at 108,268 feet! It's coming down on its parachute. S1234567, "))
        << burst.spoken[0];
    EXPECT_EQ(log.back().text, burst.spoken[0]);
}

TEST_F(BalloonListTest, AFrameWithoutASerialIsMatchedByFrequencyOrDropped) {
    add(frame("S1234567", 9'000.0, 402'000'000), 0.0);
    add(frame("S7654321", 9'000.0, 403'500'000), 0.0);
    // 402 MHz belongs to S1234567, which is in the second row because S7654321 was added after it.
    // The match updates that row where it stands.
    const auto matched = add(frame(std::nullopt, 9'500.0, 402'000'000), 40.0);
    EXPECT_TRUE(matched.matched);
    EXPECT_EQ(state.balloons[1].name, "S1234567");
    EXPECT_NEAR(state.balloons[1].height.value_or(0.0), 9'500.0, 0.01);
    EXPECT_EQ(state.status, "following balloon S1234567 on 402 MHz");
    const std::string status = state.status;
    const std::size_t logged = log.size();
    // Neither balloon sends on 404 MHz, so the frame must leave the list, the status and the log
    // untouched.
    const auto dropped = add(frame(std::nullopt, 9'500.0, 404'000'000), 41.0);
    EXPECT_FALSE(dropped.matched);
    EXPECT_EQ(state.balloons.size(), 2u);
    EXPECT_EQ(state.status, status);
    EXPECT_EQ(log.size(), logged);
}

TEST_F(BalloonListTest, ARowIsLoggedAtMostEveryThirtySeconds) {
    add(frame("S1234567", 9'000.0), 100.0);  // Found, forced
    add(frame("S1234567", 9'010.0), 110.0);
    add(frame("S1234567", 9'020.0), 129.9);
    EXPECT_EQ(log.size(), 1u);
    // Exactly thirty seconds after the entry at 100.0 is due, while 29.9 seconds was not.
    add(frame("S1234567", 9'030.0), 130.0);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].text, balloon_row_text(state.balloons[0], home));
    // A frame without a position still logs the row of a balloon placed before.
    add(frame("S1234567", std::nullopt), 200.0);
    EXPECT_EQ(log.size(), 3u);

    BalloonLogTimes times;
    EXPECT_TRUE(balloon_log_due(times, "A", 0.0, false));
    EXPECT_FALSE(balloon_log_due(times, "A", 29.5, false));
    EXPECT_TRUE(balloon_log_due(times, "B", 29.5, false));
    // A forced entry also moves the name's time, here to 10.0. That is why 39.0 is not due: 29
    // seconds have passed since then, though 39 since the first entry.
    EXPECT_TRUE(balloon_log_due(times, "A", 10.0, true));
    EXPECT_FALSE(balloon_log_due(times, "A", 39.0, false));
    EXPECT_EQ(times.size(), 2u);
}

TEST_F(BalloonListTest, TheSelectedBalloonIsFoundAgainByName) {
    add(frame("S1111111", 9'000.0), 0.0);
    add(frame("S2222222", 9'000.0), 0.0);
    // The name is kept rather than the row number, because a new balloon on top pushes this one
    // from row 1 to row 2.
    const std::optional<std::string> selected = state.balloons[1].name;  // S1111111
    add(frame("S3333333", 9'000.0), 0.0);
    EXPECT_EQ(balloon_row_of(state.balloons, selected), 2u);
    EXPECT_EQ(balloon_row_of(state.balloons, std::nullopt), std::nullopt);
    EXPECT_EQ(balloon_row_of(state.balloons, std::string("S9")), std::nullopt);
}

TEST(BalloonTexts, StatusLinesAndTheTraysSummary) {
    EXPECT_EQ(balloons_status_text(0, "starting"), "No balloons heard yet, starting");
    EXPECT_EQ(balloons_status_text(1, balloons_searching_status), "1 balloon, looking for balloons on 400 to 406 MHz");
    EXPECT_EQ(balloons_status_text(2, "following balloon S1234567 on 403.5 MHz"),
              "2 balloons, following balloon S1234567 on 403.5 MHz");
    EXPECT_EQ(balloon_listening_status(403'500'000), "listening to a signal on 403.5 MHz");

    BalloonsState state;
    const auto ignore = [](const std::string&, const std::string&) {};
    add_balloon_frame(state, frame("S1111111", std::nullopt), home, true, 0.0, ignore);
    // 3,048.1 m is about 10,000.3 feet, just over the round number, so the summary's whole feet
    // come to 10,000.
    add_balloon_frame(state, frame("S2222222", 3'048.1), home, true, 0.0, ignore);
    const auto with_home = balloon_summaries(state.balloons, home);
    ASSERT_EQ(with_home.size(), 2u);
    EXPECT_EQ(with_home[0].name, "S2222222");
    EXPECT_EQ(with_home[0].feet, 10'000);
    ASSERT_TRUE(with_home[0].distance);
    EXPECT_NE(with_home[0].distance->find("miles"), std::string::npos) << *with_home[0].distance;
    // A balloon never placed still has its summary, with neither height nor distance.
    EXPECT_EQ(with_home[1], (BalloonSummary{"S1111111", std::nullopt, std::nullopt}));
    EXPECT_FALSE(balloon_summaries(state.balloons, std::nullopt)[0].distance);
    EXPECT_TRUE(balloon_summaries({}, home).empty());
}

}  // namespace
}  // namespace bw
