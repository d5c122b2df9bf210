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

#include "src/dsp/fir.h"
#include "src/listening/stereo_frame.h"
#include "src/presets/bands.h"

namespace bw {

// Mixes +250 kHz down to 0 Hz. The step is exactly -125/576 of a turn a pair, so the phase of
// pair n is that of n mod 576 and a table of 576 cosines and sines, each computed in double
// precision and rounded to single, gives what a running double-precision phase gives.
class DownMixer {
public:
    // Appends the mixed pairs of the block, each byte x taken as (x - 127.5) / 127.5; a
    // trailing odd byte is ignored. The position carries over to the next block.
    void process(std::span<const std::uint8_t> iq, std::vector<float>& i_out, std::vector<float>& q_out);
    std::size_t position() const { return position_; }  // pairs mixed, mod 576

private:
    std::size_t position_ = 0;
};

struct ChainLevel {
    float level = 0.0f;        // smoothed, dB
    float block_level = 0.0f;  // the last block's, dB
    // Takes a block's level: block_level = it, level moves a quarter of the way to it.
    void update(float block);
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
    DownMixer mixer_;
    FirFilter front_i_, front_q_, channel_i_, channel_q_, audio_;
    float prev_i_ = 0.0f, prev_q_ = 0.0f;
    float carrier_ = 0.0f;  // AM: the carrier average
    float mean_ = 0.0f;     // FM: the discriminator's running mean
    float deemphasis_ = 0.0f;
    std::vector<float> fm_audio_;
    bool am_;
    std::vector<float> mi_, mq_, i288_, q288_, i48_, q48_, detected_, audio_out_;
};

// Wide FM with the 19 kHz pilot, stereo from the 38 kHz subcarrier, and 75 µs de-emphasis.
class WideFmDemod {
public:
    WideFmDemod();
    void process(std::span<const std::uint8_t> iq, std::vector<StereoFrame>& out);
    ChainLevel level;
    bool stereo() const { return stereo_; }
    float stereo_gain() const { return stereo_gain_; }
    // This block's discriminator output at 288,000 a second (75 kHz deviation = 1.0).
    const std::vector<float>& multiplex() const { return multiplex_; }

private:
    DownMixer mixer_;
    FirFilter front_i_, front_q_;
    float prev_i_ = 0.0f, prev_q_ = 0.0f;
    std::vector<float> multiplex_;
    // The 63-tap 100 kHz predictor of the noise estimate; its history is the noise history.
    FirFilter noise_;
    double pilot_phase_ = 0.0, pilot_frequency_ = 0.0;
    float fast_i_ = 0.0f, fast_q_ = 0.0f, slow_i_ = 0.0f, slow_q_ = 0.0f;
    float stereo_gain_ = 0.0f;
    float left_ = 0.0f, right_ = 0.0f;
    bool stereo_ = false;
    FirFilter sum_, difference_;
    std::vector<float> mi_, mq_, i288_, q288_, noise_window_, predicted_, diff_in_, sum_out_, diff_out_;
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
    FirFilter front_i_, front_q_, channel_i_, channel_q_, third_i_, third_q_, side_i_, side_q_, interpolate_;
    double shift1_ = 0.0, shift1_step_;
    double shift2_ = 0.0, shift2_step_;
    float gain_ = 0.001f;
    float decay_;
    std::vector<float> mi_, mq_, i288_, q288_, i48_, q48_, i12_, q12_, s_i_, s_q_, side_out_i_, side_out_q_,
        stuffed_, audio_out_;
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
