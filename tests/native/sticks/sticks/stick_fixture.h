#pragma once
// A fake clock, simulated sticks and a stick registry of the test's own over them, with its
// radios.txt in the test's own folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "src/sticks/sticks.h"
#include "src/sticks/sticks/listener.h"
#include "testkit/fake_clock.h"
#include "testkit/stick_registry.h"
#include "testkit/stick_sim.h"
#include "testkit/temp_folder.h"

namespace bw {

inline testkit::StickConfig stick_config(std::string manufacturer, std::string product, std::string serial) {
    testkit::StickConfig c;
    c.manufacturer = UsbString::present(std::move(manufacturer));
    c.product = UsbString::present(std::move(product));
    c.serial = UsbString::present(std::move(serial));
    return c;
}

// Waits in real time, at most `limit`, for a condition that another thread makes true. Only a
// guard against a hang: no test depends on how long it takes.
inline bool eventually(const std::function<bool()>& ready,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(10'000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// A stick's control transfers counted, and the one numbered `fail_at` (from 1) failing.
struct TransferFault {
    std::atomic<int> transfers{0};
    std::atomic<int> fail_at{-1};

    void attach(testkit::SimStick& stick) {
        stick.set_fault_hook([this](const testkit::SimTransfer& t) {
            if (t.kind != testkit::SimTransfer::Kind::ControlOut && t.kind != testkit::SimTransfer::Kind::ControlIn)
                return testkit::SimFault::none();
            return ++transfers == fail_at.load() ? testkit::SimFault::fail(UsbErrorKind::Other)
                                                 : testkit::SimFault::none();
        });
    }
};

// How many control transfers a job's open takes, and how many a listener's set-up after it
// (`set_up` opens and sets up, as a listener's stick opener does).
struct SetUpTransfers {
    int open = 0;
    int set_up = 0;
};
inline SetUpTransfers count_set_up_transfers(StickRegistry& sticks, TransferFault& fault, JobStick& job_stick,
                                             const std::function<std::optional<OpenedStick>(JobStick&)>& set_up) {
    SetUpTransfers n;
    // The first open reads what later opens keep.
    auto plain = job_stick.open();
    if (!plain) return n;
    sticks.give_back_stick(std::move(*plain));
    fault.transfers = 0;
    plain = job_stick.open();
    if (!plain) return n;
    n.open = fault.transfers;
    sticks.give_back_stick(std::move(*plain));
    fault.transfers = 0;
    auto whole = set_up(job_stick);
    if (!whole) return n;
    n.set_up = fault.transfers - n.open;
    sticks.give_back_stick(std::move(*whole));
    return n;
}

class StickTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testkit::test_folder_path("sticks");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        fresh_usb();
    }
    void TearDown() override {
        registry.reset();
        sim.reset();
        std::filesystem::remove_all(dir);
    }

    // A new set of simulated sticks in place of the old one, with a fresh registry.
    void fresh_usb() {
        fresh_registry();
        sim.reset();
        sim = std::make_unique<testkit::ScopedSimUsb>();
        usb = &**sim;
    }
    // A registry in place of the old one: nothing claimed, no strings cached, the same radios.txt.
    void fresh_registry() {
        registry.reset();
        registry.emplace(dir / "radios.txt");
        sticks = &**registry;
    }
    std::shared_ptr<testkit::SimStick> plug(std::string manufacturer, std::string product, std::string serial) {
        return usb->plug(stick_config(std::move(manufacturer), std::move(product), std::move(serial)));
    }
    // Saves one job's choice text as the Radios window would.
    void choose(Job job, std::optional<std::string> text) {
        RadioChoices r = sticks->load_radios();
        set_job_choice(r, job, std::move(text));
        sticks->save_radios(r);
    }
    std::string key_at(std::size_t i) { return sticks->list_sticks().at(i).key; }
    // Moves the clock on a step at a time, settling after each, until `until` holds or `span` has
    // passed; gives whether `until` held (true at the end of the span when there is none).
    bool run_clock(Duration span, const std::function<bool()>& until, Duration step,
                   const std::function<void()>& settle) {
        const SteadyTime end = clock->steady_now() + span;
        for (;;) {
            if (until && until()) return true;
            if (clock->steady_now() >= end) return !until;
            clock->advance(step);
            settle();
        }
    }
    // Waits until `waiters` threads have seen the clock's present time and wait on.
    bool waiting_at_current_time(int waiters = 1) {
        return eventually([&] { return clock->waiting_at_current_time() == waiters; });
    }

    testkit::ScopedFakeClock clock;
    std::filesystem::path dir;
    std::optional<testkit::ScopedStickRegistry> registry;
    StickRegistry* sticks = nullptr;
    std::unique_ptr<testkit::ScopedSimUsb> sim;
    testkit::SimUsb* usb = nullptr;
};

// One event a listener thread sent, with the time the test took it at; `Kind` names the event's
// alternatives in order.
template <class Kind, class Event>
struct LoggedEvent {
    SteadyTime at;
    Event event;
    Kind kind() const { return static_cast<Kind>(event.index()); }
};

template <class Kind, class Event>
int count_events(const std::vector<LoggedEvent<Kind, Event>>& log, Kind kind) {
    return static_cast<int>(
        std::count_if(log.begin(), log.end(), [&](const LoggedEvent<Kind, Event>& l) { return l.kind() == kind; }));
}

template <class Kind, class Event>
std::vector<Kind> event_kinds(const std::vector<LoggedEvent<Kind, Event>>& log) {
    std::vector<Kind> out;
    for (const auto& l : log) out.push_back(l.kind());
    return out;
}

// The sentences of the Say and Unplugged events, in order.
template <class Kind, class Event>
std::vector<std::string> spoken_sentences(const std::vector<LoggedEvent<Kind, Event>>& log) {
    std::vector<std::string> out;
    for (const auto& l : log) {
        if (auto* s = std::get_if<listener::Say>(&l.event)) out.push_back(s->text);
        if (auto* u = std::get_if<listener::Unplugged>(&l.event)) out.push_back(u->text);
    }
    return out;
}

}  // namespace bw
