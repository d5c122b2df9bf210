// decode rds: the wide FM chain and the RDS decoder on an 8-bit I/Q recording at 1,152,000
// pairs a second with the station 250 kHz above the centre. Prints "station name: {text}" and
// "radio text: {text}" as each is confirmed, then the summary line.
#include <chrono>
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
    std::vector<char> buffer(block_bytes);
    std::size_t results = 0;
    std::uint64_t pairs = 0;
    double busy = 0.0;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0) break;
        const auto t0 = std::chrono::steady_clock::now();
        frames.clear();
        demod.process(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer.data()), n), frames);
        items.clear();
        rds.process(demod.multiplex(), items);
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        pairs += n / 2;
        for (const auto& item : items) {
            std::printf("%s: %s\n", item.kind == RdsItem::Kind::StationName ? "station name" : "radio text",
                        item.text.c_str());
            ++results;
        }
    }
    if (in.bad()) return fail("can't read " + options.recording);
    const double seconds = static_cast<double>(pairs) / pair_rate;
    std::printf("%zu results, %.1f s of signal, %.1f x real time\n", results, seconds, busy > 0 ? seconds / busy : 0.0);
    return 0;
}

}  // namespace bw::decode
