#pragma once
// The space station's pictures on the air: the stick opener of the picture job and its listener
// thread. The listener tunes the stick 250 kHz below the picture frequency as the station's
// Doppler shift moves it, demodulates narrow FM, brings the sound to 24,000 samples a second
// through the SSTV sound filter and hands it to the SSTV decoder; it tells the Space station
// window what happens as `PictureEvent`s.
//
// The listener is portable, unlike its window: it talks to the window only through its event
// link and its stop channel, and the window runs it through a `JobListener`.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "src/base/channel.h"
#include "src/base/place.h"
#include "src/ham/iss.h"
#include "src/ham/sstv.h"
#include "src/listening/demod.h"
#include "src/sticks/job_link.h"
#include "src/sticks/job_runner.h"
#include "src/sticks/sticks/claims.h"
#include "src/sticks/sticks/listener.h"

namespace bw {

inline constexpr std::uint32_t sstv_sample_rate = 1'152'000;
// The picture lies this far above the stick's centre.
inline constexpr std::uint32_t sstv_picture_offset = 250'000;
inline constexpr std::int32_t sstv_gain_tenths = 400;
// A new Doppler offset is told only when it moved this far from the last one told.
inline constexpr std::int32_t sstv_doppler_step_hz = 500;

namespace picture {
// The Doppler offset now: heard minus sent, in Hz.
struct Doppler {
    std::int32_t offset_hz = 0;
};
// The decoder accepted a header: a picture of this mode is coming in.
struct Incoming {
    SstvMode mode = SstvMode::Robot36;
};
}  // namespace picture

// The listener's messages, in the order of their kinds: Started (the picture frequency), NoRadio,
// Say, Doppler, Incoming, Picture, Unplugged.
using PictureEvent = std::variant<listener::Started, listener::NoRadio, listener::Say, picture::Doppler,
                                  picture::Incoming, SstvPicture, listener::Unplugged>;
using PictureEventLink = JobEventLink<PictureEvent>;

// What the listener listens for: the picture frequency, and what the Doppler shift is worked out
// from (no shift is followed without both).
struct PictureListening {
    std::uint32_t picture_hz = 437'550'000;
    std::optional<OrbitElements> orbit;
    std::optional<HomeLocation> place;
};

// The job's stick set-up for the pictures: the tuner gain nearest 40 dB in manual mode, bias tee
// off, the sample buffer reset, tuned 250 kHz below the picture frequency (0 Hz at the least),
// 1,152,000 pairs a second.
StickSetup sstv_setup(std::uint32_t picture_hz);

// The sound of the stick's I/Q as the decoder takes it: narrow FM, its left channel, the sound
// filter. One chain per stick held.
class SstvReceiver {
public:
    SstvReceiver();
    // Appends the decoder's sound of one block (about 683 samples for 65,536 bytes) to `out`.
    void process(std::span<const std::uint8_t> iq, std::vector<float>& out);

private:
    Demodulator demodulator_;
    FirFilter filter_;
    std::vector<StereoFrame> frames_;
    std::vector<float> left_;
};

// The picture job's thread: Started with the picture frequency once it has a stick, Say,
// NoRadio and Unplugged as its stick record tells, Doppler as the shift moves, Incoming and
// Picture as the decoder gives them. A stop message, or the window dropping its sender, ends it.
// Nothing escapes it.
void iss_picture_listener(PictureListening listening, Receiver<StopRequest> stop, PictureEventLink link);

}  // namespace bw
