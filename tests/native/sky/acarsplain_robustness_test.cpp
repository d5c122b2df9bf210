// Texts off the air are damaged, cut short or not what their label promises: every one of them
// must still give words, and never a place off the globe.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "src/acars/acars/demod.h"
#include "src/sky/acarsplain.h"
#include "tests/native/sky/acarsplain_fixture.h"

namespace bw {
namespace {

// Each round runs every label here against a fresh text. The last three are not two characters
// long, so code that picks a label's characters by position meets none, one and three of them.
const char* const labels[] = {"SQ", "SA", "QP", "QQ", "QR", "QS", "B9", "44", "15", "16", "21", "22", "32",
                              "H1", "5Z", "_d", "Q0", "40", "4J", ":;", "MA", "80", "",   "H",  "44X"};

// Texts that nearly fit a layout, for mutating.
const char* const seeds[] = {
    "POS,N40150W073450,350,KJFK,KBOS,,,1830",
    "FST01KJFKKBOSN401500W0734500350 M45C 1234",
    "123456,35000,N 40.5 W 73.25,X",
    "POS N4030.5,W07315.0,123,35000,X,Y,-40,1830,KSFO",
    "N401530W0734512,X,Y,35000,A,B,C,M45C",
    "P,H,N40.5 W73.25,35000",
    "#M1BPOS N40150W073450,ABCDE,1432,350,FGH12,1500,M45C,270150",
    "#M1BPRG/FNXX123/DTKSFO,28R,,1830",
    "/B6 DISP MSG/KJFK KBOS/EON 1830\nPLS CALL\n\n  OPS  ",
    "METAR KBOS 121854Z 27015G25KT 10SM FEW050 22/12 A3001",
    "0L2143000HSV",
    "02XAATLKATL",
    "/ABC.TI2/024KBOSA",
    "KBOSKJFK1432",
    "HELLO KSEA/ETA 0100",
};

char printable_or_line_feed(std::mt19937& random) {
    // One in sixteen a line feed, else printable ASCII; more of the characters layouts look for.
    static const std::string common = "0123456789NSEW,./ POSMCKTGZ#";
    // Pick 0 gives the line feed, 1 to 7 a character from common and 8 to 15 any printable one,
    // from 32 (space) to 32 + 94 = 126 (tilde).
    const unsigned pick = random() % 16;
    if (pick == 0) return '\n';
    if (pick < 8) return common[random() % common.size()];
    return static_cast<char>(' ' + random() % 95);
}

std::string random_text(std::mt19937& random) {
    std::string text(random() % 241, ' ');
    for (char& c : text) c = printable_or_line_feed(random);
    return text;
}

// Makes one to six edits, each on the result of the one before: replace, insert, erase, cut short
// or repeat a piece. The text can become empty on the way, so the edits that need a character
// check for one first.
std::string mutated(std::string text, std::mt19937& random) {
    const unsigned changes = 1 + random() % 6;
    for (unsigned i = 0; i < changes; ++i) {
        // An empty text has no valid index and a remainder by zero is undefined, so the position
        // is then 0, where inserting still works.
        const std::size_t at = text.empty() ? 0 : random() % text.size();
        switch (random() % 5) {
            case 0:
                if (!text.empty()) text[at] = printable_or_line_feed(random);
                break;
            case 1:
                text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), printable_or_line_feed(random));
                break;
            case 2:
                if (!text.empty()) text.erase(at, 1 + random() % 4);
                break;
            case 3:
                text.resize(at);
                break;
            default:
                // The start may equal the size, for which substr gives an empty piece instead of
                // throwing. The piece is a copy, so inserting it into its own source is fine.
                text.insert(at, text.substr(random() % (text.size() + 1), random() % 12));
                break;
        }
    }
    if (text.size() > 240) text.resize(240);
    return text;
}

// An ASSERT leaves only this function, so the loop that calls it has to look for a fatal failure
// itself.
void expect_sound(const AcarsPlainWords& words, const AcarsMessage& m) {
    ASSERT_FALSE(words.words.empty()) << m.label << " [" << m.text << "]";
    if (words.position) {
        const AcarsPosition& p = *words.position;
        ASSERT_TRUE(std::isfinite(p.latitude) && std::isfinite(p.longitude)) << m.label << " [" << m.text << "]";
        ASSERT_LE(std::fabs(p.latitude), 90.0) << m.label << " [" << m.text << "]";
        ASSERT_LE(std::fabs(p.longitude), 180.0) << m.label << " [" << m.text << "]";
    }
}

TEST(PlainWordsRobustness, RandomAndMutatedTextsUnderEveryLabel) {
    testing::FixturePlaceTables tables{testkit::plain_words_tables()};
    const AcarsWordsContext contexts[] = {
        {},
        {HomeLocation{40.0, -74.0}, "Delta Air Lines", -300},
        {HomeLocation{-89.9, 179.9}, std::nullopt, 345},
    };
    // The fixed seed starts the generator in the same state on every run, so a failing text can be
    // met again.
    std::mt19937 random(20'260'501);
    AcarsMessage m;
    for (int round = 0; round < 3'000; ++round) {
        for (const char* label : labels) {
            m.label = label;
            // Flights go by threes and kinds of text by twos, so six rounds cover random and
            // mutated texts both with and without a flight.
            m.flight = round % 3 == 0 ? "B60042" : "";
            m.text = round % 2 == 0 ? random_text(random) : mutated(seeds[random() % std::size(seeds)], random);
            const AcarsWordsContext& context = contexts[random() % std::size(contexts)];
            expect_sound(acars_plain_words(m, context), m);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

}  // namespace
}  // namespace bw
