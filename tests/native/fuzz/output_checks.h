/*
 * Holds the fields of decoded radio records to the lengths, ranges and alphabets of their forms,
 * then builds the texts shown for those records and checks them as well. Conditions go to the fuzz
 * harness with a message naming the field, so a finding tells which rule broke. Optional fields
 * are checked just when present, and a missing one passes. FT8, WSPR, ACARS and APRS words are
 * built once for each place in homes(), as they may depend on where the user is. Most checkers
 * only read their record, but the trunking one also advances the caller's P25Control, so frames
 * must reach it in the order they are to be applied.
 */
#pragma once
// The checks of decoded records that several readers share, whether the record came from a frame
// or from the samples it was heard in: every field of its stated form, every text built from it
// fit to show and speak. Also the examples that a frame row and its sample row both start from.
#include <algorithm>
#include <array>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

#include "src/acars/acars/demod.h"
#include "src/acars/acars_list.h"
#include "src/ham/aprs.h"
#include "src/ham/ft8/message.h"
#include "src/ham/wspr/message.h"
#include "src/listening/tsbk.h"
#include "src/planes/adsb/messages.h"
#include "src/planes/adsb/plane_table.h"
#include "src/planes/uat/report.h"
#include "src/sensors/sensors/decoders.h"
#include "src/sensors/sonde/frame.h"
#include "src/sky/acars_message.h"
#include "src/sky/acarsplain.h"
#include "src/sky/planelog.h"
#include "src/sky/texts.h"
#include "src/weather/same/header.h"
#include "testkit/uat_signals.h"
#include "tests/native/fuzz/fuzz_harness.h"

namespace bw::fuzz {

// The places a user may have set: none, an ordinary one, and the edges of the globe.
inline const std::vector<std::optional<HomeLocation>>& homes() {
    // Built on the first call and kept, so the reference stays valid for loops over it. Zero
    // latitude and longitude is a place that has been set and must stay distinct from nullopt,
    // which is no place.
    static const std::vector<std::optional<HomeLocation>> list{std::nullopt, HomeLocation{40.64, -73.78},
                                                               HomeLocation{90.0, 180.0}, HomeLocation{-90.0, -180.0},
                                                               HomeLocation{0.0, 0.0}};
    return list;
}

// The range is half open: 0 and 359.9 pass, but 360 is a finding, so a full turn has to be given
// as 0. NaN fails both comparisons and is found here too.
inline void check_bearing(std::string_view what, double degrees) {
    check(degrees >= 0.0 && degrees < 360.0, std::string(what) + " is " + number_text(degrees));
}

// ---- Examples that a frame row and a sample row both start from ----

// A UAT plane in a long frame, and one at the edge of the globe, on the ground, in a basic frame.
inline std::array<testkit::UatPayloadFields, 2> uat_example_planes() {
    testkit::UatPayloadFields plane;
    plane.address = 0xA1B2C3;
    plane.latitude = 40.9;
    plane.longitude = -73.5;
    plane.altitude_feet = 12'000;
    plane.call_sign = "N123AB";
    testkit::set_uat_velocity(plane, 120.0, -80.0, 640);
    // Copied once the first plane is complete, velocity included, so the two differ just in the
    // four fields set below.
    testkit::UatPayloadFields edge = plane;
    edge.long_frame = false;
    edge.latitude = -89.99;
    edge.longitude = 179.99;
    edge.air_ground = 2;
    return {plane, edge};
}

// ---- FT8 and WSPR ----

inline bool is_digit(char c) {
    // Compares directly because std::isdigit is undefined for negative char values, which bytes
    // from 0x80 up can be.
    return c >= '0' && c <= '9';
}

// A Maidenhead square of four characters, "AA00" to "RR99".
inline bool is_grid(std::string_view g) {
    // The length is tested first so that the indexing stays in bounds. Letters stop at R because
    // each axis is divided into 18 fields: "FN31" passes, "SA00" and "fn31" don't. "RR73" has this
    // form as well, though in FT8 it is also a sign-off.
    return g.size() == 4 && g[0] >= 'A' && g[0] <= 'R' && g[1] >= 'A' && g[1] <= 'R' && is_digit(g[2]) &&
           is_digit(g[3]);
}

inline void check_grid_place(std::string_view grid) {
    const auto place = grid_to_lat_lon(grid);
    check(place.has_value(), "the grid " + escaped(grid) + " has no place");
    // Form alone isn't enough: the square must also convert to a place, and that place must lie on
    // the globe.
    if (place) check_place("the grid's centre", place->latitude, place->longitude);
}

// The space is needed for "CQ" followed by letters, and the brackets and dot for the customary
// "<...>" that stands for a call known only by its hash.
inline constexpr std::string_view ft8_call_characters = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ/<.>";
inline constexpr std::string_view ft8_free_text_characters = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ+-./?";

inline void check_trimmed(std::string_view what, std::string_view text) {
    // An empty text counts as trimmed, and testing for it first keeps front() and back() from
    // being called on nothing. Spaces inside the text are allowed.
    check(text.empty() || (text.front() != ' ' && text.back() != ' '),
          std::string(what) + " isn't trimmed: " + escaped(text));
}

// The third field of a standard message: nothing, a grid, "R " and a grid, "RRR", "RR73", "73"
// or a report such as "-05" or "R+12".
inline bool is_ft8_third(std::string_view t) {
    if (t.empty() || t == "RRR" || t == "RR73" || t == "73" || is_grid(t)) return true;
    // Has to come before the R is stripped: "R FN31" would become " FN31", which starts with no
    // sign and would be refused.
    if (t.starts_with("R ") && is_grid(t.substr(2))) return true;
    // Turns "R+12" into "+12", so that one test serves reports with and without the R.
    if (t.starts_with('R')) t.remove_prefix(1);
    // At least a sign and two digits: "-05" passes and "-5" doesn't. The length test also covers a
    // lone "R", which is empty by now and has no first character to look at.
    if (t.size() < 3 || (t[0] != '+' && t[0] != '-')) return false;
    return std::all_of(t.begin() + 1, t.end(), is_digit);
}

inline void check_ft8_message(const Ft8Message& message) {
    // Fields are checked by kind; a message of another kind skips both branches and is checked
    // through its text, plain words and grid below.
    if (const auto* s = std::get_if<Ft8Standard>(&message)) {
        for (const std::string* call : {&s->first, &s->second}) {
            check(call->size() >= 2, "a call of an FT8 message is " + escaped(*call));
            check_characters("a call of an FT8 message", *call, ft8_call_characters);
            // "CQ" with letters keeps what follows its last letter.
            if (!call->starts_with("CQ ")) check_trimmed("a call of an FT8 message", *call);
        }
        check(is_ft8_third(s->third), "the third field of an FT8 message is " + escaped(s->third));
    } else if (const auto* f = std::get_if<Ft8FreeText>(&message)) {
        // Thirteen characters of a 42-character alphabet just fit the 71 bits of a free text; a
        // fourteenth wouldn't.
        check(f->text.size() <= 13, "an FT8 free text is " + escaped(f->text));
        check_characters("an FT8 free text", f->text, ft8_free_text_characters);
        check_trimmed("an FT8 free text", f->text);
    }
    check_text("an FT8 message's text", ft8_message_text(message));
    for (const auto& home : homes()) check_text("an FT8 message's plain words", ft8_plain_words(message, home));
    if (const auto grid = ft8_message_grid(message)) {
        check(is_grid(*grid), "an FT8 message's grid is " + escaped(*grid));
        check_grid_place(*grid);
    }
}

// A beacon as the WSPR decoder reads it, a standard message, and its texts.
inline void check_wspr_spot(const WsprSpot& spot) {
    check(spot.call.size() >= 3 && spot.call.size() <= 6, "a WSPR call is " + escaped(spot.call));
    check_characters("a WSPR call", spot.call, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    check(is_grid(spot.grid), "a WSPR grid is " + escaped(spot.grid));
    check_grid_place(spot.grid);
    const int p = spot.power;
    // Powers end in 0, 3 or 7 because those dBm values lie near 1, 2 and 5 in each decade of
    // milliwatts. So 37 dBm, about 5 W, passes, while 35 and 63 don't.
    check(p >= 0 && p <= 60 && (p % 10 == 0 || p % 10 == 3 || p % 10 == 7),
          "a WSPR power is " + std::to_string(p) + " dBm");
    for (const auto& home : homes()) check_text("a WSPR spot's text", wspr_spot_text(spot, home));
}

// ---- Planes ----

// The call sign characters of extended squitters and UAT frames, trimmed of their padding at the
// end (a UAT call sign keeps its leading spaces).
inline void check_call_sign(std::string_view what, std::string_view call, bool leading_spaces_stay = false) {
    check_characters(what, call, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 #");
    // The flag relaxes the front only, for '#' as well as for the space: " N123" passes with it
    // and is a finding without it, while "N123 " is a finding either way.
    check(call.empty() || (call.back() != ' ' && call.back() != '#' &&
                           ((call.front() != ' ' && call.front() != '#') || leading_spaces_stay)),
          std::string(what) + " isn't trimmed: " + escaped(call));
}

inline void check_adsb_message(const AdsbMessage& message) {
    check_within("an ADS-B address", message.address, 0u, 0xFFFFFFu);
    if (const auto* id = std::get_if<AdsbIdentification>(&message.kind)) {
        check(id->call_sign.size() <= 8, "an ADS-B call sign is " + escaped(id->call_sign));
        check_call_sign("an ADS-B call sign", id->call_sign);
    } else if (const auto* p = std::get_if<AdsbPosition>(&message.kind)) {
        // The codes are 17-bit fractions of a CPR zone, not degrees, so their width is the only
        // limit a single message can be held to.
        check_within("a CPR latitude code", p->latitude_code, 0u, 0x1FFFFu);
        check_within("a CPR longitude code", p->longitude_code, 0u, 0x1FFFFu);
    } else if (const auto* v = std::get_if<AdsbVelocity>(&message.kind)) {
        // Needed beside the sign test, which an infinite speed would pass.
        check_finite("an ADS-B speed", v->speed);
        check(v->speed >= 0.0, "an ADS-B speed is negative");
        check_bearing("an ADS-B heading", v->heading);
    }
}

inline void check_plane(const Plane& plane) {
    if (plane.position) check_place("a plane's position", plane.position->latitude, plane.position->longitude);
    // The limit is far above any real speed: it finds runaway values, not unlikely ones.
    if (plane.speed) check_within("a plane's speed", *plane.speed, 0.0, 1e6);
    if (plane.heading) check_bearing("a plane's heading", *plane.heading);
    if (plane.call_sign) check_text("a plane's call sign", *plane.call_sign);
}

// Every listed plane and its texts.
inline void check_planes(const PlaneTable& table, double home_latitude, double home_longitude, double now) {
    for (const Plane* plane : planes_by_distance(table)) {
        check_plane(*plane);
        // The description may run over several lines, so line feeds are allowed in it; the state
        // text below gets no such allowance.
        check_text("a plane's description", plane_description(*plane, home_latitude, home_longitude, now),
                   Breaks::LineFeeds);
        check_text("a plane's state", plane_state_text(*plane, home_latitude, home_longitude));
    }
}

inline void check_uat_report(const UatReport& r) {
    check_within("a UAT address", r.address, 0u, 0xFFFFFFu);
    check_within("a UAT address qualifier", r.address_qualifier, 0, 7);
    if (r.position) check_place("a UAT position", r.position->latitude, r.position->longitude);
    if (r.speed) check_within("a UAT speed", *r.speed, 0.0, 1e6);
    if (r.track) check_bearing("a UAT track", *r.track);
    if (r.call_sign) check_call_sign("a UAT call sign", *r.call_sign, true);
}

// ---- ACARS ----

inline void check_acars_words(const AcarsPlainWords& words) {
    // Every message must yield some words, whatever its label or text.
    check(!words.words.empty(), "ACARS plain words are empty");
    check_text("ACARS plain words", words.words);
    if (words.position) check_place("an ACARS position", words.position->latitude, words.position->longitude);
    // Three characters of hundreds of feet, or a whole number of feet up to 60,000.
    if (words.altitude) check_within("an ACARS altitude", *words.altitude, -9'900, 99'900);
}

inline bool printable(std::string_view s) {
    // Takes space to '~'. Bytes from 0x80 up fail whether char is signed, when they are below
    // 0x20, or unsigned, when they are above 0x7F. An empty string passes.
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// A message as the block decoder gives it, and its words.
inline void check_acars_message(const AcarsMessage& m) {
    check(std::find(ACARS_CHANNELS_HZ.begin(), ACARS_CHANNELS_HZ.end(), m.frequency) != ACARS_CHANNELS_HZ.end(),
          "an ACARS message's channel is " + std::to_string(m.frequency));
    // The label, like the mode, the acknowledgement and the block id, is kept as it came.
    for (const auto& [name, field] :
         {std::pair{"tail", &m.tail}, std::pair{"flight", &m.flight}, std::pair{"message number", &m.message_number}})
        check(printable(*field), std::string("an ACARS message's ") + name + " isn't printable: " + escaped(*field));
    check(m.label.size() == 2, "an ACARS label is " + escaped(m.label));
    // Leading dots go, then white space: dots after spaces stay.
    check(m.tail.empty() || (m.tail.front() != ' ' && m.tail.back() != ' '),
          "an ACARS tail isn't trimmed: " + escaped(m.tail));
    check_text("an ACARS text", m.text, Breaks::LineFeeds);
    check(m.text.find('\r') == std::string::npos, "an ACARS text holds a carriage return");
    // Compares two truths, so a mismatch either way is found: block id '5' demands a message from
    // the plane, 'A' one that isn't.
    check(m.from_plane == (m.block_id >= '0' && m.block_id <= '9'),
          "an ACARS message's direction isn't its block id's");
    for (const auto& home : homes())
        check_acars_words(acars_plain_words(m, {home, std::string("United Airlines"), -300}));
    // Words made with an empty context, which the row and the details below are then built from.
    const AcarsPlainWords words = acars_plain_words(m, {});
    check_text("an ACARS label's kind", acars_label_kind(m.label));
    check_text("an ACARS message's row", acars_row_text("3:07 PM", m, words.words));
    check_text("an ACARS message's details", acars_details_text({"3:07 PM", m, words.words}), Breaks::LineFeeds);
}

// ---- Weather radio ----

inline void check_same_header(const SameHeader& h) {
    check(h.originator == "WXR" || h.originator == "EAS" || h.originator == "CIV" || h.originator == "PEP",
          "a SAME originator is " + escaped(h.originator));
    check(h.event.size() == 3, "a SAME event is " + escaped(h.event));
    check_characters("a SAME event", h.event, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    check(!h.locations.empty() && h.locations.size() <= 31,
          "a SAME header has " + std::to_string(h.locations.size()) + " locations");
    for (const std::string& l : h.locations) {
        // A location is a digit for the part of the county, two for the state and three for the
        // county. It stays text because leading zeros count: "006037" is the whole of county 037
        // in state 06.
        check(l.size() == 6, "a SAME location is " + escaped(l));
        check_characters("a SAME location", l, "0123456789");
    }
    // printable() lets spaces through, so they are looked for separately.
    check(!h.sender.empty() && h.sender.size() <= 8 && printable(h.sender) && h.sender.find(' ') == std::string::npos,
          "a SAME sender is " + escaped(h.sender));
    check_within("a SAME duration's hours", h.duration_hours, 0u, 99u);
    check_within("a SAME duration's minutes", h.duration_minutes, 0u, 59u);
    // Day 366 passes in any year, since the record holds no year to judge it by.
    check_within("a SAME issue day", h.issue_day, 1u, 366u);
    check_within("a SAME issue hour", h.issue_hour, 0u, 23u);
    check_within("a SAME issue minute", h.issue_minute, 0u, 59u);
    check_text("a SAME event's name", header_event_name(h));
    check_text("a SAME header's key", same_header_key(h));
    // Taken as minutes, these run from UTC-12 to UTC+14, so an end time can move across midnight,
    // and across the new year, in both directions.
    for (const std::int32_t offset : {-720, -300, 0, 840}) check_text("a SAME end time", same_end_time_text(h, offset));
    check_text("a SAME header's areas", same_areas_text(h.locations));
}

// ---- APRS ----

inline void check_aprs_report(const AprsReport& r) {
    if (r.position) check_place("an APRS position", r.position->first, r.position->second);
    if (r.speed) check_within("an APRS speed", *r.speed, 0.0, 1e6);
    // North is 360 here and 0 isn't a course, the reverse of check_bearing, so that check can't be
    // used.
    if (r.course) check_within("an APRS course", *r.course, 1u, 360u);
    for (const std::string* t : {&r.source, &r.destination, &r.comment, &r.information})
        check_text("an APRS report's text", *t);
    for (const auto& home : homes()) check_text("an APRS report's words", aprs_report_text(r, home));
}

// ---- Sensors and balloons ----

inline void check_sensor_reading(const SensorReading& r) {
    check_text("a sensor's kind", r.kind);
    check_text("a sensor's channel", r.channel);
    // A temperature may have either sign, so it need only be finite; the amounts below can't be
    // negative.
    if (r.temperature_f) check_finite("a sensor's temperature", *r.temperature_f);
    if (r.humidity) check_within("a sensor's humidity", *r.humidity, 0u, 100u);
    if (r.wind_mph) check_within("a sensor's wind", *r.wind_mph, 0.0, 1e6);
    if (r.wind_direction) check_bearing("a sensor's wind direction", *r.wind_direction);
    if (r.rain_inches) check_within("a sensor's rain", *r.rain_inches, 0.0, 1e9);
}

inline void check_rs41_frame(const Rs41Frame& f) {
    // Both limits are included, which makes 51 fragments counted from zero.
    if (f.fragment) check_within("an RS41 fragment number", f.fragment->number, 0, 50);
    check(f.position.has_value() == f.velocity.has_value(), "an RS41 frame has a position without a velocity");
    if (f.position) {
        for (double v : {f.position->x, f.position->y, f.position->z, f.velocity->x, f.velocity->y, f.velocity->z})
            check_finite("an RS41 position or velocity", v);
        // Earth-centred coordinates have no range that shows a bad place, so they are converted to
        // latitude and longitude, which do.
        const Geodetic g = ecef_to_geodetic(f.position->x, f.position->y, f.position->z);
        check_place("an RS41 position", g.latitude, g.longitude);
        check_finite("an RS41 height", g.height);
    }
    if (f.serial) {
        check(f.serial->size() == 8, "an RS41 serial is " + escaped(*f.serial));
        check_characters("an RS41 serial", *f.serial, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    }
    if (f.battery) check_finite("an RS41 battery", *f.battery);
}

// ---- P25 trunking ----

// The decoded blocks of one frame, and the control state after them.
inline void check_tsbks(const std::vector<Tsbk>& tsbks, P25Control& control) {
    check(tsbks.size() <= 3, "a frame gave " + std::to_string(tsbks.size()) + " trunking blocks");
    for (const Tsbk& t : tsbks) {
        // The first octet holds the last-block flag in its top bit and the opcode in its low six:
        // 0xBD is opcode 61 with the flag set. The bit between them isn't compared.
        check(t.opcode == (t.octets[0] & 0x3F) && t.mfid == t.octets[1] && t.last_block == ((t.octets[0] & 0x80) != 0),
              "a trunking block's opcode, manufacturer or last-block flag isn't that of its octets");
        // The lambda is compiled once for each kind of message, and if constexpr drops the
        // branches whose fields that kind lacks. A kind without a branch passes with nothing more
        // than having been decoded.
        std::visit(
            [](const auto& m) {
                using M = std::decay_t<decltype(m)>;
                if constexpr (std::is_same_v<M, GroupVoiceGrant>) {
                    check_within("a grant's source", m.source, 0u, 0xFFFFFFu);
                } else if constexpr (std::is_same_v<M, ChannelIdentifier>) {
                    check_within("an identifier", m.identifier, 0, 15);
                    // Ten bits in steps of 125 Hz, so at most 127,875 Hz.
                    check_within("a channel spacing", m.spacing, 0u, 1023u * 125u);
                    // A 32-bit count of 5 Hz steps reaches 21,474,836,475, which needs the 64-bit
                    // type.
                    check_within("a channel base", m.base, std::int64_t{0}, std::int64_t{0xFFFFFFFF} * 5);
                    // Thirteen bits of channel spacings, up or down: 8,191 times the widest
                    // spacing is 1,047,424,125 Hz.
                    check_within("a transmit offset", m.offset, -std::int64_t{0x1FFF} * 1023 * 125,
                                 std::int64_t{0x1FFF} * 1023 * 125);
                } else if constexpr (std::is_same_v<M, RfssStatus>) {
                    check_within("an RFSS status's system", m.system, 0, 0xFFF);
                } else if constexpr (std::is_same_v<M, NetworkStatus>) {
                    check_within("a network's WACN", m.wacn, 0u, 0xFFFFFu);
                    check_within("a network's system", m.system, 0, 0xFFF);
                } else if constexpr (std::is_same_v<M, OtherTsbk>) {
                    check_within("an opcode", m.opcode, 0, 63);
                }
            },
            decode_tsbk(t));
    }
    // Starts empty for each frame, so that its size can be compared below with the grants of this
    // one update.
    std::vector<Grant> grants;
    // Must run before the state is read: the clock, grants and identifiers checked below are those
    // left by this update.
    control.update(0.25, tsbks, grants);
    check_finite("the trunking clock", control.clock());
    for (const Grant& g : control.grants_this_update()) {
        // Encryption may be flagged only on a grant of kind 1; with kind 0 the flag has to be 0.
        check(g.kind <= 1 && g.encrypted <= 1 && g.frequency_known <= 1 && (g.kind == 1 || g.encrypted == 0),
              "a grant's kind, frequency flag or encryption isn't 0 or 1");
        // The frequency field has two meanings: with the flag set it is a frequency within the
        // grant limits, otherwise the 16-bit channel number.
        if (g.frequency_known == 1)
            check_within("a grant's known frequency", g.frequency, lowest_grant_frequency, highest_grant_frequency);
        else
            check_within("a grant's channel number", g.frequency, std::int64_t{0}, std::int64_t{0xFFFF});
    }
    check(grants.size() <= control.grants_this_update().size(), "more new grants than grants");
    for (std::size_t i = 0; i < control.identifiers().size(); ++i) {
        const auto& id = control.identifiers()[i];
        // The slot is the identifier's remainder by 16, so identifier 5 must stand in slot 5.
        // Slots that aren't valid are not held to this.
        check(!id.valid || id.identifier % 16 == i, "an identifier is kept in another's slot");
    }
}

}  // namespace bw::fuzz
