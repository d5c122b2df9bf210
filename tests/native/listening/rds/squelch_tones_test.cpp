/*
 * Feeds made-up receiver audio to a ToneSquelch block by block and checks which squelch codes it
 * reports and how soon. feed() notes the text and time of a report, and texts() drops the times so
 * that a test can compare the whole sequence at once, which also catches repeats and unwanted
 * extras. A squelch keeps its state from one feed to the next, so a test that feeds twice goes on
 * with the same object and passes the seconds already fed as the start. The code word and the
 * report text are checked on their own, without audio.
 */
#include "src/listening/rds/squelch_tones.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/side_signals.h"

namespace bw {
namespace {

// At 48,000 a second a block lasts about 0.028 s, which is the finest step a report time can have.
constexpr std::size_t audio_block = 1365;  // narrow FM frames from one stick block

struct Reported {
    std::string text;  // "none" for the none value
    double at;         // seconds of audio fed when it came
};

// The none value gets its own word here, so it shows as an entry in a sequence, while a block
// without a report leaves no entry.
std::string text_of(const SquelchCode& code) {
    return code.kind == SquelchKind::None ? "none" : squelch_code_text(code);
}

// The time noted is that of the end of the block. The start only shifts these times; the squelch
// is not told of it.
std::vector<Reported> feed(ToneSquelch& squelch, const std::vector<float>& audio, double start = 0.0) {
    std::vector<Reported> out;
    for (std::size_t at = 0; at < audio.size(); at += audio_block) {
        // The last block may be short: silence(6.0) is 288,000 samples, which makes 210 whole
        // blocks and one of 1,350.
        const std::size_t n = std::min(audio_block, audio.size() - at);
        if (auto code = squelch.process(std::span<const float>(audio).subspan(at, n)))
            out.push_back({text_of(*code), start + static_cast<double>(at + n) / 48000.0});
    }
    return out;
}

std::vector<std::string> texts(const std::vector<Reported>& reported) {
    std::vector<std::string> out;
    for (const auto& r : reported) out.push_back(r.text);
    return out;
}

std::vector<float> silence(double seconds) {
    return std::vector<float>(static_cast<std::size_t>(seconds * 48000), 0.0f);
}

TEST(DcsWord, ChecksMarkerGolayBitsAndTheCodeTable) {
    struct Case {
        const char* name;
        std::uint32_t word;
        bool valid;
        std::uint16_t code;
    };
    // The leading zero makes these literals octal, so 0023 is 19. The changes below show the
    // layout: the code is in bits 0 to 8, the marker in bits 9 to 11, and bit 17 is one of the
    // check bits.
    const std::uint32_t w023 = dcs_code_word(0023);
    const Case cases[] = {
        {"023", w023, true, 0023},
        {"754", dcs_code_word(0754), true, 0754},
        {"a check bit flipped", w023 ^ (1u << 17), false, 0},
        {"a code bit flipped", w023 ^ 1u, false, 0},
        {"marker 000", (w023 & ~0xE00u), false, 0},
        {"000 is no listed code", dcs_code_word(0), false, 0},
        {"777 is no listed code", dcs_code_word(0777), false, 0},
        {"bits above 23 ignored", w023 | 0xFF000000u, true, 0023},
    };
    for (const auto& c : cases) {
        const DcsWord w = dcs_check_word(c.word);
        EXPECT_EQ(w.valid, c.valid) << c.name;
        // A refused word promises nothing about its code, so the zeros in those rows are not
        // compared.
        if (c.valid) {
            EXPECT_EQ(w.code, c.code) << c.name;
        }
    }
    // The marker and check bits that make 000 a code word are right; only the table refuses it.
    EXPECT_EQ((dcs_code_word(0) >> 9) & 7u, 4u);
}

TEST(SquelchCodeText, TonesAndCodes) {
    struct Case {
        SquelchCode code;
        const char* text;
    };
    // The 1 in second place is what adds "inverted". Codes are written as three octal digits with
    // the leading zero kept, tones with one decimal.
    const Case cases[] = {
        {{SquelchKind::Tone, 0, 0, 100.0f}, "tone 100.0"},       {{SquelchKind::Tone, 0, 0, 67.0f}, "tone 67.0"},
        {{SquelchKind::Tone, 0, 0, 254.1f}, "tone 254.1"},       {{SquelchKind::Dcs, 0, 0023, 0.0f}, "DCS 023"},
        {{SquelchKind::Dcs, 1, 0023, 0.0f}, "DCS 023 inverted"}, {{SquelchKind::Dcs, 0, 0754, 0.0f}, "DCS 754"},
    };
    for (const auto& c : cases) EXPECT_EQ(squelch_code_text(c.code), c.text);
}

TEST(ToneSquelch, ReportsAToneAfterTheSecondAnalysisThatFindsIt) {
    for (float tone : {67.0f, 100.0f, 151.4f, 254.1f}) {
        for (float noise : {0.0f, 0.05f, 0.15f}) {
            testkit::VoiceOptions voice;
            voice.noise_rms = noise;
            ToneSquelch squelch;
            const auto reported = feed(squelch, testkit::ctcss_audio(tone, 6.0, voice));
            char expected[32];
            // As a float 151.4 is slightly less than 151.4; rounding to one decimal brings the
            // expected text back.
            std::snprintf(expected, sizeof expected, "tone %.1f", static_cast<double>(tone));
            // One entry for six seconds of tone also shows that later analyses finding the same
            // tone stay silent.
            ASSERT_EQ(texts(reported), std::vector<std::string>{expected}) << tone << " noise " << noise;
            // 2,400 samples gathered at 2 s; the second analysis, 0.5 s later, confirms it.
            EXPECT_GE(reported[0].at, 2.45) << tone;
            // A report waits for the end of the block that completes the analysis, so the limit
            // allows about two blocks past 2.5 s.
            EXPECT_LE(reported[0].at, 2.56) << tone;
        }
    }
}

TEST(ToneSquelch, SilenceAndVoiceAloneNeverGiveATone) {
    // One squelch hears both signals, so the voice starts on whatever the silence left in it.
    ToneSquelch squelch;
    EXPECT_TRUE(feed(squelch, silence(8.0)).empty());
    testkit::VoiceOptions voice;
    voice.noise_rms = 0.1f;
    EXPECT_TRUE(feed(squelch, testkit::ctcss_audio(0.0f, 8.0, voice)).empty());
}

TEST(ToneSquelch, GivesNoneOnceWhenTheCodeStops) {
    ToneSquelch squelch;
    ASSERT_EQ(texts(feed(squelch, testkit::ctcss_audio(100.0f, 4.0))), std::vector<std::string>{"tone 100.0"});
    const auto after = feed(squelch, silence(12.0), 4.0);
    // The rest of the 12 s holds many more empty analyses, and none of them may repeat the report.
    ASSERT_EQ(texts(after), std::vector<std::string>{"none"});
    // The window empties of the tone within 2 s; then four empty analyses (2 s).
    EXPECT_LE(after[0].at, 4.0 + 4.6);
}

TEST(ToneSquelch, SwitchingTonesReportsTheNewOneWithoutNoneBetween) {
    ToneSquelch squelch;
    auto audio = testkit::ctcss_audio(100.0f, 4.0);
    const auto second = testkit::ctcss_audio(123.0f, 5.0);
    // Joined before feeding, so the change of tone can fall inside a block.
    audio.insert(audio.end(), second.begin(), second.end());
    EXPECT_EQ(texts(feed(squelch, audio)), (std::vector<std::string>{"tone 100.0", "tone 123.0"}));
}

TEST(ToneSquelch, ReadsDcsCodesNormalAndInverted) {
    struct Case {
        std::uint16_t code;
        bool inverted;
        const char* text;
    };
    // Every listed code but 172, sent inverted, also reads as another code sent normally at
    // another place in the word; the normal reading is preferred.
    const Case cases[] = {
        {0023, false, "DCS 023"}, {0754, false, "DCS 754"},         {0172, false, "DCS 172"},
        {0023, true, "DCS 047"},  {0172, true, "DCS 172 inverted"},
    };
    for (const auto& c : cases) {
        for (float noise : {0.0f, 0.05f, 0.1f}) {
            testkit::VoiceOptions voice;
            voice.noise_rms = noise;
            ToneSquelch squelch;
            // At 134.4 bits a second, 5 s is 672 bits, or 29 words of 23 bits, and still gives a
            // single report.
            const auto reported = feed(squelch, testkit::dcs_audio(c.code, c.inverted, 5.0, voice));
            EXPECT_EQ(texts(reported), std::vector<std::string>{c.text}) << c.text << " noise " << noise;
        }
    }
}

TEST(ToneSquelch, DcsWinsOverAToneSentWithIt) {
    ToneSquelch squelch;
    // A tone alone is reported at about 2.5 s, so the list also fails if the tone slips out before
    // or after the code.
    EXPECT_EQ(texts(feed(squelch, testkit::dcs_audio(0023, false, 6.0, {}, 100.0f))),
              std::vector<std::string>{"DCS 023"});
}

TEST(ToneSquelch, ACodeThatStopsLeavesTheListSoTheNextIsHeard) {
    // The first code has been counted many times; only once it has gone unseen for 160 bits can
    // the new one, counted fewer times, be chosen.
    ToneSquelch squelch;
    auto audio = testkit::dcs_audio(0023, false, 8.0);
    const auto second = testkit::dcs_audio(0754, false, 5.0);
    audio.insert(audio.end(), second.begin(), second.end());
    const auto reported = feed(squelch, audio);
    ASSERT_EQ(texts(reported), (std::vector<std::string>{"DCS 023", "DCS 754"}));
    // 160 bits last 1.19 s, so the second code is due between 9.19 s and 10.19 s.
    EXPECT_GE(reported[1].at, 8.0 + 160.0 / 134.4);
    EXPECT_LE(reported[1].at, 8.0 + 160.0 / 134.4 + 1.0);

    const auto after = feed(squelch, silence(6.0), 13.0);
    EXPECT_EQ(texts(after), std::vector<std::string>{"none"});
}

TEST(ToneSquelch, NoiseAloneGivesNothing) {
    ToneSquelch squelch;
    // Ten seconds give about 17 analyses, the first at 2 s and then one every half second, each a
    // chance of a false find.
    EXPECT_TRUE(feed(squelch, testkit::gaussian_noise(48000 * 10, 0.3f, 11)).empty());
}

}  // namespace
}  // namespace bw
