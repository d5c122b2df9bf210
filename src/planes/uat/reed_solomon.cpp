#include "src/planes/uat/reed_solomon.h"

#include <algorithm>
#include <array>

namespace bw {

namespace {

constexpr unsigned field_polynomial = 0x187;  // x^8 + x^7 + x^2 + x + 1
constexpr unsigned longest_code = 255;

// The polynomial (lowest power first) at the field element α^e.
std::uint8_t evaluate_low_first(const UatRsCodec& codec, std::span<const std::uint8_t> coefficients, unsigned e) {
    std::uint8_t value = 0;
    std::uint8_t power = 1;
    const std::uint8_t x = codec.antilog(e % longest_code);
    for (std::uint8_t c : coefficients) {
        value ^= codec.multiply(c, power);
        power = codec.multiply(power, x);
    }
    return value;
}

bool all_zero(std::span<const std::uint8_t> values) {
    return std::all_of(values.begin(), values.end(), [](std::uint8_t v) { return v == 0; });
}

// The syndromes from `from` to `to` into `out`: Horner's rule, the product by the fixed power
// taken as a sum of logarithms.
void syndromes_into(const UatRsCodec& codec, std::span<const std::uint8_t> polynomial, unsigned from, unsigned to,
                    std::uint8_t* out) {
    for (unsigned i = from; i < to; ++i) {
        const unsigned e = (i + uat_first_root) % longest_code;
        std::uint8_t value = 0;
        for (std::uint8_t b : polynomial)
            value = static_cast<std::uint8_t>((value == 0 ? 0 : codec.antilog(codec.log(value) + e)) ^ b);
        *out++ = value;
    }
}

// The most parity bytes a frame may have here; the frames have 14 or 12.
constexpr unsigned most_parity = 32;

}  // namespace

UatRsCodec::UatRsCodec(unsigned parity_bytes) : parity_(parity_bytes) {
    unsigned x = 1;
    for (unsigned i = 0; i < longest_code; ++i) {
        antilog_[i] = static_cast<std::uint8_t>(x);
        antilog_[i + longest_code] = static_cast<std::uint8_t>(x);
        log_[x] = static_cast<std::uint8_t>(i);
        x <<= 1;
        if (x > 255) x ^= field_polynomial;
    }
    by_root_.resize(parity_);
    for (unsigned i = 0; i < parity_; ++i)
        for (unsigned v = 0; v < 256; ++v)
            by_root_[i][v] = multiply(static_cast<std::uint8_t>(v), antilog((i + uat_first_root) % longest_code));
}

void UatRsCodec::syndromes(std::span<const std::uint8_t> frame, std::uint8_t* out) const {
    std::fill_n(out, parity_, std::uint8_t{0});
    // Byte by byte, every root at once: the roots' steps do not wait on one another.
    for (std::uint8_t b : frame)
        for (unsigned i = 0; i < parity_; ++i) out[i] = static_cast<std::uint8_t>(by_root_[i][out[i]] ^ b);
}

std::vector<std::uint8_t> rs_syndromes(const UatRsCodec& codec, std::span<const std::uint8_t> polynomial, unsigned from,
                                       unsigned to) {
    std::vector<std::uint8_t> out(to > from ? to - from : 0);
    syndromes_into(codec, polynomial, from, to, out.data());
    return out;
}

std::vector<std::uint8_t> rs_odd_terms(std::span<const std::uint8_t> coefficients, unsigned from, unsigned to) {
    std::vector<std::uint8_t> out;
    for (unsigned i = from; i < to; ++i) out.push_back((i % 2 == 1 && i < coefficients.size()) ? coefficients[i] : 0);
    return out;
}

RsDecoded uat_rs_decode(const UatRsCodec& codec, std::span<std::uint8_t> bytes) {
    const unsigned r = codec.parity();
    const auto n = static_cast<unsigned>(bytes.size());
    if (n <= r || n > longest_code || r > most_parity) return {};

    std::array<std::uint8_t, most_parity> syndromes{};
    codec.syndromes(bytes, syndromes.data());
    if (all_zero(std::span(syndromes).first(r))) return {true, 0};

    // Berlekamp-Massey: the shortest register that gives the syndromes, its connection polynomial
    // the error locator Λ (lowest power first). Room for every shift the iteration can make.
    constexpr std::size_t room = 2 * most_parity + 2;
    std::array<std::uint8_t, room> locator{}, previous{}, kept{};
    const std::size_t size = 2 * r + 2;
    locator[0] = 1;
    previous[0] = 1;
    unsigned length = 0;
    unsigned shift = 1;
    std::uint8_t previous_discrepancy = 1;
    for (unsigned k = 0; k < r; ++k) {
        std::uint8_t d = syndromes[k];
        for (unsigned i = 1; i <= length; ++i) d ^= codec.multiply(locator[i], syndromes[k - i]);
        if (d == 0) {
            ++shift;
            continue;
        }
        const std::uint8_t scale = codec.divide(d, previous_discrepancy);
        const bool longer = 2 * length <= k;
        if (longer) kept = locator;
        for (unsigned i = 0; i + shift < size; ++i) locator[i + shift] ^= codec.multiply(scale, previous[i]);
        if (longer) {
            length = k + 1 - length;
            previous = kept;
            previous_discrepancy = d;
            shift = 1;
        } else {
            ++shift;
        }
    }
    if (length < 1 || length > r / 2) return {};
    std::size_t degree = size - 1;
    while (degree > 0 && locator[degree] == 0) --degree;
    if (degree != length) return {};
    const auto lambda = std::span<const std::uint8_t>(locator).first(length + 1);

    // Chien search: byte j stands at the power e = n - 1 - j; it holds an error where Λ has a root
    // at α^-e. Term i of Λ(α^-e) is kept and multiplied by α^i from one byte to the next.
    std::array<std::uint8_t, most_parity / 2 + 1> terms{};
    const unsigned first_inverse = (longest_code - (n - 1)) % longest_code;
    for (unsigned i = 0; i <= length; ++i)
        terms[i] = lambda[i] == 0 ? 0 : codec.antilog((codec.log(lambda[i]) + i * first_inverse) % longest_code);
    std::array<unsigned, most_parity / 2> positions{};
    unsigned found = 0;
    for (unsigned j = 0; j < n; ++j) {
        std::uint8_t sum = 0;
        for (unsigned i = 0; i <= length; ++i) sum ^= terms[i];
        if (sum == 0) {
            if (found == length) return {};
            positions[found++] = j;
        }
        for (unsigned i = 1; i <= length; ++i) terms[i] = codec.multiply(terms[i], codec.antilog(i));
    }
    if (found != length) return {};

    // Forney: the error evaluator Ω = S·Λ mod x^r and the derivative Λ' give each value,
    // X^(1 - 120) Ω(X^-1) / Λ'(X^-1) with X = α^e.
    std::array<std::uint8_t, most_parity> evaluator{};
    for (unsigned k = 0; k < r; ++k) {
        std::uint8_t v = 0;
        for (unsigned i = 0; i <= std::min(k, length); ++i) v ^= codec.multiply(lambda[i], syndromes[k - i]);
        evaluator[k] = v;
    }
    const std::vector<std::uint8_t> derivative = rs_odd_terms(lambda, 1, length + 1);
    std::array<std::uint8_t, longest_code> corrected{};
    std::copy(bytes.begin(), bytes.end(), corrected.begin());
    for (unsigned k = 0; k < found; ++k) {
        const unsigned e = n - 1 - positions[k];
        const unsigned inverse = (longest_code - e) % longest_code;
        const std::uint8_t slope = evaluate_low_first(codec, derivative, inverse);
        if (slope == 0) return {};
        const std::uint8_t omega = evaluate_low_first(codec, std::span(evaluator).first(r), inverse);
        const std::uint8_t scale = codec.antilog((e * (longest_code + 1 - uat_first_root)) % longest_code);
        corrected[positions[k]] ^= codec.multiply(scale, codec.divide(omega, slope));
    }
    const auto result = std::span(corrected).first(n);
    codec.syndromes(result, syndromes.data());
    if (!all_zero(std::span(syndromes).first(r))) return {};
    std::copy(result.begin(), result.end(), bytes.begin());
    return {true, length};
}

}  // namespace bw
