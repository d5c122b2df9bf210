#pragma once
// The weather watch, job 9: a background thread that keeps a stick on one of the seven weather
// radio channels and feeds its narrow FM sound to the SAME receiver, so that alert headers are
// heard while the main radio plays something else. It takes a stick only when one is free for it
// and gives it up when another job claims it. Unless the user fixed a channel it finds one
// itself: each channel is listened to for about a second and the strongest whose
// signal-to-noise figure reaches 6 dB is taken; when none does, it looks again 600 s later
// without holding a stick meanwhile. It never touches a window: it sends `WxWatchEvent`s to the
// main window and takes `WxWatchCommand`s from it.
//
// Its blocks come through the job runner's counted reader, each stamped with the retune count
// read before it (see `JobRun::retune`).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <variant>

#include "src/base/channel.h"
#include "src/base/clock.h"
#include "src/base/notice.h"
#include "src/sticks/job_runner.h"
#include "src/sticks/sticks/claims.h"
#include "src/sticks/sticks/listener.h"
#include "src/weather/same/receiver.h"

namespace bw {

// 162.400 to 162.550 MHz, in the order the search measures them.
inline constexpr std::array<std::uint32_t, 7> weather_watch_channels{162'400'000, 162'425'000, 162'450'000, 162'475'000,
                                                                     162'500'000, 162'525'000, 162'550'000};
inline constexpr std::uint32_t wxwatch_sample_rate = 1'152'000;
// Where an opened stick waits before it knows its channel: 250 kHz below the lowest channel's
// neighbourhood, inside the band the narrow FM chain looks at.
inline constexpr std::uint32_t wxwatch_parked_hz = 162'300'000;
// The narrow FM chain hears 250 kHz above the stick's centre.
inline constexpr std::uint32_t wxwatch_offset_hz = 250'000;
inline constexpr float wxwatch_least_figure = 6.0f;  // dB
inline constexpr auto wxwatch_search_pause = std::chrono::seconds(600);
inline constexpr auto wxwatch_channel_time = std::chrono::milliseconds(900);
// Every wait is at most this long, so a command or a claim is seen quickly.
inline constexpr auto wxwatch_longest_wait = std::chrono::milliseconds(200);
inline constexpr std::uint32_t wxwatch_blocks_dropped_after_retune = 3;

namespace wxwatch_command {
// Forget the fixed and the found channel and search again, with announcements.
struct FindStrongest {
    bool operator==(const FindStrongest&) const = default;
};
// Listen to this channel; the found channel is kept.
struct FixedChannel {
    std::uint32_t frequency = 0;
    bool operator==(const FixedChannel&) const = default;
};
struct Stop {
    bool operator==(const Stop&) const = default;
};
}  // namespace wxwatch_command

using WxWatchCommand =
    std::variant<wxwatch_command::FindStrongest, wxwatch_command::FixedChannel, wxwatch_command::Stop>;

namespace wxwatch_event {
// An announced channel search has begun.
struct Searching {
    bool operator==(const Searching&) const = default;
};
struct ChannelFound {
    std::uint32_t frequency = 0;
    bool announce = false;
    bool operator==(const ChannelFound&) const = default;
};
// The next search follows 600 s later.
struct NoChannel {
    bool announce = false;
    bool operator==(const NoChannel&) const = default;
};
struct ListeningOn {
    std::string stick_name;  // empty when the stick has no name to speak
    std::uint32_t frequency = 0;
    bool operator==(const ListeningOn&) const = default;
};
// No stick could be opened: once for each stretch without one.
struct Waiting {
    bool operator==(const Waiting&) const = default;
};
// That job claimed the watch's stick and no other could be opened.
struct Paused {
    Job job = Job::Radio;
    std::string stick_name;
    bool operator==(const Paused&) const = default;
};
// A stick again after Paused, on this channel.
struct Resumed {
    std::uint32_t frequency = 0;
    bool operator==(const Resumed&) const = default;
};
// The sentence that came with opening the stick.
using Say = listener::Say;
// The watch's stick was unplugged; `text` is the one sentence to speak.
using Unplugged = listener::Unplugged;
// One result of the SAME receiver, in the order it gave them.
struct Same {
    SameEvent event;
    bool operator==(const Same&) const = default;
};
}  // namespace wxwatch_event

using WxWatchEvent =
    std::variant<wxwatch_event::Searching, wxwatch_event::ChannelFound, wxwatch_event::NoChannel,
                 wxwatch_event::ListeningOn, wxwatch_event::Waiting, wxwatch_event::Paused, wxwatch_event::Resumed,
                 wxwatch_event::Say, wxwatch_event::Unplugged, wxwatch_event::Same>;

// What the thread knows of its channels and of what it has said.
struct WxWatchState {
    std::optional<std::uint32_t> fixed;  // the user's channel
    std::optional<std::uint32_t> found;  // the last search's
    std::optional<SteadyTime> next_search;
    bool announce_pending = false;  // an asked-for search found nothing: announce the next find
    bool paused = false;            // Paused sent, no stick opened since
    bool waiting_said = false;      // Waiting sent, no stick opened since
    // 0 a quiet search is due, 1 an announced one is due, 2 none is due.
    std::uint8_t search_state = 2;

    // The fixed channel, else the found one.
    std::optional<std::uint32_t> current_channel() const { return fixed ? fixed : found; }
};

// Fixed and found as the main window keeps them; a search with announcements is due when neither is.
WxWatchState wxwatch_start_state(bool fixed_present, std::uint32_t fixed, bool found_present, std::uint32_t found);

// The main window's end: its event channel and its weather-watch notice.
struct WxWatchEventLink {
    Sender<WxWatchEvent> events;
    WakeSender notice;
};

// What tests look at and slow down; the program leaves it empty. Called with every block the
// watch takes from its reader: how many blocks still wait and how many the reader has dropped.
struct WxWatchProbe {
    std::function<void(std::size_t waiting, std::uint64_t dropped)> block_taken;
};

// The running watch as the main window holds it.
struct WxWatchWorker {
    Sender<WxWatchCommand> commands;
    std::thread thread;
};

// Makes the command channel and starts the thread; a thread that can't be started stops the program.
WxWatchWorker start_wxwatch(bool fixed_present, std::uint32_t fixed, bool found_present, std::uint32_t found,
                            WxWatchEventLink link, WxWatchProbe probe = {});

// Sends the event, then signals the notice, whether or not the main window still listens.
void send_wxwatch_event(const WxWatchEventLink& link, WxWatchEvent event);

// The thread body; returns on Stop or when every command sender is gone. Catches everything.
void wxwatch_thread(Receiver<WxWatchCommand> commands, WxWatchState state, WxWatchEventLink link,
                    WxWatchProbe probe = {});

// Applies every waiting command without waiting; true when the thread must stop.
bool take_wxwatch_commands(Receiver<WxWatchCommand>& commands, WxWatchState& state);
// Waits `duration`, applying commands as they come, in steps of at most 200 ms; true to stop.
bool wxwatch_step(Receiver<WxWatchCommand>& commands, WxWatchState& state, Duration duration);

// Job 9's stick set-up: the listed gain nearest 40.0 dB by hand, bias tee off, buffer reset, parked at 162.3 MHz,
// 1,152,000 pairs a second.
StickSetup wxwatch_setup();

// Sets `paused` and builds the Paused event.
WxWatchEvent wxwatch_paused_event(WxWatchState& state, Job job, std::string stick_name);
// Waiting the first time since a stick was last opened; nothing afterwards.
std::optional<WxWatchEvent> wxwatch_waiting_once(WxWatchState& state);

// One measured channel of a search.
struct ChannelFigure {
    std::uint32_t frequency = 0;
    float figure = 0.0f;  // dB
};

// The event that ends a search, ChannelFound or NoChannel, with the state brought up to date.
WxWatchEvent pick_weather_channel(WxWatchState& state, std::span<const ChannelFigure> results);
// Whether the watch must go on waiting before it may search again; when the wait is over a quiet
// search becomes due.
bool wxwatch_search_wait(WxWatchState& state);

// The stick's centre for a channel: 250 kHz below it, kept within the 32-bit range.
std::uint32_t wxwatch_tune_for(std::uint32_t channel);

}  // namespace bw
