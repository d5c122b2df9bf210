#include "src/sticks/job_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "src/acars/acars/job.h"
#include "src/ham/aprswatch.h"
#include "src/ham/ft8watch.h"
#include "src/ham/sstv_listener.h"
#include "src/ham/wspr/listener.h"
#include "src/planes/skywatch.h"
#include "src/sensors/sensorwatch.h"
#include "src/sensors/sondewatch.h"
#include "src/sticks/sticks/sentences.h"
#include "src/weather/wxwatch.h"
#include "tests/native/sticks/sticks/stick_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

// What a job told its window, in the terms every job shares.
enum class Told : std::uint8_t { Opened, NoRadio, Say, Unplugged, Other };
struct Heard {
    Told what = Told::Other;
    std::string text;
};

template <class E>
Heard heard_of(E& e) {
    if constexpr (std::is_same_v<E, listener::Started> || std::is_same_v<E, listener::Opened>)
        return {Told::Opened, {}};
    else if constexpr (std::is_same_v<E, listener::NoRadio>)
        return {Told::NoRadio, {}};
    else if constexpr (std::is_same_v<E, listener::Say>)
        return {Told::Say, e.text};
    else if constexpr (std::is_same_v<E, listener::Unplugged>)
        return {Told::Unplugged, e.text};
    else
        return {Told::Other, {}};
}

// One job's thread as its window starts it, whatever its events are.
class RunningJob {
public:
    virtual ~RunningJob() = default;
    virtual void take(std::vector<Heard>& into) = 0;
    virtual void ask_stop() { stop.send(StopRequest{}); }
    Sender<StopRequest> stop;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
};

template <class Event>
class RunningJobOf final : public RunningJob {
public:
    using Body = std::function<void(Receiver<StopRequest>, JobEventLink<Event>)>;
    explicit RunningJobOf(Body body) {
        auto [stop_sender, stop_receiver] = make_channel<StopRequest>();
        auto [event_sender, event_receiver] = make_channel<Event>();
        stop = std::move(stop_sender);
        events_ = std::move(event_receiver);
        JobEventLink<Event> link{std::move(event_sender), WakeSender(std::make_shared<CountingNotice>())};
        thread = std::thread(
            [body = std::move(body), s = std::move(stop_receiver), l = std::move(link), done = ended]() mutable {
                body(std::move(s), std::move(l));
                *done = true;
            });
    }
    void take(std::vector<Heard>& into) override {
        for (auto e = events_.try_receive(); e; e = events_.try_receive())
            into.push_back(std::visit([](auto& v) { return heard_of(v); }, *e.value));
    }

private:
    Receiver<Event> events_;
};

// The weather watch takes its stop among its commands. Its Waiting is its word for no radio, and
// ListeningOn, which follows every opening, stands for its Opened.
class RunningWxWatch final : public RunningJob {
public:
    RunningWxWatch() {
        auto [command_sender, command_receiver] = make_channel<WxWatchCommand>();
        auto [event_sender, event_receiver] = make_channel<WxWatchEvent>();
        commands_ = std::move(command_sender);
        events_ = std::move(event_receiver);
        WxWatchEventLink link{std::move(event_sender), WakeSender(std::make_shared<CountingNotice>())};
        thread = std::thread([c = std::move(command_receiver), l = std::move(link), done = ended]() mutable {
            wxwatch_thread(std::move(c), wxwatch_start_state(true, 162'475'000, false, 0), std::move(l));
            *done = true;
        });
    }
    void take(std::vector<Heard>& into) override {
        for (auto e = events_.try_receive(); e; e = events_.try_receive()) {
            into.push_back(std::visit(
                [](auto& v) -> Heard {
                    using E = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<E, wxwatch_event::Waiting>)
                        return {Told::NoRadio, {}};
                    else if constexpr (std::is_same_v<E, wxwatch_event::ListeningOn>)
                        return {Told::Opened, {}};
                    else
                        return heard_of(v);
                },
                *e.value));
        }
    }
    void ask_stop() override { commands_.send(wxwatch_command::Stop{}); }

private:
    Sender<WxWatchCommand> commands_;
    Receiver<WxWatchEvent> events_;
};

template <class Event>
std::unique_ptr<RunningJob> start(typename RunningJobOf<Event>::Body body) {
    return std::make_unique<RunningJobOf<Event>>(std::move(body));
}

struct JobRow {
    const char* name;
    Job job;
    bool tells_opened;  // the balloon job says nothing when it opens
    // The threads that wait on the clock while it listens: 2 with a sample reader beside it.
    int threads_listening;
    // The longest it may take to see a stop while it listens: the wait for a block (200 ms) and
    // the block under way, or the balloon search's capture.
    Duration stop_within;
    std::function<std::unique_ptr<RunningJob>()> start;
    // How long after a stop asked for while it waits between tries it may go on: none for a wait
    // that ends at the stop, the rest of the 2 s for one slept out whole.
    Duration stop_while_waiting_after = 0ms;
    // False: its word for having no stick comes at the first failed try already, and only once
    // (the weather watch's Waiting), not at the second.
    bool no_radio_at_second_try = true;
};

void PrintTo(const JobRow& row, std::ostream* out) {
    *out << row.name;
}

const std::vector<JobRow>& job_rows() {
    static const std::vector<JobRow> rows{
        {"Planes", Job::Planes, true, 1, 70ms,
         [] {
             return start<SkyWatchEvent>(
                 [](Receiver<StopRequest> s, SkyEventLink l) { skywatch_thread(std::move(s), false, std::move(l)); });
         }},
        {"Acars", Job::Acars, true, 2, 200ms + 60ms, [] { return start<AcarsEvent>(acars_thread); }},
        {"Aprs", Job::Aprs, true, 2, 200ms + 30ms,
         [] {
             return start<AprsEvent>([](Receiver<StopRequest> s, AprsEventLink l) {
                 aprs_listener(aprs_frequency, std::nullopt, std::move(s), std::move(l));
             });
         }},
        {"Balloons", Job::Balloons, false, 1, 480ms, [] { return start<BalloonEvent>(balloon_thread); }},
        {"Ft8", Job::Ft8, true, 2, 200ms + 30ms,
         [] {
             return start<Ft8Event>(
                 [](Receiver<StopRequest> s, Ft8EventLink l) { ft8_listener(14'074'000, std::move(s), std::move(l)); });
         }},
        {"Sensors", Job::Sensors, true, 1, 135ms, [] { return start<SensorEvent>(sensorwatch_thread); }, 1500ms},
        {"Wspr", Job::Wspr, true, 2, 200ms + 30ms,
         [] {
             return start<WsprEvent>([](Receiver<StopRequest> s, WsprEventLink l) {
                 wspr_listener(14'095'600, std::move(s), std::move(l));
             });
         }},
        {"SpacePictures", Job::SpacePictures, true, 2, 200ms + 30ms,
         [] {
             return start<PictureEvent>([](Receiver<StopRequest> s, PictureEventLink l) {
                 iss_picture_listener(PictureListening{}, std::move(s), std::move(l));
             });
         }},
        // Its waits are steps of 200 ms on the clock, in which its commands are taken.
        {"WeatherWatch", Job::WeatherWatch, true, 2, 200ms + 30ms, [] { return std::make_unique<RunningWxWatch>(); },
         200ms, false},
    };
    return rows;
}

class JobRunnerTest : public StickTest, public ::testing::WithParamInterface<JobRow> {
protected:
    void TearDown() override {
        if (job && job->thread.joinable()) {
            job->ask_stop();
            clock->set_auto_advance(true);  // a read under way completes
            while (!*job->ended) {
                clock->advance(10ms);
                std::this_thread::sleep_for(1ms);
            }
            job->thread.join();
            clock->set_auto_advance(false);
        }
        job.reset();
        StickTest::TearDown();
    }

    const JobRow& row() const { return GetParam(); }

    void begin() {
        job = row().start();
        settle();
    }

    // Waits until every thread of the job has done what was due at the present time. A job that
    // joins its reader waits off the clock while the reader ends its read; a lone waiter that
    // stays so for a moment is taken for that, or for the job decoding a block.
    void settle() {
        const auto settled = [&] {
            if (job->ended->load()) return true;
            const int waiting = clock->waiting();
            if (waiting == 0 || clock->waiting_at_current_time() != waiting) return false;
            if (waiting >= row().threads_listening || !sticks->open_key_of_job(row().job)) return true;
            std::this_thread::sleep_for(30ms);
            return clock->waiting() == waiting && clock->waiting_at_current_time() == waiting;
        };
        ASSERT_TRUE(eventually(settled));
        job->take(log);
    }
    bool run(Duration span, const std::function<bool()>& until = {}, Duration step = 20ms) {
        return run_clock(span, until, step, [&] { settle(); });
    }
    bool is_open() { return sticks->open_key_of_job(row().job).has_value(); }
    std::optional<std::string> open_key() { return sticks->open_key_of_job(row().job); }

    int count(Told what) const {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const Heard& h) { return h.what == what; }));
    }
    std::vector<Told> stick_news() const {
        std::vector<Told> out;
        for (const Heard& h : log)
            if (h.what != Told::Other) out.push_back(h.what);
        return out;
    }
    std::string last_said() const {
        for (auto h = log.rbegin(); h != log.rend(); ++h)
            if (h->what == Told::Say || h->what == Told::Unplugged) return h->text;
        return {};
    }

    std::shared_ptr<testkit::SimStick> plug_paced(std::string product, std::string serial) {
        auto config = stick_config("Maker", std::move(product), std::move(serial));
        config.paced = true;
        return usb->plug(config);
    }

    std::unique_ptr<RunningJob> job;
    std::vector<Heard> log;
};

TEST_P(JobRunnerTest, NoRadioAtTheSecondFailedTryOnlyAndATryEvery2Seconds) {
    begin();
    if (row().no_radio_at_second_try) {
        EXPECT_TRUE(log.empty());  // the first failed try says nothing
        ASSERT_TRUE(run(1900ms));
        EXPECT_TRUE(log.empty());
        ASSERT_TRUE(run(100ms));
    } else {
        EXPECT_EQ(stick_news(), std::vector{Told::NoRadio});
        ASSERT_TRUE(run(2s));  // the second try says no more
    }
    EXPECT_EQ(stick_news(), std::vector{Told::NoRadio});
    // A stick plugged in between two tries is taken at the next, 2 s after the last.
    ASSERT_TRUE(run(1s));
    auto alpha = plug_paced("Alpha", "1");
    ASSERT_TRUE(run(900ms));
    EXPECT_FALSE(is_open());
    ASSERT_TRUE(run(200ms, [&] { return is_open(); }));
    EXPECT_EQ(count(Told::NoRadio), 1);
    if (row().tells_opened) {
        EXPECT_EQ(stick_news(), (std::vector{Told::NoRadio, Told::Opened}));
    }
}

TEST_P(JobRunnerTest, AnUnpluggedStickIsToldOnceThenTheJobIsBackOnIt) {
    auto alpha = plug_paced("Alpha", "1");
    begin();
    ASSERT_TRUE(is_open());
    if (row().tells_opened) {
        EXPECT_EQ(stick_news().at(0), Told::Opened);
    }
    ASSERT_TRUE(run(300ms));
    usb->unplug(*alpha);
    ASSERT_TRUE(run(3s, [&] { return count(Told::Unplugged) == 1; }));
    const std::string name(job_sentence_name(row().job));
    EXPECT_EQ(last_said(), "Maker Alpha unplugged. " + name + " stopped until it's back.");
    // The tries that follow say nothing, not even NoRadio.
    ASSERT_TRUE(run(4s));
    EXPECT_EQ(count(Told::Unplugged), 1);
    EXPECT_EQ(count(Told::NoRadio), 0);
    usb->plug_back(*alpha);
    ASSERT_TRUE(run(2100ms, [&] { return is_open(); }));
    ASSERT_TRUE(run(100ms));
    EXPECT_EQ(last_said(), "Maker Alpha plugged back in. " + name + " is back on it.");
}

TEST_P(JobRunnerTest, AFailedReadOnAStickStillThereReopensItWithoutAWord) {
    auto alpha = plug_paced("Alpha", "1");
    begin();
    ASSERT_TRUE(is_open());
    ASSERT_TRUE(run(300ms));
    // Its reads time out while it stays plugged in.
    alpha->set_stalled(true);
    ASSERT_TRUE(run(3s));
    alpha->set_stalled(false);
    ASSERT_TRUE(run(1s));
    EXPECT_TRUE(is_open());
    EXPECT_EQ(count(Told::Unplugged), 0);
    EXPECT_EQ(count(Told::NoRadio), 0);
    EXPECT_EQ(count(Told::Say), 0);
    if (row().tells_opened) {
        EXPECT_GE(count(Told::Opened), 2);
    }
}

TEST_P(JobRunnerTest, AChangedChoiceMovesTheJobToItsStick) {
    auto alpha = plug_paced("Alpha", "1");
    auto bravo = plug_paced("Bravo", "2");
    begin();
    ASSERT_TRUE(is_open());
    const std::string first = *open_key();
    const std::string other = first == key_at(0) ? key_at(1) : key_at(0);
    choose(row().job, "only " + other);
    ASSERT_TRUE(run(
        row().stop_within + 300ms, [&] { return open_key() == other; }, 5ms));
    ASSERT_TRUE(run(100ms));
    EXPECT_NE(last_said().find(" moved to "), std::string::npos) << last_said();
    EXPECT_EQ(count(Told::NoRadio), 0);
}

TEST_P(JobRunnerTest, AStickFreedAgainIsTakenBackWhenTheMoveIsDue) {
    auto alpha = plug_paced("Alpha", "1");
    auto bravo = plug_paced("Bravo", "2");
    const std::string wanted = key_at(0);
    choose(row().job, wanted);  // preferred, held by the radio for now
    auto radio = sticks->open_for_job(Job::Radio, wanted);
    ASSERT_TRUE(radio);
    begin();
    ASSERT_TRUE(is_open());
    EXPECT_NE(open_key(), wanted);
    ASSERT_TRUE(run(500ms));
    sticks->give_back_stick(std::move(*radio));
    ASSERT_TRUE(run(
        2s + row().stop_within + 300ms, [&] { return open_key() == wanted; }, 10ms));
    ASSERT_TRUE(run(100ms));
    EXPECT_EQ(last_said(), sticks->list_sticks().at(0).name + " is back, so " + std::string(job_phrase(row().job)) +
                               " is on it again.");
}

TEST_P(JobRunnerTest, AStopIsSeenWithinAWaitAndABlock) {
    auto alpha = plug_paced("Alpha", "1");
    begin();
    ASSERT_TRUE(is_open());
    ASSERT_TRUE(run(500ms));
    const SteadyTime asked = clock->steady_now();
    job->ask_stop();
    ASSERT_TRUE(run(
        row().stop_within + 100ms, [&] { return job->ended->load(); }, 5ms));
    EXPECT_LE(clock->steady_now() - asked, row().stop_within);
    job->thread.join();
    EXPECT_FALSE(is_open());
    EXPECT_FALSE(alpha->is_open());
}

TEST_P(JobRunnerTest, AStopWhileWaitingForAStickEndsItAtOnceOrWhenThePauseIsOver) {
    begin();
    ASSERT_TRUE(run(500ms));
    job->ask_stop();
    if (row().stop_while_waiting_after > 0ms) {
        ASSERT_TRUE(clock->wait_settled(1));
        EXPECT_FALSE(job->ended->load());
        clock->advance(row().stop_while_waiting_after);
    }
    ASSERT_TRUE(eventually([&] { return job->ended->load(); }));
    job->thread.join();
}

INSTANTIATE_TEST_SUITE_P(EveryJob, JobRunnerTest, ::testing::ValuesIn(job_rows()),
                         [](const ::testing::TestParamInfo<JobRow>& info) { return std::string(info.param.name); });

// ---- A reader's backlog ----------------------------------------------------------------------------

class JobBacklogTest : public StickTest {
protected:
    int bulk_reads() const {
        const auto log = stick->transfers();
        return static_cast<int>(std::count_if(log.begin(), log.end(), [](const testkit::SimTransfer& t) {
            return t.kind == testkit::SimTransfer::Kind::BulkIn;
        }));
    }
    std::shared_ptr<testkit::SimStick> stick;
};

// A decoder that falls behind its reader: blocks waiting beyond the plan's limit go before the
// next block is handed over, so the decoder catches up on what is newest.
TEST_F(JobBacklogTest, BlocksWaitingBeyondThePlansLimitGoBeforeTheNextBlock) {
    constexpr std::size_t limit = 4;
    struct Case {
        const char* name;
        std::size_t backlog_limit;
        bool trimmed;
    };
    const Case cases[] = {{"no limit", 0, false}, {"a limit of 4", limit, true}};
    stick = plug("Maker", "Alpha", "1");  // read as fast as it is asked
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::size_t> waiting_behind_second;
        bool first = true;
        JobPlan plan(
            Job::Acars, acars_setup, [](StickNews) {},
            [&](JobRun&) {
                return StickWork::on_blocks([&](const JobBlock& block, JobRun&) {
                    if (std::exchange(first, false)) {
                        // Slow: the reader reads well past the limit meanwhile.
                        const int reads = bulk_reads();
                        EXPECT_TRUE(eventually([&] { return bulk_reads() >= reads + static_cast<int>(limit) + 8; }));
                        return Flow::Carry;
                    }
                    waiting_behind_second = block.waiting;
                    return Flow::Stop;
                });
            });
        plan.reading = Reading::AcarsReader;
        plan.backlog_limit = c.backlog_limit;
        auto [stop_sender, stop] = make_channel<StopRequest>();
        run_job(plan, stop);
        ASSERT_TRUE(waiting_behind_second);
        if (c.trimmed)
            EXPECT_LE(*waiting_behind_second, limit);
        else
            EXPECT_GT(*waiting_behind_second, limit);
        EXPECT_EQ(sticks->open_key_of_job(Job::Acars), std::nullopt);
    }
}

}  // namespace
}  // namespace bw
