#pragma once
// The ACARS job: job 2's stick on the six ACARS channels, its blocks passed over by the ACARS
// sample reader, at most `ACARS_MAX_WAITING_BLOCKS` of them waiting. Every block goes through
// `acars_decode`; the messages, and the news about the stick, go to the ACARS window as
// `AcarsEvent`s, each followed by a signal of the window's notice. It ends only on a stop
// message or when the stop sender is gone.
//
//     AcarsJobHandle job = start_acars(notice);
//     for (AcarsEvent& e : job.take_waiting()) ...
//     std::optional<Receiver<JobJoined>> done = job.stop(Job::Acars);
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "src/acars/acars/demod.h"
#include "src/base/channel.h"
#include "src/base/notice.h"
#include "src/sticks/job_link.h"
#include "src/sticks/job_runner.h"
#include "src/sticks/sticks/claims.h"
#include "src/sticks/sticks/listener.h"
#include "src/sticks/sticks/readers.h"

namespace bw {

namespace acars {
// The job has opened its stick and listens on the six channels.
using Opened = listener::Opened;
// No stick could be had, and there was no unplug notice to tell.
using NoRadio = listener::NoRadio;
// What one block gave, in `acars_decode`'s order; never empty.
struct Messages {
    std::vector<AcarsMessage> messages;
};
// A sentence to speak unchanged.
using Say = listener::Say;
// The stick went away: the sentence to speak and the stick's name for the status.
using Unplugged = listener::Unplugged;
}  // namespace acars

using AcarsEvent = std::variant<acars::Opened, acars::NoRadio, acars::Messages, acars::Say, acars::Unplugged>;

using AcarsEventLink = JobEventLink<AcarsEvent>;
// The window's side of a running job: its stop sender, its thread and the events' receiver.
using AcarsJobHandle = JobListener<AcarsEvent>;

// 40.0 dB, in the tuner's tenths of a dB.
inline constexpr std::int32_t ACARS_GAIN_TENTHS = 400;
// Blocks allowed to wait for the decoder, about 0.9 s of samples; older ones are dropped.
inline constexpr std::size_t ACARS_MAX_WAITING_BLOCKS = 16;

// Starts the job thread, its events going to the window whose notice this is.
AcarsJobHandle start_acars(WakeSender notice);

// Sends the event (dropped without a word when the window is gone), then signals the notice.
void send_acars_event(const AcarsEventLink& link, AcarsEvent event);

// Job 2's stick set-up: the gain nearest 40 dB set by hand, bias tee off, sample buffer reset,
// tuned to 130,787,500 Hz at 2,400,000 pairs a second.
StickSetup acars_setup();

// The thread body; see above.
void acars_thread(Receiver<StopRequest> stop, AcarsEventLink link);

}  // namespace bw
