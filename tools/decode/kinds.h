#pragma once
// The kinds of the decode program: each runs one decoder on a recording. A kind's file
// registers it with one `KindRegistration` at namespace scope, naming the options it takes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/result.h"

namespace bw::decode {

// The command line after the kind.
struct Options {
    std::optional<double> rate;  // --rate HZ
    double freq = 0;             // --freq HZ
    std::string mode;            // --mode M
    std::string out;             // --out FILE
    std::string recording;
};

// The options a kind takes, as bits.
enum OptionBit : unsigned {
    takes_rate = 1,
    takes_freq = 2,
    takes_mode = 4,
    takes_out = 8,
};

struct Kind {
    std::string_view name;
    unsigned options = 0;  // OptionBit values
    int (*run)(const Options&) = nullptr;
};

struct KindRegistration {
    explicit KindRegistration(Kind kind);
};

// Every registered kind, in the order the program met them.
const std::vector<Kind>& kinds();

// The recording opened for reading, or why it can't be decoded (missing, empty, or ending in
// the middle of an I/Q pair).
Result<std::ifstream> open_recording(const std::string& recording);

// What a kind has read of a recording so far.
struct BlockTally {
    std::uint64_t pairs = 0;  // I/Q pairs read
    double busy = 0.0;        // seconds spent decoding
    std::size_t results = 0;  // lines printed
};

// Reads `in` to its end in blocks of `block_bytes`, times `decode(std::span<const std::uint8_t>)`
// on each block and hands what it returns to `print`, which prints it, untimed, and returns how
// many lines it printed. False when the recording could not be read.
template <typename Decode, typename Print>
bool run_blocks(std::ifstream& in, std::size_t block_bytes, BlockTally& tally, Decode&& decode, Print&& print) {
    std::vector<char> buffer(block_bytes);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0) break;
        const std::span<const std::uint8_t> block(reinterpret_cast<const std::uint8_t*>(buffer.data()), n);
        const auto t0 = std::chrono::steady_clock::now();
        decltype(auto) decoded = decode(block);
        tally.busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        tally.pairs += n / 2;
        tally.results += print(decoded);
    }
    return !in.bad();
}

// The last line of every kind: "N results, S s of signal, X.X x real time".
void print_summary(std::size_t results, double seconds, double busy);

}  // namespace bw::decode
