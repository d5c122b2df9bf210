#pragma once
// A small text format for the air a test build of the program hears, one line each:
//
//     sticks 2                                       sticks plugged in at the start (default 1)
//     noise 0.01                                     white noise, per component RMS
//     wfm 95100000 tone=1000 level=0.5 ps=BRINDLE rt=Test Artist - Test Song
//     nfm 146520000 tone=800
//     nfm 154430000 page=1000,1500
//     am 760000 tone=600
//     p25 851012500 nac=293 id=1,851006250,6250 grant=1001,4321,0x1010 update=2002,0x1012 idevery=2
//     p25voice 851106250 nac=293 pitch=115 seconds=5.4 start=1 alg=0x84 key=0x0A0B
//     ook 433920000 kind=tower id=4660 channel=A temperature=22.5 humidity=45 every=30
//     modes A10001 lat=40.52 lon=-80.01 alt=12000 call=N101AB speed=250 heading=90 climb=-500
//     uat A20002 lat=40.40 lon=-79.90 alt=3500 call=N202CD speed=110 heading=180 every=1
//     ft8 14074000 tone=1200 start=0.5 level=0.02 message=CQ K1ABC FN42
//     wspr 14095600 tone=1500 start=0 level=0.02 message=K1ABC FN42 37
//     same 162475000 header=ZCZC-WXR-TOR-048453+0030-1051700-KEWX/NWS- every=60
//     rs41 403500000 serial=S1234567 height=9000 climb=5
//     aprs 144390000 source=N0CALL-9 every=10 start=1 info=!4903.50N/07201.75W>088/036
//     sstv 437550000 mode=robot36 start=2 every=0 level=0.3 doppler=40.44,-79.99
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
// number up to 65535, the identifier in its top four bits, decimal or 0x hexadecimal. With
// idevery (seconds, above 0 and at most 60) the identifier updates go out only in the last round
// of each such stretch, as on a busy system, so that a grant heard first has no frequency yet.
// A p25voice line is one call on a P25 voice channel (a header, LDU1 and LDU2 in turn, a
// terminator): nac, level, pitch (Hz of its all-voiced IMBE frames, 77 to 405), seconds (its
// length, 0.18 an LDU), start (seconds to its first symbol), alg and key (the algorithm and key
// id of its LDU2s' encryption sync, 0x80 being clear).
// An ook line is a wireless weather sensor: kind (tower, 5in1, lacrosse or ambient), id, channel
// (A, B or C for the AcuRite kinds, a number for the others), temperature in degrees Celsius,
// humidity in percent, for the 5-in-1 station wind (miles an hour), direction (degrees) and rain
// (inches, its two messages sent in turn), battery (ok or low), every (seconds between
// transmissions), start (seconds to the first) and level (carrier amplitude, full scale 1).
// A modes line is a plane sending Mode S on 1090 MHz, a uat line one sending UAT on 978 MHz
// (testkit/sky_traffic.h); after the word its address (six hexadecimal digits), then lat and lon
// (degrees where it is at the start, both needed), alt (feet), call (its call sign, up to eight
// of A-Z and 0-9; none without it), speed (knots), heading (degrees), climb (feet a minute),
// every (seconds between its sends) and level (carrier amplitude, full scale 1).
// An ft8 line is an FT8 signal on a dial frequency (up to 30 MHz), sent in every 15-second slot
// of the wall clock: tone (Hz above the dial of its lowest tone, 100 to 2900), start (seconds
// into the slot, 0 to 2), level (amplitude, full scale 1) and message (as typed, the rest of the
// line; two standard calls and a field, or free text).
// A wspr line is a WSPR beacon on a dial frequency (up to 30 MHz), sent in every even minute of
// the wall clock: tone (Hz above the dial of the centre of its four tones, 1400 to 1600), start
// (seconds from second 1 of the minute, -1 to 2), level (amplitude, full scale 1) and message
// (the rest of the line: call, grid square and power in dBm, as "K1ABC FN42 37").
// A same line is a weather radio station sending a SAME alert over narrow FM: header (the whole
// header text, "ZCZC-" to the sender's closing "-"), every (seconds from one sending to the next,
// 0 for once), start (seconds to the first), tone (seconds of warning tone after the header) and
// level (carrier amplitude, full scale 1).
// An rs41 line is a radiosonde in 400 to 406 MHz sending a frame every second of its scripted
// flight (testkit/sonde_signals.h): serial (eight letters or digits), height (metres at the
// start), climb (m/s), burst (the height in metres it bursts at), fall (m/s after the burst), lat
// and lon (degrees at the start) and level (amplitude, full scale 1).
// An aprs line is an APRS station sending one AX.25 UI packet over narrow FM (AFSK 1200):
// source (its call sign, with -SSID 0 to 15), every (seconds from one packet to the next, at
// least 2; 0 for once), start (seconds to the first), level (carrier amplitude, full scale 1)
// and info (the information field, the rest of the line; needed).
// An sstv line is the space station sending an SSTV picture of its mode's test card in narrow FM
// on 437.55 or 145.8 MHz: mode (robot36, pd120 or pd180), start (seconds from the moment a stick
// first listens there to the picture's header), every (seconds from one picture to the next, 0
// for once, else 200 to 86,400, longer than any picture), level (carrier amplitude, full scale
// 1) and doppler (the latitude and longitude of the listener, in degrees: the carrier is then
// heard shifted as the station's orbit in "space station orbit.txt" of the program folder says,
// when that file reads).
// Blank lines and lines starting with # are skipped; a line that can't be read is skipped
// with a note saying why.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/place.h"
#include "src/ham/sstv.h"
#include "testkit/p25_signals.h"
#include "testkit/scene.h"
#include "testkit/sensor_signals.h"
#include "testkit/sky_traffic.h"
#include "testkit/sonde_signals.h"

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
    double identifier_every = 0.0;  // seconds between the identifier updates; 0: in every round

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

// A plane's ACARS downlink on one of the six channels, sent again every so often.
struct SceneAcars {
    double hz = 131'550'000.0;
    double every = 5.0;
    double start = 2.0;
    float level = 0.3f;
    std::string tail = ".N123AB";
    std::string flight = "UA0123";
    std::string label = "H1";
    std::string text = "HELLO FROM THE SCENE";

    bool operator==(const SceneAcars&) const = default;
};

// An FT8 signal on a dial frequency, sent in every 15-second slot.
struct SceneFt8 {
    double dial_hz = 14'074'000.0;
    double tone_hz = 1'000.0;
    double start = 0.5;
    float level = 0.02f;
    std::string message;

    bool operator==(const SceneFt8&) const = default;
};

struct SceneWspr {
    double dial_hz = 14'095'600.0;
    double tone_hz = 1'500.0;
    double start = 0.0;
    float level = 0.02f;
    std::string message;

    bool operator==(const SceneWspr&) const = default;
};

struct SceneSameStation {
    double hz = 162'550'000.0;
    std::string header;
    double every = 60.0;
    double start = 1.0;
    double tone = 0.0;
    float level = 0.3f;

    bool operator==(const SceneSameStation&) const = default;
};

struct SceneSonde {
    double hz = 403'500'000.0;
    Rs41Flight flight;
    float level = 0.1f;
};

// An APRS station on narrow FM sending one packet again and again.
struct SceneAprs {
    double hz = 144'390'000.0;
    std::string source = "N0CALL";
    unsigned ssid = 0;
    double every = 10.0;
    double start = 1.0;
    float level = 0.3f;
    std::string information;

    bool operator==(const SceneAprs&) const = default;
};

struct SceneSstv {
    double hz = 437'550'000.0;
    SstvMode mode = SstvMode::Robot36;
    double start = 2.0;
    double every = 0.0;
    float level = 0.3f;
    std::optional<HomeLocation> doppler;  // the listener's place, to follow the orbit's shift

    bool operator==(const SceneSstv&) const = default;
};

struct SceneFile {
    int sticks = 1;
    float noise = 0.01f;
    std::vector<SceneStation> stations;
    std::vector<SceneControlChannel> control_channels;
    std::vector<SceneVoiceChannel> voice_channels;
    std::vector<SceneSensor> sensors;
    std::vector<FlyingPlane> planes;
    std::vector<SceneAcars> acars;
    std::vector<SceneFt8> ft8;
    std::vector<SceneWspr> wspr;
    std::vector<SceneSameStation> same_stations;
    std::vector<SceneSonde> sondes;
    std::vector<SceneAprs> aprs;
    std::vector<SceneSstv> sstv;
};

struct ParsedSceneFile {
    SceneFile scene;
    std::vector<std::string> notes;  // one for each skipped line, naming its number
};

ParsedSceneFile parse_scene_file(std::string_view text);

// The air of the file: its stations (with RDS repeating without end), planes and noise, each
// station added on its frequency, so that Scene::switch_off can take it off the air.
std::shared_ptr<Scene> build_scene(const SceneFile& file);

}  // namespace bw::testkit
