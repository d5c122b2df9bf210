#pragma once
// Trellis codes whose state is the last input symbol, as the P25 and DMR data blocks use them:
// from state s an input d sends the code symbol code[s][d] (a few bits) and the coder moves to
// state d. Hard-decision Viterbi decoding that counts differing bits.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace bw {

template <std::size_t States>
using TrellisTable = std::array<std::array<std::uint8_t, States>, States>;

// The most likely inputs for `Length` received code symbols, the coder starting in state 0.
// Each new state keeps its best predecessor, taken in state order, a later one only when strictly
// better; the path ends in the state of lowest metric, ties going to the lower state. `errors`,
// when given, gets the number of bits the chosen path differs in.
template <std::size_t States, std::size_t Length>
std::array<std::uint8_t, Length> trellis_decode(const TrellisTable<States>& code,
                                                std::span<const std::uint8_t, Length> symbols,
                                                unsigned* errors = nullptr) {
    constexpr unsigned unreachable = std::numeric_limits<unsigned>::max();
    std::array<unsigned, States> metric{};
    metric.fill(unreachable);
    metric[0] = 0;
    // from[i][d]: the state before symbol i on the best path into state d.
    std::array<std::array<std::uint8_t, States>, Length> from{};
    for (std::size_t i = 0; i < Length; ++i) {
        std::array<unsigned, States> next{};
        next.fill(unreachable);
        for (std::size_t s = 0; s < States; ++s) {
            if (metric[s] == unreachable) continue;
            for (std::size_t d = 0; d < States; ++d) {
                const unsigned m =
                    metric[s] + static_cast<unsigned>(std::popcount(static_cast<unsigned>(symbols[i] ^ code[s][d])));
                if (m < next[d]) {
                    next[d] = m;
                    from[i][d] = static_cast<std::uint8_t>(s);
                }
            }
        }
        metric = next;
    }
    std::size_t state = 0;
    for (std::size_t s = 1; s < States; ++s) {
        if (metric[s] < metric[state]) state = s;
    }
    if (errors) *errors = metric[state];
    std::array<std::uint8_t, Length> inputs{};
    for (std::size_t i = Length; i-- > 0;) {
        inputs[i] = static_cast<std::uint8_t>(state);
        state = from[i][state];
    }
    return inputs;
}

}  // namespace bw
