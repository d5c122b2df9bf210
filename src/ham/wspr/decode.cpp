// The WSPR decoder: quarter-symbol spectra, a candidate search on the average spectrum, a
// synchronisation search around each candidate, soft symbols into the sequential decoder for the
// three best points, and the signal measured on the re-encoded tones.
#include "src/ham/wspr/decode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "src/dsp/fft.h"
#include "src/dsp/finite.h"
#include "src/ham/wspr/message.h"

namespace bw {

namespace {

constexpr std::size_t frame_step = 64;
constexpr std::size_t frame_samples = 256;
// A symbol lasts 256 samples and frames start every 64, so the same phase of the next symbol is 4
// frames on.
constexpr std::size_t frames_per_symbol = 4;
constexpr std::size_t frames_spanned = (wspr_symbols - 1) * frames_per_symbol + 1;  // 645
constexpr unsigned lowest_candidate_bin = 106;
constexpr unsigned highest_candidate_bin = 399;
// The four tones lie at a bin and 2, 4 and 6 above it, so 505 reaches up to 511, the last bin of a
// row.
constexpr unsigned highest_sync_bin = 505;
constexpr std::size_t points_tried = 3;
constexpr std::size_t branches = 81;
constexpr float threshold_step = 2.0f;

// Floats in the IEEE total order as integers, so that a not-a-number sorts to one end.
std::int32_t total_order(float v) {
    const auto bits = std::bit_cast<std::int32_t>(v);
    // Among negative floats the raw bits grow as the value falls; flipping all but the sign bit
    // reverses that, so -2 sorts below -1.
    return bits < 0 ? bits ^ 0x7FFFFFFF : bits;
}

template <class T>
void sort_by_score(std::vector<T>& items) {
    // Highest score first; being stable, equal scores stay in the order they were found.
    std::stable_sort(items.begin(), items.end(),
                     [](const T& a, const T& b) { return total_order(a.score) > total_order(b.score); });
}

float four_tone_sum(std::span<const float> average, unsigned i) {
    return average[i] + average[i + 2] + average[i + 4] + average[i + 6];
}

// The Fano metric of a soft value against an expected code bit.
float bit_metric(float y, unsigned bit) {
    // A positive soft value speaks for bit 1. Agreement earns at most 0.5, a value of 0 costs 0.5,
    // and strong disagreement costs up to about 30, so a wrong path sinks quickly.
    float z = bit ? y : -y;
    if (z < -30.0f) z = -30.0f;
    if (z > 30.0f) return 0.5f;
    return std::log2(std::max(2.0f / (1.0f + std::exp(-z)), 1e-9f)) - 0.5f;
}

// One depth of the code tree. It keeps enough to resume there after a step back: the path so far,
// its metric and which branch is being tried.
struct Node {
    std::array<float, 2> metric{};  // of bit 0 and bit 1
    float gamma = 0.0f;             // path metric on arrival
    std::uint32_t state = 0;
    std::uint8_t first = 0;  // the bit tried first
    bool second = false;     // trying the other one
};

// No value means stopped; samples that are too few give an empty list instead. Spots found so far
// are passed to each later read, so a call sign is reported once, from the first candidate that
// yields it.
std::optional<std::vector<WsprSpot>> decode(std::span<const std::complex<float>> samples, const WsprStopTest* stopped) {
    std::vector<WsprSpot> spots;
    if (samples.size() < wspr_fewest_samples) return spots;
    const WsprSpectrogram spectrogram = wspr_spectrogram(samples);
    const std::vector<float> average = wspr_average_spectrum(spectrogram);
    const float noise = wspr_noise_floor(average);
    for (const WsprCandidate& candidate : wspr_candidate_bins(average, noise)) {
        // Asked once per candidate, so a stop waits for the candidate in progress. Spots already
        // found are then dropped.
        if (stopped && *stopped && (*stopped)()) return std::nullopt;
        std::vector<WsprSyncPoint> points = wspr_sync_points(spectrogram, candidate.bin);
        sort_by_score(points);
        if (points.size() > points_tried) points.resize(points_tried);
        if (auto spot = wspr_read_candidate(spectrogram, noise, points, spots)) spots.push_back(std::move(*spot));
    }
    return spots;
}

}  // namespace

WsprSpectrogram wspr_spectrogram(std::span<const std::complex<float>> samples) {
    WsprSpectrogram s;
    if (samples.size() < wspr_fewest_samples) return s;
    // Only whole frames count: 45,000 samples give (45,000 - 256) / 64 + 1 = 700.
    s.frames = (samples.size() - frame_samples) / frame_step + 1;
    s.power.resize(s.frames * WsprSpectrogram::bins);
    std::array<float, WsprSpectrogram::bins> re{}, im{};
    for (std::size_t f = 0; f < s.frames; ++f) {
        // The transform works in place, so both arrays hold the previous frame's result. Clearing
        // them also restores the zeros after the 256 samples, which make the bins half a tone
        // apart.
        re.fill(0.0f);
        im.fill(0.0f);
        for (std::size_t i = 0; i < frame_samples; ++i) {
            re[i] = finite_or_silence(samples[f * frame_step + i].real());
            im[i] = finite_or_silence(samples[f * frame_step + i].imag());
        }
        fft(re, im);
        float* row = &s.power[f * WsprSpectrogram::bins];
        // Swaps the two halves so that frequency rises along the row: index 0 goes to bin 256, and
        // index 511, just below zero, to bin 255.
        for (std::size_t k = 0; k < WsprSpectrogram::bins; ++k) row[k ^ 256u] = re[k] * re[k] + im[k] * im[k];
    }
    return s;
}

std::vector<float> wspr_average_spectrum(const WsprSpectrogram& spectrogram) {
    std::vector<float> average(WsprSpectrogram::bins, 0.0f);
    if (spectrogram.frames == 0) return average;
    for (std::size_t f = 0; f < spectrogram.frames; ++f)
        for (std::size_t b = 0; b < WsprSpectrogram::bins; ++b) average[b] += spectrogram.at(f, b);
    for (float& a : average) a /= static_cast<float>(spectrogram.frames);
    return average;
}

float wspr_noise_floor(std::span<const float> average) {
    std::vector<float> middle(average.begin() + 106, average.begin() + 406);
    // In the total order, so that a damaged input's not-a-number cannot upset the sort.
    std::nth_element(middle.begin(), middle.begin() + 90, middle.end(),
                     [](float a, float b) { return total_order(a) < total_order(b); });
    // Entry 90 of 300 lies about 30 percent up from the quietest, so a few loud signals hardly
    // move it.
    const float noise = middle[90];
    // The lower limit keeps the division by noise in wspr_snr_db away from zero, and a
    // not-a-number ends up here too.
    return noise > 1e-12f ? noise : 1e-12f;
}

std::vector<WsprCandidate> wspr_candidate_bins(std::span<const float> average, float noise) {
    std::vector<WsprCandidate> candidates;
    // Four bins of plain noise add up to 4 times the floor, and a candidate must exceed that by 12
    // percent: more than 4.48 for a floor of 1.
    const float least = noise * 4.0f * 1.12f;
    for (unsigned i = lowest_candidate_bin; i <= highest_candidate_bin; ++i) {
        const float s = four_tone_sum(average, i);
        if (!(s > least)) continue;
        bool peak = true;
        // A candidate must not be beaten within 3 bins on either side. Equal neighbours do not
        // beat each other, so a flat top can give several candidates.
        for (unsigned j = i >= 3 ? i - 3 : 0; j <= i + 3 && peak; ++j) peak = !(four_tone_sum(average, j) > s);
        if (peak) candidates.push_back({s, i});
    }
    sort_by_score(candidates);
    if (candidates.size() > wspr_max_candidates) candidates.resize(wspr_max_candidates);
    return candidates;
}

std::vector<WsprSyncPoint> wspr_sync_points(const WsprSpectrogram& spectrogram, unsigned bin) {
    std::vector<WsprSyncPoint> points;
    if (spectrogram.frames < frames_spanned) return points;
    // The last start that still leaves room for all symbols: 700 frames give 55, so 56 starts for
    // each bin.
    const std::size_t last_offset = spectrogram.frames - frames_spanned;
    for (unsigned b = bin >= 1 ? bin - 1 : 0; b <= std::min(bin + 1, highest_sync_bin); ++b) {
        for (std::size_t t = 0; t <= last_offset; ++t) {
            float score = 0.0f;
            for (std::size_t k = 0; k < wspr_symbols; ++k) {
                const float* row = &spectrogram.power[(t + frames_per_symbol * k) * WsprSpectrogram::bins + b];
                // The sync bit is the low bit of the tone number, so tones 1 and 3 are weighed
                // against tones 0 and 2. The score grows where the sign matches the known sync
                // pattern.
                const float d = (row[2] + row[6]) - (row[0] + row[4]);
                score += wspr_sync[k] ? d : -d;
            }
            points.push_back({b, score, static_cast<unsigned>(t)});
        }
    }
    return points;
}

std::optional<WsprSoftSymbols> wspr_soft_symbols(const WsprSpectrogram& spectrogram, const WsprSyncPoint& point) {
    WsprSoftSymbols y{};
    float sum = 0.0f, squares = 0.0f;
    for (std::size_t k = 0; k < wspr_symbols; ++k) {
        const float* row =
            &spectrogram.power[(point.offset + frames_per_symbol * k) * WsprSpectrogram::bins + point.bin];
        const unsigned s = wspr_sync[k];
        // The known sync bit leaves two possible tones, s and s + 2. With s = 1 these are bins 2
        // and 6, and a positive result means data bit 1.
        y[k] = std::sqrt(row[2 * s + 4]) - std::sqrt(row[2 * s]);
        sum += std::fabs(y[k]);
        squares += y[k] * y[k];
    }
    const float mean = sum / 162.0f;
    const float difference = squares / 162.0f - mean * mean;
    const float least = 0.05f * mean * mean;
    // The spread is held to at least 5 percent of the squared mean, since nearly equal magnitudes
    // would otherwise make the scale below explode.
    const float variance = std::isnan(least) ? difference : std::max(difference, least);
    for (float& v : y) {
        v = v * 2.0f * mean / variance;
        // A point of silence has no spread to scale by: it gives nothing.
        if (std::isnan(v)) return std::nullopt;
        // Limits the say of a single symbol: with mean 1 and variance 0.05, a value of 1 scales to
        // 40 and is cut to 12.
        v = std::clamp(v, -12.0f, 12.0f);
    }
    return y;
}

std::int32_t wspr_snr_db(float signal, float noise) {
    float x = (signal / 162.0f - noise) / noise;
    // A signal at or below the noise has no usable logarithm, so the ratio stops at 0.001, which
    // comes out as -62 dB.
    if (!(x >= 0.001f)) x = 0.001f;
    const float decibels = 10.0f * std::log10(x);
    // The constant is 10 log10(2,500 / 1.46484375), moving the ratio from one tone's width to
    // 2,500 Hz. A ratio of 10 gives 10 - 32.3, rounded to -22.
    const double snr = std::round(static_cast<double>(decibels) - 32.32148706256168);
    if (std::isnan(snr)) return 0;
    // Converting a double outside the integer's range is undefined, so the extremes are pinned
    // first.
    if (snr >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (snr <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(snr);
}

std::optional<WsprSpot> wspr_read_candidate(const WsprSpectrogram& spectrogram, float noise,
                                            std::span<const WsprSyncPoint> points, std::span<const WsprSpot> earlier) {
    const auto& order = wspr_interleave_order();
    // The points come best first, and the first one that decodes and unpacks settles the
    // candidate.
    for (const WsprSyncPoint& point : points) {
        const auto soft = wspr_soft_symbols(spectrogram, point);
        if (!soft) continue;
        WsprSoftSymbols deinterleaved{};
        // Undoes the transmitter's shuffle, so that the two code bits of each message bit are
        // adjacent, as the Fano decoder expects.
        for (std::size_t i = 0; i < wspr_symbols; ++i) deinterleaved[i] = (*soft)[order[i]];
        const auto bits = wspr_fano_decode(deinterleaved);
        if (!bits) continue;
        auto message = wspr_unpack(*bits);
        if (!message) continue;
        // A known call ends the whole candidate, without trying its other points.
        if (std::any_of(earlier.begin(), earlier.end(), [&](const WsprSpot& s) { return s.call == message->call; }))
            return std::nullopt;
        // Encoding the decoded bits again tells which tone each symbol really used, so only those
        // bins count as signal.
        const WsprSymbols tones = wspr_encode_symbols(*bits);
        float sig = 0.0f;
        for (std::size_t k = 0; k < wspr_symbols; ++k)
            sig += spectrogram.at(point.offset + frames_per_symbol * k, point.bin + 2u * tones[k]);
        WsprSpot spot;
        spot.call = std::move(message->call);
        spot.grid = std::move(message->grid);
        // Bin 256 is 1,500 Hz and a bin is half a tone spacing. The last term, 1.5 spacings, moves
        // from the lowest tone to the middle of the four: bin 300 gives about 1,534.4 Hz.
        spot.tone = (static_cast<double>(point.bin) - 256.0) * 1.46484375 * 0.5 + 1'500.0 + 2.197265625;
        // Offsets count steps of 64 samples at 375 a second: offset 6 is 1.024 seconds in, so the
        // start is 0.024.
        spot.start = static_cast<double>(point.offset) * 64.0 / 375.0 - 1.0;
        spot.power = message->power;
        spot.snr = wspr_snr_db(sig, noise);
        return spot;
    }
    return std::nullopt;
}

std::optional<WsprMessageBits> wspr_fano_decode(const WsprSoftSymbols& soft, std::uint32_t* steps_taken) {
    // The bit metrics depend only on the soft value and the expected bit: once per run.
    std::array<std::array<float, 2>, wspr_symbols> bit{};
    for (std::size_t i = 0; i < wspr_symbols; ++i) bit[i] = {bit_metric(soft[i], 0), bit_metric(soft[i], 1)};

    // One node more than there are branches, because the last decision is stored in the node after
    // it.
    std::array<Node, branches + 1> nodes{};
    const auto prepare = [&](std::size_t j) {
        Node& n = nodes[j];
        // Both polynomials take the newest bit, so a 1 flips both code bits of a 0.
        const std::uint32_t shifted = n.state << 1;
        const unsigned p1 = wspr_code_bit(shifted, wspr_polynomial_1);
        const unsigned p2 = wspr_code_bit(shifted, wspr_polynomial_2);
        n.metric[0] = bit[2 * j][p1] + bit[2 * j + 1][p2];
        n.metric[1] = bit[2 * j][p1 ^ 1u] + bit[2 * j + 1][p2 ^ 1u];
        // After the message come known zero bits. An infinitely bad metric for a 1 stops the
        // search from ever taking it there.
        if (j >= wspr_message_bits) n.metric[1] = -std::numeric_limits<float>::infinity();
        n.first = n.metric[1] > n.metric[0] ? 1 : 0;
        n.second = false;
    };
    prepare(0);
    float threshold = 0.0f;
    std::size_t j = 0;
    std::uint32_t steps = 0;
    bool done = false;
    while (steps < wspr_max_steps) {
        ++steps;
        Node& n = nodes[j];
        const std::uint8_t tried = n.second ? 1 - n.first : n.first;
        const float gamma = n.gamma + n.metric[tried];
        if (gamma >= threshold) {
            // The threshold is raised only on a node's first visit at this level; raising it on
            // return visits could make the search circle. From threshold 0, a gamma of 4.3 lifts
            // it to 4.
            if (n.gamma < threshold + threshold_step)
                while (gamma >= threshold + threshold_step) threshold += threshold_step;
            Node& next = nodes[j + 1];
            next.gamma = gamma;
            next.state = (n.state << 1) | tried;
            if (j + 1 == branches) {
                done = true;
                break;
            }
            ++j;
            // Needs the state and gamma just stored in this node.
            prepare(j);
            continue;
        }
        for (;;) {
            // There is no way back at the root or when the node before lies under the threshold.
            // The threshold is then lowered by 2 and this node starts again with its better
            // branch.
            if (j == 0 || nodes[j - 1].gamma < threshold) {
                threshold -= threshold_step;
                nodes[j].second = false;
                break;
            }
            Node& back = nodes[j - 1];
            --j;
            // Takes the other branch if it is untried and allowed; otherwise the loop backs up one
            // more node.
            if (!back.second && std::isfinite(back.metric[1 - back.first])) {
                back.second = true;
                break;
            }
        }
    }
    if (steps_taken) *steps_taken = steps;
    // The step limit ran out before the last branch, which is how hopeless input ends. The step
    // count is reported in this case too.
    if (!done) return std::nullopt;
    WsprMessageBits bits{};
    // The low bit of each state is the decision that led into that node, hence i + 1.
    for (std::size_t i = 0; i < wspr_message_bits; ++i) bits[i] = static_cast<std::uint8_t>(nodes[i + 1].state & 1u);
    return bits;
}

std::vector<WsprSpot> wspr_decode(std::span<const std::complex<float>> samples) {
    // Without a stop test decode always returns a list, so the value can be taken unchecked.
    return *decode(samples, nullptr);
}

std::optional<std::vector<WsprSpot>> wspr_decode(std::span<const std::complex<float>> samples,
                                                 const WsprStopTest& stopped) {
    return decode(samples, &stopped);
}

}  // namespace bw
