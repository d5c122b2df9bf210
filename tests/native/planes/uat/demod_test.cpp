/*
 * Turns known frames into I/Q bytes, runs them through the UAT demodulator and checks that the
 * same payloads come back. Helpers build a frame with parity, place it in time as a burst and
 * render the samples; results are compared as hex of the payload alone. The early tests take the
 * parts one at a time: the phase step comparisons, error correction, sync matching and block
 * borders. The later ones send simulated traffic with noise and hold the result against a plain
 * arctangent search. A demodulator carries unsearched samples from call to call, so the blocks of
 * one stream must go to the same object in order.
 */
#include "src/planes/uat/demod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "testkit/modes_signals.h"
#include "testkit/uat_signals.h"

namespace bw {
namespace {

using testkit::UatBurst;
using testkit::UatBytes;

constexpr std::size_t stick_block = 262'144;  // bytes: 62.9 ms at 2,083,334 pairs a second

// A long frame of payload type 1 or a basic frame of type 0 for the address, with its parity.
UatBytes on_air_frame(std::uint32_t address, bool long_frame, std::uint32_t seed = 0) {
    testkit::UatPayloadFields f;
    f.long_frame = long_frame;
    // The seed moves a long frame through payload types 1 to 10, so seed 3 gives type 4 and seed
    // 10 is back at type 1. The types beyond 10 are left out.
    f.type_code = long_frame ? 1 + seed % 10 : 0;
    f.address = address;
    f.latitude = 40.0 + 0.01 * (seed % 50);
    f.longitude = -75.0 - 0.01 * (seed % 70);
    f.altitude_feet = 1000 + 25 * static_cast<int>(seed % 400);
    testkit::set_uat_velocity(f, 100.0, -50.0, 640);
    // The remainder is below 90,000, so the number runs from 10000 to 99999 and the call sign has
    // six characters for any address.
    f.call_sign = "N" + std::to_string(10000 + address % 90000);
    return testkit::uat_frame_with_parity(testkit::uat_payload(f));
}

// What the demodulator gives back for a frame sent: the payload without its parity.
std::string payload_hex(const UatBytes& frame) {
    // A long frame is 34 payload bytes and 14 of parity, 48 in all; a basic frame is 18 and 12, 30
    // in all. Any size other than 48 is taken as basic, so callers must pass a whole frame with
    // its parity.
    const std::size_t payload = frame.size() == 48 ? 34 : 18;
    return testkit::modes_hex(std::span(frame).first(payload));
}

std::vector<std::string> hex_of(const std::vector<UatFrame>& frames) {
    std::vector<std::string> out;
    for (const auto& f : frames) out.push_back(testkit::modes_hex(f));
    return out;
}

// Clean I/Q with each burst's first bit starting `sample` samples in (a fraction moves it inside
// a sample period).
std::vector<std::uint8_t> clean_iq(const std::vector<std::pair<UatBurst, double>>& bursts, std::size_t pairs) {
    std::vector<UatBurst> placed;
    // The binding copies each pair, so setting the start and moving the burst out leaves the
    // caller's list unchanged.
    for (auto [b, sample] : bursts) {
        // The start is held in seconds. Dividing by the sample rate lets a fraction through:
        // sample 100.25 starts a quarter of a sample period after sample 100.
        b.start = sample / testkit::uat_rate;
        placed.push_back(std::move(b));
    }
    return testkit::uat_iq(placed, pairs, 0.0f, 1);
}

// The sync word is a parameter so that a test can send one with chosen bits flipped while the
// frame behind it stays whole.
UatBurst burst_of(UatBytes frame, std::uint64_t sync = testkit::uat_sync_word) {
    UatBurst b;
    b.frame = std::move(frame);
    b.sync = sync;
    return b;
}

// Feeds the bytes in stick-sized blocks to one demodulator.
std::vector<UatFrame> demodulate_blocks(std::span<const std::uint8_t> iq, std::size_t block = stick_block) {
    // One demodulator serves all the blocks, because a burst cut by a block border can only be
    // found if the samples before the cut are still held.
    UatDemod demod;
    std::vector<UatFrame> found;
    // The block size must be above 0 or the loop never ends, and even if no byte is to be lost at
    // a border. The last piece is whatever remains.
    for (std::size_t at = 0; at < iq.size(); at += block) {
        const auto got = uat_demodulate(demod, iq.subspan(at, std::min(block, iq.size() - at)));
        found.insert(found.end(), got.begin(), got.end());
    }
    return found;
}

TEST(UatDemod, SignOfAStepWithoutTheArctangent) {
    std::mt19937 rng(1);
    for (int n = 0; n < 2'000'000; ++n) {
        const auto v = rng();
        const auto ip = static_cast<std::uint8_t>(v), qp = static_cast<std::uint8_t>(v >> 8);
        const auto i = static_cast<std::uint8_t>(v >> 16), q = static_cast<std::uint8_t>(v >> 24);
        ASSERT_EQ(uat_step_above_zero(ip, qp, i, q), uat_phase_step(ip, qp, i, q) > 0.0f)
            << int(ip) << " " << int(qp) << " " << int(i) << " " << int(q);
    }
    // A cross product of exactly 0: the same sample again is no step (0), the opposite sample a
    // half turn (π, above 0); samples in line with the centre likewise.
    struct Case {
        std::uint8_t ip, qp, i, q;
        bool above;
    };
    // Bytes are centred on 127.5, so 200, 90 is (72.5, -37.5) and 55, 165 is its exact opposite.
    // The pair 10, 10 and 20, 20 lies on one side of the centre at two distances, which is a step
    // of 0. Here only the sign of the dot product can tell 0 from a half turn.
    const Case cases[] = {
        {200, 90, 200, 90, false},   {200, 90, 55, 165, true},   {0, 0, 255, 255, true},  {0, 0, 0, 0, false},
        {130, 130, 135, 135, false}, {130, 130, 125, 125, true}, {10, 10, 20, 20, false}, {127, 0, 128, 255, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uat_step_above_zero(c.ip, c.qp, c.i, c.q), c.above);
        EXPECT_EQ(uat_phase_step(c.ip, c.qp, c.i, c.q) > 0.0f, c.above);
    }
    // Since 127 is half a unit below the centre, the step is a little over a quarter turn: 0.5 /
    // 72.5 is about 0.007 at each end, 0.014 together, which fits inside the tolerance of 0.02.
    EXPECT_NEAR(uat_phase_step(200, 127, 127, 200), 1.5707963f, 0.02f);
}

TEST(UatDemod, StepAboveAThresholdAsTheArctangentSays) {
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> anywhere(-3.14159f, 3.14159f);
    for (int n = 0; n < 2'000'000; ++n) {
        const auto v = rng();
        const auto ip = static_cast<std::uint8_t>(v), qp = static_cast<std::uint8_t>(v >> 8);
        const auto i = static_cast<std::uint8_t>(v >> 16), q = static_cast<std::uint8_t>(v >> 24);
        const float angle = uat_phase_step(ip, qp, i, q);
        // Thresholds anywhere, and right at the angle and a float step either side of it.
        const float thresholds[] = {anywhere(rng),
                                    angle,
                                    std::nextafter(angle, 4.0f),
                                    std::nextafter(angle, -4.0f),
                                    angle + 1e-4f,
                                    angle - 3e-5f,
                                    0.0f,
                                    -0.0f};
        // Both zeros are in the list because they compare equal as floats; a shortcut that looks
        // at the sign bit of the threshold could treat them differently.
        for (float t : thresholds) {
            ASSERT_EQ(uat_step_above(ip, qp, i, q, t), angle > t)
                << int(ip) << " " << int(qp) << " " << int(i) << " " << int(q) << " at " << t;
        }
    }
    // Steps on the axes and of a half turn.
    EXPECT_TRUE(uat_step_above(200, 90, 55, 165, 3.1f));
    // Repeating a sample is a step of exactly 0, which is not above 0 but is above -0.1.
    EXPECT_FALSE(uat_step_above(200, 90, 200, 90, 0.0f));
    EXPECT_TRUE(uat_step_above(200, 90, 200, 90, -0.1f));
}

TEST(UatDemod, LongAndBasicFramesComeBackWithoutTheirParity) {
    const UatBytes long_one = on_air_frame(0xA12345, true, 3);
    const UatBytes basic_one = on_air_frame(0xB54321, false);
    // The second burst starts a quarter of a sample late, so the two frames are sampled at
    // different points of their bits. The frames are expected in the order they were sent.
    const auto iq = clean_iq({{burst_of(long_one), 100.0}, {burst_of(basic_one), 1200.25}}, 3000);
    UatDemod demod;
    EXPECT_EQ(hex_of(uat_demodulate(demod, iq)), (std::vector{payload_hex(long_one), payload_hex(basic_one)}));
    // A candidate start is judged only with more than 842 steps ahead of it, so at most that many
    // are left waiting for the next block.
    EXPECT_LE(demod.carried(), 842u);
    // With no noise, every start within a sample period gives the frame.
    for (double fraction : {0.0, 0.2, 0.5, 0.7, 0.95}) {
        SCOPED_TRACE(fraction);
        // A fresh demodulator for each fraction keeps samples of one trial from running into the
        // next.
        UatDemod d;
        EXPECT_EQ(hex_of(uat_demodulate(d, clean_iq({{burst_of(long_one), 50.0 + fraction}}, 1200))),
                  std::vector{payload_hex(long_one)});
    }
}

TEST(UatDemod, FecTriesLongThenBasic) {
    // This demodulator is never fed samples; it is here for its two codecs, which are handed to
    // the correction step directly.
    const UatDemod demod;
    const auto& lc = demod.long_codec();
    const auto& bc = demod.basic_codec();
    std::mt19937 rng(5);
    const UatBytes long_one = on_air_frame(0x111111, true, 1);
    const UatBytes basic_one = on_air_frame(0x222222, false);
    UatBytes basic_and_noise = basic_one;
    // The slicer reads 48 bytes whatever was sent, so after a basic frame's 30 bytes come 18 of
    // whatever is on the air, here random bytes.
    for (int k = 0; k < 18; ++k) basic_and_noise.push_back(static_cast<std::uint8_t>(rng()));
    // A long codeword whose first 30 bytes are a basic frame: it corrects as long but has payload
    // type 0, so it is read as the basic frame it starts with.
    UatBytes long_of_type_0(basic_one.begin(), basic_one.end());
    // The basic frame's 30 bytes and four more make the 34 payload bytes of a long frame, and 14
    // bytes of parity are then added over them.
    long_of_type_0.insert(long_of_type_0.end(), {1, 2, 3, 4});
    long_of_type_0 = testkit::uat_frame_with_parity(long_of_type_0);
    // One whose first 30 bytes are nowhere near a basic frame.
    UatBytes long_of_type_0_alone(34);
    for (auto& byte : long_of_type_0_alone) byte = static_cast<std::uint8_t>(rng());
    // The payload type is in the upper five bits of the first byte, so this mask makes it 0 and
    // keeps the lower three bits. The parity has to be computed afterwards, or the change would
    // count as an error.
    long_of_type_0_alone[0] &= 0x07;
    long_of_type_0_alone = testkit::uat_frame_with_parity(long_of_type_0_alone);
    // A basic codeword whose first byte says type 1.
    UatBytes basic_of_type_1 = basic_one;
    // Bit 3 is the lowest bit of the payload type, so type 0 becomes 1. With the parity computed
    // anew the basic codeword is free of errors, and the type alone is the reason to refuse it.
    basic_of_type_1[0] |= 0x08;
    basic_of_type_1 = testkit::uat_frame_with_parity(std::span(basic_of_type_1).first(18));
    basic_of_type_1.resize(48, 0x33);

    auto damaged = [&](UatBytes f, unsigned count, std::size_t within) {
        // 7 shares no factor with 48 or 30, so the positions stay distinct: 8 errors in 48 bytes
        // hit 0, 7, 14, 21, 28, 35, 42 and 1. The mask is not 0, so each hit really changes its
        // byte and the count of errors is exact.
        for (unsigned k = 0; k < count; ++k) f[(k * 7) % within] ^= 0xA5;
        return f;
    };
    struct Case {
        const char* name;
        UatBytes sliced;
        std::optional<UatBytes> frame;
    };
    // The counts sit on both sides of what the parity can repair: 14 parity bytes correct 7 errors
    // and 12 correct 6. One more must give no frame, not a wrong one.
    const Case cases[] = {
        {"long", long_one, UatBytes(long_one.begin(), long_one.begin() + 34)},
        {"long with 7 bad bytes", damaged(long_one, 7, 48), UatBytes(long_one.begin(), long_one.begin() + 34)},
        {"long with 8 bad bytes", damaged(long_one, 8, 48), std::nullopt},
        {"basic, then anything", basic_and_noise, UatBytes(basic_one.begin(), basic_one.begin() + 18)},
        {"basic with 6 bad bytes", damaged(basic_and_noise, 6, 30),
         UatBytes(basic_one.begin(), basic_one.begin() + 18)},
        {"basic with 7 bad bytes", damaged(basic_and_noise, 7, 30), std::nullopt},
        {"long of type 0 over a basic frame", long_of_type_0, UatBytes(basic_one.begin(), basic_one.begin() + 18)},
        {"long of type 0 alone", long_of_type_0_alone, std::nullopt},
        {"basic of type 1", basic_of_type_1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.sliced.size(), 48u);
        const auto got = uat_fec_frame(lc, bc, c.sliced);
        ASSERT_EQ(got.has_value(), c.frame.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.frame);
        }
    }
    // These 47 bytes are the start of a good codeword, so the refusal comes from the length alone.
    EXPECT_FALSE(uat_fec_frame(lc, bc, std::span(long_one).first(47)));
}

TEST(UatDemod, SyncErrorsAfterTheFirstEightBitsOnly) {
    const UatBytes frame = on_air_frame(0xC0FFEE, true, 2);
    struct Case {
        const char* name;
        std::vector<unsigned> flipped;  // sync bits counted from the first
        bool found;
    };
    std::vector<Case> cases;
    // One error in any of the first eight bits is enough to lose the frame, while the other 28 may
    // have up to four wrong.
    for (unsigned b = 0; b < 8; ++b) cases.push_back({"one error in the first eight bits", {b}, false});
    cases.push_back({"none", {}, true});
    cases.push_back({"four errors at the start of the rest", {8, 9, 10, 11}, true});
    cases.push_back({"four errors at the end", {32, 33, 34, 35}, true});
    cases.push_back({"four errors spread", {8, 17, 26, 35}, true});
    cases.push_back({"five errors", {8, 14, 20, 26, 35}, false});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + testing::PrintToString(c.flipped));
        std::uint64_t sync = testkit::uat_sync_word;
        // Bits are counted in the order sent and the word has 36, so bit 0 is the top one at shift
        // 35 and bit 35 is at shift 0.
        for (unsigned b : c.flipped) sync ^= std::uint64_t{1} << (35 - b);
        UatDemod demod;
        const auto found = uat_demodulate(demod, clean_iq({{burst_of(frame, sync), 40.0}}, 1200));
        EXPECT_EQ(found.size(), c.found ? 1u : 0u);
    }
}

TEST(UatDemod, FramesAcrossBlocksAndCloseTogether) {
    const UatBytes a = on_air_frame(0xAAAAAA, true, 4);
    const UatBytes b = on_air_frame(0xBBBBBB, false);
    // The sync word straddles two blocks: found in the second.
    {
        const auto iq = clean_iq({{burst_of(a), 1000.0}}, 2500);
        // The sync word begins 8 samples into the burst, at sample 1008, and lasts 72 samples. The
        // cut at sample 1038 is therefore inside it, and the factor 2 turns samples into bytes.
        const std::size_t split = 2 * (1000 + 8 + 30);  // the middle of the sync word
        UatDemod demod;
        EXPECT_TRUE(uat_demodulate(demod, std::span(iq).first(split)).empty());
        EXPECT_EQ(hex_of(uat_demodulate(demod, std::span(iq).subspan(split))), std::vector{payload_hex(a)});
    }
    // A first block of odd length: its last byte is dropped, not taken for the next block's I.
    {
        const auto iq = clean_iq({{burst_of(a), 1000.0}}, 2500);
        std::vector<std::uint8_t> first(iq.begin(), iq.begin() + 2100);
        first.push_back(17);
        UatDemod demod;
        EXPECT_TRUE(uat_demodulate(demod, first).empty());
        EXPECT_EQ(hex_of(uat_demodulate(demod, std::span(iq).subspan(2100))), std::vector{payload_hex(a)});
    }
    // Blocks of every small size still find every frame once.
    {
        const auto iq = clean_iq({{burst_of(a), 100.0}, {burst_of(b), 1100.5}, {burst_of(a), 2100.0}}, 3200);
        UatDemod demod;
        std::vector<UatFrame> found;
        std::size_t at = 0;
        // The sizes run 0, 97, 194 and so on, so the list starts with an empty block, and several
        // blocks are far shorter than a frame. Each size is rounded down to even so that no byte
        // is dropped, and the position moves on by what was really fed.
        for (std::size_t size = 0; at < iq.size(); size = (size + 97) % 1201) {
            const std::size_t n = std::min(size & ~std::size_t{1}, iq.size() - at);
            const auto got = uat_demodulate(demod, std::span(iq).subspan(at, n));
            found.insert(found.end(), got.begin(), got.end());
            at += n;
        }
        EXPECT_EQ(hex_of(found), (std::vector{payload_hex(a), payload_hex(b), payload_hex(a)}));
    }
    // Once a frame is taken the search goes on 840 steps (a long frame's sync word and bits) after
    // its sync word began, even after a basic frame, whose burst ends sooner.
    {
        const double first = 100.0;              // its sync word 8 samples later
        // A long frame is 36 sync bits and 384 frame bits at two steps a bit, 840 steps in all.
        // With the first sync word at 108 the search resumes at 948.
        const double resumed = first + 8 + 840;  // where the search goes on
        const UatBytes beyond_repair = [&] {
            UatBytes f = b;
            // Eight bytes are changed, 0, 3, 6 and on to 21, two more than a basic frame's parity
            // can correct.
            for (int k = 0; k < 8; ++k) f[3 * k] ^= 0x5A;
            return f;
        }();
        struct Case {
            const char* name;
            UatBytes first_frame;
            double second_start;  // of the long frame's burst, its sync word 8 samples later
            std::size_t found;
        };
        // The first basic burst is over at sample 660, which is 108 + 2 * (36 + 240). The second
        // burst starts at 740 at the earliest, so the two never overlap on the air, and a second
        // frame that goes missing was lost to the skip alone.
        const Case cases[] = {
            {"second sync word inside the skipped steps", b, resumed - 8 - 200, 1},
            {"second sync word one step too soon", b, resumed - 8 - 1, 1},
            {"second sync word where the search goes on", b, resumed - 8, 2},
            {"first frame not taken", beyond_repair, resumed - 8 - 200, 1},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            UatDemod demod;
            const auto found = uat_demodulate(
                demod, clean_iq({{burst_of(c.first_frame), first}, {burst_of(a), c.second_start}}, 2600));
            EXPECT_EQ(found.size(), c.found);
            // A single result means the first frame, unless that one was beyond repair; then the
            // search moved on by one step only and still met the second.
            const std::string last = c.found == 1 && c.first_frame == b ? payload_hex(b) : payload_hex(a);
            if (!found.empty()) {
                EXPECT_EQ(testkit::modes_hex(found.back()), last);
            }
        }
    }
}

TEST(UatDemod, RandomBytesOfEveryLengthAreSafe) {
    std::mt19937 rng(11);
    UatDemod demod;
    std::vector<std::uint8_t> block;
    std::size_t frames = 0;
    // The step grows with the size, so short lengths are tried densely and long ones sparsely, odd
    // and even alike. One demodulator takes them all, which also covers odd blocks in the middle
    // of a stream.
    for (std::size_t size = 0; size < 3000; size += 1 + size / 7) {
        block.resize(size);
        for (auto& b : block) b = static_cast<std::uint8_t>(rng());
        frames += uat_demodulate(demod, block).size();
        ASSERT_LE(demod.carried(), 842u);
    }
    for (std::size_t size : {262'144u, 262'145u, 1u, 0u, 131'071u, 3u}) {
        block.resize(size);
        for (auto& b : block) b = static_cast<std::uint8_t>(rng());
        frames += uat_demodulate(demod, block).size();
    }
    // Blocks of one value, and of the extremes.
    for (std::uint8_t v : {0, 127, 128, 255}) {
        // Repeating one sample gives phase steps of 0, which are not above 0, so the sync bits
        // read as zeros.
        block.assign(5000, v);
        frames += uat_demodulate(demod, block).size();
    }
    // Random bytes could in principle imitate a sync word, but the payload must also pass error
    // correction. The generator has a fixed seed, so the expected count of 0 can be repeated.
    EXPECT_EQ(frames, 0u);
}

// ---- Through the transmitter ------------------------------------------------------------------

constexpr float carrier_amplitude = 0.5f;

std::vector<UatBytes> sky_frames(std::size_t count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<UatBytes> frames;
    for (std::size_t n = 0; n < count; ++n) {
        // Only twelve addresses are used, 0xA00000 to 0xA0BBBB, so the same planes come back again
        // and again with different contents. About two frames in three are long.
        const std::uint32_t address = 0xA00000 + 0x1111 * static_cast<std::uint32_t>(rng() % 12);
        frames.push_back(on_air_frame(address, rng() % 3 != 0, static_cast<std::uint32_t>(rng())));
    }
    return frames;
}

struct Tally {
    std::size_t sent = 0, found = 0, not_sent = 0;
    // With nothing sent the share is 0, which avoids a division by zero.
    double share() const { return sent ? static_cast<double>(found) / static_cast<double>(sent) : 0.0; }
};

Tally tally(const std::vector<UatBurst>& sent, const std::vector<UatFrame>& found) {
    Tally t;
    // A multiset is needed because two bursts may carry the same payload, and each must then be
    // found on its own.
    std::multiset<std::string> on_air;
    for (const auto& b : sent) {
        ++t.sent;
        on_air.insert(payload_hex(b.frame));
    }
    for (const auto& f : found) {
        const auto it = on_air.find(testkit::modes_hex(f));
        if (it == on_air.end()) {
            ++t.not_sent;
            continue;
        }
        // A match uses up one sent burst, so a frame reported twice but sent once counts once as
        // found and once as never sent.
        on_air.erase(it);
        ++t.found;
    }
    return t;
}

// There must be at least one frame, because the length of the recording is taken from the last
// burst. Frames, traffic and noise get three neighbouring seeds, so a run is fixed by its
// arguments.
Tally on_the_air(double snr, std::size_t frames, std::uint32_t seed) {
    const auto bursts =
        testkit::uat_traffic(sky_frames(frames, seed), {.amplitude = carrier_amplitude, .seed = seed + 1});
    // A long frame lasts about 0.4 ms, so 1 ms after the last start is enough to hold it whole.
    const double seconds = bursts.back().start + 1e-3;
    const auto iq = testkit::uat_iq(bursts, static_cast<std::size_t>(seconds * testkit::uat_rate),
                                    testkit::uat_noise_rms(carrier_amplitude, snr), seed + 2);
    return tally(bursts, demodulate_blocks(iq));
}

// The search as the steps are written out: every phase step by the arctangent, kept as floats,
// the sync bits read as steps above 0.
class StepByStep {
public:
    std::vector<UatFrame> demodulate(std::span<const std::uint8_t> block) {
        // As in the demodulator, an odd last byte is dropped.
        for (std::size_t k = 0; k + 1 < block.size(); k += 2) {
            const float i = static_cast<float>(block[k]) - 127.5f, q = static_cast<float>(block[k + 1]) - 127.5f;
            // The arguments are the cross and the dot product of the two samples, which makes the
            // result the turn from the previous to the current one, between -π and π. The first
            // sample ever fed has no predecessor and gives no step; later blocks go on from the
            // last sample of the block before.
            if (has_previous_) steps_.push_back(std::atan2(q * ip_ - qp_ * i, i * ip_ + q * qp_));
            ip_ = i;
            qp_ = q;
            has_previous_ = true;
        }
        std::vector<UatFrame> found;
        std::size_t s = 0;
        // The last step read for a start is 72 + 2 * 383 = 838 ahead. The margin of 842 also means
        // that a jump of 840 after a frame stays inside the vector, which the erase at the end
        // relies on.
        while (s + 842 < steps_.size()) {
            const float* p = steps_.data() + s;
            std::uint64_t word = 0;
            // A bit lasts two samples, so every second step is read. The odd ones belong to the
            // next start, which is tried when the search moves on by one.
            for (unsigned i = 0; i < 36; ++i) word = (word << 1) | (p[2 * i] > 0.0f ? 1u : 0u);
            // The top eight bits must match exactly; in the whole word up to four may differ.
            if ((word >> 28) != 0xEA || std::popcount(word ^ testkit::uat_sync_word) > 4) {
                ++s;
                continue;
            }
            float ones = 0.0f, zeros = 0.0f;
            for (unsigned i = 0; i < 36; ++i) ((testkit::uat_sync_word >> (35 - i)) & 1u ? ones : zeros) += p[2 * i];
            // The threshold lies midway between the mean step of the 20 one bits and that of the
            // 16 zero bits. A frequency offset adds the same amount to each step and so moves the
            // threshold along: means of 0.9 and -0.5 give 0.2 where 0 would be off centre.
            const float threshold = (ones / 20.0f + zeros / 16.0f) / 2.0f;
            std::array<std::uint8_t, 48> sliced{};
            for (unsigned k = 0; k < 384; ++k)
                sliced[k / 8] = static_cast<std::uint8_t>((sliced[k / 8] << 1) | (p[72 + 2 * k] > threshold ? 1 : 0));
            // Correction is borrowed from the demodulator, so a comparison of the two covers the
            // search, the sync match and the slicing, but not the codecs.
            if (auto frame = uat_fec_frame(codecs_.long_codec(), codecs_.basic_codec(), sliced)) {
                found.push_back(*frame);
                s += 840;
            } else {
                ++s;
            }
        }
        // Only the starts already judged are removed. The rest stay for the next block, which may
        // complete a frame that began in this one.
        steps_.erase(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(s));
        return found;
    }

private:
    std::vector<float> steps_;
    float ip_ = 0.0f, qp_ = 0.0f;
    bool has_previous_ = false;
    // Used for its codecs only; no samples are fed to it.
    UatDemod codecs_;
};

TEST(UatOnTheAir, SameFramesAsAStepByStepArctangent) {
    for (double snr : {7.5, 8.5, 10.0}) {
        SCOPED_TRACE(snr);
        const auto bursts = testkit::uat_traffic(sky_frames(300, 77), {.amplitude = carrier_amplitude, .seed = 78});
        const auto iq =
            testkit::uat_iq(bursts, static_cast<std::size_t>((bursts.back().start + 1e-3) * testkit::uat_rate),
                            testkit::uat_noise_rms(carrier_amplitude, snr), 79);
        // 1,702 bytes are 851 samples, barely more than the 842 steps a start needs, so a frame
        // usually has to be put together from two blocks.
        for (std::size_t block : {stick_block, std::size_t{10'000}, std::size_t{1'702}}) {
            UatDemod demod;
            StepByStep reference;
            std::vector<std::string> fast, slow;
            for (std::size_t at = 0; at < iq.size(); at += block) {
                const auto piece = std::span(iq).subspan(at, std::min(block, iq.size() - at));
                for (const auto& f : uat_demodulate(demod, piece)) fast.push_back(testkit::modes_hex(f));
                for (const auto& f : reference.demodulate(piece)) slow.push_back(testkit::modes_hex(f));
            }
            EXPECT_EQ(fast, slow) << block;
            // Two empty lists would be equal as well, so a minimum number of frames is asked for.
            EXPECT_GT(fast.size(), 50u);
        }
    }
}

TEST(UatOnTheAir, FoundShareBySignalToNoise) {
    std::printf("signal to noise: frames found, frames never sent\n");
    double below = 0.0, below_share = 0.0, half_point = 0.0;
    // Counting in tenths of a decibel keeps the loop in whole numbers: 5.0 to 12.0 dB in steps of
    // 0.5, with no rounding that builds up.
    for (int tenth = 50; tenth <= 120; tenth += 5) {
        const double snr = tenth / 10.0;
        const Tally t = on_the_air(snr, 600, static_cast<std::uint32_t>(tenth));
        std::printf("%5.1f dB: %4zu of %4zu (%5.1f %%), %zu\n", snr, t.found, t.sent, 100.0 * t.share(), t.not_sent);
        EXPECT_EQ(t.not_sent, 0u) << snr << " dB";
        if (snr >= 8.5) {
            EXPECT_GE(t.share(), 0.5) << snr << " dB";
        }
        if (snr >= 11.0) {
            EXPECT_GE(t.share(), 0.95) << snr << " dB";
        }
        // The crossing is placed on a straight line between the two levels around it: a share of
        // 0.4 at 7.0 dB and 0.6 at 7.5 dB gives 7.25 dB. The first level has none below it and is
        // left out, and once a value is set it is not replaced.
        if (half_point == 0.0 && t.share() >= 0.5 && tenth > 50)
            half_point = below + (snr - below) * (0.5 - below_share) / (t.share() - below_share);
        below = snr;
        below_share = t.share();
    }
    std::printf("half the frames found at %.1f dB\n", half_point);
}

TEST(UatOnTheAir, NoiseAloneGivesNothing) {
    for (float rms : {0.02f, 0.07f, 0.15f, 0.4f}) {
        // Two seconds of noise.
        const auto iq = testkit::uat_iq({}, 4'166'668, rms, static_cast<std::uint32_t>(rms * 1000));
        EXPECT_TRUE(demodulate_blocks(iq).empty()) << rms;
    }
}

}  // namespace
}  // namespace bw
