/*
 * Feeds generated sound to SameDecoder and checks which events come out and at which sample. The
 * decoder collects up to three copies of a header and reports it with the third, or after a wait
 * if fewer arrive. It also reports the warning tone, a tone that no header came with, and the end
 * of a message. Most tests go through run, which notes the sample count for each event, or through
 * heard, which leaves the count out and can end the recording. All positions are in samples at
 * 48,000 a second.
 */
#include "src/weather/same/receiver.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include "testkit/same_signals.h"
#include "testkit/spoilt_sound.h"

namespace bw {
namespace {

constexpr const char* tornado = "ZCZC-WXR-TOR-048453+0030-1051700-KEWX/NWS-";
// One second in samples, for adding to sample counts.
constexpr std::uint64_t second = 48'000;

enum class E { Tone, Unreadable, End, Header };

struct Seen {
    E kind;
    std::uint64_t at;  // the sample count at the end of the call that gave it
    std::string header;
    bool operator==(const Seen&) const = default;
};

// The lambda is compiled once for each payload type, and if constexpr drops the branches that
// don't fit, so p.header is only looked up on a Header.
Seen seen(const SameEvent& e, std::uint64_t at) {
    return std::visit(
        [&](const auto& p) -> Seen {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, SameEvent::ToneHeard>) return {E::Tone, at, ""};
            if constexpr (std::is_same_v<P, SameEvent::ToneUnreadable>) return {E::Unreadable, at, ""};
            if constexpr (std::is_same_v<P, SameEvent::EndOfMessage>) return {E::End, at, ""};
            if constexpr (std::is_same_v<P, SameEvent::Header>) return {E::Header, at, same_header_text(p.header)};
        },
        e.payload);
}

// Every event with the sample count it came at, the sound fed in blocks of `block` samples.
std::vector<Seen> run(const std::vector<float>& sound, std::size_t block = 1) {
    SameDecoder decoder(48'000.0f);
    std::vector<Seen> out;
    for (std::size_t i = 0; i < sound.size(); i += block) {
        // The last block is cut to the samples that are left.
        const std::size_t n = std::min(block, sound.size() - i);
        for (const auto& e : decoder.process(std::span<const float>(sound).subspan(i, n))) {
            // The count is read after the call, so it is the end of the block and not the place of
            // the event within it. With the default block of one sample the two are the same.
            out.push_back(seen(e, decoder.sample_count()));
        }
    }
    return out;
}

std::vector<E> kinds(const std::vector<Seen>& s) {
    std::vector<E> out;
    for (const auto& e : s) out.push_back(e.kind);
    return out;
}

testkit::SameSound sound() { return testkit::SameSound(); }

TEST(SameReceiver, TheWarningToneAndItsHeaderCheck) {
    struct Case {
        const char* name;
        std::vector<float> audio;
        std::vector<Seen> events;
    };
    // Tone is judged in blocks of 0.05 s, or 2,400 samples, and forty of them make a warning tone:
    // 40 x 2,400 = 96,000. The check for a header follows 48,000 samples later, at 144,000.
    std::vector<Case> cases;
    {
        auto s = sound();
        // 39 blocks, one short of the forty needed.
        s.tone(1.95);
        s.silence(3);
        cases.push_back({"1.95 s of tone", s.samples(), {}});
    }
    {
        auto s = sound();
        s.tone(2.0);
        s.silence(2);
        cases.push_back({"2 s of tone: heard at the fortieth block, unreadable a second later",
                         s.samples(),
                         {{E::Tone, 96'000, ""}, {E::Unreadable, 144'000, ""}}});
    }
    {
        auto s = sound();
        // Twenty blocks before the gap and twenty after it add up to forty, so the tone is heard
        // 2.25 s in, at sample 108,000. Had the gap reset the count, no tone would be reported.
        s.tone(1.0);
        s.silence(0.25);  // five quiet blocks
        s.tone(1.0);
        s.silence(2);
        cases.push_back({"five quiet blocks inside a tone reset nothing",
                         s.samples(),
                         {{E::Tone, 108'000, ""}, {E::Unreadable, 156'000, ""}}});
    }
    {
        auto s = sound();
        s.tone(2.0);
        // One quiet block more than in the case above ends the tone. Counting starts again at 2.3
        // s, and forty blocks later, at 4.3 s or sample 206,400, the tone is reported anew.
        s.silence(0.3);  // six quiet blocks
        s.tone(2.0);
        s.silence(2);
        cases.push_back({"a 0.3 s break lets the tone be reported again, without a second check",
                         s.samples(),
                         {{E::Tone, 96'000, ""}, {E::Unreadable, 144'000, ""}, {E::Tone, 206'400, ""}}});
    }
    {
        auto s = sound();
        s.tone(2.0);
        s.silence(8);
        s.tone(2.0);
        // Two seconds are twice what a check needs, so a second Unreadable event would show up
        // here if there were one.
        s.silence(2);
        cases.push_back({"a second tone 10 s later: no second check",
                         s.samples(),
                         {{E::Tone, 96'000, ""}, {E::Unreadable, 144'000, ""}, {E::Tone, 576'000, ""}}});
    }
    for (const auto& c : cases) EXPECT_EQ(run(c.audio), c.events) << c.name;
}

TEST(SameReceiver, HeadersEndsOfMessageAndTheToneCheckAfterAHeader) {
    auto s = sound();
    // With 0.0 as the second argument the alert holds no warning tone, so no Tone event is
    // expected.
    s.alert(tornado, 0.0);
    const auto events = run(s.samples());
    ASSERT_EQ(kinds(events), (std::vector<E>{E::Header, E::End}));
    EXPECT_EQ(events[0].header, tornado);
    // The header comes as the third copy ends: each burst is 58 bytes at 520 5/6 baud (42,762
    // samples) with a second after it.
    EXPECT_NEAR(static_cast<double>(events[0].at), 2.0 * (42'762 + 48'000) + 42'762, 100.0);

    // A station whose identifier is padded to eight characters.
    auto p = sound();
    p.alert("ZCZC-EAS-RMT-008042-017187+0130-1361736-WXJ76   -", 0.0);
    const auto padded = run(p.samples(), 4'800);
    ASSERT_EQ(kinds(padded), (std::vector<E>{E::Header, E::End}));
    EXPECT_EQ(padded[0].header, "ZCZC-EAS-RMT-008042-017187+0130-1361736-WXJ76-");

    // A tone 5 s after a header: heard, and nothing more.
    auto t = sound();
    t.alert(tornado, 0.0);
    t.silence(2);
    t.tone(2.0);
    t.silence(2);
    // No Unreadable event follows: a header heard shortly before the tone has already explained
    // it.
    EXPECT_EQ(kinds(run(t.samples())), (std::vector<E>{E::Header, E::End, E::Tone}));

    // Three "NNNN" bursts a second apart give one event; a fourth 8 s later another.
    auto n = sound();
    for (int i = 0; i < 3; ++i) {
        n.burst("NNNN");
        n.silence(1);
    }
    // With the second of silence after the third burst this makes the gap of 8 s.
    n.silence(7);
    n.burst("NNNN");
    n.silence(1);
    EXPECT_EQ(kinds(run(n.samples())), (std::vector<E>{E::End, E::End}));
}

// Samples that are not finite are silence: spoilt ones before and inside the alert leave the
// correlators and the tone detector working, and the events are those of zeros in their places.
TEST(SameReceiver, SamplesThatAreNotFiniteAreSilence) {
    auto s = sound();
    s.silence(1);
    s.alert(tornado, 0.0);
    s.tone(2.0);
    s.silence(2);
    const auto spoilt = testkit::spoil_sound(s.samples(), 1'000, 40'009, 12);
    const auto events = run(spoilt.spoilt, 4'800);
    EXPECT_EQ(kinds(events), (std::vector<E>{E::Header, E::End, E::Tone}));
    // Both runs use the same block size, because the events are compared with their sample counts
    // and these depend on the blocks.
    EXPECT_EQ(events, run(spoilt.silenced, 4'800));
}

TEST(SameReceiver, CopiesThatStartLikeZczcInThreeOrTwoPlaces) {
    // Adding 4 to the pointer skips the leading ZCZC, so only the first four bytes are replaced.
    const std::string three = std::string("ZCXC") + (tornado + 4);
    auto s = sound();
    s.alert(three, 0.0);
    const auto events = run(s.samples(), 4'800);
    ASSERT_FALSE(events.empty());
    // Three matching places out of four are enough to start a copy, and the header comes out with
    // its proper ZCZC.
    EXPECT_EQ(events[0].header, tornado);

    const std::string two = std::string("ZXXC") + (tornado + 4);
    auto t = sound();
    t.alert(two, 0.0);
    // With only Z and the last C in place no copy is started, so the header is lost, while the end
    // of the message is still heard.
    EXPECT_EQ(kinds(run(t.samples(), 4'800)), (std::vector<E>{E::End}));
}

TEST(SameReceiver, TwoCopiesWaitSevenSecondsAndALongBurstIsCutAt268Bytes) {
    auto s = sound();
    s.burst(tornado);
    s.silence(1);
    s.burst(tornado);
    s.silence(0.1);
    SameDecoder decoder(48'000.0f);
    std::uint64_t last_copy = 0;
    // Fed sample by sample, so that last_copy is the exact count at which the second copy was
    // finished, the moment the wait is measured from.
    for (const float x : s.samples()) {
        const std::size_t before = decoder.waiting_copies().size();
        EXPECT_TRUE(decoder.process(std::span<const float>(&x, 1)).empty());
        if (decoder.waiting_copies().size() != before) last_copy = decoder.sample_count();
    }
    ASSERT_EQ(decoder.waiting_copies().size(), 2u);
    // Silence up to exactly 7 s after the second copy: nothing yet; one sample more gives it.
    std::vector<float> quiet(last_copy + 7 * second - decoder.sample_count(), 0.0f);
    EXPECT_TRUE(decoder.process(quiet).empty());
    EXPECT_TRUE(decoder.process({}).empty());  // an empty block only runs the end checks
    const auto later = decoder.process(std::vector<float>(1, 0.0f));
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(seen(later[0], 0).header, tornado);

    auto l = sound();
    // 300 bytes, longer than any valid header: with 31 locations and a sender of eight characters
    // a header has 252.
    l.burst("ZCZC" + std::string(296, 'A'));
    SameDecoder cut(48'000.0f);
    cut.process(l.samples());
    ASSERT_EQ(cut.waiting_copies().size(), 1u);
    EXPECT_EQ(cut.waiting_copies()[0].size(), 268u);
}

// Kinds and headers of the events, the sound fed in blocks of 4,800 and then, when `finish`
// is set, the end of the recording.
std::vector<std::pair<E, std::string>> heard(const std::vector<float>& sound, bool finish) {
    SameDecoder decoder(48'000.0f);
    std::vector<SameEvent> events;
    for (std::size_t i = 0; i < sound.size(); i += 4'800) {
        const auto got = decoder.process(std::span<const float>(sound).subspan(i, std::min<std::size_t>(4'800, sound.size() - i)));
        events.insert(events.end(), got.begin(), got.end());
    }
    // Taken before the end is signalled, to show that finish adds no samples to the count.
    const std::uint64_t count = decoder.sample_count();
    if (finish) {
        const auto got = decoder.finish();
        events.insert(events.end(), got.begin(), got.end());
        EXPECT_EQ(decoder.sample_count(), count);
        EXPECT_TRUE(decoder.finish().empty()) << "a second end brings nothing more";
        EXPECT_TRUE(decoder.waiting_copies().empty());
    }
    std::vector<std::pair<E, std::string>> out;
    for (const auto& e : events) {
        // The position is set to zero because the results are compared between recordings of
        // different length, where only kind and header can agree.
        const Seen s = seen(e, 0);
        out.emplace_back(s.kind, s.header);
    }
    return out;
}

TEST(SameReceiver, TheEndOfARecordingBringsWhatSilenceAfterItWould) {
    struct Case {
        const char* name;
        std::vector<float> audio;
        std::vector<E> events;  // with the end or with 9 s of silence after the sound
    };
    std::vector<Case> cases;
    {
        auto s = sound();
        s.burst(tornado);
        s.silence(1);
        s.burst(tornado);
        s.silence(2);
        // The third copy never comes, and the sound ends before the wait of 7 s is over, so finish
        // has to give the header.
        cases.push_back({"two copies, 2 s before the end", s.samples(), {E::Header}});
    }
    {
        auto s = sound();
        s.burst(tornado);
        cases.push_back({"one copy, right at the end", s.samples(), {E::Header}});
    }
    {
        auto s = sound();
        s.tone(2.0);
        s.silence(0.5);
        cases.push_back({"a tone, half a second before the end", s.samples(), {E::Tone, E::Unreadable}});
    }
    {
        auto s = sound();
        s.tone(1.99);  // 39 tone blocks and four fifths of the fortieth
        cases.push_back({"a tone cut off in its fortieth block", s.samples(), {E::Tone, E::Unreadable}});
    }
    {
        auto s = sound();
        s.burst(tornado);
        s.silence(1);
        s.tone(2.0);
        // The tone is reported as soon as it is long enough, while the single copy is still
        // waiting, so Tone comes before Header. The waiting copy also keeps the tone from being
        // called unreadable.
        cases.push_back({"a tone after one copy", s.samples(), {E::Tone, E::Header}});
    }
    {
        auto s = sound();
        s.alert(tornado, 2.5);
        cases.push_back({"a whole alert: nothing is left", s.samples(), {E::Header, E::Tone, E::End}});
    }
    cases.push_back({"nothing at all", {}, {}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ended = heard(c.audio, true);
        std::vector<float> longer = c.audio;
        // Nine seconds are longer than the 7 s wait for more copies and the 1 s check after a
        // tone, so whatever is pending comes out within the added silence.
        longer.resize(longer.size() + 9 * second, 0.0f);
        EXPECT_EQ(ended, heard(longer, false));
        std::vector<E> ended_kinds;
        for (const auto& [kind, header] : ended) ended_kinds.push_back(kind);
        EXPECT_EQ(ended_kinds, c.events);
        for (const auto& [kind, header] : ended) EXPECT_EQ(header, kind == E::Header ? tornado : "");
    }
}

TEST(SameReceiver, AnySplitOfTheSoundGivesTheSameEventsInTheirBlocks) {
    auto s = sound();
    s.silence(0.5);
    s.alert(tornado, 3.0);
    s.silence(3);
    s.tone(2.5);
    s.silence(9);
    s.add_noise(20.0, 5);
    // Fed one sample at a time, this run gives the exact sample of each event, against which the
    // random splits are measured.
    const auto exact = run(s.samples());
    ASSERT_EQ(kinds(exact), (std::vector<E>{E::Header, E::Tone, E::End, E::Tone}));
    // The seed is fixed and the standard defines the sequence of this generator, so the splits are
    // the same on every platform.
    std::mt19937 random(9);
    for (int trial = 0; trial < 3; ++trial) {
        SameDecoder decoder(48'000.0f);
        std::vector<Seen> split;
        std::vector<std::uint64_t> starts;
        std::size_t i = 0;
        while (i < s.samples().size()) {
            // The size can be 0, so empty blocks are tried too; the loop then simply draws again.
            const std::size_t n = std::min<std::size_t>(random() % 20'000, s.samples().size() - i);
            const std::uint64_t before = decoder.sample_count();
            for (const auto& e : decoder.process(std::span<const float>(s.samples()).subspan(i, n))) {
                split.push_back(seen(e, decoder.sample_count()));
                starts.push_back(before);
            }
            i += n;
        }
        // Fatal on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(kinds(split), kinds(exact)) << trial;
        for (std::size_t k = 0; k < split.size(); ++k) {
            EXPECT_EQ(split[k].header, exact[k].header);
            // Each event comes in the block that holds the sample it arose at.
            EXPECT_GT(exact[k].at, starts[k]) << trial << " " << k;
            EXPECT_LE(exact[k].at, split[k].at) << trial << " " << k;
        }
    }
}

TEST(SameReceiver, AClockOneHundredPpmOffAtTenDecibels) {
    // Over a burst of 42,762 samples 100 ppm add up to about 4 samples, against 92 for a bit. Both
    // signs are tried, for a clock that is too fast and one that is too slow.
    for (const double ppm : {-100.0, 100.0}) {
        testkit::SameOptions o;
        o.clock_ppm = ppm;
        testkit::SameSound s(o);
        s.alert(tornado, 0.0);
        s.add_noise(10.0, 3);
        const auto events = run(s.samples(), 4'096);
        ASSERT_FALSE(events.empty()) << ppm;
        EXPECT_EQ(events[0].header, tornado) << ppm;
    }
}

TEST(SameReceiver, HalfTheAlertsAtFourDecibelsAndNothingFromNoise) {
    int exact = 0;
    const int trials = 20;
    for (int i = 0; i < trials; ++i) {
        auto s = sound();
        // Each trial starts 4,800 samples later than the one before. That is about 52.08 bits, so
        // the bits also fall at a slightly different place in the sampling each time.
        s.silence(0.1 * i);
        s.alert(tornado, 0.0);
        s.add_noise(4.0, 100 + i);
        // The comparison counts as 1 or 0, so a header with even one wrong byte adds nothing.
        for (const auto& e : run(s.samples(), 8'192)) exact += e.kind == E::Header && e.header == tornado;
    }
    EXPECT_GE(exact, trials / 2);

    // Ten minutes of noise, then noise with a warning tone in it: no header.
    std::mt19937 random(1);
    // Standard libraries may turn the same seed into different normal values, so the test asks
    // only that no header appears, which has to hold for any such noise.
    std::normal_distribution<float> noise(0.0f, 0.3f);
    // One decoder takes all 600 one-second blocks, so its state carries over from block to block
    // as in continuous listening.
    SameDecoder decoder(48'000.0f);
    std::vector<float> block(48'000);
    for (int sec = 0; sec < 600; ++sec) {
        for (float& v : block) v = noise(random);
        for (const auto& e : decoder.process(block)) EXPECT_FALSE(std::holds_alternative<SameEvent::Header>(e.payload));
    }
    auto t = sound();
    t.tone(20.0);
    t.add_noise(0.0, 4);
    // Tone events are allowed here; only a header would be wrong.
    for (const auto& e : run(t.samples(), 4'800)) EXPECT_NE(e.kind, E::Header);
}

}  // namespace
}  // namespace bw
