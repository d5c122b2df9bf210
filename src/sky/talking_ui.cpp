/*
 * Fills and answers the keys of the list of planes heard now, and runs the session behind it. The
 * session sits in app.sky_session: the first side to start creates it, plane updates and ACARS
 * messages are noted in it, and it is taken out and reported once both source windows are closed.
 * The list holds no planes itself, only texts and row_planes, which maps each row to an index in
 * the session. Functions that end by refreshing the list let go of the session first, because the
 * refill borrows it again.
 */
#include "src/sky/talking_ui.h"

#include <shellapi.h>

#include <chrono>
#include <utility>

#include "src/acars/acars_ui.h"
#include "src/base/unicode.h"
#include "src/planes/planes_ui.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/main/recording.h"
#include "src/shell/speak.h"
#include "src/sky/sky_files.h"
#include "src/sky/skysession/plane_texts.h"
#include "src/sky/skysession/shared_texts.h"
#include "src/sticks/jobs_ui.h"

namespace bw {

namespace {

using namespace std::chrono_literals;

const JobWindowKind& talking_kind = decoder_row(DecoderWindow::TalkingPlanes);

// A list with rows is refilled by the planes updates at most this often.
constexpr auto refill_every = std::chrono::milliseconds(9500);

ClockTexts clock_now() {
    return clock_texts(clock().local_now());
}

std::shared_ptr<TalkingWindow> open_talking_window(const App& app) {
    return app.decoder_window(DecoderWindow::TalkingPlanes).get_as<TalkingWindow>();
}

// The first of these that holds: the same address, tail number, flight or call sign.
bool talking_key(const std::weak_ptr<TalkingWindow>& weak, HWND control, WPARAM key, bool ctrl, bool shift) {
    // These two strong references keep the window's record and the App alive for the whole call,
    // even when F8 closes the window from inside it. The result is true for a key acted on here
    // and false for the rest.
    const auto window = weak.lock();
    const AppRef app = window ? window->app.lock() : nullptr;
    if (!app) return false;
    // Enter counts only in the list; in another control it falls through and is reported as not
    // handled.
    if (key == VK_RETURN && control == window->list) {
        show_talking_details(*window, *app);
        return true;
    }
    if (ctrl && !shift && key == 'F') {
        follow_selected_talking_plane(*window, *app);
        return true;
    }
    if (ctrl && !shift && key == 'R') {
        show_session_report(*app);
        return true;
    }
    if (!ctrl && !shift && key == VK_F8) {
        close_planes_and_acars(app);
        return true;
    }
    return false;
}

bool build_talking_controls(TalkingWindow& w) {
    const HWND p = w.window();
    // The chain stops at the first control that isn't kept, and build_talking_window then gives up
    // on the window.
    return keep_control(w.list_label, gui::create_label(p, "&Planes heard now, closest first:", {300, 24, 12, 12})) &&
           keep_control(w.list, gui::create_list_box(p, "Planes heard now, closest first", {536, 190, 12, 38})) &&
           keep_control(w.details_label, gui::create_label(p, "&Details (Enter on a plane):", {300, 24, 12, 236})) &&
           keep_control(w.details, gui::create_unwrapped_view(p, "", {536, 110, 12, 260})) &&
           keep_control(w.status_label, gui::create_label(p, "S&tatus:", {60, 24, 12, 380})) &&
           keep_control(w.status_box, gui::create_edit(p, "", {472, 26, 76, 378}, true)) &&
           keep_control(w.speech_label, gui::create_label(p, "", {536, 20, 12, 410}));
}

}  // namespace

void speak_in(const JobWindow& window, const std::string& sentence) {
    speak(window.speech_label, sentence);
}

// ---- The window ----

void open_talking_planes_window(const AppRef& app) {
    const std::shared_ptr<TalkingWindow> window = open_job_window<TalkingWindow>(
        *app, talking_kind, [&]() -> Result<std::shared_ptr<TalkingWindow>> { return build_talking_window(app); });
    if (!window) return;
    // Forced, so the rows are current on opening even if the list was refilled less than 9.5
    // seconds ago.
    update_talking_window(*window, *app, true);
    gui::focus(window->list);
}

Result<std::shared_ptr<TalkingWindow>> build_talking_window(const AppRef& app) {
    auto record = std::make_shared<TalkingWindow>();
    if (const Status made = make_job_window(*record, app, talking_window_title, 560, 440); !made)
        return failure(made.error());
    if (!build_talking_controls(*record)) return failure("the talking planes list's controls couldn't be made");
    gui::focus(record->list);

    // The record owns the keys and the event binding, so their callbacks hold it and the App
    // weakly. A strong reference to the record here would form a cycle and keep it alive after the
    // window is closed.
    const std::weak_ptr<TalkingWindow> weak = record;
    const AppWeak weak_app = app;
    auto keys = std::make_shared<JobKeys>();
    keys->controls = {
        {record->list, 'p', ControlRole::List},
        {record->details, 'd', ControlRole::TextBox},
        {record->status_box, 't', ControlRole::Plain},
    };
    keys->close = [weak_app] {
        if (const AppRef a = weak_app.lock()) close_talking_window(*a);
    };
    keys->manual = [weak_app] {
        if (const AppRef a = weak_app.lock()) shell_open(*a);
    };
    keys->key_down = [weak](HWND control, WPARAM key, bool ctrl, bool shift) {
        return talking_key(weak, control, key, ctrl, shift);
    };
    record->keys = keys;
    bind_job_keys(*record, keys, record->list);
    // The window's own Close event ends in the same close_talking_window as the keys' close
    // callback, so both ways of closing do the same work.
    if (auto b = gui::bind_events(record->window(), [weak_app](const gui::Event& e) {
            if (e.kind != gui::EventKind::Close) return;
            if (const AppRef a = weak_app.lock()) close_talking_window(*a);
        }))
        record->event_binding = std::move(*b);
    return record;
}

void close_talking_window(App& app) {
    close_job_window<TalkingWindow>(app, talking_kind, {}, {});
}

// Rebuilds the rows and the status from the session. Unforced calls are thinned out: with rows
// showing and a refill at 0 seconds, an update at 5 seconds returns early and one at 10 seconds
// goes through. An empty list isn't held back, so the first plane appears with the next update.
void update_talking_window(TalkingWindow& window, App& app, bool forced) {
    const SteadyTime now_steady = clock().steady_now();
    // A list with no rows, or never refilled, always goes on.
    if (!forced && window.last_refill && now_steady - *window.last_refill < refill_every &&
        SendMessageW(window.list, LB_GETCOUNT, 0, 0) > 0)
        return;
    // Noted for forced refills too, so they also restart the wait for the unforced ones.
    window.last_refill = now_steady;
    const std::optional<PlaneIdentity> followed = app.followed_plane.get();
    std::vector<std::size_t> indices;
    std::vector<std::string> rows;
    std::string status;
    {
        // Borrowed only while the texts are made. The list and status box are changed after this
        // block, so nothing those window calls set off runs while the session is held.
        const auto session = app.sky_session.borrow();
        const std::optional<std::string> followed_name =
            followed ? std::optional<std::string>(followed->name) : std::nullopt;
        if (!*session) {
            // Without a session, indices and rows stay empty, so the refill below clears the list.
            status = talking_status_text(false, 0, 0, followed_name);
        } else {
            const SkySession& s = **session;
            const double now = session_seconds(s);
            indices = talking_planes_now(s, now);
            std::size_t overhead = 0;
            for (const std::size_t i : indices) {
                const SessionPlane& plane = s.planes[i];
                const bool following = followed && same_plane(*followed, plane);
                rows.push_back(session_plane_row_text(s, i, now, following));
                // Overhead means noted within the last 60 seconds: with now at 100, an overhead_at
                // of 40 counts and one of 39 doesn't.
                if (plane.overhead_at && now - *plane.overhead_at <= 60.0) ++overhead;
            }
            status = talking_status_text(true, rows.size(), overhead, followed_name);
        }
    }
    // Keeps the selection on the plane, not on the row number. If row 0 was plane 5 and the new
    // order is 2, 5, row 1 is chosen; if plane 5 is gone, no row is. This has to read the old
    // row_planes, so it comes before they are replaced.
    std::optional<std::size_t> chosen_row;
    if (const auto selected = list_selected_row(window.list); selected && *selected < window.row_planes.size()) {
        const std::size_t noted = window.row_planes[*selected];
        for (std::size_t r = 0; r < indices.size(); ++r)
            if (indices[r] == noted) chosen_row = r;
    }
    refill_list(window.list, rows, chosen_row);
    // Has to change together with the rows, since details and following look up the selected row
    // here.
    window.row_planes = std::move(indices);
    set_text_if_changed(window.status_box, status);
}

void refresh_talking_list(App& app) {
    if (const auto window = open_talking_window(app)) update_talking_window(*window, app, false);
}

void show_talking_details(TalkingWindow& window, App& app) {
    const std::optional<std::size_t> row = list_selected_row(window.list);
    // Covers both no selection and a row without a noted plane; the sentence is spoken so the key
    // doesn't pass in silence.
    if (!row || *row >= window.row_planes.size()) {
        speak_in(window, no_planes_in_list_text);
        return;
    }
    std::string details;
    {
        const auto session = app.sky_session.borrow();
        // row_planes dates from the last refill, so the session may have ended since, or hold
        // fewer planes than the index needs. Then the details shown before are left alone.
        if (!*session || window.row_planes[*row] >= (*session)->planes.size()) return;
        details = plane_details(**session, window.row_planes[*row], session_seconds(**session));
    }
    gui::set_text(window.details, details);
    gui::focus(window.details);
}

void follow_selected_talking_plane(TalkingWindow& window, App& app) {
    const std::optional<std::size_t> row = list_selected_row(window.list);
    if (!row || *row >= window.row_planes.size()) {
        speak_in(window, no_planes_in_list_text);
        return;
    }
    // The identity is copied out so that the session is released before toggle_follow_plane, whose
    // list refresh borrows it again.
    std::optional<PlaneIdentity> identity;
    {
        const auto session = app.sky_session.borrow();
        const std::size_t index = window.row_planes[*row];
        if (*session && index < (*session)->planes.size()) identity = plane_identity((*session)->planes[index]);
    }
    if (identity) toggle_follow_plane(app, *identity);
}

// ---- Following, the report now, and F8 ----

void toggle_follow_plane(App& app, const PlaneIdentity& identity) {
    // A copy, because the stop sentence still needs the name after followed_plane has been
    // cleared.
    const std::optional<PlaneIdentity> followed = app.followed_plane.get();
    std::string sentence;
    // One plane at most is followed. Choosing it again stops the following, while choosing another
    // replaces it without a separate stop sentence.
    if (followed && same_identity(*followed, identity)) {
        app.followed_plane.set(std::nullopt);
        sentence = "Stopped following " + followed->name + ".";
    } else {
        sentence = "Following " + identity.name + ". Its ACARS messages are read out in plain words as they come.";
        if (!app.decoder_window(DecoderWindow::Acars).filled())
            sentence += " Open ACARS messages with Ctrl+Shift+J to hear them.";
        app.followed_plane.set(identity);
    }
    announce(app, sentence);
    // Comes after followed_plane is set, since the refill reads it to mark the followed row and to
    // word the status.
    refresh_talking_list(app);
    acars_following_changed(app);
}

void follow_message_plane(App& app, const AcarsMessage& message) {
    std::optional<PlaneIdentity> identity;
    {
        const auto session = app.sky_session.borrow();
        if (*session)
            if (const auto index = find_message_plane(**session, message))
                identity = plane_identity((*session)->planes[*index]);
    }
    // The session's own plane is preferred, so following from a message and from the list use the
    // same identity. The message alone is used when there is no session or it has no matching
    // plane.
    toggle_follow_plane(app, identity ? *identity : message_identity(message));
}

void follow_overhead_plane(App& app, const Plane& plane) {
    std::optional<PlaneIdentity> identity;
    {
        const auto session = app.sky_session.borrow();
        if (*session)
            for (const SessionPlane& p : (*session)->planes)
                if (p.address == plane.address) {
                    identity = plane_identity(p);
                    break;
                }
    }
    // The fallback for a plane whose address isn't in the session, or when no session is running.
    toggle_follow_plane(app, identity ? *identity : overhead_plane_identity(plane));
}

void show_session_report(App& app) {
    // The borrow in this condition ends before the branch runs, so announce is called with the
    // session free.
    if (!app.sky_session.borrow()->has_value()) {
        announce(app, sky_not_listening_text);
        return;
    }
    // Starts as a failure, so a program without a report writer takes the same spoken error path
    // as a failed write.
    Result<std::filesystem::path> written = failure("this program has no session report writer yet");
    if (const auto& write = sky_files().write_session_report) {
        auto session = app.sky_session.borrow_mut();
        // The last argument is false here because the session goes on;
        // save_session_report_on_close passes true.
        written = write(**session, plane_reports_folder(), session_seconds(**session), clock_now(), false);
    }
    if (!written) {
        announce(app, "The session report couldn't be written: " + written.error());
        return;
    }
    announce(app, "Session report saved. Opening it.");
    const std::wstring path = gui::wide(path_to_utf8(*written));
    ShellExecuteW(app.main_window.handle(), L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// F8 works as a switch. If the planes or ACARS window is open, both are closed along with the
// talking list; otherwise the radio is stopped and all three are opened in turn. The talking list
// open by itself doesn't count as on.
void close_planes_and_acars(const AppRef& ref) {
    App& app = *ref;
    if (app.decoder_window(DecoderWindow::Planes).filled() || app.decoder_window(DecoderWindow::Acars).filled()) {
        // The talking list goes first, so it is already closed when the windows that feed it
        // close.
        if (app.decoder_window(DecoderWindow::TalkingPlanes).filled()) close_talking_window(app);
        if (app.decoder_window(DecoderWindow::Planes).filled()) close_planes_window(app);
        if (app.decoder_window(DecoderWindow::Acars).filled()) close_acars_window(app);
        focus_main_window(app);
        announce(app, "Planes and ACARS closed.");
        return;
    }
    // With another child window open, F8 changes nothing: the radio isn't stopped and no window is
    // opened.
    if (any_child_window_open(app)) return;
    if (radio_running(app)) {
        // A recording in progress is ended while the radio still runs, and only then is the radio
        // stopped and noted as paused.
        if (app.recording.borrow()->has_value()) toggle_recording(app);
        stop_radio(app);
        note_radio_paused(*app.job_pause.borrow_mut());
    }
    if (!app.decoder_window(DecoderWindow::Planes).filled()) open_planes_window(ref);
    // The planes window asks where the user is when it doesn't know; the rest waits for that.
    if (any_child_window_open(app) || !app.settings.borrow()->home ||
        !app.decoder_window(DecoderWindow::Planes).filled())
        return;
    if (!app.decoder_window(DecoderWindow::Acars).filled()) open_acars_window(ref);
    // Checked again after each opening, because a window may fail to open or leave another one
    // waiting for an answer. The list is opened only once both of its sources are there.
    if (any_child_window_open(app)) return;
    if (app.decoder_window(DecoderWindow::Acars).filled()) open_talking_planes_window(ref);
}

// ---- The session's App side ----

void start_sky_session(App& app, SkySide side) {
    // The second side to start joins the session that is already running, so its start time and
    // planes are kept and only the side's listened flag is added.
    if (!app.sky_session.borrow()->has_value()) {
        const std::optional<HomeLocation> home = app.settings.borrow()->home;
        // Records that can't be read don't stop the session; it starts with empty ones.
        Result<PlaneRecords> records = read_plane_records(plane_reports_folder());
        app.sky_session.set(SkySession(clock_now(), home, records ? *records : PlaneRecords{}, clock().steady_now()));
    }
    {
        auto session = app.sky_session.borrow_mut();
        if (side == SkySide::Planes)
            (*session)->planes_listened = true;
        else
            (*session)->acars_listened = true;
    }
    refresh_talking_list(app);
}

void sky_session_note_planes(App& app, const std::vector<const Plane*>& planes) {
    {
        auto session = app.sky_session.borrow_mut();
        // Updates that come without a session are dropped. Otherwise the home place is copied from
        // the settings each time, so a change made during the session counts from the next update.
        if (!*session) return;
        (*session)->home = app.settings.borrow()->home;
        (*session)->note_planes(planes, session_seconds(**session), clock_now());
    }
    refresh_talking_list(app);
}

AcarsPlainWords plain_words_for_message(App& app, const AcarsMessage& message) {
    const std::optional<HomeLocation> home = app.settings.borrow()->home;
    // Held until the return, because the call below is given a pointer into the session, or null
    // when there is none.
    const auto session = app.sky_session.borrow();
    return plain_words_for_message(*session ? &**session : nullptr, home, message);
}

std::optional<std::string> sky_session_note_acars(App& app, const AcarsMessage& message,
                                                  const AcarsPlainWords& plain_words) {
    auto session = app.sky_session.borrow_mut();
    if (!*session) return std::nullopt;
    // One time serves both the noting and the choice of sentence. The message is noted first, so
    // the choice is made from a session that already includes it.
    const double now = session_seconds(**session);
    (*session)->note_acars(message, plain_words, now, clock_now());
    const std::optional<PlaneIdentity> followed = app.followed_plane.get();
    const bool every_plane = app.settings.borrow()->acars_speak_every_plane;
    return acars_sentence_to_speak(**session, followed, every_plane, message, plain_words, now);
}

void sky_session_source_closed(App& app, SkySide side) {
    // Relies on the closing window having left its slot already; if it still counted as open, the
    // last side's closing would never end the session.
    if (!app.decoder_window(DecoderWindow::Planes).filled() && !app.decoder_window(DecoderWindow::Acars).filled()) {
        save_session_report_on_close(app);
    } else {
        auto session = app.sky_session.borrow_mut();
        if (*session)
            for (SessionPlane& plane : (*session)->planes) {
                // Only the closed side's time is cleared. A plane also heard by the other side
                // keeps that time, and the plane itself stays in the session for the report.
                if (side == SkySide::Planes)
                    plane.overhead_at.reset();
                else
                    plane.acars_at.reset();
            }
    }
    // Forced, since the planes of the closed side should leave the list now, not after the refill
    // wait.
    if (const auto window = open_talking_window(app)) update_talking_window(*window, app, true);
}

void save_session_report_on_close(App& app) {
    // Taking the session empties the slot, so a second call returns at the next line. The session
    // ends here whether or not a report gets written.
    std::optional<SkySession> session = app.sky_session.take();
    if (!session) return;
    // A session that heard nothing is skipped, unless it already has a report path; then the
    // closing write still takes place.
    if (!session->report_path && session->acars_pings == 0 && session->planes.empty()) return;
    const auto& write = sky_files().write_session_report;
    // Without a report writer in the program there is nothing to write it with.
    if (!write) return;
    Result<std::filesystem::path> written =
        write(*session, plane_reports_folder(), session_seconds(*session), clock_now(), true);
    if (!written) announce(app, "The planes and ACARS session report couldn't be written: " + written.error());
}

bool talking_list_speaks_for_acars(App& app, HWND return_window) {
    const auto talking = open_talking_window(app);
    // The null test matters: without it the caller's missing window would be compared with a real
    // handle. With the planes window open, planes_decoder_summary answers for the talking list
    // instead.
    return talking && return_window && return_window == talking->window() &&
           !app.decoder_window(DecoderWindow::Planes).filled();
}

// Answers for the planes window and the talking list alike, but the figures come from the planes
// window's record. With that window closed there is no summary, even if the program was hidden
// from the talking list.
std::optional<TrayActivity> planes_decoder_summary(App& app, HWND return_window) {
    const auto planes = open_planes_window_record(app);
    if (!planes || !return_window) return std::nullopt;
    const auto talking = open_talking_window(app);
    const bool from_planes = return_window == planes->window();
    const bool from_talking = talking && return_window == talking->window();
    if (!from_planes && !from_talking) return std::nullopt;
    const PlanesTraySummary summary = planes_tray_summary(*planes);
    tray::Planes activity;
    activity.count = summary.count;
    if (summary.nearest) activity.nearest = tray::NearestPlane{summary.nearest->first, summary.nearest->second};
    return TrayActivity{activity};
}

}  // namespace bw
