// decode rds: the wide FM chain and the RDS decoder on an 8-bit I/Q recording at 1,152,000
// pairs a second with the station 250 kHz above the centre. Prints "station name: {text}" and
// "radio text: {text}" as each is confirmed, then the summary line.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "src/base/unicode.h"
#include "src/listening/demod.h"
#include "src/listening/rds/rds_decoder.h"
#include "tools/decode/kinds.h"

namespace bw::decode {

namespace {

constexpr double pair_rate = 1'152'000.0;
constexpr std::size_t block_bytes = 65'536;  // 28.4 ms, as the radio reads the stick

int fail(const std::string& why) {
    std::fprintf(stderr, "decode rds: %s\n", why.c_str());
    return 2;
}

}  // namespace

int decode_rds(const Options& options);
const KindRegistration rds_kind({"rds", takes_rate, decode_rds});

int decode_rds(const Options& options) {
    if (options.rate && *options.rate != pair_rate) return fail("the radio runs at 1,152,000 pairs a second only");
    auto opened = open_recording(options.recording);
    if (!opened) return fail(opened.error());
    std::ifstream& in = *opened;

    Demodulator demod = Demodulator::create(Mode::Wfm);
    RdsDecoder rds;
    std::vector<StereoFrame> frames;
    std::vector<RdsItem> items;
    BlockTally tally;
    const auto decode = [&](std::span<const std::uint8_t> block) -> const std::vector<RdsItem>& {
        frames.clear();
        demod.process(block, frames);
        items.clear();
        rds.process(demod.multiplex(), items);
        return items;
    };
    const auto print = [](const std::vector<RdsItem>& found) {
        for (const auto& item : found) {
            std::printf("%s: %s\n", item.kind == RdsItem::Kind::StationName ? "station name" : "radio text",
                        item.text.c_str());
        }
        return found.size();
    };
    if (!run_blocks(in, block_bytes, tally, decode, print)) return fail("can't read " + options.recording);
    print_summary(tally.results, static_cast<double>(tally.pairs) / pair_rate, tally.busy);
    return 0;
}

}  // namespace bw::decode
