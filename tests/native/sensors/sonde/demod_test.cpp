/*
 * Turns known frames into discriminator sound, demodulates it and expects the same frames back.
 * The frames are whitened, spelled out as bits and drawn as square waves of ten samples a bit, or
 * made by the testkit as smoother signals. The demodulator keeps its bit clock and any unfinished
 * frame between calls, so most tests use a fresh one through demodulate, while those about cuts
 * and silence hold on to theirs.
 */
#include "src/sensors/sonde/demod.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "testkit/sonde_signals.h"
#include "testkit/spoilt_sound.h"

namespace bw {
namespace {

using Frames = std::vector<std::vector<std::uint8_t>>;

// Ideal discriminator values at 48 kHz: ten samples of +1 or -1 a bit, after a lead of
// alternating bits.
std::vector<float> square_sound(const std::vector<std::uint8_t>& bits, std::size_t lead = 64) {
    // One standard frame of 320 bytes makes 2,560 bits; with the 80 that on_air_bits adds and a
    // lead of 64 at both ends that is 2,768 bits, or 27,680 samples.
    std::vector<float> out;
    auto put = [&](unsigned bit) { out.insert(out.end(), 10, bit ? 1.0f : -1.0f); };
    for (std::size_t k = 0; k < lead; ++k) put(k % 2);
    for (const auto b : bits) put(b);
    for (std::size_t k = 0; k < lead; ++k) put(k % 2);
    return out;
}

std::vector<std::uint8_t> on_air_bits(const Frames& frames) {
    std::vector<std::uint8_t> bits;
    for (const auto& f : frames) {
        const auto b = testkit::rs41_bits(testkit::rs41_whitened(f));
        bits.insert(bits.end(), b.begin(), b.end());
        // Alternating bits part the frames, so the search for the next header starts in something
        // that is not one.
        for (std::size_t k = 0; k < 80; ++k) bits.push_back(k % 2);
    }
    return bits;
}

Frames demodulate(const std::vector<float>& sound) {
    Rs41Demod demod(48'000.0f);
    return rs41_demodulate(demod, sound);
}

std::vector<std::uint8_t> frame_of(std::uint8_t type) {
    auto f = testkit::rs41_frame({});
    // The type byte is set first and the length made to agree with it; resize writes 0x33 only
    // into bytes it adds, so the frame's own bytes stay.
    f[rs41_frame_type_position] = type;
    f.resize(type == rs41_long_frame_type ? rs41_long_length : rs41_standard_length, 0x33);
    return f;
}

TEST(Rs41Demod, TwoCleanFramesInARowComeOutWhole) {
    const Frames sent = {testkit::rs41_frame({.serial = "S1234567"}), testkit::rs41_frame({.serial = "T7654321"})};
    const auto got = demodulate(square_sound(on_air_bits(sent)));
    ASSERT_EQ(got.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(got[k].size(), rs41_standard_length);
        EXPECT_TRUE(std::equal(rs41_header.begin(), rs41_header.end(), got[k].begin()));
        EXPECT_EQ(got[k], sent[k]);
    }
}

// Discriminator values that are not finite are silence: a few before the frames no longer leave
// the offset tracker and the clock without a number for good.
TEST(Rs41Demod, ValuesThatAreNotFiniteAreSilence) {
    const Frames sent = {testkit::rs41_frame({.serial = "S1234567"}), testkit::rs41_frame({.serial = "T7654321"})};
    // The longer lead of 400 bits is 4,000 samples, room for the spoilt values before the first
    // header.
    const auto s = testkit::spoil_sound(square_sound(on_air_bits(sent), 400), 100, 37, 12);
    EXPECT_EQ(demodulate(s.spoilt), sent);
    EXPECT_EQ(demodulate(s.silenced), sent);
}

TEST(Rs41Demod, GfskFramesSentOneASecondComeOutWhole) {
    // The last frame is a long one, so the length has to be chosen anew for each frame.
    const Frames sent = {testkit::rs41_frame({.frame_number = 1}), testkit::rs41_frame({.frame_number = 2}),
                         testkit::rs41_frame({.frame_number = 3, .long_frame = true})};
    EXPECT_EQ(demodulate(testkit::rs41_frequency(sent, 48'000.0)), sent);
    EXPECT_EQ(demodulate(testkit::rs41_sound(sent, 25.0, 3)), sent);
}

TEST(Rs41Demod, HeaderFoundWithThreeWrongBitsNotWithFour) {
    const auto frame = testkit::rs41_frame({});
    for (const int wrong : {0, 1, 3, 4, 8}) {
        auto bits = on_air_bits({frame});
        // The wrong bits are 5, 22, 39 and 56, inside the 64 bits of the header; the fifth would
        // be 73, past its end. So 8 wrong bits also leave four in the header, enough for it to be
        // missed.
        for (int k = 0; k < wrong; ++k) bits[static_cast<std::size_t>(5 + 17 * k)] ^= 1;
        const auto got = demodulate(square_sound(bits));
        if (wrong <= 3) {
            ASSERT_EQ(got.size(), 1u) << wrong;
            EXPECT_EQ(got[0], frame) << wrong;  // the header bytes are the table's, not the bits heard
        } else {
            EXPECT_TRUE(got.empty()) << wrong;
        }
    }
}

TEST(Rs41Demod, ReversedSignGivesTheSameFrames) {
    const Frames sent = {testkit::rs41_frame({}), testkit::rs41_frame({.frame_number = 9})};
    auto sound = square_sound(on_air_bits(sent));
    for (auto& x : sound) x = -x;
    EXPECT_EQ(demodulate(sound), sent);
    // With three of the inverted header's bits wrong as well.
    auto bits = on_air_bits(sent);
    for (auto& b : bits) b ^= 1;
    // After the inversion these flips are errors against the inverted header, at its first and
    // last bit and one between: three, the most that is still accepted.
    bits[0] ^= 1, bits[20] ^= 1, bits[63] ^= 1;
    EXPECT_EQ(demodulate(square_sound(bits)), sent);
}

TEST(Rs41Demod, FrameTypeGivesTheLength) {
    for (const std::uint8_t type : {rs41_long_frame_type, std::uint8_t{0x0F}, std::uint8_t{0x00}}) {
        const auto frame = frame_of(type);
        // Two frames in a row show a wrong length: a 320-byte frame read as 518 would run over the
        // header of the second.
        const auto got = demodulate(square_sound(on_air_bits({frame, frame})));
        ASSERT_EQ(got.size(), 2u) << int(type);
        EXPECT_EQ(got[0].size(), type == rs41_long_frame_type ? 518u : 320u);
        EXPECT_EQ(got[0], frame);
        EXPECT_EQ(got[1], frame);
    }
}

TEST(Rs41Demod, FrameCutAcrossTwoCallsComesFromTheSecond) {
    const auto frame = testkit::rs41_frame({});
    const auto sound = square_sound(on_air_bits({frame}));
    // The cut falls in the middle of byte 100.
    const std::size_t cut = (64 + 100 * 8 + 4) * 10 + 3;
    Rs41Demod demod(48'000.0f);
    EXPECT_TRUE(rs41_demodulate(demod, std::span(sound).first(cut)).empty());
    // The part already read waits here for the next call.
    ASSERT_TRUE(demod.frame.has_value());
    const auto got = rs41_demodulate(demod, std::span(sound).subspan(cut));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], frame);
}

TEST(Rs41Demod, SilenceGivesNothingAndTheClockRunsOn) {
    Rs41Demod demod(48'000.0f);
    // 48,005 samples at ten a bit leave the clock half a bit along, with no edges to correct it.
    // The same demodulator then has to lock onto the frame from that phase.
    const std::vector<float> silence(48'005, 0.0f);
    EXPECT_TRUE(rs41_demodulate(demod, silence).empty());
    EXPECT_FALSE(demod.frame.has_value());
    EXPECT_NEAR(demod.clock.phase(), 0.5f, 0.01f);  // 4,800.5 bit periods
    const auto frame = testkit::rs41_frame({});
    const auto got = rs41_demodulate(demod, square_sound(on_air_bits({frame})));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], frame);
}

TEST(Rs41Demod, HeaderInsideAFrameDoesNotRestartIt) {
    // Whitening xors byte 200 + k with the mask byte at its own place, starting at 200 % 64 = 8.
    // Xoring that byte in beforehand cancels it and leaves the header under the header's mask. If
    // this restarted the frame, the first one sent would not come out whole.
    auto frame = testkit::rs41_frame({});
    // Bytes 200 to 207 go on the air exactly as a header does.
    for (std::size_t k = 0; k < 8; ++k)
        frame[200 + k] = static_cast<std::uint8_t>(rs41_header[k] ^ rs41_mask[k] ^ rs41_mask[(200 + k) % 64]);
    const Frames sent = {frame, testkit::rs41_frame({.frame_number = 2})};
    EXPECT_EQ(demodulate(square_sound(on_air_bits(sent))), sent);
}

}  // namespace
}  // namespace bw
