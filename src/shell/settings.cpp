/*
 * Turns a `Settings` record into key=value text and back, and reads and writes that text as a
 * file. On the way in, a file's lines go through `parse_settings`, which splits each at its first
 * "=" and hands key and value to `apply_line`; that starts from the defaults and lets lines change
 * single fields. On the way out, `format_settings` builds the whole text with `Writer`, and it is
 * written as one piece. The key strings stand in both `apply_line` and `format_settings` and must
 * match exactly, or a saved setting is not read back. Keys that `apply_line` does not know are
 * skipped on reading and so vanish at the next save.
 */
#include "src/shell/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "src/base/files.h"
#include "src/base/unicode.h"
#include "src/base/text.h"
#include "src/weather/same/alert_names.h"

namespace bw {

namespace {

// In Hz, 25 kHz apart. The lookup wants an exact match, so 162,410,000 is not a channel.
constexpr std::uint32_t weather_channels[] = {162'400'000, 162'425'000, 162'450'000, 162'475'000,
                                              162'500'000, 162'525'000, 162'550'000};

// The value readings of the file.
bool on_flag(std::string_view v) { return v == "on"; }
// True for everything but "off". It reads the settings whose default is on, as `on_flag` reads
// those whose default is off, so an empty or misspelt value lands on the default either way.
bool off_flag(std::string_view v) { return v != "off"; }
// Pairs with `Writer::mark`, which writes "yes" or no line at all, so a missing key means false.
bool yes_flag(std::string_view v) { return v == "yes"; }

// Keeps "not chosen yet" apart from both answers: any word but "on" or "off" gives none, and
// `format_settings` leaves the line out while there is no choice.
std::optional<bool> choice(std::string_view v) {
    if (v == "on") return true;
    if (v == "off") return false;
    return std::nullopt;
}

// An optional "+", then the digits 0-9 only, at most 4,294,967,295.
std::optional<std::uint32_t> whole_number(std::string_view v) {
    if (v.starts_with('+')) v.remove_prefix(1);
    // Catches both an empty value and a lone "+", which would otherwise come out as 0.
    if (v.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so n is at most 4,294,967,295 before the next multiplication
        // and the result at most 42,949,672,959, which 64 bits hold however long the text is.
        if (n > 4'294'967'295u) return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
}

// A line break inside a text would cut its line in two and make a key of the rest.
std::string one_line(std::string_view s) {
    std::string out(s);
    // Replaces each character by itself, so a CR LF pair becomes two spaces and the length stays
    // the same.
    std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

// A lone carriage return inside a value is read as the space it is saved as, so that the value
// reads back the same after a save.
std::optional<std::string> text(std::string_view v) {
    // Empty stands for "not set": `optional_text` writes none as an empty value, and it comes back
    // as none here.
    if (v.empty()) return std::nullopt;
    return one_line(v);
}

// A whole number held within [low, high], or `fallback` when it is not a number.
std::uint32_t clamped(std::string_view v, std::uint32_t low, std::uint32_t high, std::uint32_t fallback) {
    // A number out of range goes to the nearer end, while text that is no number gives the
    // fallback: with 1, 250 and 25, "900" gives 250, "0" gives 1 and "-5" gives 25. The fallbacks
    // passed in `apply_line` repeat the defaults in `Settings`, so change both together.
    const auto n = whole_number(v);
    if (!n) return fallback;
    return std::clamp(*n, low, high);
}

// A finite decimal number.
std::optional<double> decimal_number(std::string_view s) {
    const auto value = parse_decimal(s);
    // Infinity and NaN are turned away here because a NaN would slip through the range test in
    // `read_home`, where every comparison with it is false.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// "lat,lon" in degrees; a place off the globe is not taken.
std::optional<HomeLocation> read_home(std::string_view v) {
    const std::size_t comma = v.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto lat = decimal_number(trim_white_space(v.substr(0, comma)));
    const auto lon = decimal_number(trim_white_space(v.substr(comma + 1)));
    if (!lat || !lon) return std::nullopt;
    if (std::fabs(*lat) > 90.0 || std::fabs(*lon) > 180.0) return std::nullopt;
    return HomeLocation{*lat, *lon};
}

// Gives none for anything that is not exactly one of the channels in Hz. This is also how the word
// "strongest" in the file is read as none.
std::optional<std::uint32_t> weather_channel(std::string_view v) {
    const auto n = whole_number(v);
    if (n && is_weather_radio_channel(*n)) return n;
    return std::nullopt;
}

bool five_ascii_digits(std::string_view s) {
    return s.size() == 5 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits at commas and keeps the pieces of exactly five digits: "06037, 6037,12086" gives 06037
// and 12086. An empty value gives an empty list, which is not the same as the none that a missing
// line leaves.
std::vector<std::string> read_counties(std::string_view v) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = v.find(',', start);
        const std::string_view piece =
            trim_white_space(v.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (five_ascii_digits(piece)) out.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

// Sets the field that belongs to one key. Key and words are compared by exact case, so "On" is not
// "on". For some keys an unreadable value leaves the field as it was, for others it puts back a
// default or none, so look at the branch before relying on either. When a key comes twice, the
// later usable line generally wins; "skip" lines add up instead.
void apply_line(Settings& s, std::string_view key, std::string_view value) {
    const std::string_view v = trim_white_space(value);
    if (key == "frequency") {
        if (const auto hz = parse_mhz(v)) s.frequency = *hz;
    } else if (key == "volume") {
        if (const auto n = whole_number(v)) s.volume = std::min<std::uint32_t>(*n, 100);
    } else if (key == "band") {
        s.band = Band::from_key(v);
    } else if (key == "mode") {
        if (const auto m = mode_from_key(v)) s.mode = *m;
    } else if (key == "squelch") {
        s.squelch = clamped(v, 0, 40, 0);
    } else if (key == "signal tone") {
        s.signal_tone = on_flag(v);
    } else if (key == "sound card") {
        s.sound_card = text(v);
    } else if (key == "home") {
        if (const auto home = read_home(v)) s.home = home;
    } else if (key == "home zip") {
        s.home_zip = text(v);
    } else if (key == "announce planes") {
        s.announce_planes = off_flag(v);
    } else if (key == "announce within miles") {
        s.announce_within_miles = clamped(v, 1, 250, 25);
    } else if (key == "acars speak every plane") {
        s.acars_speak_every_plane = on_flag(v);
    } else if (key == "acars pings") {
        s.acars_pings = on_flag(v);
    } else if (key == "aprs speak") {
        s.aprs_speak = off_flag(v);
    } else if (key == "aprs log") {
        s.aprs_log = off_flag(v);
    } else if (key == "balloons speak") {
        s.balloons_speak = off_flag(v);
    } else if (key == "ft8 speak") {
        s.ft8_speak = on_flag(v);
    } else if (key == "ft8 frequency") {
        if (const auto n = whole_number(v)) s.ft8_frequency = *n;
    } else if (key == "planes on 978") {
        s.planes_on_978 = on_flag(v);
    } else if (key == "sensors speak") {
        s.sensors_speak = off_flag(v);
    } else if (key == "sensor log every") {
        const auto n = whole_number(v);
        // The value 3 needs no test of its own, since it is also what any other number or
        // unreadable text becomes.
        s.sensor_log_every = n && (*n == 1 || *n == 5 || *n == 10) ? *n : 3;
    } else if (key == "wspr speak") {
        s.wspr_speak = on_flag(v);
    } else if (key == "wspr frequency") {
        if (const auto n = whole_number(v)) s.wspr_frequency = *n;
    } else if (key == "speak morse") {
        s.speak_morse = off_flag(v);
    } else if (key == "space station warnings") {
        s.space_station_warnings = on_flag(v);
    } else if (key == "space station pictures frequency") {
        if (const auto n = whole_number(v)) s.space_station_pictures_frequency = *n;
    } else if (key == "aprs space station") {
        s.aprs_space_station = on_flag(v);
    } else if (key == "aprs space station frequency") {
        const auto n = whole_number(v);
        // Any other number leaves the frequency already in the record.
        if (n && (*n == 437'825'000 || *n == 145'825'000)) s.aprs_space_station_frequency = *n;
    } else if (key == "plane logs") {
        // This prefix test catches every key that begins with "last ", so a new exact key with
        // that beginning must be placed above it.
        s.plane_logs = choice(v);
    } else if (key.starts_with("last ")) {
        const auto band = Band::from_key(key.substr(5));
        const auto hz = parse_mhz(v);
        if (band && hz) {
            // Drops an earlier entry for the band before adding the new one, which keeps the list
            // at one entry per band; the later line wins and moves to the end.
            std::erase_if(s.band_last_frequencies, [&](const BandFrequency& e) { return e.band == *band; });
            s.band_last_frequencies.push_back({*band, *hz});
        }
    } else if (key == "scan level") {
        // Zero becomes 1 rather than automatic. Automatic is the empty value, which is no number
        // and so clears the level.
        if (const auto n = whole_number(v))
            s.scan_level = std::clamp<std::uint32_t>(*n, 1, 40);
        else
            s.scan_level.reset();
    } else if (key == "scan pause") {
        s.scan_pause = clamped(v, 1, 60, 5);
    } else if (key == "media keys") {
        s.media_keys = on_flag(v);
    } else if (key == "skip") {
        const auto hz = parse_mhz(v);
        // Keeps the list free of duplicates; the first of two equal lines holds its place in the
        // order.
        if (hz && std::find(s.skip_list.begin(), s.skip_list.end(), *hz) == s.skip_list.end())
            s.skip_list.push_back(*hz);
    } else if (key == "pager tones") {
        s.pager_tones = on_flag(v);
    } else if (key == "page alert") {
        s.page_alert = v == "speak" ? page_alert_speak : v == "sound" ? page_alert_sound : page_alert_both;
    } else if (key == "speak calls") {
        s.speak_calls = off_flag(v);
    } else if (key == "follow calls") {
        s.follow_calls = off_flag(v);
    } else if (key == "stay with a talkgroup") {
        s.stay_with_a_talkgroup = clamped(v, 0, 60, 5);
    } else if (key == "speak songs") {
        s.speak_songs = choice(v);
    } else if (key == "alert sound") {
        s.alert_sound = clamped(v, 1, 4, 1);
    } else if (key == "alert file") {
        s.alert_file = text(v);
    } else if (key == "alert volume") {
        s.alert_volume = clamped(v, 0, 100, 50);
    } else if (key == "weather asked") {
        s.weather_asked = yes_flag(v);
    } else if (key == "weather watch") {
        s.weather_watch = off_flag(v);
    } else if (key == "weather watch channel") {
        s.weather_watch_channel = weather_channel(v);
    } else if (key == "weather watch found") {
        s.weather_watch_found = weather_channel(v);
    } else if (key == "weather watch counties") {
        s.weather_watch_counties = read_counties(v);
    } else if (key == "alert checklist") {
        s.alert_checklist = parse_alert_checks(v);
    } else if (key == "weather watch second stick said") {
        s.weather_watch_second_stick_said = yes_flag(v);
    } else if (key == "updates") {
        // An unknown word leaves the field alone, so without a usable line it stays none, which is
        // not the same as "off".
        if (v == "automatic") s.updates = updates_automatic;
        else if (v == "ask") s.updates = updates_ask;
        else if (v == "off") s.updates = updates_off;
    } else if (key == "update check") {
        const auto n = whole_number(v);
        s.update_check = n && (*n == 15 || *n == 30 || *n == 60) ? *n : 0;
    } else if (key == "skip version") {
        s.skip_version = text(v);
    } else if (key == "updated from") {
        s.updated_from = text(v);
    } else if (key == "driver don't ask") {
        s.driver_dont_ask = yes_flag(v);
    } else if (key == "start in the system tray") {
        s.start_in_the_system_tray = on_flag(v);
    }
    // Any other key, an empty one included, is passed over.
}

// Collects the file's text line by line. The other methods all go through `line`, so no value can
// break out of its line and be read as a key of its own.
class Writer {
public:
    void line(std::string_view key, std::string_view value) {
        out_ += key;
        out_ += '=';
        out_ += one_line(value);
        out_ += "\r\n";
    }
    void flag(std::string_view key, bool on) { line(key, on ? "on" : "off"); }
    void number(std::string_view key, std::uint32_t n) { line(key, std::to_string(n)); }
    void optional_text(std::string_view key, const std::optional<std::string>& t) { line(key, t ? *t : ""); }
    void mark(std::string_view key, bool set) {
        if (set) line(key, "yes");
    }
    // Moves the text out, so call it once, after the last line.
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

// Four decimals, so a place is rounded on saving: 40.712776 is written as 40.7128 and read back as
// that. Places within the range `read_home` accepts need at most 18 characters, as in
// "-90.0000,-180.0000".
std::string home_text(const HomeLocation& home) {
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%.4f,%.4f", home.latitude, home.longitude);
    return buffer;
}

// Starts quieter than the usual default of 60. The first-run mark is not written by
// `format_settings`, so it is gone once a saved file is read instead.
Settings first_run_defaults() {
    Settings s;
    s.volume = 20;
    s.first_run = true;
    return s;
}

}  // namespace

bool is_weather_radio_channel(std::uint32_t hz) {
    return std::find(std::begin(weather_channels), std::end(weather_channels), hz) != std::end(weather_channels);
}

std::filesystem::path settings_path() { return program_folder() / "settings.txt"; }

Settings load_settings() { return read_settings_or_defaults(settings_path()); }

Settings read_settings_or_defaults(const std::filesystem::path& path) {
    std::error_code ec;
    // The error code form does not throw. If the check itself fails, the program is treated as on
    // its first run.
    if (!std::filesystem::exists(path, ec) || ec) return first_run_defaults();
    const auto lines = read_text_lines(path);
    // A file that exists but can't be read gives the plain defaults, with volume 60 and no
    // first-run mark.
    if (!lines) return Settings{};
    return parse_settings(*lines);
}

Settings parse_settings(std::span<const std::string> lines) {
    Settings s;
    for (const std::string& line : lines) {
        // Only the first "=" splits the line, so a value may hold more of them: "alert
        // file=a=b.wav" gives the value "a=b.wav".
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string_view whole = line;
        const std::string_view key = trim_white_space(whole.substr(0, eq));
        if (key.empty()) continue;
        apply_line(s, key, whole.substr(eq + 1));
    }
    // A band is kept only while it holds the frequency; otherwise the first band that does.
    if (s.band) s.band = band_of_frequency(s.frequency, s.band);
    return s;
}

Settings parse_settings(std::string_view text) {
    std::vector<std::string> lines;
    // The UTF-8 check is made here because the overload for lines does not check them; one bad
    // line costs only that line.
    for (auto& line : split_lines(text))
        if (is_valid_utf8(line)) lines.push_back(std::move(line));
    return parse_settings(lines);
}

// Writes the fields in the order of `Settings`. An unset field is handled in one of two ways: some
// keys, such as "sound card" and "scan level", are written with an empty value that reads back as
// none, and others, such as "home" and "plane logs", are left out. A new key needs a branch in
// `apply_line` that reads its unset form back as unset.
std::string format_settings(const Settings& s) {
    Writer w;
    w.line("frequency", mhz_text(s.frequency));
    w.number("volume", s.volume);
    w.line("band", s.band ? s.band->info().key : "none");
    w.line("mode", mode_key(s.mode));
    w.number("squelch", s.squelch);
    w.flag("signal tone", s.signal_tone);
    w.optional_text("sound card", s.sound_card);
    if (s.home) w.line("home", home_text(*s.home));
    w.optional_text("home zip", s.home_zip);
    w.flag("announce planes", s.announce_planes);
    w.number("announce within miles", s.announce_within_miles);
    w.flag("acars speak every plane", s.acars_speak_every_plane);
    w.flag("acars pings", s.acars_pings);
    w.flag("aprs speak", s.aprs_speak);
    w.flag("aprs log", s.aprs_log);
    w.flag("balloons speak", s.balloons_speak);
    w.flag("ft8 speak", s.ft8_speak);
    w.number("ft8 frequency", s.ft8_frequency);
    w.flag("planes on 978", s.planes_on_978);
    w.flag("sensors speak", s.sensors_speak);
    w.number("sensor log every", s.sensor_log_every);
    w.flag("wspr speak", s.wspr_speak);
    w.number("wspr frequency", s.wspr_frequency);
    w.flag("speak morse", s.speak_morse);
    w.flag("space station warnings", s.space_station_warnings);
    w.number("space station pictures frequency", s.space_station_pictures_frequency);
    w.flag("aprs space station", s.aprs_space_station);
    w.number("aprs space station frequency", s.aprs_space_station_frequency);
    if (s.plane_logs) w.flag("plane logs", *s.plane_logs);
    for (const auto& last : s.band_last_frequencies)
        w.line("last " + std::string(last.band.info().key), mhz_text(last.frequency));
    w.line("scan level", s.scan_level ? std::to_string(*s.scan_level) : "");
    w.number("scan pause", s.scan_pause);
    w.flag("media keys", s.media_keys);
    for (std::uint32_t hz : s.skip_list) w.line("skip", mhz_text(hz));
    w.flag("pager tones", s.pager_tones);
    w.line("page alert", s.page_alert == page_alert_speak   ? "speak"
                         : s.page_alert == page_alert_sound ? "sound"
                                                            : "both");
    w.flag("speak calls", s.speak_calls);
    w.flag("follow calls", s.follow_calls);
    w.number("stay with a talkgroup", s.stay_with_a_talkgroup);
    if (s.speak_songs) w.flag("speak songs", *s.speak_songs);
    w.number("alert sound", s.alert_sound);
    w.optional_text("alert file", s.alert_file);
    w.number("alert volume", s.alert_volume);
    w.mark("weather asked", s.weather_asked);
    w.flag("weather watch", s.weather_watch);
    w.line("weather watch channel", s.weather_watch_channel ? std::to_string(*s.weather_watch_channel) : "strongest");
    if (s.weather_watch_found) w.number("weather watch found", *s.weather_watch_found);
    // A chosen but empty list still gets its line, with nothing after the "=", so that it reads
    // back as an empty list and not as none.
    if (s.weather_watch_counties) {
        std::string joined;
        for (const auto& code : *s.weather_watch_counties) {
            if (!joined.empty()) joined += ',';
            joined += code;
        }
        w.line("weather watch counties", joined);
    }
    if (s.alert_checklist) w.line("alert checklist", join_alert_checks(*s.alert_checklist));
    w.mark("weather watch second stick said", s.weather_watch_second_stick_said);
    // A value above `updates_off` is left out, because the choice of words below would turn it
    // into "off".
    if (s.updates && *s.updates <= updates_off)
        w.line("updates", *s.updates == updates_automatic ? "automatic" : *s.updates == updates_ask ? "ask" : "off");
    w.number("update check", s.update_check);
    if (s.skip_version) w.line("skip version", *s.skip_version);
    if (s.updated_from) w.line("updated from", *s.updated_from);
    w.mark("driver don't ask", s.driver_dont_ask);
    w.flag("start in the system tray", s.start_in_the_system_tray);
    return w.take();
}

// Hands the result of the write to the caller; `write_settings` is the one that drops it.
Status write_settings_file(const std::filesystem::path& path, const Settings& settings) {
    return write_file_whole(path, format_settings(settings));
}

void write_settings(const Settings& settings) {
    // Nothing is said about a failed write; the running values stay in the App.
    (void)write_settings_file(settings_path(), settings);
}

}  // namespace bw
