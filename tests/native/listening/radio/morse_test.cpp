#include "src/listening/radio/morse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/side_signals.h"

namespace bw {
namespace {

constexpr std::size_t sound_block = 1365;  // CW frames from one stick block

// The text of each block that gave any.
std::vector<std::string> feed_blocks(MorseDecoder& decoder, const std::vector<float>& audio) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < audio.size(); at += sound_block) {
        const std::size_t n = std::min(sound_block, audio.size() - at);
        auto text = decoder.process(std::span<const float>(audio).subspan(at, n));
        if (!text.empty()) out.push_back(std::move(text));
    }
    return out;
}

std::string feed(MorseDecoder& decoder, const std::vector<float>& audio) {
    std::string all;
    for (const auto& t : feed_blocks(decoder, audio)) all += t;
    return all;
}

std::string decode(std::string_view text, const testkit::MorseOptions& options = {}) {
    MorseDecoder decoder;
    return feed(decoder, testkit::morse_audio(text, options));
}

// Marks of `mark_ms` keyed with gaps of `gap_ms` between them, from silence.
std::vector<float> keyed(std::initializer_list<std::pair<double, double>> marks_and_gaps) {
    std::vector<testkit::ToneStretch> stretches{{0.0f, 0.5}};
    for (auto [mark, gap] : marks_and_gaps) {
        stretches.push_back({700.0f, mark / 1000.0});
        stretches.push_back({0.0f, gap / 1000.0});
    }
    return testkit::tone_sequence_audio(stretches);
}

TEST(MorseTable, LooksUpCharactersAndTheProsign) {
    EXPECT_EQ(morse_character(".-"), "A");
    EXPECT_EQ(morse_character("--.."), "Z");
    EXPECT_EQ(morse_character("-----"), "0");
    EXPECT_EQ(morse_character(".-.-.-"), ".");
    EXPECT_EQ(morse_character("..--.-"), "_");
    EXPECT_EQ(morse_character("...-.-"), "<SK>");
    EXPECT_EQ(morse_character("........"), "");
    EXPECT_EQ(morse_character(""), "");
}

TEST(MorseDecoder, CleanTwentyWordsAMinuteDecodesFromTheFirstCharacter) {
    EXPECT_EQ(decode("CQ CQ DE W1AW K"), "CQ CQ DE W1AW K ");
    EXPECT_EQ(decode("73 <SK>"), "73 <SK> ");
    EXPECT_EQ(decode("?/=+-'():@\"!&;_,."), "?/=+-'():@\"!&;_,. ");
}

TEST(MorseDecoder, DotLengthFollowsAFasterSenderByAFifthEachDot) {
    testkit::MorseOptions options;
    options.words_per_minute = 30.0;  // 40 ms dots
    MorseDecoder decoder;
    feed(decoder, testkit::morse_audio("E", options));
    // 0.8 x 60 + 0.2 x the measured mark, which runs a few ms longer than the keyed 40 ms.
    const float first = decoder.dot_ms();
    const float mark = (first - 48.0f) / 0.2f;
    EXPECT_NEAR(mark, 40.0f, 5.0f);
    feed(decoder, testkit::morse_audio("E", options));
    EXPECT_NEAR(decoder.dot_ms(), 0.8f * first + 0.2f * 40.0f, 1.0f);
    feed(decoder, testkit::morse_audio("EEEEEEEEEEEEEEEEEEEE", options));
    EXPECT_NEAR(decoder.dot_ms(), 40.0f, 4.0f);
    EXPECT_NEAR(decoder.words_per_minute(), 30u, 3u);
}

TEST(MorseDecoder, FollowsFiveToFortyWordsAMinuteOnceLocked) {
    struct Case {
        double wpm;
        const char* message;
    };
    const Case cases[] = {
        {5.0, "TEST 5"},
        {12.0, "PARIS 12"},
        {25.0, "CQ DE K1ABC K"},
        {40.0, "QRL? DE N0CALL 599 TU"},
    };
    for (const auto& c : cases) {
        for (float noise : {0.0f, 0.03f, 0.08f}) {
            testkit::MorseOptions options;
            options.words_per_minute = c.wpm;
            options.jitter = 0.1;
            options.noise_rms = noise;
            options.tail_seconds = 8.0 * 1.2 / c.wpm;  // long enough for the last word gap
            // Dots bring a fast sender's dot length down, dashes a slow one's up; then the
            // message, compared once the decoder has locked.
            const std::string sent = std::string("EEEEEEEE TTTTTTTT EEEEEEEE ") + c.message;
            const std::string heard = decode(sent, options);
            const std::string expected = std::string(c.message) + " ";
            ASSERT_GE(heard.size(), expected.size()) << c.wpm << " wpm, noise " << noise << ": " << heard;
            EXPECT_EQ(heard.substr(heard.size() - expected.size()), expected)
                << c.wpm << " wpm, noise " << noise << ": " << heard;
        }
    }
}

TEST(MorseDecoder, AFastDashFirstCountsAsADot) {
    // At 40 words a minute a dash lasts 90 ms, under twice the starting 60 ms dot.
    testkit::MorseOptions options;
    options.words_per_minute = 40.0;
    EXPECT_EQ(decode("T", options), "E ");
}

TEST(MorseDecoder, DotLengthStaysWithinTwentyAndTwoHundredFortyMilliseconds) {
    // 18 ms marks, above 0.3 of the first 60 ms dot, pull the dot length down to its floor.
    MorseDecoder quick;
    std::vector<testkit::ToneStretch> marks{{0.0f, 0.5}};
    for (int k = 0; k < 30; ++k) {
        marks.push_back({700.0f, 0.018});
        marks.push_back({0.0f, 0.06});
    }
    feed(quick, testkit::tone_sequence_audio(marks));
    EXPECT_EQ(quick.dot_ms(), 20.0f);
    EXPECT_EQ(quick.words_per_minute(), 60u);
    // Now a 3 ms click is above 0.3 of the dot but under 8 ms: still ignored.
    feed(quick, keyed({{3.0, 500.0}}));
    EXPECT_EQ(quick.dot_ms(), 20.0f);

    MorseDecoder slow;
    feed(slow, keyed({{3000.0, 1500.0}, {3000.0, 1500.0}}));  // a key held down 3 s, twice
    EXPECT_EQ(slow.dot_ms(), 240.0f);
    EXPECT_EQ(slow.words_per_minute(), 5u);
}

TEST(MorseDecoder, BurstsUnderAThirdOfTheDotAreIgnored) {
    struct Case {
        const char* name;
        double mark_ms;
        const char* text;
    };
    const Case cases[] = {
        {"a 12 ms burst, under 0.3 of the 60 ms dot", 12.0, ""},
        {"a 40 ms dot", 40.0, "E "},
    };
    for (const auto& c : cases) {
        MorseDecoder decoder;
        EXPECT_EQ(feed(decoder, keyed({{c.mark_ms, 1000.0}})), c.text) << c.name;
        if (*c.text == '\0') {
            EXPECT_EQ(decoder.dot_ms(), 60.0f) << c.name;
        }
    }
}

TEST(MorseDecoder, GapsEndCharactersAndWords) {
    struct Case {
        const char* name;
        double gap_ms;  // between a dot and a dash at 20 words a minute (60 ms dots)
        const char* text;
    };
    const Case cases[] = {
        {"under 2.5 dots: one character", 120.0, "A "},
        {"over 2.5 dots: two characters", 200.0, "ET "},
        {"under 6 dots: no space", 320.0, "ET "},
        {"over 6 dots: one space", 420.0, "E T "},
    };
    for (const auto& c : cases) {
        MorseDecoder decoder;
        EXPECT_EQ(feed(decoder, keyed({{60.0, c.gap_ms}, {180.0, 3000.0}})), c.text) << c.name;
    }
}

TEST(MorseDecoder, NoSpaceBeforeTheFirstCharacterAndNeverTwo) {
    MorseDecoder decoder;
    auto audio = std::vector<float>(48000 * 3, 0.0f);
    const auto e = keyed({{60.0, 5000.0}});
    audio.insert(audio.end(), e.begin(), e.end());
    audio.insert(audio.end(), e.begin(), e.end());
    EXPECT_EQ(feed(decoder, audio), "E E ");
}

TEST(MorseDecoder, SymbolStringsThatAreNoCharacter) {
    MorseDecoder eight;
    EXPECT_EQ(feed(eight, testkit::morse_pattern_audio("........ .-")), "A ");
    // The ninth symbol throws the whole string away, itself too; what follows starts afresh.
    MorseDecoder nine;
    EXPECT_EQ(feed(nine, testkit::morse_pattern_audio("..........-")), "A ");
}

TEST(MorseDecoder, SteadyCarrierGivesNothingUntilItStops) {
    MorseDecoder decoder;
    const auto carrier = testkit::tone_sequence_audio(std::vector<testkit::ToneStretch>{{0.0f, 0.3}, {700.0f, 4.0}});
    EXPECT_TRUE(feed_blocks(decoder, carrier).empty());
    // Released, it was one very long dash.
    EXPECT_EQ(feed(decoder, std::vector<float>(48000 * 3, 0.0f)), "T ");
}

TEST(MorseDecoder, ABlockWithOnlyTheWordGapGivesASingleSpace) {
    MorseDecoder decoder;
    const auto blocks = feed_blocks(decoder, keyed({{60.0, 2000.0}}));
    EXPECT_EQ(blocks, (std::vector<std::string>{"E", " "}));
}

TEST(MorseDecoder, NoiseAloneGivesLittleAndNeverCrashes) {
    MorseDecoder decoder;
    const std::string text = feed(decoder, testkit::gaussian_noise(48000 * 10, 0.2f, 21));
    EXPECT_LE(text.size(), 10u) << text;
    EXPECT_GE(decoder.dot_ms(), 20.0f);
    EXPECT_LE(decoder.dot_ms(), 240.0f);
}

}  // namespace
}  // namespace bw
