/*
 * Turns a plain text list of radio signals, one to a line, into a scene of emitters that can be
 * played. parse_scene_file splits the text, picks a branch by a line's first word and hands the
 * remaining options to a reader for that kind of signal. A reader fills in a struct and returns an
 * empty string, or the reason the line is bad; a bad line is then dropped with a note and the
 * reading goes on. build_scene takes the resulting lists and makes the emitters. It makes few
 * checks of its own, so it depends on the ranges and message tests that the readers have applied
 * first.
 */
#include "testkit/scene_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

#include "src/acars/acars/demod.h"
#include "src/base/files.h"
#include "src/base/unicode.h"
#include "src/weather/same/header.h"
#include "testkit/acars_signals.h"
#include "testkit/analog_emitters.h"
#include "testkit/aprs_signals.h"
#include "testkit/ft8_signals.h"
#include "testkit/hf_signals.h"
#include "testkit/imbe_signals.h"
#include "testkit/same_signals.h"
#include "testkit/side_signals.h"
#include "testkit/sstv_signals.h"
#include "testkit/wspr_signals.h"

namespace bw::testkit {
namespace {

// The keys that can end a ps= value, which may itself hold spaces. Each entry keeps its "=", so a
// plain word such as "level" inside a station name doesn't cut the name short.
constexpr std::string_view option_keys[] = {"tone=", "level=", "ps=", "rt="};

// The whole text has to be the number: "12x" fails because from_chars stops at the x, and a
// leading space or plus sign fails too. A number too large for T fails, as does a minus sign when
// T is unsigned. After a failure `out` may already hold the part that was read, so callers must
// give up on the item rather than go on with it. For floating types from_chars also takes "nan"
// and "inf", which leaves it to the callers to test the range.
template <class T>
bool read_number(std::string_view text, T& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

std::string line_note(std::size_t number, std::string_view why, std::string_view line) {
    return "line " + std::to_string(number) + " skipped (" + std::string(why) + "): " + std::string(line);
}

// Where the next " key=" of a known option starts in `rest`, or its size.
std::size_t next_option(std::string_view rest) {
    // Starting from the size means that "not found" needs no case of its own: find returns npos,
    // which is never below `best`.
    std::size_t best = rest.size();
    for (std::string_view key : option_keys) {
        // The space in front makes the key match at the start of a word, not within one. It also
        // keeps the option at the very start of `rest` from being found as its own end.
        const std::string spaced = " " + std::string(key);
        const std::size_t at = rest.find(spaced);
        if (at < best) best = at;
    }
    return best;
}

// Reads the options after the frequency; the empty text when they are fine, else why not.
std::string read_options(std::string_view rest, SceneStation& station) {
    // Each pass takes one option off the front of `rest`. The two text options are tried first
    // because their values may hold spaces, so cutting at the next space would split them.
    for (;;) {
        rest = trim_white_space(rest);
        if (rest.empty()) return {};
        // Radiotext takes everything up to the end of the line, including words that look like
        // options, so rt= has to come last. In "rt=Now level=0.5" the level is part of the text.
        if (rest.starts_with("rt=")) {
            station.radiotext = std::string(trim_white_space(rest.substr(3)));
            return {};
        }
        if (rest.starts_with("ps=")) {
            // For "ps=MY FM level=0.5" next_option gives 8, the place of the space before
            // "level=", so the name is the 5 characters from index 3, "MY FM". With no further
            // option the name runs to the end of the line.
            const std::size_t end = next_option(rest);
            station.station_name = std::string(trim_white_space(rest.substr(3, end - 3)));
            // The size is counted in bytes, so a letter that takes two bytes in UTF-8 counts as
            // two.
            if (station.station_name.size() > 8) return "a station name has at most 8 characters";
            rest.remove_prefix(end);
            continue;
        }
        const std::size_t space = std::min(rest.find(' '), rest.size());
        const std::string_view token = rest.substr(0, space);
        // Taking the token off `rest` moves only the view. The token still points into the line's
        // text and stays readable below.
        rest.remove_prefix(space);
        if (token.starts_with("tone=")) {
            // Written as !(x > 0) rather than x <= 0 because every comparison with NaN is false:
            // "tone=nan" is read as a number and is turned away here. The upper limit can then be
            // a plain comparison, which also catches infinity. Many of the range tests in the
            // other readers follow this pattern.
            if (!read_number(token.substr(5), station.tone_hz) || !(station.tone_hz > 0.0) ||
                station.tone_hz > 20'000.0)
                return "the tone is a number of Hz up to 20000";
        } else if (token.starts_with("level=")) {
            if (!read_number(token.substr(6), station.level) || !(station.level > 0.0f) || station.level > 1.0f)
                return "the level is above 0 and at most 1";
        } else if (token.starts_with("page=")) {
            const std::string_view pair = token.substr(5);
            const std::size_t comma = pair.find(',');
            // The comma is tested first, so the two substr calls work with a real position. Both
            // tones must be above 0, and that matters later: page_a above 0 is what marks a
            // station as one that sends a page.
            if (comma == std::string_view::npos || !read_number(pair.substr(0, comma), station.page_a) ||
                !read_number(pair.substr(comma + 1), station.page_b) || !(station.page_a > 0.0) ||
                !(station.page_b > 0.0) || station.page_a > 4'000.0 || station.page_b > 4'000.0)
                return "a page is two tones in Hz up to 4000, like page=1000,1500";
        } else {
            return "unknown option " + std::string(token);
        }
    }
}

// Tone A for 1 s, tone B for 3 s, 4 s of quiet, over and over.
Signal page_signal(double a, double b) {
    // The place in the 8 second cycle picks the tone, while the sine itself runs on the full time
    // t. At t = 10.5, fmod gives 2.5, so tone B sounds, with its phase counted from t = 0 and not
    // from the start of the tone.
    return [a, b](double t) {
        const double into = std::fmod(t, 8.0);
        if (into < 1.0) return static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * a * t));
        if (into < 4.0) return static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * b * t));
        return 0.0f;
    };
}

// A signal that plays `samples` (taken at `rate`) over and over.
Signal looped(std::vector<float> samples, double rate) {
    // The samples sit behind a shared pointer, so copying the returned function copies a pointer
    // and not the whole recording, and the data lives as long as the last copy. There must be at
    // least one sample: with none, fmod would divide by zero and there would be nothing to read.
    auto data = std::make_shared<std::vector<float>>(std::move(samples));
    return [data, rate](double t) -> float {
        const auto n = static_cast<double>(data->size());
        double at = std::fmod(t * rate, n);
        // fmod keeps the sign of the time, so a moment before zero gives a negative place. In a
        // loop of 100 samples, place -1 becomes 99.
        if (at < 0.0) at += n;
        const auto i = static_cast<std::size_t>(at);
        // The neighbour of the last sample is the first one, which closes the loop. With 4 samples
        // and place 3.25, i is 3, j is 0 and f is 0.25, so the result is three quarters of the
        // last sample and one quarter of the first.
        const std::size_t j = i + 1 < data->size() ? i + 1 : 0;
        const auto f = static_cast<float>(at - static_cast<double>(i));
        return (*data)[i] + f * ((*data)[j] - (*data)[i]);
    };
}

// The RDS subcarrier alone, as a loop without a seam: 38 groups, so the loop holds a whole number
// of samples at 288,000 a second (19 groups would) and an even count of each bit, so the
// differential coding ends on the level it began with.
Signal rds_loop(const SceneStation& station) {
    constexpr std::uint16_t pi = 0xB123;
    // The groups to repeat: those of the name, then those of the radiotext, each only if it was
    // given. At least one of the two must be there, because the fill loop below divides by the
    // size of this list. build_scene checks that before it calls.
    std::vector<RdsBlock> cycle;
    if (!station.station_name.empty()) {
        const auto name = rds_station_name(pi, station.station_name);
        cycle.insert(cycle.end(), name.begin(), name.end());
    }
    if (!station.radiotext.empty()) {
        const auto text = rds_radiotext(pi, station.radiotext, false, false);
        cycle.insert(cycle.end(), text.begin(), text.end());
    }
    // A group is 4 blocks of 26 bits, or 104 bits, and a bit lasts 288,000 / 1,187.5 = 4,608 / 19
    // samples. The 19 in the divisor is why the count of groups has to be a multiple of 19; 38
    // groups make 3,952 bits, 958,464 samples or 3.328 seconds.
    constexpr std::size_t groups = 38;
    std::vector<RdsBlock> blocks;
    // Goes round the cycle until there are 152 blocks. When the length of the cycle doesn't divide
    // 152, the last round is cut short, and the loop then starts again from the first block.
    for (std::size_t i = 0; blocks.size() < groups * 4; ++i) blocks.push_back(cycle[i % cycle.size()]);
    // Pilot, sound and stereo are set to zero because this signal is added to a station that
    // already has its own tones; otherwise those parts would be on the air twice. A lead-in would
    // be repeated at the start of every round, so it is zero as well.
    MultiplexOptions rds_only;
    rds_only.rate = 288'000.0;
    rds_only.pilot_level = 0.0f;
    rds_only.audio_level = 0.0f;
    rds_only.stereo_level = 0.0f;
    rds_only.lead_in_seconds = 0.0;
    std::vector<float> air = rds_multiplex(blocks, rds_only);
    // 26 bits a block at 1,187.5 bits a second.
    air.resize(static_cast<std::size_t>(std::llround(static_cast<double>(blocks.size()) * 26.0 * 288'000.0 / 1187.5)));
    return looped(std::move(air), 288'000.0);
}

// Reads an ook line's options; the empty text when they are fine, else why not.
std::string read_sensor_options(std::string_view rest, SceneSensor& sensor) {
    // The id is held back instead of being stored at once, since its limit depends on the kind,
    // and kind= may come later on the line. It also tells an id that was given from the default in
    // the struct.
    std::optional<unsigned> id;
    // The assignment inside the condition trims what is left and ends the loop when nothing
    // remains, so several spaces between options do no harm.
    while (!(rest = trim_white_space(rest)).empty()) {
        const std::size_t space = std::min(rest.find(' '), rest.size());
        const std::string_view token = rest.substr(0, space);
        rest.remove_prefix(space);
        const std::size_t equals = token.find('=');
        if (equals == std::string_view::npos) return "unknown option " + std::string(token);
        // The split is at the first "=", so any later one belongs to the value.
        const std::string_view key = token.substr(0, equals), value = token.substr(equals + 1);
        if (key == "kind") {
            if (value == "tower")
                sensor.layout = SensorLayout::Tower;
            else if (value == "5in1")
                sensor.layout = SensorLayout::FiveInOne;
            else if (value == "lacrosse")
                sensor.layout = SensorLayout::LaCrosse;
            else if (value == "ambient")
                sensor.layout = SensorLayout::Ambient;
            else
                return "the kind is tower, 5in1, lacrosse or ambient";
        } else if (key == "id") {
            unsigned n = 0;
            if (!read_number(value, n)) return "the id is a whole number";
            id = n;
        } else if (key == "channel") {
            sensor.channel = std::string(value);
        } else if (key == "temperature") {
            // NaN has to be stopped here, because the range test at the end compares with < and >,
            // and both are false for NaN.
            if (!read_number(value, sensor.celsius) || !std::isfinite(sensor.celsius))
                return "the temperature is a number of degrees Celsius";
        } else if (key == "humidity") {
            unsigned h = 0;
            // "none" empties the optional value. Whether that is allowed depends on the kind, so
            // it is judged after the loop; "kind=tower" may still follow.
            if (value == "none") {
                sensor.humidity.reset();
            } else if (!read_number(value, h) || h > 100) {
                return "the humidity is a percentage from 0 to 100";
            } else {
                sensor.humidity = h;
            }
        } else if (key == "wind") {
            if (!read_number(value, sensor.wind_mph) || !(sensor.wind_mph >= 0.0) || sensor.wind_mph > 120.0)
                return "the wind is 0 to 120 miles an hour";
        } else if (key == "direction") {
            if (!read_number(value, sensor.wind_direction) || !std::isfinite(sensor.wind_direction))
                return "the direction is a number of degrees";
        } else if (key == "rain") {
            // Zero is a valid amount of rain, so the lower limit is >= here, unlike the level,
            // which has to be above 0.
            if (!read_number(value, sensor.rain_inches) || !(sensor.rain_inches >= 0.0) || sensor.rain_inches > 163.83)
                return "the rain is 0 to 163.83 inches";
        } else if (key == "battery") {
            if (value != "ok" && value != "low") return "the battery is ok or low";
            sensor.battery_low = value == "low";
        } else if (key == "every") {
            if (!read_number(value, sensor.every) || !(sensor.every >= 1.0) || sensor.every > 86'400.0)
                return "every is 1 to 86400 seconds";
        } else if (key == "start") {
            if (!read_number(value, sensor.start) || !(sensor.start >= 0.0) || sensor.start > 86'400.0)
                return "the start is 0 to 86400 seconds";
        } else if (key == "level") {
            if (!read_number(value, sensor.level) || !(sensor.level > 0.0f) || sensor.level > 1.0f)
                return "the level is above 0 and at most 1";
        } else {
            return "unknown option " + std::string(token);
        }
    }
    // From here on come the checks that involve more than one option. They wait until the whole
    // line is read, so the options may be given in any order.
    const bool acurite = sensor.layout == SensorLayout::Tower || sensor.layout == SensorLayout::FiveInOne;
    // The default channel also depends on the kind: a letter for the tower and 5in1 sensors, a
    // digit for the other two. An empty "channel=" ends up with this default too. After this line
    // channel[0] can be read, which sensor_messages does.
    if (sensor.channel.empty()) sensor.channel = acurite ? "A" : "1";
    // The limits are 16383 for the tower, 4095 for the 5in1 and 255 for the rest. sensor_messages
    // narrows the id to 16 or 8 bits, so without them an id of 256 on an ambient sensor would turn
    // into 0.
    const unsigned most_id = sensor.layout == SensorLayout::Tower       ? 0x3FFF
                             : sensor.layout == SensorLayout::FiveInOne ? 0xFFF
                                                                        : 0xFF;
    if (id && *id > most_id) return "the id is at most " + std::to_string(most_id) + " for this kind";
    if (id) sensor.id = *id;
    // This tests the stored id and not the one from the line, so a default of 0 would be refused
    // as well.
    if (sensor.layout == SensorLayout::LaCrosse && sensor.id == 0) return "a La Crosse id is not 0";
    if (acurite) {
        if (sensor.channel != "A" && sensor.channel != "B" && sensor.channel != "C") return "the channel is A, B or C";
    } else {
        const std::string_view most = sensor.layout == SensorLayout::LaCrosse ? "4" : "8";
        // The channel must be a single character, and digits compare in order, so one character
        // comparison checks the range. "5" is too high for lacrosse and fine for ambient; "10"
        // fails by its length.
        if (sensor.channel.size() != 1 || sensor.channel[0] < '1' || sensor.channel[0] > most[0])
            return "the channel is 1 to " + std::string(most);
    }
    // An empty optional is not equal to 0, so "humidity=none" passes this line and is caught by
    // the next one, with the message that fits it.
    if (sensor.layout == SensorLayout::LaCrosse && sensor.humidity == 0u) return "a La Crosse humidity is 1 to 100";
    if (!sensor.humidity && sensor.layout != SensorLayout::Tower) return "only the tower sensor goes without humidity";
    if (sensor.celsius < -40.0 || sensor.celsius > 60.0) return "the temperature is -40 to 60 degrees Celsius";
    return {};
}

// Calls `option(token, key, value)` for each key=value token of a line's rest; the first reason
// it gives for a bad option ends the reading.
template <class F>
std::string read_key_values(std::string_view rest, F&& option) {
    // The loop hands out one token at a time and leaves all judgement to `option`. Key and value
    // are views into the caller's line, so a callback that wants to keep one has to copy it. An
    // option given twice is simply passed on twice.
    for (;;) {
        rest = trim_white_space(rest);
        if (rest.empty()) return {};
        const std::size_t space = std::min(rest.find(' '), rest.size());
        const std::string_view token = rest.substr(0, space);
        rest.remove_prefix(space);
        const std::size_t eq = token.find('=');
        // Without "=" the position is npos, and substr(0, npos) is the whole token. A bare "level"
        // therefore arrives as the key "level" with an empty value, and the reader refuses it with
        // the reason for a bad level.
        const std::string_view key = token.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : token.substr(eq + 1);
        std::string why = option(token, key, value);
        if (!why.empty()) return why;
    }
}

// The same for a line whose `tail_key`= option takes the rest of the line: `tail(text)` reads it
// and ends the reading. A token without "=" is an unknown option.
template <class T, class F>
std::string read_key_values(std::string_view rest, std::string_view tail_key, T&& tail, F&& option) {
    for (;;) {
        rest = trim_white_space(rest);
        if (rest.empty()) return {};
        // The "=" must follow the key directly, so with the key "info" the token "information=x"
        // is not taken for it. This is tested before the token is cut at a space, because the tail
        // may hold spaces. Options that come after the tail key are part of its text and aren't
        // read as options.
        if (rest.starts_with(tail_key) && rest.substr(tail_key.size()).starts_with('='))
            return tail(rest.substr(tail_key.size() + 1));
        const std::size_t space = std::min(rest.find(' '), rest.size());
        const std::string_view token = rest.substr(0, space);
        rest.remove_prefix(space);
        const std::size_t eq = token.find('=');
        if (eq == std::string_view::npos) return "unknown option " + std::string(token);
        std::string why = option(token, token.substr(0, eq), token.substr(eq + 1));
        if (!why.empty()) return why;
    }
}

// The limits of a keyed HF signal's options, and what is said when one is broken.
struct KeyedSignalLimits {
    // Filled in by position from braces, so the order of the fields matters: for ft8 the first
    // four values are 100, 2900, 0 and 2, meaning 100 to 2900 Hz and 0 to 2 seconds. Both ends of
    // each range are allowed.
    double lowest_tone, highest_tone, earliest, latest;
    const char* tone_why;
    const char* start_why;
    const char* message_why;
    const char* missing_why;
};

// Reads the options of a keyed HF signal (an ft8 or wspr line): tone, start and level, and its
// message, the rest of the line, which `sendable` must take; the empty text when they are fine.
template <class Signal, class Sendable>
std::string read_keyed_signal_options(std::string_view rest, Signal& signal, const KeyedSignalLimits& limits,
                                      Sendable sendable) {
    // Notes that the message was reached. read_key_values returns an empty string both when the
    // tail was read well and when the line ended without one, so its result alone can't tell the
    // two apart.
    bool message = false;
    const std::string why = read_key_values(
        rest, "message",
        [&](std::string_view text) -> std::string {
            message = true;
            signal.message = std::string(trim_white_space(text));
            // Testing the message now means a text that can't be packed costs one line and a note.
            // build_scene packs the same text again and uses the result without a test, so this
            // check must use the same packing function.
            if (!sendable(signal.message)) return limits.message_why;
            return {};
        },
        [&](std::string_view token, std::string_view key, std::string_view value) -> std::string {
            if (key == "tone") {
                // The limits differ between the two signals and come from the caller, while the
                // level below has the same range for both.
                if (!read_number(value, signal.tone_hz) || !(signal.tone_hz >= limits.lowest_tone) ||
                    signal.tone_hz > limits.highest_tone)
                    return limits.tone_why;
            } else if (key == "start") {
                if (!read_number(value, signal.start) || !(signal.start >= limits.earliest) ||
                    signal.start > limits.latest)
                    return limits.start_why;
            } else if (key == "level") {
                if (!read_number(value, signal.level) || !(signal.level > 0.0f) || signal.level > 1.0f)
                    return "the level is above 0 and at most 1";
            } else {
                return "unknown option " + std::string(token);
            }
            return {};
        });
    // A reason found on the way comes first. If there was none and the message was read, `why` is
    // empty and says that the line is fine. A line with just "tone=1500" gets through the loop
    // without a fault and ends at missing_why.
    if (!why.empty() || message) return why;
    return limits.missing_why;
}

// Reads an ft8 line's options; the empty text when they are fine, else why not.
std::string read_ft8_options(std::string_view rest, SceneFt8& signal) {
    // ft8_pack_message serves here purely as a test: its result is dropped and the text is what
    // the scene keeps.
    return read_keyed_signal_options(
        rest, signal,
        {100.0, 2'900.0, 0.0, 2.0, "the tone is 100 to 2900 Hz", "the start is 0 to 2 seconds",
         "the message can't be sent as FT8", "an ft8 line needs its message"},
        [](const std::string& m) { return ft8_pack_message(m).has_value(); });
}

// Reads a wspr line's options; the empty text when they are fine, else why not.
std::string read_wspr_options(std::string_view rest, SceneWspr& signal) {
    // Unlike an ft8 line, the start may be negative, down to -1 second, and the tone has to lie in
    // a band just 200 Hz wide.
    return read_keyed_signal_options(
        rest, signal,
        {1'400.0, 1'600.0, -1.0, 2.0, "the tone is 1400 to 1600 Hz", "the start is -1 to 2 seconds",
         "the message is not a call, a grid square and a power", "a wspr line needs its message"},
        [](const std::string& m) { return wspr_pack_message(m).has_value(); });
}

// Reads an rs41 line's options; the empty text when they are fine, else why not.
std::string read_sonde_options(std::string_view rest, SceneSonde& sonde) {
    // A reference, so the options go straight into the sonde's flight. On a bad option the flight
    // is left half filled, which does no harm as the caller then drops the whole sonde.
    Rs41Flight& f = sonde.flight;
    // Here the comparisons are joined with &&, so NaN makes the result false without the negated
    // form used in the other tests. Both heights share this range, and each has its own message.
    const auto metres = [](std::string_view value, double& out) {
        return read_number(value, out) && out >= -500.0 && out <= 40'000.0;
    };
    return read_key_values(rest,
                           [&](std::string_view token, std::string_view key, std::string_view value) -> std::string {
                               if (key == "serial") {
                                   // Compares with character ranges and not with isalnum, so the
                                   // locale plays no part and small letters are refused.
                                   if (value.size() != 8 || !std::all_of(value.begin(), value.end(), [](char c) {
                                           return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                                       }))
                                       return "the serial is eight capital letters or digits";
                                   f.serial = std::string(value);
                               } else if (key == "height") {
                                   if (!metres(value, f.start_height)) return "the height is -500 to 40000 metres";
                               } else if (key == "burst") {
                                   if (!metres(value, f.burst_height)) return "the burst is -500 to 40000 metres";
                               } else if (key == "climb") {
                                   if (!read_number(value, f.climb) || !(f.climb > 0.0) || f.climb > 100.0)
                                       return "the climb is above 0 and at most 100 m/s";
                               } else if (key == "fall") {
                                   if (!read_number(value, f.fall) || !(f.fall > 0.0) || f.fall > 200.0)
                                       return "the fall is above 0 and at most 200 m/s";
                               } else if (key == "lat") {
                                   // The absolute value covers both signs with one comparison, and
                                   // the negation around it refuses NaN.
                                   if (!read_number(value, f.latitude) || !(std::abs(f.latitude) <= 89.0))
                                       return "lat is -89 to 89 degrees";
                               } else if (key == "lon") {
                                   if (!read_number(value, f.longitude) || !(std::abs(f.longitude) <= 180.0))
                                       return "lon is -180 to 180 degrees";
                               } else if (key == "level") {
                                   if (!read_number(value, sonde.level) || !(sonde.level > 0.0f) || sonde.level > 1.0f)
                                       return "the level is above 0 and at most 1";
                               } else {
                                   return "unknown option " + std::string(token);
                               }
                               return {};
                           });
}

// Reads an aprs line's options; the empty text when they are fine, else why not.
std::string read_aprs_options(std::string_view rest, SceneAprs& station) {
    // Set when info= is met, even if its text is empty. The line needs the option to be there, not
    // to say something.
    bool information = false;
    const std::string why = read_key_values(
        rest, "info",
        [&](std::string_view text) -> std::string {
            information = true;
            station.information = std::string(trim_white_space(text));
            return {};
        },
        [&](std::string_view token, std::string_view key, std::string_view value) -> std::string {
            if (key == "source") {
                // Without a dash the position is npos, so the call is the whole value and the SSID
                // stays 0. "AB1CD-7" gives the call "AB1CD" and the SSID 7, while "AB1CD-" is
                // refused, since an empty text is no number.
                const std::size_t dash = value.find('-');
                const std::string_view call = value.substr(0, dash);
                std::uint64_t ssid = 0;
                if (call.empty() || call.size() > 6 ||
                    (dash != std::string_view::npos && (!read_number(value.substr(dash + 1), ssid) || ssid > 15)))
                    return "the source is a call sign of up to six characters, -SSID 0 to 15";
                station.source = std::string(call);
                station.ssid = static_cast<unsigned>(ssid);
            } else if (key == "every") {
                // 0 is let through as a value of its own and not as a very short period; anything
                // between 0 and 2 is refused.
                if (!read_number(value, station.every) || !(station.every == 0.0 || station.every >= 2.0) ||
                    station.every > 3'600.0)
                    return "every is 0 or 2 to 3600 seconds";
            } else if (key == "start") {
                if (!read_number(value, station.start) || !(station.start >= 0.0) || station.start > 3'600.0)
                    return "the start is 0 to 3600 seconds";
            } else if (key == "level") {
                if (!read_number(value, station.level) || !(station.level > 0.0f) || station.level > 1.0f)
                    return "the level is above 0 and at most 1";
            } else {
                return "unknown option " + std::string(token);
            }
            return {};
        });
    if (!why.empty() || information) return why;
    return "an aprs line needs its info";
}

// Reads an sstv line's options; the empty text when they are fine, else why not.
std::string read_sstv_options(std::string_view rest, SceneSstv& signal) {
    // Works only because read_frequency_line stores the frequency before it calls this reader.
    // Comparing doubles for equality is exact here, since the value came from a whole number that
    // a double holds without rounding.
    if (signal.hz != 437'550'000.0 && signal.hz != 145'800'000.0) return "the frequency is 437550000 or 145800000";
    return read_key_values(
        rest, [&](std::string_view token, std::string_view key, std::string_view value) -> std::string {
            if (key == "mode") {
                if (value == "robot36") {
                    signal.mode = SstvMode::Robot36;
                } else if (value == "pd120") {
                    signal.mode = SstvMode::Pd120;
                } else if (value == "pd180") {
                    signal.mode = SstvMode::Pd180;
                } else {
                    return "the mode is robot36, pd120 or pd180";
                }
            } else if (key == "start") {
                if (!read_number(value, signal.start) || !(signal.start >= 0.0) || signal.start > 3'600.0)
                    return "the start is 0 to 3600 seconds";
            } else if (key == "every") {
                // Three cases in one test: below 0 or NaN, above a day, and the gap between 0 and
                // 200. So 0 and 200 pass, and 199 doesn't.
                if (!read_number(value, signal.every) || !(signal.every >= 0.0) || signal.every > 86'400.0 ||
                    (signal.every > 0.0 && signal.every < 200.0))
                    return "every is 0, or 200 to 86400 seconds";
            } else if (key == "level") {
                if (!read_number(value, signal.level) || !(signal.level > 0.0f) || signal.level > 1.0f)
                    return "the level is above 0 and at most 1";
            } else if (key == "doppler") {
                const std::size_t comma = value.find(',');
                // Both halves are read into a local place first, so the signal gets its doppler
                // location only when latitude and longitude are both good. Having a value there is
                // what later makes build_scene load the orbit.
                HomeLocation place{0.0, 0.0};
                if (comma == std::string_view::npos || !read_number(value.substr(0, comma), place.latitude) ||
                    !read_number(value.substr(comma + 1), place.longitude) || !(std::fabs(place.latitude) <= 90.0) ||
                    !(std::fabs(place.longitude) <= 180.0))
                    return "doppler is a latitude and a longitude in degrees, with a comma between";
                signal.doppler = place;
            } else {
                return "unknown option " + std::string(token);
            }
            return {};
        });
}

// Gives the messages that one sensor sends: two for the 5in1, one for the other kinds a scene line
// can name. It takes channel[0] and narrows the id without looking, and so relies on the checks at
// the end of read_sensor_options.
std::vector<std::vector<std::uint8_t>> sensor_messages(const SceneSensor& s) {
    switch (s.layout) {
        case SensorLayout::Tower:
            return {tower_message({.id = static_cast<std::uint16_t>(s.id),
                                   .channel = s.channel[0],
                                   .battery_low = s.battery_low,
                                   .celsius = s.celsius,
                                   .humidity = s.humidity})};
        case SensorLayout::FiveInOne: {
            // One set of fields serves both messages, and wind_and_rain tells five_in_one_message
            // which of the two to make.
            FiveInOneFields f{.id = static_cast<std::uint16_t>(s.id),
                              .channel = s.channel[0],
                              .battery_low = s.battery_low,
                              .wind_mph = s.wind_mph,
                              .wind_and_rain = true,
                              .wind_direction = s.wind_direction,
                              .rain_inches = s.rain_inches,
                              .celsius = s.celsius,
                              .humidity = s.humidity.value_or(0)};
            // This message has to be made before the flag is changed on the next line, or both
            // messages would be of the same sort.
            auto rain = five_in_one_message(f);
            f.wind_and_rain = false;
            return {std::move(rain), five_in_one_message(f)};
        }
        case SensorLayout::LaCrosse:
            // The channel is a digit as text, and taking '0' from it gives its number: '3' becomes
            // 3. The fallback humidity is 1 and not 0 because a lacrosse line refuses 0; a line
            // that passed the reader has a humidity, so the fallback isn't reached from there.
            return {lacrosse_message({.id = static_cast<std::uint8_t>(s.id),
                                      .channel = static_cast<unsigned>(s.channel[0] - '0'),
                                      .battery_low = s.battery_low,
                                      .celsius = s.celsius,
                                      .humidity = s.humidity.value_or(1)})};
        case SensorLayout::Ambient:
            return {ambient_message({.id = static_cast<std::uint8_t>(s.id),
                                     .channel = static_cast<unsigned>(s.channel[0] - '0'),
                                     .battery_low = s.battery_low,
                                     .celsius = s.celsius,
                                     .humidity = s.humidity.value_or(0)})};
        case SensorLayout::Ev1527:
            break;  // a remote is no sensor of a scene
    }
    // Reached for a layout that a scene line can't name. The empty list means that there is
    // nothing to send.
    return {};
}

// Reads a same line's options; the empty text when they are fine, else why not.
std::string read_same_options(std::string_view rest, SceneSameStation& station) {
    // The token ends at the next space, so a header has to be written without spaces. Everything
    // after the first "=" goes to the value.
    while (!(rest = trim_white_space(rest)).empty()) {
        const std::size_t space = std::min(rest.find(' '), rest.size());
        const std::string_view token = rest.substr(0, space);
        rest = rest.substr(space);
        const std::size_t equals = token.find('=');
        if (equals == std::string_view::npos) return "unknown option " + std::string(token);
        const std::string_view key = token.substr(0, equals);
        const std::string_view value = token.substr(equals + 1);
        if (key == "header") {
            // Both tests have to pass: the text must begin with "ZCZC-" and must parse as a
            // header. What is stored is the text itself, not the parsed form, and same_station
            // later gets that text.
            if (!value.starts_with("ZCZC-") || !parse_same_header(value)) return "the header is a whole SAME header";
            station.header = std::string(value);
        } else if (key == "every") {
            if (!read_number(value, station.every) || station.every < 0.0) return "every is a number of seconds";
        } else if (key == "start") {
            if (!read_number(value, station.start) || station.start < 0.0) return "start is a number of seconds";
        } else if (key == "tone") {
            if (!read_number(value, station.tone) || station.tone < 0.0 || station.tone > 30.0)
                return "tone is 0 to 30 seconds";
        } else if (key == "level") {
            if (!read_number(value, station.level) || station.level <= 0.0f || station.level > 1.0f)
                return "the level is above 0 and at most 1";
        } else {
            return "unknown option " + std::string(token);
        }
    }
    // The header is the one option without which the line means nothing. It can't be stored empty,
    // so an empty string here shows that it was not given.
    if (station.header.empty()) return "a same line needs a header";
    // A sending lasts about ten seconds: the next can't begin before it is over.
    if (station.every > 0.0 && station.every < 15.0) return "every is 0 or at least 15 seconds";
    return {};
}

// A number in decimal or with 0x in hexadecimal.
template <class T>
bool read_code(std::string_view text, T& out) {
    // from_chars doesn't know the 0x prefix, even in base 16: it would read the 0 and stop at the
    // x. So the prefix is taken off first. Without a prefix the digits are decimal, which makes
    // "10" ten and "0x10" sixteen.
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        // A bare "0x" has no digits and is no number.
        if (text.empty()) return false;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, out, 16);
        return ec == std::errc() && ptr == end;
    }
    return read_number(text, out);
}

// The comma-separated fields of an option's value.
std::vector<std::string_view> fields(std::string_view value) {
    // There is always at least one field: an empty value gives one empty field, and "1,,3" gives
    // three with an empty one in the middle. Empty fields are kept so that the count stays true
    // and read_number can refuse them. The fields are views into the value.
    std::vector<std::string_view> out;
    for (;;) {
        const std::size_t comma = value.find(',');
        out.push_back(value.substr(0, comma));
        if (comma == std::string_view::npos) return out;
        value.remove_prefix(comma + 1);
    }
}

// Reads a p25 line's options; the empty text when they are fine, else why not.
std::string read_p25_options(std::string_view rest, SceneControlChannel& c) {
    return read_key_values(rest,
                           [&](std::string_view token, std::string_view key, std::string_view value) -> std::string {
                               // Split for every option, also for those that take one plain
                               // number. That is harmless, and there is at least one field, but
                               // f[1] and beyond may be read only after the size has been tested.
                               const auto f = fields(value);
                               if (key == "nac") {
                                   std::uint16_t nac = 0;
                                   // The prefix is added so that the digits are read as
                                   // hexadecimal: "293" becomes 0x293, or 659. A value that brings
                                   // its own prefix fails, because the second x is no digit.
                                   if (value.size() > 3 || !read_code("0x" + std::string(value), nac))
                                       return "the nac is three hexadecimal digits";
                                   c.channel.nac = nac;
                               } else if (key == "level") {
                                   if (!read_number(value, c.level) || !(c.level > 0.0f) || c.level > 1.0f)
                                       return "the level is above 0 and at most 1";
                               } else if (key == "id") {
                                   // A fresh spec for each id= option, so a failed one adds
                                   // nothing to the list.
                                   P25IdentifierSpec id;
                                   unsigned number = 0;
                                   std::uint32_t base = 0;
                                   std::int64_t offset = 0;
                                   // The order of the tests counts: the size comes first and keeps
                                   // the field accesses within bounds. The base must be a multiple
                                   // of 5 Hz and the spacing one of 125 Hz, at most 1,023 steps,
                                   // which is 127,875 Hz. "1,851006250,12500" passes, with an
                                   // offset of 0. The offset is read as a signed number and may be
                                   // negative.
                                   if ((f.size() != 3 && f.size() != 4) || !read_number(f[0], number) || number > 15 ||
                                       !read_number(f[1], base) || base % 5 != 0 || !read_number(f[2], id.spacing_hz) ||
                                       id.spacing_hz == 0 || id.spacing_hz % 125 != 0 || id.spacing_hz > 127'875 ||
                                       (f.size() == 4 && !read_number(f[3], offset)))
                                       return "an id is identifier,base,spacing[,offset] in Hz";
                                   id.identifier = static_cast<std::uint8_t>(number);
                                   id.base_hz = base;
                                   id.offset_hz = offset;
                                   // An id= is added to the list, so a line can hold several,
                                   // while a second nac= or level= replaces the first.
                                   c.channel.identifiers.push_back(id);
                               } else if (key == "grant") {
                                   P25GrantSpec g;
                                   // The radio number must fit in 24 bits, at most 16,777,215. The
                                   // channel may be decimal or hexadecimal. A fourth field has to
                                   // be exactly "encrypted"; any other word there makes the grant
                                   // bad and isn't ignored.
                                   if ((f.size() != 3 && f.size() != 4) || !read_number(f[0], g.talkgroup) ||
                                       !read_number(f[1], g.source) || g.source > 0xFFFFFF ||
                                       !read_code(f[2], g.channel) || (f.size() == 4 && f[3] != "encrypted"))
                                       return "a grant is talkgroup,radio,channel[,encrypted]";
                                   g.encrypted = f.size() == 4;
                                   c.channel.grants.push_back(g);
                               } else if (key == "idevery") {
                                   // A reference, so the number goes straight into the channel. 0
                                   // is refused here, while control_channel_air takes 0 to mean
                                   // that identifiers go out in every round.
                                   double& every = c.identifier_every;
                                   if (!read_number(value, every) || !(every > 0.0) || every > 60.0)
                                       return "idevery is above 0 and at most 60 seconds";
                               } else if (key == "update") {
                                   P25GrantSpec g;
                                   // An update shares the list with the grants and is told apart
                                   // by this flag, so both go out in the order the line gives
                                   // them. It has no radio number and no encrypted field.
                                   g.update = true;
                                   if (f.size() != 2 || !read_number(f[0], g.talkgroup) || !read_code(f[1], g.channel))
                                       return "an update is talkgroup,channel";
                                   c.channel.grants.push_back(g);
                               } else {
                                   return "unknown option " + std::string(token);
                               }
                               return {};
                           });
}

// Reads a p25voice line's options; the empty text when they are fine, else why not.
std::string read_voice_options(std::string_view rest, SceneVoiceChannel& c) {
    return read_key_values(rest,
                           [&](std::string_view token, std::string_view key, std::string_view value) -> std::string {
                               if (key == "nac") {
                                   std::uint16_t nac = 0;
                                   if (value.size() > 3 || !read_code("0x" + std::string(value), nac))
                                       return "the nac is three hexadecimal digits";
                                   c.nac = nac;
                               } else if (key == "level") {
                                   if (!read_number(value, c.level) || !(c.level > 0.0f) || c.level > 1.0f)
                                       return "the level is above 0 and at most 1";
                               } else if (key == "pitch") {
                                   if (!read_number(value, c.pitch_hz) || !(c.pitch_hz >= 77.0) || c.pitch_hz > 405.0)
                                       return "the pitch is 77 to 405 Hz";
                               } else if (key == "seconds") {
                                   // The length is in seconds here; build_scene rounds it to whole
                                   // voice units, so the call on the air may be slightly longer or
                                   // shorter.
                                   if (!read_number(value, c.seconds) || !(c.seconds > 0.0) || c.seconds > 600.0)
                                       return "the call lasts above 0 and at most 600 seconds";
                               } else if (key == "start") {
                                   if (!read_number(value, c.start) || !(c.start >= 0.0) || c.start > 86'400.0)
                                       return "the start is 0 to 86400 seconds";
                               } else if (key == "alg") {
                                   // Read into 16 bits and narrowed only after the test, so 256 is
                                   // refused and doesn't wrap round to 0.
                                   std::uint16_t alg = 0;
                                   if (!read_code(value, alg) || alg > 0xFF)
                                       return "the algorithm is a number up to 255";
                                   c.algorithm = static_cast<std::uint8_t>(alg);
                               } else if (key == "key") {
                                   // No range is written out here: from_chars fails when the
                                   // number doesn't fit the type of key_id, and that sets the
                                   // limit.
                                   if (!read_code(value, c.key_id)) return "the key is a number up to 65535";
                               } else {
                                   return "unknown option " + std::string(token);
                               }
                               return {};
                           });
}

// Reads a modes or uat line's options; the empty text when they are fine, else why not.
std::string read_plane_options(std::string_view rest, FlyingPlane& plane) {
    // Latitude 0 and longitude 0 are real places, so the values can't show whether they were
    // given. These two flags do.
    bool latitude = false, longitude = false;
    std::string why =
        read_key_values(rest, [&](std::string_view token, std::string_view key, std::string_view value) -> std::string {
            if (key == "lat") {
                if (!read_number(value, plane.latitude) || !(plane.latitude >= -85.0) || plane.latitude > 85.0)
                    return "the latitude is -85 to 85 degrees";
                latitude = true;
            } else if (key == "lon") {
                if (!read_number(value, plane.longitude) || !(plane.longitude >= -180.0) || plane.longitude > 180.0)
                    return "the longitude is -180 to 180 degrees";
                longitude = true;
            } else if (key == "alt") {
                if (!read_number(value, plane.altitude_feet) || plane.altitude_feet < -1'000 ||
                    plane.altitude_feet > 50'000)
                    return "the altitude is -1000 to 50000 feet";
            } else if (key == "call") {
                if (value.empty() || value.size() > 8 || !std::all_of(value.begin(), value.end(), [](char c) {
                        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                    }))
                    return "a call sign is up to eight of A-Z and 0-9";
                plane.call_sign = std::string(value);
            } else if (key == "speed") {
                if (!read_number(value, plane.knots) || !(plane.knots >= 0.0) || plane.knots > 1'000.0)
                    return "the speed is 0 to 1000 knots";
            } else if (key == "heading") {
                // 360 itself is refused, so each direction has one way to be written, and north is
                // 0.
                if (!read_number(value, plane.heading) || !(plane.heading >= 0.0) || plane.heading >= 360.0)
                    return "the heading is 0 to 359.9 degrees";
            } else if (key == "climb") {
                if (!read_number(value, plane.climb_feet_a_minute) || std::abs(plane.climb_feet_a_minute) > 30'000)
                    return "the climb is -30000 to 30000 feet a minute";
            } else if (key == "every") {
                if (!read_number(value, plane.every) || !(plane.every >= 0.05) || plane.every > 60.0)
                    return "every is 0.05 to 60 seconds";
            } else if (key == "level") {
                if (!read_number(value, plane.level) || !(plane.level > 0.0f) || plane.level > 1.0f)
                    return "the level is above 0 and at most 1";
            } else {
                return "unknown option " + std::string(token);
            }
            return {};
        });
    // The missing position is reported only if nothing else was wrong, so the first fault on the
    // line is the one that the note names.
    if (why.empty() && !(latitude && longitude)) why = "a plane needs lat and lon";
    return why;
}

// Reads an acars line's options, text= taking the rest of the line; the empty text when they are
// fine, else why not.
std::string read_acars_options(std::string_view rest, SceneAcars& acars) {
    return read_key_values(
        rest, "text",
        [&](std::string_view text) -> std::string {
            // Kept as it stands, without a trim, so a space right after "text=" is part of the
            // message. Spaces at the end are gone already, as the whole line was trimmed before.
            acars.text = std::string(text);
            return {};
        },
        [&](std::string_view token, std::string_view key, std::string_view value) -> std::string {
            if (key == "every") {
                if (!read_number(value, acars.every) || !(acars.every >= 3.0) || acars.every > 3600.0)
                    return "every is 3 to 3600 seconds";
            } else if (key == "start") {
                if (!read_number(value, acars.start) || !(acars.start >= 0.0) || acars.start > 3600.0)
                    return "the start is 0 to 3600 seconds";
            } else if (key == "level") {
                if (!read_number(value, acars.level) || !(acars.level > 0.0f) || acars.level > 1.0f)
                    return "the level is above 0 and at most 1";
            } else if (key == "tail") {
                if (value.size() > 7) return "a tail number has at most 7 characters";
                // Filled up on the left with dots to 7 characters: "AB123" becomes "..AB123". The
                // length test above must come first, since 7 minus a larger unsigned size would
                // wrap to a huge count.
                acars.tail = std::string(7 - value.size(), '.') + std::string(value);
            } else if (key == "flight") {
                if (value.size() > 6) return "a flight has at most 6 characters";
                // A flight is filled up on the right and with spaces, to 6 characters: "XY12" gets
                // two spaces after it.
                acars.flight = std::string(value) + std::string(6 - value.size(), ' ');
            } else if (key == "label") {
                if (value.size() != 2) return "a label has 2 characters";
                acars.label = std::string(value);
            } else {
                return "unknown option " + std::string(token);
            }
            return {};
        });
}

// The line's bursts for the first hour.
std::vector<AcarsBurst> acars_bursts(const SceneAcars& line) {
    // All bursts are worked out ahead of time, so the length of the list follows from the period:
    // the shortest one, 3 seconds, gives 1,200 bursts. A start of 3600 gives none.
    std::vector<AcarsBurst> bursts;
    // The time is worked out from k each time and not added up, so rounding errors don't grow over
    // the hour. The period must be above 0 or the loop would not end; read_acars_options asks for
    // at least 3.
    for (int k = 0; line.start + k * line.every < 3600.0; ++k) {
        AcarsFields f;
        f.address = line.tail;
        f.label = line.label;
        f.flight = line.flight;
        f.text = line.text;
        // The remainder keeps the number at two digits, from M10A to M99A and then M10A again, and
        // the block id below goes from '1' to '9'. For k = 95 they are M15A and '6'.
        f.message_number = "M" + std::to_string(10 + k % 90) + "A";
        f.block_id = static_cast<char>('1' + k % 9);
        AcarsBurst b;
        b.channel_hz = static_cast<std::uint32_t>(line.hz);
        b.start_s = line.start + k * line.every;
        b.bits = acars_burst_bits(acars_block(f));
        bursts.push_back(std::move(b));
    }
    return bursts;
}

// A line of something heard on a frequency: the frequency in Hz (100 kHz up to `highest`), then
// the options `read` reads into the item. False, with the line's note given, when it can't be read.
template <class Item, class ReadOptions>
bool read_frequency_line(std::string_view value, std::string_view options, std::uint64_t highest,
                         std::string_view bad_frequency, Item& item, double Item::*hz, ReadOptions read,
                         const std::function<void(std::string_view)>& note) {
    // Read as a whole number, so "145.8" and "1e8" are refused. The one test covers both bad
    // digits and a frequency out of range, with the text that the caller chose for it.
    std::uint64_t n = 0;
    if (!read_number(value, n) || n < 100'000 || n > highest) {
        note(bad_frequency);
        return false;
    }
    // Goes through a pointer to a member because the items name this field differently: ft8 and
    // wspr items have dial_hz, the others hz. It must be set before `read` runs, as
    // read_sstv_options checks the frequency.
    item.*hz = static_cast<double>(n);
    const std::string why = read(options, item);
    // Exactly one note is given for a line that fails, so the caller just drops the item on false
    // and must not add a note for the same failure.
    if (!why.empty()) {
        note(why);
        return false;
    }
    return true;
}

// The symbols the control channel repeats: one round, or with rare identifier updates the rounds
// of one stretch, only its last one carrying them.
std::vector<std::uint8_t> control_channel_air(const SceneControlChannel& c) {
    // An exact comparison with 0 is right here, since 0 stands for "not given" and isn't the
    // result of a calculation. The identifiers are then part of the one round that repeats.
    if (c.identifier_every == 0.0) return control_channel_symbols(c.channel);
    const std::vector<std::uint8_t> with = control_channel_symbols(c.channel);
    // A copy, because the identifiers are taken out of it and the caller's channel must keep them.
    P25ControlChannel bare = c.channel;
    bare.identifiers.clear();
    const std::vector<std::uint8_t> without = control_channel_symbols(bare);
    std::vector<std::uint8_t> symbols;
    // Adds bare rounds as long as the full round would still end before the wanted time. With a
    // full round of 400 symbols, a bare one of 200 and a target of 1,000, it adds three bare
    // rounds, and the full one ends at exactly 1,000. When the sizes don't fit, the stretch runs
    // over by less than one bare round. If the full round alone is long enough, no bare one is
    // added.
    while (static_cast<double>(symbols.size() + with.size()) < c.identifier_every * p25_symbol_rate)
        symbols.insert(symbols.end(), without.begin(), without.end());
    // The full round comes last, so a receiver that starts with the stretch hears the identifiers
    // near its end and then once in each repeat.
    symbols.insert(symbols.end(), with.begin(), with.end());
    return symbols;
}

}  // namespace

// Reading never fails as a whole: the result holds what could be read, with a note for each line
// that could not. Items keep the order of their lines within their own list, and a failed line
// leaves the scene unchanged.
ParsedSceneFile parse_scene_file(std::string_view text) {
    ParsedSceneFile parsed;
    std::size_t number = 0;
    for (const std::string& raw : split_lines(text)) {
        // Counted before blank lines and comments are passed over, so the number in a note matches
        // the line in the text. The first line is 1.
        ++number;
        const std::string_view line = trim_white_space(raw);
        // A "#" counts as a comment only as the first character of a line; further on it is part
        // of the options.
        if (line.empty() || line.starts_with('#')) continue;
        const std::size_t space = std::min(line.find(' '), line.size());
        const std::string_view word = line.substr(0, space);
        std::string_view rest = trim_white_space(line.substr(space));
        // Splits the line in three. For "nfm 162550000 tone=1000" the word is "nfm", the value
        // "162550000" and the options " tone=1000". The space before the options is harmless,
        // since the readers trim first. All three are views into `raw`, so they are good for this
        // pass of the loop only.
        const std::size_t value_end = std::min(rest.find(' '), rest.size());
        const std::string_view value = rest.substr(0, value_end);
        // Holds references to this pass's number and line, so it must not be kept beyond it.
        // read_frequency_line is given this to report its own failures.
        const auto note = [&](std::string_view why) { parsed.notes.push_back(line_note(number, why, line)); };
        constexpr std::uint64_t top_hz = 2'000'000'000;
        constexpr std::string_view bad_hz = "the frequency is a number of Hz";
        if (word == "sticks") {
            int sticks = 0;
            // The last test refuses anything after the count, such as "sticks 2 3". A later sticks
            // line replaces an earlier one, because this is a single setting and not a list.
            if (!read_number(value, sticks) || sticks < 0 || sticks > 8 || value_end != rest.size()) {
                parsed.notes.push_back(line_note(number, "sticks takes a count from 0 to 8", line));
                continue;
            }
            parsed.scene.sticks = sticks;
        } else if (word == "noise") {
            float noise = 0.0f;
            if (!read_number(value, noise) || noise < 0.0f || noise > 1.0f || value_end != rest.size()) {
                parsed.notes.push_back(line_note(number, "noise takes a level from 0 to 1", line));
                continue;
            }
            parsed.scene.noise = noise;
        } else if (word == "wfm" || word == "nfm" || word == "am") {
            SceneStation station;
            station.kind = word == "wfm"   ? SceneStation::Kind::Wfm
                           : word == "nfm" ? SceneStation::Kind::Nfm
                                           : SceneStation::Kind::Am;
            std::uint64_t hz = 0;
            if (!read_number(value, hz) || hz < 100'000 || hz > 2'000'000'000) {
                parsed.notes.push_back(line_note(number, "the frequency is a number of Hz", line));
                continue;
            }
            station.hz = static_cast<double>(hz);
            const std::string why = read_options(rest.substr(value_end), station);
            if (!why.empty()) {
                parsed.notes.push_back(line_note(number, why, line));
                continue;
            }
            // These checks need both the kind and the options. read_options doesn't look at the
            // kind and takes page=, ps= and rt= for all three, so a misplaced option is caught
            // here, before the station joins the scene.
            if (station.kind != SceneStation::Kind::Nfm && station.page_a > 0.0) {
                parsed.notes.push_back(line_note(number, "only narrow FM carries a page", line));
                continue;
            }
            if (station.kind != SceneStation::Kind::Wfm &&
                (!station.station_name.empty() || !station.radiotext.empty())) {
                parsed.notes.push_back(line_note(number, "only wide FM carries RDS", line));
                continue;
            }
            parsed.scene.stations.push_back(std::move(station));
        } else if (word == "p25") {
            SceneControlChannel channel;
            // On false the note has already been written, so there is no else branch. The other
            // kinds that go through this helper work the same way.
            if (read_frequency_line(value, rest.substr(value_end), top_hz, bad_hz, channel, &SceneControlChannel::hz,
                                    read_p25_options, note))
                parsed.scene.control_channels.push_back(std::move(channel));
        } else if (word == "p25voice") {
            SceneVoiceChannel channel;
            if (read_frequency_line(value, rest.substr(value_end), top_hz, bad_hz, channel, &SceneVoiceChannel::hz,
                                    read_voice_options, note))
                parsed.scene.voice_channels.push_back(channel);
        } else if (word == "ook") {
            SceneSensor sensor;
            std::uint64_t hz = 0;
            if (!read_number(value, hz) || hz < 100'000 || hz > 2'000'000'000) {
                parsed.notes.push_back(line_note(number, "the frequency is a number of Hz", line));
                continue;
            }
            sensor.hz = static_cast<double>(hz);
            const std::string why = read_sensor_options(rest.substr(value_end), sensor);
            if (!why.empty()) {
                parsed.notes.push_back(line_note(number, why, line));
                continue;
            }
            parsed.scene.sensors.push_back(std::move(sensor));
        } else if (word == "modes" || word == "uat") {
            FlyingPlane plane;
            // Both words share the reader and the list; this flag is all that tells a uat plane
            // from a modes one.
            plane.on_978 = word == "uat";
            // The length is tested on its own because read_code would also take fewer digits. With
            // the prefix put in front, "00A1B2" is read as hexadecimal, leading zeros included.
            if (value.size() != 6 || !read_code("0x" + std::string(value), plane.address)) {
                parsed.notes.push_back(line_note(number, "the address is six hexadecimal digits", line));
                continue;
            }
            const std::string why = read_plane_options(rest.substr(value_end), plane);
            if (!why.empty()) {
                parsed.notes.push_back(line_note(number, why, line));
                continue;
            }
            parsed.scene.planes.push_back(std::move(plane));
        } else if (word == "acars") {
            SceneAcars acars;
            std::uint64_t hz = 0;
            // The frequency must equal a channel in the list to the Hz, which makes a separate
            // range test needless.
            if (!read_number(value, hz) ||
                std::find(ACARS_CHANNELS_HZ.begin(), ACARS_CHANNELS_HZ.end(), hz) == ACARS_CHANNELS_HZ.end()) {
                parsed.notes.push_back(line_note(number, "the frequency is one of the six ACARS channels", line));
                continue;
            }
            acars.hz = static_cast<double>(hz);
            const std::string why = read_acars_options(rest.substr(value_end), acars);
            if (!why.empty()) {
                parsed.notes.push_back(line_note(number, why, line));
                continue;
            }
            parsed.scene.acars.push_back(std::move(acars));
        } else if (word == "ft8") {
            SceneFt8 signal;
            // Here the number is the dial frequency, and the tone from the options is kept apart
            // from it. The limit is 30 MHz instead of the 2 GHz used for most other kinds.
            if (read_frequency_line(value, rest.substr(value_end), 30'000'000,
                                    "the dial is a number of Hz up to 30 MHz", signal, &SceneFt8::dial_hz,
                                    read_ft8_options, note))
                parsed.scene.ft8.push_back(std::move(signal));
        } else if (word == "sstv") {
            SceneSstv signal;
            if (read_frequency_line(value, rest.substr(value_end), top_hz, bad_hz, signal, &SceneSstv::hz,
                                    read_sstv_options, note))
                parsed.scene.sstv.push_back(std::move(signal));
        } else if (word == "wspr") {
            SceneWspr signal;
            if (read_frequency_line(value, rest.substr(value_end), 30'000'000,
                                    "the dial is a number of Hz up to 30 MHz", signal, &SceneWspr::dial_hz,
                                    read_wspr_options, note))
                parsed.scene.wspr.push_back(std::move(signal));
        } else if (word == "same") {
            SceneSameStation station;
            std::uint64_t hz = 0;
            if (!read_number(value, hz) || hz < 100'000 || hz > 2'000'000'000) {
                parsed.notes.push_back(line_note(number, "the frequency is a number of Hz", line));
                continue;
            }
            station.hz = static_cast<double>(hz);
            const std::string why = read_same_options(rest.substr(value_end), station);
            if (!why.empty()) {
                parsed.notes.push_back(line_note(number, why, line));
                continue;
            }
            parsed.scene.same_stations.push_back(std::move(station));
        } else if (word == "rs41") {
            SceneSonde sonde;
            if (read_frequency_line(value, rest.substr(value_end), 406'000'000, "the frequency is 400 to 406 MHz in Hz",
                                    sonde, &SceneSonde::hz, read_sonde_options, note)) {
                // The helper takes an upper limit but has its own fixed lower one of 100 kHz, so
                // the 400 MHz end is tested here. This runs only after the helper returned true
                // and so had no note to give; a line still gets one note at most.
                if (sonde.hz < 400'000'000.0)
                    note("the frequency is 400 to 406 MHz in Hz");
                else
                    parsed.scene.sondes.push_back(std::move(sonde));
            }
        } else if (word == "aprs") {
            SceneAprs station;
            if (read_frequency_line(value, rest.substr(value_end), 2'000'000'000, "the frequency is a number of Hz",
                                    station, &SceneAprs::hz, read_aprs_options, note))
                parsed.scene.aprs.push_back(std::move(station));
        } else {
            // Words are compared exactly, so "NFM" in capitals ends up here too.
            parsed.notes.push_back(line_note(number, "unknown word", line));
        }
    }
    return parsed;
}

// Makes a new scene on each call and leaves the file's data as it was. Values are used as they
// stand, so a SceneFile that was filled in by other means than parse_scene_file has to keep to the
// same ranges.
std::shared_ptr<Scene> build_scene(const SceneFile& file) {
    auto scene = std::make_shared<Scene>();
    for (const SceneStation& s : file.stations) {
        switch (s.kind) {
            case SceneStation::Kind::Wfm: {
                auto station = wide_fm_stereo(s.hz, s.level, tone(s.tone_hz, 0.4f), tone(s.tone_hz, 0.4f));
                // This test is also what rds_loop needs: with neither a name nor a text it would
                // have no blocks to repeat.
                if (!s.station_name.empty() || !s.radiotext.empty()) station->add_component(rds_loop(s));
                scene->add(station, s.hz);
                break;
            }
            case SceneStation::Kind::Nfm:
                // page_a above 0 means that a page was asked for; the station's own tone is then
                // not used.
                if (s.page_a > 0.0) {
                    scene->add(std::make_shared<FmEmitter>(s.hz, s.level, 3'000.0, page_signal(s.page_a, s.page_b)),
                               s.hz);
                } else {
                    scene->add(narrow_fm_tone(s.hz, s.level, s.tone_hz), s.hz);
                }
                break;
            case SceneStation::Kind::Am:
                scene->add(std::make_shared<AmEmitter>(s.hz, s.level, tone(s.tone_hz)), s.hz);
                break;
        }
    }
    // Counts on through the sensors and then the planes, so each gets its own seed and the same
    // file gives the same seeds every time. With two sensors the first plane gets 3, so adding a
    // sensor shifts the seeds of all planes.
    std::uint32_t seed = 1;
    for (const SceneSensor& s : file.sensors) {
        SensorStation station{.layout = s.layout,
                              .messages = sensor_messages(s),
                              .every = s.every,
                              .first = s.start,
                              .amplitude = s.level,
                              .jitter_us = 20.0,
                              .seed = seed++};
        scene->add(std::make_shared<SensorEmitter>(s.hz, std::move(station)), s.hz);
    }
    for (const SceneSameStation& s : file.same_stations)
        scene->add(same_station(s.hz, s.header, s.start, s.every, s.level, s.tone));
    for (const SceneAprs& a : file.aprs) {
        Ax25Fields fields;
        fields.source = {a.source, a.ssid, false};
        fields.information = a.information;
        scene->add(narrow_fm_sound(a.hz, a.level, aprs_packet_sound(fields), a.start, a.every), a.hz);
    }
    for (const SceneControlChannel& c : file.control_channels) {
        // control_channel_air gives a single round or stretch, so repeat is switched on to keep
        // the channel going. The voice calls below leave it unset and have a start time instead.
        scene->add(
            std::make_shared<P25Emitter>(c.hz, c.level, control_channel_air(c), P25EmitterOptions{.repeat = true}),
            c.hz);
    }
    for (const SceneVoiceChannel& c : file.voice_channels) {
        VoiceCall call;
        call.nac = c.nac;
        call.pitch_index = imbe_pitch_index_for(c.pitch_hz);
        // A voice unit (LDU) lasts 0.18 seconds. 10 seconds give 55.6, rounded to 56 units or
        // 10.08 seconds. A very short call such as 0.05 seconds would round to 0, so at least one
        // unit is sent.
        call.ldus = std::max(1, static_cast<int>(std::lround(c.seconds / 0.18)));
        call.algorithm = c.algorithm;
        call.key_id = c.key_id;
        scene->add(
            std::make_shared<P25Emitter>(c.hz, c.level, voice_call_symbols(call), P25EmitterOptions{.start = c.start}),
            c.hz);
    }
    for (const FlyingPlane& p : file.planes) scene->add(std::make_shared<PlaneEmitter>(p, seed++));
    // The bursts are fixed in advance for the first hour, so an acars line starts no new burst
    // after that.
    for (const SceneAcars& a : file.acars) scene->add(std::make_shared<AcarsEmitter>(acars_bursts(a), a.level));
    for (const SceneFt8& s : file.ft8) {
        // Each line gets an emitter of its own, even when several share a dial frequency. FT8
        // works in slots of 15 seconds, WSPR further down in slots of 120.
        auto hf = std::make_shared<HfEmitter>(s.dial_hz, 15.0);
        // The * takes the packed message without a test. That holds because read_ft8_options
        // packed the same text and refused the line if it failed; with a message that doesn't
        // pack, this would be undefined behaviour. The wspr loop below rests on the same rule.
        hf->send(ft8_hf_transmission(*ft8_pack_message(s.message), s.tone_hz, s.start, s.level));
        scene->add(hf);
    }
    for (const SceneSonde& s : file.sondes) scene->add(std::make_shared<Rs41Emitter>(s.hz, s.flight, s.level), s.hz);
    for (const SceneSstv& s : file.sstv) {
        SstvAirOptions air{.level = s.level, .start_s = s.start, .every_s = s.every, .orbit = {}, .place = {}};
        // The orbit file is read only for a signal with a doppler place, so scenes without one
        // don't touch it. It is read again for each such line.
        if (s.doppler) {
            air.orbit = iss_read_orbit_file();
            air.place = s.doppler;
        }
        scene->add(sstv_on_air(s.hz, s.mode, air), s.hz);
    }
    for (const SceneWspr& s : file.wspr) {
        auto hf = std::make_shared<HfEmitter>(s.dial_hz, 120.0);
        hf->send(wspr_hf_transmission(*wspr_pack_message(s.message), s.tone_hz, s.start, s.level));
        scene->add(hf);
    }
    // Noise belongs to the scene as a whole and not to one emitter, so it is set once, after
    // everything has been added.
    scene->set_noise(file.noise);
    return scene;
}

}  // namespace bw::testkit
