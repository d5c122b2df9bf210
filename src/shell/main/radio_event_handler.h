#pragma once
// The main window's handling of the main radio's events, run on each radio_events_notice.
#include "src/shell/main/app.h"

namespace bw {

// Takes every waiting event, carries out what each asks and announces the collected sentences
// at the end. May run nested inside the song question's yes/no box.
void handle_radio_events(App& app);

}  // namespace bw
