#pragma once
// A small text format for the air a test build of the program hears, one line each:
//
//     sticks 2                                       sticks plugged in at the start (default 1)
//     noise 0.01                                     white noise, per component RMS
//     wfm 95100000 tone=1000 level=0.5 ps=BRINDLE rt=Test Artist - Test Song
//     nfm 146520000 tone=800
//     am 760000 tone=600
//     p25 851012500 nac=293 id=1,851006250,6250 grant=1001,4321,0x1010 update=2002,0x1012
//
// A station line gives its kind and frequency in Hz, then key=value options: tone (Hz of the
// programme tone), level (carrier amplitude, full scale 1), and for wide FM ps (the station
// name, up to 8 characters, up to the next option) and rt (the radiotext: the rest of the line).
// A p25 line is a P25 control channel repeating its blocks without end: nac (three hexadecimal
// digits), level, and any number of id (identifier 0-15, base Hz, spacing Hz, and optionally
// the transmit offset Hz), grant (talkgroup, radio, channel, optionally "encrypted") and update
// (talkgroup, channel; a grant update naming the talkgroup in both halves). A channel is a
// number up to 65535, the identifier in its top four bits, decimal or 0x hexadecimal.
// Blank lines and lines starting with # are skipped; a line that can't be read is skipped
// with a note saying why.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/p25_signals.h"
#include "testkit/scene.h"

namespace bw::testkit {

struct SceneStation {
    enum class Kind { Wfm, Nfm, Am };
    Kind kind = Kind::Wfm;
    double hz = 0.0;
    double tone_hz = 1000.0;
    float level = 0.5f;
    std::string station_name;  // wide FM: sent by RDS when not empty
    std::string radiotext;     // wide FM: sent by RDS when not empty

    bool operator==(const SceneStation&) const = default;
};

struct SceneControlChannel {
    double hz = 0.0;
    float level = 0.3f;
    P25ControlChannel channel;

    bool operator==(const SceneControlChannel&) const = default;
};

struct SceneFile {
    int sticks = 1;
    float noise = 0.01f;
    std::vector<SceneStation> stations;
    std::vector<SceneControlChannel> control_channels;
};

struct ParsedSceneFile {
    SceneFile scene;
    std::vector<std::string> notes;  // one for each skipped line, naming its number
};

ParsedSceneFile parse_scene_file(std::string_view text);

// The air of the file: its stations (with RDS repeating without end) and its noise.
std::shared_ptr<Scene> build_scene(const SceneFile& file);

}  // namespace bw::testkit
