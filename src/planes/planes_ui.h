#pragma once
// The Planes overhead window: the planes job's window. It starts the sky watch listener on a
// stick of its own, applies the listener's Mode S frames and 978 MHz reports to its plane table
// when the listener's notice arrives (it has no timer), and at most every five seconds prunes,
// lists the planes closest first, writes the plane logs, announces planes that come near and
// hands its planes to the planes-and-ACARS session. The Where you are dialog opened from it
// lives here too.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "src/base/clock.h"
#include "src/base/result.h"
#include "src/planes/adsb/plane_table.h"
#include "src/planes/overhead.h"
#include "src/planes/skywatch.h"
#include "src/planes/where_you_are_ui.h"
#include "src/shell/main/job_window.h"
#include "src/sky/sky_files.h"

namespace bw {

class PlanesWindow final : public JobWindow {
public:
    HWND list_label = nullptr, list = nullptr, details_label = nullptr, details = nullptr, announce_box = nullptr,
         keep_logs_box = nullptr, small_planes_box = nullptr, miles_label = nullptr, miles_box = nullptr,
         where_button = nullptr, status_label = nullptr, status_box = nullptr;
    gui::WakeNotice notice;
    JobListener<SkyWatchEvent> listener;
    std::optional<PlaneTable> plane_table;
    std::vector<std::uint32_t> row_addresses;
    std::set<std::uint32_t> announced;
    std::optional<SteadyTime> started;
    double last_refresh = 0.0;
    std::string status_word;
    // The Where you are dialog opened over this window, and the one closed last.
    std::shared_ptr<WhereYouAreWindow> where_dialog, closed_where_dialog;
    std::unique_ptr<PlaneLogWriter> plane_logs;
    std::uint64_t message_count = 0;
    std::shared_ptr<const JobKeys> keys;
};

inline constexpr const char* planes_window_title = "Brindlewick's SDR - Planes overhead";
inline constexpr const char* planes_window_failed = "The planes window couldn't be opened.";
// clang-format off
inline constexpr const char* plane_logs_question =
    "Keep a log file for each plane you hear?\r\n\r\n"
    "Each plane gets its own file in the Plane logs folder, and every time it flies over is added to it. You can turn this on or off later with the Keep plane logs checkbox in this window.";
// clang-format on
inline constexpr const char* first_tell_where_text =
    "First, tell the program where you are, so it can say how far away the planes are.";
inline constexpr const char* no_planes_in_list_text = "No planes in the list yet.";
inline constexpr const char* plane_gone_text = "That plane hasn't been heard for a minute, so it's gone from the list.";

void open_planes_window(const AppRef& app);
Result<std::shared_ptr<PlanesWindow>> build_planes_window(const AppRef& app);
void start_planes_job(App& app, PlanesWindow& window, double home_latitude, double home_longitude);
void close_planes_window(App& app);
std::shared_ptr<PlanesWindow> open_planes_window_record(const App& app);

// The handler of the window's notice.
void planes_timer_tick(PlanesWindow& window, App& app);
void planes_summary(PlanesWindow& window);
void show_plane_details(PlanesWindow& window);
void say_nearest_plane(PlanesWindow& window);
void follow_chosen_plane(PlanesWindow& window, App& app);
void planes_open_logs_folder(PlanesWindow& window);
void open_plane_logs(PlanesWindow& window);
void stop_plane_logs(PlanesWindow& window);
void set_keep_plane_logs(PlanesWindow& window, App& app);
void set_small_planes_978(PlanesWindow& window, App& app);
PlanesTraySummary planes_tray_summary(const PlanesWindow& window);

// The announcements: the planes newly near, the typed distance, and a distance stored.
void announce_new_planes(PlanesWindow& window, App& app);
void set_announce_miles(PlanesWindow& window, App& app);
void set_announce_distance(PlanesWindow& window, App& app, std::uint32_t miles);

// Seconds since the job last started; 0 before it first starts.
double planes_now(const PlanesWindow& window);

// The Where you are dialog over the planes window (the button, Alt+Y, and the opening without a place).
void open_where_you_are(const AppRef& app, bool asked_first);
// The answer of a dialog opened over the planes window.
void planes_where_you_are_answer(App& app, const std::shared_ptr<WhereYouAreWindow>& dialog, bool save);
// The dialog over the planes window, when one is open.
std::shared_ptr<WhereYouAreWindow> planes_where_dialog(const App& app);

// What a test may run in place of the sky watch thread (its decoder stand-ins).
using SkyWatchBody = std::function<void(Receiver<StopRequest> stop, bool planes_on_978, SkyEventLink link)>;

}  // namespace bw
