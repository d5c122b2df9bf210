// decode same: the SAME receiver on weather radio sound or I/Q. A WAV (mono, or its first
// channel, at its own rate from 8,000 to 96,000 samples a second: below, the 2,083 Hz mark tone
// is past half the rate; above, the warning tone's 50 ms sums lose it) goes straight to the
// receiver; a .cu8 at 1,152,000 pairs a second
// with the channel 250 kHz above the centre goes through the narrow FM demodulator first, as the
// weather watch does, and its discriminator sound (before de-emphasis) feeds the receiver at
// 48,000 a second. One line per event: the header rebuilt from its fields, "NNNN", "tone" or
// "tone unreadable"; at the end of the recording what silence after it would still bring (the
// header of a burst of one or two copies); then the summary line.
#include <chrono>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "src/base/text.h"
#include "src/listening/demod.h"
#include "src/weather/same/receiver.h"
#include "tools/decode/kinds.h"
#include "tools/decode/wav_reader.h"

namespace bw::decode {

namespace {

constexpr double pair_rate = 1'152'000.0;
constexpr std::size_t block_bytes = 65'536;
constexpr std::uint32_t lowest_sound_rate = 8'000, highest_sound_rate = 96'000;

int fail(const std::string& why) {
    std::fprintf(stderr, "decode same: %s\n", why.c_str());
    return 2;
}

bool is_wav(const std::string& path) {
    return path.size() > 4 && (path.ends_with(".wav") || path.ends_with(".WAV"));
}

std::size_t print(const std::vector<SameEvent>& events) {
    for (const auto& e : events) {
        std::visit(
            [](const auto& p) {
                using P = std::decay_t<decltype(p)>;
                if constexpr (std::is_same_v<P, SameEvent::ToneHeard>) std::printf("tone\n");
                if constexpr (std::is_same_v<P, SameEvent::ToneUnreadable>) std::printf("tone unreadable\n");
                if constexpr (std::is_same_v<P, SameEvent::EndOfMessage>) std::printf("NNNN\n");
                if constexpr (std::is_same_v<P, SameEvent::Header>)
                    std::printf("%s\n", same_header_text(p.header).c_str());
            },
            e.payload);
    }
    return events.size();
}

int decode_sound(const Options& options) {
    auto opened = WavReader::open(options.recording);
    if (!opened) return fail(opened.error());
    WavReader& wav = *opened;
    if (wav.rate() < lowest_sound_rate || wav.rate() > highest_sound_rate) {
        return fail("the sound must run at 8,000 to 96,000 samples a second, not " + grouped_number_text(wav.rate()));
    }
    SameDecoder decoder(static_cast<float>(wav.rate()));
    std::vector<float> block(48'000);
    std::size_t results = 0;
    double busy = 0.0;
    while (true) {
        auto n = wav.read_first_channel(block);
        if (!n) return fail(n.error());
        if (*n == 0) break;
        const auto t0 = std::chrono::steady_clock::now();
        const auto events = decoder.process(std::span<const float>(block).first(*n));
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        results += print(events);
    }
    results += print(decoder.finish());
    print_summary(results, static_cast<double>(decoder.sample_count()) / wav.rate(), busy);
    return 0;
}

int decode_iq(const Options& options) {
    if (options.rate && *options.rate != pair_rate) return fail("I/Q must be at 1,152,000 pairs a second");
    auto opened = open_recording(options.recording);
    if (!opened) return fail(opened.error());
    std::ifstream& in = *opened;
    Demodulator demod = Demodulator::create(Mode::Nfm);
    SameDecoder decoder(48'000.0f);
    std::vector<StereoFrame> frames;
    BlockTally tally;
    const auto decode = [&](std::span<const std::uint8_t> block) {
        frames.clear();
        demod.process(block, frames);
        return decoder.process(demod.fm_audio());
    };
    if (!run_blocks(in, block_bytes, tally, decode, print)) return fail("can't read " + options.recording);
    tally.results += print(decoder.finish());
    print_summary(tally.results, static_cast<double>(tally.pairs) / pair_rate, tally.busy);
    return 0;
}

}  // namespace

int decode_same(const Options& options) {
    if (is_wav(options.recording)) {
        if (options.rate) return fail("a WAV recording gives its own rate");
        return decode_sound(options);
    }
    return decode_iq(options);
}
const KindRegistration same_kind({"same", takes_rate, decode_same});

}  // namespace bw::decode
