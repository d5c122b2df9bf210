#pragma once
// What a decoder listener thread gets its stick through: the per-listener records that open the
// stick, notice that it must move or that its stick was unplugged, and give the sentences about
// it; the stop test some listeners poll; and the messages every listener sends its window.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "src/base/channel.h"
#include "src/base/clock.h"
#include "src/sticks/sticks/choices.h"
#include "src/sticks/sticks/claims.h"

namespace bw {

struct KeyAndName {
    std::string key;
    std::string name;
    bool operator==(const KeyAndName&) const = default;
};

// One listener's record of its stick: the one it has, the one it lost, the one it waits for.
class JobStick {
public:
    explicit JobStick(Job job);

    std::optional<OpenedStick> open();
    std::optional<std::pair<std::string, std::string>> unplugged_notice();
    void read_failed();
    bool move_due();
    std::string stick_key() const;
    void set_lost(std::string key, std::string name);
    void clear_lost();
    void confirm_lost(const std::optional<std::string>& opened_key);

    std::optional<KeyAndName> lost;
    bool unplug_announced = false;
    bool move_announced = false;
    std::optional<std::string> pending;
    bool pending_unplugged = false;
    std::optional<std::string> target;
    bool target_unplugged = false;
    std::optional<KeyAndName> current;
    std::optional<KeyAndName> failing;
    SteadyTime last_move_check;
    Job job;
};

std::optional<std::pair<std::string, std::string>> unplugged_stopped_text(JobStick& record, Job job);
std::optional<std::string> moved_or_back_text(JobStick& record, Job job, std::string_view key, std::string_view name);
std::string back_on_stick_text(Job job, std::string_view name, bool was_unplugged);

// Whether the user's choices moved a listener's job off the stick it has open.
class ChoiceWatch {
public:
    explicit ChoiceWatch(Job job);
    bool changed();

    StickChoice choice;
    std::optional<std::string> current;
    std::optional<std::string> target;
    SteadyTime last_check;
    std::uint32_t seen_generation = 0;
    Job job;
};

// The message a decoder's listener sends to its window.
namespace listener {
struct Started {
    std::uint32_t value = 0;
};
struct NoRadio {
    bool operator==(const NoRadio&) const = default;
};
// The stick is open and set up, for the listeners whose opening carries no value.
struct Opened {
    bool operator==(const Opened&) const = default;
};
template <class Item>
struct Results {
    std::vector<Item> items;
};
struct Say {
    std::string text;
    bool operator==(const Say&) const = default;
};
struct Extra {
    std::int32_t value = 0;
};
struct Unplugged {
    std::string text;  // may be empty
    std::string stick_name;
    bool operator==(const Unplugged&) const = default;
};
}  // namespace listener

template <class Item>
using ListenerEvent = std::variant<listener::Started, listener::NoRadio, listener::Results<Item>, listener::Say,
                                   listener::Extra, listener::Unplugged>;

// The gain of the tuner's list (tenths of a dB) nearest `wanted`, the earlier of two as near;
// `wanted` itself for an empty list.
std::int32_t nearest_gain(std::span<const std::int32_t> gains, std::int32_t wanted);

struct StopRequest {};
// A stop message waits, or nobody can send one any more; never blocks.
bool stop_requested(Receiver<StopRequest>& stop);

}  // namespace bw
