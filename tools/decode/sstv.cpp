// decode sstv: the SSTV picture decoder on a mono WAV of the narrow FM sound, at 48,000 samples a
// second (brought to 24,000 by the picture listener's sound filter) or at 24,000 (straight into
// the decoder), or on an 8-bit I/Q recording (.cu8) at 1,152,000 pairs a second with the picture
// 250 kHz above its centre, through the picture listener's receive chain. Writes each picture as a PNG file, the first
// to --out (default sstv.png), later ones with "-2", "-3", ... before the extension, and prints "{mode}
// {width}x{height} {file}" for each, then the summary line.
#include "src/ham/sstv.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/files.h"
#include "src/base/unicode.h"
#include "src/dsp/finite.h"
#include "src/ham/sstv_listener.h"
#include "tools/decode/kinds.h"

namespace bw::decode {

namespace {

// 1,366 samples at 48,000 a second: the sound of one 65,536-byte stick block, as the listener
// hands it on.
constexpr std::size_t block_samples = 1'366;
constexpr std::size_t block_bytes = 65'536;

int fail(const std::string& why) {
    std::fprintf(stderr, "decode sstv: %s\n", why.c_str());
    return 2;
}

std::uint32_t little(std::string_view b, std::size_t at, std::size_t bytes) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < bytes; ++k) v |= std::uint32_t{static_cast<std::uint8_t>(b[at + k])} << (8 * k);
    return v;
}

struct Sound {
    std::uint32_t rate = 0;
    std::vector<float> samples;
};

// A mono WAV of 8-, 16-, 24- or 32-bit PCM or 32-bit float samples.
Result<Sound> read_wav(std::string_view file, const std::string& name) {
    if (file.size() < 12 || file.substr(0, 4) != "RIFF" || file.substr(8, 4) != "WAVE")
        return failure(name + " is not a WAV file");
    std::uint32_t format = 0, channels = 0, rate = 0, bits = 0, align = 0;
    bool have_format = false;
    std::string_view data;
    bool have_data = false;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::string_view id = file.substr(at, 4);
        const std::uint32_t size = little(file, at + 4, 4);
        if (size > file.size() - at - 8)
            return failure(name + " ends in the middle of its " + std::string(id) + " chunk");
        const std::string_view body = file.substr(at + 8, size);
        if (id == "fmt ") {
            if (size < 16) return failure(name + " has a broken format chunk");
            format = little(body, 0, 2);
            channels = little(body, 2, 2);
            rate = little(body, 4, 4);
            align = little(body, 12, 2);
            bits = little(body, 14, 2);
            // The extensible format names the real one in the first two bytes of its sub-format.
            if (format == 0xFFFE && size >= 26) format = little(body, 24, 2);
            have_format = true;
        } else if (id == "data") {
            data = body;
            have_data = true;
            break;
        }
        at += 8 + size + (size & 1);
    }
    if (!have_format || !have_data) return failure(name + " holds no sound");
    const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floats = format == 3 && bits == 32;
    if (!pcm && !floats) return failure(name + " is neither PCM nor 32-bit float sound");
    if (channels != 1) return failure(name + " is not mono");
    const std::uint32_t bytes = bits / 8;
    if (align != bytes) return failure(name + " has a broken format chunk");
    if (rate != 24'000 && rate != 48'000) return failure("the sound must run at 24,000 or 48,000 samples a second");
    if (data.size() % bytes != 0) return failure(name + " ends in the middle of a sample");

    Sound sound;
    sound.rate = rate;
    sound.samples.resize(data.size() / bytes);
    for (std::size_t k = 0; k < sound.samples.size(); ++k) {
        const std::uint32_t v = little(data, k * bytes, bytes);
        float x = 0.0f;
        if (floats) {
            std::memcpy(&x, &v, 4);
            x = finite_or_silence(x);
        } else if (bytes == 1) {
            x = (static_cast<float>(v) - 128.0f) / 128.0f;  // 8-bit samples are unsigned
        } else {
            // Sign-extend from the sample's top bit, then scale to full scale 1.
            const unsigned shift = 32 - bits;
            const auto s = static_cast<std::int32_t>(v << shift) >> shift;
            x = static_cast<float>(static_cast<double>(s) / static_cast<double>(1u << (bits - 1)));
        }
        sound.samples[k] = x;
    }
    return sound;
}

// FILE.png, then FILE-2.png, FILE-3.png, ...
std::filesystem::path picture_path(const std::string& out, std::size_t number) {
    const std::filesystem::path first = path_from_utf8(out.empty() ? "sstv.png" : out);
    if (number == 1) return first;
    std::filesystem::path later = first.parent_path() / first.stem();
    later += "-" + std::to_string(number);
    later += first.extension();
    return later;
}

bool is_wav(const std::string& path) {
    return path.ends_with(".wav") || path.ends_with(".WAV");
}

// Writes every finished picture of one call's outputs and prints its line; the count of them,
// or none when one couldn't be written (the reason printed).
std::optional<std::size_t> save_pictures(const std::vector<SstvOutput>& outputs, const std::string& out,
                                         std::size_t& pictures) {
    std::size_t saved = 0;
    for (const auto& output : outputs) {
        const SstvPicture* picture = output.as<SstvPicture>();
        if (!picture) continue;
        ++pictures;
        const auto path = picture_path(out, pictures);
        const auto png = encode_png(*picture);
        const std::string_view png_bytes(reinterpret_cast<const char*>(png.data()), png.size());
        if (auto written = write_file_whole(path, png_bytes); !written) {
            fail("can't write " + path_to_utf8(path) + ": " + written.error());
            return std::nullopt;
        }
        std::printf("%s %ux%u %s\n", std::string(sstv_mode_info(picture->mode).name).c_str(), picture->width,
                    picture->height, path_to_utf8(path).c_str());
        ++saved;
    }
    return saved;
}

int decode_iq(const Options& options) {
    auto opened = open_recording(options.recording);
    if (!opened) return fail(opened.error());
    SstvReceiver receiver;
    SstvDecoder decoder;
    std::vector<float> sound;
    std::size_t pictures = 0;
    bool written = true;
    BlockTally tally;
    const auto decode = [&](std::span<const std::uint8_t> block) {
        sound.clear();
        receiver.process(block, sound);
        return decoder.process(sound);
    };
    const auto print = [&](const std::vector<SstvOutput>& outputs) -> std::size_t {
        if (!written) return 0;
        const auto saved = save_pictures(outputs, options.out, pictures);
        if (!saved) written = false;
        return saved.value_or(0);
    };
    if (!run_blocks(*opened, block_bytes, tally, decode, print)) return fail("can't read " + options.recording);
    if (!written) return 2;
    print_summary(tally.results, static_cast<double>(tally.pairs) / sstv_sample_rate, tally.busy);
    return 0;
}

}  // namespace

int decode_sstv(const Options& options);
const KindRegistration sstv_kind({"sstv", takes_out, decode_sstv});

int decode_sstv(const Options& options) {
    if (!is_wav(options.recording)) return decode_iq(options);
    const auto bytes = read_file_bytes(path_from_utf8(options.recording));
    if (!bytes) return fail("can't read " + options.recording);
    auto sound = read_wav(*bytes, options.recording);
    if (!sound) return fail(sound.error());

    const bool wide = sound->rate == 48'000;
    FirFilter filter = sstv_sound_filter();
    SstvDecoder decoder;
    std::vector<float> decimated;
    std::size_t pictures = 0;
    double busy = 0.0;
    const std::size_t block = wide ? block_samples : block_samples / 2;
    const std::span<const float> samples(sound->samples);
    for (std::size_t at = 0; at < samples.size(); at += block) {
        const auto piece = samples.subspan(at, std::min(block, samples.size() - at));
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<SstvOutput> outputs;
        if (wide) {
            decimated.clear();
            filter.process(piece, decimated);
            outputs = decoder.process(decimated);
        } else {
            outputs = decoder.process(piece);
        }
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!save_pictures(outputs, options.out, pictures)) return 2;
    }
    const double seconds = static_cast<double>(samples.size()) / sound->rate;
    print_summary(pictures, seconds, busy);
    return 0;
}

}  // namespace bw::decode
