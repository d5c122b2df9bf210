// decode rs41: RS41 radiosonde frames from an 8-bit I/Q recording at 1,152,000 pairs a second
// with the sonde 250 kHz above the centre (through the balloon receive chain, 65,536 bytes at a
// time as the balloon listener reads its stick), or from a mono WAV of discriminator sound at
// 48,000 samples a second straight into the demodulator. Prints one line for each frame that
// carries a serial or a position: the serial or "-", then X, Y and Z in metres with two decimals
// or "-" each; below it, indented by two spaces, what the balloons window makes of the frame:
//
//       serial S1234567 frame 12 lat 40.0000 lon -75.0000 height 1060.0 m temp 8.1 C humidity 40.0 % battery 2.9 V
//
// the serial it is put to (a frame without one belongs to the balloon heard last), then the frame
// number, position and height, air temperature, humidity and battery voltage that it holds; the
// temperature once the calibration it needs has come in. Then the summary line.
#include <algorithm>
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
#include "src/sensors/sonde/track.h"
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

// The balloons heard so far, the one heard last at the back.
using Balloons = std::vector<Balloon>;

std::string frame_words(const Rs41Frame& f, Balloons& balloons) {
    if (f.serial) {
        const auto known =
            std::find_if(balloons.begin(), balloons.end(), [&](const Balloon& b) { return b.name == *f.serial; });
        if (known == balloons.end()) {
            balloons.emplace_back(*f.serial, 0);
        } else {
            std::rotate(known, known + 1, balloons.end());
        }
    }
    Balloon nameless("-", 0);  // a frame without a serial before any balloon was named
    Balloon& balloon = balloons.empty() ? nameless : balloons.back();
    std::string line = "  serial " + balloon.name;
    if (f.frame_number) line += " frame " + std::to_string(*f.frame_number);
    // The frame's own position as the track takes it, not one kept from an earlier frame.
    Balloon alone(balloon.name, 0);
    update_balloon_track(alone, f);
    update_balloon_track(balloon, f);
    if (alone.position && alone.height)
        line += " lat " + decimal_text(alone.position->latitude, 4) + " lon " +
                decimal_text(alone.position->longitude, 4) + " height " + decimal_text(*alone.height, 1) + " m";
    if (f.measurements) {
        if (const auto t = rs41_temperature(balloon.calibration, *f.measurements)) {
            line += " temp " + decimal_text(*t, 1) + " C";
            if (const auto rh = rs41_humidity(balloon.calibration, *f.measurements, *t))
                line += " humidity " + decimal_text(*rh, 1) + " %";
        }
    }
    if (f.battery) line += " battery " + decimal_text(*f.battery, 1) + " V";
    return line;
}

std::size_t print(const std::vector<Rs41Frame>& frames, Balloons& balloons) {
    std::size_t results = 0;
    for (const Rs41Frame& f : frames) {
        if (!f.serial && !f.position) continue;
        std::string line = f.serial.value_or("-");
        if (f.position) {
            for (const double v : {f.position->x, f.position->y, f.position->z}) line += " " + decimal_text(v, 2);
        } else {
            line += " - - -";
        }
        std::printf("%s\n%s\n", line.c_str(), frame_words(f, balloons).c_str());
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
    Balloons balloons;
    while (true) {
        auto n = wav.read_first_channel(block);
        if (!n) return fail(n.error());
        if (*n == 0) break;
        const auto t0 = std::chrono::steady_clock::now();
        const auto frames = decoded(rs41_demodulate(demod, std::span<const float>(block).first(*n)));
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        results += print(frames, balloons);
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
    Balloons balloons;
    const auto print_frames = [&](const std::vector<Rs41Frame>& frames) { return print(frames, balloons); };
    if (!run_blocks(in, block_bytes, tally, decode, print_frames)) return fail("can't read " + options.recording);
    print_summary(tally.results, static_cast<double>(tally.pairs) / sonde_stick_rate, tally.busy);
    return 0;
}

}  // namespace

int decode_rs41(const Options& options) {
    return is_wav(options.recording) ? decode_sound(options) : decode_iq(options);
}
const KindRegistration rs41_kind({"rs41", takes_rate, decode_rs41});

}  // namespace bw::decode
