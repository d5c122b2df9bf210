#pragma once
// The threads that wake the UI thread at a fixed pace (every 2 seconds for the tick, every
// second for the tray tooltip), and the one-second wait before the windows go into the tray.
#include <functional>

#include "src/base/clock.h"
#include "src/base/notice.h"

namespace bw {

// Sleeps first, then signals, over and over while `keep_going` says so (always, for the
// program's tickers, which end with the process).
void ticker_loop(Duration period, const WakeSender& notice, const std::function<bool()>& keep_going);

// Starts the two-second ticker, then the one-second ticker, both detached. False when a thread
// couldn't be started.
bool spawn_tickers(WakeSender two_second_notice, WakeSender one_second_notice);

// Sleeps one second, signals the hide notice once and ends; detached. False when it couldn't be
// started (the caller then hides at once).
bool spawn_hide_wait(WakeSender hide_notice);

}  // namespace bw
