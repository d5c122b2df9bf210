#include "src/weather/weather.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "testkit/fake_clock.h"
#include "testkit/win32/standins.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

constexpr const char* one_alert =
    R"({"type": "FeatureCollection", "features": [{"properties": {"event": "Tornado Warning", "status": "Actual"}}]})";

// The poller with the program's fetch, run_curl, and the stand-in curl.exe where the system's is
// looked for, on the fake clock.
class PollerThroughCurl : public ::testing::Test {
protected:
    // The poller sleeps on the fake clock, so a stop request alone would not wake it. The loop
    // keeps advancing until ended_ is set, since one advance may come before the poller has begun
    // its next wait.
    ~PollerThroughCurl() override {
        if (!thread_.joinable()) return;
        thread_.request_stop();
        while (!ended_) {
            clock_->advance(std::chrono::seconds(1'000'000'001));
            std::this_thread::sleep_for(5ms);
        }
    }
    void start() {
        auto [sender, receiver] = make_channel<WeatherAlertsUpdate>();
        receiver_ = std::move(receiver);
        WeatherPoller poller{place_, std::move(sender), WakeSender(notice_), 60,
                             [](const CurlRequest& request) { return run_curl(request); }};
        thread_ = std::jthread([this, poller = std::move(poller)](std::stop_token stop) mutable {
            weather_alert_poller(std::move(poller), stop);
            ended_ = true;
        });
        settle();
    }
    // A fatal assertion in a helper leaves the helper alone, so after a failed wait the calling
    // test still runs on.
    void settle() { ASSERT_TRUE(clock_->wait_settled(1)); }
    std::vector<WeatherAlertsUpdate> poll() {
        clock_->advance(60s);
        settle();
        return sent();
    }
    std::vector<WeatherAlertsUpdate> sent() {
        std::vector<WeatherAlertsUpdate> out;
        while (auto r = receiver_.try_receive()) out.push_back(std::move(*r));
        return out;
    }
    // The address of the place's poll, answered with `action` (a line of the stand-in's answers).
    void answer(const std::string& action) {
        // The temporary stream truncates the file and closes at the end of this statement, so an
        // earlier answer is gone before the new one is written.
        std::ofstream(standins_.web / "answers.txt", std::ios::binary | std::ios::trunc);
        standins_.answer(url_, action);
    }
    void serve(const std::string& body, bool sized = true) {
        std::ofstream(standins_.web / "answers.txt", std::ios::binary | std::ios::trunc);
        standins_.serve(url_, "alerts.json", body, sized);
    }

    using Updates = std::vector<WeatherAlertsUpdate>;
    testkit::StandIns standins_;
    testkit::ScopedFakeClock clock_;
    std::shared_ptr<SharedHomePoint> place_ = std::make_shared<SharedHomePoint>(HomeLocation{38.8951, -77.0364});
    // The point carries three decimals: 38.8951 and -77.0364 become 38.895 and -77.036. The poller
    // has to ask for exactly this text or no answer matches.
    std::string url_ = std::string(BW_WEATHER_ALERTS_BASE) + "/alerts/active?point=38.895,-77.036";
    std::shared_ptr<CountingNotice> notice_ = std::make_shared<CountingNotice>();
    Receiver<WeatherAlertsUpdate> receiver_;
    std::atomic<bool> ended_{false};
    // Declared last so that it is destroyed, and joined, first, while the clock, channel and flag
    // its thread uses still exist.
    std::jthread thread_;
};

TEST_F(PollerThroughCurl, TheSystemsCurlIsRunWithTheExactArgumentsAndItsAnswerRead) {
    serve(one_alert);
    start();
    EXPECT_EQ(sent(), (Updates{{WeatherAlertsUpdate::Alerts{{WeatherAlert{"Tornado Warning"}}, true}}}));
    EXPECT_EQ(notice_->count(), 1u);
    const auto runs = standins_.curl_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{
                           "-s", "-f", "-L", "-m", "20", "--max-filesize", "4194304", "-H",
                           std::string("User-Agent: (Brindlewick's SDR, ") + BW_MAKER_DOMAIN + ")", "-H",
                           "Accept: application/geo+json", "--proto", "=https", "--proto-redir", "=https", url_}));
}

// Unreachable is sent at the fifth failure in a row: start() makes the first and the four poll()
// calls the rest. The fifth cannot start curl.exe, so four runs are recorded.
TEST_F(PollerThroughCurl, EachWayOfFailingIsOneFailedPoll) {
    answer("error 503");
    start();
    EXPECT_EQ(sent(), Updates{}) << "an HTTP error";
    answer("timeout");
    EXPECT_EQ(poll(), Updates{}) << "out of time";
    serve(std::string(weather_answer_limit + 1, ' '));
    EXPECT_EQ(poll(), Updates{}) << "a sized body over the limit";
    serve(std::string(weather_answer_limit + 1, ' '), false);
    EXPECT_EQ(poll(), Updates{}) << "an unsized body over the limit";
    serve(one_alert);
    std::filesystem::rename(standins_.root / "System32" / "curl.exe", standins_.root / "curl.exe");
    EXPECT_EQ(poll(), Updates{{WeatherAlertsUpdate::Unreachable{}}}) << "no curl.exe: the fifth failure";
    EXPECT_EQ(standins_.curl_runs().size(), 4u);
    std::filesystem::rename(standins_.root / "curl.exe", standins_.root / "System32" / "curl.exe");
    // Back comes before the alerts of the same poll, and the flag is still true because no earlier
    // poll had succeeded.
    EXPECT_EQ(poll(), (Updates{{WeatherAlertsUpdate::Back{}},
                               {WeatherAlertsUpdate::Alerts{{WeatherAlert{"Tornado Warning"}}, true}}}));
}

TEST_F(PollerThroughCurl, AnHttpAddressFromARedirectionIsNotFollowed) {
    answer("redirect http://api.weather.test/alerts.json");
    start();
    EXPECT_EQ(sent(), Updates{});
    answer("redirect " + url_ + "&again");
    standins_.serve(url_ + "&again", "alerts.json", one_alert);
    EXPECT_EQ(poll(), (Updates{{WeatherAlertsUpdate::Alerts{{WeatherAlert{"Tornado Warning"}}, true}}}));
}

}  // namespace
}  // namespace bw
