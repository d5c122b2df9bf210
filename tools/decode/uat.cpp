// decode uat: the UAT demodulator with its Reed-Solomon correction on an 8-bit I/Q recording at
// 2,083,334 pairs a second centred on 978 MHz, fed 262,144 bytes at a time as the sky watch reads
// the stick. Prints each corrected frame as the upper-case hexadecimal of its 18 or 34 bytes, and
// below it, indented by two spaces, what the planes window reads in it: the address with its
// qualifier, and the call sign, altitude, position, ground speed and track that the frame holds,
//
//       addr A1B2C3 qual 0 call N123AB alt 5000 ft lat 40.1000 lon -75.2000 gs 120 kt trk 90
//
// then the summary line.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "src/base/text.h"
#include "src/planes/uat/demod.h"
#include "src/planes/uat/report.h"
#include "tools/decode/kinds.h"

namespace bw::decode {

namespace {

constexpr std::size_t block_bytes = 262'144;  // 62.9 ms

int fail(const std::string& why) {
    std::fprintf(stderr, "decode uat: %s\n", why.c_str());
    return 2;
}

std::string frame_words(std::span<const std::uint8_t> frame) {
    const auto report = parse_uat_report(frame);
    if (!report) return "  too short to read";
    char address[7];
    std::snprintf(address, sizeof address, "%06X", static_cast<unsigned>(report->address & 0xFFFFFFu));
    std::string line = std::string("  addr ") + address + " qual " + std::to_string(report->address_qualifier);
    if (report->call_sign && !report->call_sign->empty()) line += " call " + *report->call_sign;
    if (report->altitude) line += " alt " + std::to_string(*report->altitude) + " ft";
    if (report->position)
        line += " lat " + decimal_text(report->position->latitude, 4) + " lon " +
                decimal_text(report->position->longitude, 4);
    if (report->speed) line += " gs " + decimal_text(*report->speed, 0) + " kt";
    if (report->track) {
        const std::string degrees = decimal_text(*report->track, 0);
        line += " trk " + (degrees == "360" ? std::string("0") : degrees);
    }
    return line;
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
                line += frame_words(frame);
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
