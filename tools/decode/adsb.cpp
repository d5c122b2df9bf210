// decode adsb: the Mode S demodulator on an 8-bit I/Q recording at 2,000,000 pairs a second
// centred on 1090 MHz, fed 262,144 bytes at a time as the sky watch reads the stick. Prints each
// accepted frame as 28 upper-case hexadecimal digits, then the summary line.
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
    BlockTally tally;
    const bool read = run_blocks(
        in, block_bytes, tally, [&](std::span<const std::uint8_t> block) { return modes_demodulate(decoder, block); },
        [](const auto& frames) {
            static constexpr char digits[] = "0123456789ABCDEF";
            for (const auto& frame : frames) {
                char line[2 * 14 + 2];
                for (std::size_t k = 0; k < frame.size(); ++k) {
                    line[2 * k] = digits[frame[k] >> 4];
                    line[2 * k + 1] = digits[frame[k] & 15];
                }
                line[28] = '\n';
                line[29] = '\0';
                std::fputs(line, stdout);
            }
            return frames.size();
        });
    if (!read) return fail("can't read " + options.recording);
    print_summary(tally.results, static_cast<double>(tally.pairs) / pair_rate, tally.busy);
    return 0;
}

}  // namespace bw::decode
