#pragma once
// What the Weather balloons window makes of its listener's news, without the window: the balloons
// heard, newest first, a frame matched to its balloon by serial or else by frequency, the found,
// passed and burst sentences, the per-balloon log with its 30-second rule for plain rows, the
// list rows with the selection kept by name, the status texts and the tray's summary entries.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/base/place.h"
#include "src/sensors/sonde/track.h"
#include "src/sensors/sondewatch.h"

namespace bw {

inline constexpr const char* balloons_folder_name = "Weather balloons";
inline constexpr const char* balloons_starting_status = "starting";
inline constexpr const char* balloons_searching_status = "looking for balloons on 400 to 406 MHz";
// clang-format off
inline constexpr const char* balloons_none_text = "No balloons heard yet. They go up twice a day, about an hour before noon and midnight UTC: around 6 AM and 6 PM Eastern in the winter, 7 AM and 7 PM in the summer.";
// clang-format on

// (balloon name, when its last entry was written, in seconds), at most one a name.
using BalloonLogTimes = std::vector<std::pair<std::string, double>>;

// Whether an entry for the balloon is written now: always when forced, else only when 30 whole
// seconds have passed since its last one. A written entry's time is noted.
bool balloon_log_due(BalloonLogTimes& times, const std::string& name, double now, bool forced);

// Appends "{time}: {text}" to "{date} {name}.txt" in `folder` (`stamp` as `time_stamp_text`
// gives it); a failure to write is ignored.
void write_balloon_log(const std::filesystem::path& folder, const std::string& name, const std::string& text,
                       const std::pair<std::string, std::string>& stamp);

// "listening to a signal on 403.5 MHz".
std::string balloon_listening_status(std::uint32_t frequency);
// "No balloons heard yet, starting", "1 balloon, ...", "2 balloons, following balloon S1234567 on 403.5 MHz".
std::string balloons_status_text(std::size_t count, const std::string& status);

struct BalloonsState {
    std::vector<Balloon> balloons;  // newest first
    BalloonLogTimes log_times;
    std::string status = balloons_starting_status;
};

// A frame's outcome: whether it named a balloon, and its sentences to speak.
struct BalloonFrameNews {
    bool matched = false;
    std::vector<std::string> spoken;
};

// Merges a frame: its serial names its balloon, else the first listed balloon on its frequency;
// none drops it. A new balloon goes to the top. Each event's sentence is logged (forced) and, when
// `speak`, spoken; a frame without an event but with a position logs the row (not forced).
// `log(name, text)` writes one entry.
BalloonFrameNews add_balloon_frame(BalloonsState& state, const BalloonFrame& frame,
                                   const std::optional<HomeLocation>& home, bool speak, double now,
                                   const std::function<void(const std::string&, const std::string&)>& log);

std::vector<std::string> collect_balloon_rows(const std::vector<Balloon>& balloons,
                                              const std::optional<HomeLocation>& home);
// The row of the balloon of that name; none when it isn't listed.
std::optional<std::size_t> balloon_row_of(const std::vector<Balloon>& balloons, const std::optional<std::string>& name);

// One balloon as the tray's tip tells it.
struct BalloonSummary {
    std::string name;
    std::optional<std::int64_t> feet;
    std::optional<std::string> distance;
    bool operator==(const BalloonSummary&) const = default;
};
std::vector<BalloonSummary> balloon_summaries(const std::vector<Balloon>& balloons,
                                              const std::optional<HomeLocation>& home);

}  // namespace bw
