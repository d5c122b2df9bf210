/*
 * Tests the path of a weather alert from the web request to the messages of the poller thread. The
 * reader's result has two forms that must stay apart: no value means the answer is refused, an
 * empty list means a good answer without alerts. The poller counts the first as a failed poll and
 * keeps the events it has reported; the second is a success. The thread tests queue scripted
 * answers, start the poller, move a fake clock and wait for the thread to sleep again before they
 * look at its messages.
 */
#include "src/weather/weather.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "testkit/fake_clock.h"
#include "testkit/temp_folder.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

// An answer of the service with one feature per (event, status) pair.
std::string answer(std::initializer_list<std::pair<const char*, const char*>> features) {
    // The event and status go in without escaping, so a test can pass JSON escapes or raw bytes
    // through to the reader. A quote inside them would end the JSON string.
    std::string text = "{\"type\": \"FeatureCollection\", \"features\": [";
    bool first = true;
    for (const auto& [event, status] : features) {
        if (!first) text += ", ";
        first = false;
        text += std::string("{\"type\": \"Feature\", \"properties\": {\"event\": \"") + event + "\", \"status\": \"" +
                status + "\", \"severity\": \"Severe\"}}";
    }
    return text + "], \"title\": \"Current watches, warnings, and advisories\"}";
}

// The lists are compared whole, so both the order and the number of alerts count.
std::vector<WeatherAlert> alerts(std::initializer_list<const char*> events) {
    std::vector<WeatherAlert> out;
    for (const char* e : events) out.push_back(WeatherAlert{e});
    return out;
}

TEST(WeatherEvery, ThePauseBetweenPolls) {
    struct Case {
        const char* name;
        // Tells a variable that isn't set from one set to empty text; both give 60.
        std::optional<std::string_view> value;
        std::uint64_t seconds;
    };
    // Text that isn't a whole number, with at most a plus sign before it, gives 60. The largest
    // 64-bit value is taken as it is, and one more falls back to 60 instead of wrapping round to
    // 0. Zero is a valid value and isn't replaced by the default.
    const Case cases[] = {
        {"not set", std::nullopt, 60},
        {"empty", "", 60},
        {"a letter", "3O", 60},
        {"a minus sign", "-30", 60},
        {"a blank before", " 30", 60},
        {"a blank after", "30 ", 60},
        {"a plus sign alone", "+", 60},
        {"21 digits", "100000000000000000000", 60},
        {"just past 64 bits", "18446744073709551616", 60},
        {"the largest", "18446744073709551615", 18446744073709551615ull},
        {"plus thirty", "+30", 30},
        {"thirty", "30", 30},
        {"two", "2", 2},
        {"zero", "0", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(weather_pause_seconds(c.value), c.seconds) << c.name;
}

TEST(WeatherRequest, TheAddressHeadersAndLimits) {
    const CurlRequest request = weather_alerts_request(38.8951, -77.0364);
    // The place is rounded to three decimals: 38.8951 becomes 38.895 and -77.0364 becomes -77.036.
    EXPECT_EQ(request.url, std::string(BW_WEATHER_ALERTS_BASE) + "/alerts/active?point=38.895,-77.036");
    EXPECT_EQ(request.seconds, 20u);
    // 4 × 1024 × 1024 is the 4194304 given to --max-filesize below.
    EXPECT_EQ(request.largest_body, 4u * 1024 * 1024);
    const std::string agent = std::string("User-Agent: (Brindlewick's SDR, ") + BW_MAKER_DOMAIN + ")";
    // The whole list is compared, so the order of the arguments counts too. -f makes curl fail on
    // an HTTP error instead of handing over the error page. -L follows redirects, and the two
    // --proto options hold both the first request and the redirects to https.
    EXPECT_EQ(curl_arguments(request),
              (std::vector<std::string>{"-s", "-f", "-L", "-m", "20", "--max-filesize", "4194304", "-H", agent, "-H",
                                        "Accept: application/geo+json", "--proto", "=https", "--proto-redir", "=https",
                                        request.url}));
    // The arguments above allow only https, so curl would refuse a base address with another
    // scheme.
    EXPECT_EQ(std::string(BW_WEATHER_ALERTS_BASE).rfind("https://", 0), 0u);
    EXPECT_TRUE(weather_alerts_url(-33.8688, 151.2093).ends_with("?point=-33.869,151.209"));
    // Whole degrees are padded to three decimals, and a tiny negative value keeps its sign when it
    // rounds to zero.
    EXPECT_TRUE(weather_alerts_url(45, -0.0004).ends_with("?point=45.000,-0.000"));
}

TEST(WeatherAnswer, TheCasesOfAnAnswer) {
    struct Case {
        const char* name;
        std::string text;
        // No value means the whole answer is refused; an empty list means it was read and holds no
        // alert.
        std::optional<std::vector<WeatherAlert>> alerts;
    };
    // Long enough to show that an event name is not cut short.
    const std::string long_event(100'000, 'W');
    // Faults inside one feature cost only that feature: a missing or wrongly typed event or status
    // is passed over and the rest are kept. Faults in the JSON itself, or a features member that
    // is no array, refuse the whole answer. Surrounding blanks are trimmed, Unicode ones too, but
    // the status must then be exactly "Actual", so "actual" doesn't count. Escaped control
    // characters are legal JSON: the bell inside the name stays and the newline at its end is
    // trimmed. A raw one is not legal and refuses the answer.
    const Case cases[] = {
        {"two alerts in order", answer({{"Tornado Warning", "Actual"}, {"Flood Watch", "Actual"}}),
         alerts({"Tornado Warning", "Flood Watch"})},
        {"an empty features array", answer({}), alerts({})},
        {"the same event twice", answer({{"Flood Watch", "Actual"}, {"Flood Watch", "Actual"}}),
         alerts({"Flood Watch"})},
        {"another status",
         answer({{"Tornado Warning", "Test"}, {"Flood Watch", "Exercise"}, {"Heat Advisory", "actual"}}), alerts({})},
        {"a blank event", answer({{"   ", "Actual"}, {"", "Actual"}}), alerts({})},
        {"blanks around the event", answer({{"  Tornado Warning \\t", "Actual"}}), alerts({"Tornado Warning"})},
        {"Unicode blanks around the event", answer({{"\xC2\xA0Tornado Warning\xE2\x80\x83", "Actual"}}),
         alerts({"Tornado Warning"})},
        {"blanks around the status", answer({{"Flood Watch", " Actual "}}), alerts({"Flood Watch"})},
        {"no status", R"({"features": [{"properties": {"event": "Flood Watch"}}]})", alerts({})},
        {"no event", R"({"features": [{"properties": {"status": "Actual"}}]})", alerts({})},
        {"an event that is a number", R"({"features": [{"properties": {"event": 7, "status": "Actual"}}]})",
         alerts({})},
        {"an event that is an array",
         R"({"features": [{"properties": {"event": ["Tornado Warning"], "status": "Actual"}}]})", alerts({})},
        {"a status that is an object", R"({"features": [{"properties": {"event": "A", "status": {"x": 1}}}]})",
         alerts({})},
        {"an element that is no object, and one without properties",
         R"({"features": [3, "x", null, {"id": 1}, {"properties": {"event": "Flood Watch", "status": "Actual"}}]})",
         alerts({"Flood Watch"})},
        {"properties that are no object", R"({"features": [{"properties": [1, 2]}, {"properties": "x"}]})", alerts({})},
        {"white space after the value", answer({{"Flood Watch", "Actual"}}) + " \r\n\t ", alerts({"Flood Watch"})},
        {"an event of 100,000 characters", answer({{long_event.c_str(), "Actual"}}), alerts({long_event.c_str()})},
        {"an event holding control characters", answer({{"Tornado\\u0007 Warning\\n", "Actual"}}),
         alerts({"Tornado\a Warning"})},
        {"a raw control character in a string", answer({{"Tornado\x01Warning", "Actual"}}), std::nullopt},
        {"features an object", R"({"features": {"properties": {"event": "A", "status": "Actual"}}})", std::nullopt},
        {"no features", R"({"type": "FeatureCollection"})", std::nullopt},
        {"features null", R"({"features": null})", std::nullopt},
        {"a top-level array", R"([{"features": []}])", std::nullopt},
        {"a top-level string", R"("features")", std::nullopt},
        {"something after the value", answer({}) + " x", std::nullopt},
        {"two values", answer({}) + answer({}), std::nullopt},
        {"a trailing comma", R"({"features": [],})", std::nullopt},
        {"single quotes", "{'features': []}", std::nullopt},
        {"a comment", "{\"features\": [] /* none */}", std::nullopt},
        {"an HTML error page", "<html><body>Error 503</body></html>", std::nullopt},
        {"empty", "", std::nullopt},
        {"only white space", "  \r\n", std::nullopt},
        {"a string never closed", R"({"features": ["abc)", std::nullopt},
        {"a bad escape", R"({"features": ["\q"]})", std::nullopt},
        {"a lone surrogate escape", R"({"features": [], "x": "\ud800"})", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_weather_alerts(c.text), c.alerts) << c.name;
}

// A member nested `levels` arrays deep inside the properties of an alert: the whole answer then
// nests four levels more (answer, features, the feature, its properties).
std::string nested_answer(std::size_t levels) {
    // Opens and closes the same number of brackets, so the text is valid JSON and depth is the
    // only reason to refuse it.
    return R"({"features": [{"properties": {"event": "Flood Watch", "status": "Actual", "x": )" +
           std::string(levels, '[') + std::string(levels, ']') + "}}]}";
}

TEST(WeatherAnswer, NestingDeeperThanSixtyFourLevelsIsRefused) {
    // 60 levels and the four around them make 64, the deepest that is read; 61 make 65.
    EXPECT_EQ(parse_weather_alerts(nested_answer(60)), alerts({"Flood Watch"}));
    EXPECT_FALSE(parse_weather_alerts(nested_answer(61)));
    // A reader that called itself for every bracket could run out of stack on such input. These
    // texts must come back as refused instead.
    EXPECT_FALSE(parse_weather_alerts(std::string(5'000, '[') + std::string(5'000, ']')));
    EXPECT_FALSE(parse_weather_alerts(std::string(100'000, '{')));
    EXPECT_FALSE(parse_weather_alerts("{\"features\": [" + std::string(3'000, '[')));
    // Brackets inside strings, escaped quotes among them, don't count.
    const std::string in_strings =
        R"({"features": [{"properties": {"event": "Flood Watch", "status": "Actual", "x": ")" + std::string(200, '[') +
        R"(\"[[[[", "y": "\\"}}]})";
    // The string holds 200 brackets, far past the limit, yet the answer is read. The value of y is
    // one escaped backslash, so the quote after it does close the string. Taking that quote as
    // escaped would hide the end of the string.
    EXPECT_EQ(parse_weather_alerts(in_strings), alerts({"Flood Watch"}));
}

TEST(WeatherAnswer, ACutAnswerNeverReadsAsOne) {
    const std::string whole = answer({{"Tornado Warning", "Actual"}, {"Flood Watch", "Actual"}});
    ASSERT_TRUE(parse_weather_alerts(whole));
    // Tries every length from nothing to all but the last byte. That last byte closes the outer
    // object, so no shorter piece is complete. If a cut answer were read as a good one, alerts
    // past the cut would seem to have ended.
    for (std::size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(parse_weather_alerts(std::string_view(whole).substr(0, n))) << "cut at " << n;
}

TEST(WeatherAnswer, BytesOfEveryValueNeverCrashTheReader) {
    // Each byte value in turn put in every place of a small answer.
    const std::string whole = answer({{"Flood Watch", "Actual"}});
    // The step of 7 takes 37 values from 0 to 252, among them control characters, an opening
    // bracket and bytes outside ASCII. The results are ignored, because some changes, such as
    // another letter in the event, leave the answer valid.
    for (int b = 0; b < 256; b += 7)
        for (std::size_t at = 0; at < whole.size(); ++at) {
            // Starts from a fresh copy each time, so exactly one place is changed.
            std::string text = whole;
            text[at] = static_cast<char>(b);
            (void)parse_weather_alerts(text);
        }
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    // The 1 replaces a value that is already set. The destructor removes the variable and doesn't
    // bring an earlier value back.
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) { ::setenv(name, value.c_str(), 1); }
    ~ScopedEnvironment() { ::unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* name_;
};

TEST(WeatherFile, TheFileIsReadAtEveryPollAndNothingIsFetched) {
    const auto folder = testkit::test_folder_path("weather-file");
    std::filesystem::create_directories(folder);
    const auto file = folder / "alerts.json";
    // Counts web requests. It must still be 0 at the end, after missing, good, changed and
    // unreadable files and an empty file name.
    int fetched = 0;
    const WeatherFetch fetch = [&](const CurlRequest&) -> std::optional<std::string> {
        ++fetched;
        return answer({});
    };
    {
        // The inner block ends the life of this setting before the next one is made.
        ScopedEnvironment env("WEATHER_FILE", file.string());
        EXPECT_FALSE(fetch_weather_alerts(1, 2, fetch)) << "no file";
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the next line reads it.
        std::ofstream(file, std::ios::binary) << answer({{"Flood Watch", "Actual"}});
        EXPECT_EQ(parse_weather_alerts(*fetch_weather_alerts(1, 2, fetch)), alerts({"Flood Watch"}));
        // The new content must show up in the next call, which it wouldn't if the first reading
        // were kept.
        std::ofstream(file, std::ios::binary) << answer({{"Tornado Warning", "Actual"}});
        EXPECT_EQ(parse_weather_alerts(*fetch_weather_alerts(1, 2, fetch)), alerts({"Tornado Warning"}));
        // The byte 0xFF never occurs in UTF-8. A file holding it is refused, while a web answer is
        // repaired, as the next test shows.
        std::ofstream(file, std::ios::binary) << "{\"features\": [\"\xFF\"]}";
        EXPECT_FALSE(fetch_weather_alerts(1, 2, fetch)) << "not UTF-8";
    }
    {
        ScopedEnvironment env("WEATHER_FILE", "");
        EXPECT_FALSE(fetch_weather_alerts(1, 2, fetch)) << "set to nothing still names no web request";
    }
    EXPECT_EQ(fetched, 0);
    std::filesystem::remove_all(folder);
}

TEST(WeatherFetching, TheWebAnswerIsMadeValidText) {
    // This needs WEATHER_FILE to be unset, because with it set the fetch function isn't called.
    const WeatherFetch bad_bytes = [](const CurlRequest&) -> std::optional<std::string> {
        return std::string(
            "{\"features\": [{\"properties\": {\"event\": \"Flood \xFF Watch\", \"status\": \"Actual\"}}]}");
    };
    const auto text = fetch_weather_alerts(1, 2, bad_bytes);
    ASSERT_TRUE(text);
    // The bad byte becomes U+FFFD, three bytes in UTF-8, so it costs one character of the name and
    // not the alert.
    EXPECT_EQ(parse_weather_alerts(*text), alerts({"Flood \xEF\xBF\xBD Watch"}));
    const WeatherFetch failing = [](const CurlRequest&) -> std::optional<std::string> { return std::nullopt; };
    EXPECT_FALSE(fetch_weather_alerts(1, 2, failing));
}

// The poller thread on the fake clock with a scripted fetch: each poll takes the next answer of
// the script (a failure once it runs out).
class Poller : public ::testing::Test {
protected:
    ~Poller() override {
        // A test that never called start has no thread to end.
        if (!thread_.joinable()) return;
        thread_.request_stop();
        // It may be past its look at the stop: move the time past its longest sleep until it has ended.
        while (!ended_) {
            // One step may not be enough, since the thread can begin another sleep after the clock
            // has moved. The loop therefore repeats until the thread reports its end.
            clock_->advance(std::chrono::seconds(1'000'000'001));
            // A real pause, which gives the thread time to run between the steps.
            std::this_thread::sleep_for(5ms);
        }
    }

    void start(std::uint64_t pause = 60) {
        pause_ = pause;
        auto [sender, receiver] = make_channel<WeatherAlertsUpdate>();
        receiver_ = std::move(receiver);
        // The function given here runs on the poller's thread while the test runs on its own, so
        // the mutex guards both the script and the list of requests.
        WeatherPoller poller{place_, std::move(sender), WakeSender(notice_), pause,
                             [this](const CurlRequest& request) -> std::optional<std::string> {
                                 std::lock_guard lock(mutex_);
                                 requests_.push_back(request);
                                 if (script_.empty()) return std::nullopt;
                                 auto next = std::move(script_.front());
                                 script_.pop_front();
                                 return next;
                             }};
        // The lambda is mutable because the poller is moved out of it again. std::jthread passes
        // its own stop token, the one the destructor signals.
        thread_ = std::jthread([this, poller = std::move(poller)](std::stop_token stop) mutable {
            weather_alert_poller(std::move(poller), stop);
            ended_ = true;
        });
        // Returns once the first poll is done and the thread sleeps, so a test can look at the
        // results straight after start.
        settle();
    }
    void script(std::optional<std::string> text) {
        std::lock_guard lock(mutex_);
        // An empty optional in the script stands for a failed fetch.
        script_.push_back(std::move(text));
    }
    // Waits until the poller sleeps again, having done what the time brought.
    void settle() { ASSERT_TRUE(clock_->wait_settled(1)); }
    // The pause passes: one more poll.
    std::vector<WeatherAlertsUpdate> poll() {
        // Moves the time by exactly one pause, so one poll falls due.
        clock_->advance(std::chrono::seconds(pause_));
        settle();
        return sent();
    }
    std::vector<WeatherAlertsUpdate> sent() {
        // Empties the channel, so each call gives only the messages since the last one.
        std::vector<WeatherAlertsUpdate> out;
        while (auto r = receiver_.try_receive()) out.push_back(std::move(*r));
        return out;
    }
    std::size_t fetches() {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }

    static WeatherAlertsUpdate unreachable() { return {WeatherAlertsUpdate::Unreachable{}}; }
    static WeatherAlertsUpdate back() { return {WeatherAlertsUpdate::Back{}}; }
    // The flag says whether the alerts come from the first successful poll.
    static WeatherAlertsUpdate found(std::initializer_list<const char*> events, bool first) {
        return {WeatherAlertsUpdate::Alerts{alerts(events), first}};
    }
    using Updates = std::vector<WeatherAlertsUpdate>;

    // Declared first, so the fake clock is there before the thread starts and goes only after the
    // thread has ended.
    testkit::ScopedFakeClock clock_;
    std::shared_ptr<SharedHomePoint> place_ = std::make_shared<SharedHomePoint>(HomeLocation{38.8951, -77.0364});
    // Shared with the poller, so a test can count its signals.
    std::shared_ptr<CountingNotice> notice_ = std::make_shared<CountingNotice>();
    Receiver<WeatherAlertsUpdate> receiver_;
    std::uint64_t pause_ = 60;
    std::mutex mutex_;
    std::deque<std::optional<std::string>> script_;
    std::vector<CurlRequest> requests_;
    // Set on the poller's thread and read in the destructor, hence atomic.
    std::atomic<bool> ended_{false};
    // Declared last, so it is destroyed and joined first, while the members its function uses
    // still exist.
    std::jthread thread_;
};

TEST_F(Poller, FiveFailuresSayUnreachableOnceAndTheNextSuccessSaysBackFirst) {
    // Seven failures run past the fifth, the one that is reported, to show that the sixth and
    // seventh add nothing.
    for (int i = 0; i < 7; ++i) script(std::nullopt);
    script(answer({{"Tornado Warning", "Actual"}}));
    start();
    EXPECT_EQ(fetches(), 1u) << "the first poll runs at once";
    EXPECT_EQ(sent(), Updates{});
    for (int failure = 2; failure <= 4; ++failure) EXPECT_EQ(poll(), Updates{}) << failure;
    // This is the fifth failure: one came at the start and three in the loop above.
    EXPECT_EQ(poll(), Updates{unreachable()});
    EXPECT_EQ(notice_->count(), 1u);
    EXPECT_EQ(poll(), Updates{}) << "the sixth";
    EXPECT_EQ(poll(), Updates{}) << "the seventh";
    // The flag is still true, because failed polls don't use up the first one.
    EXPECT_EQ(poll(), (Updates{back(), found({"Tornado Warning"}, true)}));
    EXPECT_EQ(notice_->count(), 3u) << "one signal after each message";
    EXPECT_EQ(fetches(), 8u);
}

TEST_F(Poller, FourFailuresThenASuccessSayNeither) {
    for (int i = 0; i < 4; ++i) script(std::nullopt);
    script(answer({}));
    // Had the success not reset the count, the first of these would be the fifth failure and would
    // be reported.
    for (int i = 0; i < 4; ++i) script(std::nullopt);
    start();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(poll(), Updates{});
    EXPECT_EQ(poll(), Updates{}) << "the success";
    EXPECT_EQ(poll(), Updates{}) << "the count starts again";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(poll(), Updates{});
    EXPECT_EQ(notice_->count(), 0u);
}

TEST_F(Poller, TheFirstPollFlagAndAlertsReportedOnce) {
    script(answer({}));
    script(answer({{"Flood Watch", "Actual"}}));
    script(answer({{"Flood Watch", "Actual"}, {"Tornado Warning", "Actual"}}));
    script(answer({{"Tornado Warning", "Actual"}}));
    script(answer({{"Tornado Warning", "Actual"}, {"Flood Watch", "Actual"}}));
    start();
    EXPECT_EQ(sent(), Updates{}) << "a first answer without alerts";
    // The empty first answer already used up the first-poll flag, so this alert counts as new.
    EXPECT_EQ(poll(), Updates{found({"Flood Watch"}, false)});
    // Flood Watch is still in the answer but was reported before, so only the new name is sent.
    EXPECT_EQ(poll(), Updates{found({"Tornado Warning"}, false)});
    EXPECT_EQ(poll(), Updates{}) << "one left";
    // The poller compares with the last good answer, and Flood Watch was missing from that one.
    EXPECT_EQ(poll(), Updates{found({"Flood Watch"}, false)}) << "it came back";
}

TEST_F(Poller, TwoAlertsOfTheFirstPollComeTogetherOnce) {
    const std::string two = answer({{"Tornado Warning", "Actual"}, {"Flood Watch", "Actual"}});
    script(two);
    script(two);
    start();
    EXPECT_EQ(sent(), Updates{found({"Tornado Warning", "Flood Watch"}, true)});
    EXPECT_EQ(poll(), Updates{});
}

TEST_F(Poller, HostileAnswersAreFailedPollsThatKeepTheEventsReported) {
    const std::string one = answer({{"Tornado Warning", "Actual"}});
    script(one);
    // Too deep, the wrong shape, cut in half, and not UTF-8. The last is first repaired to valid
    // text and then refused because it isn't JSON.
    for (const std::string& hostile : {std::string(100'000, '['), std::string(R"({"features": {}})"),
                                       one.substr(0, one.size() / 2), std::string("\xFF\xFE garbage")})
        script(hostile);
    script(one);
    script(answer({{"Tornado Warning", "Actual"}, {"Flood Watch", "Actual"}}));
    start();
    EXPECT_EQ(sent(), Updates{found({"Tornado Warning"}, true)});
    // Four failures stay one short of the five that are reported.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(poll(), Updates{}) << i;
    // If the failed polls had cleared the reported events, Tornado Warning would be sent a second
    // time here.
    EXPECT_EQ(poll(), Updates{}) << "nothing already reported";
    EXPECT_EQ(poll(), Updates{found({"Flood Watch"}, false)});
}

TEST_F(Poller, WithoutAPlaceNothingIsFetchedAndAPlaceSetLaterIsUsedWithinFiveSeconds) {
    place_->set(std::nullopt);
    script(answer({{"Flood Watch", "Actual"}}));
    // The pause is shorter than five seconds, so the wait seen below is the one used while no
    // place is set.
    start(2);
    clock_->advance(60s);
    settle();
    EXPECT_EQ(fetches(), 0u);
    place_->set(HomeLocation{40.4356, -79.9641});
    // The poller looks for a place every five seconds. One look fell at 60 s, so the next comes at
    // 65 s: at 64.999 s nothing is fetched yet, and one millisecond later it is.
    clock_->advance(4999ms);
    settle();
    EXPECT_EQ(fetches(), 0u);
    clock_->advance(1ms);
    settle();
    ASSERT_EQ(fetches(), 1u);
    EXPECT_TRUE(requests_[0].url.ends_with("?point=40.436,-79.964")) << requests_[0].url;
    // The looks without a place were no polls, so the flag is still true.
    EXPECT_EQ(sent(), Updates{found({"Flood Watch"}, true)});
    EXPECT_EQ(poll(), Updates{});
    EXPECT_EQ(fetches(), 2u) << "then every WEATHER_EVERY seconds";
}

TEST_F(Poller, AMessageNobodyReceivesIsDroppedAndTheLoopGoesOn) {
    script(answer({{"Flood Watch", "Actual"}}));
    script(answer({{"Tornado Warning", "Actual"}}));
    start();
    // Closed only after the first poll, so the second answer has a new alert to send and no one to
    // take it.
    receiver_.close();
    EXPECT_EQ(poll(), Updates{});
    // The second fetch shows that the failed send did not end the loop.
    EXPECT_EQ(fetches(), 2u);
}

TEST_F(Poller, AHugePauseIsSleptAndNotTakenForNothing) {
    script(answer({}));
    // The largest 64-bit number of seconds. Turned carelessly into a clock duration it could
    // overflow and become a short or negative sleep.
    start(18446744073709551615ull);
    clock_->advance(3'600s * 24 * 365);
    settle();
    // After a year on the fake clock only the first poll has run.
    EXPECT_EQ(fetches(), 1u);
}

}  // namespace
}  // namespace bw
