/*
 * Finds the CTCSS tone or DCS code under narrow FM audio and reports it when it changes.
 * ToneSquelch::process() filters the audio to 1,200 samples a second and gives each sample to two
 * users: dcs_sample(), which slices bits and counts valid code words in candidates_, and history_,
 * which analyse() searches for a tone. Twice a second analyse() weighs both and compares the
 * outcome with last_reported_. The free functions check, build and print codes and keep no state.
 */
#include "src/listening/rds/squelch_tones.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "src/dsp/goertzel.h"

namespace bw {

namespace {

// Must stay in ascending order: analyse() takes entries next to each other in this table as
// neighbours in frequency.
constexpr float ctcss_tones[] = {
    67.0f,  69.3f,  71.9f,  74.4f,  77.0f,  79.7f,  82.5f,  85.4f,  88.5f,  91.5f,  94.8f,  97.4f,  100.0f,
    103.5f, 107.2f, 110.9f, 114.8f, 118.8f, 123.0f, 127.3f, 131.8f, 136.5f, 141.3f, 146.2f, 151.4f, 156.7f,
    159.8f, 162.2f, 165.5f, 167.9f, 171.3f, 173.8f, 177.3f, 179.9f, 183.5f, 186.2f, 189.9f, 192.8f, 196.6f,
    199.5f, 203.5f, 206.5f, 210.7f, 218.1f, 225.7f, 229.1f, 233.6f, 241.8f, 250.3f, 254.1f,
};

// Octal literals, since a code's name is its value in octal: 023 is 19.
constexpr std::uint16_t dcs_codes[] = {
    0023, 0025, 0026, 0031, 0032, 0043, 0047, 0051, 0054, 0065, 0071, 0072, 0073, 0074, 0114, 0115, 0116,
    0125, 0131, 0132, 0134, 0143, 0152, 0155, 0156, 0162, 0165, 0172, 0174, 0205, 0223, 0226, 0243, 0244,
    0245, 0251, 0261, 0263, 0265, 0271, 0306, 0311, 0315, 0331, 0343, 0346, 0351, 0364, 0365, 0371, 0411,
    0412, 0413, 0423, 0431, 0432, 0445, 0464, 0465, 0466, 0503, 0506, 0516, 0532, 0546, 0565, 0606, 0612,
    0624, 0627, 0631, 0632, 0654, 0662, 0664, 0703, 0712, 0723, 0731, 0732, 0734, 0743, 0754,
};

constexpr float filtered_rate = 1200.0f;        // 48,000 / 40
constexpr std::size_t analysis_samples = 2400;  // 2 s
// Twice the analysis window, so dropping the older half still leaves the 2,400 samples analyse()
// reads.
constexpr std::size_t history_limit = 4800;
constexpr std::uint64_t analysis_every = 600;  // 0.5 s
constexpr std::uint32_t dcs_word_bits = 23;
constexpr std::uint32_t word_mask = (1u << dcs_word_bits) - 1;
// About 1.2 s, room for nearly seven words of 23 bits; dcs_min_count asks for three.
constexpr std::uint32_t candidate_life_bits = 160;
constexpr std::uint32_t dcs_min_count = 3;
constexpr float bit_step = 0.112f;  // 134.4 bits a second / 1,200 samples
constexpr float bit_pull = 0.15f;

// The 11 check bits of the (23,12) Golay code for 12 data bits, generator x^11 + x^10 + x^6 +
// x^5 + x^4 + x^2 + 1: the remainder of data x x^11.
std::uint32_t golay_check_bits(std::uint32_t data) {
    std::uint32_t value = (data & 0xFFFu) << 11;
    for (int bit = 22; bit >= 11; --bit)
        if (value & (1u << bit)) value ^= 0xC75u << (bit - 11);
    return value & 0x7FFu;
}

bool listed_dcs_code(std::uint16_t code) {
    return std::find(std::begin(dcs_codes), std::end(dcs_codes), code) != std::end(dcs_codes);
}

}  // namespace

// Tones are compared exactly, which works because they are copied from the table and never
// measured. Fields that the kind doesn't use are ignored.
bool SquelchCode::same_as(const SquelchCode& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
        case SquelchKind::Tone:
            return tone == other.tone;
        case SquelchKind::Dcs:
            return code == other.code && inverted == other.inverted;
        case SquelchKind::None:
            return true;
    }
    return false;
}

DcsWord dcs_check_word(std::uint32_t word) {
    word &= word_mask;
    // The Golay code is cyclic and a DCS word repeats without a gap, so the check bits also fit at
    // wrong alignments. The marker and the code list rule those out.
    if (((word >> 9) & 0x7u) != 0x4u) return {};
    if ((word >> 12) != golay_check_bits(word & 0xFFFu)) return {};
    const auto code = static_cast<std::uint16_t>(word & 0x1FFu);
    if (!listed_dcs_code(code)) return {};
    return {true, code};
}

std::uint32_t dcs_code_word(std::uint16_t code) {
    const std::uint32_t data = (code & 0x1FFu) | 0x800u;
    return data | (golay_check_bits(data) << 12);
}

std::string squelch_code_text(const SquelchCode& code) {
    char buffer[48];
    switch (code.kind) {
        case SquelchKind::Tone:
            std::snprintf(buffer, sizeof buffer, "tone %.1f", static_cast<double>(code.tone));
            return buffer;
        case SquelchKind::Dcs:
            // Padded to three octal digits, so 023 keeps its leading zero.
            std::snprintf(buffer, sizeof buffer, code.inverted ? "DCS %03o inverted" : "DCS %03o",
                          static_cast<unsigned>(code.code));
            return buffer;
        case SquelchKind::None:
            break;
    }
    return {};
}

ToneSquelch::ToneSquelch() : input_(lowpass_taps(255, 280.0f, 48000.0f), 40), bit_clock_(bit_step, bit_pull) {
    window_.resize(analysis_samples);
    for (std::size_t n = 0; n < analysis_samples; ++n) {
        window_[n] = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(n) /
                                            static_cast<float>(analysis_samples));
        // The sum is kept because analyse() divides by it to turn windowed power back into a
        // tone's amplitude.
        window_sum_ += window_[n];
    }
    history_.reserve(history_limit);
}

std::optional<SquelchCode> ToneSquelch::process(std::span<const float> audio) {
    filtered_.clear();
    input_.process(audio, filtered_);
    std::optional<SquelchCode> result;
    for (float x : filtered_) {
        if (history_.size() >= history_limit)
            history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(history_limit / 2));
        history_.push_back(x);
        dcs_sample(x);
        since_analysis_ += 1;
        // The counter runs on while the history fills, so the first analysis comes at 2,400
        // samples (2 s) and the next ones every 600.
        if (since_analysis_ >= analysis_every && history_.size() >= analysis_samples) {
            since_analysis_ = 0;
            if (auto found = analyse()) result = found;
        }
    }
    return result;
}

void ToneSquelch::dcs_sample(float x) {
    // Follows the slow offset that mistuning leaves in discriminator audio, so bits are sliced
    // around 0.
    mean_ += (x - mean_) * 0.004f;
    const float h = x - mean_;
    // A crossing should sit on a bit edge.
    const bool crossing = (h > 0.0f) != (previous_ > 0.0f);
    previous_ = h;
    // Summing over the whole bit lets noise average out, where a single sample could flip the
    // decision.
    integrator_ += h;
    if (!bit_clock_.advance(crossing)) return;
    const std::uint32_t bit = integrator_ > 0.0f ? 1 : 0;
    integrator_ = 0.0f;
    // New bits enter at bit 22 and move down, which puts the first received in bit 0, as
    // dcs_check_word() expects.
    register_ = (bit << (dcs_word_bits - 1)) + (register_ >> 1);
    // Stops at the top value, since a wrap to 0 would make the register look unfilled again.
    if (bit_count_ != UINT32_MAX) bit_count_ += 1;
    if (bit_count_ < dcs_word_bits) return;

    dcs_found(register_, 0);
    dcs_found(~register_ & word_mask, 1);
    // Comes after the two lookups, so a code seen again on this bit has its age reset before old
    // ones are dropped.
    std::erase_if(candidates_, [&](const DcsCandidate& c) { return bit_count_ - c.last_seen > candidate_life_bits; });
}

void ToneSquelch::dcs_found(std::uint32_t word, std::uint8_t inverted) {
    const DcsWord checked = dcs_check_word(word);
    if (!checked.valid) return;
    for (auto& c : candidates_) {
        if (c.code.code == checked.code && c.code.inverted == inverted) {
            c.count += 1;
            c.last_seen = bit_count_;
            return;
        }
    }
    SquelchCode code;
    code.kind = SquelchKind::Dcs;
    code.inverted = inverted;
    code.code = checked.code;
    candidates_.push_back({code, 1, bit_count_});
}

std::optional<SquelchCode> ToneSquelch::analyse() {
    // The newest 2,400 samples; process() calls this only when that many are held.
    const float* x = history_.data() + (history_.size() - analysis_samples);
    const float n = static_cast<float>(analysis_samples);

    // CTCSS: Hann-windowed Goertzel power of every listed tone against the window's variance.
    float mean = 0.0f;
    for (std::size_t i = 0; i < analysis_samples; ++i) mean += x[i];
    mean /= n;
    float variance = 0.0f;
    for (std::size_t i = 0; i < analysis_samples; ++i) variance += (x[i] - mean) * (x[i] - mean);
    variance /= n;
    std::optional<float> tone;
    // Near silence has no tone to find, and its variance would be a divisor close to 0.
    if (variance >= 1e-7f) {
        constexpr std::size_t tone_count = std::size(ctcss_tones);
        windowed_.resize(analysis_samples);
        for (std::size_t i = 0; i < analysis_samples; ++i) windowed_[i] = (x[i] - mean) * window_[i];
        float power[tone_count];
        for (std::size_t t = 0; t < tone_count; ++t) {
            Goertzel goertzel = Goertzel::for_frequency(ctcss_tones[t], filtered_rate);
            goertzel.process(windowed_);
            const float q = std::max(goertzel.power(), 0.0f);
            const float amplitude = 2.0f * std::sqrt(q) / window_sum_;
            // A sine of amplitude A has power A * A / 2, the same measure as the variance, so
            // their ratio is the tone's share of all the power: 0.1 gives 0.005.
            power[t] = amplitude * amplitude * 0.5f;
        }
        std::size_t best = 0;
        for (std::size_t t = 1; t < tone_count; ++t)
            if (power[t] > power[best]) best = t;
        float runner_up = 0.0f;
        for (std::size_t t = 0; t < tone_count; ++t) {
            const std::size_t apart = t > best ? t - best : best - t;
            // The entries on either side of the best are left out, since a strong tone can raise
            // them too.
            if (apart >= 2) runner_up = std::max(runner_up, power[t]);
        }
        if (power[best] / variance > 0.3f && runner_up < 0.25f * power[best]) tone = ctcss_tones[best];
    }
    // A tone counts only when two analyses in a row name it; another tone starts again at 1 and a
    // miss at 0.
    if (tone && ctcss_present_ && *tone == ctcss_tone_) {
        ctcss_repeats_ += 1;
    } else if (tone) {
        ctcss_present_ = true;
        ctcss_tone_ = *tone;
        ctcss_repeats_ = 1;
    } else {
        ctcss_present_ = false;
        ctcss_tone_ = 0.0f;
        ctcss_repeats_ = 0;
    }
    const bool tone_confirmed = ctcss_present_ && ctcss_repeats_ >= 2;

    // DCS: a normal reading counted often enough beats any inverted one; the later on a tie.
    const DcsCandidate* chosen = nullptr;
    for (std::uint8_t inverted : {std::uint8_t{0}, std::uint8_t{1}}) {
        for (const auto& c : candidates_)
            if (c.code.inverted == inverted && c.count >= dcs_min_count && (!chosen || c.count >= chosen->count))
                chosen = &c;
        // Inverted readings are looked at only if no normal one has enough counts.
        if (chosen) break;
    }

    SquelchCode result;
    if (chosen) {
        result = chosen->code;
        empty_analyses_ = 0;
    } else if (tone_confirmed) {
        result.kind = SquelchKind::Tone;
        result.tone = ctcss_tone_;
        empty_analyses_ = 0;
    } else {
        empty_analyses_ += 1;
        // Three analyses without a code keep the last report, which bridges short dropouts. The
        // fourth, about 2 s in, reports that there is none. A tone not yet confirmed counts as
        // empty here.
        if (empty_analyses_ < 4) return std::nullopt;
        result = no_squelch_code;
    }
    if (result.same_as(last_reported_)) return std::nullopt;
    last_reported_ = result;
    return result;
}

}  // namespace bw
