#include "src/listening/p25.h"

#include <gtest/gtest.h>

#include "src/listening/tsbk.h"
#include "tests/native/listening/p25_air.h"

namespace bw {
namespace {

using p25test::Air;

constexpr std::uint16_t nac = 0x293;

std::vector<Tsbk> tsbks_of(std::span<const std::uint8_t> body) {
    std::vector<Tsbk> out;
    decode_tsdu(body, out);
    return out;
}

bool same_tsbks(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    const auto x = tsbks_of(a), y = tsbks_of(b);
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i].octets != y[i].octets) return false;
    }
    return true;
}

// The recording of the air with the first symbol `lead_in` seconds in. The carrier is set so
// that the noise stays a few steps of the 8-bit samples, as on a stick: noise too faint to
// move them would leave the discriminator a steady tone before the transmission.
std::vector<std::uint8_t> on_air(const Air& air, double cnr_db, double lead_in, std::uint32_t seed = 3,
                                 bool inverted = false) {
    return testkit::p25_cu8(air.symbols, {.cnr_db = cnr_db,
                                          .amplitude = cnr_db >= 30.0 ? 0.3f : 0.05f,
                                          .lead_in = lead_in,
                                          .inverted = inverted,
                                          .seed = seed});
}
// Strong enough that the noise hardly ever touches a symbol.
constexpr double clean = 40.0;

// A busy mix: a control channel's TSDUs of one to three blocks, then a voice transmission with
// its header and terminator.
Air mixed_air(int rounds) {
    Air air;
    std::uint32_t seed = 1;
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 4; ++k) {
            std::vector<testkit::TsbkOctets> blocks;
            for (int b = 0; b <= (k % 3); ++b) {
                blocks.push_back(
                    testkit::group_voice_grant_tsbk(static_cast<std::uint16_t>(100 * r + 10 * k + b), 4321, 0x1010));
            }
            air.add(nac, 7, testkit::tsdu_frame(nac, blocks));
        }
        air.add(nac, 0, testkit::hdu_frame(nac, testkit::random_dibits(testkit::hdu_body_dibits, seed++)));
        for (int v = 0; v < 6; ++v) {
            const auto body = testkit::random_dibits(testkit::ldu_body_dibits, seed++);
            air.add(nac, v % 2 ? 10 : 5, v % 2 ? testkit::ldu2_frame(nac, body) : testkit::ldu1_frame(nac, body));
        }
        if (r % 2) {
            air.add(nac, 15, testkit::tdulc_frame(nac, testkit::random_dibits(testkit::tdulc_body_dibits, seed++)));
        } else {
            air.add(nac, 3, testkit::tdu_frame(nac));
        }
    }
    return air;
}

// A voice transmission: header, LDUs taking turns (those listed faded), terminator.
Air voice_air(int ldus, std::vector<int> faded = {}, int fade = 2) {
    Air air;
    air.add(nac, 0, testkit::hdu_frame(nac, testkit::random_dibits(testkit::hdu_body_dibits, 50)));
    for (int v = 0; v < ldus; ++v) {
        testkit::P25FrameOptions o;
        if (std::find(faded.begin(), faded.end(), v) != faded.end()) o.faded_sync_symbols = fade;
        const auto body = testkit::random_dibits(testkit::ldu_body_dibits, 60 + static_cast<std::uint32_t>(v));
        air.add(nac, v % 2 ? 10 : 5, v % 2 ? testkit::ldu2_frame(nac, body, o) : testkit::ldu1_frame(nac, body, o));
    }
    air.add(nac, 3, testkit::tdu_frame(nac));
    return air;
}

// At 20 dB every frame comes with its NAC, DUID and body, except where a false sync in the
// frame before took the search just ahead of it and its hold-off then passed over the real one.
TEST(P25Receiver, AtTwentyDecibelsEveryFrameComesButThoseAFalseSyncHides) {
    const Air air = mixed_air(12);
    const double lead = 0.25;
    const auto got = p25test::receive(on_air(air, 20.0, lead));
    const auto m = p25test::match_frames(air, got, lead);
    std::size_t hidden = 0, voice_dibits = 0, voice_errors = 0;
    for (std::size_t i = 0; i < air.frames.size(); ++i) {
        const auto& sent = air.frames[i];
        SCOPED_TRACE(i);
        if (!m.found[i]) {
            ++hidden;
            const double want = p25test::nominal_position(sent, lead) - 6.0;
            const bool false_sync_before = std::any_of(got.begin(), got.end(), [&](const P25Frame& f) {
                const double d = want - static_cast<double>(f.position);
                return d > 0 && d <= P25Receiver::holdoff_after_frame + P25Receiver::symbol_samples;
            });
            EXPECT_TRUE(false_sync_before);
            continue;
        }
        const P25Frame& f = got[*m.found[i]];
        EXPECT_EQ(f.nac(), sent.nac);
        EXPECT_EQ(f.duid(), sent.duid);
        EXPECT_TRUE(f.positive);
        EXPECT_FALSE(f.flywheel);
        EXPECT_GE(f.sync_quality, 0.9f);
        EXPECT_NEAR(f.deviation, 1'800.0f, 150.0f);
        EXPECT_EQ(f.voice_ok, sent.duid == 5 || sent.duid == 10);
        if (sent.duid == 7) {
            EXPECT_TRUE(same_tsbks(f.body, sent.data));
        } else {
            // The channel filter's own slight smearing of the symbols leaves a rare dibit wrong.
            const std::size_t errors = p25test::body_errors(f, sent);
            EXPECT_LE(errors, 3u);
            voice_errors += errors;
            voice_dibits += std::min(f.body.size(), sent.data.size());
        }
    }
    EXPECT_LE(hidden, 3u);
    EXPECT_LT(static_cast<double>(voice_errors) / static_cast<double>(voice_dibits), 2e-4);
}

TEST(P25Receiver, AnInvertedSignalGivesTheSameDibitsWithNegativePolarity) {
    const Air air = mixed_air(2);
    const double lead = 0.25;
    const auto normal = p25test::receive(on_air(air, clean, lead));
    const auto inverted = p25test::receive(on_air(air, clean, lead, 3, true));
    const auto mn = p25test::match_frames(air, normal, lead);
    const auto mi = p25test::match_frames(air, inverted, lead);
    for (std::size_t i = 0; i < air.frames.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(mn.found[i] && mi.found[i]);
        const P25Frame& a = normal[*mn.found[i]];
        const P25Frame& b = inverted[*mi.found[i]];
        EXPECT_TRUE(a.positive);
        EXPECT_FALSE(b.positive);
        EXPECT_EQ(a.nid, b.nid);
        EXPECT_EQ(b.nac(), air.frames[i].nac);
        EXPECT_EQ(b.duid(), air.frames[i].duid);
        // The body while the frames last (the last one's slice runs on past the transmission).
        const std::size_t n = std::min(air.frames[i].data.size(), a.body.size());
        EXPECT_TRUE(std::equal(a.body.begin(), a.body.begin() + static_cast<std::ptrdiff_t>(n), b.body.begin()));
    }
}

// At 12 dB about nine blocks in ten pass their CRC, many only after the trellis mended them.
TEST(P25Receiver, AtTwelveDecibelsMostTrunkingBlocksPassSomeAfterTheTrellisMendedThem) {
    testkit::P25ControlChannel channel;
    channel.identifiers = {{1, 851'006'250, 6'250, -45'000'000, false}};
    for (std::uint16_t tg = 1; tg <= 7; ++tg)
        channel.grants.push_back({tg, 1000u + tg, static_cast<std::uint16_t>(0x1000 + tg)});
    Air air;
    for (int round = 0; round < 30; ++round) {
        const auto blocks = testkit::control_channel_blocks(channel);
        for (std::size_t i = 0; i < blocks.size(); i += 3) {
            air.add(nac, 7,
                    testkit::tsdu_frame(
                        nac, {blocks.begin() + static_cast<std::ptrdiff_t>(i),
                              blocks.begin() + static_cast<std::ptrdiff_t>(std::min(i + 3, blocks.size()))}));
        }
    }
    const double lead = 0.1;
    const auto got = p25test::receive(on_air(air, 12.0, lead, 12));
    const auto m = p25test::match_frames(air, got, lead);
    std::size_t sent = 0, passed = 0, mended = 0;
    for (std::size_t i = 0; i < air.frames.size(); ++i) {
        const std::size_t blocks = tsbks_of(air.frames[i].data).size();
        sent += blocks;
        if (!m.found[i]) continue;
        const P25Frame& f = got[*m.found[i]];
        const auto t = tsbks_of(f.body);
        const auto want = tsbks_of(air.frames[i].data);
        for (std::size_t b = 0; b < t.size() && b < blocks; ++b) {
            EXPECT_EQ(t[b].octets, want[b].octets);
            ++passed;
            bool damaged = false;
            for (std::size_t k = b * 98; k < (b + 1) * 98; ++k) damaged |= f.body[k] != air.frames[i].data[k];
            mended += damaged;
        }
    }
    EXPECT_GE(static_cast<double>(passed), 0.85 * static_cast<double>(sent));
    EXPECT_GT(mended, sent / 10);
}

TEST(P25Receiver, SixtySecondsOfNoiseGiveNoTrunkingBlockAndNoSystemCode) {
    const auto noise = testkit::p25_noise_cu8(60.0, {.cnr_db = 10.0, .seed = 99});
    P25Receiver receiver;
    P25SystemCodeState code;
    std::vector<P25Frame> frames;
    std::size_t blocks = 0, adopted = 0, frames_seen = 0;
    for (std::size_t at = 0; at < noise.size(); at += 65'536) {
        frames.clear();
        const auto block = std::span(noise).subspan(at, std::min<std::size_t>(65'536, noise.size() - at));
        receiver.process(block, frames);
        frames_seen += frames.size();
        for (const auto& f : frames) {
            if (f.duid() == 7) blocks += tsbks_of(f.body).size();
        }
        adopted += confirm_system_code(code, block.size(), frames).has_value();
    }
    EXPECT_EQ(blocks, 0u);
    EXPECT_EQ(adopted, 0u);
    // False syncs do come, about one a second, but none carries a block that passes its CRC.
    EXPECT_GT(frames_seen, 0u);
}

TEST(P25Receiver, TheSameRecordingInOtherBlockSizesGivesTheSameFrames) {
    const Air air = voice_air(4, {2});
    const auto iq = on_air(air, 16.0, 0.1);
    const auto whole = p25test::receive(iq);
    ASSERT_EQ(p25test::during_air(whole, air, 0.1).size(), 6u);
    for (std::size_t size : {std::size_t{2}, std::size_t{10'002}, std::size_t{131'072}, iq.size()}) {
        SCOPED_TRACE(size);
        const auto got = p25test::receive(iq, size);
        ASSERT_EQ(got.size(), whole.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].position, whole[i].position);
            EXPECT_EQ(got[i].nid, whole[i].nid);
            EXPECT_EQ(got[i].body, whole[i].body);
            EXPECT_EQ(got[i].flywheel, whole[i].flywheel);
            EXPECT_EQ(got[i].sync_quality, whole[i].sync_quality);
        }
    }
}

TEST(P25Receiver, EmptyAndOneByteBlocksGiveNothingButStillCountTime) {
    P25Receiver receiver;
    P25SystemCodeState code;
    std::vector<P25Frame> frames;
    const std::uint8_t one[] = {200};
    receiver.process({}, frames);
    receiver.process(one, frames);
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(receiver.samples_seen(), 0u);
    EXPECT_FALSE(confirm_system_code(code, 0, frames));
    EXPECT_FALSE(confirm_system_code(code, 1, frames));
    EXPECT_DOUBLE_EQ(code.clock, 0.5 / 1'152'000.0);
}

TEST(P25Receiver, NothingIsFoundBeforeTheFirst8760Samples) {
    // The first sync ends 320 samples in.
    const Air air = voice_air(3);
    const auto iq = on_air(air, clean, 0.002);
    P25Receiver receiver;
    std::vector<P25Frame> frames;
    for (std::size_t at = 0; at < iq.size(); at += 2'000) {
        receiver.process(std::span(iq).subspan(at, std::min<std::size_t>(2'000, iq.size() - at)), frames);
        if (receiver.samples_seen() < P25Receiver::search_start) {
            EXPECT_TRUE(frames.empty()) << receiver.samples_seen();
        }
    }
    // The first frame itself is found once there is room behind it.
    frames = p25test::during_air(frames, air, 0.002);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0].duid(), 0);
    EXPECT_NEAR(static_cast<double>(frames[0].position), 320.0, 3.0);
}

// A sync 500 samples after a found one falls inside the hold-off; one 600 samples after is found.
TEST(P25Receiver, TheNext570SamplesAfterAFrameAreNotSearched) {
    for (std::size_t gap : {std::size_t{50}, std::size_t{60}}) {
        SCOPED_TRACE(gap);
        Air air;
        auto first = testkit::tdu_frame(nac);
        first.resize(gap);
        air.add(nac, 3, first);
        air.add(nac, 7, testkit::tsdu_frame(0x123, {testkit::group_voice_grant_tsbk(1, 2, 3)}));
        air.add(nac, 3, testkit::tdu_frame(nac));
        const auto got = p25test::during_air(p25test::receive(on_air(air, clean, 0.2)), air, 0.2);
        ASSERT_EQ(got.size(), gap == 50 ? 2u : 3u);
        EXPECT_EQ(got[0].nac(), nac);
        EXPECT_EQ(got[1].nac(), gap == 50 ? nac : 0x123);
    }
}

// Up to five lost syncs in a row are bridged; the sixth frame taken that way leaves the receiver
// searching, so the seventh is lost until a sync of its own comes.
TEST(P25Receiver, FiveFlywheelFramesThenSearching) {
    const Air air = voice_air(11, {2, 3, 4, 5, 6, 7, 8});
    const auto iq = on_air(air, clean, 0.2);
    P25Receiver receiver;
    std::vector<P25Frame> frames;
    std::vector<bool> tracking_after;  // after each frame
    for (std::size_t at = 0; at < iq.size(); at += 65'536) {
        const std::size_t before = frames.size();
        receiver.process(std::span(iq).subspan(at, std::min<std::size_t>(65'536, iq.size() - at)), frames);
        for (std::size_t k = before; k < frames.size(); ++k) tracking_after.push_back(receiver.tracking());
    }
    // Only the frames of the transmission, not false syncs in the noise after it.
    while (!frames.empty() && frames.back().position > p25test::nominal_position(air.frames.back(), 0.2) + 50) {
        frames.pop_back();
        tracking_after.pop_back();
    }
    struct Want {
        std::uint8_t duid;
        bool flywheel, voice_ok, tracking;
    };
    const Want want[] = {
        {0, false, false, false},                           // header
        {5, false, true, true},   {10, false, true, true},  // LDUs by their syncs
        {5, true, true, true},    {10, true, true, true},   {5, true, true, true},
        {10, true, true, true},   {5, true, true, true},     // five bridged
        {10, true, true, false},                             // the sixth
        {10, false, true, true},                             // the tenth LDU's own sync
        {5, false, true, true},   {3, false, false, false},  // terminator
    };
    ASSERT_EQ(frames.size(), std::size(want));
    const auto m = p25test::match_frames(air, frames, 0.2);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].duid(), want[i].duid);
        EXPECT_EQ(frames[i].flywheel, want[i].flywheel);
        EXPECT_EQ(frames[i].voice_ok, want[i].voice_ok);
        EXPECT_EQ(tracking_after[i], want[i].tracking);
        if (frames[i].flywheel) {
            EXPECT_NEAR(frames[i].sync_quality, 0.83f, 0.05f);
        }
    }
    // The eighth LDU (its seventh faded sync) is missing; the frames found by their syncs are
    // whole but for a rare dibit the channel filter smears. (The flywheel frames slice with the
    // levels of their damaged syncs.)
    EXPECT_FALSE(m.found[9]);
    for (std::size_t i = 0; i < air.frames.size(); ++i) {
        if (m.found[i] && !frames[*m.found[i]].flywheel) {
            EXPECT_LE(p25test::body_errors(frames[*m.found[i]], air.frames[i]), 2u) << i;
        }
    }
}

// While a voice transmission is tracked, a frame at the next LDU's place reading an unusual data
// unit is taken as the LDU expected, its NID dibits 6 and 7 replaced.
TEST(P25Receiver, AnUnusualDataUnitWhileTrackingBecomesThePredictedLdu) {
    for (std::uint8_t odd : {std::uint8_t{7}, std::uint8_t{0}, std::uint8_t{12}}) {
        SCOPED_TRACE(static_cast<int>(odd));
        Air air = voice_air(2);
        air.symbols.resize(air.symbols.size() - 72);  // without the terminator
        air.frames.pop_back();
        const auto body = testkit::random_dibits(testkit::ldu_body_dibits, 7);
        air.add(nac, odd, testkit::p25_frame(nac, odd, body));
        air.add(nac, 10, testkit::ldu2_frame(nac, body));
        const auto got = p25test::during_air(p25test::receive(on_air(air, clean, 0.2)), air, 0.2);
        ASSERT_EQ(got.size(), 5u);
        EXPECT_EQ(got[3].duid(), 5);
        EXPECT_EQ(got[3].nac(), nac);
        EXPECT_EQ(got[3].nid[6], 1);
        EXPECT_EQ(got[3].nid[7], 1);
        EXPECT_TRUE(got[3].voice_ok);
        EXPECT_TRUE(std::equal(body.begin(), body.end(), got[3].body.begin()));
        EXPECT_EQ(got[4].duid(), 10);
    }
}

TEST(P25Receiver, ANidWithWrongParityIsUsedAsRead) {
    Air air;
    air.add(
        0x5A5, 7,
        testkit::tsdu_frame(0x5A5, {testkit::group_voice_grant_tsbk(77, 1, 0x1001)}, true, {.wrong_nid_parity = true}));
    const auto got = p25test::during_air(p25test::receive(on_air(air, clean, 0.2)), air, 0.2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].nac(), 0x5A5);
    EXPECT_EQ(got[0].duid(), 7);
    ASSERT_EQ(tsbks_of(got[0].body).size(), 1u);
    EXPECT_NE(pack_dibits(got[0].nid), testkit::p25_nid_word(0x5A5, 7));
}

TEST(P25Receiver, TwoFramesInARowWithOneNacConfirmIt) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> nacs;
        std::optional<std::uint16_t> confirmed;
    };
    const Case cases[] = {
        {"one frame", {0x111}, std::nullopt},
        {"two different", {0x111, 0x222}, std::nullopt},
        {"apart", {0x111, 0x222, 0x111}, std::nullopt},
        {"two in a row", {0x111, 0x222, 0x222}, 0x222},
        {"replaced by two more in a row", {0x111, 0x111, 0x222, 0x333, 0x333}, 0x333},
        {"kept while others come singly", {0x111, 0x111, 0x222, 0x333}, 0x111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Air air;
        for (std::uint16_t n : c.nacs)
            air.add(n, 7, testkit::tsdu_frame(n, {testkit::group_voice_grant_tsbk(1, 2, 3)}));
        const auto iq = on_air(air, clean, 0.2);
        P25Receiver receiver;
        std::vector<P25Frame> frames;
        receiver.process(iq, frames);
        ASSERT_EQ(p25test::during_air(frames, air, 0.2).size(), c.nacs.size());
        EXPECT_EQ(receiver.confirmed_nac(), c.confirmed);
    }
}

// The buffer is trimmed to its newest 8,760 samples when it reaches 35,041; frames found, and
// taken by the flywheel, right after a trim read the same samples as frames far from a trim.
TEST(P25Receiver, FramesJustAfterATrimAreSlicedAsAnywhereElse) {
    // The first search after the first trim looks at absolute sample 35,041 - 8,511.
    constexpr double after_trim = 26'530.0;
    // The receiver puts a sync's end 6 samples before its place on the air (filters and the
    // one-symbol window).
    constexpr double receiver_delay = -6.0;
    // The same recording 0.05 s later: 2,400 samples later, with the same mixer phase and sample
    // timing.
    constexpr double later = 0.05;
    for (bool faded : {false, true}) {
        for (int delta : {-12, -4, 0, 2, 5, 9, 14}) {
            SCOPED_TRACE(testing::Message() << (faded ? "flywheel " : "search ") << delta);
            Air air = voice_air(5, faded ? std::vector<int>{2} : std::vector<int>{});
            // The third LDU's sync at the trim; for the flywheel its expected place 4 before it.
            const double want = after_trim + delta + (faded ? -4.0 : 0.0);
            const double lead = (want - receiver_delay - 10.0 * static_cast<double>(air.frames[3].sync_end)) / 48'000.0;
            ASSERT_GT(lead, 0.0);
            const auto iq = on_air(air, clean, lead);
            const auto got = p25test::during_air(p25test::receive(iq), air, lead);
            std::vector<std::uint8_t> delayed(2 * static_cast<std::size_t>(later * 1'152'000.0), 128);
            delayed.insert(delayed.end(), iq.begin(), iq.end());
            const auto reference = p25test::during_air(p25test::receive(delayed), air, lead + later);
            ASSERT_EQ(got.size(), air.frames.size());
            ASSERT_EQ(reference.size(), got.size());
            EXPECT_NEAR(static_cast<double>(got[3].position), want, 2.0);
            EXPECT_EQ(got[3].flywheel, faded);
            // From the frame at the trim on; the earlier ones differ a little while the frequency
            // offset estimate still remembers the silence put before the copy.
            for (std::size_t i = 3; i < got.size(); ++i) {
                EXPECT_EQ(reference[i].position, got[i].position + 2'400) << i;
                EXPECT_EQ(reference[i].nid, got[i].nid) << i;
                EXPECT_EQ(reference[i].body, got[i].body) << i;
            }
        }
    }
}

P25Frame frame_with_nac(std::uint16_t n) {
    P25Frame f;
    for (int k = 0; k < 6; ++k) f.nid[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((n >> (10 - 2 * k)) & 3);
    return f;
}

// Block sizes as seconds: 65,536 bytes are 28.4 ms.
std::size_t bytes_for(double seconds) {
    return static_cast<std::size_t>(seconds * 2'304'000.0);
}

TEST(P25SystemCode, ThreeFramesWithinOneAndAHalfSecondsAdoptIt) {
    P25SystemCodeState s;
    const P25Frame a = frame_with_nac(0x293);
    const std::vector<P25Frame> one = {a};
    EXPECT_FALSE(confirm_system_code(s, bytes_for(0.5), one));
    EXPECT_FALSE(confirm_system_code(s, bytes_for(0.5), one));
    const auto r = confirm_system_code(s, bytes_for(0.5), one);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->adopted, 1);
    EXPECT_EQ(r->code, 0x293);
    // Held: nothing more to say while it keeps coming.
    EXPECT_FALSE(confirm_system_code(s, bytes_for(0.5), one));
    EXPECT_TRUE(s.adopted);

    // Too far apart: the first has left the 1.5 s window when the third comes.
    P25SystemCodeState t;
    EXPECT_FALSE(confirm_system_code(t, bytes_for(0.1), one));
    EXPECT_FALSE(confirm_system_code(t, bytes_for(0.8), one));
    EXPECT_FALSE(confirm_system_code(t, bytes_for(0.8), one));
    EXPECT_FALSE(t.adopted);
}

TEST(P25SystemCode, TwoSecondsWithoutFramesLoseIt) {
    P25SystemCodeState s;
    const std::vector<P25Frame> three = {frame_with_nac(0x293), frame_with_nac(0x293), frame_with_nac(0x293)};
    ASSERT_TRUE(confirm_system_code(s, bytes_for(0.125), three));
    EXPECT_FALSE(confirm_system_code(s, bytes_for(1.0), {}));
    EXPECT_FALSE(confirm_system_code(s, bytes_for(1.0), {}));  // exactly 2 s: still held
    const auto r = confirm_system_code(s, bytes_for(0.01), {});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->adopted, 0);
    EXPECT_EQ(r->code, 0x293);
    EXPECT_FALSE(confirm_system_code(s, bytes_for(1.0), {}));
}

// A false sync in noise comes about once a second with a NAC of its own; such frames do not
// hold a code that has gone.
TEST(P25SystemCode, FramesOfOtherCodesDoNotHoldIt) {
    P25SystemCodeState s;
    const std::vector<P25Frame> three = {frame_with_nac(0x293), frame_with_nac(0x293), frame_with_nac(0x293)};
    ASSERT_TRUE(confirm_system_code(s, bytes_for(0.125), three));
    std::optional<P25SystemCodeReport> r;
    double at = 0.125;
    for (std::uint16_t stray : {0x5A1, 0xC03, 0x0F7, 0x294, 0x7E2}) {
        at += 0.5;
        r = confirm_system_code(s, bytes_for(0.5), std::vector<P25Frame>{frame_with_nac(stray)});
        if (r) break;
    }
    ASSERT_TRUE(r);
    EXPECT_EQ(r->adopted, 0);
    EXPECT_DOUBLE_EQ(at, 2.625);  // the first block more than 2 s after the last frame of the code
}

TEST(P25SystemCode, ASecondCodeReplacesTheFirstOnlyWhenSeenThreeTimesAndMoreThanTwiceAsOften) {
    const P25Frame a = frame_with_nac(0xAAA), b = frame_with_nac(0xBBB);
    struct Case {
        const char* name;
        std::vector<P25Frame> frames;  // in one block after A was adopted
        std::uint16_t code;
    };
    const Case cases[] = {
        {"two of B", {b, b}, 0xAAA},
        {"three of B against three of A", {b, b, b}, 0xAAA},
        {"seven of B against three of A", {b, b, b, b, b, b, b}, 0xBBB},
        {"A among the Bs", {b, b, b, b, b, b, b, a}, 0xBBB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P25SystemCodeState s;
        ASSERT_TRUE(confirm_system_code(s, bytes_for(0.1), std::vector<P25Frame>{a, a, a}));
        const auto r = confirm_system_code(s, bytes_for(0.1), c.frames);
        EXPECT_EQ(s.code, c.code);
        if (c.code == 0xBBB) {
            ASSERT_TRUE(r);
            EXPECT_EQ(r->adopted, 1);
            EXPECT_EQ(r->code, 0xBBB);
        } else {
            EXPECT_FALSE(r);
        }
    }
}

}  // namespace
}  // namespace bw
