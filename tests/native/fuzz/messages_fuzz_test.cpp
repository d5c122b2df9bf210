// What the decoders make of messages that passed their checks: FT8 payloads and WSPR message
// bits, P25 trunking blocks, Mode S position codes, and ACARS messages of any fields put into
// plain words. Every field must be of its stated form and every text fit to show and speak.
#include <memory>

#include "src/ham/ft8/message.h"
#include "src/ham/wspr/message.h"
#include "src/listening/tsbk.h"
#include "src/planes/adsb/plane_table.h"
#include "src/sky/acars_message.h"
#include "src/sky/acarsplain.h"
#include "testkit/ft8_signals.h"
#include "testkit/modes_signals.h"
#include "testkit/p25_signals.h"
#include "testkit/wspr_signals.h"
#include "tests/native/fuzz/fuzz_harness.h"
#include "tests/native/fuzz/output_checks.h"

namespace bw {
namespace {

using fuzz::as_text;
using fuzz::byte_at;
using fuzz::check;
using fuzz::check_acars_words;
using fuzz::check_characters;
using fuzz::check_place;
using fuzz::check_text;
using fuzz::check_tsbks;
using fuzz::check_within;
using fuzz::homes;
using fuzz::is_digit;
using fuzz::Kind;
using fuzz::Reader;

// `count` bytes from `at`, the first the most significant; bytes past the end read as 0.
std::uint64_t value_at(std::string_view s, std::size_t at, std::size_t count) {
    // Bytes past the end become low zeros rather than shortening the value: the input "AB" read
    // with at 1 and count 3 gives 0x420000. The 64-bit result holds up to eight bytes; with more,
    // the first ones would be shifted out.
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < count; ++i) v = (v << 8) | byte_at(s, at + i);
    return v;
}

// ---- FT8 ----

Ft8Payload ft8_payload_of(std::string_view bytes) {
    // The payload has a fixed size, so a short input is filled with zeros and a long one is cut.
    // Each mutation therefore makes a payload that can be unpacked.
    Ft8Payload payload{};
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = byte_at(bytes, i);
    return payload;
}

// The examples cover standard calls, reports, grids, free text and nonstandard calls. They go in
// as packed payload bytes, so mutations change message fields and not letters.
Reader ft8_reader() {
    std::vector<std::string> corpus;
    for (const char* text :
         {"CQ K1ABC FN42", "CQ DX K1ABC FN42", "CQ 123 K1ABC FN42", "W9XYZ K1ABC -05", "W9XYZ K1ABC R+12",
          "W9XYZ/R K1ABC RR73", "K1ABC W9XYZ R FN42", "K1ABC/P W9XYZ 73", "QRZ K1ABC RRR", "DE K1ABC AA00",
          "3DA0XYZ K1ABC", "3XA1B K1ABC RR99", "HELLO WORLD", "TNX 73 GL", "+-./?0123456"})
        corpus.push_back(as_text(testkit::ft8_pack_message(text).value()));
    corpus.push_back(as_text(testkit::ft8_pack_nonstandard("PJ4/K1ABC", 0x123, true, 2, false).value()));
    // 0xFFF sets all twelve bits of the number, the upper end of its field.
    corpus.push_back(as_text(testkit::ft8_pack_nonstandard("KH1/KH7Z", 0xFFF, false, 0, true).value()));
    // A contest message (i3 = 3), a free text with a subtype and every bit set.
    corpus.push_back(as_text(testkit::ft8_payload_from_bits(std::string(74, '1') + "011")));
    // The 77 bits end in the three-bit subtype, here 001, and the three-bit type, here 000. The 71
    // zeros before them are the text.
    corpus.push_back(as_text(testkit::ft8_payload_from_bits(std::string(71, '0') + "001000")));
    // Ten full bytes are 80 bits, three more than a message has. This example goes in unsealed, so
    // the unpacker also meets set bits in the unused places.
    corpus.push_back(std::string(10, '\xff'));
    return Reader{"FT8 messages",
                  Kind::Bytes,
                  corpus,
                  [](std::string_view bytes) {
                      // The same bytes serve two readers: first as a packed payload, then as the
                      // characters of a grid square. The second may refuse them, and only a place
                      // it does give is checked.
                      fuzz::check_ft8_message(ft8_unpack_message(ft8_payload_of(bytes)));
                      // Any text as a grid square.
                      if (const auto place = grid_to_lat_lon(bytes))
                          check_place("a grid square's centre", place->latitude, place->longitude);
                  },
                  {},
                  // The last three bits of a payload are never sent.
                  [](std::string& bytes) {
                      // The resize has to come first, since a mutation may have cut the input
                      // below ten bytes and the next line writes to the tenth.
                      bytes.resize(10, '\0');
                      // Nine bytes and the top five bits of the tenth make 77 bits: 0xFF becomes
                      // 0xF8. The harness seals every second mutation, so the others may still
                      // carry set bits here.
                      bytes[9] = static_cast<char>(bytes[9] & 0xF8);
                  }};
}

// ---- WSPR ----

// 50 message bits from the input's first bits, most significant first; fewer from a shorter input.
std::vector<std::uint8_t> wspr_bits_of(std::string_view bytes) {
    // The loop ends at 50 bits or at the input's end. Three bytes give 24 bits, which lets the
    // unpacker meet a message that is too short; seven bytes give all 50, and the last six bits
    // are ignored.
    std::vector<std::uint8_t> bits;
    for (std::size_t i = 0; i < wspr_message_bits && i / 8 < bytes.size(); ++i)
        bits.push_back(static_cast<std::uint8_t>((byte_at(bytes, i / 8) >> (7 - i % 8)) & 1));
    return bits;
}

// The reverse of wspr_bits_of, and the bit order of the two must agree: bit 0 is 0x80 of the first
// byte, bit 9 is 0x40 of the second. Seven bytes have room for 56 bits, so the last six stay zero.
std::string wspr_bytes(const WsprMessageBits& bits) {
    std::string out(7, '\0');
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) out[i / 8] = static_cast<char>(out[i / 8] | (0x80 >> (i % 8)));
    return out;
}

void check_wspr(std::string_view bytes) {
    const std::vector<std::uint8_t> bits = wspr_bits_of(bytes);
    // A message carries only call, grid and power, so the spot's other numbers come from bytes 7
    // to 10: 0 to 6553.5, -64 to 63.5 and -128 to 127. The examples are seven bytes long, so these
    // are 0 until a mutation lengthens the input.
    if (const auto message = wspr_unpack(bits))
        fuzz::check_wspr_spot({message->call, message->grid, static_cast<double>(value_at(bytes, 7, 2)) / 10.0,
                               static_cast<std::int8_t>(byte_at(bytes, 9)) / 2.0, message->power,
                               static_cast<std::int8_t>(byte_at(bytes, 10))});
    // The power text is asked for any 32-bit number, negative ones included, whether or not the
    // message unpacked.
    check_text("a WSPR power's text", wspr_power_text(static_cast<std::int32_t>(value_at(bytes, 0, 4))));
    // Encoding is tried only with a full set of bits; shorter inputs have been through the
    // unpacker above and stop there.
    if (bits.size() == wspr_message_bits) {
        const WsprSymbols symbols = wspr_encode_symbols(bits);
        // A symbol is one of four tones whose low bit is the sync bit at that place: where the
        // sync bit is 1, only 1 and 3 are right. The first wrong symbol ends the loop, so that one
        // bad encoding doesn't fill the short list of findings.
        for (std::size_t k = 0; k < symbols.size(); ++k)
            if (symbols[k] > 3 || (symbols[k] & 1) != wspr_sync[k]) {
                fuzz::found("WSPR symbol " + std::to_string(k) + " is " + std::to_string(symbols[k]));
                break;
            }
    }
    // Raw bytes stand in as character codes, so codes far beyond the 37 characters of the alphabet
    // are tried too. Each code must still give exactly one character, and that one from the
    // alphabet.
    const std::vector<std::uint8_t> codes(bytes.begin(), bytes.end());
    const std::string characters = wspr_char(codes);
    check(characters.size() == codes.size(), "wspr_char gives another number of characters than codes");
    check_characters("a WSPR character text", characters, " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

Reader wspr_reader() {
    std::vector<std::string> corpus;
    for (const char* text :
         {"K1ABC FN42 37", "G4XYZ IO91 0", "AB1C RR99 60", "Q1AA AA00 3", "VK2ABC QF56 23", "1A2BC JJ00 47"})
        corpus.push_back(wspr_bytes(testkit::wspr_pack_message(text).value()));
    // The largest call and locator numbers that pass, and the first ones that don't.
    corpus.push_back(wspr_bytes(testkit::wspr_bits(262'177'559, 4'147'199)));
    // Only the call number is out of range here: 64 + 37 is the first locator with a power of 37.
    // The next example turns this round, so each limit is met without the other.
    corpus.push_back(wspr_bytes(testkit::wspr_bits(262'177'560, 64 + 37)));
    corpus.push_back(wspr_bytes(testkit::wspr_bits(10'000'000, 4'147'200)));
    // With every bit set the 28-bit call number is 268435455, above its limit.
    corpus.push_back(std::string(7, '\xff'));
    return Reader{"WSPR messages", Kind::Bytes, corpus, check_wspr, {}, {}};
}

// ---- P25 trunking blocks ----

// Blocks of 12 octets coded for the air, in a TSDU body of 794 dibits.
std::vector<std::uint8_t> tsdu_body(std::string_view octets) {
    // Only whole blocks are taken, and at most three: 30 octets give two blocks and the last six
    // are dropped. The reader of trunking blocks walks its input in the same way, and the two must
    // stay alike for its count to hold.
    std::vector<testkit::TsbkOctets> blocks;
    for (std::size_t at = 0; at + 12 <= octets.size() && blocks.size() < 3; at += 12) {
        testkit::TsbkOctets block{};
        std::copy_n(octets.begin() + static_cast<std::ptrdiff_t>(at), 12, block.begin());
        blocks.push_back(block);
    }
    std::vector<std::uint8_t> body = testkit::tsbk_dibits(blocks);
    // The body has one length whatever the number of blocks; the places after the last block are
    // filled with zero dibits.
    body.resize(794, 0);
    return body;
}

std::vector<std::string> tsbk_corpus() {
    testkit::P25ControlChannel channel;
    // Identifier 15 takes the largest values: 5 * 0xFFFFFFFF is 21474836475, which needs the
    // 64-bit type, and 1023 is ten bits all set.
    channel.identifiers = {{1, 851'006'250, 6'250, -45'000'000, false},
                           {2, 136'000'000, 12'500, 600'000, true},
                           {15, 5 * std::int64_t{0xFFFFFFFF}, 1023 * 125, 0, false}};
    // The top four bits of a channel choose the identifier and the other twelve are its number.
    // 0x1010, 0x2FFF and 0xF001 point to identifiers 1, 2 and 15 above; 0x3123 points to 3, which
    // that list doesn't hold.
    channel.grants = {{101, 0xFFFFFF, 0x1010, true, false},
                      {65535, 1, 0x2FFF, false, true},
                      {7, 42, 0xF001, false, false},
                      {8, 43, 0x3123, false, false}};
    const auto all = testkit::control_channel_blocks(channel);
    std::vector<std::string> corpus;
    // Three blocks are as many as one body takes. The last group may be smaller: seven blocks make
    // groups of three, three and one.
    for (std::size_t at = 0; at < all.size(); at += 3) {
        std::string three;
        for (std::size_t i = at; i < std::min(at + 3, all.size()); ++i) three += as_text(all[i]);
        corpus.push_back(three);
    }
    // Manufacturers' blocks, a grant that isn't the last, a block with a wrong CRC.
    corpus.push_back(as_text(testkit::tsbk_block(0x00, 0x90, {1, 2, 3, 4, 5, 6, 7, 8})) +
                     as_text(testkit::group_voice_grant_tsbk(9, 9, 0x1001, 0x40)));
    corpus.push_back(as_text(testkit::identifier_update_vu_tsbk(3, 0, 0, 0, 0x90)) +
                     as_text(testkit::tsbk_block(0x3F, 0xFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true)));
    testkit::TsbkOctets broken = testkit::grant_update_tsbk(1, 2, 3, 4);
    // The last octet belongs to the CRC, so one flipped bit spoils the block while its contents
    // stay as they were. Examples are read unsealed, so the fault reaches the decoder, which must
    // give nothing, not even the good block that follows.
    broken[11] ^= 1;
    corpus.push_back(as_text(broken) + as_text(testkit::grant_update_tsbk(1, 2, 3, 4)));
    return corpus;
}

std::vector<Reader> tsbk_readers() {
    // Both readers use this one object. The shared pointer keeps it alive after this function
    // returns and lets copies of a reader point to it too. Whatever the checks store in it stays
    // from one input to the next, so a failure may depend on the inputs before it.
    auto control = std::make_shared<P25Control>();
    std::vector<Reader> readers;
    readers.push_back(Reader{
        "P25 trunking blocks",
        Kind::Bytes,
        tsbk_corpus(),
        [control](std::string_view octets) {
            // The octets are coded as for the air and decoded again, so the right answer is known
            // and can be compared, beyond the check of form.
            std::vector<Tsbk> tsbks;
            decode_tsdu(tsdu_body(octets), tsbks);
            // Clean coding decodes to the blocks as sent, taken up to a bad CRC or the last block.
            std::size_t expected = 0;
            // This works out from the octets alone how many blocks must come back. Three good
            // blocks of which the second is marked as last give 2; a good one, a bad one and a
            // good one give 1.
            for (std::size_t at = 0; at + 12 <= octets.size() && expected < 3; at += 12) {
                std::array<std::uint8_t, 12> block{};
                std::copy_n(octets.begin() + static_cast<std::ptrdiff_t>(at), 12, block.begin());
                // A block with a wrong CRC isn't counted and hides those after it.
                if (!tsbk_crc_ok(block)) break;
                // The decoder may have given fewer blocks than expected, so the index is tested
                // before the comparison. A shortfall is reported by the count check after the
                // loop.
                if (expected < tsbks.size() &&
                    !std::equal(tsbks[expected].octets.begin(), tsbks[expected].octets.end(), block.begin()))
                    fuzz::found("trunking block " + std::to_string(expected) + " doesn't decode as it was sent");
                ++expected;
                // The top bit of the first octet marks the last block. It is tested after the
                // count, because the marked block itself belongs to the result.
                if (block[0] & 0x80) break;
            }
            check(tsbks.size() == expected,
                  "a frame of " + std::to_string(expected) + " good blocks gave " + std::to_string(tsbks.size()));
            check_tsbks(tsbks, *control);
        },
        {},
        [](std::string& octets) {
            // Each whole block gets a fitting CRC again; octets left over at the end stay as they
            // are. Without this, nearly every mutated block would be turned away at its CRC and
            // its fields would hardly be tried.
            for (std::size_t at = 0; at + 12 <= octets.size(); at += 12) {
                testkit::TsbkOctets block{};
                std::copy_n(octets.begin() + static_cast<std::ptrdiff_t>(at), 12, block.begin());
                testkit::set_tsbk_crc(block);
                std::copy(block.begin(), block.end(), octets.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }});

    // The bodies themselves, damaged on the air: the trellis decoder meets wrong bits.
    std::vector<std::string> bodies;
    // Here a byte of the example is one dibit, so a mutation damages the coded signal instead of
    // the octets before coding.
    for (const std::string& octets : tsbk_corpus()) bodies.push_back(as_text(tsdu_body(octets)));
    bodies.push_back(std::string(794, '\3'));
    readers.push_back(Reader{"P25 trunking bodies",
                             Kind::Bytes,
                             bodies,
                             [control](std::string_view body) {
                                 std::vector<std::uint8_t> dibits(body.begin(), body.end());
                                 // A mutated byte can have any value, but a dibit is two bits:
                                 // 0xFF becomes 3 and 0x80 becomes 0. The length is left as the
                                 // mutation made it, so bodies that are too short or too long are
                                 // tried as well.
                                 for (auto& d : dibits) d &= 3;
                                 std::vector<Tsbk> tsbks;
                                 decode_tsdu(dibits, tsbks);
                                 // What a damaged body should decode to isn't known, so no count
                                 // is expected here and only the form of the blocks is checked.
                                 check_tsbks(tsbks, *control);
                             },
                             {},
                             {}});
    return readers;
}

// ---- Compact position reporting ----

// The reference of a local decoding, always on the globe (the plane's last place or the home).
double clamped(double v, double limit) {
    return std::clamp(v, -limit, limit);
}

void check_cpr(std::string_view bytes) {
    // The input is laid out as 21 bytes: one of flags, four codes of three bytes, then two
    // reference coordinates of four bytes. cpr_bytes writes the same layout, and the offsets here
    // must follow it.
    const bool odd = (byte_at(bytes, 0) & 1) != 0;
    const bool odd_is_newer = (byte_at(bytes, 0) & 2) != 0;
    // A code has 17 bits, so 0x1FFFF drops the top seven of the three bytes and leaves 0 to
    // 131071.
    const auto code = [&](std::size_t at) { return static_cast<std::uint32_t>(value_at(bytes, at, 3) & 0x1FFFF); };
    const std::uint32_t even_lat = code(1), even_lon = code(4), odd_lat = code(7), odd_lon = code(10);
    // Four signed bytes in steps of 1e-7 degrees reach about 214.7 either way, beyond both limits,
    // hence the clamping.
    const double ref_lat = clamped(static_cast<std::int32_t>(value_at(bytes, 13, 4)) * 1e-7, 90.0);
    const double ref_lon = clamped(static_cast<std::int32_t>(value_at(bytes, 17, 4)) * 1e-7, 180.0);

    // A local decoding takes one pair of codes, even or odd, and the reference settles the zone.
    // The global one further down takes both pairs and no reference.
    const std::uint32_t lat_code = odd ? odd_lat : even_lat, lon_code = odd ? odd_lon : even_lon;
    if (const auto local = cpr_local_decode(odd, lat_code, lon_code, ref_lat, ref_lon)) {
        check_place("a locally decoded position", local->latitude, local->longitude);
        // The zone nearest the reference: within half a zone of it both ways.
        const double dlat = 360.0 / (odd ? 59.0 : 60.0);
        // Even zones are 6 degrees high and odd ones 360/59, about 6.1, so the result may lie at
        // most 3 or about 3.05 degrees away. The 1e-9 allows for rounding.
        check_within("a local latitude's distance from its reference", std::fabs(local->latitude - ref_lat), 0.0,
                     dlat / 2 + 1e-9);
        // The number of longitude zones depends on the latitude, and it is the decoded latitude
        // that counts, not that of the reference.
        const int nl = cpr_nl(local->latitude);
        check_within("a longitude zone count", nl, 1, 59);
        // An odd message has one zone fewer. Near the poles the count is 1, and the lower limit of
        // 1 keeps the odd case from dividing by zero: the single zone is then 360 degrees wide.
        const double dlon = 360.0 / std::max(nl - (odd ? 1 : 0), 1);
        // The distance is measured the short way round. With 180.0 and -179.99 the plain
        // difference is 359.99, which becomes 0.01; without this, right answers across the date
        // line would fail.
        double apart = std::fmod(std::fabs(local->longitude - ref_lon), 360.0);
        apart = std::min(apart, 360.0 - apart);
        check_within("a local longitude's distance from its reference", apart, 0.0, dlon / 2 + 1e-9);
    }
    if (const auto global = cpr_global_decode(even_lat, even_lon, odd_lat, odd_lon, odd_is_newer))
        check_place("a globally decoded position", global->latitude, global->longitude);
}

std::string cpr_bytes(double lat, double lon, double ref_lat, double ref_lon, unsigned flags) {
    const auto even = testkit::cpr_encode(lat, lon, false);
    const auto odd = testkit::cpr_encode(lat, lon, true);
    std::string out(1, static_cast<char>(flags));
    // Each code goes out as three bytes, most significant first, in the order even latitude, even
    // longitude, odd latitude, odd longitude.
    for (std::uint32_t v : {even.latitude_code, even.longitude_code, odd.latitude_code, odd.longitude_code})
        for (int shift : {16, 8, 0}) out += static_cast<char>((v >> shift) & 0xFF);
    for (double ref : {ref_lat, ref_lon}) {
        // 40.64 becomes 406400000, and even 180 degrees, 1800000000, fits in 32 signed bits. The
        // cast to unsigned keeps the bit pattern of a negative number for the shifts below.
        const auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(ref * 1e7)));
        for (int shift : {24, 16, 8, 0}) out += static_cast<char>((v >> shift) & 0xFF);
    }
    return out;
}

Reader cpr_reader() {
    // The examples sit where the zones are awkward: close to the poles, at the date line, at 0, at
    // 87 degrees and near 59.95, where the zone count changes. One has a reference far from the
    // encoded place, and the last sets every bit.
    return Reader{"CPR positions",
                  Kind::Bytes,
                  {cpr_bytes(40.9, -73.5, 40.64, -73.78, 0), cpr_bytes(40.9, -73.5, 40.64, -73.78, 3),
                   cpr_bytes(89.9, 179.9, 89.0, 179.0, 1), cpr_bytes(-89.9, -179.9, -89.5, 179.99, 2),
                   cpr_bytes(0.0, 0.0, 0.0, 0.0, 1), cpr_bytes(87.0, 180.0, 86.99, -179.99, 3),
                   cpr_bytes(-87.0, -0.1, -87.1, 0.1, 0), cpr_bytes(59.95, 10.0, 60.0, 10.0, 1),
                   cpr_bytes(10.0, 100.0, 89.9, -100.0, 2), std::string(21, '\xff')},
                  check_cpr,
                  {},
                  {}};
}

// ---- ACARS messages of any fields ----

// Printable ASCII as the block decoder gives it; line feeds kept where a field may hold them.
std::string printable(std::string_view s, bool line_feeds) {
    // Unfit characters are dropped, not replaced: "A", an escape and "B" give "AB", and "\r\n"
    // keeps only its line feed. A bad character in the finished words thus can't have come from
    // the message fields.
    std::string out;
    for (char c : s)
        if ((c >= 0x20 && c < 0x7F) || (line_feeds && c == '\n')) out += c;
    return out;
}

// "LABEL\tFLIGHT\tTAIL\tTEXT": the text is the rest, line feeds and all.
AcarsMessage acars_message_of(std::string_view input) {
    std::string_view fields[4];
    std::string_view rest = input;
    // When a tab is missing, the field takes all that is left and the later ones are empty:
    // "QP\tUA1" gives a label and a flight, but no tail or text. Nothing limits the lengths, so a
    // mutated label can be longer than an ordinary one.
    for (int i = 0; i < 3; ++i) {
        const std::size_t tab = rest.find('\t');
        fields[i] = rest.substr(0, tab);
        rest = tab == std::string_view::npos ? std::string_view{} : rest.substr(tab + 1);
    }
    fields[3] = rest;
    AcarsMessage m;
    m.frequency = 131'550'000;
    m.mode = '2';
    m.label = printable(fields[0], false);
    m.flight = printable(fields[1], false);
    m.tail = printable(fields[2], false);
    m.text = printable(fields[3], true);
    // The direction comes from a hash of the input, so both directions occur over a run and the
    // same input gives the same message each time. The block id and the message number below
    // follow from it.
    m.from_plane = fuzz::seed_of(input) % 2 == 0;
    m.block_id = m.from_plane ? '3' : 'A';
    m.ack = '!';
    m.message_number = m.from_plane ? "M01A" : "";
    return m;
}

bool is_clock_text(std::string_view t) {
    // "3:05 PM", "12:59 AM"
    const std::size_t colon = t.find(':');
    // The length test makes the fixed offsets after the colon valid, so it must come before they
    // are read: "3:05 PM" has its colon at 1 and 7 characters, "12:59 AM" at 2 and 8.
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || t.size() != colon + 6) return false;
    const int hour = std::atoi(std::string(t.substr(0, colon)).c_str());
    // The hour runs from 1 to 12, so "0:15 AM" and "13:05 PM" fail, as does "3:60 PM" by its tens
    // of minutes.
    return hour >= 1 && hour <= 12 && is_digit(t[colon + 1]) && is_digit(t[colon + 2]) && t[colon + 1] <= '5' &&
           (t.substr(colon + 3) == " AM" || t.substr(colon + 3) == " PM");
}

// The pieces the readers share, on every word and line of the text.
void check_acars_pieces(const std::string& text, std::int32_t offset) {
    std::vector<std::string> words;
    std::string word;
    // The added space ends the last word, which would otherwise be lost. Separators in a row make
    // no empty words: "KBOS,,,1830" gives two.
    for (char c : text + " ") {
        if (c == ' ' || c == '\n' || c == ',') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // A repeated line can make hundreds of words, and each goes through all the parsers below.
    // Only the words are limited; the checks after the loop still get the whole text.
    if (words.size() > 40) words.resize(40);
    for (const std::string& w : words) {
        if (const auto clock = acars_clock_text(w, offset))
            check(is_clock_text(*clock), "a clock text is " + fuzz::escaped(*clock));
        if (const auto p = parse_compact_position(w)) check_place("a compact position", p->latitude, p->longitude);
        if (const auto v = parse_coordinate_number(w, CoordinateKind::Latitude))
            check_within("a latitude number", *v, -90.0, 90.0);
        if (const auto v = parse_coordinate_number(w, CoordinateKind::Longitude))
            check_within("a longitude number", *v, -180.0, 180.0);
        // Only a finite result is asked for here, not a range as for the latitudes and longitudes
        // above.
        for (std::size_t digits : {1u, 2u, 3u})
            if (const auto v = parse_dms_coordinate(w, digits)) fuzz::check_finite("a coordinate in degrees", *v);
        if (const auto feet = parse_altitude_feet(w)) check_within("an altitude in feet", *feet, 0, 60'000);
        if (const auto celsius = parse_signed_temperature(w)) {
            check_within("a temperature", *celsius, -99, 99);
            check_text("a temperature's text", temperature_text(*celsius));
        }
        // The rule is written out a second time and compared both ways, so a wrong yes and a wrong
        // no are both found: "KJFK" must pass, "KJF1" and "KBOSX" must not.
        check(is_airport_ident(w) ==
                  (w.size() == 4 && std::all_of(w.begin(), w.end(), [](char c) { return c >= 'A' && c <= 'Z'; })),
              "is_airport_ident of " + fuzz::escaped(w));
        if (is_airport_ident(w)) check_text("an airport's words", airport_words(w));
    }
    if (const auto p = find_position_in_text(text)) {
        check_place("a position found in a text", p->latitude, p->longitude);
        for (const auto& home : homes())
            check_text("a position's words", position_from_home_text(p->latitude, p->longitude, home));
    }
    check_text("an arrival time's words", eta_text(text, offset));
    check_text("the airports mentioned", mentions_text(text));
    check_text("the links' names", join_names_with_and(link_names(text)));
    // One hash gives both numbers, the first from 0 to 360 and the second from 0 to 300: a hash of
    // 1000 gives 278 and 2. Both ends of each range can occur, and a text gives the same pair on
    // every run.
    const std::uint32_t wind = static_cast<std::uint32_t>(fuzz::seed_of(text));
    check_text("a wind's words", wind_words(wind % 361, wind / 361 % 301));
}

Reader acars_words_reader() {
    // Flight and tail come last in the parameters so that they can be left out, but the line is
    // put together in the order that acars_message_of splits: label, flight, tail, text.
    const auto message = [](const char* label, const char* text, const char* flight = "UA0042",
                            const char* tail = "N123AB") {
        return std::string(label) + "\t" + flight + "\t" + tail + "\t" + text;
    };
    std::vector<std::string> corpus{
        message("44", "POS,N40150W073450,350,KJFK,KBOS,,,1830"),
        message("44", "POS,S89599E179599,-99,KPIT,KORD,,,235959"),
        message("15", "FST01KJFKKBOSN407123W0734567350 M45C 1234"),
        message("15", "FST01EGLLKJFKS999999E17999999999 P05C"),
        message("16", "123456,35000,N 40.5 W 73.25,0123"),
        message("21", "POS N 4030.5,W07315.0,1234,35000,,,-40,1630,KBOS"),
        message("22", "N401230W0734500,,,35000,,,,M45C"),
        message("22", "S995959E9995959,,,60001,,,,P99C"),
        message("32", "P,H,N40.5W73.2,35000,1"),
        message("H1", "POSN40123W073456,BOS,1830,350,JFK,1900,,M45,270150,"),
        message("H1", "#M1BPOS N40150W073450,ABCDE,1234,999,FGHIJ,2400,,P99,360300"),
        message("H1", "FPN/RI:DA:KJFK:AA:KBOS/ETA 1630"),
        message("QP", "KJFKKBOS"),
        message("QQ", "KJFKKBOS1234"),
        message("QR", "EGLL"),
        message("QS", ""),
        message("SA", "0EV163542VS/"),
        message("SA", "1LH204512S2H"),
        message("SQ", "02XAATLKATL3"),
        message("B9", "/KBOS.TI2/KBOS AC8A"),
        message("5Z", "OS KJFK /IR KJFK1234"),
        message("5Z", "C3 KBOS KJFK"),
        message("_d", ""),
        message("80", "METAR KBOS 121854Z 27015G25KT 10SM FEW050 22/12 A3001\nSPECI KJFK 2730KT M05/M10"),
        message("10", "KJFK KBOS KJFK ORD\r\n\n  /ETA 0000"),
        message("", "", "", ""),
        message("ZZ", "N90.0 E180.0 N 90.5 W 180.5 S0.0E0.0")};
    // The cost of 3 brings the usual 600 mutations down to 200, so each of the 27 examples is
    // changed seven or eight times. A message here carries no check of its own, so there is
    // nothing to seal.
    return Reader{"ACARS plain words",
                  Kind::Text,
                  corpus,
                  [](std::string_view input) {
                      const AcarsMessage m = acars_message_of(input);
                      constexpr std::int32_t offsets[] = {-720, -300, 0, 345, 840};
                      // An input gets one of the five offsets by its hash, the same on every run.
                      // The words and the single pieces below are both checked with it.
                      const std::int32_t offset = offsets[fuzz::seed_of(input) % 5];
                      // No place, an ordinary one and a pole: the words measure from it.
                      for (const auto& home : {homes()[0], homes()[1], homes()[2]}) {
                          const AcarsWordsContext context{home, std::string("United Airlines"), offset};
                          check_acars_words(acars_plain_words(m, context));
                          if (const auto airline = message_airline(m, context))
                              check_text("an ACARS message's airline", *airline);
                      }
                      // Once more with an empty context: the words must also be fit to show when
                      // no home or airline has been given.
                      check_acars_words(acars_plain_words(m, {}));
                      // The pieces get the filtered text of the message and not the raw input,
                      // since that is the form in which the words are made from it.
                      check_acars_pieces(m.text, offset);
                  },
                  {},
                  {},
                  3};
}

std::vector<Reader> message_readers() {
    std::vector<Reader> readers{ft8_reader(), wspr_reader(), cpr_reader(), acars_words_reader()};
    // These two come from one call because they share their control object; calling tsbk_readers
    // once for each would give them separate ones.
    for (Reader& r : tsbk_readers()) readers.push_back(std::move(r));
    return readers;
}

// The macro uses its argument twice, so the readers are built once for the reading tests and once
// for the saved ones. None of them has a round trip, so the second list ends up empty, which the
// macro allows for.
BW_FUZZ_READERS(DecodedMessages, message_readers());

}  // namespace
}  // namespace bw
