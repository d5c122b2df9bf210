/*
 * Turns decoded balloon frames into a newest-first list, log entries and sentences, with no window
 * of its own. add_balloon_frame is the way in: it settles which balloon a frame belongs to,
 * updates that balloon's track and hands log text to the caller's function. The other functions
 * turn the same list into rows, status texts and tray entries in list order, so a row number is
 * also an index into BalloonsState::balloons.
 */
#include "src/sensors/balloon_list.h"

#include <algorithm>
#include <cmath>

#include "src/base/text.h"

namespace bw {

namespace {

constexpr double row_log_every = 30.0;

std::string event_sentence(const BalloonTrackEvent& event, std::uint32_t frequency, const std::string& row) {
    switch (event.kind) {
        case BalloonTrackEvent::Kind::Found:
            return "Weather balloon heard on " + mhz_text(frequency) + " MHz: " + row;
        case BalloonTrackEvent::Kind::Passed:
            return "Balloon passed " + grouped_number_text(event.feet) + " feet: " + row;
        case BalloonTrackEvent::Kind::Burst:
            return "The balloon burst at " + grouped_number_text(event.feet) +
                   " feet! It's coming down on its parachute. " + row;
    }
    // Reached only by a kind outside the three cases, since each case returns its own sentence.
    return row;
}

}  // namespace

bool balloon_log_due(BalloonLogTimes& times, const std::string& name, double now, bool forced) {
    const auto entry = std::find_if(times.begin(), times.end(), [&](const auto& t) { return t.first == name; });
    // The gap is cut to whole seconds before the comparison: 29.9 becomes 29 and is refused, 30.0
    // passes. A refusal leaves the stored time alone, so the wait runs from the last written
    // entry.
    if (!forced && entry != times.end() && std::floor(now - entry->second) < row_log_every) return false;
    if (entry != times.end())
        entry->second = now;
    else
        times.emplace_back(name, now);
    return true;
}

void write_balloon_log(const std::filesystem::path& folder, const std::string& name, const std::string& text,
                       const std::pair<std::string, std::string>& stamp) {
    (void)save_text_file(folder, stamp.second + " " + name, stamp.first + ": " + text);
}

std::string balloon_listening_status(std::uint32_t frequency) {
    return "listening to a signal on " + mhz_text(frequency) + " MHz";
}

std::string balloons_status_text(std::size_t count, const std::string& status) {
    const std::string counted = count == 0   ? std::string("No balloons heard yet")
                                : count == 1 ? std::string("1 balloon")
                                             : std::to_string(count) + " balloons";
    return counted + ", " + status;
}

BalloonFrameNews add_balloon_frame(BalloonsState& state, const BalloonFrame& frame,
                                   const std::optional<HomeLocation>& home, bool speak, double now,
                                   const std::function<void(const std::string&, const std::string&)>& log) {
    BalloonFrameNews news;
    std::string name;
    if (frame.frame.serial) {
        name = *frame.frame.serial;
    } else {
        const auto on_frequency = std::find_if(state.balloons.begin(), state.balloons.end(),
                                               [&](const Balloon& b) { return b.frequency == frame.frequency; });
        // A frame without a serial, on a frequency no listed balloon has, is dropped here before
        // the status or the list changes.
        if (on_frequency == state.balloons.end()) return news;
        name = on_frequency->name;
    }
    news.matched = true;
    state.status = "following balloon " + name + " on " + mhz_text(frame.frequency) + " MHz";
    auto listed =
        std::find_if(state.balloons.begin(), state.balloons.end(), [&](const Balloon& b) { return b.name == name; });
    if (listed == state.balloons.end()) {
        // Inserting invalidates iterators into the vector, so listed is taken afresh from the
        // front.
        state.balloons.insert(state.balloons.begin(), Balloon(name, frame.frequency));
        listed = state.balloons.begin();
    }
    Balloon& balloon = *listed;
    // Kept current so that later frames without a serial find this balloon on the frequency it was
    // last heard on.
    balloon.frequency = frame.frequency;
    const std::vector<BalloonTrackEvent> events = update_balloon_track(balloon, frame.frame);
    // Built after the track update, so the row carries this frame's figures.
    const std::string row = balloon_row_text(balloon, home);
    for (const BalloonTrackEvent& event : events) {
        std::string sentence = event_sentence(event, frame.frequency, row);
        // Forced, so the check lets it through; the call still matters because it notes the time,
        // which holds back plain rows for the next 30 seconds.
        if (balloon_log_due(state.log_times, balloon.name, now, true)) log(balloon.name, sentence);
        if (speak) news.spoken.push_back(std::move(sentence));
    }
    // The time check stands last because passing it notes an entry as written; ahead of the
    // position test, a frame without a position would use up the 30 seconds with nothing logged.
    if (events.empty() && balloon.position && balloon_log_due(state.log_times, balloon.name, now, false))
        log(balloon.name, row);
    return news;
}

std::vector<std::string> collect_balloon_rows(const std::vector<Balloon>& balloons,
                                              const std::optional<HomeLocation>& home) {
    std::vector<std::string> rows;
    rows.reserve(balloons.size());
    for (const Balloon& b : balloons) rows.push_back(balloon_row_text(b, home));
    return rows;
}

std::optional<std::size_t> balloon_row_of(const std::vector<Balloon>& balloons,
                                          const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    for (std::size_t k = 0; k < balloons.size(); ++k)
        if (balloons[k].name == *name) return k;
    return std::nullopt;
}

std::vector<BalloonSummary> balloon_summaries(const std::vector<Balloon>& balloons,
                                              const std::optional<HomeLocation>& home) {
    std::vector<BalloonSummary> out;
    for (const Balloon& b : balloons) {
        BalloonSummary s{b.name, std::nullopt, balloon_distance_text(b, home)};
        if (b.height) s.feet = balloon_feet(*b.height);
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace bw
