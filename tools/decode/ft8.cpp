// decode ft8: the FT8 decoder on a mono WAV recording of the receive chain's sound at 12,800
// samples a second (16-bit or float), cut into 15-second slots from its start as the listener
// cuts them: a last part longer than 13.5 s is padded with silence, a shorter one left out.
// Prints one line per decode, the message text, a tab, the tone ("1234.5 Hz"), a tab and the
// time offset in its slot ("+0.24 s"), then the summary line.
// Or an 8-bit I/Q recording (.cu8) at 1,152,000 pairs a second with the dial 250 kHz above its
// centre, through the FT8 receive chain in 65,536-byte blocks, its sound cut into slots the same way.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "src/base/text.h"
#include "src/ham/ft8/decode.h"
#include "src/ham/ft8/message.h"
#include "src/ham/ft8watch.h"
#include "tools/decode/kinds.h"
#include "tools/decode/wav_reader.h"

namespace bw::decode {

namespace {

constexpr std::size_t least_last_slot = 172'800;  // 13.5 s

int fail(const std::string& why) {
    std::fprintf(stderr, "decode ft8: %s\n", why.c_str());
    return 2;
}

bool is_wav(const std::string& path) {
    return path.ends_with(".wav") || path.ends_with(".WAV");
}

// Decodes one slot and prints its lines; gives the number of decodes.
std::size_t decode_slot(std::span<const float> slot, double& busy) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto decodes = ft8_decode(slot);
    busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (const auto& d : decodes) {
        const std::string text = ft8_message_text(ft8_unpack_message(d.payload));
        std::printf("%s\t%.1f Hz\t%+.2f s\n", text.c_str(), d.tone_hz, d.time_offset_s);
    }
    return decodes.size();
}

int decode_ft8_iq(const Options& options) {
    auto opened = open_recording(options.recording);
    if (!opened) return fail(opened.error());
    std::ifstream& in = *opened;
    Ft8Receiver receiver;
    std::vector<char> buffer(65'536);
    std::vector<float> sound, slot;
    slot.reserve(ft8_slot_samples);
    std::size_t results = 0, pairs = 0;
    double busy = 0.0;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0) break;
        pairs += n / 2;
        sound.clear();
        const auto t0 = std::chrono::steady_clock::now();
        receiver.process(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer.data()), n), sound);
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        for (std::size_t used = 0; used < sound.size();) {
            const std::size_t take = std::min(sound.size() - used, ft8_slot_samples - slot.size());
            slot.insert(slot.end(), sound.begin() + static_cast<std::ptrdiff_t>(used),
                        sound.begin() + static_cast<std::ptrdiff_t>(used + take));
            used += take;
            if (slot.size() == ft8_slot_samples) {
                results += decode_slot(slot, busy);
                slot.clear();
            }
        }
    }
    if (in.bad()) return fail("can't read " + options.recording);
    if (slot.size() > least_last_slot) {
        slot.resize(ft8_slot_samples, 0.0f);
        results += decode_slot(slot, busy);
    }
    const double seconds = static_cast<double>(pairs) / hf_sample_rate;
    print_summary(results, seconds, busy);
    return 0;
}

}  // namespace

int decode_ft8(const Options& options);
const KindRegistration ft8_kind({"ft8", 0, decode_ft8});

int decode_ft8(const Options& options) {
    if (!is_wav(options.recording)) return decode_ft8_iq(options);
    auto opened = WavReader::open(options.recording);
    if (!opened) return fail(opened.error());
    WavReader& wav = *opened;
    if (wav.channels() != 1)
        return fail("the recording must be mono, not " + std::to_string(wav.channels()) + " channels");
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
        results += decode_slot(slot, busy);
        if (*got < ft8_slot_samples) break;
    }
    const double seconds = static_cast<double>(wav.frames()) / ft8_sample_rate;
    print_summary(results, seconds, busy);
    return 0;
}

}  // namespace bw::decode
