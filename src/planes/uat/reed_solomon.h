#pragma once
// Reed-Solomon correction of the 978 MHz ADS-B frames: the 255-byte code over GF(256) built from
// x^8 + x^7 + x^2 + x + 1 (0x187) with the element x as its primitive element, its generator's
// roots at the 120th power onwards, shortened to 48 bytes (34 + 14 parity) for long frames and
// to 30 bytes (18 + 12 parity) for basic ones. The first byte of a frame is the coefficient of
// the highest power.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace bw {

class UatRsCodec {
public:
    explicit UatRsCodec(unsigned parity_bytes);

    unsigned parity() const { return parity_; }
    // α^i for i from 0 to 509: a sum of two logarithms needs no reduction.
    std::uint8_t antilog(unsigned i) const { return antilog_[i]; }
    // The log of 0 is never asked for.
    std::uint8_t log(std::uint8_t value) const { return log_[value]; }
    std::uint8_t multiply(std::uint8_t a, std::uint8_t b) const {
        return (a == 0 || b == 0) ? 0 : antilog_[log_[a] + log_[b]];
    }
    // a / b for b not 0.
    std::uint8_t divide(std::uint8_t a, std::uint8_t b) const {
        return a == 0 ? 0 : antilog_[log_[a] + 255u - log_[b]];
    }
    // The syndromes of a frame (parity() of them) into out, the same as rs_syndromes over 0 to
    // parity(), each step of Horner's rule a look-up in a table of products by its root.
    void syndromes(std::span<const std::uint8_t> frame, std::uint8_t* out) const;

private:
    std::array<std::uint8_t, 510> antilog_{};
    std::array<std::uint8_t, 256> log_{};
    unsigned parity_;
    // By root i, then by value v: v × α^(120 + i).
    std::vector<std::array<std::uint8_t, 256>> by_root_;
};

inline constexpr unsigned uat_long_parity = 14;
inline constexpr unsigned uat_basic_parity = 12;
// The exponent of the generator's first root.
inline constexpr unsigned uat_first_root = 120;

// The polynomial (bytes, highest power first) at α^((i + 120) mod 255) for each i from `from` to
// `to` - 1, in order, by Horner's rule. Over a whole frame and 0 to the parity count these are
// its syndromes, all 0 for a codeword.
std::vector<std::uint8_t> rs_syndromes(const UatRsCodec& codec, std::span<const std::uint8_t> polynomial, unsigned from,
                                       unsigned to);

// For each i from `from` to `to` - 1 the coefficient at i when i is odd, else 0. Over an error
// locator and 1 to its length: its formal derivative, lowest power first.
std::vector<std::uint8_t> rs_odd_terms(std::span<const std::uint8_t> coefficients, unsigned from, unsigned to);

struct RsDecoded {
    bool ok = false;
    unsigned corrected = 0;  // bytes changed
};

// Corrects a 48- or 30-byte frame in place, up to half the parity count of bytes; leaves it as it
// was when it can't.
RsDecoded uat_rs_decode(const UatRsCodec& codec, std::span<std::uint8_t> bytes);

}  // namespace bw
