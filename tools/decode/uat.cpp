// decode uat: the UAT demodulator with its Reed-Solomon correction on an 8-bit I/Q recording at
// 2,083,334 pairs a second centred on 978 MHz, fed 262,144 bytes at a time as the sky watch reads
// the stick. Prints each corrected frame as the upper-case hexadecimal of its 18 or 34 bytes,
// then the summary line.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "src/planes/uat/demod.h"
#include "tools/decode/kinds.h"

namespace bw::decode {

namespace {

constexpr std::size_t block_bytes = 262'144;  // 62.9 ms

int fail(const std::string& why) {
    std::fprintf(stderr, "decode uat: %s\n", why.c_str());
    return 2;
}

}  // namespace

int decode_uat(const Options& options);
const KindRegistration uat_kind({"uat", takes_rate, decode_uat});

int decode_uat(const Options& options) {
    if (options.rate && *options.rate != uat_rate) return fail("UAT is read at 2,083,334 pairs a second only");
    auto opened = open_recording(options.recording);
    if (!opened) return fail(opened.error());
    std::ifstream& in = *opened;

    UatDemod demod;
    BlockTally tally;
    std::string line;
    const bool read = run_blocks(
        in, block_bytes, tally, [&](std::span<const std::uint8_t> block) { return uat_demodulate(demod, block); },
        [&](const auto& frames) {
            static constexpr char digits[] = "0123456789ABCDEF";
            for (const auto& frame : frames) {
                line.clear();
                for (std::uint8_t b : frame) {
                    line += digits[b >> 4];
                    line += digits[b & 15];
                }
                line += '\n';
                std::fputs(line.c_str(), stdout);
            }
            return frames.size();
        });
    if (!read) return fail("can't read " + options.recording);
    print_summary(tally.results, static_cast<double>(tally.pairs) / uat_rate, tally.busy);
    return 0;
}

}  // namespace bw::decode
