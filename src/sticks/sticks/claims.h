#pragma once
// What an open leaves behind: the stick a job got, under which number it is registered, and what
// became of the stick the job wanted. The claims themselves are the stick registry's.
#include <cstdint>
#include <optional>
#include <string>

#include "src/base/clock.h"
#include "src/sticks/sticks/choices.h"
#include "stickdriver/rtlsdr.h"

namespace bw {

std::optional<Job> job_from_byte(std::uint8_t value);

// What became of the stick a job wanted: 0-9 busy with that job, 10 free, 12 not plugged in.
struct StickState {
    std::uint8_t value = 10;

    static constexpr StickState busy_with(Job job) { return StickState{static_cast<std::uint8_t>(job)}; }
    static constexpr StickState free() { return StickState{10}; }
    static constexpr StickState not_plugged() { return StickState{12}; }
    bool is_free() const { return value == 10; }
    bool is_not_plugged() const { return value == 12; }
    std::optional<Job> holder() const { return job_from_byte(value); }
    bool operator==(const StickState&) const = default;
};

struct OpenedStick {
    std::string key;
    std::string name;
    std::string default_name;
    std::uint64_t index = 0;
    RtlSdr stick;
    std::optional<std::string> wanted_key;
    std::uint32_t open_number = 0;
    bool preferred_missed = false;
    bool moved = false;
    StickState state;
    std::optional<std::string> note;
};

// The done message of a joined job thread.
struct JobJoined {};

// None for a zero duration, else base + duration.
std::optional<SteadyTime> deadline_after(Duration duration, SteadyTime base);

}  // namespace bw
