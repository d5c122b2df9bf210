#include "src/planes/uat/reed_solomon.h"

#include <algorithm>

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
}

std::vector<std::uint8_t> rs_syndromes(const UatRsCodec& codec, std::span<const std::uint8_t> polynomial,
                                       unsigned from, unsigned to) {
    std::vector<std::uint8_t> out;
    if (to <= from) return out;
    out.reserve(to - from);
    for (unsigned i = from; i < to; ++i) {
        const std::uint8_t x = codec.antilog((i + uat_first_root) % longest_code);
        std::uint8_t value = 0;
        for (std::uint8_t b : polynomial) value = static_cast<std::uint8_t>(codec.multiply(value, x) ^ b);
        out.push_back(value);
    }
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
    if (n <= r || n > longest_code) return {};

    const std::vector<std::uint8_t> syndromes = rs_syndromes(codec, bytes, 0, r);
    if (all_zero(syndromes)) return {true, 0};

    // Berlekamp-Massey: the shortest register that gives the syndromes, its connection polynomial
    // the error locator Λ (lowest power first). Room for every shift the iteration can make.
    std::vector<std::uint8_t> locator(2 * r + 2, 0), previous(2 * r + 2, 0);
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
        if (2 * length <= k) {
            const std::vector<std::uint8_t> kept = locator;
            for (unsigned i = 0; i + shift < locator.size(); ++i)
                locator[i + shift] ^= codec.multiply(scale, previous[i]);
            length = k + 1 - length;
            previous = kept;
            previous_discrepancy = d;
            shift = 1;
        } else {
            for (unsigned i = 0; i + shift < locator.size(); ++i)
                locator[i + shift] ^= codec.multiply(scale, previous[i]);
            ++shift;
        }
    }
    if (length < 1 || length > r / 2) return {};
    std::size_t degree = locator.size() - 1;
    while (degree > 0 && locator[degree] == 0) --degree;
    if (degree != length) return {};
    locator.resize(length + 1);

    // The error evaluator Ω = S·Λ mod x^r and the derivative Λ'.
    std::vector<std::uint8_t> evaluator(r, 0);
    for (unsigned k = 0; k < r; ++k) {
        std::uint8_t v = 0;
        for (unsigned i = 0; i <= std::min(k, length); ++i) v ^= codec.multiply(locator[i], syndromes[k - i]);
        evaluator[k] = v;
    }
    const std::vector<std::uint8_t> derivative = rs_odd_terms(locator, 1, length + 1);

    // Chien search: byte j stands at the power n - 1 - j; it holds an error where Λ has a root at
    // that power's inverse, and Forney's formula gives the value.
    std::vector<std::uint8_t> corrected(bytes.begin(), bytes.end());
    unsigned found = 0;
    for (unsigned j = 0; j < n; ++j) {
        const unsigned e = n - 1 - j;
        const unsigned inverse = (longest_code - e) % longest_code;
        if (evaluate_low_first(codec, locator, inverse) != 0) continue;
        const std::uint8_t slope = evaluate_low_first(codec, derivative, inverse);
        if (slope == 0) return {};
        const std::uint8_t omega = evaluate_low_first(codec, evaluator, inverse);
        // X^(1 - 120) with X = α^e.
        const std::uint8_t scale = codec.antilog((e * (longest_code + 1 - uat_first_root)) % longest_code);
        corrected[j] ^= codec.multiply(scale, codec.divide(omega, slope));
        ++found;
    }
    if (found != length) return {};
    if (!all_zero(rs_syndromes(codec, corrected, 0, r))) return {};
    std::copy(corrected.begin(), corrected.end(), bytes.begin());
    return {true, length};
}

}  // namespace bw
