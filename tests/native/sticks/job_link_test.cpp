/*
 * Checks how a window talks to a job on another thread, which sentences it shows about the job,
 * and how it refills a list of rows. The listener test runs a real thread: events come in through
 * a link that also wakes the window, and stopping hands back a receiver that tells when the thread
 * has ended. The other two tests call plain functions and compare their results with fixed
 * answers, using a scripted desk for the news.
 */
#include "src/sticks/job_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testkit/stick_registry.h"
#include "testkit/temp_folder.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

struct Ping {
    int n = 0;
};

// Polls every 10 ms for about 5 seconds and returns as soon as the condition holds. The last look
// after the loop covers a change made during the final sleep.
bool soon(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

TEST(JobListener, TakesWhatWaitsAndStopsWithoutWaiting) {
    testkit::ScopedStickRegistry sticks(testkit::test_folder_path("joblink") / "radios.txt");
    auto notice = std::make_shared<CountingNotice>();
    JobListener<Ping> listener;
    EXPECT_FALSE(listener.running());
    EXPECT_TRUE(listener.take_waiting().empty());
    // With no job started there is no thread to wait for, so stop gives back nothing instead of a
    // receiver.
    EXPECT_EQ(listener.stop(Job::Ft8), std::nullopt);

    // Shared by the test and the job's thread, so it stays valid whichever of them ends last.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    listener.start(
        [stopped](Receiver<StopRequest> stop, JobEventLink<Ping> link) {
            for (int n = 1; n <= 3; ++n) send_job_event(link, Ping{n});
            // Runs until the window lets go of its stop sender.
            while (stop.receive_for(1h).status == ReceiveStatus::TimedOut) {
            }
            stopped->store(true);
        },
        WakeSender(notice));
    EXPECT_TRUE(listener.running());
    // One wake comes with each event. Waiting for the third means that the single take below can
    // expect all three.
    ASSERT_TRUE(soon([&] { return notice->count() == 3; }));
    const std::vector<Ping> taken = listener.take_waiting();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].n, 1);
    EXPECT_EQ(taken[2].n, 3);
    EXPECT_TRUE(listener.take_waiting().empty());

    std::optional<Receiver<JobJoined>> done = listener.stop(Job::Ft8);
    ASSERT_TRUE(done.has_value());
    EXPECT_FALSE(listener.running());
    EXPECT_FALSE(listener.has_events());
    // Stopping doesn't wait for the thread, so its end is awaited here. The message comes after
    // the job's function has returned, which is why the flag can be checked without polling.
    EXPECT_EQ(done->receive_for(3s).status, ReceiveStatus::Message);
    EXPECT_TRUE(stopped->load());
}

class ScriptedDesk final : public JobDesk {
public:
    // For planned, three values matter: none means no start is planned, an empty text means one is
    // planned but was already announced, and any other text is a sentence to show.
    std::optional<std::string> taken, planned;
    std::string reason = "Blue unplugged";
    std::optional<std::string> take_job_from_waiting() override { return taken; }
    std::optional<std::string> plan_job_start_text() override { return planned; }
    std::string job_blocked_reason() override { return reason; }
};

TEST(JobNews, TheSharedStatusWordsAndSentences) {
    ScriptedDesk desk;
    EXPECT_EQ(job_opened(desk), (JobNews{"listening", std::nullopt}));
    desk.taken = "Planes started on Blue.";
    EXPECT_EQ(job_opened(desk, "listening on 978 MHz for small planes"),
              (JobNews{"listening on 978 MHz for small planes", "Planes started on Blue."}));

    // With no start planned, the desk's reason is not used, although it is set here, and the
    // general words are shown instead.
    EXPECT_EQ(job_no_radio(desk),
              (JobNews{"radio not found", "Radio not found. Plug it in, and it starts by itself."}));
    desk.planned = "Blue isn't plugged in. Planes starts when it's back.";
    EXPECT_EQ(job_no_radio(desk), (JobNews{"Blue unplugged", "Blue isn't plugged in. Planes starts when it's back."}));
    // Still waiting: nothing new to say.
    desk.planned = "";
    EXPECT_EQ(job_no_radio(desk), (JobNews{"Blue unplugged", std::nullopt}));

    EXPECT_EQ(job_unplugged({"Blue unplugged. Planes stopped until it's back.", "Blue"}),
              (JobNews{"Blue unplugged", "Blue unplugged. Planes stopped until it's back."}));
    // The status is made from the stick's name, so it is there even without a sentence. An empty
    // sentence becomes none, so the window doesn't show a blank message.
    EXPECT_EQ(job_unplugged({"", "Blue"}), (JobNews{"Blue unplugged", std::nullopt}));

    EXPECT_EQ(job_start_planned(desk, std::nullopt), std::nullopt);
    desk.reason = "every stick is busy";
    EXPECT_EQ(job_start_planned(desk, "Every stick is busy. Planes starts when one is free."),
              (JobNews{"every stick is busy", "Every stick is busy. Planes starts when one is free."}));
}

// The plan holds whether to replace the rows and which row to select, where no value means leaving
// the selection alone. The two are decided separately: the same rows can still need a selection.
TEST(RowsRefill, RowsReplacedOnlyWhenChangedAndTheSelectionMovedOnlyWhenItMust) {
    using Rows = std::vector<std::string>;
    using Sel = std::optional<std::size_t>;
    struct Case {
        const char* name;
        Rows shown;
        Sel shown_selection;
        Rows rows;
        Sel chosen_row;
        RowsRefill refill;
    };
    // In the third row, b moves from row 1 to row 2, so the selection must follow it to 2. In the
    // last one, row 5 of a single row counts as gone and falls back to row 0, which is already
    // selected, so nothing is set.
    const Case cases[] = {
        {"nothing changed", {"a", "b"}, 1, {"a", "b"}, 1, {false, std::nullopt}},
        {"a text changed, the chosen item moved up", {"a", "b"}, 1, {"b", "c"}, 0, {true, Sel{0}}},
        {"one row more, the chosen item keeps its row", {"a", "b"}, 1, {"a", "x", "b"}, 2, {true, Sel{2}}},
        {"the chosen item is gone: the first row", {"a", "b"}, 1, {"a"}, std::nullopt, {true, Sel{0}}},
        {"the same rows, nothing chosen: the first row",
         {"a", "b"},
         std::nullopt,
         {"a", "b"},
         std::nullopt,
         {false, Sel{0}}},
        {"the list empties: no selection to set", {"a"}, 0, {}, std::nullopt, {true, std::nullopt}},
        {"an empty list stays empty", {}, std::nullopt, {}, std::nullopt, {false, std::nullopt}},
        {"a chosen row past the end counts as gone", {"a"}, 0, {"a"}, 5, {false, std::nullopt}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plan_rows_refill(c.shown, c.shown_selection, c.rows, c.chosen_row), c.refill) << c.name;
}

}  // namespace
}  // namespace bw
