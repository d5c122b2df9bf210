#pragma once
// The Talking planes list: the planes-and-ACARS session's planes heard now, closest first, with a
// plane's details, following a plane, the session report now and F8; and the App's side of the
// session: its start by the first of the planes and ACARS windows, the planes updates, the ACARS
// messages, one side closing, and the report when the last side closes or the program does.
#include <windows.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/base/clock.h"
#include "src/base/result.h"
#include "src/planes/overhead.h"
#include "src/shell/main/job_window.h"
#include "src/shell/tray.h"
#include "src/sky/skysession/session.h"

namespace bw {

class TalkingWindow final : public JobWindow {
public:
    HWND list_label = nullptr, list = nullptr, details_label = nullptr, details = nullptr, status_label = nullptr,
         status_box = nullptr;
    std::vector<std::size_t> row_planes;  // indices into the session's planes, one per row
    std::optional<SteadyTime> last_refill;
    std::shared_ptr<const JobKeys> keys;
};

inline constexpr const char* talking_window_title = "Brindlewick's SDR - Talking planes list";
inline constexpr const char* talking_window_failed = "The talking planes list couldn't be opened.";

// A sentence in the window's own speech label, for the planes, ACARS and Talking planes windows.
void speak_in(const JobWindow& window, const std::string& sentence);

// ---- The window ----

void open_talking_planes_window(const AppRef& app);
Result<std::shared_ptr<TalkingWindow>> build_talking_window(const AppRef& app);
void close_talking_window(App& app);
void update_talking_window(TalkingWindow& window, App& app, bool forced);
// The not-forced refill, when the window is open.
void refresh_talking_list(App& app);
void show_talking_details(TalkingWindow& window, App& app);
void follow_selected_talking_plane(TalkingWindow& window, App& app);

// ---- Following, the report now, and F8 ----

void toggle_follow_plane(App& app, const PlaneIdentity& identity);
void follow_message_plane(App& app, const AcarsMessage& message);
void follow_overhead_plane(App& app, const Plane& plane);
void show_session_report(App& app);
void close_planes_and_acars(const AppRef& app);

// ---- The session's App side ----

enum class SkySide : std::uint8_t { Planes = 1, Acars = 2 };

void start_sky_session(App& app, SkySide side);
void sky_session_note_planes(App& app, const std::vector<const Plane*>& planes);
// The message in plain words, made with the session's airline for its plane and the user's place.
AcarsPlainWords plain_words_for_message(App& app, const AcarsMessage& message);
// The sentence to speak for the message, if any.
std::optional<std::string> sky_session_note_acars(App& app, const AcarsMessage& message,
                                                  const AcarsPlainWords& plain_words);
// After the side's window has left its slot.
void sky_session_source_closed(App& app, SkySide side);
// Ends the session and writes its last report (none for a session that heard nothing).
void save_session_report_on_close(App& app);

// The tray's summary of the program hidden from the Talking planes list or the planes window;
// none: the main radio's.
std::optional<TrayActivity> planes_decoder_summary(App& app, HWND return_window);
// Whether the program was hidden from the Talking planes list while the planes window is closed,
// so that the ACARS window's summary answers for it.
bool talking_list_speaks_for_acars(App& app, HWND return_window);

}  // namespace bw
