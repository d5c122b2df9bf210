#include "src/weather/wxwatch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "src/listening/demod.h"
#include "src/sticks/sticks/listing.h"
#include "src/sticks/sticks/readers.h"
#include "src/sticks/sticks/registry.h"

namespace bw {

namespace {

using namespace std::chrono_literals;

namespace cmd = wxwatch_command;
namespace ev = wxwatch_event;

// The SAME receiver hears the narrow FM chain's sound at 48,000 samples a second.
constexpr float same_sound_rate = 48'000.0f;

// Why the watch let its stick go.
enum class Leave : std::uint8_t { Stop, Claimed, StartOver };

class Watch {
public:
    Watch(Receiver<WxWatchCommand>& commands, WxWatchState& state, const WxWatchEventLink& link,
          const WxWatchProbe& probe)
        : commands_(commands), state_(state), link_(link), probe_(probe) {}

    void run() {
        for (;;) {
            if (take_wxwatch_commands(commands_, state_)) return;
            if (wxwatch_search_wait(state_)) {
                if (wxwatch_step(commands_, state_, wxwatch_retry)) return;
                continue;
            }
            std::optional<OpenedStick> opened;
            const std::uint32_t sticks = stick_count();
            if (sticks >= 2 || (sticks == 1 && !stick_registry().radio_paused_for_job()))
                opened = open_job_stick(job_stick_, wxwatch_setup());
            if (!opened) {
                no_stick();
                if (wxwatch_step(commands_, state_, wxwatch_retry)) return;
                continue;
            }
            if (with_stick(std::move(*opened)) == Leave::Stop) return;
        }
    }

private:
    struct Search {
        std::size_t index = 0;
        std::vector<ChannelFigure> results;
        std::vector<float> figures;
        Demodulator chain = Demodulator::create(Mode::Nfm);
        SteadyTime measuring_from;
    };
    struct Listening {
        Demodulator chain = Demodulator::create(Mode::Nfm);
        SameDecoder same{same_sound_rate};
        std::uint32_t frequency = 0;
    };
    // A block taken from the reader: used, nothing to use this pass, or the reader has ended.
    struct Taken {
        std::optional<SampleBlock> block;
        bool reader_ended = false;
    };

    void send(WxWatchEvent event) { send_wxwatch_event(link_, std::move(event)); }

    void no_stick() {
        if (pending_pause_) {
            send(wxwatch_paused_event(state_, pending_pause_->first, std::move(pending_pause_->second)));
            pending_pause_.reset();
        } else if (auto notice = job_stick_.unplugged_notice()) {
            // An empty sentence: the loss was told already.
            if (!notice->first.empty()) send(ev::Unplugged{std::move(notice->first), std::move(notice->second)});
        } else if (auto waiting = wxwatch_waiting_once(state_)) {
            send(std::move(*waiting));
        }
    }

    Leave with_stick(OpenedStick opened) {
        pending_pause_.reset();
        const auto channel = state_.current_channel();
        if (state_.paused && channel) send(ev::Resumed{*channel});
        state_.paused = false;
        state_.waiting_said = false;
        if (opened.note) send(ev::Say{*opened.note});
        stick_name_ = stick_registry().job_stick_name(Job::WeatherWatch).value_or("");
        stick_key_ = job_stick_.stick_key();
        ChoiceWatch choices(Job::WeatherWatch);

        stop_ = std::make_shared<std::atomic<bool>>(false);
        tune_ = std::make_shared<std::atomic<std::uint32_t>>(channel ? wxwatch_tune_for(*channel) : wxwatch_parked_hz);
        epoch_ = std::make_shared<std::atomic<std::uint32_t>>(0);
        dropped_ = std::make_shared<std::atomic<std::uint64_t>>(0);
        to_drop_ = 0;
        auto [sender, receiver] = make_channel<CountedBlock>();
        const std::uint32_t open_number = opened.open_number;
        std::thread thread;
        try {
            thread =
                std::thread(wxwatch_read_samples, std::move(opened), std::move(sender), stop_, tune_, epoch_, dropped_);
        } catch (...) {
            std::fputs("failed to spawn thread\n", stderr);
            std::abort();
        }
        // Stopped in the safe order: stop flag, channel closed, reader joined (it powers the stick
        // down and closes it), and only then the stick released.
        RunningReader<CountedBlock> reader(std::move(receiver), stop_, std::move(thread), open_number);
        Leave why = listen_on(reader, choices);
        search_.reset();
        listening_.reset();
        reader.stop();
        if (why == Leave::Claimed && claimed_by_) pending_pause_.emplace(*claimed_by_, stick_name_);
        claimed_by_.reset();
        return why;
    }

    // The inner loop, one pass at a time.
    Leave listen_on(RunningReader<CountedBlock>& reader, ChoiceWatch& choices) {
        for (;;) {
            if (take_wxwatch_commands(commands_, state_)) return Leave::Stop;
            const std::uint8_t claim = stick_registry().job_using_stick(stick_key_);
            if (claim != no_job) {
                claimed_by_ = job_from_byte(claim);
                return Leave::Claimed;
            }
            if (choices.changed() || job_stick_.move_due()) return Leave::StartOver;
            if (state_.search_state != 2 && !search_) start_search();
            if (search_) {
                Taken taken = take_block(reader);
                if (taken.reader_ended) return Leave::StartOver;
                if (taken.block && !feed_search(*taken.block)) return Leave::StartOver;
                continue;
            }
            const auto channel = state_.current_channel();
            // The outer loop searches (or waits to) before the next opening.
            if (!channel) return Leave::StartOver;
            if (!listening_ || listening_->frequency != *channel) start_listening(*channel);
            Taken taken = take_block(reader);
            if (taken.reader_ended) return Leave::StartOver;
            if (taken.block) listen(*taken.block);
        }
    }

    void retune(std::uint32_t channel) {
        tune_->store(wxwatch_tune_for(channel));
        epoch_->fetch_add(1);
        to_drop_ = wxwatch_blocks_dropped_after_retune;
    }

    Taken take_block(RunningReader<CountedBlock>& reader) {
        Taken taken;
        auto received = reader.blocks().receive_for(wxwatch_longest_wait);
        if (received.status == ReceiveStatus::Closed) {
            // The reader ended after a failed read or retune.
            job_stick_.read_failed();
            taken.reader_ended = true;
            return taken;
        }
        if (!received) return taken;
        if (probe_.block_taken) probe_.block_taken(reader.blocks().pending(), dropped_->load());
        // Read before the last retune.
        if (received->retune_count != epoch_->load()) return taken;
        if (to_drop_ > 0) {
            --to_drop_;
            if (search_) search_->measuring_from = clock().steady_now();
            return taken;
        }
        taken.block = std::move(received->block);
        return taken;
    }

    void start_search() {
        if (state_.search_state == 1) send(ev::Searching{});
        listening_.reset();
        search_.emplace();
        search_->measuring_from = clock().steady_now();
        retune(weather_watch_channels[0]);
    }

    // False when the search ended without a channel: the stick goes back until the next one.
    bool feed_search(const SampleBlock& block) {
        Search& s = *search_;
        s.chain.process(block, frames_);
        frames_.clear();
        s.figures.push_back(std::max(0.0f, s.chain.block_level()));
        if (clock().steady_now() - s.measuring_from < wxwatch_channel_time) return true;
        float sum = 0.0f;
        for (const float f : s.figures) sum += f;
        s.results.push_back({weather_watch_channels[s.index], sum / static_cast<float>(s.figures.size())});
        s.figures.clear();
        ++s.index;
        if (s.index < weather_watch_channels.size()) {
            s.chain = Demodulator::create(Mode::Nfm);
            retune(weather_watch_channels[s.index]);
            return true;
        }
        const std::vector<ChannelFigure> results = std::move(s.results);
        search_.reset();
        WxWatchEvent end = pick_weather_channel(state_, results);
        const bool found = std::holds_alternative<ev::ChannelFound>(end);
        send(std::move(end));
        return found;
    }

    void start_listening(std::uint32_t channel) {
        listening_.emplace();
        listening_->frequency = channel;
        retune(channel);
        send(ev::ListeningOn{stick_name_, channel});
    }

    void listen(const SampleBlock& block) {
        Listening& l = *listening_;
        // The sound itself is neither played nor kept: only the SAME receiver hears it.
        l.chain.process(block, frames_);
        frames_.clear();
        for (SameEvent& e : l.same.process(l.chain.fm_audio())) send(ev::Same{std::move(e)});
    }

    Receiver<WxWatchCommand>& commands_;
    WxWatchState& state_;
    const WxWatchEventLink& link_;
    const WxWatchProbe& probe_;
    JobStick job_stick_{Job::WeatherWatch};
    std::optional<std::pair<Job, std::string>> pending_pause_;

    // Per open stick.
    std::string stick_name_, stick_key_;
    std::optional<Job> claimed_by_;
    StopFlag stop_;
    SharedFrequency tune_;
    RetuneCounter epoch_;
    DropCounter dropped_;
    std::uint32_t to_drop_ = 0;
    std::optional<Search> search_;
    std::optional<Listening> listening_;
    std::vector<StereoFrame> frames_;
};

}  // namespace

WxWatchState wxwatch_start_state(bool fixed_present, std::uint32_t fixed, bool found_present, std::uint32_t found) {
    WxWatchState state;
    if (fixed_present) state.fixed = fixed;
    if (found_present) state.found = found;
    state.search_state = fixed_present || found_present ? 2 : 1;
    return state;
}

WxWatchWorker start_wxwatch(bool fixed_present, std::uint32_t fixed, bool found_present, std::uint32_t found,
                            WxWatchEventLink link, WxWatchProbe probe) {
    auto [sender, receiver] = make_channel<WxWatchCommand>();
    WxWatchWorker worker;
    worker.commands = std::move(sender);
    try {
        worker.thread = std::thread(wxwatch_thread, std::move(receiver),
                                    wxwatch_start_state(fixed_present, fixed, found_present, found), std::move(link),
                                    std::move(probe));
    } catch (...) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
    return worker;
}

void send_wxwatch_event(const WxWatchEventLink& link, WxWatchEvent event) {
    (void)link.events.send(std::move(event));
    link.notice.signal();
}

void wxwatch_thread(Receiver<WxWatchCommand> commands, WxWatchState state, WxWatchEventLink link, WxWatchProbe probe) {
    try {
        Watch(commands, state, link, probe).run();
    } catch (...) {
        // Nothing may escape the thread; the reader has been stopped and the stick released.
    }
}

bool take_wxwatch_commands(Receiver<WxWatchCommand>& commands, WxWatchState& state) {
    for (;;) {
        auto received = commands.try_receive();
        if (received.status == ReceiveStatus::Closed) return true;
        if (!received) return false;
        if (std::holds_alternative<cmd::Stop>(*received)) return true;
        if (std::holds_alternative<cmd::FindStrongest>(*received)) {
            state.fixed.reset();
            state.found.reset();
            state.next_search.reset();
            state.search_state = 1;
        } else if (const auto* fixed = std::get_if<cmd::FixedChannel>(&*received)) {
            state.fixed = fixed->frequency;
            state.next_search.reset();
            state.search_state = 2;
        }
    }
}

bool wxwatch_step(Receiver<WxWatchCommand>& commands, WxWatchState& state, Duration duration) {
    const SteadyTime deadline = clock().steady_now() + duration;
    for (;;) {
        if (take_wxwatch_commands(commands, state)) return true;
        const SteadyTime now = clock().steady_now();
        if (now >= deadline) return false;
        clock().sleep_for(std::min<Duration>(deadline - now, wxwatch_longest_wait));
    }
}

std::int32_t wxwatch_gain(std::span<const std::int32_t> gains) {
    return nearest_gain(gains, 400);
}

StickSetup wxwatch_setup() {
    return StickSetup::by_hand(400, wxwatch_parked_hz, wxwatch_sample_rate);
}

WxWatchEvent wxwatch_paused_event(WxWatchState& state, Job job, std::string stick_name) {
    state.paused = true;
    return ev::Paused{job, std::move(stick_name)};
}

std::optional<WxWatchEvent> wxwatch_waiting_once(WxWatchState& state) {
    if (state.waiting_said) return std::nullopt;
    state.waiting_said = true;
    return ev::Waiting{};
}

WxWatchEvent pick_weather_channel(WxWatchState& state, std::span<const ChannelFigure> results) {
    const std::uint8_t began_as = state.search_state;
    state.search_state = 2;
    const ChannelFigure* best = nullptr;
    for (const ChannelFigure& r : results) {
        // Of equal figures the later (higher) channel wins.
        if (r.figure >= wxwatch_least_figure && (!best || r.figure >= best->figure)) best = &r;
    }
    if (best) {
        state.found = best->frequency;
        const bool announce = began_as == 1 || state.announce_pending;
        state.announce_pending = false;
        return ev::ChannelFound{best->frequency, announce};
    }
    const bool announce = began_as == 1;
    if (announce) state.announce_pending = true;
    state.next_search = clock().steady_now() + wxwatch_search_pause;
    return ev::NoChannel{announce};
}

bool wxwatch_search_wait(WxWatchState& state) {
    if (state.current_channel() || state.search_state != 2) return false;
    if (state.next_search && *state.next_search > clock().steady_now()) return true;
    state.search_state = 0;
    return false;
}

std::uint32_t wxwatch_tune_for(std::uint32_t channel) {
    return channel >= wxwatch_offset_hz ? channel - wxwatch_offset_hz : 0;
}

}  // namespace bw
