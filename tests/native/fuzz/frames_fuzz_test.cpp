// What the decoders hear off the air: APRS, ACARS, SAME, Mode S, UAT and RS41 frames and the
// sensors' pulse trains, real ones and damaged ones. Frames whose check the mutation broke are
// sealed again half the time, so that the damage reaches the readers behind the check; each reader
// then runs on into the records and texts the windows show and speak, which must pass their checks.
#include <cstring>
#include <memory>

#include "src/acars/acars/demod.h"
#include "src/ham/aprs.h"
#include "src/ham/aprs_list.h"
#include "src/planes/adsb/messages.h"
#include "src/planes/adsb/plane_table.h"
#include "src/planes/uat/report.h"
#include "src/sensors/sensors/decoders.h"
#include "src/sensors/sensors/heard.h"
#include "src/sensors/sensors/texts.h"
#include "src/sensors/sonde/frame.h"
#include "src/sensors/sonde/track.h"
#include "src/sky/acarsplain.h"
#include "src/sky/texts.h"
#include "src/weather/same/header.h"
#include "testkit/acars_signals.h"
#include "testkit/aprs_signals.h"
#include "testkit/modes_signals.h"
#include "testkit/sensor_signals.h"
#include "testkit/sonde_signals.h"
#include "testkit/uat_signals.h"
#include "tests/native/fuzz/fuzz_harness.h"
#include "tests/native/fuzz/output_checks.h"

namespace bw {
namespace {

using fuzz::as_bytes;
using fuzz::as_text;
using fuzz::Kind;
using fuzz::Reader;

// The plane table is built around this point and the plane checks are given the same one. Change
// it in one place only, or the checks would measure from a different home than the table.
constexpr double home_latitude = 40.64;
constexpr double home_longitude = -73.78;

// Only the information and the path vary between the seeds; the other fields keep the testkit's
// defaults. The frame is returned as a string because seeds are strings, whatever bytes they hold.
std::string aprs_frame(std::string information, std::vector<testkit::Ax25Address> path = {}) {
    testkit::Ax25Fields fields;
    fields.information = std::move(information);
    fields.path = std::move(path);
    return as_text(testkit::ax25_frame(fields));
}

// ACARS blocks as the slicer hands them on: characters with parity, the end character and the two
// check bytes; the closing DEL is not kept.
std::string acars_block(const testkit::AcarsFields& fields) {
    std::string block = as_text(testkit::acars_block(fields));
    block.pop_back();
    return block;
}

// A mutated block gets its characters' parity and its check made again.
void seal_acars(std::string& block) {
    // With fewer than three bytes there is no character in front of the two check bytes, so such a
    // block stays as the mutation left it.
    if (block.size() < 3) return;
    std::vector<std::uint8_t> characters;
    // Drops the last two bytes, the old check, and strips the parity bit from the rest: a block of
    // 10 bytes gives 8 characters, and 0xC1 becomes 0x41. Written as i + 2 < size, the test cannot
    // wrap below zero as an unsigned size - 2 could.
    for (std::size_t i = 0; i + 2 < block.size(); ++i) characters.push_back(static_cast<std::uint8_t>(block[i]) & 0x7F);
    block = as_text(testkit::acars_block_from_characters(characters));
    // The builder puts the closing DEL back on, and the slicer's form has none.
    block.pop_back();
}

// Brings the frame to 14 bytes, the length of a long Mode S frame, before the parity is made: a
// shorter one is filled with zeros and a longer one is cut. The parity covers the bytes as
// mutated, so the damage stays in the message and only the check becomes right.
void seal_modes(std::string& frame) {
    frame.resize(14, '\0');
    std::vector<std::uint8_t> bytes(frame.begin(), frame.end());
    testkit::set_modes_parity(bytes);
    frame = as_text(bytes);
}

testkit::Rs41Fields sonde_fields(std::uint16_t number, std::int32_t x_cm, std::int32_t y_cm, std::int32_t z_cm) {
    testkit::Rs41Fields f;
    f.frame_number = number;
    // The fragment number runs from 0 to 50 with the frame number, so frame 7 carries fragment 7
    // and frame 53 would carry fragment 2. The fragment's content on the next line is made from
    // the same number, so this has to be set first.
    f.fragment_number = static_cast<std::uint8_t>(number % 51);
    f.fragment = testkit::rs41_calibration_fragment(f.fragment_number);
    f.measurements = testkit::rs41_counts(-20.0, 60.0);
    f.position_cm = std::array<std::int32_t, 3>{x_cm, y_cm, z_cm};
    f.velocity_cm = {120, -340, 500};
    return f;
}

// Each pulse as eight bytes, its width and its gap, so that byte mutations make odd widths.
std::string pulses_text(const SensorPacket& packet) {
    // Eight bytes per pulse, so three pulses give 24. The copies take four bytes from each field
    // in the machine's own byte order; packet_of must keep the same layout, or the seeds would no
    // longer be real packets.
    std::string out(packet.size() * 8, '\0');
    for (std::size_t i = 0; i < packet.size(); ++i) {
        std::memcpy(&out[i * 8], &packet[i].pulse_us, 4);
        std::memcpy(&out[i * 8 + 4], &packet[i].gap_us, 4);
    }
    return out;
}

SensorPacket packet_of(std::string_view bytes) {
    // The division rounds down, so a tail left by a mutation is ignored: 19 bytes give two pulses
    // and three unused bytes. Fewer than eight bytes give an empty packet, which the decoders must
    // also accept.
    SensorPacket packet(bytes.size() / 8);
    for (std::size_t i = 0; i < packet.size(); ++i) {
        std::memcpy(&packet[i].pulse_us, &bytes[i * 8], 4);
        std::memcpy(&packet[i].gap_us, &bytes[i * 8 + 4], 4);
    }
    return packet;
}

// Goes from message bytes to the layout's pulses, then to an ideal packet as a receiver would time
// it, and last to the byte form that packet_of reads back.
std::string sensor_pulses(testkit::SensorLayout layout, const std::vector<std::uint8_t>& message) {
    const auto pulses = testkit::sensor_pulses(layout, message, 20.0, 3);
    return pulses_text(testkit::ideal_sensor_packet(pulses));
}

// Several readers keep state from one input to the next, held by shared_ptr so that it outlives
// this function and is shared by every copy of the lambda. A failure can therefore depend on the
// inputs that came before it, not just on the last one.
std::vector<Reader> frame_readers() {
    std::vector<Reader> readers;

    // The list collects stations over the whole run, so the row and summary texts are also tried
    // on a long and odd mixture of stations.
    auto aprs_list = std::make_shared<AprsList>();
    // The seeds cover plain, compressed and Mic-E positions, weather, a message, an object and
    // telemetry, then a position with impossible degrees and a frame with no information at all.
    readers.push_back(
        Reader{"APRS frames",
               Kind::Bytes,
               {aprs_frame("!4903.50N/07201.75W-Test 001234"), aprs_frame("=4903.50N/07201.75W>/A=001234 comment"),
                aprs_frame("@092345z4903.50N/07201.75W_090/000g000t066r000p000P000h50b10150"),
                aprs_frame("`(_fl!Sj/]\"4-}=", {{"WIDE1", 1, true}, {"N0DIGI", 0, true}}),
                aprs_frame(":N0CALL   :Hello there{01"), aprs_frame(";LEADER   *092345z4903.50N/07201.75W>Object"),
                aprs_frame("!/5L!!<*e7>7P["), aprs_frame("T#005,199,000,255,073,123,01101001"),
                aprs_frame("!9999.99N/99999.99W-"), aprs_frame("")},
               [aprs_list](std::string_view frame) {
                   // The parser takes a list of frames; each input is handed over as a list of
                   // one.
                   const auto reports = parse_aprs_frames({std::vector<std::uint8_t>(frame.begin(), frame.end())});
                   for (const AprsReport& r : reports) fuzz::check_aprs_report(r);
                   const AprsAddOptions options{
                       HomeLocation{home_latitude, home_longitude}, true, false, {"3:05 PM", "2026-12-19"}};
                   (void)add_aprs_reports(*aprs_list, reports, std::nullopt, options);
                   // Walks every station held so far, not only the one in this frame, because a
                   // new report can change the texts of a station heard earlier. The details are
                   // made with a home and without one, since distance and direction need a home.
                   for (const auto& station : aprs_list->stations)
                       for (const auto& home : {options.home, std::optional<HomeLocation>{}})
                           for (const std::string& line : aprs_details_lines(station, home))
                               fuzz::check_text("an APRS station's details", line);
                   for (const std::string& row : aprs_row_text(aprs_list->stations, options.home))
                       fuzz::check_text("an APRS station's row", row);
                   fuzz::check_text("the APRS summary", aprs_summary_text(*aprs_list));
               },
               {},
               {}});

    auto acars = std::make_shared<AcarsDemod>();
    readers.push_back(Reader{
        "ACARS frames",
        Kind::Bytes,
        {acars_block({}),
         acars_block({'2', ".N123AB", 0x15, "H1", '3', true, "M01A", "UA0123",
                      "POS N4030.5,W07315.0,123,35000,X,Y,-40,1830,KSFO", false}),
         acars_block({'2', ".N8674A", 'A', "_d", 'B', false, "", "", "", false}),
         acars_block({'2', "..G-ABCD", 0x15, "QP", '4', true, "M12B", "BA0117", "KJFKEGLL1432", true}),
         acars_block({'X', "       ", 0x15, "SA", '5', true, "M99Z", "      ",
                      "METAR KBOS 121854Z 27015G25KT 10SM FEW050 22/12 A3001\n#M1BPOS N40150W073450,ABCDE", false})},
        [acars](std::string_view block) {
            // Places the block where a channel's slicer leaves its finished ones, which skips the
            // audio stage and lets the mutation work on characters directly.
            acars->channels[0].finished.push_back(std::vector<std::uint8_t>(block.begin(), block.end()));
            // No samples: only the blocks the slicers finished are read.
            for (const auto& message : acars_decode(*acars, {})) {
                // The check on the fields comes first, so a bad field is reported as such before
                // the plain words made from the same message are looked at.
                fuzz::check_acars_message(message);
                fuzz::check_acars_words(acars_plain_words(message, {}));
            }
            // The demodulator lives on between inputs, so what it remembers of recent blocks is
            // emptied here and cannot influence how the next block is handled.
            acars->recent.clear();
        },
        {},
        seal_acars});

    // In these headers the part after "+" is a duration in hours and minutes and the next one is
    // day of year and time: 1051700 is day 105 at 17:00. Day 366 and a duration of 9959 are the
    // upper ends, and 000000 stands for the whole country.
    readers.push_back(Reader{
        "SAME headers",
        Kind::Text,
        {"ZCZC-WXR-TOR-048453+0030-1051700-KEWX/NWS-", "ZCZC-WXR-FFW-048453-048209-048055+0100-1051702-KEWX/NWS-",
         "ZCZC-EAS-RWT-000000+0015-3662359-WAEB AM -", "ZCZC-CIV-CDW-036061+9959-0010000-NYC/OEM -"},
        [](std::string_view text) {
            // Both parsers get the same text, and whatever either accepts must pass the same
            // check. Most mutated texts give nothing, which is a proper answer.
            for (const auto& header : {parse_same_header(text), parse_same_copy(text)}) {
                if (header) fuzz::check_same_header(*header);
            }
            // Three copies, as the header is sent three times: the input, its first half and an
            // undamaged header. Half of the 42-character first seed is "ZCZC-WXR-TOR-048453+0", so
            // the vote has to cope with copies of different lengths that may also contradict each
            // other.
            const std::string copies[] = {std::string(text), std::string(text.substr(0, text.size() / 2)),
                                          "ZCZC-WXR-TOR-048453+0030-1051700-KEWX/NWS-"};
            if (const auto voted = vote_same_header(copies)) fuzz::check_same_header(*voted);
        },
        [](std::string_view text) -> std::optional<std::string> {
            // A header rebuilt from its fields reads as the same header.
            const auto first = parse_same_header(text);
            // Text that is not a header has nothing to rebuild, so it counts as agreement.
            if (!first) return std::nullopt;
            const std::string rebuilt = same_header_text(*first);
            // If the rebuilt text does not parse, the result is an empty optional, which never
            // equals the filled one, so that is reported as a difference too.
            if (parse_same_header(rebuilt) == first) return std::nullopt;
            return "rebuilt as " + fuzz::escaped(rebuilt);
        },
        {}});

    // The Mode S and UAT readers share this table and the clock below, so planes from both sources
    // meet in one table, and time moves forward for both.
    auto planes = std::make_shared<PlaneTable>(home_latitude, home_longitude);
    auto now = std::make_shared<double>(1000.0);
    // The address is fixed, so the even and odd frames made with it belong to one plane. A
    // position in this encoding is normally worked out from such a pair.
    const auto position = [](double lat, double lon, bool odd, int feet) {
        return as_text(testkit::airborne_position_frame(0xA1B2C3, lat, lon, odd, feet));
    };
    // The position seeds include points next to the poles and the 180th meridian, where the
    // decoding is most delicate. The altitudes -1,000 and 50,175 are the ends of the 25-foot
    // scale: 2047 x 25 - 1,000 = 50,175.
    readers.push_back(Reader{
        "Mode S frames",
        Kind::Bytes,
        {as_text(testkit::modes_from_hex("8D4840D6202CC371C32CE0576098")),
         as_text(testkit::df17_frame(0xA1B2C3, testkit::identification_me("UAL123  "))),
         position(40.9, -73.5, false, 37'000), position(40.9, -73.5, true, 37'000),
         position(89.9, 179.9, false, -1'000), position(-89.9, -179.9, true, 50'175),
         as_text(testkit::df17_frame(0xA1B2C3, testkit::velocity_me(testkit::ground_velocity(-400, 300, -2'000)))),
         as_text(testkit::df18_frame(0x00FFEE,
                                     testkit::velocity_me(testkit::ground_velocity(1'500, 1'500, 30'000, true))))},
        [planes, now](std::string_view bytes) {
            // Starts as zeros, so an input shorter than the frame is filled up with them; the copy
            // below takes no more than the frame can hold.
            ModeSFrame frame{};
            std::memcpy(frame.data(), bytes.data(), std::min(bytes.size(), frame.size()));
            // Decodes the frame by itself first, so its message is checked even if the table makes
            // no use of it.
            fuzz::check_adsb_message(decode_adsb_message(frame));
            (void)modes_syndrome(frame);
            *now += 0.5;
            // The clock has moved on half a second before this call, so no frame arrives at the
            // same time as the last or before it.
            apply_adsb_frame(*planes, frame, *now);
            // Checked before the pruning, so that planes about to be dropped are looked at as
            // well. The limit of 60 is 120 steps of this clock, and pruning keeps mutated
            // addresses from piling up in the table.
            fuzz::check_planes(*planes, home_latitude, home_longitude, *now);
            prune_planes(*planes, *now, 60.0);
        },
        {},
        seal_modes});

    const auto [uat_plane, uat_edge] = fuzz::uat_example_planes();
    // A copy of the ordinary plane with its coordinates removed and raw codes put in their place:
    // 0x7FFFFF is 23 bits all set and 0xFFFFFF is 24. Type code 31 is the largest that five bits
    // hold.
    testkit::UatPayloadFields uat_raw = uat_plane;
    uat_raw.latitude.reset();
    uat_raw.longitude.reset();
    uat_raw.raw_latitude = 0x7FFFFF;
    uat_raw.raw_longitude = 0xFFFFFF;
    uat_raw.qualifier = 3;
    uat_raw.type_code = 31;
    readers.push_back(Reader{"UAT frames",
                             Kind::Bytes,
                             {as_text(testkit::uat_payload(uat_plane)), as_text(testkit::uat_payload(uat_edge)),
                              as_text(testkit::uat_payload(uat_raw))},
                             [planes, now](std::string_view bytes) {
                                 const auto report = parse_uat_report(as_bytes(bytes));
                                 // A payload that gives no report ends here, before the clock and
                                 // the table are touched.
                                 if (!report) return;
                                 fuzz::check_uat_report(*report);
                                 *now += 0.5;
                                 // Goes into the table the Mode S reader fills, so an address
                                 // already known from there is updated from a second source.
                                 apply_uat_report(*planes, *report, *now);
                                 fuzz::check_planes(*planes, home_latitude, home_longitude, *now);
                             },
                             {},
                             {}});

    auto balloon = std::make_shared<Balloon>("S1234567", 403'000'000);
    // The same place as the first frame, about 1,310, 4,670 and 4,120 km along the three axes from
    // the Earth's centre. Together that is about 6,364 km, close to the Earth's radius, so it is a
    // believable position.
    testkit::Rs41Fields long_frame = sonde_fields(7, 131'000'000, -467'000'000, 412'000'000);
    long_frame.long_frame = true;
    // The zeros are only there to fill the arguments; the position is removed on the next line,
    // along with the measurements, to make a frame from a sonde without a fix.
    testkit::Rs41Fields no_fix = sonde_fields(9, 0, 0, 0);
    no_fix.position_cm.reset();
    no_fix.measurements.reset();
    // The second seed puts the coordinates at the limits of a signed 32-bit number, 2,147,483,647
    // cm or about 21,475 km on each axis, to try the conversion to latitude, longitude and height
    // far from the ground.
    readers.push_back(Reader{
        "RS41 frames",
        Kind::Bytes,
        {as_text(testkit::rs41_frame(sonde_fields(1, 131'000'000, -467'000'000, 412'000'000))),
         as_text(testkit::rs41_frame(sonde_fields(2, 2'147'483'647, -2'147'483'647, 2'147'483'647))),
         as_text(testkit::rs41_frame(long_frame)), as_text(testkit::rs41_frame(no_fix))},
        [balloon](std::string_view bytes) {
            const Rs41Frame frame = decode_rs41_frame(as_bytes(bytes));
            fuzz::check_rs41_frame(frame);
            (void)update_balloon_track(*balloon, frame);
            // The position may come from this frame or be kept from an earlier one, and there is
            // none until a frame has given it.
            if (balloon->position)
                fuzz::check_place("a balloon's position", balloon->position->latitude, balloon->position->longitude);
            for (const auto& home : fuzz::homes()) {
                fuzz::check_text("a balloon's row", balloon_row_text(*balloon, home));
                // The report runs over several lines, so line feeds are allowed in it; the row
                // above is checked without that allowance.
                fuzz::check_text("a balloon's report", balloon_report(*balloon, home), fuzz::Breaks::LineFeeds);
            }
        },
        {},
        {}});

    // Remembers sensors across inputs, with a clock of its own that starts at zero and moves 30
    // for each input, apart from the planes' clock.
    auto heard = std::make_shared<HeardSensors>();
    auto sensor_now = std::make_shared<double>(0.0);
    readers.push_back(Reader{
        "sensor pulses",
        Kind::Bytes,
        {sensor_pulses(testkit::SensorLayout::Tower, testkit::tower_message({})),
         sensor_pulses(testkit::SensorLayout::FiveInOne, testkit::five_in_one_message({})),
         sensor_pulses(testkit::SensorLayout::LaCrosse, testkit::lacrosse_message({})),
         sensor_pulses(testkit::SensorLayout::Ambient, testkit::ambient_message({})),
         sensor_pulses(testkit::SensorLayout::Tower, testkit::tower_message({16383, 'C', true, -40.0, std::nullopt}))},
        [heard, sensor_now](std::string_view bytes) {
            // Rebuilds the pulses from the mutated bytes, so widths and gaps can take values no
            // receiver would measure.
            const SensorPacket packet = packet_of(bytes);
            (void)sensor_bit_rows(packet);
            *sensor_now += 30.0;
            const SensorNames names{{"x", "Garden"}};
            for (const auto& reading : decode_sensor_packet(packet)) {
                fuzz::check_sensor_reading(reading);
                // Recorded before the lists below are made, so the sensor just heard can appear in
                // the texts checked there.
                record_sensor_reading(*heard, reading, *sensor_now);
                fuzz::check_text("a sensor's name", sensor_display_name(reading, names));
            }
            // Goes over what the whole run has collected, so older sensors are described again at
            // a later time and their texts are tried with growing ages.
            for (const HeardSensor* sensor : listed_sensors(*heard, names)) {
                fuzz::check_text("a sensor's spoken text", sensor_spoken_text(*sensor));
                fuzz::check_text("a sensor's row", sensor_row_text(*sensor, names, *sensor_now));
                fuzz::check_text("a sensor's details", sensor_detail_text(*sensor, names, *sensor_now),
                                 fuzz::Breaks::LineFeeds);
            }
        },
        {},
        {}});
    return readers;
}

BW_FUZZ_READERS(OffTheAir, frame_readers());

}  // namespace
}  // namespace bw
