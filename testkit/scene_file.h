#pragma once
// A small text format for the air a test build of the program hears, one line each:
//
//     sticks 2                                       sticks plugged in at the start (default 1)
//     noise 0.01                                     white noise, per component RMS
//     wfm 95100000 tone=1000 level=0.5 ps=BRINDLE rt=Test Artist - Test Song
//     nfm 146520000 tone=800
//     nfm 154430000 page=1000,1500
//     am 760000 tone=600
//     p25 851012500 nac=293 id=1,851006250,6250 grant=1001,4321,0x1010 update=2002,0x1012
//     p25voice 851106250 nac=293 pitch=115 seconds=5.4 start=1 alg=0x84 key=0x0A0B
//     ook 433920000 kind=tower id=4660 channel=A temperature=22.5 humidity=45 every=30
//
// A station line gives its kind and frequency in Hz, then key=value options: tone (Hz of the
// programme tone), level (carrier amplitude, full scale 1), and for wide FM ps (the station
// name, up to 8 characters, up to the next option) and rt (the radiotext: the rest of the line).
// A narrow FM station's page (two tones in Hz) sends a two-tone page in place of its tone: tone A
// for 1 s, tone B for 3 s, then 4 s of quiet carrier, over and over.
// A p25 line is a P25 control channel repeating its blocks without end: nac (three hexadecimal
// digits), level, and any number of id (identifier 0-15, base Hz, spacing Hz, and optionally
// the transmit offset Hz), grant (talkgroup, radio, channel, optionally "encrypted") and update
// (talkgroup, channel; a grant update naming the talkgroup in both halves). A channel is a
// number up to 65535, the identifier in its top four bits, decimal or 0x hexadecimal.
// A p25voice line is one call on a P25 voice channel (a header, LDU1 and LDU2 in turn, a
// terminator): nac, level, pitch (Hz of its all-voiced IMBE frames, 77 to 405), seconds (its
// length, 0.18 an LDU), start (seconds to its first symbol), alg and key (the algorithm and key
// id of its LDU2s' encryption sync, 0x80 being clear).
// An ook line is a wireless weather sensor: kind (tower, 5in1, lacrosse or ambient), id, channel
// (A, B or C for the AcuRite kinds, a number for the others), temperature in degrees Celsius,
// humidity in percent, for the 5-in-1 station wind (miles an hour), direction (degrees) and rain
// (inches, its two messages sent in turn), battery (ok or low), every (seconds between
// transmissions), start (seconds to the first) and level (carrier amplitude, full scale 1).
// Blank lines and lines starting with # are skipped; a line that can't be read is skipped
// with a note saying why.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/p25_signals.h"
#include "testkit/scene.h"
#include "testkit/sensor_signals.h"

namespace bw::testkit {

struct SceneStation {
    enum class Kind { Wfm, Nfm, Am };
    Kind kind = Kind::Wfm;
    double hz = 0.0;
    double tone_hz = 1000.0;
    float level = 0.5f;
    std::string station_name;  // wide FM: sent by RDS when not empty
    std::string radiotext;     // wide FM: sent by RDS when not empty
    double page_a = 0.0, page_b = 0.0;  // narrow FM: a two-tone page when both are set

    bool operator==(const SceneStation&) const = default;
};

struct SceneControlChannel {
    double hz = 0.0;
    float level = 0.3f;
    P25ControlChannel channel;

    bool operator==(const SceneControlChannel&) const = default;
};

struct SceneVoiceChannel {
    double hz = 0.0;
    float level = 0.3f;
    double pitch_hz = 115.0;
    double seconds = 5.4;
    double start = 1.0;
    std::uint16_t nac = 0x293;
    std::uint8_t algorithm = 0x80;
    std::uint16_t key_id = 0;

    bool operator==(const SceneVoiceChannel&) const = default;
};

struct SceneSensor {
    double hz = 433'920'000.0;
    SensorLayout layout = SensorLayout::Tower;
    std::uint32_t id = 1;
    std::string channel;  // empty: A for the AcuRite kinds, else 1
    double celsius = 20.0;
    std::optional<unsigned> humidity = 50;
    double wind_mph = 0.0;
    double wind_direction = 0.0;
    double rain_inches = 0.0;
    bool battery_low = false;
    double every = 30.0;
    double start = 1.0;
    float level = 0.3f;

    bool operator==(const SceneSensor&) const = default;
};

struct SceneFile {
    int sticks = 1;
    float noise = 0.01f;
    std::vector<SceneStation> stations;
    std::vector<SceneControlChannel> control_channels;
    std::vector<SceneVoiceChannel> voice_channels;
    std::vector<SceneSensor> sensors;
};

struct ParsedSceneFile {
    SceneFile scene;
    std::vector<std::string> notes;  // one for each skipped line, naming its number
};

ParsedSceneFile parse_scene_file(std::string_view text);

// The air of the file: its stations (with RDS repeating without end) and its noise.
std::shared_ptr<Scene> build_scene(const SceneFile& file);

}  // namespace bw::testkit
