/*
 * Checks the P25 trunking control path in three stages: coded bits to octets with a valid CRC,
 * octets to typed messages, and messages to voice grants with a frequency. The testkit builds the
 * blocks, so each expected value is known from what went in, and one identifier update is spelled
 * out octet by octet as a check that doesn't lean on those builders. The last stage keeps state
 * between updates: a clock, a table of channel identifiers, and when each talkgroup was last
 * granted. The order and spacing of the update calls therefore matter in those tests.
 */
#include "src/listening/tsbk.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "testkit/p25_signals.h"

namespace bw {
namespace {

using testkit::TsbkOctets;

// Builds by hand the block that decode_tsdu would deliver, so message decoding can be tested
// without the coding layers. The top bit of the first octet marks the last block and the low six
// are the opcode. Only ten octets are copied, because the final two are the CRC.
Tsbk as_tsbk(const TsbkOctets& o) {
    Tsbk t;
    t.last_block = (o[0] & 0x80) != 0;
    t.opcode = o[0] & 0x3F;
    t.mfid = o[1];
    std::copy_n(o.begin(), 10, t.octets.begin());
    return t;
}

std::vector<Tsbk> tsdu_blocks(const std::vector<std::uint8_t>& body) {
    std::vector<Tsbk> out;
    decode_tsdu(body, out);
    return out;
}

TEST(Tsbk, HandleTsbkUndoesTheInterleaveAndTheTrellisAlsoThroughBitErrors) {
    // Several blocks sit at the edge of their fields, such as a base of 4,294,967,295 steps of 5
    // Hz, the largest 32-bit value, so long runs of ones pass through the coder too.
    const TsbkOctets blocks[] = {
        testkit::group_voice_grant_tsbk(1001, 0xABCDEF, 0x1010, 0x40),
        testkit::grant_update_tsbk(0x1010, 1001, 0x2020, 2002),
        testkit::identifier_update_vu_tsbk(1, 851'006'250, 6'250, -45'000'000),
        testkit::identifier_update_tsbk(15, 4'294'967'295LL * 5, 102'375, 250'000 * 255),
        testkit::rfss_status_tsbk(0xFFF, 0xFF, 0xFF, 0xFFFF),
        testkit::network_status_tsbk(0xFFFFF, 0x000),
    };
    struct Errors {
        const char* name;
        std::vector<std::size_t> bits;
    };
    // A coded block has 196 bits, numbered 0 to 195. The flipped bits are spread out, so that
    // after the interleave is undone the trellis decoder can correct them.
    const Errors patterns[] = {
        {"clean", {}},
        {"first and last bit", {0, 195}},
        {"one bit in each quarter of the interleave", {10, 70, 120, 170}},
        {"scattered", {3, 33, 61, 89, 117, 141, 167, 190}},
    };
    for (const auto& block : blocks) {
        for (const auto& p : patterns) {
            SCOPED_TRACE(p.name);
            auto bits = testkit::tsbk_coded_bits(block);
            for (std::size_t b : p.bits) bits[b] ^= 1;
            const auto octets = handle_tsbk(bits);
            // The octets must equal the block that was sent; the CRC check alone would only show
            // that they agree with each other.
            EXPECT_EQ(octets, block);
            EXPECT_TRUE(tsbk_crc_ok(octets));
        }
    }
}

TEST(Tsbk, DecodeTsduTakesBlocksUntilABadCrcOrTheLastBlock) {
    const auto a = testkit::group_voice_grant_tsbk(1, 11, 0x1001);
    const auto b = testkit::group_voice_grant_tsbk(2, 22, 0x1002);
    const auto c = testkit::group_voice_grant_tsbk(3, 33, 0x1003);
    // Marking changes the first octet, so the CRC has to be valid again afterwards or the block
    // would be refused for the wrong reason.
    auto marked = [](TsbkOctets o, bool last) {
        testkit::set_last_block(o, last);
        return o;
    };
    // Damage has to be applied outside marked: done earlier, it could be covered by a new CRC.
    auto damaged = [](TsbkOctets o) {
        o[4] ^= 0x01;  // after the CRC was made
        return o;
    };
    // Fills the body up to size with random dibits, or cuts it when the blocks are longer. The
    // comparison before the subtraction matters, since an unsigned difference below zero would
    // wrap to a huge count.
    auto body = [](std::vector<TsbkOctets> blocks, std::size_t size = 794) {
        auto d = testkit::tsbk_dibits(blocks);
        const auto tail = testkit::random_dibits(size > d.size() ? size - d.size() : 0, 8);
        d.insert(d.end(), tail.begin(), tail.end());
        d.resize(size);
        return d;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> body;
        std::vector<std::uint16_t> talkgroups;
    };
    // Each block takes 98 dibits, so 2 * 98 + 97 = 293 is one short of three blocks and yields
    // two. A bad CRC ends the reading: the valid third block after a damaged second is not
    // delivered. Three blocks is the limit, even if a fourth follows.
    const Case cases[] = {
        {"one block marked last", body({marked(a, true)}), {1}},
        {"three blocks, the third last", body({marked(a, false), marked(b, false), marked(c, true)}), {1, 2, 3}},
        {"three valid blocks, the first last", body({marked(a, true), marked(b, false), marked(c, true)}), {1}},
        {"a bad second CRC", body({marked(a, false), damaged(marked(b, false)), marked(c, true)}), {1}},
        {"a bad first CRC", body({damaged(marked(a, false)), marked(b, true)}), {}},
        {"no block marked last stops after three",
         body({marked(a, false), marked(b, false), marked(c, false), marked(a, true)}, 794),
         {1, 2, 3}},
        {"only whole blocks", body({marked(a, false), marked(b, false), marked(c, true)}, 2 * 98 + 97), {1, 2}},
        {"an empty body", {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto got = tsdu_blocks(k.body);
        // The sizes must agree before the loop, which indexes the expected talkgroups by the
        // blocks received.
        ASSERT_EQ(got.size(), k.talkgroups.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            const TsbkMessage message = decode_tsbk(got[i]);
            const auto* grant = std::get_if<GroupVoiceGrant>(&message);
            ASSERT_NE(grant, nullptr);
            EXPECT_EQ(grant->talkgroup, k.talkgroups[i]);
        }
    }
}

TEST(Tsbk, DecodeTsbkReadsEveryVariant) {
    struct Case {
        const char* name;
        TsbkOctets block;
        TsbkMessage expected;
    };
    // The manufacturer octet is covered by the CRC, so the CRC is made again after the change.
    auto with_mfid = [](TsbkOctets o, std::uint8_t mfid) {
        o[1] = mfid;
        testkit::set_tsbk_crc(o);
        return o;
    };
    // Grants and grant updates count only with the standard manufacturer id; with 0x90 they come
    // out as OtherTsbk, which keeps just the opcode. Identifier updates are read whatever the
    // manufacturer. The positive offset is 156 steps of 250,000 Hz, which is 39,000,000 Hz.
    const Case cases[] = {
        {"group voice grant", testkit::group_voice_grant_tsbk(0xBEEF, 0x123456, 0x1010, 0x40),
         GroupVoiceGrant{0x40, 0x1010, 0xBEEF, 0x123456}},
        {"a group voice grant of another manufacturer is not one",
         with_mfid(testkit::group_voice_grant_tsbk(1, 2, 3), 0x90), OtherTsbk{0x00}},
        {"grant update", testkit::grant_update_tsbk(0x1010, 100, 0x2FFF, 200), GrantUpdate{0x1010, 100, 0x2FFF, 200}},
        {"a grant update of another manufacturer is not one", with_mfid(testkit::grant_update_tsbk(1, 2, 3, 4), 0x90),
         OtherTsbk{0x02}},
        {"VHF/UHF identifier, positive offset", testkit::identifier_update_vu_tsbk(2, 136'000'000, 12'500, 5'000'000),
         ChannelIdentifier{2, 12'500, 5'000'000, 136'000'000}},
        {"VHF/UHF identifier, negative offset", testkit::identifier_update_vu_tsbk(3, 851'006'250, 6'250, -45'000'000),
         ChannelIdentifier{3, 6'250, -45'000'000, 851'006'250}},
        {"VHF/UHF identifier of another manufacturer",
         testkit::identifier_update_vu_tsbk(4, 450'000'000, 6'250, 5'000'000, 0x90),
         ChannelIdentifier{4, 6'250, 5'000'000, 450'000'000}},
        {"identifier, positive offset", testkit::identifier_update_tsbk(5, 935'012'500, 12'500, 250'000 * 156),
         ChannelIdentifier{5, 12'500, 39'000'000, 935'012'500}},
        {"identifier, negative offset", testkit::identifier_update_tsbk(6, 851'012'500, 6'250, -45'000'000),
         ChannelIdentifier{6, 6'250, -45'000'000, 851'012'500}},
        {"identifier of another manufacturer", testkit::identifier_update_tsbk(7, 769'006'250, 6'250, 0, 0x90),
         ChannelIdentifier{7, 6'250, 0, 769'006'250}},
        {"RFSS status", testkit::rfss_status_tsbk(0x1A2, 1, 3, 0x1001), RfssStatus{1, 3, 0x1A2, 0x1001}},
        {"network status", testkit::network_status_tsbk(0xBEE00, 0x1A2), NetworkStatus{0xBEE00, 0x1A2}},
        {"anything else", testkit::tsbk_block(0x15, 0, {1, 2, 3, 4, 5, 6, 7, 8}), OtherTsbk{0x15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TsbkMessage got = decode_tsbk(as_tsbk(c.block));
        // Both variants must hold the same type before the visit, because std::get on the wrong
        // one would throw and cut short the remaining cases.
        ASSERT_EQ(got.index(), c.expected.index());
        // The visit goes over the expected message and picks the comparison by its type. Comparing
        // field by field makes a failure name the field that differs.
        std::visit(
            [&](const auto& want) {
                using T = std::decay_t<decltype(want)>;
                const T& g = std::get<T>(got);
                if constexpr (std::is_same_v<T, GroupVoiceGrant>) {
                    EXPECT_EQ(g.service_options, want.service_options);
                    EXPECT_EQ(g.channel, want.channel);
                    EXPECT_EQ(g.talkgroup, want.talkgroup);
                    EXPECT_EQ(g.source, want.source);
                } else if constexpr (std::is_same_v<T, GrantUpdate>) {
                    EXPECT_EQ(g.channel_a, want.channel_a);
                    EXPECT_EQ(g.talkgroup_a, want.talkgroup_a);
                    EXPECT_EQ(g.channel_b, want.channel_b);
                    EXPECT_EQ(g.talkgroup_b, want.talkgroup_b);
                } else if constexpr (std::is_same_v<T, ChannelIdentifier>) {
                    EXPECT_EQ(g.identifier, want.identifier);
                    EXPECT_EQ(g.spacing, want.spacing);
                    EXPECT_EQ(g.offset, want.offset);
                    EXPECT_EQ(g.base, want.base);
                } else if constexpr (std::is_same_v<T, RfssStatus>) {
                    EXPECT_EQ(g.rfss, want.rfss);
                    EXPECT_EQ(g.site, want.site);
                    EXPECT_EQ(g.system, want.system);
                    EXPECT_EQ(g.channel, want.channel);
                } else if constexpr (std::is_same_v<T, NetworkStatus>) {
                    EXPECT_EQ(g.wacn, want.wacn);
                    EXPECT_EQ(g.system, want.system);
                } else {
                    EXPECT_EQ(g.opcode, want.opcode);
                }
            },
            c.expected);
    }
}

// The identifier update's fields by hand: identifier 1, 851,006,250 Hz in 5 Hz steps, 6,250 Hz
// spacing (50 steps of 125 Hz), a negative offset of 7,200 spacings (45 MHz).
TEST(Tsbk, AnIdentifierUpdateWrittenOutByHand) {
    Tsbk t;
    t.opcode = 0x34;
    // The high half of 0x14 is the identifier, 1. The octets 70 80 32 hold 14 bits of offset and
    // 10 of spacing: 0x708032 splits into 7,200, whose clear top bit makes it negative, and 50. So
    // the spacing is 50 * 125 = 6,250 Hz and the offset 7,200 * 6,250 = 45,000,000 Hz downwards.
    // The base 0x0A2510A2 is 170,201,250, times 5 Hz.
    t.octets = {0x34, 0x00, 0x14, 0x70, 0x80, 0x32, 0x0A, 0x25, 0x10, 0xA2};
    const auto id = std::get<ChannelIdentifier>(decode_tsbk(t));
    EXPECT_EQ(id.identifier, 1);
    EXPECT_EQ(id.spacing, 6'250u);
    EXPECT_EQ(id.offset, -45'000'000);
    EXPECT_EQ(id.base, 851'006'250);
}

// Holds one P25Control for a whole test, so identifiers, clock and earlier grants carry over from
// one update to the next.
class Control : public ::testing::Test {
protected:
    // The seconds are the time since the previous update, not a time of day. Only grants that
    // start a new call are returned; those of a call already going on are found in
    // grants_this_update.
    std::vector<Grant> update(double seconds, std::initializer_list<TsbkOctets> blocks) {
        std::vector<Tsbk> tsbks;
        for (const auto& b : blocks) tsbks.push_back(as_tsbk(b));
        std::vector<Grant> fresh;
        control.update(seconds, tsbks, fresh);
        return fresh;
    }
    P25Control control;
};

TEST_F(Control, GrantsGetTheirFrequencyFromTheIdentifierTable) {
    update(0.03, {testkit::identifier_update_tsbk(1, 851'006'250, 6'250)});
    const auto grants = update(0.03, {testkit::group_voice_grant_tsbk(1001, 0x123456, 0x1010, 0x40),
                                      testkit::group_voice_grant_tsbk(1002, 7, 0x2010)});
    ASSERT_EQ(grants.size(), 2u);
    // The top four bits of channel 0x1010 pick identifier 1 and the rest is channel 16:
    // 851,006,250 + 16 * 6,250 = 851,106,250 Hz. The service options 0x40 set the last field, the
    // encrypted flag.
    EXPECT_EQ(grants[0], (Grant{1, 851'106'250, 1, 0x123456, 1001, 1}));
    // Identifier 2 unknown: the raw channel number.
    EXPECT_EQ(grants[1], (Grant{0, 8'208, 1, 7, 1002, 0}));
    EXPECT_DOUBLE_EQ(control.clock(), 0.06);
}

TEST_F(Control, OnlyStandardGrantsCountButAnyManufacturersIdentifiers) {
    auto grant = testkit::group_voice_grant_tsbk(1001, 5, 0x1010);
    grant[1] = 0x90;
    testkit::set_tsbk_crc(grant);
    // One update carries both blocks of the other manufacturer: the grant is ignored, yet the
    // identifier is stored.
    EXPECT_TRUE(update(0.03, {testkit::identifier_update_vu_tsbk(1, 851'006'250, 6'250, 0, 0x90), grant}).empty());
    const auto grants = update(0.03, {testkit::group_voice_grant_tsbk(1001, 5, 0x1010)});
    // The same talkgroup is new only 0.03 seconds later, so the ignored grant didn't count as
    // hearing it either.
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].frequency, 851'106'250);
}

TEST_F(Control, AGrantUpdateNamingOneTalkgroupTwiceIsOneNewGrant) {
    update(0.03, {testkit::identifier_update_tsbk(1, 851'006'250, 6'250)});
    const auto grants = update(0.03, {testkit::grant_update_tsbk(0x1010, 300, 0x1010, 300)});
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0], (Grant{1, 851'106'250, 0, 0, 300, 0}));
    // Both halves of the update are kept here, although they make only one new call.
    EXPECT_EQ(control.grants_this_update().size(), 2u);
}

TEST_F(Control, ATalkgroupIsNewAgainOnlyAfterThreeSecondsWithoutGrants) {
    struct Case {
        double gap;
        std::size_t new_grants;
    };
    // The two gaps lie on either side of the three-second limit: after 2.9 seconds the second
    // grant continues the call, after 3.1 it starts another.
    for (const Case c : {Case{2.9, 1}, Case{3.1, 2}}) {
        SCOPED_TRACE(c.gap);
        P25Control fresh;
        // Assigning a new object resets the clock and the talkgroups already granted, so the first
        // case can't affect the second.
        control = fresh;
        std::size_t n = update(0.0, {testkit::group_voice_grant_tsbk(500, 1, 0x1010)}).size();
        n += update(c.gap, {testkit::group_voice_grant_tsbk(500, 1, 0x1010)}).size();
        EXPECT_EQ(n, c.new_grants);
    }
    // Grants that keep coming keep it one call, however long it lasts.
    P25Control fresh;
    control = fresh;
    std::size_t n = 0;
    // Ten grants come 2 seconds apart. The limit runs from the latest grant and not the first, so
    // only the first one is new although 20 seconds pass.
    for (int i = 0; i < 10; ++i) n += update(2.0, {testkit::group_voice_grant_tsbk(600, 1, 0x1010)}).size();
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(control.grants_this_update().size(), 1u);
    // An update without blocks still moves the clock and empties the last update's grants.
    update(0.5, {});
    EXPECT_TRUE(control.grants_this_update().empty());
    EXPECT_DOUBLE_EQ(control.clock(), 20.5);
}

TEST_F(Control, ALaterIdentifierUpdateReplacesItsSlot) {
    update(0.03, {testkit::identifier_update_tsbk(1, 851'006'250, 6'250)});
    update(0.03, {testkit::identifier_update_tsbk(1, 935'012'500, 12'500)});
    const auto grants = update(0.03, {testkit::group_voice_grant_tsbk(1, 1, 0x1002)});
    ASSERT_EQ(grants.size(), 1u);
    // Only the second update counts: 935,012,500 + 2 * 12,500 = 935,037,500 Hz.
    EXPECT_EQ(grants[0].frequency, 935'037'500);
    // The table is indexed by the identifier itself, and slots without an update stay invalid.
    EXPECT_TRUE(control.identifiers()[1].valid);
    EXPECT_FALSE(control.identifiers()[2].valid);
}

// A grant the radio cannot tune to (from a wild identifier or another system's block) keeps its
// raw channel number, as if its identifier were unknown, so it is never followed.
TEST_F(Control, AFrequencyOutsideWhatTheRadioTunesIsNotKnown) {
    struct Case {
        const char* name;
        std::int64_t base;
        std::uint32_t spacing;
        std::uint16_t channel;
        std::uint64_t known;
        std::int64_t frequency;
    };
    // Both limits are themselves allowed. Channel 1 gives 1,749,999,000 + 1,000 = 1,750,000,000
    // Hz, which is known, and channel 2 lies 1,000 Hz above it. At the low end, 99,500 + 4 * 125 =
    // 100,000 Hz is known, while 4 * 125 = 500 Hz is not.
    const Case cases[] = {
        {"the highest base, far above 1750 MHz", 4'294'967'295LL * 5, 6'250, 0x1001, 0, 0x1001},
        {"just above 1750 MHz", 1'749'999'000, 1'000, 0x1002, 0, 0x1002},
        {"1750 MHz itself", 1'749'999'000, 1'000, 0x1001, 1, 1'750'000'000},
        {"below 0.1 MHz", 0, 125, 0x1004, 0, 0x1004},
        {"0.1 MHz itself", 99'500, 125, 0x1004, 1, 100'000},
    };
    // The clock stands still in this loop, so each case needs its own talkgroup; a repeated one
    // would not be new and no grant would come back.
    std::uint16_t talkgroup = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        update(0.0, {testkit::identifier_update_tsbk(1, c.base, c.spacing)});
        const auto grants = update(0.0, {testkit::group_voice_grant_tsbk(talkgroup++, 1, c.channel)});
        ASSERT_EQ(grants.size(), 1u);
        EXPECT_EQ(grants[0].frequency_known, c.known);
        EXPECT_EQ(grants[0].frequency, c.frequency);
    }
}

}  // namespace
}  // namespace bw
