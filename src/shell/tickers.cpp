/*
 * Runs small timing loops on detached threads, each of which sleeps on the clock and then signals
 * a WakeSender. A thread owns its sender by move, and nothing joins it, so the spawning functions
 * return at once and report just whether the threads could be started.
 */
#include "src/shell/tickers.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace bw {
namespace {

bool spawn_detached(std::function<void()> body) {
    try {
        std::thread([body = std::move(body)] {
            try {
                body();
            } catch (...) {
                // A ticker that fails stops ticking; nothing else depends on it.
            }
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace

void ticker_loop(Duration period, const WakeSender& notice, const std::function<bool()>& keep_going) {
    while (keep_going()) {
        clock().sleep_for(period);
        notice.signal();
    }
}

bool spawn_tickers(WakeSender two_second_notice, WakeSender one_second_notice) {
    const auto always = [] { return true; };
    // If this thread can't start, the second isn't tried. If the second one fails, the answer is
    // also false, though the two-second ticker is already running by then.
    if (!spawn_detached(
            [n = std::move(two_second_notice), always] { ticker_loop(std::chrono::seconds(2), n, always); }))
        return false;
    return spawn_detached(
        [n = std::move(one_second_notice), always] { ticker_loop(std::chrono::seconds(1), n, always); });
}

bool spawn_hide_wait(WakeSender hide_notice) {
    return spawn_detached([n = std::move(hide_notice)] {
        clock().sleep_for(std::chrono::seconds(1));
        n.signal();
    });
}

}  // namespace bw
