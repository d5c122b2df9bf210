#include "src/planes/uat/demod.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace bw {

namespace {

constexpr std::uint64_t sync_mask = (std::uint64_t{1} << uat_sync_bits) - 1;
// The first eight sync bits, 1110 1010, must come without an error.
constexpr unsigned quick_bits = 8;
constexpr std::uint64_t quick_word = uat_adsb_sync >> (uat_sync_bits - quick_bits);
// Two steps a bit: the sync word spans 72 steps, the whole frame 840.
constexpr std::size_t sync_steps = 2 * uat_sync_bits;
constexpr std::size_t frame_steps = 2 * (uat_sync_bits + uat_frame_bits);
// A window start s is searched while s + 842 is less than the number of steps.
constexpr std::size_t search_margin = 842;
constexpr std::size_t long_bytes = 48, basic_bytes = 30;
constexpr std::size_t long_payload = 34, basic_payload = 18;
constexpr unsigned long_most_corrected = 7, basic_most_corrected = 6;

// 2 × (byte - 127.5): the sample value doubled, an odd whole number, so products are exact.
int doubled(std::uint8_t b) {
    return 2 * static_cast<int>(b) - 255;
}

// Whether the step from pair k to pair k + 1 is above 0. The cross and dot products of the
// doubled values are exactly 4 times the ones of the float values, so this is the sign of the
// arctangent: positive for a positive cross product, and for a cross product of exactly +0 only
// when the dot product is negative (the angle is then π).
std::uint8_t step_above_zero(const std::uint8_t* pairs) {
    const int ip = doubled(pairs[0]), qp = doubled(pairs[1]);
    const int i = doubled(pairs[2]), q = doubled(pairs[3]);
    const int cross = q * ip - qp * i;
    const int dot = i * ip + q * qp;
    return static_cast<std::uint8_t>((cross > 0) | ((cross == 0) & (dot < 0)));
}

// step_above_zero for `steps` steps from pair 0 on, into out. The doubled samples go into runs
// of I and Q values a stretch at a time, so that the products are taken many at once; as floats
// they stay exact (every product and difference is below 2^24).
void step_signs(const std::uint8_t* pairs, std::size_t steps, std::uint8_t* out) {
    constexpr std::size_t stretch = 256;
    static const auto doubled_table = [] {
        std::array<float, 256> t{};
        for (unsigned b = 0; b < 256; ++b) t[b] = static_cast<float>(doubled(static_cast<std::uint8_t>(b)));
        return t;
    }();
    std::array<float, stretch + 1> i_values{}, q_values{};
    std::array<std::uint8_t, stretch> above;
    for (std::size_t from = 0; from < steps; from += stretch) {
        const std::size_t count = std::min(stretch, steps - from);
        const std::uint8_t* p = pairs + 2 * from;
        for (std::size_t n = 0; n <= count; ++n) {
            i_values[n] = doubled_table[p[2 * n]];
            q_values[n] = doubled_table[p[2 * n + 1]];
        }
        for (std::size_t n = 0; n < stretch; ++n) {
            const float cross = q_values[n + 1] * i_values[n] - q_values[n] * i_values[n + 1];
            const float dot = i_values[n + 1] * i_values[n] + q_values[n + 1] * q_values[n];
            above[n] = static_cast<std::uint8_t>((cross > 0.0f) | ((cross == 0.0f) & (dot < 0.0f)));
        }
        std::copy_n(above.begin(), count, out + from);
    }
}

// Whether a step's angle lies above a threshold t, with the answer of the float arctangent:
// the sign of the cross product with the direction of t, |p| sin(angle - t), settles it, read on
// the side of the half turn where the angle can lie above t; a step within a tenth of a
// milliradian of t (or on an axis) takes the arctangent itself.
class AboveThreshold {
public:
    explicit AboveThreshold(float threshold)
        : threshold_(threshold), cos_(std::cos(double{threshold})), sin_(std::sin(double{threshold})) {}

    bool operator()(const std::uint8_t* pairs) const {
        const int ip = doubled(pairs[0]), qp = doubled(pairs[1]);
        const int i = doubled(pairs[2]), q = doubled(pairs[3]);
        const double y = q * ip - qp * i;  // the cross and dot products of the samples, 4 times over
        const double x = i * ip + q * qp;
        const double off = cos_ * y - sin_ * x;
        if (y != 0.0 && off * off > settled * (x * x + y * y)) {
            // For t >= 0 the angle is above t only in the upper half; for t < 0 it is below t
            // only in the lower half.
            return threshold_ >= 0.0f ? (off > 0.0 && y > 0.0) : !(off < 0.0 && y < 0.0);
        }
        return uat_phase_step(pairs[0], pairs[1], pairs[2], pairs[3]) > threshold_;
    }

private:
    // sin^2 of a tenth of a milliradian, far above the rounding of either way.
    static constexpr double settled = 1e-8;
    float threshold_;
    double cos_, sin_;
};

bool sync_bit(unsigned i) {
    return ((uat_adsb_sync >> (uat_sync_bits - 1 - i)) & 1u) != 0;
}

}  // namespace

float uat_phase_step(std::uint8_t ip, std::uint8_t qp, std::uint8_t i, std::uint8_t q) {
    const float fip = static_cast<float>(ip) - 127.5f, fqp = static_cast<float>(qp) - 127.5f;
    const float fi = static_cast<float>(i) - 127.5f, fq = static_cast<float>(q) - 127.5f;
    return std::atan2(fq * fip - fqp * fi, fi * fip + fq * fqp);
}

bool uat_step_above_zero(std::uint8_t ip, std::uint8_t qp, std::uint8_t i, std::uint8_t q) {
    const std::uint8_t pairs[4] = {ip, qp, i, q};
    return step_above_zero(pairs) != 0;
}

bool uat_step_above(std::uint8_t ip, std::uint8_t qp, std::uint8_t i, std::uint8_t q, float threshold) {
    const std::uint8_t pairs[4] = {ip, qp, i, q};
    return AboveThreshold(threshold)(pairs);
}

UatDemod::UatDemod() : long_codec_(uat_long_parity), basic_codec_(uat_basic_parity) {}

std::optional<UatFrame> uat_fec_frame(const UatRsCodec& long_codec, const UatRsCodec& basic_codec,
                                      std::span<const std::uint8_t> sliced) {
    if (sliced.size() < long_bytes) return std::nullopt;
    std::array<std::uint8_t, long_bytes> work;
    std::copy_n(sliced.begin(), long_bytes, work.begin());
    const RsDecoded as_long = uat_rs_decode(long_codec, work);
    // A long frame has a payload type code other than 0 in its top five bits.
    if (as_long.ok && as_long.corrected <= long_most_corrected && work[0] >= 8)
        return UatFrame(work.begin(), work.begin() + long_payload);
    std::copy_n(sliced.begin(), basic_bytes, work.begin());
    const RsDecoded as_basic = uat_rs_decode(basic_codec, std::span(work).first(basic_bytes));
    if (as_basic.ok && as_basic.corrected <= basic_most_corrected && work[0] <= 7)
        return UatFrame(work.begin(), work.begin() + basic_payload);
    return std::nullopt;
}

std::vector<UatFrame> uat_demodulate(UatDemod& demod, std::span<const std::uint8_t> block) {
    std::vector<UatFrame> found;
    auto& samples = demod.samples_;
    const std::size_t carried_bytes = samples.size();
    const std::size_t added = block.size() & ~std::size_t{1};
    samples.resize(carried_bytes + added);
    std::copy_n(block.begin(), added, samples.begin() + static_cast<std::ptrdiff_t>(carried_bytes));
    const std::size_t pairs = samples.size() / 2;
    if (pairs < 2) return found;
    const std::size_t steps = pairs - 1;
    const std::uint8_t* iq = samples.data();

    auto& signs = demod.signs_;
    signs.resize(steps);
    step_signs(iq, steps, signs.data());

    const std::size_t limit = steps > search_margin ? steps - search_margin : 0;
    std::size_t next = 0;  // the first start still to search
    // The sync bits of a start s are the signs of every other step from s, so the starts of each
    // parity slide one 36-bit window along the steps of that parity: `current` is the window of
    // step k's parity, `other` the one of the next step's.
    std::uint64_t current = 0, other = 0;
    std::array<std::uint8_t, long_bytes> sliced;
    // The steps read: up to the last of the window of start limit - 1, none without a start.
    const std::size_t scanned = limit == 0 ? 0 : limit + sync_steps - 2;
    const std::uint8_t* sign = signs.data();
    // The steps before the last of start 0's window only fill the windows.
    std::size_t k = 0;
    for (; k + 2 < sync_steps && k < scanned; ++k) {
        const std::uint64_t w = (current << 1) | sign[k];
        current = other;
        other = w;
    }
    for (; k < scanned; ++k) {
        const std::uint64_t w = (current << 1) | sign[k];
        current = other;
        other = w;
        if (((w >> (uat_sync_bits - quick_bits)) & 0xFFu) != quick_word) continue;
        const std::size_t s = k + 2 - sync_steps;
        if (s < next) continue;
        const std::uint64_t word = w & sync_mask;
        if (std::popcount(word ^ uat_adsb_sync) > static_cast<int>(uat_most_sync_errors)) continue;

        // The level halfway between the mean steps of the sync word's ones and of its zeros.
        const std::uint8_t* at = iq + 2 * s;
        float ones = 0.0f, zeros = 0.0f;
        unsigned one_count = 0;
        for (unsigned i = 0; i < uat_sync_bits; ++i) {
            const std::uint8_t* p = at + 4 * i;
            const float step = uat_phase_step(p[0], p[1], p[2], p[3]);
            if (sync_bit(i)) {
                ones += step;
                ++one_count;
            } else {
                zeros += step;
            }
        }
        const float threshold =
            (ones / static_cast<float>(one_count) + zeros / static_cast<float>(uat_sync_bits - one_count)) / 2.0f;
        const AboveThreshold above(threshold);
        const std::uint8_t* data = at + 2 * sync_steps;
        for (std::size_t b = 0; b < long_bytes; ++b) {
            unsigned byte = 0;
            for (unsigned j = 0; j < 8; ++j) {
                const std::uint8_t* p = data + 4 * (8 * b + j);
                byte = (byte << 1) | (above(p) ? 1u : 0u);
            }
            sliced[b] = static_cast<std::uint8_t>(byte);
        }
        if (auto frame = uat_fec_frame(demod.long_codec_, demod.basic_codec_, sliced)) {
            found.push_back(std::move(*frame));
            next = s + frame_steps;
        }
    }
    // Keep the steps from the first start not searched: the sample before it and all after.
    const std::size_t keep_from = std::max(next, limit);
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(2 * keep_from));
    return found;
}

}  // namespace bw
