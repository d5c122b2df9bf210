// The demodulators fed what a stick or a sound chain gives them: short stretches of real signals
// made by the test transmitters, then damaged (cut, repeated, bytes changed, floats turned into
// huge numbers, infinities and NaNs). A decoder of a stream gets each input as two blocks, so that
// what it carries from block to block is read too; the FT8 and WSPR decoders get whole slots and
// turns. What comes out must pass its checks and read on into the records and texts the windows
// show.
#include <cstring>

#include "src/acars/acars/demod.h"
#include "src/ham/aprs_demod.h"
#include "src/ham/ft8/decode.h"
#include "src/ham/ft8/message.h"
#include "src/ham/ft8watch.h"
#include "src/ham/wspr/decode.h"
#include "src/ham/wspr/receiver.h"
#include "src/listening/p25.h"
#include "src/listening/pagers.h"
#include "src/listening/radio/morse.h"
#include "src/listening/radio/timecheck.h"
#include "src/listening/rds/rds_decoder.h"
#include "src/listening/rds/squelch_tones.h"
#include "src/planes/adsb/modes.h"
#include "src/planes/uat/demod.h"
#include "src/sensors/sensors/slicer.h"
#include "src/sensors/sonde/demod.h"
#include "src/sensors/sonde/track.h"
#include "src/weather/same/receiver.h"
#include "testkit/acars_signals.h"
#include "testkit/aprs_signals.h"
#include "testkit/ft8_signals.h"
#include "testkit/modes_signals.h"
#include "testkit/p25_signals.h"
#include "testkit/same_signals.h"
#include "testkit/sensor_signals.h"
#include "testkit/side_signals.h"
#include "testkit/sonde_signals.h"
#include "testkit/uat_signals.h"
#include "testkit/wspr_signals.h"
#include "tests/native/fuzz/fuzz_harness.h"
#include "tests/native/fuzz/output_checks.h"

namespace bw {
namespace {

using fuzz::as_bytes;
using fuzz::as_text;
using fuzz::check;
using fuzz::check_finite;
using fuzz::check_text;
using fuzz::check_within;
using fuzz::floats_of;
using fuzz::floats_text;
using fuzz::Kind;
using fuzz::Reader;

// Where an input is cut into its two blocks: anywhere, the same for the same input.
std::size_t cut_of(std::string_view input, std::size_t count) {
    // The modulus is count + 1, so the cut runs from 0 to count and either block may come out
    // empty. With 10 items and a seed of 25, 25 % 11 is 3, which gives blocks of 3 and 7 items.
    return count == 0 ? 0 : fuzz::seed_of(input) % (count + 1);
}

// Feeds the input to `feed` as two blocks of whole items.
template <class T, class Feed>
void in_two(std::string_view input, std::span<const T> items, Feed feed) {
    // The seed comes from the raw bytes of the input but the cut counts items, so a float is never
    // split between blocks. With bytes as items the cut may be odd, and an I/Q pair is then
    // divided between the two calls.
    const std::size_t cut = cut_of(input, items.size());
    // Both calls are made even when a block is empty, so each decoder fed this way must accept an
    // empty span. The order is that of the stream, and the second call relies on what the first
    // left in the decoder.
    feed(items.first(cut));
    feed(items.subspan(cut));
}

// The plane tables are built with this position and the checks are given the same one, so the two
// must stay in step. The example planes at 40.9, -73.5 lie within a third of a degree of it.
constexpr double home_latitude = 40.64;
constexpr double home_longitude = -73.78;

// ---- Planes ----

std::vector<std::string> modes_examples() {
    // The two position frames give the same address, place and height and differ only in their
    // flag. The all-call at the end is traffic that the reader must not see come out as a frame.
    std::vector<testkit::ModeSBytes> frames{
        testkit::modes_from_hex("8D4840D6202CC371C32CE0576098"),
        testkit::df17_frame(0xA1B2C3, testkit::identification_me("UAL123  ")),
        testkit::airborne_position_frame(0xA1B2C3, 40.9, -73.5, false, 37'000),
        testkit::airborne_position_frame(0xA1B2C3, 40.9, -73.5, true, 37'000),
        testkit::df17_frame(0xA1B2C3, testkit::velocity_me(testkit::ground_velocity(-400, 300, -2'000))),
        testkit::df18_frame(0x00FFEE, testkit::velocity_me(testkit::ground_velocity(1'500, 1'500, 30'000, true))),
        testkit::df11_all_call(0xA1B2C3)};
    // The last frame needs room to finish: a long Mode S frame with its preamble takes 120
    // microseconds, so 200 after its start leaves 80 to spare. The list must not be empty, because
    // the length is taken from its last burst.
    const auto iq = [](std::span<const testkit::ModeSBytes> list, float noise, std::uint32_t seed) {
        const auto bursts = testkit::modes_traffic(list, {.seed = seed});
        const double seconds = bursts.back().start + 200e-6;
        return as_text(testkit::modes_iq(bursts, static_cast<std::size_t>(seconds * testkit::modes_rate), noise, seed));
    };
    // Two bit errors in a frame of an address heard before: repaired.
    const std::vector<testkit::ModeSBytes> damaged{frames[1], testkit::flip_bits(frames[1], {40, 77})};
    // The same traffic is made once with little noise and once with ten times as much, so the
    // damage starts both from easy frames and from marginal ones.
    std::vector<std::string> corpus{iq(frames, 0.02f, 1), iq(frames, 0.2f, 2), iq(damaged, 0.01f, 3)};
    // These are 2,000 I/Q pairs stuck half a step below the 127.5 midpoint of unsigned samples: a
    // steady input with no pulses in it.
    corpus.push_back(std::string(4'000, '\x7f'));
    return corpus;
}

// Demodulates the samples, checks each frame, decodes it and applies it to a plane table, then
// checks the table as a whole. The decoder, table and clock are static, so a failure may depend on
// the inputs that ran before it and not show when its input is run alone.
Reader modes_reader() {
    return Reader{"Mode S samples",
                  Kind::Bytes,
                  {},
                  [](std::string_view input) {
                      // One receiver for all the inputs, as for the blocks of one stick.
                      static ModeSDecoder decoder;
                      // The table outlives each input so that frames from different inputs meet in
                      // it, as when one address sends conflicting positions.
                      static PlaneTable planes(home_latitude, home_longitude);
                      // A made-up clock that moves only when a frame comes out, so a run doesn't
                      // depend on how fast the machine is. At half a second a frame, 120 frames
                      // make one minute.
                      static double now = 1'000.0;
                      in_two<std::uint8_t>(input, as_bytes(input), [&](std::span<const std::uint8_t> block) {
                          // The decoder carries its state from the first block to the second, so a
                          // frame that spans the cut can still come out of the second call.
                          for (const ModeSFrame& frame : modes_demodulate(decoder, block)) {
                              // Formats 17 and 18 are the extended squitters that carry ADS-B
                              // messages, and only these may be handed on to the message decoder
                              // and the table.
                              const unsigned df = modes_downlink_format(frame);
                              check(df == 17 || df == 18,
                                    "a Mode S frame of format " + std::to_string(df) + " came out");
                              // This holds for repaired frames as well: after a correction the
                              // parity must work out to zero, or the repair changed the wrong
                              // bits.
                              check(modes_syndrome(frame) == 0, "a Mode S frame came out with wrong parity");
                              fuzz::check_adsb_message(decode_adsb_message(frame));
                              // The clock moves before the frame is applied, so no two frames
                              // reach the table with the same time and time never runs backwards.
                              now += 0.5;
                              apply_adsb_frame(planes, frame, now);
                          }
                      });
                      // The check comes before the pruning, so that planes about to be dropped are
                      // looked at too.
                      fuzz::check_planes(planes, home_latitude, home_longitude, now);
                      // Without this the static table would go on gathering the made-up addresses
                      // of every input for the whole run.
                      prune_planes(planes, now, 60.0);
                  },
                  {},
                  {},
                  4,
                  modes_examples};
}

std::vector<std::string> uat_examples() {
    std::vector<testkit::UatBytes> frames;
    for (const auto& f : fuzz::uat_example_planes())
        frames.push_back(testkit::uat_frame_with_parity(testkit::uat_payload(f)));
    std::vector<std::string> corpus;
    for (std::uint32_t seed : {1u, 2u}) {
        const auto bursts = testkit::uat_traffic(frames, {.seed = seed});
        // UAT bursts come in two lengths, so the end is worked out from the last burst's own
        // duration and not from a fixed figure; 100 microseconds of margin follow it.
        const double seconds = bursts.back().start + testkit::uat_burst_seconds(bursts.back()) + 100e-6;
        corpus.push_back(as_text(testkit::uat_iq(bursts, static_cast<std::size_t>(seconds * testkit::uat_rate),
                                                 seed == 1 ? 0.02f : 0.15f, seed)));
    }
    return corpus;
}

// Works as the Mode S reader does, with its own demodulator, table and clock, all kept from input
// to input. Each frame must also parse into a report before it may touch the table.
Reader uat_reader() {
    return Reader{"UAT samples",
                  Kind::Bytes,
                  {},
                  [](std::string_view input) {
                      static UatDemod demod;
                      static PlaneTable planes(home_latitude, home_longitude);
                      static double now = 1'000.0;
                      in_two<std::uint8_t>(input, as_bytes(input), [&](std::span<const std::uint8_t> block) {
                          for (const UatFrame& frame : uat_demodulate(demod, block)) {
                              // These are the payload sizes of the basic and the long ADS-B
                              // message with the parity already taken off. The parser is handed
                              // the frame only after this check.
                              check(frame.size() == 18 || frame.size() == 34,
                                    "a UAT frame of " + std::to_string(frame.size()) + " bytes came out");
                              const auto report = parse_uat_report(frame);
                              check(report.has_value(), "a UAT frame gave no report");
                              // Keeps the dereferences below from an empty optional, whatever the
                              // check above does when it fails.
                              if (!report) continue;
                              fuzz::check_uat_report(*report);
                              // As with Mode S, time moves on once for each report and before the
                              // report is applied, so the table sees strictly rising times.
                              now += 0.5;
                              apply_uat_report(planes, *report, now);
                          }
                      });
                      fuzz::check_planes(planes, home_latitude, home_longitude, now);
                      prune_planes(planes, now, 60.0);
                  },
                  {},
                  {},
                  4,
                  uat_examples};
}

// ---- ACARS ----

std::vector<std::string> acars_examples() {
    // Only the text is set; the other fields keep their defaults, and the block built from them
    // becomes a burst on the third of the ACARS channels.
    testkit::AcarsFields fields;
    fields.text = "POS N4030.5,W07315.0";
    const auto burst =
        testkit::AcarsBurst{ACARS_CHANNELS_HZ[2], 0.005, testkit::acars_burst_bits(testkit::acars_block(fields))};
    // The bits go out at 2,400 a second and the burst starts 5 ms in, so the extra 10 ms leaves 5
    // ms after it. A burst of 240 bits lasts 0.1 s and gives 0.11 s of samples.
    const double seconds = 0.01 + static_cast<double>(burst.bits.size()) / 2'400.0;
    return {as_text(testkit::acars_iq({burst}, seconds, 0.2f, 30.0)),
            as_text(testkit::acars_iq({burst}, seconds, 0.9f, std::nullopt))};
}

Reader acars_reader() {
    return Reader{"ACARS samples",
                  Kind::Bytes,
                  {},
                  [](std::string_view input) {
                      // Kept between inputs, so each one starts from whatever state the one before
                      // left behind, including a message broken off in the middle.
                      static AcarsDemod demod;
                      // A single block may hold several messages, on one channel or on several,
                      // and each of them is checked on its own.
                      in_two<std::uint8_t>(input, as_bytes(input), [&](std::span<const std::uint8_t> block) {
                          for (const AcarsMessage& m : acars_decode(demod, block)) fuzz::check_acars_message(m);
                      });
                  },
                  {},
                  {},
                  200,
                  acars_examples};
}

// ---- APRS ----

std::string afsk_packet(std::string information) {
    // Wraps the information field in an AX.25 frame with default addresses and turns it into
    // sound. The check sequence is added before the HDLC step, since it covers the frame's bytes
    // and not the flags and stuffed bits that go round them.
    testkit::Ax25Fields fields;
    fields.information = std::move(information);
    const auto bits = testkit::hdlc_bits(testkit::with_ax25_fcs(testkit::ax25_frame(fields)), 3);
    return floats_text(testkit::afsk_sound(bits));
}

std::vector<std::string> afsk_examples() {
    // Three kinds of packet that take different paths through the parser: a plain position, a
    // Mic-E report and a message. The addressee of a message is always nine characters wide, so
    // N0CALL is padded with three spaces.
    return {afsk_packet("!4903.50N/07201.75W-Test"), afsk_packet("`(_fl!Sj/]\"4-}="), afsk_packet(":N0CALL   :Hi{1")};
}

Reader afsk_reader() {
    return Reader{"AFSK sound",
                  Kind::Bytes,
                  {},
                  [](std::string_view input) {
                      // Made anew for each input, unlike the receivers for planes, so a failure
                      // here can be repeated from its input alone.
                      AprsDemodulator demod;
                      // The floats are a copy that must live until both blocks are done, since the
                      // blocks are only views into it.
                      const std::vector<float> sound = floats_of(input);
                      in_two<float>(input, sound, [&](std::span<const float> block) {
                          for (const auto& frame : demod.demodulate(block)) {
                              check(!frame.empty(), "an empty AX.25 frame came out");
                              // Each frame is parsed in a list of its own, so a report can be
                              // traced to the one frame that gave it.
                              for (const AprsReport& r : parse_aprs_frames({frame})) fuzz::check_aprs_report(r);
                          }
                      });
                  },
                  {},
                  {},
                  8,
                  afsk_examples};
}

// ---- Weather radio ----

// The rate of the sound, 8,000 to 96,000 samples a second, in its first four bytes.
std::string same_sound(float rate, std::string_view header, int copies) {
    // The sound made here is a short alert: the header the given number of times with a pause
    // after each, then the end-of-message burst and a tone.
    testkit::SameSound sound({.rate = rate});
    sound.silence(0.05);
    for (int i = 0; i < copies; ++i) {
        sound.burst(header);
        sound.silence(0.1);
    }
    sound.burst("NNNN");
    sound.tone(0.3);
    // The rate goes in front as the raw bytes of a float, which the reader takes off again in the
    // same byte order. Because it is exactly four bytes long, the samples behind it stay on float
    // boundaries.
    std::string out(4, '\0');
    std::memcpy(out.data(), &rate, 4);
    return out + floats_text(sound.samples());
}

std::vector<std::string> same_examples() {
    const char* header = "ZCZC-WXR-TOR-048453+0030-1051700-KEWX/NWS-";
    // Three copies let a decoder compare them, while the second example sends just one. The third
    // header sits at the edges of its fields: a duration of 99 hours 59 minutes, day 366 at 23:59,
    // and a station name filled out to eight characters with a space.
    return {same_sound(8'000.0f, header, 3), same_sound(11'025.0f, header, 1),
            same_sound(9'600.0f, "ZCZC-CIV-CDW-036061-036047+9959-3662359-NYC/OEM -", 3)};
}

Reader same_reader() {
    return Reader{"SAME sound",
                  Kind::Bytes,
                  {},
                  [](std::string_view input) {
                      // Stays zero for an input shorter than four bytes, and zero is then clamped
                      // to 8,000. Infinities and NaNs take the other branch, since clamp would
                      // hand a NaN straight on; a huge rate such as 1e30 becomes 96,000.
                      float asked = 0.0f;
                      if (input.size() >= 4) std::memcpy(&asked, input.data(), 4);
                      // The program's rates only: a WAV file's rate is checked before a decoder is made.
                      const float rate = std::isfinite(asked) ? std::clamp(asked, 8'000.0f, 96'000.0f) : 8'000.0f;
                      SameDecoder decoder(rate);
                      // The min matters for inputs shorter than four bytes: substr throws when its
                      // start lies past the end, while a start equal to the size gives an empty
                      // view.
                      const std::vector<float> sound = floats_of(input.substr(std::min<std::size_t>(4, input.size())));
                      in_two<float>(input, sound, [&](std::span<const float> block) {
                          // Events with any payload other than a header are passed over here; they
                          // only have to come out without harm.
                          for (const SameEvent& e : decoder.process(block))
                              if (const auto* h = std::get_if<SameEvent::Header>(&e.payload))
                                  fuzz::check_same_header(h->header);
                      });
                      // A header is sent three times, so more copies than that in waiting would
                      // mean that old ones aren't cleared away.
                      check(decoder.waiting_copies().size() <= 3, "more than three SAME copies wait");
                  },
                  {},
                  {},
                  12,
                  same_examples};
}

// ---- Sensors and balloons ----

std::string sensor_sound(testkit::SensorLayout layout, const std::vector<std::uint8_t>& message, float noise) {
    // Puts one burst of pulses 2 ms into a short stretch of samples, with the noise chosen by the
    // caller.
    testkit::OokBurst burst{testkit::sensor_pulses(layout, message, 20.0, 1)};
    burst.start = 0.002;
    // The 15 ms added covers the 2 ms lead-in and leaves at least 13 ms of quiet after the last
    // pulse, so the burst doesn't run into the end of the samples.
    const auto pairs = static_cast<std::size_t>((testkit::ook_burst_seconds(burst) + 0.015) * testkit::sensor_rate);
    return as_text(testkit::sensor_iq({&burst, 1}, pairs, noise, 7));
}

std::vector<std::string> sensor_examples() {
    // Three pulse layouts, one of them without any noise, so that the slicer also meets gaps in
    // which it has nothing to measure.
    return {sensor_sound(testkit::SensorLayout::Tower, testkit::tower_message({}), testkit::sensor_noise_rms),
            sensor_sound(testkit::SensorLayout::LaCrosse, testkit::lacrosse_message({}), 0.0f),
            sensor_sound(testkit::SensorLayout::Ev1527,
                         testkit::random_sensor_message(testkit::SensorLayout::Ev1527, 3), testkit::sensor_noise_rms)};
}

Reader sensor_reader() {
    return Reader{"sensor samples",
                  Kind::Bytes,
                  {},
                  [](std::string_view input) {
                      // The slicer lives for one input only, but over both of its blocks, so a
                      // packet cut in two can still be put together.
                      SensorSlicer slicer;
                      in_two<std::uint8_t>(input, as_bytes(input), [&](std::span<const std::uint8_t> block) {
                          for (const SensorPacket& packet : slice_sensor_pulses(slicer, block)) {
                              // Both limits are the slicer's own: it must drop short packets and
                              // short pulses itself, so that the packet decoder never has to deal
                              // with them.
                              check(packet.size() >= sensor_packet_least_pulses,
                                    "a packet of " + std::to_string(packet.size()) + " pulses came out");
                              for (const SensorPulse& p : packet)
                                  check(p.pulse_us >= sensor_least_pulse_us,
                                        "a pulse of " + std::to_string(p.pulse_us) + " microseconds came out");
                              // One packet may give no reading or several, as the same pulses can
                              // be tried against more than one kind of sensor.
                              for (const SensorReading& r : decode_sensor_packet(packet)) fuzz::check_sensor_reading(r);
                          }
                          // Pulses of an unfinished packet wait here between blocks. Checked after
                          // each block, this bound shows that an endless run of pulses can't make
                          // the memory grow.
                          check(slicer.pending.size() <= sensor_pending_limit, "the slicer holds too many pulses");
                          // The input is bytes, so an infinity or NaN can't come in from outside;
                          // if one turns up here, the slicer's own arithmetic made it, and it
                          // would spoil every later comparison.
                          check_finite("the slicer's noise floor", slicer.noise_floor);
                      });
                  },
                  {},
                  {},
                  4,
                  sensor_examples};
}

// Discriminator values at 19,200 a second, four a bit.
constexpr float rs41_rate = 19'200.0f;

// Builds one standard and one long frame from the same readings and turns each into discriminator
// values, the long one upside down.
std::vector<std::string> rs41_examples() {
    testkit::Rs41Fields fields;
    fields.frame_number = 7;
    // The fragment's number and its bytes belong together: a frame carries one piece of the
    // calibration table and says which, so both lines use 3.
    fields.fragment_number = 3;
    fields.fragment = testkit::rs41_calibration_fragment(3);
    fields.measurements = testkit::rs41_counts(-20.0, 60.0);
    fields.position_cm = std::array<std::int32_t, 3>{131'000'000, -467'000'000, 412'000'000};
    fields.velocity_cm = {120, -340, 500};
    // Copied after all the other fields are set, so that the two frames differ only in their
    // length.
    testkit::Rs41Fields long_fields = fields;
    long_fields.long_frame = true;
    const std::vector<std::vector<std::uint8_t>> frames{testkit::rs41_frame(fields)};
    const std::vector<std::vector<std::uint8_t>> long_frames{testkit::rs41_frame(long_fields)};
    // One frame a second at 19,200 values a second; only the first 0.6 s carry it.
    const auto sound = [&](const std::vector<std::vector<std::uint8_t>>& f, bool inverted) {
        std::vector<float> s = testkit::rs41_frequency(f, rs41_rate);
        // At 19,200 values a second, 12,000 values last 0.625 s. The min is needed because resize
        // would otherwise fill a shorter sound up with zeros.
        s.resize(std::min<std::size_t>(s.size(), 12'000));
        // Changing every sign swaps the ones and zeros, as a receiver with its discriminator the
        // other way round would. The reader still expects the header upright.
        if (inverted)
            for (float& v : s) v = -v;
        return floats_text(s);
    };
    return {sound(frames, false), sound(long_frames, true)};
}

Reader rs41_reader() {
    return Reader{"RS41 sound",
                  Kind::Bytes,
                  {},
                  [](std::string_view input) {
                      // The track is kept over all inputs while the demodulator below is made
                      // anew, so frames that contradict each other in place, time and calibration
                      // pile up in one balloon.
                      static Balloon balloon("S1234567", 403'000'000);
                      Rs41Demod demod(rs41_rate);
                      const std::vector<float> s = floats_of(input);
                      in_two<float>(input, s, [&](std::span<const float> block) {
                          for (const auto& frame : rs41_demodulate(demod, block)) {
                              // The length is checked before the header, because the comparison
                              // below reads as many bytes from the frame as the header has and
                              // doesn't look at the frame's size.
                              check(frame.size() == rs41_standard_length || frame.size() == rs41_long_length,
                                    "an RS41 frame of " + std::to_string(frame.size()) + " bytes came out");
                              check(std::equal(rs41_header.begin(), rs41_header.end(), frame.begin()),
                                    "an RS41 frame came out without its header");
                              const Rs41Frame decoded = decode_rs41_frame(frame);
                              fuzz::check_rs41_frame(decoded);
                              (void)update_balloon_track(balloon, decoded);
                              // The texts are made for each of the homes after every frame, so
                              // that a half-filled track is written out too and not just the final
                              // one.
                              for (const auto& home : fuzz::homes()) {
                                  check_text("a balloon's row", balloon_row_text(balloon, home));
                                  // The report may run over several lines and so is allowed line
                                  // feeds; the row above must stay on one line.
                                  check_text("a balloon's report", balloon_report(balloon, home),
                                             fuzz::Breaks::LineFeeds);
                              }
                          }
                      });
                  },
                  {},
                  {},
                  6,
                  rs41_examples};
}

// ---- The HF receive chains ----

std::string hf_iq(std::uint32_t seed, double tone_hz) {
    std::string out(2 * 30'000, '\0');
    std::uint32_t noise = seed;
    for (std::size_t k = 0; k < out.size() / 2; ++k) {
        // A linear congruential generator whose unsigned overflow is well defined, so a seed gives
        // the same samples on every machine. The noise is taken from the top bits, as the low bits
        // of such a generator repeat after a few steps.
        noise = noise * 1664525u + 1013904223u;
        const double phase = 2.0 * std::numbers::pi * tone_hz * static_cast<double>(k) / hf_sample_rate;
        // The value stays between 67.5 and 202.5, since the tone swings 60 either way and the
        // noise adds 0 to 15, so the cast to a byte can't overflow. It goes through the unsigned
        // type because a signed char can't hold values above 127.
        out[2 * k] = static_cast<char>(static_cast<std::uint8_t>(127.5 + 60.0 * std::cos(phase) + (noise >> 28)));
        out[2 * k + 1] =
            static_cast<char>(static_cast<std::uint8_t>(127.5 + 60.0 * std::sin(phase) + ((noise >> 24) & 15)));
    }
    return out;
}

std::vector<std::string> hf_examples() {
    // Two tones that land at 1,500 and 1,400 Hz above the dial, then the two ends of the byte
    // range held steady, which is the largest constant offset the filters can be given.
    return {hf_iq(1, hf_dial_offset + 1'500.0), hf_iq(2, hf_dial_offset + 1'400.0), std::string(60'000, '\0'),
            std::string(60'000, '\xff')};
}

Reader hf_reader() {
    return Reader{"HF samples",
                  Kind::Bytes,
                  {},
                  [](std::string_view input) {
                      // Both chains are fed the same blocks, each with its own filters and its own
                      // output, so neither can affect the other.
                      Ft8Receiver ft8;
                      WsprReceiver wspr;
                      std::vector<float> sound;
                      std::vector<std::complex<float>> baseband;
                      in_two<std::uint8_t>(input, as_bytes(input), [&](std::span<const std::uint8_t> block) {
                          ft8.process(block, sound);
                          wspr.process(block, baseband);
                      });
                      // 90 pairs a sound sample and 3,072 a baseband one, fewer while the filters fill.
                      const double pairs = static_cast<double>(input.size() / 2);
                      // Only an upper bound, with two samples of slack. An input of 60,000 bytes
                      // is 30,000 pairs, which allows at most 335 sound samples and 11 baseband
                      // samples; an odd last byte isn't counted as a pair.
                      check_within("the FT8 chain's samples", static_cast<double>(sound.size()), 0.0, pairs / 90 + 2);
                      check_within("the WSPR chain's samples", static_cast<double>(baseband.size()), 0.0,
                                   pairs / 3'072 + 2);
                      // The samples come in as bytes, so anything that isn't finite here was made
                      // inside the filters and would stay in their memory for all later samples.
                      for (float v : sound) check_finite("the FT8 chain's sound", v);
                      for (const auto& v : baseband) {
                          check_finite("the WSPR chain's I", v.real());
                          check_finite("the WSPR chain's Q", v.imag());
                      }
                  },
                  {},
                  {},
                  4,
                  hf_examples};
}

// ---- The FT8 and WSPR decoders ----

std::vector<std::string> ft8_examples() {
    // The value call throws if a text can't be packed, so a mistake in an example shows at once
    // and doesn't leave an empty slot in the corpus.
    const auto cq = testkit::ft8_pack_message("CQ K1ABC FN42").value();
    const auto report = testkit::ft8_pack_message("W9XYZ K1ABC -05").value();
    // The second signal is placed at 2,900, close to the 3,000 that the reader allows, and starts
    // early, at -0.3, so the edges of the search are covered.
    const std::vector<testkit::Ft8Transmission> two{{cq, 1'000.0, 0.5, -5.0}, {report, 2'900.0, -0.3, 0.0}};
    return {floats_text(testkit::ft8_slot(two)), floats_text(testkit::ft8_slot({}, {.samples = 40'000}))};
}

Reader ft8_slots_reader() {
    return Reader{"FT8 slots",
                  Kind::Bytes,
                  {},
                  [](std::string_view input) {
                      // The decoder works on a whole slot in one call and keeps nothing between
                      // calls, so the input isn't cut in two here.
                      const std::vector<Ft8Decode> decodes = ft8_decode(floats_of(input));
                      check(decodes.size() <= ft8_max_candidates, "a slot gave more decodes than candidates");
                      for (std::size_t i = 0; i < decodes.size(); ++i) {
                          const Ft8Decode& d = decodes[i];
                          check_within("an FT8 signal's tone", d.tone_hz, 200.0f, 3'000.0f);
                          check_within("an FT8 signal's time", d.time_offset_s, -2.0f, 4.0f);
                          // Each decode is compared with all those before it. One signal is often
                          // found at neighbouring tones and times, and the decoder has to merge
                          // these into one; the candidate limit keeps the number of comparisons
                          // small.
                          for (std::size_t j = 0; j < i; ++j)
                              check(decodes[j].payload != d.payload, "a slot gave one payload twice");
                          fuzz::check_ft8_message(ft8_unpack_message(d.payload));
                      }
                  },
                  {},
                  {},
                  150,
                  ft8_examples};
}

std::string baseband_text(const std::vector<std::complex<float>>& samples) {
    // The standard guarantees that an array of complex numbers can be read as floats, real part
    // then imaginary, so n samples become 2n floats. The reader of the turns relies on the same
    // order.
    return floats_text(std::span<const float>(reinterpret_cast<const float*>(samples.data()), 2 * samples.size()));
}

std::vector<std::string> wspr_examples() {
    // As for FT8, a text that can't be packed throws here. The first message is used again for the
    // garbled beacon, with its symbols replaced.
    const auto call = testkit::wspr_pack_message("K1ABC FN42 37").value();
    const auto other = testkit::wspr_pack_message("G4XYZ IO91 0").value();
    // Two beacons that decode and one that is found but never does.
    const std::vector<testkit::WsprTransmission> beacons{{call, 1'500.0, 0.0, -15.0, std::nullopt},
                                                         {other, 1'420.0, 1.0, -20.0, std::nullopt},
                                                         {call, 1'580.0, 0.0, -10.0, testkit::wspr_garbled_symbols(3)}};
    // The second turn holds no beacon and is exactly as short as the decoder's least length, which
    // tests the boundary itself.
    return {baseband_text(testkit::wspr_turn(beacons)),
            baseband_text(testkit::wspr_turn({}, {.samples = wspr_fewest_samples}))};
}

Reader wspr_turns_reader() {
    return Reader{"WSPR turns",
                  Kind::Bytes,
                  {},
                  [](std::string_view input) {
                      // A sample is two floats, eight bytes; up to seven bytes left over at the
                      // end are dropped.
                      std::vector<std::complex<float>> turn(input.size() / 8);
                      // Copied and not cast, as the text needn't be aligned for floats. An empty
                      // vector may have a null pointer, which memcpy must not be given even for
                      // zero bytes.
                      if (!turn.empty()) std::memcpy(turn.data(), input.data(), turn.size() * 8);
                      const std::vector<WsprSpot> spots = wspr_decode(turn);
                      check(spots.size() <= wspr_max_candidates, "a turn gave more spots than candidates");
                      for (std::size_t i = 0; i < spots.size(); ++i) {
                          const WsprSpot& spot = spots[i];
                          fuzz::check_wspr_spot(spot);
                          check_within("a WSPR beacon's tone", spot.tone, 1'300.0, 1'700.0);
                          check_finite("a WSPR beacon's start", spot.start);
                          check_within("a WSPR beacon's SNR", spot.snr, -62, 200);
                          // Spots must differ in their call sign, which is stricter than for FT8,
                          // where only equal payloads count as the same.
                          for (std::size_t j = 0; j < i; ++j)
                              check(spots[j].call != spot.call, "a turn gave one call twice");
                      }
                  },
                  {},
                  {},
                  150,
                  wspr_examples};
}

// ---- The main radio's side decoders ----

std::vector<std::string> rds_examples() {
    // A station name has exactly eight characters, so the space at the end is part of it.
    const auto blocks = testkit::rds_station_name(0x1234, "WXYZ FM ");
    // A radiotext of two segments, each heard twice.
    const auto short_text = testkit::rds_radiotext(0x1234, "Hi\r", false, true);
    const auto text = testkit::rds_repeat(short_text, 2 * testkit::rds_seconds(short_text.size()));
    return {floats_text(testkit::rds_multiplex(blocks)),
            floats_text(testkit::rds_multiplex(text, {.noise_rms = 0.05f}))};
}

Reader rds_reader() {
    return Reader{"RDS multiplex",
                  Kind::Bytes,
                  {},
                  [](std::string_view input) {
                      // The decoder and the list of items both span the two blocks, and the items
                      // are looked at only when all the sound has gone in.
                      RdsDecoder decoder;
                      std::vector<RdsItem> items;
                      const std::vector<float> multiplex = floats_of(input);
                      in_two<float>(input, multiplex,
                                    [&](std::span<const float> block) { decoder.process(block, items); });
                      for (const RdsItem& item : items) {
                          check_text("an RDS text", item.text);
                          // RDS gives a station name eight characters and a radiotext 64; every
                          // kind of item other than a station name is held to the larger limit.
                          check(item.text.size() <= (item.kind == RdsItem::Kind::StationName ? 8u : 64u),
                                "an RDS text is " + fuzz::escaped(item.text));
                      }
                  },
                  {},
                  {},
                  40,
                  rds_examples};
}

void check_squelch(const std::optional<SquelchCode>& code) {
    // No code is the usual answer for noise and counts as a pass.
    if (!code) return;
    if (code->kind == SquelchKind::Tone) check_within("a CTCSS tone", code->tone, 67.0f, 254.1f);
    // A DCS code has nine bits, three octal digits, so its largest value is 0x1FF or octal 777.
    if (code->kind == SquelchKind::Dcs) check_within("a DCS code", code->code, 0, 0x1FF);
    check(code->inverted <= 1, "a squelch code's inversion isn't 0 or 1");
    check_text("a squelch code's text", squelch_code_text(*code));
}

// Narrow FM sound: tones and codes under the voice, Morse and pages.
std::vector<std::string> voice_examples() {
    // A two-tone page is one steady tone followed by a longer second one, here 1 s and 2.7 s, with
    // 0.1 s of silence at each end.
    std::vector<float> pages = testkit::tone_sequence_audio(
        std::vector<testkit::ToneStretch>{{0.0f, 0.1}, {1'000.0f, 1.0}, {1'500.0f, 2.7}, {0.0f, 0.1}});
    // The DCS code is an octal literal, as these codes are written in octal: 023 is 19, and
    // dropping the zero in front would give a different code. At 40 words a minute a Morse dot
    // lasts 1,200 / 40 = 30 ms.
    return {floats_text(testkit::ctcss_audio(100.0f, 2.3)), floats_text(testkit::dcs_audio(023, true, 2.3)),
            floats_text(
                testkit::morse_audio("CQ E5", {.words_per_minute = 40.0, .lead_in_seconds = 0.1, .tail_seconds = 0.3})),
            floats_text(pages)};
}

Reader voice_sound_reader() {
    return Reader{"narrow FM sound",
                  Kind::Bytes,
                  {},
                  [](std::string_view input) {
                      // All three listen to the same sound at once, so each also gets signals
                      // meant for the others and must make sense of them or stay silent.
                      ToneSquelch squelch;
                      MorseDecoder morse;
                      PagerDetector pager;
                      const std::vector<float> sound = floats_of(input);
                      std::string text;
                      in_two<float>(input, sound, [&](std::span<const float> block) {
                          check_squelch(squelch.process(block));
                          // The text of both blocks is joined before it is checked, so a fault at
                          // the seam between them would show as well.
                          text += morse.process(block);
                          std::vector<StereoFrame> frames(block.size());
                          // The pager detector takes stereo, so the single channel is copied to
                          // both sides.
                          for (std::size_t i = 0; i < block.size(); ++i) frames[i] = {block[i], block[i]};
                          if (const auto page = pager.process(frames)) {
                              check_within("a page's first tone", page->tone_a, 1.0f, 4'000.0f);
                              check_within("a page's second tone", page->tone_b, 1.0f, 4'000.0f);
                              check_text("a page's tones", tone_pair_text(page->tone_a, page->tone_b));
                          }
                      });
                      check_text("Morse text", text);
                      // Asked after every input, even one in which no Morse was heard. Neither
                      // bound includes zero, because the speed is worked out from the dot and a
                      // zero or a NaN would carry over into it.
                      check_within("the Morse dot", morse.dot_ms(), 1e-3f, 1e6f);
                      check_within("the Morse speed", morse.words_per_minute(), 0u, 1'000'000u);
                  },
                  {},
                  {},
                  60,
                  voice_examples};
}

std::vector<std::string> time_examples() {
    testkit::TimeStationOptions wwvh;
    wwvh.wwvh = true;
    wwvh.noise_rms = 0.1f;
    // Both sounds are laid across a whole minute, 1,767,225,600 being a multiple of 60: the first
    // runs from 2 s before it to 2 s after, the second from 1.5 s before to 1.5 s after.
    return {floats_text(testkit::time_station_audio(1'767'225'598.0, 4.0)),
            floats_text(testkit::time_station_audio(1'767'225'598.5, 3.0, wwvh))};
}

Reader time_sound_reader() {
    return Reader{"time station sound",
                  Kind::Bytes,
                  {},
                  [](std::string_view input) {
                      TimeSignalDecoder decoder;
                      const std::vector<float> sound = floats_of(input);
                      double t = 1'767'225'600.0;
                      in_two<float>(input, sound, [&](std::span<const float> block) {
                          // The time moves on first, so the decoder is told when the block ended.
                          // With a first block of 48,000 samples and a second of 144,000, it hears
                          // 1 s and then 4 s past the starting time.
                          t += static_cast<double>(block.size()) / 48'000.0;
                          if (const auto minute = decoder.process(block, t))
                              check_text("a time check", clock_check_text(*minute));
                      });
                  },
                  {},
                  {},
                  40,
                  time_examples};
}

// Three DCS words, least significant byte first, as the four bytes of 32-bit words.
std::string dcs_words() {
    std::string out;
    // The first two are octal literals, 19 and 492; the last has all nine bits set, the largest
    // code there is.
    for (const std::uint16_t code : {023, 0754, 0x1FF}) {
        const std::uint32_t word = dcs_code_word(code);
        // The length is given because a word contains zero bytes: it uses only 23 of its 32 bits,
        // so the top byte is zero and would end a plain C string.
        out += std::string(reinterpret_cast<const char*>(&word), 4);
    }
    return out;
}

// The frame words of the radio's side decoders: RDS text bytes, DCS words and time-code seconds.
Reader side_words_reader() {
    // The same bytes are read in three ways, as text, as 32-bit words and as one character a
    // second, whichever of these the example was made for. No state is kept, so each input stands
    // alone.
    return Reader{
        "side decoders' words",
        Kind::Bytes,
        {"WXYZ FM \r\nNow playing \x7f\x80 a  song\r", dcs_words(), testkit::time_code_symbols(1'767'225'600.0),
         testkit::time_code_symbols(1'767'225'600.0 + 86'400 * 59)},
        [](std::string_view input) {
            const auto bytes = as_bytes(input);
            const std::string text = rds_text(bytes);
            check_text("an RDS text", text);
            // Runs of spaces must be drawn together and the ends trimmed, even when control
            // characters or bytes above 0x7F stood between the spaces. The character filter below
            // is held only to giving valid text.
            check(text.find("  ") == std::string::npos && (text.empty() || (text.front() != ' ' && text.back() != ' ')),
                  "an RDS text's spaces aren't single: " + fuzz::escaped(text));
            check_text("RDS characters", rds_char_filter(bytes));
            // Stops before a last word of fewer than four bytes, and after 16 words at most.
            for (std::size_t at = 0; at + 4 <= input.size() && at < 64; at += 4) {
                std::uint32_t word = 0;
                std::memcpy(&word, input.data() + at, 4);
                // A DCS word has 23 bits, so the rest of the 32 are masked off here and again in
                // the comparison below.
                const DcsWord dcs = dcs_check_word(word & 0x7FFFFF);
                if (dcs.valid) {
                    check_within("a DCS code", dcs.code, 0, 0x1FF);
                    // Goes back from the code to its word: a word may count as valid only if it is
                    // exactly the one its code gives, without any bit corrected on the way.
                    check(dcs_code_word(dcs.code) == (word & 0x7FFFFF), "a DCS word isn't its code's");
                }
                // An RDS block has 26 bits, 16 of data and 10 of check, so the syndrome must fit
                // in 10 bits.
                check_within("an RDS syndrome", rds_syndrome(word & 0x3FFFFFF), 0u, 0x3FFu);
            }
            std::array<TimeSymbol, 60> symbols{};
            for (std::size_t i = 0; i < symbols.size(); ++i) {
                // An input shorter than 60 characters is filled up with N, and any character other
                // than 0, 1 or M also becomes N, so the frame decoder sees only these four
                // symbols.
                const char c = i < input.size() ? input[i] : 'N';
                symbols[i] = {1'767'225'600.0 + static_cast<double>(i),
                              static_cast<std::uint32_t>(c == '0' || c == '1' || c == 'M' ? c : 'N'), 0.5f, 0.1f};
            }
            // Most damaged frames should give nothing. One that does decode must hold a real time
            // of day and a day from 1 to 366, as a leap year has one day more.
            if (const auto minute = decode_time_frame(symbols)) {
                check_within("a time check's hour", minute->hour, 0u, 23u);
                check_within("a time check's minute", minute->minute, 0u, 59u);
                check_within("a time check's day", minute->day_of_year, 1u, 366u);
                check_finite("a time check's offset", minute->offset);
                check_text("a time check", clock_check_text(*minute));
            }
        },
        {},
        {}};
}

std::vector<std::string> p25_examples() {
    testkit::P25ControlChannel channel;
    channel.identifiers = {{1, 851'006'250, 6'250, 0, false}};
    // The top four bits of a channel name the identifier and the other twelve the step, so 0x1010
    // is identifier 1, step 16: 851,006,250 + 16 x 6,250 = 851,106,250 Hz. The grant can be turned
    // into a frequency only because identifier 1 is announced above.
    channel.grants = {{101, 4321, 0x1010, false, false}};
    const auto symbols = testkit::tsdu_frame(0x293, testkit::control_channel_blocks(channel));
    const testkit::P25AirOptions air{.cnr_db = 25.0, .lead_in = 0.01, .tail = 0.19};
    return {as_text(testkit::p25_cu8(symbols, air))};
}

Reader p25_reader() {
    return Reader{"P25 samples",
                  Kind::Bytes,
                  {},
                  [](std::string_view input) {
                      // What has been learned about the system is kept over all inputs, while the
                      // receiver starts anew, so a grant may meet identifiers from an earlier
                      // input.
                      static P25Control control;
                      P25Receiver receiver;
                      std::vector<P25Frame> frames;
                      in_two<std::uint8_t>(input, as_bytes(input), [&](std::span<const std::uint8_t> block) {
                          receiver.process(block, frames);
                      });
                      for (const P25Frame& f : frames) {
                          // The body has this length for every kind of frame. Length and contents
                          // are checked before the decoder below reads it.
                          check(f.body.size() == 794, "a P25 body of " + std::to_string(f.body.size()) + " dibits");
                          check(std::all_of(f.body.begin(), f.body.end(), [](std::uint8_t d) { return d <= 3; }),
                                "a P25 body holds something other than dibits");
                          check_finite("a P25 frame's deviation", f.deviation);
                          // Only trunking frames carry the signalling blocks that are decoded
                          // here; the others have passed the checks above and are left at that.
                          if (f.duid() != static_cast<std::uint8_t>(P25Duid::Trunking)) continue;
                          std::vector<Tsbk> tsbks;
                          // Frames are taken in the order received, as a later block may rest on
                          // an identifier that an earlier one put into the shared state.
                          decode_tsdu(f.body, tsbks);
                          fuzz::check_tsbks(tsbks, control);
                      }
                  },
                  {},
                  {},
                  60,
                  p25_examples};
}

// A reader runs only if it is listed here, so a new one has to be added to this list as well as
// written above.
std::vector<Reader> sample_readers() {
    return {modes_reader(),      uat_reader(),        acars_reader(), afsk_reader(),      same_reader(),
            sensor_reader(),     rs41_reader(),       hf_reader(),    rds_reader(),       voice_sound_reader(),
            time_sound_reader(), side_words_reader(), p25_reader(),   ft8_slots_reader(), wspr_turns_reader()};
}

BW_FUZZ_READERS(RawSamples, sample_readers());

}  // namespace
}  // namespace bw
