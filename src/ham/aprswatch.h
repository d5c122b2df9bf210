#pragma once
// APRS on the air: the receive chain from the stick's 8-bit I/Q to frames (narrow FM, the AFSK
// demodulator) and the listener thread of the APRS job, on 144.390 MHz or on the space station's
// relay, then following the station's Doppler shift by moving the stick's centre.
//
// The listener is portable, unlike its window: it talks to the window only through its event
// link and its stop channel, and the window runs it through a `JobListener`.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "src/base/channel.h"
#include "src/base/place.h"
#include "src/ham/aprs.h"
#include "src/ham/aprs_demod.h"
#include "src/listening/demod.h"
#include "src/sticks/job_link.h"
#include "src/sticks/job_runner.h"
#include "src/sticks/sticks/claims.h"
#include "src/sticks/sticks/listener.h"

namespace bw {

inline constexpr std::uint32_t aprs_frequency = 144'390'000;
inline constexpr std::uint32_t aprs_sample_rate = 1'152'000;
// The channel lies this far above the stick's centre.
inline constexpr std::uint32_t aprs_channel_offset = 250'000;
inline constexpr std::int32_t aprs_gain_tenths = 400;
// The Doppler offset is applied only once it has moved this far from the one applied.
inline constexpr std::int32_t aprs_doppler_step = 1'000;

// The stick's centre for the channel and a Doppler offset: frequency - 250,000 + offset, kept
// within 0..4,294,967,295.
std::uint32_t aprs_centre(std::uint32_t frequency, std::int32_t doppler);
// Whether a new Doppler offset lies far enough from the applied one to retune: 1,000 Hz or more.
bool aprs_doppler_moved(std::int32_t applied, std::int32_t offset);

// One stick's I/Q with the channel 250 kHz above the centre to good AX.25 frames: narrow FM to
// 48,000 samples a second, its first channel into the AFSK demodulator.
class AprsReceiver {
public:
    AprsReceiver();
    // The good frames completed in this block (an odd last byte is ignored).
    std::vector<std::vector<std::uint8_t>> process(std::span<const std::uint8_t> iq);

private:
    Demodulator demod_;
    AprsDemodulator afsk_;
    std::vector<StereoFrame> frames_;
    std::vector<float> sound_;
};

using AprsEvent = ListenerEvent<AprsReport>;
using AprsEventLink = JobEventLink<AprsEvent>;

// Puts the event on the channel (dropped without a word when the window is gone), then signals
// the window's notice.
void send_aprs_event(const AprsEventLink& link, AprsEvent event);

// The job's stick set-up for APRS: the gain nearest 40 dB (manual), bias tee off, the buffer
// reset, the centre for the channel and offset, 1,152,000 pairs a second.
StickSetup aprs_setup(std::uint32_t frequency, std::int32_t doppler);

// The APRS job's thread: Started once it has a stick (then Say with the opening's sentence, and
// Extra with the Doppler offset when it follows one), Results for every block that gave reports,
// Extra whenever the applied offset moves, NoRadio and Unplugged as its stick record tells. With a
// relay place it reads the saved orbit (again every 2 s while it is missing) and retunes at most
// once a second. A stop message, or the window dropping its sender, ends it. Nothing escapes it.
void aprs_listener(std::uint32_t frequency, std::optional<HomeLocation> relay_place, Receiver<StopRequest> stop,
                   AprsEventLink link);

}  // namespace bw
