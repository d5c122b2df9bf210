#pragma once
// A fake clock, simulated sticks and a stick registry of the test's own over them, with its
// radios.txt in the test's own folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "testkit/temp_folder.h"
#include "src/sticks/sticks.h"
#include "testkit/fake_clock.h"
#include "testkit/stick_registry.h"
#include "testkit/stick_sim.h"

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

}  // namespace bw
