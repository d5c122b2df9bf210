#include "src/shell/main/decoder_table.h"

#include <array>

#include "src/acars/acars_ui.h"
#include "src/ham/aprs_ui.h"
#include "src/ham/ft8_ui.h"
#include "src/ham/iss_ui.h"
#include "src/ham/wspr_ui.h"
#include "src/planes/planes_ui.h"
#include "src/sky/talking_ui.h"
#include "src/sensors/balloons_ui.h"
#include "src/sensors/sensors_ui.h"

namespace bw {

namespace {

using D = DecoderWindow;
using M = MainMenuItems;
using S = ShortcutCommand;

// A new row goes at the position of its `DecoderWindow` value, as the lookups index without a
// search. A row with `std::nullopt` for its job can't be found by `decoder_row_of_job`.
constexpr JobWindowKind rows[] = {
    {D::Planes, Job::Planes, planes_window_failed, true, open_planes_window, close_planes_window,
     planes_decoder_summary, &M::planes, "&Planes overhead...\tCtrl+J", S::OpenPlanesWindow, true},
    {D::Acars, Job::Acars, acars_window_failed, true, open_acars_window, close_acars_window, acars_decoder_summary,
     &M::acars, "&ACARS messages...\tCtrl+Shift+J", S::OpenAcarsWindow, true},
    // The planes and ACARS summaries answer for this window too.
    {D::TalkingPlanes, std::nullopt, talking_window_failed, true, open_talking_planes_window, close_talking_window,
     nullptr, &M::talking_planes, "Talking planes list...\tCtrl+Shift+K", S::OpenTalkingPlanesWindow},
    {D::Aprs, Job::Aprs, aprs_window_failed, true, open_aprs_window, close_aprs_window, aprs_decoder_summary, &M::aprs,
     "APRS: ham radio &beacons...\tCtrl+Shift+A", S::OpenAprsWindow, true},
    {D::Balloons, Job::Balloons, balloons_window_failed, true, open_balloons_window, close_balloons_window,
     balloons_decoder_summary, &M::balloons, "Weather ba&lloons...\tCtrl+Shift+B", S::OpenBalloonsWindow},
    {D::Ft8, Job::Ft8, ft8_window_failed, true, open_ft8_window, close_ft8_window, ft8_decoder_summary, &M::ft8,
     "FT&8: ham radio from around the world...\tCtrl+Shift+F", S::OpenFt8Window},
    {D::Sensors, Job::Sensors, sensors_window_failed, true, open_sensors_window, close_sensors_window,
     sensors_decoder_summary, &M::sensors, "Wireless sensors, li&ke thermometers (433 MHz)...\tCtrl+Shift+W",
     S::OpenSensorsWindow},
    {D::Wspr, Job::Wspr, wspr_window_failed, true, open_wspr_window, close_wspr_window, wspr_decoder_summary, &M::wspr,
     "WSPR: the world's &quietest beacons...\tCtrl+Shift+P", S::OpenWsprWindow},
    // The tray summarises the main radio while the program was hidden from this window.
    {D::SpaceStation, Job::SpacePictures, iss_window_failed, false, open_iss_window, close_iss_window, nullptr,
     &M::space_station, "Space station o&verhead, and its pictures...\tCtrl+Shift+U", S::OpenIssWindow},
};

// The array takes its size from the rows written, so a forgotten row shows up here rather than as
// a read past the end.
static_assert(std::size(rows) == decoder_window_count);

// Compares each row's enum value with its index: with the first two rows swapped, row 0 would hold
// 1 if `Planes` is 0, and the build would stop.
constexpr bool rows_in_kind_order() {
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        if (static_cast<std::size_t>(rows[i].window) != i) return false;
    }
    return true;
}
static_assert(rows_in_kind_order());

}  // namespace

std::span<const JobWindowKind> decoder_table() {
    return rows;
}

const JobWindowKind& decoder_row(DecoderWindow window) {
    return rows[static_cast<std::size_t>(window)];
}

const JobWindowKind* decoder_row_of_job(Job job) {
    for (const JobWindowKind& row : rows) {
        if (row.job == job) return &row;
    }
    return nullptr;
}

// A row without a job answers false even while its window is open. For the others an open window
// is enough when the job starts at opening; otherwise the window itself is asked.
bool decoder_holds_stick(const App& app, const JobWindowKind& row) {
    if (!row.job) return false;
    const std::shared_ptr<ChildWindow> window = app.decoder_window(row.window).get();
    if (!window) return false;
    return row.job_starts_at_open || window->listens_for_pictures();
}

DecoderStandIns& decoder_stand_ins(DecoderWindow window) {
    // Made at the first call and kept until the program ends, so what is set through the returned
    // reference stays set for later callers.
    static std::array<DecoderStandIns, decoder_window_count> stand_ins;
    return stand_ins[static_cast<std::size_t>(window)];
}

}  // namespace bw
