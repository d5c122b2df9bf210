// decode uat: the UAT demodulator with its Reed-Solomon correction on an 8-bit I/Q recording at
// 2,083,334 pairs a second centred on 978 MHz, fed 262,144 bytes at a time as the sky watch reads
// the stick. Prints each corrected frame as the upper-case hexadecimal of its 18 or 34 bytes,
// then the summary line.
#include <chrono>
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
    std::vector<char> buffer(block_bytes);
    std::size_t results = 0;
    std::uint64_t pairs = 0;
    double busy = 0.0;
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string line;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0) break;
        const auto t0 = std::chrono::steady_clock::now();
        const auto frames = uat_demodulate(
            demod, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer.data()), n));
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        pairs += n / 2;
        for (const auto& frame : frames) {
            line.clear();
            for (std::uint8_t b : frame) {
                line += digits[b >> 4];
                line += digits[b & 15];
            }
            line += '\n';
            std::fputs(line.c_str(), stdout);
            ++results;
        }
    }
    if (in.bad()) return fail("can't read " + options.recording);
    const double seconds = static_cast<double>(pairs) / uat_rate;
    std::printf("%zu results, %.1f s of signal, %.1f x real time\n", results, seconds, busy > 0 ? seconds / busy : 0.0);
    return 0;
}

}  // namespace bw::decode
