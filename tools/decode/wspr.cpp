// decode wspr: the WSPR decoder on a 2-channel WAV recording of its own input at 375 samples a
// second (16-bit or float; I in the first channel, Q in the second, 0 Hz at the dial + 1,500 Hz),
// or on an 8-bit I/Q recording (.cu8) at 1,152,000 pairs a second with the dial 250 kHz above its
// centre, through the WSPR receive chain in 65,536-byte blocks. Cut into turns of 120 s from the
// start, the first 42,750 samples of each decoded. Prints one line per spot: the message
// ("K1ABC FN42 37"), a tab, the SNR ("-21 dB"), a tab, the tone ("1502.2 Hz"), a tab and the start
// ("+0.3 s"), then the summary line.
#include <chrono>
#include <complex>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "src/base/text.h"
#include "src/ham/wspr/decode.h"
#include "src/ham/wspr/receiver.h"
#include "tools/decode/kinds.h"
#include "tools/decode/wav_reader.h"

namespace bw::decode {

namespace {

constexpr std::size_t turn_samples = 45'000;  // 120 s at 375 a second

int fail(const std::string& why) {
    std::fprintf(stderr, "decode wspr: %s\n", why.c_str());
    return 2;
}

// Cuts the samples into turns and decodes the first 42,750 of each as it fills.
class Turns {
public:
    void add(std::span<const std::complex<float>> samples) {
        for (const auto& s : samples) {
            if (position_ < wspr_turn_samples) turn_.push_back(s);
            if (++position_ == turn_samples) finish();
        }
    }
    // The last, partial turn.
    void finish() {
        if (!turn_.empty()) {
            const auto t0 = std::chrono::steady_clock::now();
            const auto spots = wspr_decode(turn_);
            busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            for (const auto& s : spots)
                std::printf("%s %s %d\t%d dB\t%.1f Hz\t%+.1f s\n", s.call.c_str(), s.grid.c_str(), s.power, s.snr,
                            s.tone, s.start);
            results += spots.size();
        }
        turn_.clear();
        position_ = 0;
    }

    double busy = 0.0;
    std::size_t results = 0;

private:
    std::vector<std::complex<float>> turn_;
    std::size_t position_ = 0;
};

int decode_wspr_iq(const Options& options) {
    auto opened = open_recording(options.recording);
    if (!opened) return fail(opened.error());
    WsprReceiver receiver;
    Turns turns;
    std::vector<std::complex<float>> samples;
    BlockTally tally;
    const bool read = run_blocks(
        *opened, 65'536, tally,
        [&](std::span<const std::uint8_t> block) -> std::size_t {
            samples.clear();
            receiver.process(block, samples);
            return samples.size();
        },
        [&](std::size_t) -> std::size_t {
            const std::size_t before = turns.results;
            turns.add(samples);
            return turns.results - before;
        });
    if (!read) return fail("can't read " + options.recording);
    turns.finish();
    print_summary(turns.results, static_cast<double>(tally.pairs) / wspr_stick_rate, tally.busy + turns.busy);
    return 0;
}

}  // namespace

int decode_wspr(const Options& options);
const KindRegistration wspr_kind({"wspr", 0, decode_wspr});

int decode_wspr(const Options& options) {
    if (!options.recording.ends_with(".wav") && !options.recording.ends_with(".WAV")) return decode_wspr_iq(options);
    auto opened = WavReader::open(options.recording);
    if (!opened) return fail(opened.error());
    WavReader& wav = *opened;
    if (wav.channels() != 2)
        return fail("the recording must have 2 channels (I and Q), not " + std::to_string(wav.channels()));
    if (wav.rate() != 375)
        return fail("the recording must be at 375 samples a second, not " + grouped_number_text(wav.rate()));
    Turns turns;
    std::vector<float> frames(2 * 4'096);
    std::vector<std::complex<float>> samples;
    while (true) {
        const auto got = wav.read_frames(frames);
        if (!got) return fail(got.error());
        if (*got == 0) break;
        samples.clear();
        for (std::size_t i = 0; i < *got; ++i) samples.emplace_back(frames[2 * i], frames[2 * i + 1]);
        turns.add(samples);
    }
    turns.finish();
    print_summary(turns.results, static_cast<double>(wav.frames()) / wspr_rate, turns.busy);
    return 0;
}

}  // namespace bw::decode
