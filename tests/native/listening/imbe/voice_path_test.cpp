/*
 * Drives P25Voice from hand-built LDUs to stereo samples and checks muting, queueing and error
 * counting. Most tests go through Path, which scripts the bit errors a fake decoder reports, hands
 * over one LDU and later plays back what was queued. The fake's level rises by 1,000 with each LDU
 * decoded and comes out divided by 8,192, so a sample's value tells which LDU it came from. The
 * last test uses a default-built P25Voice on real IMBE frames instead.
 */
#include <gtest/gtest.h>

#include <deque>

#include "src/listening/imbe/voice.h"
#include "testkit/imbe_signals.h"

namespace bw {
namespace {

// Every frame comes out as one value (raised by one each LDU) with the error counts scripted.
class FakeDecoder final : public ImbeFrameDecoder {
public:
    std::deque<int> errors;  // one a frame; 0 once they run out
    float value = 1'000.0f;
    int frames = 0;
    int decode_frame(const ImbeFrameBits&, std::span<float, imbe_frame_samples> samples) override {
        std::fill(samples.begin(), samples.end(), value);
        // Raised after the fill, so the ninth frame still carries the old level: frames 1 to 9
        // give 1,000 and frames 10 to 18 give 2,000.
        if (++frames % 9 == 0) value += 1'000.0f;
        if (errors.empty()) return 0;
        const int e = errors.front();
        errors.pop_front();
        return e;
    }
};

// A frame P25Voice accepts as voice. The algorithm and key are written only for DUID 10, so an
// LDU1 ignores both arguments. The DUID is split over two dibits: 10 gives 2 and 2, 5 gives 1 and
// 1.
P25Frame ldu(std::uint8_t duid, std::uint8_t algorithm = 0x80, std::uint16_t key = 0) {
    std::array<testkit::ImbeDibits, 9> nine{};
    P25Frame f;
    f.body = testkit::ldu_body(nine);
    if (duid == 10) testkit::set_encryption_sync(f.body, algorithm, key);
    f.body.resize(794, 0);
    f.nid[6] = duid >> 2;
    f.nid[7] = duid & 3;
    f.voice_ok = true;
    return f;
}

// Nine error counts summing to `total`.
void script_errors(FakeDecoder& d, int total) {
    // The remainder goes to the first frames: 46 gives one 6 and eight 5s, 10 gives one 2 and
    // eight 1s.
    for (int i = 0; i < 9; ++i) d.errors.push_back(total / 9 + (i < total % 9 ? 1 : 0));
}

struct Path {
    // Points into the decoder that voice takes over. It must stay declared before voice: members
    // are initialised in that order, and d.get() after the move would yield null.
    FakeDecoder* decoder;
    P25Voice voice;
    Path() : Path(std::make_unique<FakeDecoder>()) {}
    explicit Path(std::unique_ptr<FakeDecoder> d) : decoder(d.get()), voice(std::move(d)) {}
    std::uint32_t take(const P25Frame& f, int errors = 0) {
        // Nine counts are queued even for 0 errors. They line up with the LDU only if it is
        // decoded; a skipped frame would leave its counts to the next one.
        script_errors(*decoder, errors);
        return voice.p25_voice_to_audio(std::span<const P25Frame>(&f, 1));
    }
    // Plays everything queued.
    std::vector<float> drain() {
        // Asks for exactly what is queued, so no padding is added at the end. Only the left
        // channel is returned.
        std::vector<StereoFrame> out(voice.queued());
        voice.play(out);
        std::vector<float> left;
        for (auto& s : out) left.push_back(s[0]);
        return left;
    }
};

// Four hexbits hold 24 bits: 8 of algorithm, then 16 of key.
TEST(EncryptionSync, ReadsAlgorithmAndKeyFromHexbits12To15) {
    const P25Frame f = ldu(10, 0x84, 0xBEEF);
    const EncryptionSync s = read_encryption_sync(f.body);
    EXPECT_EQ(s.read, 1);
    EXPECT_EQ(s.algorithm, 0x84);
    EXPECT_EQ(s.key, 0xBEEF);
}

// One LDU each row: its DUID, algorithm (LDU2) and error sum, and the state after it.
struct Row {
    std::uint8_t duid;
    std::uint8_t algorithm;
    int errors;
    bool encrypted, confirmed;
};
struct EncryptionCase {
    const char* name;
    std::vector<Row> rows;
    // 0 when the case ends unconfirmed, which skips the checks of the reading itself.
    std::uint8_t confirmed_algorithm;
};

TEST(P25Voice, EncryptionReadingsMuteAndConfirm) {
    const EncryptionCase cases[] = {
        {"0x84 mutes at once, the next readable LDU2 with 0x84 confirms",
         {{5, 0, 0, false, false},
          {10, 0x84, 0, true, false},
          {5, 0, 0, true, false},
          {10, 0x84, 10, true, false},  // too many errors to read
          {10, 0x84, 9, true, true}},
         0x84},
        {"0x80 unmutes and restarts the count",
         {{10, 0x84, 0, true, false},
          {10, 0x80, 0, false, false},
          {10, 0x84, 0, true, false},
          {10, 0x84, 0, true, true}},
         0x84},
        {"two different algorithms do not confirm",
         {{10, 0x84, 0, true, false}, {10, 0xAA, 0, true, false}, {10, 0xAA, 0, true, true}},
         0xAA},
        {"10 errors: played, the sync not read", {{10, 0x84, 10, false, false}}, 0},
    };
    for (const auto& c : cases) {
        Path p;
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const Row& r = c.rows[i];
            // A muted LDU still counts as taken, so 1 is expected on every row.
            EXPECT_EQ(p.take(ldu(r.duid, r.algorithm, 0x1234), r.errors), 1u);
            EXPECT_EQ(p.voice.encrypted(), r.encrypted) << c.name << " row " << i;
            EXPECT_EQ(p.voice.encryption_confirmed(), r.confirmed) << c.name << " row " << i;
        }
        if (c.confirmed_algorithm != 0) {
            EXPECT_EQ(p.voice.encryption().read, 1);
            EXPECT_EQ(p.voice.encryption().algorithm, c.confirmed_algorithm) << c.name;
            EXPECT_EQ(p.voice.encryption().key, 0x1234);
        }
    }
}

TEST(P25Voice, TheFirstEncryptedReadingEmptiesTheQueueAndSilencesItsLdu) {
    Path p;
    p.take(ldu(5));
    p.take(ldu(5));
    ASSERT_GT(p.voice.queued(), 8'640u);
    p.take(ldu(10, 0x84));
    // Only this LDU's samples, all silent: not even the interpolator's tail of the voice before it.
    EXPECT_EQ(p.voice.queued(), 8'640u);
    const auto sound = p.drain();
    for (std::size_t i = 0; i < sound.size(); ++i) ASSERT_EQ(sound[i], 0.0f) << i;
}

TEST(P25Voice, MoreThan45ErrorsInAnLduPlaySilence) {
    for (int errors : {45, 46}) {
        Path p;
        p.take(ldu(5));
        p.take(ldu(5), errors);
        p.take(ldu(5));
        // The errors of a silenced LDU still enter the total, so 46 is expected as well as 45.
        EXPECT_EQ(p.voice.bit_errors(), static_cast<std::uint64_t>(errors));
        const auto sound = p.drain();
        // The second LDU's 180 ms, clear of the interpolator's edges.
        double peak = 0;
        // The first LDU yields 8,544 samples, so the second starts there; 200 are left out at each
        // end, giving 8,744 up to 16,984.
        for (std::size_t i = 8'544 + 200; i < 8'544 + 8'640 - 200; ++i)
            peak = std::max(peak, double{std::abs(sound[i])});
        if (errors == 46) {
            EXPECT_EQ(peak, 0.0);
        } else {
            EXPECT_NEAR(peak, 2'000.0 / 8'192.0, 0.01);
        }
    }
}

TEST(P25Voice, NothingPlaysBeforeMoreThanOneLduIsQueued) {
    Path p;
    // Filled with 0.5 so that the silence checked below must have been written by play, not left
    // over.
    std::vector<StereoFrame> block(1'366, StereoFrame{0.5f, 0.5f});
    p.take(ldu(5));
    EXPECT_LE(p.voice.queued(), 8'640u);
    p.voice.play(block);
    EXPECT_FALSE(p.voice.playing());
    for (const auto& f : block) ASSERT_EQ(f, (StereoFrame{0.0f, 0.0f}));
    p.take(ldu(10));
    ASSERT_GT(p.voice.queued(), P25Voice::start_playing_above);
    p.voice.play(block);
    EXPECT_TRUE(p.voice.playing());
    EXPECT_NEAR(block[500][0], 1'000.0 / 8'192.0, 0.005);
    EXPECT_EQ(block[500][0], block[500][1]);
    // Run dry mid-block: the rest of the block is silent and playing stops.
    const std::size_t left = p.voice.queued();
    // Ten frames more than are queued, so exactly the last ten must be overwritten with zeros.
    std::vector<StereoFrame> big(left + 10, StereoFrame{0.5f, 0.5f});
    p.voice.play(big);
    EXPECT_FALSE(p.voice.playing());
    for (std::size_t i = left; i < big.size(); ++i) ASSERT_EQ(big[i], (StereoFrame{0.0f, 0.0f}));
}

TEST(P25Voice, TheQueueKeepsTheNewestSecond) {
    Path p;
    std::vector<P25Frame> seven(7, ldu(5));
    EXPECT_EQ(p.voice.p25_voice_to_audio(seven), 7u);
    // 8,544 + 6 × 8,640 = 60,384 queued: the oldest 12,384 go, which ends inside the second LDU.
    EXPECT_EQ(p.voice.queued(), P25Voice::queue_limit);
    const auto sound = p.drain();
    // 12,384 - 8,544 = 3,840 samples into the second LDU, hence its level of 2,000; the newest
    // sample is from the seventh, at 7,000.
    EXPECT_NEAR(sound[0], 2'000.0 / 8'192.0, 0.005);
    EXPECT_NEAR(sound.back(), 7'000.0 / 8'192.0, 0.005);
}

TEST(P25Voice, SkipsFramesThatAreNotVoiceOrTooShort) {
    Path p;
    P25Frame not_ok = ldu(5);
    not_ok.voice_ok = false;
    P25Frame short_body = ldu(5);
    short_body.body.resize(783);
    const std::vector<P25Frame> frames = {not_ok, short_body, ldu(10)};
    EXPECT_EQ(p.voice.p25_voice_to_audio(frames), 1u);
    // Nine decoded frames are the third LDU's alone: the two skipped ones never reach the decoder.
    EXPECT_EQ(p.decoder->frames, 9);
}

TEST(P25Voice, RealFramesThroughTheImbeDecoder) {
    P25Voice voice;
    std::array<testkit::ImbeDibits, 9> nine;
    nine.fill(testkit::imbe_dibits(testkit::imbe_frame_bits(testkit::voiced_imbe_fields(100, 40))));
    // Flips the low bit of one dibit in the fourth of nine identical frames, which the decoder
    // must report as exactly one error for the LDU.
    nine[3][10] ^= 1;  // one bit error on the air
    P25Frame f;
    f.body = testkit::ldu_body(nine);
    f.nid[6] = 1;  // LDU1
    f.nid[7] = 1;
    f.voice_ok = true;
    EXPECT_EQ(voice.p25_voice_to_audio(std::span<const P25Frame>(&f, 1)), 1u);
    EXPECT_EQ(voice.bit_errors(), 1u);
    EXPECT_FALSE(voice.encrypted());
}

}  // namespace
}  // namespace bw
