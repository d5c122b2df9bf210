#pragma once
// The planes job's listener: one thread that holds its own stick on 1090 MHz (Mode S extended
// squitters) or 978 MHz (UAT), turns each block of samples into frames or reports and sends the
// planes window a batch every half second, empty ones too. It also tells the window when it has a
// stick, when none can be had and when its stick was unplugged, and passes on what the stick
// record says about moving between sticks. It never touches a window and speaks nothing itself;
// the window runs it through a `JobListener`.
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "src/base/channel.h"
#include "src/base/notice.h"
#include "src/planes/adsb/modes.h"
#include "src/planes/uat/report.h"
#include "src/sticks/job_link.h"
#include "src/sticks/job_runner.h"
#include "src/sticks/sticks/claims.h"
#include "src/sticks/sticks/listener.h"

namespace bw {

namespace sky {
// A stick was opened and set up; listening begins.
using Opened = listener::Opened;
// No stick could be had, and the stick record had nothing more particular to say.
using NoRadio = listener::NoRadio;
// Every extended squitter found in the last half second (1090 MHz only).
struct ModeSFrames {
    std::vector<ModeSFrame> frames;
};
// Every UAT ADS-B report decoded in the last half second (978 MHz only).
struct UatReports {
    std::vector<UatReport> reports;
};
// A sentence to speak unchanged.
using Say = listener::Say;
// The stick was unplugged: the sentence to speak and the stick's name for the status.
using Unplugged = listener::Unplugged;
}  // namespace sky

using SkyWatchEvent =
    std::variant<sky::Opened, sky::NoRadio, sky::ModeSFrames, sky::UatReports, sky::Say, sky::Unplugged>;

// What the thread reaches the window by: the events on an unbounded channel whose receiver the
// planes window keeps, and the window's notice.
using SkyEventLink = JobEventLink<SkyWatchEvent>;

// Sends the event (dropped without a word when the window is gone), then signals the notice.
void send_sky_event(const SkyEventLink& link, SkyWatchEvent event);

// Job 1's stick set-up for planes: the gain nearest 40 dB set by hand, bias tee off, sample
// buffer reset, tuned to 978 MHz at 2,083,334 pairs a second or to 1090 MHz at 2,000,000.
StickSetup planes_setup(bool planes_on_978);

// The thread body; a message on `stop`, or the window dropping its sender, stops it.
// `planes_on_978` holds for the thread's whole life.
void skywatch_thread(Receiver<StopRequest> stop, bool planes_on_978, SkyEventLink link);

}  // namespace bw
