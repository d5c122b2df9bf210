/*
 * Holds one process-wide pair of replaceable functions, through which callers open plane logs and
 * write the session report. The pair starts out with the real writers; set_sky_files swaps both at
 * once, and sky_files gives whatever is installed. A plane log writer already handed out belongs
 * to its caller and isn't changed by a swap.
 */
#include "src/sky/sky_files.h"

#include <utility>

#include "src/sky/skysession/report.h"

namespace bw {

namespace {

// The plane logs of one listening run, in their files.
class PlaneLogFiles final : public PlaneLogWriter {
public:
    explicit PlaneLogFiles(const std::filesystem::path& folder) : logs_(folder) {}
    void write(std::span<const Plane* const> planes, double home_latitude, double home_longitude, double now,
               const ClockTexts& clock) override {
        write_plane_log(logs_, planes, home_latitude, home_longitude, now, clock);
    }
    void write_acars(const AcarsMessage& message, std::string_view plain_words, const ClockTexts& clock) override {
        write_acars_log(logs_, message, plain_words, clock);
    }
    void stopped_listening(double now, const ClockTexts& clock) override { finish_plane_logs(logs_, now, clock); }
    // The exchange hands over the stored failure and leaves none, so a second call gives nothing
    // until another failure is stored.
    std::optional<std::string> take_sentence() override { return std::exchange(logs_.first_failure, std::nullopt); }

private:
    PlaneLogs logs_;
};

SkyFiles& installed() {
    static SkyFiles files{
        [](const std::filesystem::path& folder) -> std::unique_ptr<PlaneLogWriter> {
            return std::make_unique<PlaneLogFiles>(folder);
        },
        [](SkySession& session, const std::filesystem::path& folder, double now, const ClockTexts& clock, bool ended) {
            return write_session_report(session, folder, now, clock, ended);
        },
    };
    return files;
}

}  // namespace

void set_sky_files(SkyFiles files) {
    installed() = std::move(files);
}

const SkyFiles& sky_files() {
    return installed();
}

}  // namespace bw
