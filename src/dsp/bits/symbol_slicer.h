#pragma once
// Reads a soft value as one of N symbols by N - 1 rising thresholds: a value strictly above the
// k-th threshold and not above the next is the (k + 1)-th symbol; a value not above the first,
// and a value that is not a number, is the first symbol.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace bw {

template <std::size_t N>
class SymbolSlicer {
    static_assert(N >= 2);

public:
    // thresholds: rising; symbols: what each interval reads as, lowest first.
    SymbolSlicer(std::array<float, N - 1> thresholds, std::array<std::uint8_t, N> symbols)
        : thresholds_(thresholds), symbols_(symbols) {}

    std::uint8_t slice(float x) const {
        for (std::size_t k = N - 1; k > 0; --k)
            if (x > thresholds_[k - 1]) return symbols_[k];
        return symbols_[0];
    }
    // One symbol per value into `out` (at least as long as `values`).
    void process(std::span<const float> values, std::span<std::uint8_t> out) const {
        for (std::size_t k = 0; k < values.size(); ++k) out[k] = slice(values[k]);
    }
    void reset() {}

private:
    std::array<float, N - 1> thresholds_;
    std::array<std::uint8_t, N> symbols_;
};

}  // namespace bw
