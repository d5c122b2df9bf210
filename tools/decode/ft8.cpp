// decode ft8: the FT8 decoder on a mono WAV recording of the receive chain's sound at 12,800
// samples a second (16-bit or float), cut into 15-second slots from its start as the listener
// cuts them: a last part longer than 13.5 s is padded with silence, a shorter one left out.
// Prints one line per decode, the message text, a tab, the tone ("1234.5 Hz"), a tab and the
// time offset in its slot ("+0.24 s"), then the summary line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "src/base/text.h"
#include "src/ham/ft8/decode.h"
#include "src/ham/ft8/message.h"
#include "tools/decode/kinds.h"
#include "tools/decode/wav_reader.h"

namespace bw::decode {

namespace {

constexpr std::size_t least_last_slot = 172'800;  // 13.5 s

int fail(const std::string& why) {
    std::fprintf(stderr, "decode ft8: %s\n", why.c_str());
    return 2;
}

}  // namespace

int decode_ft8(const Options& options);
const KindRegistration ft8_kind({"ft8", 0, decode_ft8});

int decode_ft8(const Options& options) {
    auto opened = WavReader::open(options.recording);
    if (!opened) return fail(opened.error());
    WavReader& wav = *opened;
    if (wav.channels() != 1) return fail("the recording must be mono, not " + std::to_string(wav.channels()) + " channels");
    if (wav.rate() != ft8_sample_rate) {
        return fail("the recording must be at 12,800 samples a second, not " + grouped_number_text(wav.rate()));
    }
    std::vector<float> slot(ft8_slot_samples);
    std::size_t results = 0;
    double busy = 0.0;
    while (true) {
        const auto got = wav.read_first_channel(slot);
        if (!got) return fail(got.error());
        if (*got < ft8_slot_samples && *got <= least_last_slot) break;
        std::fill(slot.begin() + static_cast<std::ptrdiff_t>(*got), slot.end(), 0.0f);
        const auto t0 = std::chrono::steady_clock::now();
        const auto decodes = ft8_decode(slot);
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        for (const auto& d : decodes) {
            const std::string text = ft8_message_text(ft8_unpack_message(d.payload));
            std::printf("%s\t%.1f Hz\t%+.2f s\n", text.c_str(), d.tone_hz, d.time_offset_s);
            ++results;
        }
        if (*got < ft8_slot_samples) break;
    }
    const double seconds = static_cast<double>(wav.frames()) / ft8_sample_rate;
    std::printf("%zu results, %.1f s of signal, %.1f x real time\n", results, seconds, busy > 0 ? seconds / busy : 0.0);
    return 0;
}

}  // namespace bw::decode
