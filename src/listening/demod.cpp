#include "src/listening/demod.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace bw {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;
constexpr std::size_t mixer_period = 576;  // 1,152,000 / 2,000: every offset used is a whole multiple of 2 kHz

// A byte x as (x - 127.5) / 127.5.
const std::array<float, 256>& byte_values() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int x = 0; x < 256; ++x) t[x] = (static_cast<float>(x) - 127.5f) / 127.5f;
        return t;
    }();
    return table;
}

// cos and sin of pair n's phase, n × (-2π × turns / 576), for n = 0 … 575.
struct MixerTable {
    std::array<float, mixer_period> c{}, s{};
    explicit MixerTable(std::size_t turns) {
        for (std::size_t n = 0; n < mixer_period; ++n) {
            const double phase = -two_pi * static_cast<double>(turns * n % mixer_period) / mixer_period;
            c[n] = static_cast<float>(std::cos(phase));
            s[n] = static_cast<float>(std::sin(phase));
        }
    }
};

// 250 kHz: 125/576 of a turn a pair; 50 kHz and 450 kHz for the neighbours of the leak test.
const MixerTable& wanted_mixer() {
    static const MixerTable table(125);
    return table;
}

float clamp1(float x) { return std::clamp(x, -1.0f, 1.0f); }

// One step of a ramp toward the target. The last step may be up to 1 % longer than
// `step` (the rounding of 960 single-precision additions), so that a full ramp of 1/step steps
// ends exactly on the target rather than one frame later.
float move_toward(float value, float target, float step) {
    const float gap = target - value;
    if (std::abs(gap) <= step * 1.01f) return target;
    return value + (gap > 0.0f ? step : -step);
}

// Mean of i² + q² over the shorter list, divided by the count of the first.
float mean_power(const std::vector<float>& i, const std::vector<float>& q) {
    const std::size_t n = std::min(i.size(), q.size());
    float sum = 0.0f;
    for (std::size_t k = 0; k < n; ++k) sum += i[k] * i[k] + q[k] * q[k];
    return sum / static_cast<float>(std::max<std::size_t>(i.size(), 1));
}

// Signal-to-noise in dB: the channel's power density against the noise density of the rest of
// the 80 kHz front band.
float channel_level(float p_wide, float p_chan, float channel_width) {
    float n0 = std::max(p_wide - p_chan, 0.001f * p_wide) / (80'000.0f - channel_width);
    n0 = std::max(n0, 1e-12f);
    return std::max(0.0f, 10.0f * std::log10((p_chan / channel_width) / n0));
}

// 75 µs de-emphasis at 48,000 a second: 1 - e^(-1 / (48,000 × 75 µs)).
constexpr float deemphasis_alpha = 0.24253488f;

void mix_table(const MixerTable& t, std::size_t& position, std::span<const std::uint8_t> iq, std::vector<float>& i_out,
               std::vector<float>& q_out) {
    const auto& v = byte_values();
    const std::size_t pairs = iq.size() / 2;
    const std::size_t first = i_out.size();
    i_out.resize(first + pairs);
    q_out.resize(first + pairs);
    float* io = i_out.data() + first;
    float* qo = q_out.data() + first;
    std::size_t p = position;
    for (std::size_t k = 0; k < pairs; ++k) {
        const float i = v[iq[2 * k]];
        const float q = v[iq[2 * k + 1]];
        const float c = t.c[p];
        const float s = t.s[p];
        io[k] = i * c - q * s;
        qo[k] = q * c + i * s;
        if (++p == mixer_period) p = 0;
    }
    position = p;
}

}  // namespace

void DownMixer::process(std::span<const std::uint8_t> iq, std::vector<float>& i_out, std::vector<float>& q_out) {
    mix_table(wanted_mixer(), position_, iq, i_out, q_out);
}

void ChainLevel::update(float block) {
    block_level = block;
    level += (block - level) * 0.25f;
}

// ---- Narrow ----------------------------------------------------------------------------------

NarrowDemod::NarrowDemod(bool am)
    : cutoff_(am ? 5'000.0f : 8'000.0f),
      front_i_(lowpass_taps(48, 40'000.0f, 1'152'000.0f), 4),
      front_q_(front_i_.taps(), 4),
      channel_i_(lowpass_taps(128, cutoff_, 288'000.0f), 6),
      channel_q_(channel_i_.taps(), 6),
      audio_(lowpass_taps(64, 3'500.0f, 48'000.0f), 1),
      am_(am) {}

void NarrowDemod::process(std::span<const std::uint8_t> iq, std::vector<StereoFrame>& out) {
    mi_.clear();
    mq_.clear();
    i288_.clear();
    q288_.clear();
    i48_.clear();
    q48_.clear();
    mixer_.process(iq, mi_, mq_);
    front_i_.process(mi_, i288_);
    front_q_.process(mq_, q288_);
    channel_i_.process(i288_, i48_);
    channel_q_.process(q288_, q48_);

    const float width = 2.0f * cutoff_;
    level.update(channel_level(mean_power(i288_, q288_), mean_power(i48_, q48_), width));

    const std::size_t n = std::min(i48_.size(), q48_.size());
    detected_.resize(n);
    constexpr float mean_rate = 1.0f / 12'000.0f;
    if (am_) {
        for (std::size_t k = 0; k < n; ++k) {
            const float a = std::sqrt(i48_[k] * i48_[k] + q48_[k] * q48_[k]);
            carrier_ += (a - carrier_) * mean_rate;
            detected_[k] = clamp1(((a - carrier_) / std::max(carrier_, 0.0001f)) * 0.7f);
        }
    } else {
        for (std::size_t k = 0; k < n; ++k) {
            const float i = i48_[k], q = q48_[k];
            const float d = std::atan2(prev_i_ * q - prev_q_ * i, prev_q_ * q + prev_i_ * i);
            prev_i_ = i;
            prev_q_ = q;
            // 48,000 / (2π × 5,000): a 5 kHz deviation gives 1.0.
            const float v = d * 1.5278873f;
            mean_ += (v - mean_) * mean_rate;
            detected_[k] = v - mean_;
        }
    }

    audio_out_.clear();
    audio_.process(detected_, audio_out_);
    if (am_) {
        fm_audio_.clear();
        for (float y : audio_out_) out.push_back({clamp1(y), clamp1(y)});
        return;
    }
    fm_audio_.assign(audio_out_.begin(), audio_out_.end());
    for (float x : audio_out_) {
        deemphasis_ = deemphasis_ + deemphasis_alpha * (x - deemphasis_);
        const float y = clamp1(deemphasis_);
        out.push_back({y, y});
    }
}

// ---- Wide FM ---------------------------------------------------------------------------------

WideFmDemod::WideFmDemod()
    : front_i_(lowpass_taps(96, 115'000.0f, 1'152'000.0f), 4),
      front_q_(front_i_.taps(), 4),
      noise_(lowpass_taps(63, 100'000.0f, 288'000.0f), 1),
      sum_(lowpass_taps(96, 15'000.0f, 288'000.0f), 6),
      difference_(sum_.taps(), 6) {}

void WideFmDemod::process(std::span<const std::uint8_t> iq, std::vector<StereoFrame>& out) {
    mi_.clear();
    mq_.clear();
    i288_.clear();
    q288_.clear();
    mixer_.process(iq, mi_, mq_);
    front_i_.process(mi_, i288_);
    front_q_.process(mq_, q288_);

    // Discriminator; 288,000 / (2π × 75,000): a 75 kHz deviation gives 1.0.
    const std::size_t n = std::min(i288_.size(), q288_.size());
    multiplex_.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        const float i = i288_[k], q = q288_[k];
        multiplex_[k] = std::atan2(prev_i_ * q - prev_q_ * i, prev_i_ * i + prev_q_ * q) * 0.611155f;
        prev_i_ = i;
        prev_q_ = q;
    }

    // Noise: what the 100 kHz predictor cannot explain of each sample, over windows of 63.
    const std::vector<float>& held = noise_.history();
    const std::size_t total = held.size() + multiplex_.size();
    if (total < 63) {
        // Too few samples for one window: the block says nothing about the noise, so the
        // level stays where it was (counting it as no noise would read 85 dB).
        noise_.process(multiplex_, predicted_);
        level.block_level = level.level;
    } else {
        noise_window_.assign(held.begin(), held.end());
        noise_window_.insert(noise_window_.end(), multiplex_.begin(), multiplex_.end());
        predicted_.clear();
        noise_.process(multiplex_, predicted_);
        float sum = 0.0f;
        for (std::size_t u = 0; u < predicted_.size(); ++u) {
            const float r = noise_window_[u + 31] - predicted_[u];
            sum += r * r;
        }
        const float noise = std::max(sum / static_cast<float>(total - 62), 1e-9f);
        level.update(std::max(0.0f, 10.0f * std::log10(0.34f / noise)));
    }
    predicted_.clear();

    // Pilot loop at 19 kHz; the difference signal is the multiplex times twice the pilot's
    // double-frequency sine (the 38 kHz subcarrier).
    diff_in_.resize(n);
    double p = pilot_phase_, f = pilot_frequency_;
    float fi = fast_i_, fq = fast_q_, si = slow_i_, sq = slow_q_;
    constexpr float slow_rate = 1.0f / 14'400.0f;
    for (std::size_t k = 0; k < n; ++k) {
        const float x = multiplex_[k];
        const double sd = std::sin(p), cd = std::cos(p);
        const float s = static_cast<float>(sd);
        const float c = static_cast<float>(cd);
        // sin 2p as 2 sin p cos p in double: equal to sin(2p) far below single-precision rounding.
        const float s2 = static_cast<float>(2.0 * sd * cd);
        diff_in_[k] = x * -2.0f * s2;
        fi += (x * c - fi) * 0.002f;
        fq += (-(x * s) - fq) * 0.002f;
        si += (fi - si) * slow_rate;
        sq += (fq - sq) * slow_rate;
        const float e = std::atan2(fq, fi);
        f += static_cast<double>(e) * 1.9e-7;
        // The last term is one 19 kHz cycle's share of a 288,000 a second sample: 2π × 19,000 / 288,000.
        p = p + (static_cast<double>(e) * 0.00062 + (f + 0.41451569734865323));
        if (p > two_pi) p -= two_pi;
    }
    pilot_phase_ = p;
    pilot_frequency_ = f;
    fast_i_ = fi;
    fast_q_ = fq;
    slow_i_ = si;
    slow_q_ = sq;

    const float amplitude = std::sqrt(si * si + sq * sq);
    const float angle = std::atan2(sq, si);
    if (stereo_)
        stereo_ = 2.0f * amplitude > 0.01f && std::abs(angle) < 0.8f;
    else
        stereo_ = 2.0f * amplitude > 0.02f && std::abs(angle) < 0.3f;
    const float target = stereo_ ? 1.0f : 0.0f;

    sum_out_.clear();
    diff_out_.clear();
    sum_.process(multiplex_, sum_out_);
    difference_.process(diff_in_, diff_out_);
    const std::size_t frames = std::min(sum_out_.size(), diff_out_.size());
    constexpr float gain_step = 0.0010416667f;  // 1/960: 20 ms from mono to full stereo
    for (std::size_t k = 0; k < frames; ++k) {
        stereo_gain_ = move_toward(stereo_gain_, target, gain_step);
        const float d = diff_out_[k] * stereo_gain_;
        left_ += deemphasis_alpha * ((sum_out_[k] + d) - left_);
        right_ += deemphasis_alpha * ((sum_out_[k] - d) - right_);
        out.push_back({clamp1(left_), clamp1(right_)});
    }
}

// ---- SSB and CW ------------------------------------------------------------------------------

namespace {
constexpr double shift_1500 = two_pi * 1'500.0 / 12'000.0;
constexpr double shift_700 = two_pi * 700.0 / 12'000.0;
}  // namespace

SsbDemod::SsbDemod(Mode mode)
    : bw_(mode == Mode::Cw ? 250.0f : 1'400.0f),
      front_i_(lowpass_taps(48, 40'000.0f, 1'152'000.0f), 4),
      front_q_(front_i_.taps(), 4),
      channel_i_(lowpass_taps(128, 5'000.0f, 288'000.0f), 6),
      channel_q_(channel_i_.taps(), 6),
      third_i_(lowpass_taps(64, 4'500.0f, 48'000.0f), 4),
      third_q_(third_i_.taps(), 4),
      side_i_(lowpass_taps(255, bw_, 12'000.0f), 1),
      side_q_(side_i_.taps(), 1),
      interpolate_(lowpass_taps(64, 3'200.0f, 48'000.0f), 1),
      shift1_step_(mode == Mode::Lsb ? shift_1500 : mode == Mode::Usb ? -shift_1500 : 0.0),
      shift2_step_(mode == Mode::Usb ? shift_1500 : mode == Mode::Lsb ? -shift_1500 : shift_700),
      decay_(mode == Mode::Cw ? 0.00005f : 0.0002f) {}

void SsbDemod::process(std::span<const std::uint8_t> iq, std::vector<StereoFrame>& out) {
    for (auto* v : {&mi_, &mq_, &i288_, &q288_, &i48_, &q48_, &i12_, &q12_, &side_out_i_, &side_out_q_}) v->clear();
    mixer_.process(iq, mi_, mq_);
    front_i_.process(mi_, i288_);
    front_q_.process(mq_, q288_);
    channel_i_.process(i288_, i48_);
    channel_q_.process(q288_, q48_);
    third_i_.process(i48_, i12_);
    third_q_.process(q48_, q12_);

    // Centre the wanted sideband on 0 Hz.
    const std::size_t n12 = std::min(i12_.size(), q12_.size());
    s_i_.resize(n12);
    s_q_.resize(n12);
    for (std::size_t k = 0; k < n12; ++k) {
        const float c = static_cast<float>(std::cos(shift1_));
        const float s = static_cast<float>(std::sin(shift1_));
        s_i_[k] = i12_[k] * c - q12_[k] * s;
        s_q_[k] = i12_[k] * s + q12_[k] * c;
        shift1_ += shift1_step_;
    }
    shift1_ = std::fmod(shift1_, two_pi);
    side_i_.process(s_i_, side_out_i_);
    side_q_.process(s_q_, side_out_q_);

    level.update(channel_level(mean_power(i288_, q288_), mean_power(side_out_i_, side_out_q_), 2.0f * bw_));

    // Shift back and take the real part, with a fast-attack, slow-release gain control.
    const std::size_t n = std::min(side_out_i_.size(), side_out_q_.size());
    stuffed_.assign(4 * n, 0.0f);
    for (std::size_t k = 0; k < n; ++k) {
        const float c = static_cast<float>(std::cos(shift2_));
        const float s = static_cast<float>(std::sin(shift2_));
        shift2_ += shift2_step_;
        const float y = c * side_out_i_[k] - s * side_out_q_[k];
        const float a = std::abs(y);
        gain_ += (a - gain_) * (a > gain_ ? 0.05f : decay_);
        gain_ = std::max(gain_, 0.00001f);
        // Up to 48,000 a second: each sample followed by three zeros, times 4 to keep the level.
        stuffed_[4 * k] = 4.0f * clamp1(y * 0.3f / gain_);
    }
    shift2_ = std::fmod(shift2_, two_pi);

    audio_out_.clear();
    interpolate_.process(stuffed_, audio_out_);
    for (float y : audio_out_) out.push_back({clamp1(y), clamp1(y)});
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

bool offset_energy(std::span<const std::uint8_t> iq) {
    static const MixerTable lower(25);   // 50 kHz: 200 kHz below the wanted frequency
    static const MixerTable upper(225);  // 450 kHz: 200 kHz above it
    const auto& v = byte_values();
    const std::size_t pairs = iq.size() / 2;
    const auto mean_energy = [&](const MixerTable& t) {
        // A moving sum of 12 pairs: a coarse low-pass with its first null at 96 kHz.
        std::array<float, 12> ring_i{}, ring_q{};
        float sum_i = 0.0f, sum_q = 0.0f, energy = 0.0f;
        std::size_t count = 0, p = 0, slot = 0;
        for (std::size_t k = 0; k < pairs; ++k) {
            const float i = v[iq[2 * k]];
            const float q = v[iq[2 * k + 1]];
            const float mi = i * t.c[p] - q * t.s[p];
            const float mq = q * t.c[p] + i * t.s[p];
            if (++p == mixer_period) p = 0;
            sum_i = sum_i + mi - ring_i[slot];
            sum_q = sum_q + mq - ring_q[slot];
            ring_i[slot] = mi;
            ring_q[slot] = mq;
            if (++slot == 12) slot = 0;
            if (k >= 12) {
                energy += sum_i * sum_i + sum_q * sum_q;
                ++count;
            }
        }
        return energy / static_cast<float>(std::max<std::size_t>(count, 1));
    };
    const float wanted = mean_energy(wanted_mixer());
    const float neighbour = std::max(mean_energy(lower), mean_energy(upper));
    return 10.0f * std::log10(neighbour / std::max(wanted, 1e-12f)) >= 10.0f;
}

}  // namespace bw
