#pragma once
// A decoder window's link to its listener thread, whatever the listener's events are, and what
// every decoder window makes of the listener's news about its stick.
//
// The thread side holds a `JobEventLink`: it sends each event on an unbounded channel and then
// signals the window's notice. The window side, `JobListener`, starts the thread with that link
// and a stop channel, takes every waiting event without blocking when the notice arrives, and
// stops the thread without waiting for it: it drops the stop sender and hands the thread to the
// stick layer's joiner, whose done message the caller passes on.
//
//     JobListener<SkyWatchEvent> listener;
//     listener.start([on_978](Receiver<StopRequest> stop, JobEventLink<SkyWatchEvent> link) {
//         skywatch_thread(std::move(stop), on_978, std::move(link));
//     }, notice);
//     for (SkyWatchEvent& e : listener.take_waiting()) ...
//     std::optional<Receiver<JobJoined>> done = listener.stop(Job::Planes);
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "src/base/channel.h"
#include "src/base/notice.h"
#include "src/sticks/sticks/claims.h"
#include "src/sticks/sticks/listener.h"

namespace bw {

// ---- The thread side ----

template <class Event>
struct JobEventLink {
    Sender<Event> events;
    WakeSender notice;
};

// Sends the event (dropped without a word when the window is gone), then signals the notice.
template <class Event>
void send_job_event(const JobEventLink<Event>& link, Event event) {
    (void)link.events.send(std::move(event));
    link.notice.signal();
}

// Hands a stopped listener's thread to the stick layer's joiner; its receiver gets one done message.
Receiver<JobJoined> spawn_job_join(Job job, std::thread worker);

// ---- The window side ----

template <class Event>
class JobListener {
public:
    using Body = std::function<void(Receiver<StopRequest>, JobEventLink<Event>)>;

    JobListener() = default;
    JobListener(JobListener&&) noexcept = default;
    JobListener& operator=(JobListener&&) noexcept = default;
    JobListener(const JobListener&) = delete;
    JobListener& operator=(const JobListener&) = delete;
    // A listener still running when its window's record goes is stopped and left to end by itself.
    ~JobListener() { abandon(); }

    bool running() const { return thread_.joinable(); }
    bool has_events() const { return events_.has_value(); }

    // Starts the thread with a new event channel and a new stop channel. The caller makes sure
    // none runs (a running one is abandoned first).
    void start(Body body, WakeSender notice) {
        abandon();
        auto [event_sender, event_receiver] = make_channel<Event>();
        auto [stop_sender, stop_receiver] = make_channel<StopRequest>();
        JobEventLink<Event> link{std::move(event_sender), std::move(notice)};
        thread_ = std::thread([body = std::move(body), stop = std::move(stop_receiver),
                               link = std::move(link)]() mutable { body(std::move(stop), std::move(link)); });
        stop_ = std::move(stop_sender);
        events_ = std::move(event_receiver);
    }

    // Every event waiting now, in the order sent; never waits.
    std::vector<Event> take_waiting() {
        std::vector<Event> taken;
        if (!events_) return taken;
        for (;;) {
            Received<Event> r = events_->try_receive();
            if (!r) break;
            taken.push_back(std::move(*r.value));
        }
        return taken;
    }

    // Stops the thread without waiting: the stop sender goes, which the thread takes as a stop at
    // its next check, and the thread goes to the joiner. The events not taken yet are dropped.
    // None when no thread ran.
    std::optional<Receiver<JobJoined>> stop(Job job) {
        stop_.reset();
        events_.reset();
        if (!thread_.joinable()) return std::nullopt;
        return spawn_job_join(job, std::move(thread_));
    }

    // The same, but the events sent before the thread ends stay to be taken: for a window that
    // still wants what its listener finished.
    std::optional<Receiver<JobJoined>> stop_keeping_events(Job job) {
        stop_.reset();
        if (!thread_.joinable()) return std::nullopt;
        return spawn_job_join(job, std::move(thread_));
    }

private:
    void abandon() {
        stop_.reset();
        events_.reset();
        if (thread_.joinable()) thread_.detach();
    }

    std::optional<Sender<StopRequest>> stop_;
    std::optional<Receiver<Event>> events_;
    std::thread thread_;
};

// ---- What the window makes of the listener's news ----

// The App's bookkeeping of one job's waiting, as a decoder window asks it.
class JobDesk {
public:
    virtual ~JobDesk() = default;
    virtual std::optional<std::string> take_job_from_waiting() = 0;
    virtual std::optional<std::string> plan_job_start_text() = 0;
    virtual std::string job_blocked_reason() = 0;
};

inline constexpr std::string_view listening_word = "listening";
inline constexpr std::string_view starting_word = "starting";
inline constexpr std::string_view radio_not_found_word = "radio not found";
inline constexpr std::string_view radio_not_found_text = "Radio not found. Plug it in, and it starts by itself.";

// The window's new status words and the sentence to speak, when there is one.
struct JobNews {
    std::string status_word;
    std::optional<std::string> sentence;
    bool operator==(const JobNews&) const = default;
};

// The listener has its stick: off the waiting lists (with "{} started on {}." when it waited for
// one stick), and the window's listening words.
JobNews job_opened(JobDesk& desk, std::string_view listening = listening_word);
// No stick could be had: "radio not found" with its sentence, or the reason it waits, its
// sentence said once.
JobNews job_no_radio(JobDesk& desk);
// The stick went away: "{} unplugged", with the listener's sentence unless it is empty.
JobNews job_unplugged(const listener::Unplugged& unplugged);
// The job's start was planned: none when it may start; else the reason it waits and the sentence.
std::optional<JobNews> job_start_planned(JobDesk& desk, std::optional<std::string> plan_sentence);

// ---- A list's rows kept across refills ----

// What a refill does to a list: whether its rows are replaced, and the selection to set when the
// selection must move (an empty inner value: no row selected).
struct RowsRefill {
    bool replace_rows = false;
    std::optional<std::optional<std::size_t>> select;
    bool operator==(const RowsRefill&) const = default;
};

// The rows are replaced only when their number or a text changed. The selection goes to
// `chosen_row` (the chosen item's new row) when there is one, else the first row, else none; it
// is set only when it differs from what the list shows after the refill.
RowsRefill plan_rows_refill(const std::vector<std::string>& shown, std::optional<std::size_t> shown_selection,
                            const std::vector<std::string>& rows, std::optional<std::size_t> chosen_row);
// The other way to keep a selection: at the same index while the new rows still reach it, else
// on the first row, none without rows.
RowsRefill plan_rows_refill_keeping_index(const std::vector<std::string>& shown,
                                          std::optional<std::size_t> shown_selection,
                                          const std::vector<std::string>& rows);

}  // namespace bw
