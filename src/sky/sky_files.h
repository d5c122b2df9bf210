#pragma once
// The files the planes windows write: a log file for each plane heard, and the session's report.
// The writers are the plane logs' and the session report's own; tests put others in their place.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/base/result.h"
#include "src/base/text.h"
#include "src/sky/plane.h"
#include "src/sky/planelog.h"
#include "src/sky/skysession/session.h"

namespace bw {

// The plane log files of one listening run.
class PlaneLogWriter {
public:
    virtual ~PlaneLogWriter() = default;
    // Entries for the planes heard (closest first) and "Dropped off" for planes gone from the table.
    virtual void write(std::span<const Plane* const> planes, double home_latitude, double home_longitude, double now,
                       const ClockTexts& clock) = 0;
    // An ACARS message with its plain words into the log of its plane (a ping writes nothing).
    virtual void write_acars(const AcarsMessage& message, std::string_view plain_words, const ClockTexts& clock) = 0;
    // "Stopped listening" into the file of every plane whose log is open.
    virtual void stopped_listening(double now, const ClockTexts& clock) = 0;
    // The first failure to write a file ("A plane log couldn't be written: {}"), taken out once.
    virtual std::optional<std::string> take_sentence() = 0;
};

struct SkyFiles {
    // New plane logs in the folder, with no file open yet.
    std::function<std::unique_ptr<PlaneLogWriter>(const std::filesystem::path& folder)> open_plane_logs;
    // The session's report in the folder: its path, or the file system's error.
    std::function<Result<std::filesystem::path>(SkySession& session, const std::filesystem::path& folder, double now,
                                                const ClockTexts& clock, bool ended)>
        write_session_report;
};

void set_sky_files(SkyFiles files);
const SkyFiles& sky_files();

}  // namespace bw
