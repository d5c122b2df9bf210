// decode rs41: RS41 radiosonde frames from an 8-bit I/Q recording at 1,152,000 pairs a second
// with the sonde 250 kHz above the centre (through the balloon receive chain, 65,536 bytes at a
// time as the balloon listener reads its stick), or from a mono WAV of discriminator sound at
// 48,000 samples a second straight into the demodulator. Prints one line for each frame that
// carries a serial or a position: the serial or "-", then X, Y and Z in metres with two decimals
// or "-" each; then the summary line.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "src/base/text.h"
#include "src/sensors/sonde/demod.h"
#include "src/sensors/sonde/frame.h"
#include "src/sensors/sondewatch.h"
#include "tools/decode/kinds.h"
#include "tools/decode/wav_reader.h"

namespace bw::decode {

namespace {

constexpr std::size_t block_bytes = 65'536;

int fail(const std::string& why) {
    std::fprintf(stderr, "decode rs41: %s\n", why.c_str());
    return 2;
}

bool is_wav(const std::string& path) {
    return path.ends_with(".wav") || path.ends_with(".WAV");
}

std::vector<Rs41Frame> decoded(const std::vector<std::vector<std::uint8_t>>& frames) {
    std::vector<Rs41Frame> out;
    for (const auto& bytes : frames) out.push_back(decode_rs41_frame(bytes));
    return out;
}

std::size_t print(const std::vector<Rs41Frame>& frames) {
    std::size_t results = 0;
    for (const Rs41Frame& f : frames) {
        if (!f.serial && !f.position) continue;
        std::string line = f.serial.value_or("-");
        if (f.position) {
            for (const double v : {f.position->x, f.position->y, f.position->z}) line += " " + decimal_text(v, 2);
        } else {
            line += " - - -";
        }
        std::printf("%s\n", line.c_str());
        ++results;
    }
    return results;
}

int decode_sound(const Options& options) {
    auto opened = WavReader::open(options.recording);
    if (!opened) return fail(opened.error());
    WavReader& wav = *opened;
    if (wav.channels() != 1) return fail("the sound must be mono, not " + std::to_string(wav.channels()) + " channels");
    if (wav.rate() != sonde_sound_rate) return fail("the sound must run at 48,000 samples a second");
    Rs41Demod demod(static_cast<float>(sonde_sound_rate));
    std::vector<float> block(48'000);
    std::size_t results = 0;
    double busy = 0.0;
    while (true) {
        auto n = wav.read_first_channel(block);
        if (!n) return fail(n.error());
        if (*n == 0) break;
        const auto t0 = std::chrono::steady_clock::now();
        const auto frames = decoded(rs41_demodulate(demod, std::span<const float>(block).first(*n)));
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        results += print(frames);
    }
    print_summary(results, static_cast<double>(wav.frames()) / sonde_sound_rate, busy);
    return 0;
}

int decode_iq(const Options& options) {
    if (options.rate && *options.rate != sonde_stick_rate) return fail("I/Q must be at 1,152,000 pairs a second");
    auto opened = open_recording(options.recording);
    if (!opened) return fail(opened.error());
    std::ifstream& in = *opened;
    SondeReceiver receiver;
    Rs41Demod demod(static_cast<float>(sonde_sound_rate));
    std::vector<float> sound;
    BlockTally tally;
    const auto decode = [&](std::span<const std::uint8_t> block) {
        sound.clear();
        receiver.process(block, sound);
        return decoded(rs41_demodulate(demod, sound));
    };
    if (!run_blocks(in, block_bytes, tally, decode, print)) return fail("can't read " + options.recording);
    print_summary(tally.results, static_cast<double>(tally.pairs) / sonde_stick_rate, tally.busy);
    return 0;
}

}  // namespace

int decode_rs41(const Options& options) {
    return is_wav(options.recording) ? decode_sound(options) : decode_iq(options);
}
const KindRegistration rs41_kind({"rs41", takes_rate, decode_rs41});

}  // namespace bw::decode
