#pragma once
// The Space station window: the station's passes over the user for the next two days, the
// details of a picked pass, the warnings before each pass, and listening for its SSTV pictures.
// Opening it starts a pass computation but no listener; the listen check box starts and stops
// the picture job, which follows the station's Doppler shift and saves each picture as a PNG
// file with a line in the day's log. The listener's events are drained when its notice arrives.
//
// Also the UI thread's side of the pass computations: starting one on its own thread, and taking
// its result into the App when its notice comes.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/base/result.h"
#include "src/ham/iss.h"
#include "src/ham/sstv_listener.h"
#include "src/shell/main/app.h"
#include "src/shell/main/job_window.h"

namespace bw {

class IssWindow final : public JobWindow {
public:
    bool listens_for_pictures() const override { return listener.running(); }

    HWND passes_label = nullptr, passes = nullptr, details_label = nullptr, details = nullptr, warn_box = nullptr,
         frequency_label = nullptr, frequencies = nullptr, listen_box = nullptr, status_label = nullptr,
         status_box = nullptr;
    gui::WakeNotice notice;
    JobListener<PictureEvent> listener;
    // The passes the list shows, row by row; none while it shows a status row.
    std::vector<IssPass> listed;
    std::string status_text;
    std::shared_ptr<const JobKeys> keys;
};

inline constexpr const char* iss_window_title = "Brindlewick's SDR - Space station";
inline constexpr const char* iss_window_failed = "The space station window couldn't be opened.";

// Starts a pass computation for the user's place; with no place set, stores the sentence that
// says where to set it instead (and starts nothing, so the next tick tries again).
void spawn_iss_pass_thread(App& app);

// The passes notice: every waiting event of the current computation into the App's passes and
// status, then an open Space station window refills its list.
void receive_iss_passes(App& app);

// Refills an open Space station window's pass list from the App, its first row selected;
// nothing while it is closed.
void refresh_iss_passes(App& app);

void open_iss_window(const AppRef& app);
void close_iss_window(App& app);
Result<std::shared_ptr<IssWindow>> build_iss_window(const AppRef& app);
std::shared_ptr<IssWindow> open_iss_window_record(const App& app);

void show_iss_pass_details(IssWindow& window, App& app);

void start_iss_listening(IssWindow& window, App& app);
// The receiver of the joiner's done message, none when no listener ran.
std::optional<Receiver<JobJoined>> stop_iss_listening(IssWindow& window);
void toggle_iss_listening(IssWindow& window, App& app);
void pick_iss_picture_frequency(IssWindow& window, App& app);
// The handler of the window's notice.
void iss_timer_tick(IssWindow& window, App& app);
void open_iss_pictures_folder(IssWindow& window);

// What a test may run in place of the picture listener (its decoder stand-ins).
using PictureListenerBody =
    std::function<void(PictureListening listening, Receiver<StopRequest> stop, PictureEventLink link)>;

}  // namespace bw
