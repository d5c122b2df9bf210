// decode p25: the P25 receiver, the system code's confirmation and the trunking control on an
// 8-bit I/Q recording at 1,152,000 pairs a second with the channel 250 kHz above the centre, fed
// 65,536 bytes at a time as the radio reads the stick. Prints "system code {NAC}" when a code is
// confirmed and "system code lost" when it goes, each new grant as "grant talkgroup {T} radio {R}
// at {F} Hz" or "update talkgroup {T} at {F} Hz" ("channel {N}" when the frequency is not known,
// " encrypted" after an encrypted grant), each voice frame the voice path takes as "voice LDU1
// errors {e}" or "voice LDU2 errors {e}" with "encryption alg 0x{A} key 0x{K}" after an LDU2 whose
// encryption sync was read, then the summary line. --out writes the voice as the worker plays it
// in P25 mode, a 48 kHz WAV.
#include "src/listening/p25.h"

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/base/unicode.h"
#include "src/listening/imbe/voice.h"
#include "src/listening/tsbk.h"
#include "tools/decode/kinds.h"
#include "tools/decode/wav_writer.h"

namespace bw::decode {

namespace {

constexpr double pair_rate = 1'152'000.0;
constexpr std::size_t block_bytes = 65'536;  // 28.4 ms

int fail(const std::string& why) {
    std::fprintf(stderr, "decode p25: %s\n", why.c_str());
    return 2;
}

void print_grant(const Grant& g) {
    char where[48];
    if (g.frequency_known) {
        std::snprintf(where, sizeof where, "%" PRId64 " Hz", g.frequency);
    } else {
        std::snprintf(where, sizeof where, "channel %" PRId64, g.frequency);
    }
    const char* encrypted = g.encrypted ? " encrypted" : "";
    if (g.kind == 1) {
        std::printf("grant talkgroup %u radio %u at %s%s\n", static_cast<unsigned>(g.talkgroup),
                    static_cast<unsigned>(g.source), where, encrypted);
    } else {
        std::printf("update talkgroup %u at %s%s\n", static_cast<unsigned>(g.talkgroup), where, encrypted);
    }
}

}  // namespace

int decode_p25(const Options& options);
const KindRegistration p25_kind({"p25", takes_rate | takes_out, decode_p25});

int decode_p25(const Options& options) {
    if (options.rate && *options.rate != pair_rate) return fail("the radio runs at 1,152,000 pairs a second only");
    auto opened = open_recording(options.recording);
    if (!opened) return fail(opened.error());
    std::ifstream& in = *opened;
    std::optional<WavWriter> wav;
    if (!options.out.empty()) {
        auto created = WavWriter::create(path_from_utf8(options.out));
        if (!created) return fail("can't write " + options.out + ": " + created.error());
        wav.emplace(std::move(*created));
    }

    P25Receiver receiver;
    P25Voice voice;
    std::vector<StereoFrame> sound;
    std::uint64_t frames_out = 0;
    P25SystemCodeState code;
    P25Control control;
    std::vector<P25Frame> frames;
    std::vector<Tsbk> tsbks;
    std::vector<Grant> grants;
    std::vector<char> buffer(block_bytes);
    std::size_t results = 0;
    std::uint64_t pairs = 0;
    double busy = 0.0;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0) break;
        const auto t0 = std::chrono::steady_clock::now();
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(buffer.data()), n);
        frames.clear();
        receiver.process(bytes, frames);
        const auto report = confirm_system_code(code, n, frames);
        tsbks.clear();
        for (const auto& f : frames) {
            if (f.duid() == static_cast<std::uint8_t>(P25Duid::Trunking)) decode_tsdu(f.body, tsbks);
        }
        grants.clear();
        control.update(static_cast<double>(n / 2) / pair_rate, tsbks, grants);
        voice.p25_voice_to_audio(frames);
        // As many frames at 48,000 a second as the worker's demodulator makes of the block.
        const std::uint64_t due = (pairs + n / 2) / 24;
        sound.resize(static_cast<std::size_t>(due - frames_out));
        frames_out = due;
        voice.play(sound);
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        pairs += n / 2;
        if (report) {
            if (report->adopted) {
                std::printf("system code %03X\n", static_cast<unsigned>(report->code));
            } else {
                std::printf("system code lost\n");
            }
            ++results;
        }
        for (const auto& g : grants) {
            print_grant(g);
            ++results;
        }
        for (const auto& taken : voice.taken()) {
            std::printf("voice LDU%d errors %" PRIu64 "\n",
                        taken.duid == static_cast<std::uint8_t>(P25Duid::VoiceLdu2) ? 2 : 1, taken.errors);
            if (taken.sync_read) {
                std::printf("encryption alg 0x%02X key 0x%04X\n", static_cast<unsigned>(taken.sync.algorithm),
                            static_cast<unsigned>(taken.sync.key));
            }
            ++results;
        }
        if (wav && !wav->full()) {
            if (auto written = wav->write(sound); !written)
                return fail("can't write " + options.out + ": " + written.error());
        }
    }
    if (in.bad()) return fail("can't read " + options.recording);
    if (wav) {
        if (auto written = wav->finish(); !written) return fail("can't write " + options.out + ": " + written.error());
    }
    const double seconds = static_cast<double>(pairs) / pair_rate;
    print_summary(results, seconds, busy);
    return 0;
}

}  // namespace bw::decode
