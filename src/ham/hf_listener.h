#pragma once
// What the FT8 and WSPR jobs share on the job runner: their stick set-up for HF and their plan,
// the blocks coming through the HF reader stamped with the wall clock. What a listener makes of
// its blocks (its receive chain, its slots or turns, its decoder) is its own: a new block handler
// for every stick the runner opens.
//
//     hf_listener<Ft8Decode>(Job::Ft8, dial, stop, link, [&link] {
//         return HfBlockHandler([&link, state = std::make_shared<...>()](double stamp, auto iq, const HfStopTest&) {
//             ...; return true;
//         });
//     });
#include <cstdint>
#include <functional>
#include <span>

#include "src/base/channel.h"
#include "src/sticks/job_link.h"
#include "src/sticks/job_runner.h"
#include "src/sticks/sticks/claims.h"
#include "src/sticks/sticks/listener.h"

namespace bw {

// The job's stick set-up for HF: automatic gain, bias tee off, Q-branch direct sampling at or
// below 24,999,999 Hz unless it is an RTL-SDR Blog model, the sample buffer reset, tuned 250 kHz
// below the dial (0 Hz at the least), 1,152,000 pairs a second.
StickSetup hf_setup(std::uint32_t dial_hz);

// Whether a stop has come; never waits. Once true it stays true.
using HfStopTest = std::function<bool()>;
// One block of the open stick: its stamp (seconds since 1970, just after its read) and its bytes.
// The stop test may be asked during long work; false ends the listener (a stop was seen).
using HfBlockHandler = std::function<bool(double stamp, std::span<const std::uint8_t> iq, const HfStopTest& stopped)>;

// The listener thread's body; returns when stopped. `new_stick` gives the handler of each
// opened stick, made after Opened (and its note) was told.
void run_hf_listener(Job job, std::uint32_t dial_hz, Receiver<StopRequest>& stop,
                     const std::function<void(StickNews)>& tell, const std::function<HfBlockHandler()>& new_stick);

// The same with the news sent on a window's link as that window's listener events, Opened as
// Started with the dial.
template <class Item>
void hf_listener(Job job, std::uint32_t dial_hz, Receiver<StopRequest>& stop,
                 const JobEventLink<ListenerEvent<Item>>& link, const std::function<HfBlockHandler()>& new_stick) {
    run_hf_listener(job, dial_hz, stop, tell_on(link, dial_hz), new_stick);
}

}  // namespace bw
