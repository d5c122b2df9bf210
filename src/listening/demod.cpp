#include "src/listening/demod.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace bw {

namespace {

constexpr float front_band = 80'000.0f;  // the 48-tap front filters pass ±40 kHz

// 75 µs de-emphasis at 48,000 a second.
float deemphasis_alpha() {
    return Deemphasis::alpha_for(75e-6, 48'000.0);
}

void append_frames(std::span<const float> left, std::span<const float> right, std::vector<StereoFrame>& out) {
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t k = 0; k < n; ++k)
        out.push_back({std::clamp(left[k], -1.0f, 1.0f), std::clamp(right[k], -1.0f, 1.0f)});
}

template <class... Lists>
void clear_all(Lists&... lists) {
    (lists.clear(), ...);
}

}  // namespace

// ---- Narrow ----------------------------------------------------------------------------------

NarrowDemod::NarrowDemod(bool am)
    : cutoff_(am ? 5'000.0f : 8'000.0f),
      am_(am),
      front_i_(lowpass_taps(48, 40'000.0f, 1'152'000.0f), 4),
      front_q_(front_i_.taps(), 4),
      channel_i_(lowpass_taps(128, cutoff_, 288'000.0f), 6),
      channel_q_(channel_i_.taps(), 6),
      audio_(lowpass_taps(64, 3'500.0f, 48'000.0f), 1),
      // The carrier average and the discriminator's running mean both follow a quarter second.
      envelope_(1.0f / 12'000.0f, 0.7f, 0.0001f),
      // 48,000 / (2π × 5,000): a 5 kHz deviation gives 1.0.
      discriminator_(1.5278873f, FmDiscriminator::Angle::Exact),
      mean_(1.0f / 12'000.0f),
      deemphasis_(deemphasis_alpha()) {}

void NarrowDemod::process(std::span<const std::uint8_t> iq, std::vector<StereoFrame>& out) {
    clear_all(mi_, mq_, i288_, q288_, i48_, q48_, discriminated_, detected_, audio_out_, emphasised_);
    mixer_.process(iq, mi_, mq_);
    front_i_.process(mi_, i288_);
    front_q_.process(mq_, q288_);
    channel_i_.process(i288_, i48_);
    channel_q_.process(q288_, q48_);
    level.update(channel_level(mean_power(i288_, q288_), mean_power(i48_, q48_), 2.0f * cutoff_, front_band));

    if (am_) {
        envelope_.process(i48_, q48_, detected_);
    } else {
        discriminator_.process(i48_, q48_, discriminated_);
        mean_.process(discriminated_, detected_);
    }
    audio_.process(detected_, audio_out_);
    if (am_) {
        fm_audio_.clear();
        append_frames(audio_out_, audio_out_, out);
        return;
    }
    fm_audio_.assign(audio_out_.begin(), audio_out_.end());
    deemphasis_.process(audio_out_, emphasised_);
    append_frames(emphasised_, emphasised_, out);
}

// ---- Wide FM ---------------------------------------------------------------------------------

WideFmDemod::WideFmDemod()
    : front_i_(lowpass_taps(96, 115'000.0f, 1'152'000.0f), 4),
      front_q_(front_i_.taps(), 4),
      // 288,000 / (2π × 75,000): a 75 kHz deviation gives 1.0.
      discriminator_(0.611155f, FmDiscriminator::Angle::Fast),
      noise_(lowpass_taps(63, 100'000.0f, 288'000.0f), 1e-9f),
      pilot_(19'000.0, 288'000.0),
      sum_(lowpass_taps(96, 15'000.0f, 288'000.0f), 6),
      difference_(sum_.taps(), 6),
      matrix_(0.0010416667f),  // 1/960: 20 ms from mono to full stereo
      left_(deemphasis_alpha()),
      right_(deemphasis_alpha()) {}

void WideFmDemod::process(std::span<const std::uint8_t> iq, std::vector<StereoFrame>& out) {
    clear_all(mi_, mq_, i288_, q288_, multiplex_, diff_in_, sum_out_, diff_out_, left_in_, right_in_, left_out_,
              right_out_);
    mixer_.process(iq, mi_, mq_);
    front_i_.process(mi_, i288_);
    front_q_.process(mq_, q288_);
    discriminator_.process(i288_, q288_, multiplex_);

    // A block too short for one noise window says nothing about the noise, so the level stays
    // where it was (counting it as no noise would read 85 dB). 0.34 is the multiplex's mean
    // square at full deviation.
    if (const auto noise = noise_.process(multiplex_))
        level.update(std::max(0.0f, 10.0f * std::log10(0.34f / *noise)));
    else
        level.block_level = level.level;

    pilot_.process(multiplex_, diff_in_);
    sum_.process(multiplex_, sum_out_);
    difference_.process(diff_in_, diff_out_);
    matrix_.process(sum_out_, diff_out_, pilot_.locked() ? 1.0f : 0.0f, left_in_, right_in_);
    left_.process(left_in_, left_out_);
    right_.process(right_in_, right_out_);
    append_frames(left_out_, right_out_, out);
}

// ---- SSB and CW ------------------------------------------------------------------------------

namespace {

// The first shift centres the wanted sideband on 0 Hz at 12,000 a second; the second moves it
// back up to be heard, CW's carrier to a 700 Hz note.
double centring_hz(Mode mode) { return mode == Mode::Lsb ? 1'500.0 : mode == Mode::Usb ? -1'500.0 : 0.0; }
double hearing_hz(Mode mode) { return mode == Mode::Usb ? 1'500.0 : mode == Mode::Lsb ? -1'500.0 : 700.0; }

}  // namespace

SsbDemod::SsbDemod(Mode mode)
    : bw_(mode == Mode::Cw ? 250.0f : 1'400.0f),
      front_i_(lowpass_taps(48, 40'000.0f, 1'152'000.0f), 4),
      front_q_(front_i_.taps(), 4),
      channel_i_(lowpass_taps(128, 5'000.0f, 288'000.0f), 6),
      channel_q_(channel_i_.taps(), 6),
      third_i_(lowpass_taps(64, 4'500.0f, 48'000.0f), 4),
      third_q_(third_i_.taps(), 4),
      centre_(FrequencyShift::for_frequency(centring_hz(mode), 12'000.0)),
      side_i_(lowpass_taps(255, bw_, 12'000.0f), 1),
      side_q_(side_i_.taps(), 1),
      back_(FrequencyShift::for_frequency(hearing_hz(mode), 12'000.0)),
      // Fast attack, slow release: sidebands recover in about half a second, CW in two.
      gain_(0.05f, mode == Mode::Cw ? 0.00005f : 0.0002f, 0.00001f, 0.3f, 0.001f),
      // Up to 48,000 a second: each sample followed by three zeros, times 4 to keep the level.
      interpolate_(lowpass_taps(64, 3'200.0f, 48'000.0f), 4, 4.0f) {}

void SsbDemod::process(std::span<const std::uint8_t> iq, std::vector<StereoFrame>& out) {
    clear_all(mi_, mq_, i288_, q288_, i48_, q48_, i12_, q12_, s_i_, s_q_, side_out_i_, side_out_q_, heard_,
              controlled_, audio_out_);
    mixer_.process(iq, mi_, mq_);
    front_i_.process(mi_, i288_);
    front_q_.process(mq_, q288_);
    channel_i_.process(i288_, i48_);
    channel_q_.process(q288_, q48_);
    third_i_.process(i48_, i12_);
    third_q_.process(q48_, q12_);
    centre_.process(i12_, q12_, s_i_, s_q_);
    side_i_.process(s_i_, side_out_i_);
    side_q_.process(s_q_, side_out_q_);
    level.update(channel_level(mean_power(i288_, q288_), mean_power(side_out_i_, side_out_q_), 2.0f * bw_, front_band));
    back_.process_real(side_out_i_, side_out_q_, heard_);
    gain_.process(heard_, controlled_);
    interpolate_.process(controlled_, audio_out_);
    append_frames(audio_out_, audio_out_, out);
}

// ---- Demodulator -----------------------------------------------------------------------------

Demodulator Demodulator::create(Mode mode) {
    switch (mode) {
        case Mode::Am:
            return Demodulator(NarrowDemod(true));
        case Mode::Nfm:
        case Mode::P25:
            return Demodulator(NarrowDemod(false));
        case Mode::Wfm:
            return Demodulator(WideFmDemod());
        case Mode::Usb:
        case Mode::Lsb:
        case Mode::Cw:
            return Demodulator(SsbDemod(mode));
    }
    return Demodulator(NarrowDemod(false));
}

void Demodulator::process(std::span<const std::uint8_t> iq, std::vector<StereoFrame>& out) {
    std::visit([&](auto& chain) { chain.process(iq, out); }, chain_);
}

ChainLevel& Demodulator::chain_level() {
    return std::visit([](auto& chain) -> ChainLevel& { return chain.level; }, chain_);
}

const ChainLevel& Demodulator::chain_level() const {
    return std::visit([](const auto& chain) -> const ChainLevel& { return chain.level; }, chain_);
}

float Demodulator::level() const { return chain_level().level; }
void Demodulator::set_level(float level) { chain_level().level = level; }
float Demodulator::block_level() const { return chain_level().block_level; }

bool Demodulator::stereo() const {
    const auto* w = wide_fm();
    return w && w->stereo();
}

const std::vector<float>& Demodulator::multiplex() const {
    static const std::vector<float> none;
    const auto* w = wide_fm();
    return w ? w->multiplex() : none;
}

const std::vector<float>& Demodulator::fm_audio() const {
    static const std::vector<float> none;
    const auto* nd = narrow();
    return nd ? nd->fm_audio() : none;
}

// ---- Neighbour-leak test ---------------------------------------------------------------------

namespace {

// A moving sum of the last 12 mixed pairs, a coarse low-pass with its first null at 96 kHz,
// and the energy of that sum from the 13th pair on.
struct MovingEnergy {
    std::array<float, 12> ring_i{}, ring_q{};
    float sum_i = 0.0f, sum_q = 0.0f, energy = 0.0f;
};

// Runs one chunk through three of them side by side: their sums are independent chains, and
// in locals they stay in registers.
void add_chunk(MovingEnergy& w, MovingEnergy& b, MovingEnergy& a, const float* wi, const float* wq, const float* bi,
               const float* bq, const float* ai, const float* aq, std::size_t pairs, std::size_t& slot,
               std::size_t& seen) {
    float wsi = w.sum_i, wsq = w.sum_q, we = w.energy;
    float bsi = b.sum_i, bsq = b.sum_q, be = b.energy;
    float asi = a.sum_i, asq = a.sum_q, ae = a.energy;
    for (std::size_t j = 0; j < pairs; ++j) {
        wsi = wsi + wi[j] - w.ring_i[slot];
        wsq = wsq + wq[j] - w.ring_q[slot];
        bsi = bsi + bi[j] - b.ring_i[slot];
        bsq = bsq + bq[j] - b.ring_q[slot];
        asi = asi + ai[j] - a.ring_i[slot];
        asq = asq + aq[j] - a.ring_q[slot];
        w.ring_i[slot] = wi[j];
        w.ring_q[slot] = wq[j];
        b.ring_i[slot] = bi[j];
        b.ring_q[slot] = bq[j];
        a.ring_i[slot] = ai[j];
        a.ring_q[slot] = aq[j];
        if (++slot == 12) slot = 0;
        if (seen++ >= 12) {
            we += wsi * wsi + wsq * wsq;
            be += bsi * bsi + bsq * bsq;
            ae += asi * asi + asq * asq;
        }
    }
    w.sum_i = wsi, w.sum_q = wsq, w.energy = we;
    b.sum_i = bsi, b.sum_q = bsq, b.energy = be;
    a.sum_i = asi, a.sum_q = asq, a.energy = ae;
}

}  // namespace

bool offset_energy(std::span<const std::uint8_t> iq) {
    // The wanted frequency 250 kHz above the centre, the neighbours 200 kHz below and above it;
    // their tables are built once and copied for each test.
    static const Mixer mixers[] = {Mixer(250'000.0, 1'152'000.0), Mixer(50'000.0, 1'152'000.0),
                                   Mixer(450'000.0, 1'152'000.0)};
    Mixer wanted = mixers[0], below = mixers[1], above = mixers[2];
    MovingEnergy w, b, a;
    constexpr std::size_t chunk = 512;
    std::array<float, chunk> wi, wq, bi, bq, ai, aq;
    std::size_t slot = 0, seen = 0;
    const std::size_t pairs = iq.size() / 2;
    for (std::size_t from = 0; from < pairs; from += chunk) {
        const std::size_t n = std::min(chunk, pairs - from);
        const auto bytes = iq.subspan(2 * from, 2 * n);
        wanted.process(bytes, wi, wq);
        below.process(bytes, bi, bq);
        above.process(bytes, ai, aq);
        add_chunk(w, b, a, wi.data(), wq.data(), bi.data(), bq.data(), ai.data(), aq.data(), n, slot, seen);
    }
    const float count = static_cast<float>(std::max<std::size_t>(pairs > 12 ? pairs - 12 : 0, 1));
    const float neighbour = std::max(b.energy / count, a.energy / count);
    return 10.0f * std::log10(neighbour / std::max(w.energy / count, 1e-12f)) >= 10.0f;
}

}  // namespace bw
