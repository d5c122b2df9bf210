// Space station pictures and sound files: the SSTV decoder fed picture sound, the picture built
// from any track of frequencies, the PNG file written of any picture, a WAV file read by the
// decode tool, and a sound file decoded into the user's alert clip. Pictures must come out of
// their mode's size, and each PNG file must read back, chunk by chunk, as the picture it holds.
#include <array>
#include <cstring>

#include "src/ham/sstv.h"
#include "src/listening/audio/radio_shared.h"
#include "src/listening/soundfile.h"
#include "testkit/fake_sound_files.h"
#include "testkit/sstv_signals.h"
#include "testkit/wav_file.h"
#include "tests/native/fuzz/fuzz_harness.h"
#include "tools/decode/wav_reader.h"

namespace bw {
namespace {

using fuzz::byte_at;
using fuzz::check;
using fuzz::check_finite;
using fuzz::check_within;
using fuzz::file_holding;
using fuzz::floats_of;
using fuzz::floats_text;
using fuzz::Kind;
using fuzz::Reader;

// ---- PNG files read back ----

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}

// The chunk CRC: the reflected 0xEDB88320 from all ones, inverted.
std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) crc = (crc >> 8) ^ table[(crc ^ b) & 0xFF];
    return ~crc;
}

std::uint32_t adler32_of(std::span<const std::uint8_t> bytes) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : bytes) {
        a = (a + v) % 65'521;
        b = (b + a) % 65'521;
    }
    return (b << 16) | a;
}

// The PNG of a picture: signature, IHDR, one IDAT of stored deflate blocks, IEND, each chunk with
// its CRC, and the rows as they stand in the picture.
void check_png(const SstvPicture& picture) {
    const std::vector<std::uint8_t> file = encode_png(picture);
    const std::span<const std::uint8_t> f(file);
    static constexpr std::uint8_t signature[] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (f.size() < 8 + 25 + 12 + 12 || !std::equal(std::begin(signature), std::end(signature), f.begin())) {
        fuzz::found("a PNG file has no signature or is too short");
        return;
    }
    std::size_t at = 8;
    std::vector<std::pair<std::string, std::span<const std::uint8_t>>> chunks;
    while (at + 12 <= f.size()) {
        const std::uint32_t length = be32(f, at);
        if (length > f.size() - at - 12) {
            fuzz::found("a PNG chunk runs past the file's end");
            return;
        }
        const auto typed = f.subspan(at + 4, 4 + length);
        if (crc32_of(typed) != be32(f, at + 8 + length)) fuzz::found("a PNG chunk's CRC is wrong");
        chunks.emplace_back(std::string(typed.begin(), typed.begin() + 4), typed.subspan(4));
        at += 12 + length;
    }
    check(at == f.size(), "a PNG file has bytes after its chunks");
    if (chunks.size() != 3 || chunks[0].first != "IHDR" || chunks[1].first != "IDAT" || chunks[2].first != "IEND" ||
        chunks[0].second.size() != 13 || !chunks[2].second.empty()) {
        fuzz::found("a PNG file's chunks aren't IHDR, IDAT, IEND");
        return;
    }
    const auto ihdr = chunks[0].second;
    check(be32(ihdr, 0) == picture.width && be32(ihdr, 4) == picture.height && ihdr[8] == 8 && ihdr[9] == 2 &&
              ihdr[10] == 0 && ihdr[11] == 0 && ihdr[12] == 0,
          "a PNG file's header isn't its picture's");

    // The zlib stream: 78 01, stored blocks of 65,535 bytes but the last, the Adler-32.
    const auto z = chunks[1].second;
    if (z.size() < 6 || z[0] != 0x78 || z[1] != 0x01) {
        fuzz::found("a PNG file's zlib header is wrong");
        return;
    }
    std::vector<std::uint8_t> raw;
    std::size_t p = 2;
    for (bool last = false; !last;) {
        if (p + 5 > z.size() - 4) {
            fuzz::found("a PNG file's deflate blocks run past their stream");
            return;
        }
        last = z[p] == 0x01;
        const std::uint16_t len = static_cast<std::uint16_t>(z[p + 1] | (z[p + 2] << 8));
        const std::uint16_t nlen = static_cast<std::uint16_t>(z[p + 3] | (z[p + 4] << 8));
        if ((z[p] != 0x00 && z[p] != 0x01) || static_cast<std::uint16_t>(~len) != nlen || len == 0 ||
            (!last && len != 65'535) || len > z.size() - 4 - p - 5) {
            fuzz::found("a PNG file's stored block is wrong");
            return;
        }
        raw.insert(raw.end(), z.begin() + static_cast<std::ptrdiff_t>(p + 5),
                   z.begin() + static_cast<std::ptrdiff_t>(p + 5 + len));
        p += 5 + len;
    }
    check(p + 4 == z.size(), "a PNG file's zlib stream has bytes after its blocks");
    check(be32(z, z.size() - 4) == adler32_of(raw), "a PNG file's Adler-32 is wrong");
    const std::size_t row = 1 + 3 * std::size_t{picture.width};
    bool same = raw.size() == row * picture.height;
    for (std::size_t y = 0; same && y < picture.height; ++y)
        same = raw[y * row] == 0 && std::equal(raw.begin() + static_cast<std::ptrdiff_t>(y * row + 1),
                                               raw.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                                               picture.rgb.begin() + static_cast<std::ptrdiff_t>(y * (row - 1)));
    check(same, "a PNG file's rows aren't its picture's");
}

// ---- SSTV pictures built from frequencies ----

// The lines a picture is built of: Robot 36 lines, PD line pairs.
std::size_t line_count(SstvMode mode) {
    return mode == SstvMode::Robot36 ? 240 : 248;
}

double line_period(SstvMode mode) {
    switch (mode) {
        case SstvMode::Robot36:
            return 3'600.0;
        case SstvMode::Pd120:
            return 12'203.52;
        case SstvMode::Pd180:
            return 18'101.76;
    }
    return 0.0;
}

void check_picture(const SstvPicture& picture, SstvMode mode) {
    const SstvModeInfo& info = sstv_mode_info(mode);
    check(picture.mode == mode && picture.width == info.width && picture.height == info.height &&
              picture.rgb.size() == std::size_t{info.width} * info.height * 3,
          "a picture isn't of its mode's size");
}

// A track of frequencies as runs: a mode byte, then for each run a frequency byte (1,100 Hz and
// 5 Hz a step, so 1,100 to 2,375 Hz) and a 16-bit length less one, least significant byte first.
std::vector<float> frequency_track(std::string_view runs, std::size_t most) {
    std::vector<float> track;
    for (std::size_t at = 1; at + 3 <= runs.size() && track.size() < most; at += 3) {
        const float hz = 1'100.0f + 5.0f * byte_at(runs, at);
        const std::size_t length = 1 + (byte_at(runs, at + 1) | (std::size_t{byte_at(runs, at + 2)} << 8));
        track.insert(track.end(), std::min(length, most - track.size()), hz);
    }
    return track;
}

std::uint8_t hz_code(double hz) {
    return static_cast<std::uint8_t>(std::clamp((hz - 1'100.0) / 5.0, 0.0, 255.0));
}

// The runs of a picture's track: each line (pair) a sync at 1,200 Hz and then a staircase of
// levels, Robot 36's separators alternating, the whole at the mode's exact line period.
std::string picture_runs(SstvMode mode, unsigned steps, double late) {
    std::string out(1, static_cast<char>(mode));
    double written = 0.0;
    std::size_t samples = 0;
    const auto run = [&](double hz, double until) {
        const auto end = static_cast<std::size_t>(std::llround(until));
        while (samples < end) {
            const std::size_t n = std::min<std::size_t>(end - samples, 65'536);
            out += static_cast<char>(hz_code(hz));
            out += static_cast<char>((n - 1) & 0xFF);
            out += static_cast<char>((n - 1) >> 8);
            samples += n;
        }
        written = until;
    };
    const double period = line_period(mode);
    const double sync = mode == SstvMode::Robot36 ? 216.0 : 480.0;
    for (std::size_t line = 0; line < line_count(mode); ++line) {
        const double t = static_cast<double>(line) * period + late;
        run(1'900.0, t);
        run(1'200.0, t + sync);
        for (unsigned s = 0; s < steps; ++s) {
            const double hz = 1'500.0 + 800.0 * (s + line) / (steps + line_count(mode));
            run(hz, t + sync + (period - sync) * (s + 1) / (steps + 1));
        }
        if (mode == SstvMode::Robot36) run(line % 2 ? 2'300.0 : 1'500.0, t + 2'496.0);
        run(2'000.0, t + period);
    }
    run(1'500.0, written + 720.0);
    return out;
}

void check_picture_build(std::string_view runs) {
    const auto mode = static_cast<SstvMode>(byte_at(runs, 0) % 3);
    const SstvModeInfo& info = sstv_mode_info(mode);
    const std::vector<float> track = frequency_track(runs, info.samples + 2'000);

    const std::vector<double> starts = sstv_line_starts(mode, track);
    check(starts.size() == line_count(mode), "a picture has " + std::to_string(starts.size()) + " line starts");
    double expected = 0.0;
    for (double t : starts) {
        // A line starts at its expected place or at a sync within 3 ms of it.
        if (!(std::fabs(t - expected) <= 72.0 + 1e-6) || t < 0.0) {
            fuzz::found("a line starts at " + fuzz::number_text(t) + ", expected at " + fuzz::number_text(expected));
            break;
        }
        expected = t + line_period(mode);
    }
    // A segment anywhere in the track, from the bytes of the first run.
    const double start = byte_at(runs, 1) * 37.5;
    const double step = 0.5 + byte_at(runs, 2) / 16.0;
    const std::size_t count = byte_at(runs, 3) * 3u;
    const std::vector<float> levels = sstv_line_pixels(start, step, track, count);
    check(levels.size() == count, "a line segment has another number of pixels than asked");
    for (float v : levels)
        if (!(v >= 0.0f && v <= 255.0f)) {
            fuzz::found("a pixel level is " + fuzz::number_text(v));
            break;
        }

    const SstvPicture picture = sstv_build_picture(mode, track);
    check_picture(picture, mode);
    check_png(picture);
}

Reader picture_build_reader() {
    return Reader{"SSTV frequency tracks",
                  Kind::Bytes,
                  {picture_runs(SstvMode::Robot36, 12, 0.0), picture_runs(SstvMode::Robot36, 3, 60.0),
                   picture_runs(SstvMode::Pd120, 8, 10.0), picture_runs(SstvMode::Pd180, 5, 0.0),
                   picture_runs(SstvMode::Robot36, 1, 0.0).substr(0, 3'000), std::string(1, '\2')},
                  check_picture_build,
                  {},
                  {},
                  50};
}

// ---- Pictures of any size as PNG files ----

// Width and height as 16-bit numbers, then the pixels, repeated to fill the picture.
std::string picture_bytes(std::uint16_t width, std::uint16_t height, std::string_view pixels) {
    std::string out;
    for (std::uint16_t v : {width, height}) {
        out += static_cast<char>(v >> 8);
        out += static_cast<char>(v & 0xFF);
    }
    return out + std::string(pixels);
}

Reader png_reader() {
    return Reader{"PNG pictures",
                  Kind::Bytes,
                  {picture_bytes(1, 1, "\xff\x00\x7f"), picture_bytes(3, 2, "RGBrgb012345678901"),
                   // Rows that fill exactly one and two stored blocks, and a row one byte past one.
                   picture_bytes(28, 771, "\x10\x20\x30"), picture_bytes(28, 1'542, "abc"),
                   picture_bytes(21'845, 1, "\x01\x02\x03\x04"), picture_bytes(1, 16'383, "xyz")},
                  [](std::string_view bytes) {
                      SstvPicture picture;
                      picture.width = std::max<unsigned>(1, (byte_at(bytes, 0) << 8) | byte_at(bytes, 1));
                      picture.height = std::max<unsigned>(1, (byte_at(bytes, 2) << 8) | byte_at(bytes, 3));
                      // At most 300,000 bytes of pixels, about a real picture's.
                      picture.height = std::min(picture.height, std::max(1u, 100'000u / picture.width));
                      const std::string_view pixels = bytes.size() > 4 ? bytes.substr(4) : std::string_view("\x80");
                      picture.rgb.resize(std::size_t{picture.width} * picture.height * 3);
                      for (std::size_t i = 0; i < picture.rgb.size(); ++i)
                          picture.rgb[i] = static_cast<std::uint8_t>(pixels[i % pixels.size()]);
                      check_png(picture);
                  },
                  {},
                  {},
                  4};
}

// ---- SSTV picture sound ----

std::string vis_sound(unsigned code, bool wrong_parity) {
    testkit::SstvSound sound;
    sound.silence(0.05);
    sound.tone(1'900.0, 0.1);
    testkit::VisOptions options;
    options.code = code;
    options.wrong_parity = wrong_parity;
    testkit::sstv_vis(sound, options);
    sound.tone(1'500.0, 0.05);
    return floats_text(sound.samples());
}

Reader sstv_sound_reader() {
    return Reader{
        "SSTV sound",
        Kind::Bytes,
        {vis_sound(8, false), vis_sound(95, false), vis_sound(96, false), vis_sound(44, false), vis_sound(8, true)},
        [](std::string_view bytes) {
            const std::vector<float> sound = floats_of(bytes);
            // The frequencies don't depend on how the sound is split into calls. (Where the
            // header search goes on after a call does: a header at the edge of what a damaged
            // leader lets through may be found a few samples apart.)
            SstvDecoder whole, split;
            const auto once = whole.process(sound);
            const std::size_t cut = fuzz::seed_of(bytes) % (sound.size() + 1);
            auto twice = split.process(std::span<const float>(sound).first(cut));
            for (auto& o : split.process(std::span<const float>(sound).subspan(cut))) twice.push_back(std::move(o));
            check(whole.base() + whole.buffered() == split.base() + split.buffered(),
                  "the SSTV decoder makes another number of frequencies when the sound comes in two calls");
            for (const auto* outputs : std::initializer_list<const std::vector<SstvOutput>*>{&once, &twice})
                for (const SstvOutput& o : *outputs) {
                    if (const auto* in = o.as<SstvOutput::Incoming>())
                        check_within("an incoming picture's mode", static_cast<int>(in->mode), 0, 2);
                    if (const auto* p = o.as<SstvPicture>()) check_picture(*p, p->mode);
                }
            if (!whole.mode_under_way())
                check(whole.buffered() <= 96'000,
                      "a searching SSTV decoder keeps " + std::to_string(whole.buffered()) + " frequencies");
        },
        {},
        {},
        20};
}

// ---- Sound files ----

// Whether the file's format part says 32-bit float (directly or as the extensible format's).
bool wav_float_samples(std::string_view bytes) {
    const auto le = [&](std::size_t at, std::size_t n) {
        std::uint32_t v = 0;
        for (std::size_t i = n; i-- > 0;) v = (v << 8) | byte_at(bytes, at + i);
        return v;
    };
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t length = le(at + 4, 4);
        if (bytes.substr(at, 4) == "fmt " && length >= 16) {
            const std::uint32_t tag = le(at + 8, 2);
            return tag == 3 || (tag == 0xFFFE && length >= 40 && le(at + 32, 2) == 3);
        }
        at += 8 + std::size_t{length} + (length & 1);
    }
    return false;
}

void check_wav(std::string_view bytes) {
    auto wav = decode::WavReader::open(file_holding(bytes, "sound.wav").string());
    if (!wav) {
        fuzz::check_text("a WAV file's failure", wav.error());
        return;
    }
    check(wav->channels() >= 1 && wav->rate() >= 1, "a WAV file opened with no channels or no rate");
    // Floats are read as they are, finite; 16-bit samples as -1 to just under 1.
    const bool floats = wav_float_samples(bytes);
    std::vector<float> out(std::size_t{wav->channels()} * 64);
    std::uint64_t frames = 0;
    for (int reads = 0; reads < 1'000; ++reads) {
        const auto got = reads % 2 ? wav->read_frames(out) : wav->read_first_channel(out);
        if (!got) {
            fuzz::found("a WAV file that opened couldn't be read: " + got.error());
            return;
        }
        if (*got == 0) break;
        frames += *got;
        const std::size_t values = *got * (reads % 2 ? wav->channels() : 1);
        for (std::size_t i = 0; i < values; ++i)
            if (!std::isfinite(out[i]) || (!floats && !(out[i] >= -1.0f && out[i] < 1.0f))) {
                fuzz::found("a WAV sample reads as " + fuzz::number_text(out[i]));
                return;
            }
    }
    check(frames == wav->frames(),
          "a WAV file of " + std::to_string(wav->frames()) + " frames read as " + std::to_string(frames));
}

// A WAV file with parts of its own in front of the sound.
std::string wav_with_parts(std::string_view parts) {
    const std::vector<float> sound{0.5f, -0.5f, 0.25f};
    std::string wav = ::testkit::wav_bytes(1, 8'000, sound);
    wav.insert(12, parts);
    const auto riff = static_cast<std::uint32_t>(wav.size() - 8);
    std::memcpy(wav.data() + 4, &riff, 4);
    return wav;
}

Reader wav_reader() {
    std::vector<float> stereo;
    for (int i = 0; i < 400; ++i) stereo.push_back(static_cast<float>(i % 7) / 7.0f - 0.5f);
    const std::vector<float> odd{1.0f, -1.0f, 3e38f, -0.0f, 1e-45f, 0.999f};
    return Reader{
        "WAV files",
        Kind::Bytes,
        {::testkit::wav_bytes(1, 8'000, stereo), ::testkit::wav_bytes(2, 375, stereo, true),
         ::testkit::wav_bytes(6, 48'000, odd), ::testkit::wav_bytes(2, 96'000, odd, true),
         wav_with_parts(std::string("LIST\x05\x00\x00\x00odd!!\x00", 14)),
         wav_with_parts(std::string("fact\x04\x00\x00\x00\x01\x00\x00\x00", 12)), "RIFF\x24\x00\x00\x00WAVEfmt "},
        check_wav,
        {},
        {},
        6};
}

// Channels and rate in the first five bytes, the size of each piece in the sixth, then the floats.
void check_sound_clip(std::string_view bytes) {
    ::testkit::FakeSoundFile file;
    file.channels = 1 + byte_at(bytes, 0) % 8;
    file.rate = (std::uint32_t{byte_at(bytes, 1)} << 24) | (std::uint32_t{byte_at(bytes, 2)} << 16) |
                (std::uint32_t{byte_at(bytes, 3)} << 8) | byte_at(bytes, 4);
    const std::size_t piece = 1 + byte_at(bytes, 5);
    const std::vector<float> samples = floats_of(bytes.size() > 6 ? bytes.substr(6) : std::string_view{});
    for (std::size_t at = 0; at < samples.size(); at += piece)
        file.pieces.emplace_back(samples.begin() + static_cast<std::ptrdiff_t>(at),
                                 samples.begin() + static_cast<std::ptrdiff_t>(std::min(at + piece, samples.size())));
    const auto clip = read_sound_file("alert.wav", ::testkit::fake_sound_file(file));
    if (!clip) {
        fuzz::check_text("a sound file's failure", clip.error());
        return;
    }
    check(!clip->samples.empty() && clip->samples.size() <= std::size_t{15} * clip->rate && clip->rate == file.rate,
          "a clip of " + std::to_string(clip->samples.size()) + " samples at " + std::to_string(clip->rate));
    for (float v : clip->samples) check_finite("a clip's sample", v);
    for (const float device : {8'000.0f, 44'100.0f}) {
        const std::vector<float> played = resample_clip(*clip, device);
        for (float v : played)
            if (!std::isfinite(v)) {
                fuzz::found("the clip played at " + fuzz::number_text(device) + " holds " + fuzz::number_text(v));
                break;
            }
    }
}

std::string clip_bytes(std::uint8_t channels, std::uint32_t rate, std::uint8_t piece, std::span<const float> s) {
    std::string out(1, static_cast<char>(channels));
    for (int shift : {24, 16, 8, 0}) out += static_cast<char>((rate >> shift) & 0xFF);
    out += static_cast<char>(piece);
    return out + floats_text(s);
}

Reader sound_clip_reader() {
    const std::vector<float> tone{0.5f, 0.25f, -0.5f, -0.25f, 0.0f, 1.0f, -1.0f, 0.75f};
    const std::vector<float> loud{3e38f, -3e38f, 3.4e38f, 3.4e38f, -3.4e38f, 1.0f};
    return Reader{
        "sound file clips",
        Kind::Bytes,
        {clip_bytes(0, 8'000, 3, tone), clip_bytes(1, 44'100, 255, tone), clip_bytes(3, 1, 0, tone),
         clip_bytes(0, 4'000'000'000u, 7, tone), clip_bytes(1, 96'000, 2, loud), clip_bytes(0, 8'000, 2, loud)},
        check_sound_clip,
        {},
        {}};
}

std::vector<Reader> picture_readers() {
    return {sstv_sound_reader(), picture_build_reader(), png_reader(), wav_reader(), sound_clip_reader()};
}

BW_FUZZ_READERS(PicturesAndSound, picture_readers());

}  // namespace
}  // namespace bw
