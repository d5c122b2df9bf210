#pragma once
// settings.txt: every choice that outlives the program, as key=value lines in a fixed order,
// read once at start-up and rewritten whole after every change.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/place.h"
#include "src/base/result.h"
#include "src/presets/bands.h"

namespace bw {

// A band's last tuned frequency ("last {band key}" lines).
struct BandFrequency {
    Band band;
    std::uint32_t frequency;  // Hz

    bool operator==(const BandFrequency&) const = default;
};

// "page alert": how a page is announced.
inline constexpr std::uint8_t page_alert_speak = 0;
inline constexpr std::uint8_t page_alert_sound = 1;
inline constexpr std::uint8_t page_alert_both = 2;

// "updates": how updates are handled.
inline constexpr std::uint8_t updates_automatic = 0;
inline constexpr std::uint8_t updates_ask = 1;
inline constexpr std::uint8_t updates_off = 2;

// One field per key of settings.txt, in the order of the file, plus the first-run mark.
// Frequencies are Hz.
struct Settings {
    std::uint32_t frequency = 100'700'000;
    std::uint32_t volume = 60;  // 0-100
    std::optional<Band> band = Band::FmBroadcast;
    Mode mode = Mode::Wfm;
    std::uint32_t squelch = 0;  // 0-40
    bool signal_tone = false;
    std::optional<std::string> sound_card;
    std::optional<HomeLocation> home;
    std::optional<std::string> home_zip;
    bool announce_planes = true;
    std::uint32_t announce_within_miles = 25;  // 1-250
    bool acars_speak_every_plane = false;
    bool acars_pings = false;
    bool aprs_speak = true;
    bool aprs_log = true;
    bool balloons_speak = true;
    bool ft8_speak = false;
    std::uint32_t ft8_frequency = 14'074'000;
    bool planes_on_978 = false;
    bool sensors_speak = true;
    std::uint32_t sensor_log_every = 3;  // minutes: 1, 3, 5 or 10
    bool wspr_speak = false;
    std::uint32_t wspr_frequency = 14'095'600;
    bool speak_morse = true;
    bool space_station_warnings = false;
    std::uint32_t space_station_pictures_frequency = 437'550'000;
    bool aprs_space_station = false;
    std::uint32_t aprs_space_station_frequency = 437'825'000;  // or 145,825,000
    std::optional<bool> plane_logs;  // none: not yet chosen
    std::vector<BandFrequency> band_last_frequencies;  // at most one per band
    std::optional<std::uint32_t> scan_level;  // 1-40; none: automatic
    std::uint32_t scan_pause = 5;  // seconds, 1-60
    bool media_keys = false;
    std::vector<std::uint32_t> skip_list;  // no two equal
    bool pager_tones = false;
    std::uint8_t page_alert = page_alert_both;
    bool speak_calls = true;
    bool follow_calls = true;
    std::uint32_t stay_with_a_talkgroup = 5;  // seconds, 0-60
    std::optional<bool> speak_songs;  // none: not yet chosen
    std::uint32_t alert_sound = 1;  // 1-4; 4 is the user's own file
    std::optional<std::string> alert_file;
    std::uint32_t alert_volume = 50;  // 0-100
    bool weather_asked = false;
    bool weather_watch = true;
    std::optional<std::uint32_t> weather_watch_channel;  // none: find the strongest
    std::optional<std::uint32_t> weather_watch_found;
    std::optional<std::vector<std::string>> weather_watch_counties;  // five-digit county codes
    std::optional<std::vector<std::string>> alert_checklist;  // none: the starting checks
    bool weather_watch_second_stick_said = false;
    std::optional<std::uint8_t> updates;  // updates_automatic, updates_ask or updates_off
    std::uint32_t update_check = 0;  // minutes: 0, 15, 30 or 60
    std::optional<std::string> skip_version;
    std::optional<std::string> updated_from;
    bool driver_dont_ask = false;
    bool start_in_the_system_tray = false;
    bool first_run = false;  // never in the file

    bool operator==(const Settings&) const = default;
};

// The seven weather radio channels, 162.400 to 162.550 MHz.
bool is_weather_radio_channel(std::uint32_t hz);

// "settings.txt" in the program folder.
std::filesystem::path settings_path();

// The record read from settings.txt in the program folder.
Settings load_settings();

// No file: the defaults with volume 20 and the first-run mark. A file that can't be read: the
// defaults. Otherwise the file's lines, leaving out only those that are not valid UTF-8.
Settings read_settings_or_defaults(const std::filesystem::path& path);

// The record from the file's text (or its lines), starting from the defaults; never fails.
Settings parse_settings(std::string_view text);
Settings parse_settings(std::span<const std::string> lines);

// The whole file: every key in its order, CR LF after each line.
std::string format_settings(const Settings& settings);

// Writes the file whole (a temporary file renamed over the old one).
Status write_settings_file(const std::filesystem::path& path, const Settings& settings);
// The same into the program folder; a failure is dropped, the running values stay as they are.
void write_settings(const Settings& settings);

}  // namespace bw
