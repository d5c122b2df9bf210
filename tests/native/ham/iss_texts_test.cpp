/*
 * Checks the wording of pass times and rows, and the path a computed result takes to the list
 * being shown. Moments are Unix seconds in UTC; the fake clock supplies the wall time and the zone
 * that turn them into local days and hours. Pass events travel through a channel, and
 * take_pass_events folds them into the passes and the status line. The thread's function is called
 * directly, so its event and wake signal can be checked as soon as it returns.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "src/ham/iss.h"
#include "testkit/fake_clock.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

// Unix seconds of a UTC date and time.
double utc(int year, int month, int day, int hour, int minute = 0) {
    // Whole days since 1970 plus the time of day: 1970-01-02 at 8:00 gives 86'400 + 28'800 =
    // 115'200.
    return static_cast<double>(days_from_civil(year, month, day) * 86'400 + hour * 3'600 + minute * 60);
}

// The cast drops any fraction of a second, so a moment must be a whole second to come back from
// the clock unchanged.
WallTime wall(double unix_time) {
    return WallTime(std::chrono::seconds(static_cast<std::int64_t>(unix_time)));
}

class PassTexts : public ::testing::Test {
protected:
    // A zone `hours` from UTC, with the clock at `now`.
    void zone(int hours, double now) {
        // The function ignores the moment it is given, so the offset is the same all year. A test
        // with a clock change sets its own function instead.
        clock_->set_zone([hours](WallTime) { return static_cast<std::int64_t>(hours) * 3'600; });
        clock_->set_wall_time(wall(now));
    }
    testkit::ScopedFakeClock clock_;
};

TEST_F(PassTexts, TheOffsetOfTheLocalClock) {
    // The fake's local clock reads 12:00 on the UTC day: no offset.
    EXPECT_EQ(utc_offset_seconds(), 0.0);
    // The offset is the local reading minus UTC: 7:00 against 12:00 is five hours behind.
    clock_->set_local_time(LocalTime{2025, 3, 7, 7, 0, 0, 0, 5});
    EXPECT_EQ(utc_offset_seconds(), -5 * 3'600.0);
    // Across midnight and a year's end: 2025-12-31 23:30 UTC is 2026-01-01 05:00 at +5:30.
    clock_->set_wall_time(wall(utc(2025, 12, 31, 23, 30)));
    // From 23:30 to 5:00 the next day is 5.5 hours. Comparing only the hours and minutes, without
    // the date, would give -18.5.
    clock_->set_local_time(LocalTime{2026, 1, 1, 5, 0, 0, 0, 4});
    EXPECT_EQ(utc_offset_seconds(), 5.5 * 3'600.0);
    EXPECT_EQ(utc_offset_at(utc(2025, 6, 1, 0)), 5.5 * 3'600.0);
}

TEST_F(PassTexts, ClockTimesAndDays) {
    const double now = utc(2025, 3, 10, 15);  // a Monday
    zone(0, now);
    struct Case {
        const char* name;
        double time;
        const char* text;
    };
    // Days are calendar days, not spans of 24 hours: 12:30 AM is "today" though it is already past
    // at 15:00, and 9:01 the next morning is "tomorrow" though only 18 hours away. Other days,
    // yesterday included, get the weekday's name.
    const Case cases[] = {
        {"half past midnight", utc(2025, 3, 10, 0, 30), "today at 12:30 AM"},
        {"five past noon", utc(2025, 3, 10, 12, 5), "today at 12:05 PM"},
        {"one in the afternoon", utc(2025, 3, 10, 13, 0), "today at 1:00 PM"},
        {"a minute before midnight", utc(2025, 3, 10, 23, 59), "today at 11:59 PM"},
        {"tomorrow morning", utc(2025, 3, 11, 9, 1), "tomorrow at 9:01 AM"},
        {"the day after tomorrow", utc(2025, 3, 12, 18, 0), "Wednesday at 6:00 PM"},
        {"yesterday", utc(2025, 3, 9, 18, 0), "Sunday at 6:00 PM"},
        {"the first day of 1970", 0.0 + 3'600.0, "Thursday at 1:00 AM"},
        {"seconds are dropped", utc(2025, 3, 10, 9, 7) + 59.9, "today at 9:07 AM"},
    };
    for (const auto& c : cases) EXPECT_EQ(time_of_day_text(c.time, 0.0, now), c.text) << c.name;
    const char* weekdays[] = {"Thursday", "Friday", "Saturday", "Sunday", "Monday", "Tuesday", "Wednesday"};
    // 1970-01-01 was a Thursday, so days since then, modulo 7, index the names. Days 0 and 1 would
    // read today and tomorrow, hence the start at 2; running to 8 covers the wrap back to Thursday
    // and Friday.
    for (int d = 2; d < 9; ++d)
        EXPECT_EQ(time_of_day_text(utc(1970, 1, 1 + d, 8), 0.0, 0.0), std::string(weekdays[d % 7]) + " at 8:00 AM");
}

TEST_F(PassTexts, AZoneFiveHoursWest) {
    // Monday 18:00 local is 23:00 UTC; a pass at 02:00 UTC on Tuesday is 21:00 local on Monday.
    const double now = utc(2025, 3, 17, 23);
    zone(-5, now);
    const double offset = utc_offset_seconds();
    EXPECT_EQ(offset, -18'000.0);
    // Both passes fall on Tuesday in UTC, but 02:00 less five hours is still Monday evening, while
    // 05:00 is exactly midnight and already tomorrow. Working in UTC days would call both
    // tomorrow.
    EXPECT_EQ(time_of_day_text(utc(2025, 3, 18, 2), offset, now), "today at 9:00 PM");
    EXPECT_EQ(time_of_day_text(utc(2025, 3, 18, 5), offset, now), "tomorrow at 12:00 AM");
}

TEST_F(PassTexts, EachMomentInTheOffsetInForceThen) {
    // Summer time begins on 2025-03-09 at 2:00 local (07:00 UTC) five hours west of Greenwich.
    const double change = utc(2025, 3, 9, 7);
    clock_->set_zone([change](WallTime t) -> std::int64_t {
        return std::chrono::duration<double>(t.time_since_epoch()).count() < change ? -5 * 3'600 : -4 * 3'600;
    });
    const double now = utc(2025, 3, 9, 1);  // Saturday 8:00 PM, standard time
    clock_->set_wall_time(wall(now));
    // This is the offset at now, before the change. It is passed to each call below, yet a later
    // moment must be shown in the offset of its own time.
    const double offset = utc_offset_seconds();
    EXPECT_EQ(offset, -5 * 3'600.0);
    EXPECT_EQ(time_of_day_text(utc(2025, 3, 9, 4), offset, now), "today at 11:00 PM");
    // One minute apart, these two skip an hour on the clock: 06:59 UTC less five hours is 1:59,
    // and 07:00 UTC less four is 3:00.
    EXPECT_EQ(time_of_day_text(utc(2025, 3, 9, 6, 59), offset, now), "tomorrow at 1:59 AM");
    EXPECT_EQ(time_of_day_text(utc(2025, 3, 9, 7), offset, now), "tomorrow at 3:00 AM");
    EXPECT_EQ(time_of_day_text(utc(2025, 3, 9, 14), offset, now), "tomorrow at 10:00 AM");
    // Monday 00:30 summer time is 04:30 UTC: with one offset for all it would still read Sunday.
    EXPECT_EQ(time_of_day_text(utc(2025, 3, 10, 4, 30), offset, now), "Monday at 12:30 AM");
    // The first two times are the start and the end, which give the 6 minutes; the third is the
    // highest moment. After the height come the bearings at the start and the end, 315 for
    // northwest and 135 for southeast.
    const IssPass pass{utc(2025, 3, 9, 14), utc(2025, 3, 9, 14, 6), utc(2025, 3, 9, 14, 3), 47.2, 315.0, 135.0};
    EXPECT_EQ(pass_text(pass, offset, now),
              "Tomorrow at 10:00 AM, 6 minutes, highest 47 degrees, from the northwest to the southeast");
}

TEST_F(PassTexts, Rows) {
    const double now = utc(2025, 3, 10, 15);
    zone(0, now);
    const double rise = utc(2025, 3, 11, 6, 12);
    struct Case {
        const char* name;
        IssPass pass;
        const char* row;
    };
    // The numbers sit near the rounding edges. A length of 310 seconds reads 5 minutes, and 20
    // seconds is held at 1 instead of falling to 0. Heights go to the nearest degree, so 89.6
    // reads 90. Each of the eight directions spans 45 degrees, so north ends just below 22.5 and
    // takes up again by 337.6, and 202.6 is just inside southwest.
    const Case cases[] = {
        {"the example",
         {rise, rise + 360, rise + 180, 47.4, 315.0, 135.0},
         "Tomorrow at 6:12 AM, 6 minutes, highest 47 degrees, from the northwest to the southeast"},
        {"5 minutes 10 seconds",
         {rise, rise + 310, rise + 155, 12.0, 0.0, 90.0},
         "Tomorrow at 6:12 AM, 5 minutes, highest 12 degrees, from the north to the east"},
        {"20 seconds, in the singular",
         {rise, rise + 20, rise + 10, 0.4, 22.4, 22.5},
         "Tomorrow at 6:12 AM, 1 minute, highest 0 degrees, from the north to the northeast"},
        {"today, capitalised",
         {now + 60, now + 660, now + 360, 89.6, 337.6, 202.6},
         "Today at 3:01 PM, 10 minutes, highest 90 degrees, from the north to the southwest"},
        {"a weekday",
         {utc(2025, 3, 13, 20, 0), utc(2025, 3, 13, 20, 4), utc(2025, 3, 13, 20, 2), 30.0, 180.0, 270.0},
         "Thursday at 8:00 PM, 4 minutes, highest 30 degrees, from the south to the west"},
    };
    for (const auto& c : cases) EXPECT_EQ(pass_text(c.pass, 0.0, now), c.row) << c.name;
}

TEST(PassEvents, TheNewestComputationsEventsInOrder) {
    const IssPass one{1, 2, 1.5, 20, 0, 90}, two{3, 4, 3.5, 30, 90, 180};
    std::vector<IssPass> passes{one};
    std::optional<std::string> status = "Set where you are first.";
    auto [sender, receiver] = make_channel<PassEvent>();
    // An error keeps the passes shown; passes replace them and clear the status.
    sender.send(PassEvent{PassEvent::Kind::Error, {}, "CelesTrak's answer couldn't be read."});
    take_pass_events(receiver, passes, status);
    EXPECT_EQ(passes, std::vector<IssPass>{one});
    EXPECT_EQ(status, "CelesTrak's answer couldn't be read.");
    sender.send(PassEvent{PassEvent::Kind::Passes, {two}, {}});
    take_pass_events(receiver, passes, status);
    EXPECT_EQ(passes, std::vector<IssPass>{two});
    EXPECT_FALSE(status);
    // Two events wait before one call, which must take both in order. The error sets the status
    // and the later passes clear it. An empty list of passes is still a result, so it replaces the
    // old one.
    sender.send(PassEvent{PassEvent::Kind::Error, {}, "first"});
    sender.send(PassEvent{PassEvent::Kind::Passes, {}, {}});
    take_pass_events(receiver, passes, status);
    EXPECT_TRUE(passes.empty());
    EXPECT_FALSE(status);
}

TEST(PassThread, SendsThePassesOfTwoDaysOrTheSentenceThenSignals) {
    testkit::ScopedFakeClock clock;
    const auto orbit = parse_orbit_elements(
        "1 25544U 98067A   26100.50000000  .00016717  00000-0  30270-3 0  9991\n"
        "2 25544  51.6399 120.0000 0005000  90.0000 270.0000 15.49500000500000\n");
    ASSERT_TRUE(orbit);
    // The elements' epoch is noon on day 100 of 2026, a whole second, so the clock hands back
    // exactly this value and fetched_at can be compared for equality.
    const double now = orbit->epoch + 7'200.0;
    clock->set_wall_time(wall(now));
    auto notice = std::make_shared<CountingNotice>();

    // Two computations in a row: the older one's receiver is gone, so only the newer one's result
    // can arrive.
    auto [old_sender, old_receiver] = make_channel<PassEvent>();
    // On the next line the old receiver moves into a local that ends at the closing brace, so it
    // is gone before the older computation sends.
    auto [sender, receiver] = make_channel<PassEvent>();
    { auto dropped = std::move(old_receiver); }
    double fetched_at = 0;
    // Notes the time it was asked for, which shows that the thread reads the clock and hands that
    // moment to the fetch.
    const auto fetch = [&](double at) -> Result<OrbitElements> {
        fetched_at = at;
        return *orbit;
    };
    iss_pass_thread(PassContext{old_sender, 45.52, -122.68, WakeSender(notice), fetch});
    iss_pass_thread(PassContext{sender, 45.52, -122.68, WakeSender(notice), fetch});
    EXPECT_EQ(fetched_at, now);
    // Both runs signal, even the one whose result had nowhere to go.
    EXPECT_EQ(notice->count(), 2u);
    auto event = receiver.try_receive();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, PassEvent::Kind::Passes);
    // The search starts 900 seconds before now, so a pass already under way can be listed, and
    // covers 48 hours. The same inputs give the same numbers, so exact equality holds.
    EXPECT_EQ(event->passes, find_passes(*orbit, 45.52, -122.68, now - 900.0, 48.0));
    // Without this, two empty lists would compare equal and prove nothing.
    EXPECT_FALSE(event->passes.empty());
    EXPECT_FALSE(receiver.try_receive());

    // A failed fetch sends its sentence unchanged as an error event, and still wakes the listener,
    // which brings the count to 3.
    iss_pass_thread(PassContext{sender, 45.52, -122.68, WakeSender(notice),
                                [](double) -> Result<OrbitElements> { return failure(orbit_fetch_failed_text); }});
    event = receiver.try_receive();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, PassEvent::Kind::Error);
    EXPECT_EQ(event->error, orbit_fetch_failed_text);
    EXPECT_EQ(notice->count(), 3u);
}

}  // namespace
}  // namespace bw
