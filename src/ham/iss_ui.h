#pragma once
// The space station's pass computations on the UI thread's side: starting one on its own thread,
// and taking its result into the App when its notice comes.
#include "src/shell/main/app.h"

namespace bw {

// Starts a pass computation for the user's place; with no place set, stores the sentence that
// says where to set it instead (and starts nothing, so the next tick tries again).
void spawn_iss_pass_thread(App& app);

// The passes notice: every waiting event of the current computation into the App's passes and
// status, then an open Space station window refills its list.
void receive_iss_passes(App& app);

// Refills an open Space station window's pass list from the App; nothing while it is closed.
void refresh_iss_passes(App& app);

}  // namespace bw
