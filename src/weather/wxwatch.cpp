/*
 * Runs one stick through two phases: a search that measures the seven channels in turn, then
 * listening, where the chosen channel's sound goes to the SAME decoder. The job runner drives
 * everything through the callbacks Watch hands it. Commands change only WxWatchState; before_block
 * compares that state with the phase in progress and starts whatever differs, so a command takes
 * effect at a block boundary. What the main window learns leaves through send_wxwatch_event. The
 * free functions hold the state transitions, and their flags decide which events are announced,
 * repeated or held back.
 */
#include "src/weather/wxwatch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "src/listening/demod.h"
#include "src/sticks/sticks/listing.h"
#include "src/sticks/sticks/registry.h"

namespace bw {

namespace {

using namespace std::chrono_literals;

namespace cmd = wxwatch_command;
namespace ev = wxwatch_event;

// The SAME receiver hears the narrow FM chain's sound at 48,000 samples a second.
constexpr float same_sound_rate = 48'000.0f;

// Keeps references to the receiver, state, link and probe. They are the parameters of
// wxwatch_thread, which outlive the Watch built inside it.
class Watch {
public:
    Watch(Receiver<WxWatchCommand>& commands, WxWatchState& state, const WxWatchEventLink& link,
          const WxWatchProbe& probe)
        : commands_(commands), state_(state), link_(link), probe_(probe) {}

    void run() {
        JobPlan plan(
            Job::WeatherWatch, wxwatch_setup, [this](StickNews news) { told(std::move(news)); },
            [this](JobRun& run) { return on_stick(run); });
        // take() compares each block's retune count with the run's, so the blocks must come from
        // the reader that stamps them.
        plan.reading = Reading::CountedReader;
        plan.commands = [this](Duration pause) { return wxwatch_step(commands_, state_, pause); };
        // Asking wxwatch_search_wait also changes the state: once the pause is over it marks a
        // quiet search as due, which before_block then starts on the opened stick.
        plan.gate = [this] {
            // No stick is held while waiting for the next search.
            if (wxwatch_search_wait(state_)) return TryGate::HoldOff;
            const std::uint32_t sticks = stick_count();
            // The radio's only stick is left to it while it is paused for a job.
            if (sticks >= 2 || (sticks == 1 && !stick_registry().radio_paused_for_job())) return TryGate::Try;
            return TryGate::NoStick;
        };
        // Paused is told here and not at the moment of the claim. If another stick opens first,
        // told() drops the pending pause, and the user hears neither Paused nor Resumed. A true
        // answer means the pause was told.
        plan.claim_news = [this] {
            if (!pending_pause_) return false;
            send(wxwatch_paused_event(state_, pending_pause_->first, std::move(pending_pause_->second)));
            pending_pause_.reset();
            return true;
        };
        plan.no_radio = [this] {
            if (auto waiting = wxwatch_waiting_once(state_)) send(std::move(*waiting));
        };
        run_job(plan);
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

    void send(WxWatchEvent event) { send_wxwatch_event(link_, std::move(event)); }

    // Opening a stick ends both a pause and a stretch of waiting. Resumed needs a known channel;
    // without one the pause is cleared silently and the coming search speaks for itself. The
    // paused flag must be read before it is cleared.
    void told(StickNews news) {
        if (std::holds_alternative<listener::Opened>(news)) {
            pending_pause_.reset();
            const auto channel = state_.current_channel();
            if (state_.paused && channel) send(ev::Resumed{*channel});
            state_.paused = false;
            state_.waiting_said = false;
        } else if (auto* say = std::get_if<listener::Say>(&news)) {
            send(ev::Say{std::move(*say)});
        } else if (auto* unplugged = std::get_if<listener::Unplugged>(&news)) {
            send(ev::Unplugged{std::move(*unplugged)});
        }
        // NoRadio never comes: Waiting is said in its place.
    }

    // Drops everything that belonged to the previous stick. A search cut off by losing its stick
    // starts over at the first channel, because search_state stays 0 or 1 until
    // pick_weather_channel ends the search.
    StickWork on_stick(JobRun& run) {
        stick_name_ = stick_registry().job_stick_name(Job::WeatherWatch).value_or("");
        stick_key_ = run.stick_key();
        to_drop_ = 0;
        search_.reset();
        listening_.reset();
        StickWork work = StickWork::on_blocks([this](const JobBlock& b, JobRun& r) { return take(b, r); });
        work.claimed = [this] {
            // A claim always gives the stick back, but a byte that names no job leaves no pause to
            // tell. The name is copied now because stick_name_ is overwritten when the next stick
            // opens.
            const std::uint8_t claim = stick_registry().job_using_stick(stick_key_);
            if (claim == no_job) return false;
            if (const auto by = job_from_byte(claim)) pending_pause_.emplace(*by, stick_name_);
            return true;
        };
        work.before_block = [this](JobRun& r) { return before_block(r); };
        const auto channel = state_.current_channel();
        work.tune_hz = channel ? wxwatch_tune_for(*channel) : wxwatch_parked_hz;
        return work;
    }

    // A search is started when one is due, or the channel listened to when it changed.
    Flow before_block(JobRun& run) {
        // search_state still says a search is due while one runs, so the check on search_ is what
        // stops a restart at every block. A running search is finished before the current channel
        // is looked at again.
        if (state_.search_state != 2 && !search_) start_search(run);
        if (search_) return Flow::Carry;
        const auto channel = state_.current_channel();
        // The outer loop searches (or waits to) before the next opening.
        if (!channel) return Flow::Reopen;
        // Catches a new fixed channel, a newly found one and the first block on a fresh stick. The
        // same frequency again leaves the decoder undisturbed.
        if (!listening_ || listening_->frequency != *channel) start_listening(run, *channel);
        return Flow::Carry;
    }

    // The order of the checks matters: blocks read before the last retune are skipped without
    // being counted, so the three dropped blocks are all ones read after it.
    Flow take(const JobBlock& b, JobRun& run) {
        if (probe_.block_taken) probe_.block_taken(b.waiting, b.dropped);
        // Read before the last retune.
        if (b.retune_count != run.retunes()) return Flow::Carry;
        if (to_drop_ > 0) {
            --to_drop_;
            // Each dropped block restarts the clock, so the 900 ms of measuring run from the last
            // dropped block and not from the retune.
            if (search_) search_->measuring_from = clock().steady_now();
            return Flow::Carry;
        }
        if (search_) return feed_search(b.iq, run) ? Flow::Carry : Flow::Reopen;
        if (listening_) listen(b.iq);
        return Flow::Carry;
    }

    void retune(JobRun& run, std::uint32_t channel) {
        run.retune(wxwatch_tune_for(channel));
        to_drop_ = wxwatch_blocks_dropped_after_retune;
    }

    // Only an announced search (state 1) sends Searching; a quiet one (state 0) starts unheard.
    // Listening is cleared because the search moves the stick: if it picked the same channel
    // again, before_block would otherwise see a matching frequency and never tune back.
    void start_search(JobRun& run) {
        if (state_.search_state == 1) send(ev::Searching{});
        listening_.reset();
        search_.emplace();
        search_->measuring_from = clock().steady_now();
        retune(run, weather_watch_channels[0]);
    }

    // False when the search ended without a channel: the stick goes back until the next one.
    bool feed_search(std::span<const std::uint8_t> block, JobRun& run) {
        Search& s = *search_;
        s.chain.process(block, frames_);
        frames_.clear();
        // Negative levels count as zero so that one bad block can't drag down the mean. Blocks of
        // -4 and 14 dB give 7, which reaches the limit of 6; unclamped they would give 5.
        s.figures.push_back(std::max(0.0f, s.chain.block_level()));
        if (clock().steady_now() - s.measuring_from < wxwatch_channel_time) return true;
        float sum = 0.0f;
        for (const float f : s.figures) sum += f;
        s.results.push_back({weather_watch_channels[s.index], sum / static_cast<float>(s.figures.size())});
        s.figures.clear();
        ++s.index;
        if (s.index < weather_watch_channels.size()) {
            // A fresh chain keeps the filter and level state of the last channel out of the next
            // one's figures.
            s.chain = Demodulator::create(Mode::Nfm);
            retune(run, weather_watch_channels[s.index]);
            return true;
        }
        // The results are moved out first because `s` refers into search_ and is dangling after
        // the reset.
        const std::vector<ChannelFigure> results = std::move(s.results);
        search_.reset();
        WxWatchEvent end = pick_weather_channel(state_, results);
        // Must be read before the event is moved into send.
        const bool found = std::holds_alternative<ev::ChannelFound>(end);
        send(std::move(end));
        return found;
    }

    // Replaces the chain and the SAME decoder together, so a header half heard on the old channel
    // is never continued with sound from the new one.
    void start_listening(JobRun& run, std::uint32_t channel) {
        listening_.emplace();
        listening_->frequency = channel;
        retune(run, channel);
        send(ev::ListeningOn{stick_name_, channel});
    }

    void listen(std::span<const std::uint8_t> block) {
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
    // Another job's claim on the stick given back, told as Paused when no other stick opens.
    std::optional<std::pair<Job, std::string>> pending_pause_;

    // Per open stick.
    std::string stick_name_, stick_key_;
    std::uint32_t to_drop_ = 0;
    std::optional<Search> search_;
    std::optional<Listening> listening_;
    // Scratch output shared by searching and listening; clearing it after each block keeps its
    // storage for the next.
    std::vector<StereoFrame> frames_;
};

}  // namespace

// Presence is given by the flags alone, so a frequency of 0 with its flag set still counts as a
// channel and suppresses the search.
WxWatchState wxwatch_start_state(bool fixed_present, std::uint32_t fixed, bool found_present, std::uint32_t found) {
    WxWatchState state;
    if (fixed_present) state.fixed = fixed;
    if (found_present) state.found = found;
    state.search_state = fixed_present || found_present ? 2 : 1;
    return state;
}

// The worker holds the command sender made here; when every sender is gone, the thread ends as it
// does on Stop. Its std::thread must be joined or detached before the worker is destroyed, or the
// program terminates.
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

// The event is queued before the signal so that a reader woken by the notice finds it there. A
// failed send is ignored.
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

// Commands apply in the order they were sent, so the last channel choice wins. Those queued behind
// a Stop are left unread.
bool take_wxwatch_commands(Receiver<WxWatchCommand>& commands, WxWatchState& state) {
    for (;;) {
        auto received = commands.try_receive();
        if (received.status == ReceiveStatus::Closed) return true;
        if (!received) return false;
        if (std::holds_alternative<cmd::Stop>(*received)) return true;
        if (std::holds_alternative<cmd::FindStrongest>(*received)) {
            // Clearing both channels leaves current_channel() empty, which makes the watch depend
            // on the search. State 1 makes that search an announced one.
            state.fixed.reset();
            state.found.reset();
            state.next_search.reset();
            state.search_state = 1;
        } else if (const auto* fixed = std::get_if<cmd::FixedChannel>(&*received)) {
            // State 2 cancels a search that was due but not started.
            state.fixed = fixed->frequency;
            state.next_search.reset();
            state.search_state = 2;
        }
    }
}

// Commands are applied at least once, even for a zero duration, and once more after the last
// sleep. A wait of 500 ms sleeps about 200, 200 and 100 ms.
bool wxwatch_step(Receiver<WxWatchCommand>& commands, WxWatchState& state, Duration duration) {
    const SteadyTime deadline = clock().steady_now() + duration;
    for (;;) {
        if (take_wxwatch_commands(commands, state)) return true;
        const SteadyTime now = clock().steady_now();
        if (now >= deadline) return false;
        clock().sleep_for(std::min<Duration>(deadline - now, wxwatch_longest_wait));
    }
}

StickSetup wxwatch_setup() {
    return StickSetup::by_hand(400 /* 40.0 dB */, wxwatch_parked_hz, wxwatch_sample_rate);
}

WxWatchEvent wxwatch_paused_event(WxWatchState& state, Job job, std::string stick_name) {
    state.paused = true;
    return ev::Paused{job, std::move(stick_name)};
}

// The flag is cleared in told() when a stick opens, so the next stretch without one is said again.
std::optional<WxWatchEvent> wxwatch_waiting_once(WxWatchState& state) {
    if (state.waiting_said) return std::nullopt;
    state.waiting_said = true;
    return ev::Waiting{};
}

WxWatchEvent pick_weather_channel(WxWatchState& state, std::span<const ChannelFigure> results) {
    // Kept before the state is overwritten, because it tells whether this search was an announced
    // one.
    const std::uint8_t began_as = state.search_state;
    state.search_state = 2;
    const ChannelFigure* best = nullptr;
    for (const ChannelFigure& r : results) {
        // Of equal figures the later (higher) channel wins.
        if (r.figure >= wxwatch_least_figure && (!best || r.figure >= best->figure)) best = &r;
    }
    if (best) {
        state.found = best->frequency;
        // An announced search that finds nothing leaves announce_pending set. If the quiet search
        // 600 s later finds a channel, began_as is 0 but the find is still announced. Further
        // quiet failures keep the flag.
        const bool announce = began_as == 1 || state.announce_pending;
        state.announce_pending = false;
        return ev::ChannelFound{best->frequency, announce};
    }
    const bool announce = began_as == 1;
    if (announce) state.announce_pending = true;
    state.next_search = clock().steady_now() + wxwatch_search_pause;
    return ev::NoChannel{announce};
}

// Waiting applies only with no channel and no search due. At the exact moment of next_search, or
// with none set, the wait is over.
bool wxwatch_search_wait(WxWatchState& state) {
    if (state.current_channel() || state.search_state != 2) return false;
    if (state.next_search && *state.next_search > clock().steady_now()) return true;
    state.search_state = 0;
    return false;
}

// 162,400,000 becomes 162,150,000. Anything below 250,000 gives 0, since the unsigned subtraction
// would wrap to a huge frequency.
std::uint32_t wxwatch_tune_for(std::uint32_t channel) {
    return channel >= wxwatch_offset_hz ? channel - wxwatch_offset_hz : 0;
}

}  // namespace bw
