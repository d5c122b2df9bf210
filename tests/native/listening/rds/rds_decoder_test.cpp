#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/listening/rds/rds_decoder.h"
#include "testkit/side_signals.h"

namespace bw {
namespace {

using testkit::RdsBlock;
using testkit::RdsOffset;

constexpr std::uint16_t pi_code = 0x54A8;
constexpr std::size_t multiplex_block = 8192;  // one stick block of wide FM at 288,000 a second

struct Heard {
    RdsItem::Kind kind;
    std::string text;
    double at;  // seconds of multiplex fed when it came
};

// Feeds the multiplex as the radio does, one block at a time, noting when each item comes.
std::vector<Heard> decode(RdsDecoder& decoder, const std::vector<float>& multiplex, double start = 0.0) {
    std::vector<Heard> heard;
    std::vector<RdsItem> items;
    for (std::size_t at = 0; at < multiplex.size(); at += multiplex_block) {
        const std::size_t n = std::min(multiplex_block, multiplex.size() - at);
        items.clear();
        decoder.process(std::span<const float>(multiplex).subspan(at, n), items);
        for (auto& item : items)
            heard.push_back({item.kind, item.text, start + static_cast<double>(at + n) / 288000.0});
    }
    return heard;
}

std::vector<Heard> decode(const std::vector<RdsBlock>& blocks, const testkit::MultiplexOptions& options = {}) {
    RdsDecoder decoder;
    return decode(decoder, testkit::rds_multiplex(blocks, options));
}

// The multiplex sample 12 bits after the end of block `count`: that block has been judged, the
// next one not yet.
std::ptrdiff_t block_end_sample(std::size_t count) {
    const testkit::MultiplexOptions options;
    return static_cast<std::ptrdiff_t>((options.lead_in_seconds + testkit::rds_seconds(count) + 12.0 / 1187.5) *
                                       options.rate);
}

std::vector<RdsBlock> joined(std::initializer_list<std::vector<RdsBlock>> parts) {
    std::vector<RdsBlock> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(RdsText, CleansNameAndTextBuffers) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        {"padded name", "  KXYZ  ", "KXYZ"},
        {"runs of spaces collapse", "ROCK   101 FM  ", "ROCK 101 FM"},
        {"newline is a space", "ONE\nTWO", "ONE TWO"},
        {"control and high bytes dropped",
         std::string("A\x01"
                     "B\x7F"
                     "C\xE9",
                     7),
         "ABC"},
        {"all spaces is empty", "        ", ""},
        {"carriage return dropped", "END\r", "END"},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(rds_text(bytes), c.text) << c.name;
    }
    const std::vector<std::uint8_t> raw = {' ', 'a', '\n', 0x05, ' '};
    EXPECT_EQ(rds_char_filter(raw), " a  ");
}

TEST(RdsSyndrome, ErrorFreeBlocksGiveTheirOffsetWords) {
    for (auto [offset, word] : {std::pair{RdsOffset::A, 0x0FCu},
                                {RdsOffset::B, 0x198u},
                                {RdsOffset::C, 0x168u},
                                {RdsOffset::CPrime, 0x350u},
                                {RdsOffset::D, 0x1B4u}}) {
        for (std::uint16_t data : {std::uint16_t{0}, std::uint16_t{0x54A8}, std::uint16_t{0xFFFF}}) {
            const std::uint32_t block = testkit::rds_encode_block({data, offset});
            EXPECT_EQ(rds_syndrome(block), word) << std::hex << data;
            // Any single bit flipped is caught.
            for (int bit = 0; bit < 26; ++bit) EXPECT_NE(rds_syndrome(block ^ (1u << bit)), word) << bit;
        }
    }
}

TEST(RdsDecoder, StationNameComesOnlyAfterTenSecondsUnchanged) {
    for (float noise : {0.0f, 0.02f, 0.05f}) {
        const auto blocks = testkit::rds_repeat(testkit::rds_station_name(pi_code, "KXYZ FM"), 12.0);
        testkit::MultiplexOptions options;
        options.noise_rms = noise;
        const auto heard = decode(blocks, options);
        ASSERT_EQ(heard.size(), 1u) << "noise " << noise;
        EXPECT_EQ(heard[0].kind, RdsItem::Kind::StationName);
        EXPECT_EQ(heard[0].text, "KXYZ FM");
        // The whole name is in after four groups (0.35 s); it is sent 10 s later.
        EXPECT_GE(heard[0].at, 10.3);
        EXPECT_LT(heard[0].at, 11.2);
    }
}

TEST(RdsDecoder, NothingFromNoiseOrAWeakSubcarrier) {
    testkit::MultiplexOptions options;
    options.noise_rms = 0.6f;
    EXPECT_TRUE(decode(testkit::rds_repeat(testkit::rds_station_name(pi_code, "KXYZ"), 12.0), options).empty());
    RdsDecoder decoder;
    EXPECT_TRUE(decode(decoder, testkit::gaussian_noise(288000 * 3, 0.5f, 9)).empty());
}

TEST(RdsDecoder, ScrollingNameIsNeverSentAndAnEmptyNameNeither) {
    std::vector<RdsBlock> blocks;
    while (testkit::rds_seconds(blocks.size()) < 24.0) {
        // Each text holds about 2.8 s before the other replaces it.
        for (const char* name : {"BEST OF", "THE 80S"}) {
            auto part = testkit::rds_repeat(testkit::rds_station_name(pi_code, name), 2.8);
            blocks.insert(blocks.end(), part.begin(), part.end());
        }
    }
    EXPECT_TRUE(decode(blocks).empty());
    EXPECT_TRUE(decode(testkit::rds_repeat(testkit::rds_station_name(pi_code, "        "), 12.0)).empty());
}

TEST(RdsDecoder, ANewNameAfterTheFirstIsSentOnceItHolds) {
    const auto blocks = joined({testkit::rds_repeat(testkit::rds_station_name(pi_code, "FIRST"), 11.0),
                                testkit::rds_repeat(testkit::rds_station_name(pi_code, "SECOND"), 11.0)});
    const auto heard = decode(blocks);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].text, "FIRST");
    EXPECT_EQ(heard[1].text, "SECOND");
    EXPECT_GE(heard[1].at - heard[0].at, 10.0);
}

TEST(RdsDecoder, RadiotextIsSentOnceAfterEverySegmentCameTwice) {
    struct Case {
        const char* name;
        bool version_b;
        const char* text;
    };
    const Case cases[] = {
        {"2A, carriage return after 20 characters", false, "Now playing: Song 1"},
        {"2A, the full 64 bytes", false, "This text fills every one of the sixty-four bytes of its buffer!"},
        {"2B", true, "Traffic on the M4"},
    };
    for (const auto& c : cases) {
        const auto once = testkit::rds_radiotext(pi_code, c.text, false, c.version_b);
        const double once_seconds = testkit::rds_seconds(once.size());
        // Repeated for many rounds, it is still sent only once.
        const auto heard = decode(testkit::rds_repeat(once, 5.0 * once_seconds));
        ASSERT_EQ(heard.size(), 1u) << c.name;
        EXPECT_EQ(heard[0].kind, RdsItem::Kind::RadioText) << c.name;
        EXPECT_EQ(heard[0].text, std::string(c.text)) << c.name;
        // Not before every segment has come twice; by the end of the second round.
        EXPECT_GT(heard[0].at, once_seconds) << c.name;
        EXPECT_LT(heard[0].at, 2.0 * once_seconds + 0.35) << c.name;
    }
}

TEST(RdsDecoder, CarriageReturnAfterTwentyCharactersNeedsOnlyFiveSegments) {
    const std::string text = "Twenty characters!!";  // 19 characters and the carriage return
    const auto all = testkit::rds_radiotext(pi_code, text, false, false);
    ASSERT_EQ(all.size(), 5u * 4u);
    // Segments 5 and later never come, yet the text is complete.
    const auto heard = decode(testkit::rds_repeat(all, 3.0));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].text, text);
}

// The second text differs from the first only in segment 0. Once the flag changes, what the
// first text left in the buffer no longer counts: the second needs every segment under the new
// flag before it is even complete, and every one again before it is sent.
TEST(RdsDecoder, FlagChangeDiscardsTheHalfBuiltText) {
    const char* first_text = "News: weather at six o'clock";
    const char* second_text = "Talk: weather at six o'clock";
    const auto first = testkit::rds_radiotext(pi_code, first_text, false, false);
    const auto second = testkit::rds_radiotext(pi_code, second_text, true, false);
    ASSERT_EQ(second.size(), 8u * 4u);
    const std::vector<RdsBlock> second_head(second.begin(), second.begin() + 4);
    const std::vector<RdsBlock> second_tail(second.begin() + 4, second.end());

    const auto prefix = joined({testkit::rds_repeat(first, 3.0), second_head, second_head, second_tail});
    const auto air = testkit::rds_multiplex(joined({prefix, second, second}));
    const auto split = block_end_sample(prefix.size());

    RdsDecoder decoder;
    auto heard = decode(decoder, {air.begin(), air.begin() + split});
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].text, first_text);

    heard = decode(decoder, {air.begin() + split, air.end()});
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].text, second_text);
}

TEST(RdsDecoder, RadiotextGroupWithBadBlockCChangesNothing) {
    // A text whose segment 1 is sent only with block C damaged: it never completes.
    auto once = testkit::rds_radiotext(pi_code, "ABCDEFGH", false, false);
    ASSERT_EQ(once.size(), 12u);  // three segments: "ABCD", "EFGH", "\r"
    once[6].damaged = true;
    EXPECT_TRUE(decode(testkit::rds_repeat(once, 5.0)).empty());
    once[6].damaged = false;
    EXPECT_EQ(decode(testkit::rds_repeat(once, 5.0)).size(), 1u);
}

TEST(RdsDecoder, OffsetCPrimeIsTakenWhereCIsExpected) {
    // Group 0B: block C carries the programme code with offset C'.
    std::vector<RdsBlock> blocks;
    for (unsigned s = 0; s < 4; ++s) {
        auto g = testkit::rds_group_0a(pi_code, s, "CPRIME");
        g[1].data |= 0x0800;  // version B
        g[2] = {pi_code, RdsOffset::CPrime};
        blocks.insert(blocks.end(), g.begin(), g.end());
    }
    const auto heard = decode(testkit::rds_repeat(blocks, 12.0));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].text, "CPRIME");
}

TEST(RdsDecoder, TwentyBadBlocksInARowLoseSyncNineteenDoNot) {
    const auto good = testkit::rds_repeat(testkit::rds_station_name(pi_code, "SYNC"), 1.0);
    for (int bad : {19, 20}) {
        std::vector<RdsBlock> blocks = good;
        for (int k = 0; k < bad; ++k) {
            RdsBlock b = good[static_cast<std::size_t>(k) % good.size()];
            b.damaged = true;
            blocks.push_back(b);
        }
        blocks.push_back(good[blocks.size() % good.size()]);
        const auto more = testkit::rds_repeat(good, 11.0);
        const std::size_t checked = blocks.size();
        blocks.insert(blocks.end(), more.begin(), more.end());
        const auto air = testkit::rds_multiplex(blocks);
        const auto split = block_end_sample(checked);
        RdsDecoder decoder;
        decode(decoder, {air.begin(), air.begin() + split});
        EXPECT_EQ(decoder.synced(), bad < 20) << bad;
        // A lost sync is found again: the name still comes.
        const auto rest = decode(decoder, {air.begin() + split, air.end()});
        ASSERT_EQ(rest.size(), 1u) << bad;
        EXPECT_EQ(rest[0].text, "SYNC");
    }
}

TEST(RdsDecoder, KeepsItsStateAcrossOddBlockSizes) {
    const auto air = testkit::rds_multiplex(testkit::rds_repeat(testkit::rds_station_name(pi_code, "SPLIT"), 11.0));
    RdsDecoder decoder;
    std::vector<RdsItem> items;
    std::size_t at = 0;
    for (std::size_t n = 1; at < air.size(); n = n * 3 % 9001 + 1) {
        const std::size_t take = std::min(n, air.size() - at);
        decoder.process(std::span<const float>(air).subspan(at, take), items);
        at += take;
    }
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, "SPLIT");
}

}  // namespace
}  // namespace bw
