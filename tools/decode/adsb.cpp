// decode adsb: the Mode S demodulator on an 8-bit I/Q recording at 2,000,000 pairs a second
// centred on 1090 MHz, fed 262,144 bytes at a time as the sky watch reads the stick. Prints each
// accepted frame as 28 upper-case hexadecimal digits, then the summary line.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "src/planes/adsb/modes.h"
#include "tools/decode/kinds.h"

namespace bw::decode {

namespace {

constexpr double pair_rate = 2'000'000.0;
constexpr std::size_t block_bytes = 262'144;  // 65.5 ms

int fail(const std::string& why) {
    std::fprintf(stderr, "decode adsb: %s\n", why.c_str());
    return 2;
}

}  // namespace

int decode_adsb(const Options& options);
const KindRegistration adsb_kind({"adsb", takes_rate, decode_adsb});

int decode_adsb(const Options& options) {
    if (options.rate && *options.rate != pair_rate) return fail("Mode S is read at 2,000,000 pairs a second only");
    auto opened = open_recording(options.recording);
    if (!opened) return fail(opened.error());
    std::ifstream& in = *opened;

    ModeSDecoder decoder;
    std::vector<char> buffer(block_bytes);
    std::size_t results = 0;
    std::uint64_t pairs = 0;
    double busy = 0.0;
    static constexpr char digits[] = "0123456789ABCDEF";
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0) break;
        const auto t0 = std::chrono::steady_clock::now();
        const auto frames = modes_demodulate(
            decoder, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer.data()), n));
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        pairs += n / 2;
        for (const auto& frame : frames) {
            char line[2 * 14 + 2];
            for (std::size_t k = 0; k < frame.size(); ++k) {
                line[2 * k] = digits[frame[k] >> 4];
                line[2 * k + 1] = digits[frame[k] & 15];
            }
            line[28] = '\n';
            line[29] = '\0';
            std::fputs(line, stdout);
            ++results;
        }
    }
    if (in.bad()) return fail("can't read " + options.recording);
    const double seconds = static_cast<double>(pairs) / pair_rate;
    std::printf("%zu results, %.1f s of signal, %.1f x real time\n", results, seconds, busy > 0 ? seconds / busy : 0.0);
    return 0;
}

}  // namespace bw::decode
