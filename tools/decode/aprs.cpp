// decode aprs: the AFSK 1200 demodulator and the APRS parser on the listener's sound or I/Q. A
// mono WAV at 48,000 samples a second goes straight to the demodulator; a .cu8 at 1,152,000
// pairs a second with the channel 250 kHz above the centre goes through the narrow FM
// demodulator first and its left channel feeds the demodulator. One line per good frame in the
// monitor form SRC>DST,DIGI*,...:INFO, then, when the parser makes a report of it, a tab and the
// report's text without a place; then the summary line.
#include "src/ham/aprs.h"

#include <chrono>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "src/ham/aprs_demod.h"
#include "src/ham/aprswatch.h"
#include "tools/decode/kinds.h"
#include "tools/decode/wav_reader.h"

namespace bw::decode {

namespace {

constexpr double pair_rate = 1'152'000.0;
constexpr std::size_t block_bytes = 65'536;
constexpr std::size_t block_samples = 1'366;  // the sound of one stick block

int fail(const std::string& why) {
    std::fprintf(stderr, "decode aprs: %s\n", why.c_str());
    return 2;
}

bool is_wav(const std::string& path) {
    return path.ends_with(".wav") || path.ends_with(".WAV");
}

// SRC>DST,DIGI,...:INFO from every address of the frame, "*" after each repeated digipeater.
std::string monitor_text(std::span<const std::uint8_t> frame) {
    if (frame.size() < 14) return printable_text(frame);
    std::string text = decode_ax25_address(frame.subspan(7, 7)) + ">" + decode_ax25_address(frame.subspan(0, 7));
    std::size_t at = 14;
    while ((frame[at - 1] & 1) == 0 && frame.size() - at >= 7) {
        const auto digi = frame.subspan(at, 7);
        text += "," + decode_ax25_address(digi) + ((digi[6] & 0x80) ? "*" : "");
        at += 7;
    }
    return text + ":" + (frame.size() - at > 2 ? printable_text(frame.subspan(at + 2)) : std::string());
}

std::size_t print(const std::vector<std::vector<std::uint8_t>>& frames) {
    for (const auto& frame : frames) {
        std::string line = monitor_text(frame);
        if (const auto report = aprs_parse_packet(frame)) line += "\t" + aprs_report_text(*report, std::nullopt);
        std::printf("%s\n", line.c_str());
    }
    return frames.size();
}

int decode_sound(const Options& options) {
    auto opened = WavReader::open(options.recording);
    if (!opened) return fail(opened.error());
    WavReader& wav = *opened;
    if (wav.rate() != 48'000) return fail("the sound must run at 48,000 samples a second");
    AprsDemodulator demodulator;
    std::vector<float> block(block_samples);
    std::size_t results = 0;
    std::uint64_t samples = 0;
    double busy = 0.0;
    while (true) {
        auto n = wav.read_first_channel(block);
        if (!n) return fail(n.error());
        if (*n == 0) break;
        const auto t0 = std::chrono::steady_clock::now();
        const auto frames = aprs_demodulate(demodulator, std::span<const float>(block).first(*n));
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        samples += *n;
        results += print(frames);
    }
    print_summary(results, static_cast<double>(samples) / 48'000.0, busy);
    return 0;
}

int decode_iq(const Options& options) {
    if (options.rate && *options.rate != pair_rate) return fail("I/Q must be at 1,152,000 pairs a second");
    auto opened = open_recording(options.recording);
    if (!opened) return fail(opened.error());
    std::ifstream& in = *opened;
    AprsReceiver receiver;
    BlockTally tally;
    const auto decode = [&](std::span<const std::uint8_t> block) { return receiver.process(block); };
    if (!run_blocks(in, block_bytes, tally, decode, print)) return fail("can't read " + options.recording);
    print_summary(tally.results, static_cast<double>(tally.pairs) / pair_rate, tally.busy);
    return 0;
}

}  // namespace

int decode_aprs(const Options& options) {
    if (is_wav(options.recording)) {
        if (options.rate) return fail("a WAV recording gives its own rate");
        return decode_sound(options);
    }
    return decode_iq(options);
}
const KindRegistration aprs_kind({"aprs", takes_rate, decode_aprs});

}  // namespace bw::decode
