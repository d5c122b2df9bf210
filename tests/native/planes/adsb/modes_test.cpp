/*
 * Checks the Mode S decoder at two levels: frames handed straight to the parity check, and frames
 * turned into I/Q samples that the demodulator must find again. A decoder object carries state
 * from call to call, namely the addresses it has come to know and the samples left over from the
 * last block, so many tests depend on the order in which frames are fed to one decoder, and use a
 * new decoder where that history must not count. The later tests send a made-up sky of traffic
 * with noise, first as plain sample buffers and then through a simulated USB stick, and tally what
 * comes back against what was sent.
 */
#include "src/planes/adsb/modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <vector>

#include "stickdriver/rtlsdr.h"
#include "testkit/modes_signals.h"
#include "testkit/stick_sim.h"

namespace bw {
namespace {

using testkit::ModeSBurst;
using testkit::ModeSBytes;

// An intact format 17 frame: the first byte 0x8D shifted right by 3 gives 17, and the next three
// bytes are the address 4840D6. The tests damage copies of it, so its parity has to be right.
const ModeSBytes klm = testkit::modes_from_hex("8D4840D6202CC371C32CE0576098");

// Copies no more than the shorter of the two lengths and leaves the rest zero, so a short input
// neither reads past its end nor leaves bytes unset.
ModeSFrame as_frame(const ModeSBytes& bytes) {
    ModeSFrame f{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), f.size()), f.begin());
    return f;
}

ModeSBytes as_bytes(const ModeSFrame& frame) {
    return ModeSBytes(frame.begin(), frame.end());
}

// The remainder worked out as the parity check is defined: wherever a one is left among the first
// 88 bits of a copy, the 25-bit generator is XORed in under it; the last three bytes remain.
std::uint32_t syndrome_bit_by_bit(ModeSFrame f) {
    // 25 bits with the top one set, so XORing it in at bit i clears the one found there and
    // changes just the 24 bits after it.
    const std::uint32_t generator = 0x1FFF409;
    for (unsigned i = 0; i < 88; ++i) {
        if (((f[i / 8] >> (7 - i % 8)) & 1u) == 0) continue;
        for (unsigned g = 0; g < 25; ++g) {
            // Bit 0 is the top bit of byte 0. The last step, i = 87 and g = 24, reaches bit 111,
            // the final bit of the 14 bytes, so the index stays inside the frame.
            if ((generator >> (24 - g)) & 1u) f[(i + g) / 8] ^= static_cast<std::uint8_t>(0x80u >> ((i + g) % 8));
        }
    }
    return (std::uint32_t{f[11]} << 16) | (std::uint32_t{f[12]} << 8) | f[13];
}

// Clean I/Q bytes with each frame's first preamble pulse on a whole sample.
std::vector<std::uint8_t> clean_iq(const std::vector<std::pair<ModeSBytes, std::size_t>>& frames, std::size_t pairs,
                                   float amplitude = 0.5f) {
    std::vector<ModeSBurst> bursts;
    for (const auto& [frame, sample] : frames) {
        ModeSBurst b;
        b.frame = frame;
        // Bursts are placed in seconds, so the sample number is divided by the rate; at 2,000,000
        // pairs a second sample 100 starts at 50 microseconds.
        b.start = static_cast<double>(sample) / testkit::modes_rate;
        b.amplitude = amplitude;
        bursts.push_back(b);
    }
    // A noise level of 0 leaves the pulses alone in the buffer, so a frame that is missed here is
    // missed for its content or its place, not by chance.
    return testkit::modes_iq(bursts, pairs, 0.0f, 1);
}

// Text makes a failed comparison readable, and comparing whole vectors checks the order and the
// number of frames along with their bytes.
std::vector<std::string> hex_of(const std::vector<ModeSFrame>& frames) {
    std::vector<std::string> out;
    for (const auto& f : frames) out.push_back(testkit::modes_hex(f));
    return out;
}

TEST(ModeS, MagnitudesOfTheCornersAndTheCentre) {
    const ModeSDecoder decoder;
    // The four values fit 360 times the distance from 127.4 on both axes, cut to a whole number:
    // (127, 127) is 0.4 off on each, 0.5657 away, giving 203.6 and so 203. A centre of 127.5 would
    // make the two corners equal.
    EXPECT_EQ(decoder.magnitude(0, 0), 64'861);
    EXPECT_EQ(decoder.magnitude(255, 255), 64'963);
    EXPECT_EQ(decoder.magnitude(127, 128), 259);
    EXPECT_EQ(decoder.magnitude(127, 127), 203);
}

TEST(ModeS, SyndromesAreTheBitByBitRemainders) {
    const ModeSDecoder decoder;
    // An intact frame leaves no remainder, which is what the parity check takes as undamaged.
    EXPECT_EQ(modes_syndrome(as_frame(klm)), 0u);
    std::mt19937 rng(5);
    for (int n = 0; n < 2000; ++n) {
        ModeSFrame f;
        // The generator gives 32 bits and the cast keeps the low eight. The fixed seed makes a
        // failure repeat with the same frames.
        for (auto& b : f) b = static_cast<std::uint8_t>(rng());
        ASSERT_EQ(modes_syndrome(f), syndrome_bit_by_bit(f));
    }
    // Every one- and two-bit pattern leaves its own syndrome, none of them 0.
    EXPECT_EQ(decoder.one_bit_syndromes().size(), 112u);
    // 112 * 111 / 2 = 6216 pairs of bits. Entries are looked up by syndrome, so two pairs sharing
    // one would leave the table short of this count.
    EXPECT_EQ(decoder.two_bit_syndromes().size(), 6216u);
    for (const auto& [s, t] : decoder.one_bit_syndromes()) {
        ModeSFrame f{};
        // The remainder is linear under XOR, so an error pattern on an otherwise zero frame has
        // the same syndrome as that error on an intact frame. Bit 10, for example, is mask 0x20 in
        // byte 1.
        f[t / 8] ^= static_cast<std::uint8_t>(0x80u >> (t % 8));
        EXPECT_EQ(s, syndrome_bit_by_bit(f));
        // A syndrome present in both tables would not tell whether one bit or two had to be
        // flipped back.
        EXPECT_FALSE(decoder.two_bit_syndromes().contains(s));
        EXPECT_NE(s, 0u);
    }
    for (const auto& [s, tu] : decoder.two_bit_syndromes()) {
        // Holding the lower bit first gives each pair a single form, so {3, 90} cannot also appear
        // as {90, 3}.
        ASSERT_LT(tu.first, tu.second);
        ModeSFrame f{};
        f[tu.first / 8] ^= static_cast<std::uint8_t>(0x80u >> (tu.first % 8));
        f[tu.second / 8] ^= static_cast<std::uint8_t>(0x80u >> (tu.second % 8));
        ASSERT_EQ(s, syndrome_bit_by_bit(f));
    }
}

// Right parity is not enough to be returned: formats 17 and 18 pass, while the other long formats
// listed are refused even though nothing in them is damaged.
TEST(ModeS, CleanSquittersComeBackAndOtherFormatsNever) {
    const testkit::AdsbMe me = testkit::identification_me("TEST1234");
    struct Case {
        const char* name;
        ModeSBytes frame;
        bool returned;
    };
    const Case cases[] = {
        {"DF 17 as published", klm, true},
        {"DF 18", testkit::df18_frame(0xABCDEF, me), true},
        {"DF 20 with right parity", testkit::long_frame(20, 0, 0x123456, me), false},
        {"DF 11 with right parity", testkit::long_frame(11, 5, 0x123456, me), false},
        {"DF 16 with right parity", testkit::long_frame(16, 0, 0x123456, me), false},
        {"DF 19 with right parity", testkit::long_frame(19, 0, 0x123456, me), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The parity check and the demodulator each get a new decoder for each case, so an address
        // learned from one frame cannot influence the verdict on another.
        ModeSDecoder checked;
        const auto accepted = modes_check_crc(checked, as_frame(c.frame));
        EXPECT_EQ(accepted.has_value(), c.returned);
        if (accepted) {
            EXPECT_EQ(as_bytes(*accepted), c.frame);
        }
        // A refused frame must leave no address behind, since a known address is what later allows
        // damaged frames to be repaired.
        EXPECT_EQ(checked.known_addresses().size(), c.returned ? 1u : 0u);

        ModeSDecoder demodulated;
        // The frame covers samples 100 to 339 of 1000, leaving more than a whole frame length
        // after it for the search to reach it within this one call.
        const auto found = modes_demodulate(demodulated, clean_iq({{c.frame, 100}}, 1000));
        EXPECT_EQ(hex_of(found), c.returned ? std::vector{testkit::modes_hex(c.frame)} : std::vector<std::string>{});
    }
    ModeSDecoder decoder;
    ASSERT_TRUE(modes_check_crc(decoder, as_frame(klm)));
    EXPECT_TRUE(decoder.known_addresses().contains(0x4840D6));
}

TEST(ModeS, OneOrTwoFlippedBitsAreRepairedOnlyForAKnownAddress) {
    // Two decoders see the same damage. This one has learned the address from an intact frame; the
    // other has heard nothing, so the difference in outcome comes from the known address alone.
    ModeSDecoder knows;
    ASSERT_TRUE(modes_check_crc(knows, as_frame(klm)));
    ModeSDecoder fresh;
    // All 112 positions are tried, the address bits 8 to 31 among them. With one of those flipped
    // the address as received is unknown, so the lookup has to use the address after the repair.
    for (unsigned t = 0; t < 112; ++t) {
        const ModeSFrame damaged = as_frame(testkit::flip_bits(klm, {t}));
        const auto repaired = modes_check_crc(knows, damaged);
        ASSERT_TRUE(repaired) << "bit " << t;
        EXPECT_EQ(as_bytes(*repaired), klm);
        // The refusal must also leave this decoder without the address; had it been learned here,
        // the next damaged copy would be accepted.
        EXPECT_FALSE(modes_check_crc(fresh, damaged)) << "bit " << t;
    }
    EXPECT_TRUE(fresh.known_addresses().empty());
    for (unsigned t = 0; t < 112; ++t) {
        // Starting at t + 1 visits each of the 6216 pairs once and never flips the same bit twice,
        // which would restore the frame.
        for (unsigned u = t + 1; u < 112; ++u) {
            const ModeSFrame damaged = as_frame(testkit::flip_bits(klm, {t, u}));
            const auto repaired = modes_check_crc(knows, damaged);
            ASSERT_TRUE(repaired) << "bits " << t << ", " << u;
            ASSERT_EQ(as_bytes(*repaired), klm);
        }
    }
    // One bit in the format field and one in the parity, which starts at bit 88: two-bit repair is
    // refused to an unknown address as well.
    EXPECT_FALSE(modes_check_crc(fresh, as_frame(testkit::flip_bits(klm, {3, 90}))));
    // A repaired frame never makes its address known.
    EXPECT_EQ(knows.known_addresses().size(), 1u);
    // Three flipped bits are beyond repair.
    EXPECT_FALSE(modes_check_crc(knows, as_frame(testkit::flip_bits(klm, {10, 50, 100}))));
}

TEST(ModeS, RepairsThroughTheDemodulator) {
    // Format 17 read as 16 or 19, and as 1 (its top bit lost): each passes the format filter and
    // comes back whole once the address is known.
    struct Case {
        const char* name;
        std::initializer_list<unsigned> bits;
    };
    // Format 17 is 10001 in binary. Clearing bit 4 gives 10000 = 16, setting bit 3 gives 10011 =
    // 19, and clearing bit 0 gives 00001 = 1.
    const Case cases[] = {
        {"df read as 16", {4}},         {"df read as 19", {3}},  {"df read as 1", {0}},
        {"a bit of the address", {20}}, {"a parity bit", {111}}, {"two bits", {7, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ModeSBytes damaged = testkit::flip_bits(klm, c.bits);
        ModeSDecoder decoder;
        // Nothing is known yet, so the damaged frame alone is refused. The same decoder goes on to
        // the next block, which shows that the refusal did not teach it the address.
        const auto first = modes_demodulate(decoder, clean_iq({{damaged, 100}}, 2000));
        EXPECT_TRUE(first.empty());
        // The intact frame has to come first: it makes the address known, and the damaged copy 500
        // samples later in the same block is then repaired to the same bytes.
        const auto found = modes_demodulate(decoder, clean_iq({{klm, 100}, {damaged, 600}}, 2000));
        EXPECT_EQ(hex_of(found), (std::vector{testkit::modes_hex(klm), testkit::modes_hex(klm)}));
    }
}

TEST(ModeS, FramesAcrossBlocksAndCloseTogether) {
    const ModeSBytes second = testkit::df17_frame(0x40621D, testkit::identification_me("SECOND"));
    const std::string a = testkit::modes_hex(klm), b = testkit::modes_hex(second);

    // Preamble in the last 240 samples of the first block: found when the next one comes.
    {
        // The frame starts at pair 3850 and needs 240 samples, while the first 8000 bytes end at
        // pair 4000. So 150 samples fall in the first block and 90 in the second.
        const auto iq = clean_iq({{klm, 4000 - 150}}, 8000);
        ModeSDecoder decoder;
        EXPECT_TRUE(modes_demodulate(decoder, std::span(iq).first(8000)).empty());
        // The decoder holds back at most one frame length of samples, so memory use does not grow
        // with the number of blocks.
        EXPECT_LE(decoder.carried(), 240u);
        EXPECT_EQ(hex_of(modes_demodulate(decoder, std::span(iq).subspan(8000))), std::vector{a});
    }
    // A first block of odd length: its last byte is dropped, not taken for the next block's I.
    {
        auto iq = clean_iq({{klm, 4000 - 150}}, 8000);
        std::vector<std::uint8_t> first(iq.begin(), iq.begin() + 8000);
        first.push_back(200);
        ModeSDecoder decoder;
        EXPECT_TRUE(modes_demodulate(decoder, first).empty());
        EXPECT_EQ(hex_of(modes_demodulate(decoder, std::span(iq).subspan(8000))), std::vector{a});
    }
    // Blocks of every small size, odd ones among them, still find every frame once.
    {
        const auto iq = clean_iq({{klm, 300}, {second, 900}, {klm, 1500}}, 2200);
        ModeSDecoder decoder;
        std::vector<ModeSFrame> found;
        std::size_t at = 0;
        // Sizes run 0, 37, 74 and so on, wrapping at 301, so the first call is empty. At most 300
        // bytes, 150 samples, go in at once, less than the 240 of a frame, so each frame has to be
        // joined from several calls.
        for (std::size_t size = 0; at < iq.size(); size = (size + 37) % 301) {
            // Rounded down to even, 37 bytes becoming 36, because the decoder drops a trailing odd
            // byte and the stream would then lose its I/Q pairing.
            std::size_t n = std::min(size & ~std::size_t{1}, iq.size() - at);
            const auto got = modes_demodulate(decoder, std::span(iq).subspan(at, n));
            found.insert(found.end(), got.begin(), got.end());
            at += n;
        }
        EXPECT_EQ(hex_of(found), (std::vector{a, b, a}));
    }
    // 240 samples apart, both are found; a frame whose preamble begins inside the first one's 240
    // samples is not looked at once the first is taken (the published frame ends in a zero bit,
    // so the second's first pulse leaves its last bit as it was).
    {
        ModeSDecoder decoder;
        // The first frame fills samples 100 to 339, so a start at 340 is the earliest that follows
        // it without overlap.
        EXPECT_EQ(hex_of(modes_demodulate(decoder, clean_iq({{klm, 100}, {second, 340}}, 1000))), (std::vector{a, b}));
        ModeSDecoder skipped;
        EXPECT_EQ(hex_of(modes_demodulate(skipped, clean_iq({{klm, 100}, {second, 339}}, 1000))), std::vector{a});
        // The same second frame is found when the first one is not taken.
        const ModeSBytes beyond_repair = testkit::flip_bits(klm, {30, 40, 50});
        ModeSDecoder looked;
        // Skipping ahead is tied to accepting a frame, not to seeing a preamble: a refused
        // candidate must not hide a good frame that begins 239 samples later.
        EXPECT_EQ(hex_of(modes_demodulate(looked, clean_iq({{beyond_repair, 100}, {second, 339}}, 1000))),
                  std::vector{b});
    }
}

TEST(ModeS, KnownAddressesAreEmptiedWhenTheyPassTwoThousand) {
    ModeSDecoder decoder;
    const testkit::AdsbMe me = testkit::identification_me("FILL");
    // Each address is new, so the set grows by one a turn. The 2001st still finds 2000 there,
    // which is not over the limit, and is added.
    for (std::uint32_t address = 1; address <= 2001; ++address) {
        ASSERT_TRUE(modes_check_crc(decoder, as_frame(testkit::df17_frame(address, me))));
    }
    EXPECT_EQ(decoder.known_addresses().size(), 2001u);
    // With 2001 held, the next new address empties the set and then goes in itself, which leaves a
    // size of 1 and not 0.
    ASSERT_TRUE(modes_check_crc(decoder, as_frame(klm)));
    EXPECT_EQ(decoder.known_addresses().size(), 1u);
    EXPECT_TRUE(decoder.known_addresses().contains(0x4840D6));
    // A damaged frame of an address that was emptied out is no longer repaired.
    EXPECT_FALSE(modes_check_crc(decoder, as_frame(testkit::flip_bits(testkit::df17_frame(7, me), {50}))));
}

TEST(ModeS, RandomBytesOfEveryLengthAreSafe) {
    std::mt19937 rng(11);
    // One decoder takes all the blocks, so odd lengths, empty blocks and carried samples meet in
    // many combinations instead of from a clean start.
    ModeSDecoder decoder;
    std::vector<std::uint8_t> block;
    std::size_t frames = 0;
    for (std::size_t size = 0; size < 1200; ++size) {
        block.resize(size);
        for (auto& b : block) b = static_cast<std::uint8_t>(rng());
        const auto found = modes_demodulate(decoder, block);
        frames += found.size();
        ASSERT_LE(decoder.carried(), 240u);
    }
    // Falls from a full stick block, and one byte more, to 1 and 0 bytes, then back up to a large
    // odd size, so a big carry is followed by almost no new data.
    for (std::size_t size : {262'144u, 262'145u, 1u, 0u, 131'071u}) {
        block.resize(size);
        for (auto& b : block) b = static_cast<std::uint8_t>(rng());
        frames += modes_demodulate(decoder, block).size();
    }
    // With no address known no repair can happen, so a frame could come back just by matching the
    // parity exactly. The fixed seed keeps this outcome from changing between runs.
    EXPECT_EQ(frames, 0u);
    EXPECT_TRUE(decoder.known_addresses().empty());
}

// ---- Through the transmitter ------------------------------------------------------------------

constexpr std::size_t stick_block = 262'144;  // bytes: 65.5 ms at 2,000,000 pairs a second
// The noise level is worked out from this same amplitude, which keeps the signal-to-noise figures
// true if it is changed.
constexpr float pulse_amplitude = 0.5f;

// A sky of twelve aircraft near 40 N 75 W: identifications, even and odd positions, both
// velocity subtypes, format 18 squitters and format 11 all-call replies, in a random order.
std::vector<ModeSBytes> sky_frames(std::size_t count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<ModeSBytes> frames;
    for (std::size_t n = 0; n < count; ++n) {
        // Addresses lie 0x1111 apart, and few of them are shared among many frames, so each one
        // soon becomes known and its damaged frames can be repaired.
        const std::uint32_t address = 0xA00000 + 0x1111 * static_cast<std::uint32_t>(rng() % 12);
        const double lat = 40.0 + 0.001 * static_cast<double>(n % 500),
                     lon = -75.0 + 0.0007 * static_cast<double>(n % 700);
        testkit::AirbornePositionFields p;
        p.altitude_feet = 1000 + 25 * static_cast<int>(rng() % 1500);
        // Ten equal chances: seven give format 17, one format 18 and two format 11. The format 11
        // replies are never expected back; they are there as other traffic that the decoder must
        // pass over.
        switch (rng() % 10) {
            case 0:
                frames.push_back(
                    testkit::df17_frame(address, testkit::identification_me("BWK" + std::to_string(address % 1000))));
                break;
            case 1:
            case 2:
            case 3: {
                // Follows the frame number, not the aircraft, so one aircraft's frames do not
                // strictly alternate between even and odd.
                p.odd = (n % 2) != 0;
                const auto codes = testkit::cpr_encode(lat, lon, p.odd);
                p.latitude_code = codes.latitude_code;
                p.longitude_code = codes.longitude_code;
                frames.push_back(testkit::df17_frame(address, testkit::airborne_position_me(p)));
                break;
            }
            case 4:
            case 5: {
                const bool supersonic = (n % 5) == 0;
                const auto v = testkit::ground_velocity(static_cast<double>(rng() % 900) - 450.0,
                                                        static_cast<double>(rng() % 900) - 450.0,
                                                        static_cast<int>(rng() % 6000) - 3000, supersonic);
                frames.push_back(testkit::df17_frame(address, testkit::velocity_me(v)));
                break;
            }
            case 6:
                // One above the aircraft's address, which cannot meet another aircraft's because
                // of the 0x1111 spacing, so format 18 has to make its own addresses known.
                frames.push_back(testkit::df18_frame(address + 1, testkit::identification_me("TISB")));
                break;
            case 7:
            case 8:
                frames.push_back(testkit::df11_all_call(address));
                break;
            default:
                frames.push_back(testkit::df17_frame(address, testkit::airborne_position_me(p)));
                break;
        }
    }
    return frames;
}

// not_sent also counts a frame returned more often than it was sent, because tally uses up one
// sent copy for each match. share gives 0 when no format 17 frame was sent, avoiding a division by
// zero.
struct Tally {
    std::size_t df17_sent = 0, df17_found = 0, df18_sent = 0, df18_found = 0, not_sent = 0;
    double share() const { return df17_sent ? static_cast<double>(df17_found) / static_cast<double>(df17_sent) : 0.0; }
};

// Feeds the bytes as the stick reads them, 262,144 at a time, to one decoder.
std::vector<ModeSFrame> demodulate_blocks(std::span<const std::uint8_t> iq, std::size_t block = stick_block) {
    // Kept for the whole stream, so that frames lying across two blocks are joined and known
    // addresses last from block to block.
    ModeSDecoder decoder;
    std::vector<ModeSFrame> found;
    for (std::size_t at = 0; at < iq.size(); at += block) {
        const auto got = modes_demodulate(decoder, iq.subspan(at, std::min(block, iq.size() - at)));
        found.insert(found.end(), got.begin(), got.end());
    }
    return found;
}

Tally tally(const std::vector<ModeSBurst>& sent, const std::vector<ModeSFrame>& found) {
    Tally t;
    // A multiset, because the same bytes may be sent several times and each sending may be found
    // once.
    std::multiset<std::string> on_air;
    for (const auto& b : sent) {
        const unsigned df = b.frame[0] >> 3;
        if (df == 17) ++t.df17_sent;
        if (df == 18) ++t.df18_sent;
        on_air.insert(testkit::modes_hex(b.frame));
    }
    for (const auto& f : found) {
        const auto it = on_air.find(testkit::modes_hex(f));
        if (it == on_air.end()) {
            ++t.not_sent;
            continue;
        }
        // Erasing by iterator removes a single copy; erasing by value would drop all equal frames
        // and count later good ones as never sent.
        on_air.erase(it);
        (modes_downlink_format(f) == 17 ? t.df17_found : t.df18_found)++;
    }
    return t;
}

TEST(ModeSOnTheAir, FoundShareBySignalToNoise) {
    std::printf("signal to noise: DF17 frames found, DF18 found, frames never sent\n");
    // Counts tenths of a decibel in whole numbers, so 10.0 to 16.0 dB in steps of 0.5 is reached
    // exactly. The step of 5 also keeps the seeds tenth, tenth + 1 and tenth + 2 from repeating at
    // the next level.
    for (int tenth = 100; tenth <= 160; tenth += 5) {
        const double snr = tenth / 10.0;
        const auto frames = sky_frames(900, static_cast<std::uint32_t>(tenth));
        const auto bursts = testkit::modes_traffic(
            frames, {.amplitude = pulse_amplitude, .seed = static_cast<std::uint32_t>(tenth + 1)});
        // 400 microseconds after the last start leaves room for the whole of the last frame, which
        // lasts 120.
        const double seconds = bursts.back().start + 400e-6;
        const auto iq =
            testkit::modes_iq(bursts, static_cast<std::size_t>(seconds * testkit::modes_rate),
                              testkit::modes_noise_rms(pulse_amplitude, snr), static_cast<std::uint32_t>(tenth + 2));
        const Tally t = tally(bursts, demodulate_blocks(iq));
        std::printf("%5.1f dB: %4zu of %4zu (%5.1f %%), %3zu of %3zu, %zu\n", snr, t.df17_found, t.df17_sent,
                    100.0 * t.share(), t.df18_found, t.df18_sent, t.not_sent);
        // Holds at the weak levels too, where no share is demanded: a frame may be lost to noise,
        // but a wrong one must not be made out of it.
        EXPECT_EQ(t.not_sent, 0u) << snr << " dB";
        if (snr >= 14.0) {
            EXPECT_GE(t.share(), 0.5) << snr << " dB";
        }
        if (snr >= 16.0) {
            EXPECT_GT(t.df18_found, 0u);
        }
    }
}

TEST(ModeSOnTheAir, NoiseAloneGivesNothing) {
    for (float rms : {0.02f, 0.07f, 0.15f, 0.4f}) {
        // 2,000,000 pairs make 4,000,000 bytes, fed as sixteen blocks with the last one short. The
        // seed follows the noise level, so the four runs differ.
        const auto iq = testkit::modes_iq({}, 2'000'000, rms, static_cast<std::uint32_t>(rms * 1000));
        EXPECT_TRUE(demodulate_blocks(iq).empty()) << rms;
    }
}

TEST(ModeSOnTheAir, ThroughTheSimulatedStick) {
    // Comes before the stick is plugged in and opened, and stays in scope until the end, so the
    // reads below go to the simulated device.
    testkit::ScopedSimUsb usb;
    const auto frames = sky_frames(300, 99);
    // Each frame starts on a whole sample, where the slicer is at its best.
    auto bursts = testkit::modes_traffic(frames, {.first_start = 2e-3, .amplitude = pulse_amplitude, .seed = 98});
    for (auto& b : bursts) b.start = std::round(b.start * testkit::modes_rate) / testkit::modes_rate;
    auto emitter = std::make_shared<testkit::ModeSEmitter>(1'090'000'000.0);
    emitter->send(bursts);
    auto scene = std::make_shared<testkit::Scene>();
    scene->add(emitter);
    // 20 dB is above the top of the sweep, so what is lost here points to the path through the
    // stick and not to the noise.
    scene->set_noise(testkit::modes_noise_rms(pulse_amplitude, 20.0));
    testkit::StickConfig config;
    config.scene = scene;
    usb->plug(config);

    auto sdr = RtlSdr::open(DeviceId::Index(0));
    // These are assertions because the next lines use sdr; going on after a failed open would
    // dereference an empty result.
    ASSERT_TRUE(sdr.has_value());
    ASSERT_TRUE(sdr->set_tuner_gain(TunerGain::Auto()));
    ASSERT_TRUE(sdr->reset_buffer());
    ASSERT_TRUE(sdr->set_center_freq(1'090'000'000));
    ASSERT_TRUE(sdr->set_sample_rate(2'000'000));
    ModeSDecoder decoder;
    std::vector<ModeSFrame> found;
    std::vector<std::uint8_t> block(stick_block);
    const double seconds = bursts.back().start + 1e-3;
    // Advances by the signal time each block holds, 131,072 pairs or 65.536 ms, and not by a
    // clock, so the reads cover the last burst however fast the test runs.
    for (double read = 0; read < seconds; read += static_cast<double>(stick_block / 2) / 2e6) {
        const auto n = sdr->read_sync(block);
        ASSERT_TRUE(n.has_value());
        // Takes the bytes the read delivered; the rest of the buffer may still hold samples of the
        // block before.
        const auto got = modes_demodulate(decoder, std::span(block).first(*n));
        found.insert(found.end(), got.begin(), got.end());
    }
    const Tally t = tally(bursts, found);
    EXPECT_EQ(t.not_sent, 0u);
    // Whole-number division rounds the bound down: with 210 sent, 205 are enough, and with 30
    // sent, 29.
    EXPECT_GE(t.df17_found, t.df17_sent * 98 / 100);
    EXPECT_GE(t.df18_found, t.df18_sent * 98 / 100);
}

}  // namespace
}  // namespace bw
