// decode radio: the main radio's DSP worker on an 8-bit I/Q recording at 1,152,000 pairs a second
// with the wanted signal 250 kHz above the centre. It is fed directly, block by block, so no
// block is dropped and the speed is the worker's own; every frame it makes goes to the WAV as it
// comes, until the WAV is as long as the format allows (over six hours): the file ends there,
// standard error says so in one line, and the decoding goes on to the end without writing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "src/base/unicode.h"
#include "src/listening/radio/worker.h"
#include "testkit/fake_clock.h"
#include "tools/decode/kinds.h"
#include "tools/decode/wav_writer.h"

namespace bw::decode {

namespace {

constexpr double pair_rate = 1'152'000.0;
// 65,536 bytes: 28.4 ms at 1,152,000 pairs a second.
constexpr std::size_t block_bytes = 65'536;

int fail(const std::string& why) {
    std::fprintf(stderr, "decode radio: %s\n", why.c_str());
    return 2;
}

// A line for each event worth reading in a decode; none for the level and the others.
std::optional<std::string> event_line(const RadioEvent& e) {
    char text[160];
    if (auto* s = e.as<RadioEvent::Stereo>()) return std::string(s->stereo ? "stereo" : "mono");
    if (auto* s = e.as<RadioEvent::StationName>()) return "station name: " + s->text;
    if (auto* s = e.as<RadioEvent::SongText>()) return "song text: " + s->text;
    if (auto* s = e.as<RadioEvent::MorseText>()) {
        std::snprintf(text, sizeof text, "morse (%u wpm): ", s->words_a_minute);
        return text + s->text;
    }
    if (auto* s = e.as<RadioEvent::PagerTones>()) {
        std::snprintf(text, sizeof text, "page: %.1f Hz and %.1f Hz", s->tone_a, s->tone_b);
        return std::string(text);
    }
    if (auto* s = e.as<RadioEvent::SquelchCode>()) {
        if (s->kind == 0)
            std::snprintf(text, sizeof text, "squelch tone: %.1f Hz", s->tone);
        else if (s->kind == 1)
            std::snprintf(text, sizeof text, "squelch code: D%03o%s", s->code, s->inverted ? "I" : "N");
        else
            std::snprintf(text, sizeof text, "squelch code: none");
        return std::string(text);
    }
    if (auto* s = e.as<RadioEvent::TimeCheck>()) {
        std::snprintf(text, sizeof text, "time check: %s, %u day %u %02u:%02u UTC", s->station.c_str(), s->year,
                      s->day_of_year, s->hour, s->minute);
        return std::string(text);
    }
    return std::nullopt;
}

}  // namespace

int decode_radio(const Options& options);
const KindRegistration radio_kind({"radio", takes_rate | takes_freq | takes_mode | takes_out, decode_radio});

int decode_radio(const Options& options) {
    if (options.rate && *options.rate != pair_rate) return fail("the radio runs at 1,152,000 pairs a second only");
    const auto mode = mode_from_key(options.mode.empty() ? "wfm" : options.mode);
    if (!mode) return fail("--mode must be am, nfm, wfm, p25, usb, lsb or cw");
    if (options.freq < 0 || options.freq > 4'294'967'295.0 || options.freq != std::floor(options.freq))
        return fail("--freq must be a whole number of Hz");

    auto opened = open_recording(options.recording);
    if (!opened) return fail(opened.error());
    std::ifstream& in = *opened;

    std::optional<WavWriter> wav;
    if (!options.out.empty()) {
        auto created = WavWriter::create(path_from_utf8(options.out));
        if (!created) return fail("can't write " + options.out + ": " + created.error());
        wav.emplace(std::move(*created));
    }

    // The worker's clock runs on the sample count, not on the wall.
    testkit::ScopedFakeClock fake;
    const auto block_time = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(32'768.0 / pair_rate));

    auto shared = std::make_shared<RadioShared>(100);
    auto [event_sender, events] = make_channel<RadioEvent>();
    auto [level_sender, levels] = make_channel<LevelReading>();
    auto [tune_sender, tunes] = make_channel<TuneRequest>();
    auto [look_sender, looks] = make_channel<LookSpectrum>();
    DspWorker worker(*mode, shared, std::move(event_sender), std::move(level_sender), std::move(tune_sender),
                     std::move(look_sender));

    std::size_t results = 0;
    double busy = 0;
    const double start_time = unix_seconds(clock().wall_now());
    std::uint64_t blocks = 0;
    std::uint64_t pairs = 0;
    auto timed = [&](DspMessage m) {
        const auto t0 = std::chrono::steady_clock::now();
        worker.handle(std::move(m));
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    timed(DspMessage{DspMessage::Reset{}});
    timed(DspMessage{DspMessage::WantedFrequency{static_cast<std::uint32_t>(options.freq)}});

    std::vector<char> buffer(block_bytes);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0) break;
        DspMessage::Samples s;
        s.bytes.assign(reinterpret_cast<const std::uint8_t*>(buffer.data()),
                       reinterpret_cast<const std::uint8_t*>(buffer.data()) + n);
        s.time = start_time + static_cast<double>(blocks) * 32'768.0 / pair_rate;
        timed(DspMessage{std::move(s)});
        ++blocks;
        pairs += n / 2;
        fake->advance(block_time);
        if (wav && !wav->full()) {
            if (auto written = wav->write(worker.output()); !written)
                return fail("can't write " + options.out + ": " + written.error());
            if (wav->full()) {
                std::fprintf(stderr,
                             "decode radio: the sound has reached the longest a WAV file can hold (%.1f s); %s ends "
                             "there and the decoding goes on without writing\n",
                             static_cast<double>(wav->data_bytes()) / (48'000.0 * 4), options.out.c_str());
            }
        }
        while (auto e = events.try_receive()) {
            if (auto line = event_line(*e)) {
                std::printf("%s\n", line->c_str());
                ++results;
            }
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
