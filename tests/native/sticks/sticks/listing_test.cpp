/*
 * Checks how plugged-in sticks are listed, keyed and named, and which notes are given when one
 * leaves or comes back. The tests plug simulated devices into the fixture's USB bus and ask
 * `sticks` for the result, or pass strings straight to the key and name functions. A key joins
 * maker, product and serial with bars, and saved names are found again by that key. The plug-note
 * tests hand one StickPlugState from call to call, so each expectation depends on the calls before
 * it and their order matters.
 */
#include <gtest/gtest.h>

#include "tests/native/sticks/sticks/stick_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

TEST(StickDisplayName, BuildsTheSpokenDefaultName) {
    struct Case {
        const char* name;
        const char* manufacturer;
        const char* product;
        // Shows up in the name only when both strings are blank: 3 gives "Radio 3", while "SDR"
        // with number 2 stays "SDR".
        std::uint64_t number;
        const char* expected;
    };
    // The maker RTLSDRBlog is matched in any case, but the leading "Blog " is cut from the product
    // only in that exact case, and a product that is just "Blog" stays whole. Blank means blank
    // after trimming, which also removes the no-break space and the ideographic space.
    const Case cases[] = {
        {"Blog V4", "RTLSDRBlog", "Blog V4", 1, "RTL-SDR Blog V4"},
        {"Blog in any case", "rtlSDRblog", "Blog V4", 1, "RTL-SDR Blog V4"},
        {"nothing to cut", "RTLSDRBlog", "Blog", 1, "RTL-SDR Blog Blog"},
        {"cut is case-sensitive", "RTLSDRBlog", "blog V4", 1, "RTL-SDR Blog blog V4"},
        {"maker and product", "Realtek", "RTL2838UHIDIR", 1, "Realtek RTL2838UHIDIR"},
        {"product repeats the maker", "Nooelec", "NooElec NESDR SMArt", 1, "NooElec NESDR SMArt"},
        {"no strings", "", "", 3, "Radio 3"},
        {"product only", " ", "SDR", 2, "SDR"},
        {"maker only", "Maker", "\t", 2, "Maker"},
        {"trimmed", "\u00A0Realtek ", " RTL2832U\u3000", 1, "Realtek RTL2832U"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stick_display_name(c.manufacturer, c.product, c.number), c.expected);
    }
}

// Each bar, hash, equals sign, CR or LF inside a string becomes one underscore, so "S\r\n" ends in
// two. Without that, "A|B" with "C" and "A" with "B|C" would both give A|B|C|1.
TEST(StickKeys, SeparatorsInsideStringsCannotSplitAKey) {
    EXPECT_EQ(stick_key_of("Realtek", "RTL2838UHIDIR", "00000001"), "Realtek|RTL2838UHIDIR|00000001");
    EXPECT_EQ(stick_key_of("", "", ""), "||");
    EXPECT_EQ(stick_key_of("A|B", "C", "1"), "A_B|C|1");
    EXPECT_EQ(stick_key_of("A", "B|C", "1"), "A|B_C|1");
    EXPECT_EQ(stick_key_of("M", "P", "SN#2"), "M|P|SN_2");
    EXPECT_EQ(stick_key_of("M=N", "P", "S\r\n"), "M_N|P|S__");
    // key_base takes off the duplicate number. That is unambiguous because a hash from the
    // device's own strings never gets into a key.
    EXPECT_EQ(key_base("M|P|S#3"), "M|P|S");
    EXPECT_EQ(key_base("M|P|S"), "M|P|S");
}

class StickList : public StickTest {};

TEST_F(StickList, KeysAndNamesOfIdenticalBareAndBlogSticks) {
    plug("Realtek", "RTL2838UHIDIR", "00000001");
    usb->plug_other(0x046d, 0xc52b);  // a keyboard receiver: no stick, takes no index
    plug("Realtek", "RTL2838UHIDIR", "00000001");
    // Its three empty strings still make a valid key, "||", and its name falls back to its place
    // in the list: index 2 is spoken as "Radio 3".
    usb->plug(testkit::no_strings_config());
    auto blog = usb->plug(testkit::blog_v4_config());
    const auto listed = sticks->list_sticks();
    ASSERT_EQ(listed.size(), 4u);
    const std::string k = "Realtek|RTL2838UHIDIR|00000001";
    EXPECT_EQ(listed[0], (Stick{k, "Realtek RTL2838UHIDIR", "Realtek RTL2838UHIDIR", 0}));
    // The second identical stick gets "#2" on its key and ", number 2" on its name; the first one
    // carries no number.
    EXPECT_EQ(listed[1], (Stick{k + "#2", "Realtek RTL2838UHIDIR, number 2", "Realtek RTL2838UHIDIR, number 2", 1}));
    EXPECT_EQ(listed[2], (Stick{"||", "Radio 3", "Radio 3", 2}));
    EXPECT_EQ(listed[3].default_name, "RTL-SDR Blog V4");
    EXPECT_EQ(listed[3].index, 3u);
    EXPECT_EQ(stick_count(), 4u);
}

// Duplicate numbers are worked out from what is plugged in now, not tied to a device. The
// remaining stick goes from index 1 with "#2" to index 0 with the plain key, so a name saved under
// the plain key would now apply to it.
TEST_F(StickList, SecondOfTwoIdenticalSticksTakesTheFirstKeyOnceItLeaves) {
    auto first = plug("Realtek", "RTL2838UHIDIR", "1");
    plug("Realtek", "RTL2838UHIDIR", "1");
    ASSERT_EQ(key_at(1), "Realtek|RTL2838UHIDIR|1#2");
    usb->unplug(*first);
    const auto listed = sticks->list_sticks();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], (Stick{"Realtek|RTL2838UHIDIR|1", "Realtek RTL2838UHIDIR", "Realtek RTL2838UHIDIR", 0}));
}

TEST_F(StickList, StringsWithSeparatorsKeepTwoSticksApartAndTheirNameLines) {
    plug("A|B", "C", "1");
    plug("A", "B|C", "1");
    plug("M", "P", "x=y#2");
    const auto listed = sticks->list_sticks();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_NE(listed[0].key, listed[1].key);
    EXPECT_EQ(listed[2].key, "M|P|x_y_2");
    // The names the user gives them survive radios.txt.
    RadioChoices r;
    for (std::size_t i = 0; i < listed.size(); ++i) set_stick_name(r, listed[i].key, "Stick " + std::to_string(i));
    // The choices must survive formatting and parsing even though the third serial held both an
    // equals sign and a hash.
    EXPECT_EQ(parse_radios_file(format_radios_file(r)), r);
    sticks->save_radios(r);
    const auto named = sticks->list_sticks();
    for (std::size_t i = 0; i < named.size(); ++i) EXPECT_EQ(named[i].name, "Stick " + std::to_string(i));
}

// A serial that can't be read doesn't hide the stick; the key just ends with an empty last part.
TEST_F(StickList, UnreadableStringIsEmptyInTheKey) {
    auto c = stick_config("Realtek", "RTL2838UHIDIR", "");
    c.serial = UsbString::failed();
    usb->plug(c);
    EXPECT_EQ(key_at(0), "Realtek|RTL2838UHIDIR|");
}

TEST_F(StickList, CompleteStringsAreReadOnceWhileTheStickStaysListed) {
    plug("Realtek", "RTL2838UHIDIR", "1");
    // Measures one scan by how often it lists the USB devices. Reading strings costs extra
    // listings, so a lower count means that the strings were not read again.
    auto lists_for_a_scan = [&] {
        const int before = usb->list_count();
        sticks->scan_sticks();
        return usb->list_count() - before;
    };
    const int first = lists_for_a_scan();
    const int cached = lists_for_a_scan();
    EXPECT_LT(cached, first);  // the strings came from the cache
    sticks->forget_stick_strings();
    EXPECT_EQ(lists_for_a_scan(), first);

    // A stick with a string that failed to read is read again on every scan.
    fresh_usb();
    auto c = stick_config("Realtek", "RTL2838UHIDIR", "");
    c.serial = UsbString::failed();
    usb->plug(c);
    // Equal counts show that the second scan was no cheaper than the first, so an incomplete set
    // of strings was not cached.
    const int failing_first = lists_for_a_scan();
    EXPECT_EQ(lists_for_a_scan(), failing_first);
}

// A failed listing looks like an empty one, with no error passed on. The stick is back at the next
// successful listing without being plugged in again.
TEST_F(StickList, FailedDeviceListIsNoStick) {
    plug("Realtek", "RTL2838UHIDIR", "1");
    usb->set_list_failure(usb_error(UsbErrorKind::Other));
    EXPECT_TRUE(sticks->list_sticks().empty());
    EXPECT_EQ(stick_count(), 0u);
    usb->set_list_failure(std::nullopt);
    EXPECT_EQ(sticks->list_sticks().size(), 1u);
}

TEST_F(StickList, NamesOfPluggedAndUnpluggedKeys) {
    plug("Realtek", "RTL2838UHIDIR", "1");
    RadioChoices r;
    set_stick_name(r, "Realtek|RTL2838UHIDIR|1", "Kitchen");
    // No such stick is plugged in; its saved name must still be found from the key alone.
    set_stick_name(r, "Gone|Away|9", "Attic");
    sticks->save_radios(r);
    EXPECT_EQ(sticks->list_sticks()[0].name, "Kitchen");
    EXPECT_EQ(sticks->list_sticks()[0].default_name, "Realtek RTL2838UHIDIR");
    EXPECT_EQ(sticks->stick_choice_name("Realtek|RTL2838UHIDIR|1"), "Kitchen");
    EXPECT_EQ(sticks->stick_choice_name("Gone|Away|9"), "Attic");
    // With no saved name and no such stick plugged in, the name is built from the key: serial and
    // "#2" fall away, and the maker is dropped because the product already starts with it.
    EXPECT_EQ(sticks->stick_choice_name("Nooelec|NooElec NESDR|5#2"), "NooElec NESDR");
    // The default name never takes the user's name.
    EXPECT_EQ(sticks->name_from_key("Realtek|RTL2838UHIDIR|1"), "Realtek RTL2838UHIDIR");
    // A serial alone gives nothing fit to speak, so a general phrase stands in.
    EXPECT_EQ(sticks->name_from_key("||7"), "the radio you picked");
    EXPECT_EQ(sticks->name_from_key("RTLSDRBlog|Blog V4|"), "RTL-SDR Blog V4");
    EXPECT_EQ(sticks->name_from_key("Maker"), "Maker");
}

TEST_F(StickList, StickGoneLooksUpToFiveTimesAndStopsAtTheFirstMiss) {
    auto stick = plug("Realtek", "RTL2838UHIDIR", "1");
    const std::string key = key_at(0);
    // Pauses move the fake clock themselves, so the elapsed times below are exact: five looks have
    // four 200 ms pauses between them, 800 ms in all.
    clock->set_auto_advance(true);
    auto start = clock->steady_now();
    EXPECT_FALSE(sticks->stick_gone(key));
    EXPECT_EQ(clock->steady_now() - start, 800ms);  // four pauses

    start = clock->steady_now();
    usb->after_next_list([&] { usb->unplug(*stick); });
    EXPECT_TRUE(sticks->stick_gone(key));  // listed by the first scan, missed by the second
    EXPECT_EQ(clock->steady_now() - start, 200ms);

    start = clock->steady_now();
    // The first look already misses the stick, so there is no pause at all.
    EXPECT_TRUE(sticks->stick_gone(key));
    EXPECT_EQ(clock->steady_now() - start, 0ms);
}

TEST_F(StickList, PlugNotesLeaveHeldSticksToTheirJobsAndSpeakOncePerLoss) {
    auto stick = plug("Realtek", "RTL2838UHIDIR", "1");
    const std::string key = key_at(0);
    // Losses and returns are played only through these lists of key and name. The simulated stick
    // stays on the bus throughout, which is why the planes job can open it.
    const std::vector<std::pair<std::string, std::string>> with_it = {{key, "Kitchen"}}, without_it;
    StickPlugState state;
    EXPECT_TRUE(sticks->stick_plug_notes(state, with_it, false, {}, false).empty());  // first call is silent

    // Unplugged while the planes job holds it: the job tells.
    auto planes = sticks->open_stick(Job::Planes, StickChoice::any(), std::nullopt);
    ASSERT_TRUE(planes);
    EXPECT_TRUE(sticks->stick_plug_notes(state, without_it, false, {}, false).empty());
    EXPECT_TRUE(sticks->stick_plug_notes(state, with_it, false, {}, false).empty());  // never announced: no return note
    // Copied before the reset, which destroys the opened stick that holds the number.
    const std::uint32_t number = planes->open_number;
    planes.reset();
    sticks->release_stick(number);

    // Released less than 6 s ago: still the job's.
    clock->advance(5s);
    EXPECT_TRUE(sticks->stick_plug_notes(state, without_it, false, {}, false).empty());
    EXPECT_TRUE(sticks->stick_plug_notes(state, with_it, false, {}, false).empty());
    clock->advance(2s);
    // Seven seconds after the release the job no longer accounts for the loss, so only the quiet
    // argument silences it. A loss that was not announced gets no return note either.
    EXPECT_EQ(sticks->stick_plug_notes(state, without_it, true, {}, false), std::vector<std::string>{});  // quiet
    EXPECT_TRUE(sticks->stick_plug_notes(state, with_it, false, {}, false).empty());

    EXPECT_EQ(sticks->stick_plug_notes(state, without_it, false, {}, false), std::vector<std::string>{"Kitchen unplugged."});
    EXPECT_EQ(sticks->stick_plug_notes(state, with_it, false, {}, false), std::vector<std::string>{"Kitchen plugged back in."});
    EXPECT_TRUE(sticks->stick_plug_notes(state, with_it, false, {}, false).empty());

    // A running job that chose the stick speaks for it; so does the weather watch.
    choose(Job::Acars, "only " + key);
    const Job acars[] = {Job::Acars};
    // The loss is still announced while the job runs; it is the return note that is left out.
    EXPECT_EQ(sticks->stick_plug_notes(state, without_it, false, acars, false).size(), 1u);
    EXPECT_TRUE(sticks->stick_plug_notes(state, with_it, false, acars, false).empty());
    choose(Job::Acars, std::nullopt);
    choose(Job::WeatherWatch, key);
    EXPECT_EQ(sticks->stick_plug_notes(state, without_it, false, {}, true).size(), 1u);
    EXPECT_TRUE(sticks->stick_plug_notes(state, with_it, false, {}, true).empty());
    // The weather watch's choice is still saved here, but the watch is off, so both notes come
    // back: a choice counts only while its job runs.
    EXPECT_EQ(sticks->stick_plug_notes(state, without_it, false, {}, false).size(), 1u);
    EXPECT_EQ(sticks->stick_plug_notes(state, with_it, false, {}, false).size(), 1u);
    (void)stick;
}

TEST_F(StickList, PlugNotesGiveUnplugSentencesFirst) {
    StickPlugState state;
    sticks->stick_plug_notes(state, {{"A", "Alpha"}}, false, {}, false);
    sticks->stick_plug_notes(state, {}, false, {}, false);
    EXPECT_EQ(sticks->stick_plug_notes(state, {{"A", "Alpha"}}, false, {}, false).size(), 1u);
    // This call announces that A is gone, which is what earns A a return note in the next call.
    // B's arrival is silent because no loss of B came before it.
    sticks->stick_plug_notes(state, {{"B", "Bravo"}}, false, {}, false);  // A leaves, B never announced
    EXPECT_EQ(sticks->stick_plug_notes(state, {{"A", "Alpha"}}, false, {}, false),
              (std::vector<std::string>{"Bravo unplugged.", "Alpha plugged back in."}));
}

}  // namespace
}  // namespace bw
