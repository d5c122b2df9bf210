#pragma once
// Scripted answers of the stick tables and of the system's USB device list.
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/setup_devices.h"
#include "src/sticks/jobs.h"

namespace bw {

// The stick tables' answers, as a test sets them.
class ScriptedFacts final : public StickFacts {
public:
    std::map<Job, std::string> busy;                               // job -> busy sentence
    std::map<Job, std::pair<std::string, std::string>> unplugged;  // job -> (sentence, stick name)
    std::map<Job, bool> all_busy;
    std::map<Job, std::string> choice_key;
    std::map<Job, std::string> holding;  // job -> name of the stick it has open
    std::vector<Job> seen_active;

    std::optional<std::string> job_waits_busy_text(Job job, std::span<const Job> active) override {
        seen_active.assign(active.begin(), active.end());
        if (auto it = busy.find(job); it != busy.end()) return it->second;
        return std::nullopt;
    }
    std::optional<std::pair<std::string, std::string>> job_waits_unplugged_text(Job job) override {
        if (auto it = unplugged.find(job); it != unplugged.end()) return it->second;
        return std::nullopt;
    }
    bool every_stick_busy(Job job, std::span<const Job>) override { return all_busy[job]; }
    std::string every_stick_busy_text(Job) override { return "Every stick is busy. FT8 starts when one is free."; }
    std::optional<std::string> job_choice_key(Job job) override {
        if (auto it = choice_key.find(job); it != choice_key.end()) return it->second;
        return std::nullopt;
    }
    std::string stick_choice_name(std::string_view key) override { return "Stick of " + std::string(key); }
    std::optional<std::string> job_stick_name(Job job) override {
        if (auto it = holding.find(job); it != holding.end()) return it->second;
        return std::nullopt;
    }
    std::string job_started_text(Job, std::string_view name) override {
        return "Started on " + std::string(name) + ".";
    }
};

// The Setup API's device list, as a test writes it; in place for the life of the object.
class ScriptedDevices final : public SetupDevices {
public:
    explicit ScriptedDevices(std::vector<SetupDevice> devices) : devices_(std::move(devices)) {
        set_setup_devices(this);
    }
    ~ScriptedDevices() override { set_setup_devices(nullptr); }
    std::vector<SetupDevice> present_usb_devices() override { return devices_; }

private:
    std::vector<SetupDevice> devices_;
};

}  // namespace bw
