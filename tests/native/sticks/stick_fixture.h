#pragma once
// A fake clock, simulated sticks and a radios.txt of the test's own, with every stick table
// emptied before and after each test.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "testkit/temp_folder.h"
#include "src/sticks/sticks.h"
#include "testkit/fake_clock.h"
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
        reset_stick_tables_for_tests();
        fresh_usb();
        dir = testkit::test_folder_path("sticks");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        use_radios_file_for_tests(dir / "radios.txt");
    }
    void TearDown() override {
        reset_stick_tables_for_tests();
        sim.reset();
        use_radios_file_for_tests({});
        std::filesystem::remove_all(dir);
    }

    // A new set of simulated sticks in place of the old one, every table emptied.
    void fresh_usb() {
        reset_stick_tables_for_tests();
        sim.reset();
        sim = std::make_unique<testkit::ScopedSimUsb>();
        usb = &**sim;
    }
    std::shared_ptr<testkit::SimStick> plug(std::string manufacturer, std::string product, std::string serial) {
        return usb->plug(stick_config(std::move(manufacturer), std::move(product), std::move(serial)));
    }
    // Saves one job's choice text as the Radios window would.
    void choose(Job job, std::optional<std::string> text) {
        RadioChoices r = load_radios();
        set_job_choice(r, job, std::move(text));
        save_radios(r);
    }
    std::string key_at(std::size_t i) { return list_sticks().at(i).key; }

    testkit::ScopedFakeClock clock;
    std::unique_ptr<testkit::ScopedSimUsb> sim;
    testkit::SimUsb* usb = nullptr;
    std::filesystem::path dir;
};

}  // namespace bw
