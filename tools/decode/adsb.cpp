// decode adsb: the Mode S demodulator on an 8-bit I/Q recording at 2,000,000 pairs a second
// centred on 1090 MHz, fed 262,144 bytes at a time as the sky watch reads the stick. Prints each
// accepted frame as 28 upper-case hexadecimal digits, and below it, indented by two spaces, what
// the frame says:
//
//     8D4840D6202CC371C32CE0576098
//       icao 4840D6 call KLM1023
//     8D40621D58C386435CC412692AD6
//       icao 40621D alt 38000 ft
//     8D40621D58C382D690C8AC2863A7
//       icao 40621D alt 38000 ft lat 52.2572 lon 3.9194
//     8D485020994409940838175B284F
//       icao 485020 gs 159 kt trk 183
//
// A position comes, as in the planes window, from an even and an odd frame of the plane heard
// within 10 seconds of each other, and each later one from the position before it; there is no
// home here, so no position is dropped for its distance. Then the summary line.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "src/base/geo.h"
#include "src/base/text.h"
#include "src/planes/adsb/messages.h"
#include "src/planes/adsb/modes.h"
#include "src/planes/adsb/plane_table.h"
#include "tools/decode/kinds.h"

namespace bw::decode {

namespace {

constexpr double pair_rate = 2'000'000.0;
constexpr std::size_t block_bytes = 262'144;  // 65.5 ms

constexpr double pair_seconds = 10.0;  // an even and an odd frame further apart are not decoded together

int fail(const std::string& why) {
    std::fprintf(stderr, "decode adsb: %s\n", why.c_str());
    return 2;
}

struct PositionCodes {
    std::uint32_t latitude_code = 0, longitude_code = 0;
    double heard = 0.0;  // seconds into the recording
};

// What is known of one plane's positions.
struct PositionTrack {
    std::optional<LatLon> position;
    std::optional<PositionCodes> even, odd;
};

template <class... F>
struct Visitor : F... {
    using F::operator()...;
};

// Whole degrees of a track, 359.6 reading "0" rather than "360".
std::string whole_degrees_text(double degrees) {
    const std::string text = decimal_text(degrees, 0);
    return text == "360" ? "0" : text;
}

std::string frame_words(const ModeSFrame& frame, double now, std::map<std::uint32_t, PositionTrack>& tracks) {
    const AdsbMessage message = decode_adsb_message(frame);
    char address[7];
    std::snprintf(address, sizeof address, "%06X", static_cast<unsigned>(message.address & 0xFFFFFFu));
    std::string line = std::string("  icao ") + address;
    std::visit(Visitor{
                   [&](const AdsbIdentification& id) {
                       if (!id.call_sign.empty()) line += " call " + id.call_sign;
                   },
                   [&](const AdsbPosition& p) {
                       if (p.altitude) line += " alt " + std::to_string(*p.altitude) + " ft";
                       PositionTrack& track = tracks[message.address];
                       if (track.position) {
                           if (const auto local = cpr_local_decode(p.odd, p.latitude_code, p.longitude_code,
                                                                   track.position->latitude, track.position->longitude))
                               track.position = local;
                       } else {
                           (p.odd ? track.odd : track.even) = PositionCodes{p.latitude_code, p.longitude_code, now};
                           const auto& other = p.odd ? track.even : track.odd;
                           if (other && now - other->heard <= pair_seconds)
                               track.position =
                                   cpr_global_decode(track.even->latitude_code, track.even->longitude_code,
                                                     track.odd->latitude_code, track.odd->longitude_code, p.odd);
                       }
                       if (track.position)
                           line += " lat " + decimal_text(track.position->latitude, 4) + " lon " +
                                   decimal_text(track.position->longitude, 4);
                   },
                   [&](const AdsbVelocity& v) {
                       line += " gs " + decimal_text(v.speed, 0) + " kt trk " + whole_degrees_text(v.heading);
                   },
                   [](const AdsbOther&) {},
               },
               message.kind);
    return line;
}

}  // namespace

int decode_adsb(const Options& options);
const KindRegistration adsb_kind({"adsb", takes_rate, decode_adsb});

int decode_adsb(const Options& options) {
    if (options.rate && *options.rate != pair_rate) return fail("Mode S is read at 2,000,000 pairs a second only");
    auto opened = open_recording(options.recording);
    if (!opened) return fail(opened.error());
    std::ifstream& in = *opened;

    ModeSDecoder decoder;
    BlockTally tally;
    std::map<std::uint32_t, PositionTrack> tracks;
    const bool read = run_blocks(
        in, block_bytes, tally, [&](std::span<const std::uint8_t> block) { return modes_demodulate(decoder, block); },
        [&](const auto& frames) {
            // The frames of a block count as heard at its end, as the window takes a batch at once.
            const double now = static_cast<double>(tally.pairs) / pair_rate;
            static constexpr char digits[] = "0123456789ABCDEF";
            for (const auto& frame : frames) {
                char line[2 * 14 + 2];
                for (std::size_t k = 0; k < frame.size(); ++k) {
                    line[2 * k] = digits[frame[k] >> 4];
                    line[2 * k + 1] = digits[frame[k] & 15];
                }
                line[28] = '\n';
                line[29] = '\0';
                std::fputs(line, stdout);
                std::printf("%s\n", frame_words(frame, now, tracks).c_str());
            }
            return frames.size();
        });
    if (!read) return fail("can't read " + options.recording);
    print_summary(tally.results, static_cast<double>(tally.pairs) / pair_rate, tally.busy);
    return 0;
}

}  // namespace bw::decode
