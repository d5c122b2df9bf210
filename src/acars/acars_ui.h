#pragma once
// The ACARS messages window: the ACARS job's window. Opening it starts the job on a stick of its
// own and joins the planes-and-ACARS session; when the job's notice arrives it takes the job's
// events (it has no timer), puts each message into plain words, writes the plane logs, hands the
// message to the session, keeps the newest 500 in its list and speaks what the user asked to
// hear. Closing it stops the job and gives the stick back to the radio.
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "src/acars/acars/job.h"
#include "src/acars/acars_list.h"
#include "src/base/result.h"
#include "src/shell/main/job_window.h"
#include "src/shell/tray.h"
#include "src/sky/sky_files.h"

namespace bw {

class AcarsWindow final : public JobWindow {
public:
    // A record dropped with its job still running (the program closing) stops it as closing does.
    ~AcarsWindow() override { (void)job.stop(Job::Acars); }

    HWND list_label = nullptr, list = nullptr, details_label = nullptr, details = nullptr, speak_box = nullptr,
         pings_box = nullptr, logs_box = nullptr, status_label = nullptr, status_box = nullptr;
    gui::WakeNotice notice;
    AcarsJobHandle job;
    AcarsList items;
    std::string listening;
    std::unique_ptr<PlaneLogWriter> plane_logs;
    std::optional<std::string> followed;
    std::shared_ptr<const JobKeys> keys;
};

inline constexpr const char* acars_window_title = "Brindlewick's SDR - ACARS messages";
inline constexpr const char* acars_window_failed = "The ACARS window couldn't be opened.";
// clang-format off
inline constexpr const char* acars_plane_logs_question = "Keep a log file for each plane you hear?\r\n\r\nEach plane gets its own file in the Plane logs folder, with its ACARS messages and every time it flies over. You can turn this on or off later with the Keep plane logs checkbox.";
// clang-format on

void open_acars_window(const AppRef& app);
Result<std::shared_ptr<AcarsWindow>> build_acars_window(const AppRef& app);
void close_acars_window(App& app);
std::shared_ptr<AcarsWindow> open_acars_window_record(const App& app);

// The handler of the job's notice: every event waiting now, in order.
void drain_acars_events(AcarsWindow& window, App& app);
void update_acars_status(AcarsWindow& window);
void refill_acars_list(AcarsWindow& window, App& app);
void show_acars_details(AcarsWindow& window);
void follow_acars_plane(AcarsWindow& window, App& app);
void acars_open_logs_folder(AcarsWindow& window);
void start_acars_plane_logs(AcarsWindow& window);
void toggle_acars_pings(AcarsWindow& window, App& app);
void toggle_acars_plane_logs(AcarsWindow& window, App& app);
// The followed plane's text ("following {}", or none) from the App, and the status rewritten.
void acars_following_changed(App& app);

// The tray's summary while the program is hidden from the ACARS window, or from the Talking
// planes list when only the ACARS window is open; none otherwise.
std::optional<TrayActivity> acars_decoder_summary(App& app, HWND return_window);

// What a test may run in place of the ACARS job thread (its decoder stand-ins).
using AcarsJobBody = std::function<void(Receiver<StopRequest> stop, AcarsEventLink link)>;

}  // namespace bw
