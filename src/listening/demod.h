#pragma once
// The main radio's demodulators: one block of 8-bit I/Q at 1,152,000 pairs a second, the wanted
// signal 250 kHz above the stick's centre, into stereo frames at 48,000 a second, by mode.
// Three chains: narrow (AM, narrow FM, P25's narrow FM), wide FM (pilot, stereo, the 288,000
// samples-a-second multiplex for RDS) and SSB (upper, lower sideband and CW). Each keeps a
// smoothed signal-to-noise level in dB (0 or more) that the radio shows, scans and squelches on.
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "src/dsp/agc.h"
#include "src/dsp/dcblock.h"
#include "src/dsp/deemphasis.h"
#include "src/dsp/discriminator.h"
#include "src/dsp/envelope.h"
#include "src/dsp/fir.h"
#include "src/dsp/level.h"
#include "src/dsp/mixer.h"
#include "src/dsp/pilot.h"
#include "src/dsp/resample.h"
#include "src/dsp/stereo.h"
#include "src/listening/mode.h"
#include "src/listening/stereo_frame.h"

namespace bw {

// Mixes +250 kHz down to 0 Hz at 1,152,000 pairs a second: -125/576 of a turn a pair, so the
// phase of pair n is that of n mod 576 and the mixer's table of 576 cosines and sines gives what
// a running double-precision phase gives.
class DownMixer : public Mixer {
public:
    DownMixer() : Mixer(250'000.0, 1'152'000.0) {}
};

// AM (5 kHz channel), narrow FM and P25 (8 kHz channel).
class NarrowDemod {
public:
    explicit NarrowDemod(bool am);
    void process(std::span<const std::uint8_t> iq, std::vector<StereoFrame>& out);
    ChainLevel level;
    bool am() const { return am_; }
    // This block's narrow FM audio before de-emphasis (empty for AM).
    const std::vector<float>& fm_audio() const { return fm_audio_; }

private:
    float cutoff_;
    bool am_;
    DownMixer mixer_;
    FirFilter front_i_, front_q_, channel_i_, channel_q_, audio_;
    AmEnvelope envelope_;
    FmDiscriminator discriminator_;
    DcBlock mean_;
    Deemphasis deemphasis_;
    std::vector<float> fm_audio_;
    std::vector<float> mi_, mq_, i288_, q288_, i48_, q48_, discriminated_, detected_, audio_out_, emphasised_;
};

// Wide FM with the 19 kHz pilot, stereo from the 38 kHz subcarrier, and 75 µs de-emphasis.
class WideFmDemod {
public:
    WideFmDemod();
    void process(std::span<const std::uint8_t> iq, std::vector<StereoFrame>& out);
    ChainLevel level;
    bool stereo() const { return pilot_.locked(); }
    float stereo_gain() const { return matrix_.gain(); }
    // This block's discriminator output at 288,000 a second (75 kHz deviation = 1.0).
    const std::vector<float>& multiplex() const { return multiplex_; }

private:
    DownMixer mixer_;
    FirFilter front_i_, front_q_;
    FmDiscriminator discriminator_;
    std::vector<float> multiplex_;
    NoiseLevel noise_;
    PilotLoop pilot_;
    FirFilter sum_, difference_;
    StereoMatrix matrix_;
    Deemphasis left_, right_;
    std::vector<float> mi_, mq_, i288_, q288_, diff_in_, sum_out_, diff_out_, left_in_, right_in_, left_out_,
        right_out_;
};

// Upper and lower sideband (1,400 Hz half-width) and CW (250 Hz, heard as a 700 Hz note).
class SsbDemod {
public:
    explicit SsbDemod(Mode mode);
    void process(std::span<const std::uint8_t> iq, std::vector<StereoFrame>& out);
    ChainLevel level;

private:
    float bw_;
    DownMixer mixer_;
    FirFilter front_i_, front_q_, channel_i_, channel_q_, third_i_, third_q_;
    FrequencyShift centre_;
    FirFilter side_i_, side_q_;
    FrequencyShift back_;
    GainControl gain_;
    Interpolator interpolate_;
    std::vector<float> mi_, mq_, i288_, q288_, i48_, q48_, i12_, q12_, s_i_, s_q_, side_out_i_, side_out_q_, heard_,
        controlled_, audio_out_;
};

class Demodulator {
public:
    // Narrow for AM, narrow FM and P25; wide FM; SSB for upper, lower sideband and CW.
    static Demodulator create(Mode mode);

    // Demodulates the whole block and appends its frames to `out` (the caller clears it).
    // A 65,536-byte block gives 1,365 or 1,366 frames in the narrow and wide FM chains and
    // 1,364 or 1,368 in the SSB chain once the filters have filled.
    void process(std::span<const std::uint8_t> iq, std::vector<StereoFrame>& out);

    float level() const;
    void set_level(float level);
    float block_level() const;
    bool is_wide_fm() const { return std::holds_alternative<WideFmDemod>(chain_); }
    bool is_narrow() const { return std::holds_alternative<NarrowDemod>(chain_); }
    bool is_ssb() const { return std::holds_alternative<SsbDemod>(chain_); }
    bool stereo() const;                          // false outside wide FM
    const std::vector<float>& multiplex() const;  // empty outside wide FM
    const std::vector<float>& fm_audio() const;   // empty outside narrow FM
    const WideFmDemod* wide_fm() const { return std::get_if<WideFmDemod>(&chain_); }
    const NarrowDemod* narrow() const { return std::get_if<NarrowDemod>(&chain_); }

private:
    template <class T>
    explicit Demodulator(T chain) : chain_(std::move(chain)) {}
    ChainLevel& chain_level();
    const ChainLevel& chain_level() const;
    std::variant<NarrowDemod, WideFmDemod, SsbDemod> chain_;
};

// The neighbour-leak test: true when the signal 200 kHz below or above the wanted frequency is
// at least ten times (10 dB) stronger than the wanted one.
bool offset_energy(std::span<const std::uint8_t> iq);

}  // namespace bw
