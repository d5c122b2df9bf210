#pragma once
// FT8 on the air: the HF stick's numbers that the FT8 and WSPR listeners share, the FT8 receive
// chain from the stick's 8-bit I/Q at 1,152,000 pairs a second to upper-sideband sound at 12,800
// samples a second, the FT8 band plan, and the FT8 listener thread that cuts the sound into the
// 15-second slots of the wall clock and decodes each one.
//
// The listener is portable, unlike its window: it talks to the window only through its event
// link and its stop channel, and the window runs it through a `JobListener`.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/channel.h"
#include "src/dsp/fir.h"
#include "src/dsp/mixer.h"
#include "src/ham/ft8/decode.h"
#include "src/sticks/job_link.h"
#include "src/sticks/sticks/listener.h"

namespace bw {

// ---- Band plans ----

struct BandPlanEntry {
    std::string_view name;
    std::uint64_t dial_hz = 0;
};

// The ten FT8 dial frequencies, 160 meters first.
std::span<const BandPlanEntry> ft8_band_plan();
// The row of the plan with this dial, if any.
std::optional<std::size_t> band_plan_row(std::span<const BandPlanEntry> plan, std::uint64_t dial_hz);
// The band name of the plan's row with this dial, or "{} MHz" for a dial not in it.
std::string band_name_or_mhz_text(std::span<const BandPlanEntry> plan, std::uint32_t dial_hz);

// ---- The HF stick ----

inline constexpr std::uint32_t hf_sample_rate = 1'152'000;
// The dial lies this far above the stick's centre, clear of the direct-sampling DC spike.
inline constexpr std::uint32_t hf_dial_offset = 250'000;
// Above this the stick tunes as usual; at and below it hears the Q branch directly.
inline constexpr std::uint32_t hf_direct_sampling_top = 24'999'999;

// ---- The FT8 receive chain ----

inline constexpr std::size_t ft8_first_decimation = 10;  // to 115,200 a second
inline constexpr std::size_t ft8_second_decimation = 9;  // to 12,800 a second

// 8-bit I/Q with the dial 250 kHz above the centre to real sound in which dial + f Hz sounds at
// f Hz: the dial mixed to 0 Hz, a 40 kHz low-pass and a tenth kept; dial + 1,500 Hz mixed to
// 0 Hz, a 1,500 Hz low-pass and a ninth kept; then back up by 1,500 Hz, the real part alone.
class Ft8Receiver {
public:
    Ft8Receiver();

    // Appends the block's sound to `out` (an odd last byte is ignored): about 364 samples for
    // 65,536 bytes, one more or less with the decimators' phase.
    void process(std::span<const std::uint8_t> iq, std::vector<float>& out);

    double second_phase() const { return second_.phase(); }
    double third_phase() const { return third_.phase(); }

private:
    Mixer first_;
    ComplexFir first_low_;
    FrequencyShift second_;
    ComplexFir second_low_;
    FrequencyShift third_;
    std::vector<float> mixed_i_, mixed_q_, narrow_i_, narrow_q_, shifted_i_, shifted_q_, sound_i_, sound_q_;
};

// ---- The slots of the wall clock ----

inline constexpr double ft8_slot_seconds = 15.0;
inline constexpr std::size_t ft8_rate = 12'800;
// A slot whose first sound starts later than this after its beginning is not decoded.
inline constexpr std::size_t ft8_latest_lead_in = 12'800;
// A slot of no more sound than this (13.5 s) is not decoded.
inline constexpr std::size_t ft8_fewest_samples = 172'800;

// The sound of one open stick cut into slots. Sample j of a slot's buffer stands for the moment
// 15 k + j / 12,800 seconds since 1970.
class Ft8Slots {
public:
    // The sound of one block that ended at `stamp` (seconds since 1970). Gives the slot just
    // finished, cut or padded to 192,000 samples, when it was long enough to decode.
    std::optional<std::vector<float>> add(double stamp, std::span<const float> sound);

    bool skipping() const { return skipping_; }
    std::uint64_t slot() const { return slot_; }
    std::size_t buffered() const { return buffer_.size(); }

private:
    std::vector<float> buffer_;
    std::uint64_t slot_ = 0;
    bool skipping_ = false;
    bool seen_ = false;
};

// ---- The listener ----

using Ft8Event = ListenerEvent<Ft8Decode>;
using Ft8EventLink = JobEventLink<Ft8Event>;

// Puts the event on the channel (dropped without a word when the window is gone), then signals
// the window's notice.
void send_ft8_event(const Ft8EventLink& link, Ft8Event event);

// The FT8 job's thread: Started with the dial once it has a stick, Results for every decoded slot
// (empty ones too), NoRadio, Say and Unplugged as its stick record tells. A stop message, or the
// window dropping its sender, ends it. Nothing escapes it.
void ft8_listener(std::uint32_t dial_hz, Receiver<StopRequest> stop, Ft8EventLink link);

}  // namespace bw
