// decode acars: the six-channel ACARS decoder on an 8-bit I/Q recording at 2,400,000 pairs a
// second centred on 130,787,500 Hz, fed from its start in 262,144-byte blocks, nothing dropped.
// One line a message, in decoding order: frequency, mode, tail, acknowledgement, label, block
// id, message number, flight, 1 or 0 for more parts, text, separated by tabs, with "\\" for a
// backslash, "\n" for a line feed and "\xNN" for any other character outside 0x20-0x7E; then
// the summary line.
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "src/acars/acars/demod.h"
#include "tools/decode/kinds.h"

namespace bw::decode {

namespace {

constexpr std::size_t block_bytes = 262'144;

int fail(const std::string& why) {
    std::fprintf(stderr, "decode acars: %s\n", why.c_str());
    return 2;
}

std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (b < 0x20 || b > 0x7E) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string line(const AcarsMessage& m) {
    const auto ch = [](char c) { return escaped(std::string_view(&c, 1)); };
    return std::to_string(m.frequency) + "\t" + ch(m.mode) + "\t" + escaped(m.tail) + "\t" + ch(m.ack) + "\t" +
           escaped(m.label) + "\t" + ch(m.block_id) + "\t" + escaped(m.message_number) + "\t" + escaped(m.flight) +
           "\t" + (m.more_parts ? "1" : "0") + "\t" + escaped(m.text);
}

}  // namespace

int decode_acars(const Options& options) {
    if (options.rate && *options.rate != ACARS_SAMPLE_RATE) return fail("ACARS runs at 2,400,000 pairs a second only");
    auto opened = open_recording(options.recording);
    if (!opened) return fail(opened.error());
    std::ifstream& in = *opened;
    AcarsDemod demod;
    BlockTally tally;
    const bool read = run_blocks(
        in, block_bytes, tally, [&](std::span<const std::uint8_t> block) { return acars_decode(demod, block); },
        [](const auto& messages) {
            for (const auto& m : messages) std::printf("%s\n", line(m).c_str());
            return messages.size();
        });
    if (!read) return fail("can't read " + options.recording);
    print_summary(tally.results, static_cast<double>(demod.sample_count) / ACARS_SAMPLE_RATE, tally.busy);
    return 0;
}
const KindRegistration acars_kind({"acars", takes_rate, decode_acars});

}  // namespace bw::decode
