/*
 * Checks that AprsDemodulator turns 48 kHz sound back into AX.25 frames. Packets are built from
 * known bytes with the testkit, either whole or as hand-made line bits between flags, and their
 * sound goes through demodulate, which feeds one demodulator block by block and gathers its
 * frames. The tests compare the number of frames, their bytes without the FCS, or both, so lost,
 * doubled and altered packets show up. No state passes from one call of demodulate to the next.
 */
#include "src/ham/aprs_demod.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/aprs_signals.h"

namespace bw {
namespace {

using testkit::afsk_sound;
using testkit::append_flag;
using testkit::Ax25Fields;
using Frames = std::vector<std::vector<std::uint8_t>>;

// Equal arguments give equal fields, so a test can make the sound from one call and the expected
// frame from another.
Ax25Fields packet(std::string information = "!4903.50N/07201.75W-Test") {
    Ax25Fields fields;
    fields.path = {{"WIDE1", 1, true}, {"WIDE2", 1, false}};
    fields.information = std::move(information);
    return fields;
}

std::vector<float> silence(double seconds) {
    // The cast drops part samples: 0.0207 s gives 993 samples, and 0 s gives an empty vector.
    return std::vector<float>(static_cast<std::size_t>(seconds * 48'000), 0.0f);
}

void append(std::vector<float>& to, const std::vector<float>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// The frames of the sound fed in blocks of `block` samples, as the listener hands them on.
Frames demodulate(const std::vector<float>& sound, std::size_t block = 1'366) {
    // Kept for the whole sound: a packet spans many blocks, and a repeat can only be recognised by
    // the demodulator that met the first one.
    AprsDemodulator demodulator;
    Frames frames;
    for (std::size_t at = 0; at < sound.size(); at += block) {
        // The last block is cut short because subspan must not run past the end: 48,000 samples
        // make 35 blocks of 1,366 and one of 190.
        const auto got = aprs_demodulate(demodulator, std::span(sound).subspan(at, std::min(block, sound.size() - at)));
        frames.insert(frames.end(), got.begin(), got.end());
    }
    return frames;
}

// The stuffed bits of bytes with their FCS, without flags.
std::vector<std::uint8_t> bare_bits(const std::vector<std::uint8_t>& bytes) {
    return testkit::hdlc_bits(bytes, 0);
}

void append_bits(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

TEST(AprsDemodulator, FrameCheckIsTheHdlcCrc) {
    const std::string check = "123456789";
    // 0x906E is the published check value of CRC-16/X-25 for these nine digits.
    EXPECT_EQ(
        Crc(ax25_fcs_parameters()).bytes(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())),
        0x906Eu);
}

TEST(AprsDemodulator, CleanPacketOnceThoughSeveralSlicersReadIt) {
    const auto frame = testkit::ax25_frame(packet());
    const Frames frames = demodulate(testkit::aprs_packet_sound(packet()));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], frame);
}

TEST(AprsDemodulator, RepeatWithinASecondOnceAfterASecondAgain) {
    struct Case {
        const char* name;
        double gap_s;
        std::size_t frames;
    };
    // The gap is silence between the two sounds, so the ends of the packets lie apart by the gap
    // plus the length of one packet.
    const Case cases[] = {{"repeat at once", 0.0, 1}, {"repeat 0.3 s later", 0.3, 1}, {"repeat 1.2 s later", 1.2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> sound = testkit::aprs_packet_sound(packet());
        append(sound, silence(c.gap_s));
        append(sound, testkit::aprs_packet_sound(packet()));
        EXPECT_EQ(demodulate(sound).size(), c.frames);
    }
}

TEST(AprsDemodulator, FramesBetweenFlags) {
    // The information differs from that of packet(), so this frame is no repeat when a good first
    // frame comes before it.
    const auto good = testkit::with_ax25_fcs(testkit::ax25_frame(packet(">after")));
    std::vector<std::uint8_t> damaged = testkit::with_ax25_fcs(testkit::ax25_frame(packet()));
    // Flipped after the FCS was added, so the bytes no longer match it.
    damaged[20] ^= 0x04;
    std::vector<std::uint8_t> fcs_damaged = testkit::with_ax25_fcs(testkit::ax25_frame(packet()));
    // Here the frame's own bytes are intact and only the FCS is wrong.
    fcs_damaged.back() ^= 0x80;
    // 16 bytes and the FCS: the shortest frame that is checked.
    const std::vector<std::uint8_t> shortest = testkit::with_ax25_fcs(std::vector<std::uint8_t>(16, 0x42));
    const std::vector<std::uint8_t> too_short = testkit::with_ax25_fcs(std::vector<std::uint8_t>(15, 0x42));
    // With the FCS, 397 bytes make 399 x 8 = 3,192 bits and are still read; one byte more makes
    // 3,200 bits and is refused.
    const std::vector<std::uint8_t> longest = testkit::with_ax25_fcs(std::vector<std::uint8_t>(397, 0x00));
    const std::vector<std::uint8_t> too_long = testkit::with_ax25_fcs(std::vector<std::uint8_t>(398, 0x00));

    struct Case {
        const char* name;
        std::vector<std::uint8_t> first;  // line bits between the opening flags and the next flag
        std::size_t frames;               // good frames read, the "after" packet that follows included
    };
    std::vector<std::uint8_t> seven_ones = bare_bits(testkit::with_ax25_fcs(testkit::ax25_frame(packet())));
    // The zero ends any run of ones before it, so at least seven ones follow whatever the frame
    // holds at bit 60. Bit stuffing never lets that happen inside a frame.
    seven_ones.insert(seven_ones.begin() + 60, {0, 1, 1, 1, 1, 1, 1, 1});
    // 143 bits are one short of the 18 bytes a frame needs, while 150 are long enough but leave 6
    // bits over. A good frame with one extra bit is refused too, although its bytes and FCS are
    // right.
    const Case cases[] = {
        {"good frame", bare_bits(testkit::with_ax25_fcs(testkit::ax25_frame(packet()))), 2},
        {"wrong byte", bare_bits(damaged), 1},
        {"wrong FCS", bare_bits(fcs_damaged), 1},
        {"143 bits", std::vector<std::uint8_t>(143, 0), 1},
        {"not whole bytes", std::vector<std::uint8_t>(150, 0), 1},
        {"not whole bytes of a good frame",
         [&] {
             auto bits = bare_bits(testkit::with_ax25_fcs(testkit::ax25_frame(packet())));
             bits.push_back(0);
             return bits;
         }(),
         1},
        {"seven ones inside", seven_ones, 1},
        {"18 bytes", bare_bits(shortest), 2},
        {"17 bytes", bare_bits(too_short), 1},
        {"3,192 bits", bare_bits(longest), 2},
        {"3,200 bits", bare_bits(too_long), 1},
        {"no frame at all", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bits;
        for (int i = 0; i < 10; ++i) append_flag(bits);
        append_bits(bits, c.first);
        append_flag(bits);  // closes the first and opens the next
        append_bits(bits, bare_bits(good));
        for (int i = 0; i < 10; ++i) append_flag(bits);
        const Frames frames = demodulate(afsk_sound(bits));
        // This check has to end the test on a mismatch, because back() on an empty vector is
        // undefined.
        ASSERT_EQ(frames.size(), c.frames);
        EXPECT_EQ(frames.back(), std::vector<std::uint8_t>(good.begin(), good.end() - 2));
        // Of the cases with two frames only the 18-byte one has fewer than 200 line bits; its
        // frame comes out as 16 bytes, without the FCS.
        if (c.frames == 2 && c.first.size() < 200) {
            EXPECT_EQ(frames[0].size(), 16u);
        }
    }
}

TEST(AprsDemodulator, SevenOnesIgnoreBytesUntilTheNextFlag) {
    // After the ones, a whole good frame's bits with no flag before it: nothing is read.
    std::vector<std::uint8_t> bits;
    for (int i = 0; i < 10; ++i) append_flag(bits);
    append_bits(bits, bare_bits(testkit::with_ax25_fcs(testkit::ax25_frame(packet(">one")))));
    // The first packet is dropped as well, because it ends in these ones and not in a flag.
    append_bits(bits, {1, 1, 1, 1, 1, 1, 1, 0});
    append_bits(bits, bare_bits(testkit::with_ax25_fcs(testkit::ax25_frame(packet(">two")))));
    for (int i = 0; i < 10; ++i) append_flag(bits);
    EXPECT_TRUE(demodulate(afsk_sound(bits)).empty());
}

TEST(AprsDemodulator, SilenceAndNoiseGiveNothing) {
    EXPECT_TRUE(demodulate(silence(3.0)).empty());
    std::vector<float> noise = silence(20.0);
    testkit::add_aprs_noise(noise, 0.5f, 0.0, 7);
    EXPECT_TRUE(demodulate(noise).empty());
    std::vector<float> loud = silence(2.0);
    testkit::add_aprs_noise(loud, 3'000.0f, 0.0, 8);  // any scale
    EXPECT_TRUE(demodulate(loud).empty());
}

TEST(AprsDemodulator, PacketSplitAcrossCallsAnywhere) {
    std::vector<float> sound = silence(0.1);
    append(sound, testkit::aprs_packet_sound(packet()));
    const auto frame = testkit::ax25_frame(packet());
    // At 1,200 baud a bit lasts 40 samples, so blocks of 1 and 7 cut inside bits. With blocks of
    // 1,366 the packet starts 702 samples into the fourth block, after 4,800 samples of silence.
    for (const std::size_t block : {1u, 7u, 333u, 1'366u, 4'001u, 100'000u}) {
        SCOPED_TRACE(block);
        const Frames frames = demodulate(sound, block);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], frame);
    }
}

TEST(AprsDemodulator, UnequalTonesAndScales) {
    // The tones differ by up to about 9 dB either way. The last two pairs are equal but extremely
    // quiet or loud, so no fixed level can serve as a threshold.
    const testkit::AfskOptions levels[] = {{0.5f, 0.25f}, {0.25f, 0.5f},    {0.5f, 0.18f},
                                           {0.18f, 0.5f}, {0.002f, 0.002f}, {9'000.0f, 9'000.0f}};
    for (const auto& level : levels) {
        SCOPED_TRACE(level.mark_level / level.space_level);
        EXPECT_EQ(demodulate(testkit::aprs_packet_sound(packet(), level)).size(), 1u);
    }
}

TEST(AprsDemodulator, EveryPacketAt12Db) {
    int read = 0;
    constexpr int count = 40;
    for (int i = 0; i < count; ++i) {
        // Each packet starts about 48 samples later than the one before, which is 8 samples
        // further into a 40-sample bit, so the bit timing varies.
        std::vector<float> sound = silence(0.05 + 0.001 * i);
        append(sound, testkit::aprs_packet_sound(packet(">packet " + std::to_string(i))));
        append(sound, silence(0.05));
        testkit::add_aprs_noise(sound, 0.5f, 12.0, 100 + i);
        const Frames frames = demodulate(sound);
        // A missed packet passes here and fails the total at the end; a second frame fails at
        // once.
        ASSERT_LE(frames.size(), 1u);
        if (frames.size() == 1) {
            EXPECT_EQ(frames[0], testkit::ax25_frame(packet(">packet " + std::to_string(i))));
            ++read;
        }
    }
    EXPECT_EQ(read, count);
}

// The share of packets read at each SNR in 3 kHz; every frame returned must be one that was sent.
TEST(AprsDemodulator, SensitivityCurve) {
    constexpr int count = 50;
    std::vector<std::pair<double, double>> curve;
    for (const double snr : {5.0, 6.0, 7.0, 8.0, 9.0, 12.0}) {
        int read = 0;
        for (int i = 0; i < count; ++i) {
            const std::string information = "!4903.50N/07201.75W>088/036 packet " + std::to_string(i);
            std::vector<float> sound = silence(0.02 + 0.0007 * i);
            append(sound, testkit::aprs_packet_sound(packet(information)));
            append(sound, silence(0.02));
            // The last argument runs from 5,000 to 5,049 at 5 dB and from 6,000 at 6 dB, so no two
            // sounds share a value.
            testkit::add_aprs_noise(sound, 0.5f, snr, 1'000 * static_cast<std::uint64_t>(snr) + i);
            for (const auto& frame : demodulate(sound)) {
                ASSERT_EQ(frame, testkit::ax25_frame(packet(information)));
                ++read;
            }
        }
        curve.emplace_back(snr, static_cast<double>(read) / count);
        std::printf("%4.1f dB: %5.1f %% read\n", snr, 100.0 * read / count);
    }
    // The index follows the order of the SNR list above; a value added before 9.0 would shift it.
    // The shares below 9 dB are printed without a limit.
    EXPECT_GE(curve[4].second, 0.5);  // 9 dB
    EXPECT_EQ(curve.back().second, 1.0);
}

}  // namespace
}  // namespace bw
