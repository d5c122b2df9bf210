#include "src/ham/iss_ui.h"

#include <thread>

#include "src/ham/iss.h"
#include "src/shell/main/neighbour_services.h"

namespace bw {

void spawn_iss_pass_thread(App& app) {
    const std::optional<HomeLocation> place = app.settings.borrow()->home;
    if (!place) {
        app.pass_status.set(std::string(pass_place_missing_text));
        if (app.space_station_window.filled()) refresh_iss_passes(app);
        return;
    }
    app.pass_computation_start.set(clock().steady_now());
    auto [sender, receiver] = make_channel<PassEvent>();
    // The older computation's receiver goes with it: its result, when it comes, is dropped.
    app.pass_receiver.set(std::move(receiver));
    PassContext context{std::move(sender), place->latitude, place->longitude, app.notices.passes_notice.sender(), {}};
    try {
        std::thread([context = std::move(context)]() mutable { iss_pass_thread(std::move(context)); }).detach();
    } catch (const std::system_error&) {
        // No thread: the computation is tried again at the tick six hours on, or when the window
        // opens.
    }
}

void receive_iss_passes(App& app) {
    {
        auto receiver = app.pass_receiver.borrow_mut();
        if (!receiver->has_value()) return;
        auto passes = app.passes.borrow_mut();
        auto status = app.pass_status.borrow_mut();
        take_pass_events(**receiver, *passes, *status);
    }
    if (app.space_station_window.filled()) refresh_iss_passes(app);
}

// The Space station window keeps its own list; until it is built there is nothing to refill.
void refresh_iss_passes(App&) {}

}  // namespace bw
