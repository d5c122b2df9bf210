/*
 * Checks which label a spoken sentence lands in, how the registry of windows and labels is kept,
 * and where balloon text is cut. A fake platform stands in for the window system: it answers from
 * maps that the tests fill, and records the texts and events that speak() sends. The fixture
 * installs it before registering two windows and puts the former platform back afterwards, because
 * platform and registry are shared beyond a single test. The balloon test needs neither.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "src/base/unicode.h"
#include "src/shell/speak.h"

namespace bw {
namespace {

// Windows as numbers: labels know their window, one window is in front.
class FakeWindows final : public SpeechPlatform {
public:
    // Looks before indexing, since [] on a map would add an entry for an unknown label.
    WindowRef root_of(WindowRef label) override { return roots.count(label) ? roots[label] : nullptr; }
    WindowRef foreground() override { return front; }
    // Windows exist unless a test marks them destroyed, so a new one like window 4 needs no
    // preparation.
    bool exists(WindowRef window) override { return !destroyed.count(window); }
    void set_text(WindowRef label, std::string_view utf8) override { texts[label] = std::string(utf8); }
    void raise_live_region(WindowRef label) override { events.push_back(label); }

    std::map<WindowRef, WindowRef> roots;
    std::set<WindowRef> destroyed;
    WindowRef front = nullptr;
    std::map<WindowRef, std::string> texts;
    std::vector<WindowRef> events;
};

// The fake only compares these values and uses them as map keys, so they need not point to
// anything.
WindowRef ref(std::uintptr_t n) { return reinterpret_cast<WindowRef>(n); }

class Speech : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the registrations: registering drops windows the platform reports as
        // gone, and these numbers are windows only to the fake.
        old = set_speech_platform(&fake);
        for (auto [w, l] : speech_registry().pairs()) unregister_speech_label(w);
        // Main window 1 with label 11, planes window 2 with label 22, another program's window 3.
        fake.roots = {{ref(11), ref(1)}, {ref(22), ref(2)}, {ref(33), ref(3)}};
        register_speech_label(ref(1), ref(11));
        register_speech_label(ref(2), ref(22));
    }
    void TearDown() override {
        unregister_speech_label(ref(1));
        unregister_speech_label(ref(2));
        // The fake is a member of the fixture and ends with it, so the former platform must be
        // back by then.
        set_speech_platform(old);
    }
    FakeWindows fake;
    SpeechPlatform* old = nullptr;
};

TEST_F(Speech, TheWindowInFrontDecidesTheLabel) {
    struct Case {
        const char* name;
        WindowRef front;
        WindowRef caller;
        WindowRef lands_in;
    };
    // A registered window in front wins over the caller's own label. In the last case neither
    // exists, and the sentence still goes to the platform once, with a null label.
    const Case cases[] = {
        {"the caller's own window in front", ref(1), ref(11), ref(11)},
        {"a registered window in front takes the main window's sentence", ref(2), ref(11), ref(22)},
        {"another program in front: the caller's label", ref(3), ref(11), ref(11)},
        {"nothing in front", nullptr, ref(11), ref(11)},
        {"no label of its own, a registered window in front", ref(2), nullptr, ref(22)},
        {"no label and nothing registered in front: nowhere", ref(3), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.texts.clear();
        fake.events.clear();
        fake.front = c.front;
        speak(c.caller, "Playing");
        ASSERT_EQ(fake.events.size(), 1u);
        EXPECT_EQ(fake.events[0], c.lands_in);
        EXPECT_EQ(fake.texts[c.lands_in], "Playing");
    }
}

TEST_F(Speech, RegistrationKeepsOnePairPerWindowInOrderAndPrunesDestroyedWindows) {
    // Registering window 1 again replaces its label and moves the pair behind window 2.
    register_speech_label(ref(1), ref(12));
    auto pairs = speech_registry().pairs();
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], std::make_pair(ref(2), ref(22)));
    EXPECT_EQ(pairs[1], std::make_pair(ref(1), ref(12))) << "the second label, at the end";

    fake.destroyed.insert(ref(2));
    register_speech_label(ref(4), ref(44));
    pairs = speech_registry().pairs();
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].first, ref(1));
    EXPECT_EQ(pairs[1].first, ref(4));

    unregister_speech_label(ref(4));
    unregister_speech_label(ref(99));  // not registered: nothing happens
    EXPECT_EQ(speech_registry().pairs().size(), 1u);
}

// Spoken text has no limit like the 255 units of a balloon.
TEST_F(Speech, SentencesOfAnyLengthAreSpokenWhole) {
    fake.front = ref(1);
    const std::string long_text(3000, 'x');
    speak(ref(11), long_text);
    EXPECT_EQ(fake.texts[ref(11)], long_text);
}

// The radio sign takes two units. After 254 letters only its first half would fit, so the cut
// moves back to 254; after 253 the pair ends exactly at 255 and only the b is lost.
TEST(BalloonText, IsCutAt255UnitsWithoutSplittingASurrogatePair) {
    const std::string radio = "\U0001F4FB";  // two UTF-16 units
    struct Case {
        const char* name;
        std::string text;
        std::size_t units;
    };
    const Case cases[] = {
        {"short", "Tornado warning", 15},
        {"exactly 255", std::string(255, 'a'), 255},
        {"300 characters", std::string(300, 'a'), 255},
        {"a pair across the cut is left out", std::string(254, 'a') + radio + "b", 254},
        {"a pair ending at the cut stays", std::string(253, 'a') + radio + "b", 255},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string units = balloon_units(c.text);
        EXPECT_EQ(units.size(), c.units);
        EXPECT_TRUE(is_valid_utf8(utf16_to_utf8(units)));
        // back() may not be called on an empty string. D800 to DBFF are the first halves of
        // surrogate pairs, so none may come last.
        if (!units.empty()) {
            EXPECT_FALSE(units.back() >= 0xD800 && units.back() <= 0xDBFF);
        }
    }
}

}  // namespace
}  // namespace bw
