#pragma once
// The texts of the tray icon: the one-line tooltip that sums up what the program is busy with
// while it sits hidden in the notification area, and the matching of the shell's per-icon
// settings entries against the running program's path (so the icon can be promoted once).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/registry.h"
#include "src/presets/bands.h"

namespace bw {

// ---- The tooltip ----

// The shell keeps 128 UTF-16 units of tooltip, the last one the terminating zero.
inline constexpr std::size_t tray_tip_units = 127;
inline constexpr const char* tray_title = "Brindlewick's SDR";

namespace tray {
struct RadioStopped {};
struct RadioTrouble {
    std::string frequency, mode, status;
};
struct Song {
    std::string frequency;
    std::optional<std::string> station;
    std::string song;
};
struct Signal {
    std::string frequency, mode;
    std::uint32_t level = 0;
};
struct Digital {
    std::string frequency;
    std::optional<std::string> talkgroup;
};
struct Scanning {
    std::string scan;
    std::optional<std::string> stopped_on;
};
struct Sensor {
    std::string name;
    std::optional<double> temperature;     // degrees, as the Wireless sensors window gives it
    std::optional<std::int32_t> humidity;  // percent
};
struct Sensors {
    std::uint64_t heard = 0;  // different sensors heard
    std::vector<Sensor> listed;
};
struct NearestPlane {
    std::string description, distance;
};
struct Planes {
    std::uint64_t count = 0;
    std::optional<NearestPlane> nearest;
};
struct Acars {
    std::uint64_t messages = 0;
    std::optional<std::string> newest_sender;
};
struct Aprs {
    std::optional<std::string> newest_key;
};
struct Balloon {
    std::string name;
    std::optional<std::int64_t> feet;
    std::optional<std::string> distance;
};
struct Balloons {
    std::vector<Balloon> balloons;
};
struct Beacons {
    std::string listener;  // "FT8" or "WSPR"
    std::string band;
    std::uint64_t stations = 0;
};
}  // namespace tray

// What the tooltip sums up; the decoder windows' summary functions give the decoder kinds.
using TrayActivity =
    std::variant<tray::RadioStopped, tray::RadioTrouble, tray::Song, tray::Signal, tray::Digital, tray::Scanning,
                 tray::Sensors, tray::Planes, tray::Acars, tray::Aprs, tray::Balloons, tray::Beacons>;

// "1 sensor", "3 sensors".
std::string sensor_count_text(std::uint64_t n);
// The parts of the tooltip after the title, in order.
std::vector<std::string> tray_status_text(const TrayActivity& activity);
// The title followed by as many parts as fit in 127 UTF-16 units.
std::string tray_tooltip(const std::vector<std::string>& parts);
std::string tray_tip_text(const TrayActivity& activity);

// What the main radio's summary needs, read from the App by the caller.
struct MainRadioFacts {
    bool running = false;  // a command sender is present
    std::uint32_t frequency = 0;
    std::optional<Band> band;
    Mode mode = Mode::Wfm;
    std::string status;
    std::optional<std::string> scan_text;  // present while a scan runs
    bool stick_trouble = false;            // the status words say starting, busy, unplugged, ...
    bool p25_system_known = false;
    std::uint8_t p25_call_state = 0;  // 1 playing
    std::string call_talkgroup;       // its name while a call plays
    std::optional<std::string> song;  // as the radio reported the bytes
    std::optional<std::string> station_name;
    std::uint32_t signal_level = 0;
};
TrayActivity main_radio_activity(const MainRadioFacts& facts);

// Hands the text to the shell only when it differs from the one it last accepted; the accepted
// text is remembered, a refused one is offered again next time. Answers whether the shell was
// called.
bool offer_tray_tip(std::string& last_tray_tip, const std::string& text,
                    const std::function<bool(const std::string&)>& send);

// ---- Promoting the icon ----

// A known-folder id as 16 bytes in the order of the GUID's fields (Data1 and the two 16-bit
// fields as written, then the eight bytes).
struct FolderId {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0, data3 = 0;
    std::uint8_t data4[8] = {};
    bool operator==(const FolderId&) const = default;
};

// "{6D809377-6AF0-444B-8957-A3773F02200E}\Tools\x.exe" -> (the id, "\Tools\x.exe").
std::optional<std::pair<FolderId, std::string>> split_known_folder_path(std::string_view text);
// Lower case by the simple Unicode mapping of the common scripts.
std::string lower_case_text(std::string_view text);
bool paths_match_loosely(std::string_view entry_path, std::string_view program_path);

using KnownFolderLookup = std::function<std::optional<std::string>(const FolderId&)>;
bool executable_path_matches(std::string_view entry_path, std::string_view program_path,
                             const KnownFolderLookup& known_folder);

// The text of the value ExecutablePath of an open key, or none.
std::optional<std::string> registry_text_value(RegistryKey& key);

inline constexpr const char* notify_icon_settings_key = "Control Panel\\NotifyIconSettings";

// 2: no entry of this program (or the key or the path can't be read); 1: IsPromoted written;
// 0: the entry was found and left alone. An IsPromoted number already there is never changed.
std::uint8_t promote_tray_icon(RegistryKey* settings, const std::optional<std::string>& program_path,
                               const KnownFolderLookup& known_folder);

struct IconPromotion {
    std::uint32_t state = 2;  // 1: IsPromoted is a number, 0: no number, 2: no entry
    std::uint32_t value = 0;
    bool operator==(const IconPromotion&) const = default;
    bool promoted() const { return state == 1 && value == 1; }
};
IconPromotion read_icon_promotion(RegistryKey* settings, const std::optional<std::string>& program_path,
                                  const KnownFolderLookup& known_folder);

// Whether the icon must be deleted and added again: neither reading lacked the entry and the
// promoted state changed between them.
bool promotion_changed(const IconPromotion& old_state, const IconPromotion& new_state);

}  // namespace bw
