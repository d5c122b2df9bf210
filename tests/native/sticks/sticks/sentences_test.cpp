/*
 * Checks the exact sentences that tell the user which stick a job got and why. One simulated stick
 * is opened once, and its name, wanted key, state and moved flag are then overwritten for each
 * case, so no real conflict has to be arranged. The last checks call sentence builders that take
 * plain names and jobs.
 */
#include <gtest/gtest.h>

#include "tests/native/sticks/sticks/stick_fixture.h"

namespace bw {
namespace {

class Sentences : public StickTest {};

TEST_F(Sentences, WhereAJobEndedUp) {
    plug("Maker", "Stick", "1");
    plug("Maker", "Stick", "2");
    RadioChoices r;
    // Names are saved by key because a wanted stick is known only by its key: key_at(1) has to
    // come out as "Radio 2".
    set_stick_name(r, key_at(0), "Radio 1");
    set_stick_name(r, key_at(1), "Radio 2");
    sticks->save_radios(r);
    auto o = sticks->open_stick(Job::Acars, StickChoice::any(), std::nullopt);
    ASSERT_TRUE(o);
    o->name = "Radio 1";
    struct Case {
        const char* name;
        Job job;
        std::optional<std::string> wanted;
        StickState state;
        bool moved;
        std::optional<std::string> expected;
    };
    const std::string radio2 = key_at(1);
    // With no wanted key, the moved flag alone decides between a sentence and none. With one, the
    // state gives the reason, and a missing stick is explained even when moved is set. Nothing
    // saved for "Gone|Away|1" leaves "Gone Away" from the key.
    const Case cases[] = {
        {"got what it wanted", Job::Acars, std::nullopt, StickState::free(), false, std::nullopt},
        {"moved", Job::Acars, std::nullopt, StickState::free(), true, "ACARS moved to Radio 1."},
        {"not plugged in", Job::Acars, "Gone|Away|1", StickState::not_plugged(), false,
         "Gone Away isn't plugged in, so the ACARS window is using Radio 1 until it's back."},
        {"busy, a window", Job::Acars, radio2, StickState::busy_with(Job::Planes), false,
         "Radio 2 is busy with the planes window, so the ACARS window is using Radio 1."},
        {"busy, the radio", Job::Radio, radio2, StickState::busy_with(Job::Planes), false,
         "Radio 2 is busy with Planes, so the radio is staying on Radio 1."},
        {"the radio, not plugged in", Job::Radio, "Gone|Away|1", StickState::not_plugged(), true,
         "Gone Away isn't plugged in, so the radio is using Radio 1 until it's back."},
        {"busy with the radio", Job::Ft8, radio2, StickState::busy_with(Job::Radio), false,
         "Radio 2 is busy with the radio, so the FT8 window is using Radio 1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        o->wanted_key = c.wanted;
        o->state = c.state;
        o->moved = c.moved;
        EXPECT_EQ(sticks->placement_text(c.job, *o), c.expected);
    }
    EXPECT_EQ(radio_staying_text("Radio 2", Job::WeatherWatch, "Radio 1"),
              "Radio 2 is busy with Weather watch, so the radio is staying on Radio 1.");
    EXPECT_EQ(every_stick_busy_text(Job::SpacePictures),
              "Every stick is busy. Space station pictures starts when one is free.");
    EXPECT_EQ(job_started_text(Job::Balloons, "Radio 2"), "Weather balloons started on Radio 2.");
}

}  // namespace
}  // namespace bw
