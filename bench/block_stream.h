#pragma once
// A recording fed to a decoder in the blocks its listener reads from the stick, from the start
// again when it runs out, with the counters every such benchmark gives: pairs a second, times
// faster than real time, and what it found in a second of signal.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace bw::bench {

// `decode(block)` gives the number of results of one block; `restart()` runs before the recording
// begins again.
template <class Decode, class Restart>
void run_blocks(benchmark::State& state, const std::vector<std::uint8_t>& iq, std::size_t block_bytes,
                double pairs_per_second, const std::string& found_name, Decode&& decode, Restart&& restart) {
    std::size_t at = 0;
    std::int64_t pairs = 0, found = 0;
    for (auto _ : state) {
        if (at + block_bytes > iq.size()) {
            at = 0;
            restart();
        }
        found += static_cast<std::int64_t>(decode(std::span(iq).subspan(at, block_bytes)));
        at += block_bytes;
        pairs += static_cast<std::int64_t>(block_bytes / 2);
    }
    state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(pairs) / pairs_per_second, benchmark::Counter::kIsRate);
    state.counters[found_name + "_per_s_of_signal"] =
        benchmark::Counter(static_cast<double>(found) * pairs_per_second / static_cast<double>(pairs));
}

template <class Decode>
void run_blocks(benchmark::State& state, const std::vector<std::uint8_t>& iq, std::size_t block_bytes,
                double pairs_per_second, const std::string& found_name, Decode&& decode) {
    run_blocks(state, iq, block_bytes, pairs_per_second, found_name, decode, [] {});
}

}  // namespace bw::bench
