/*
 * Drives the wireless sensors window's logic without a real window, radio or clock. Tests send
 * events into a channel, drain_sensor_events takes them out and updates the state, and the results
 * are read from a fake view, a fake desk and files in a test folder. Names are read from that
 * folder when the window state is made, so a test that needs a named sensor saves the names file
 * first and then opens the window again. The remaining tests call the caret, interval and summary
 * functions directly.
 */
#include "src/sensors/sensor_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/base/files.h"
#include "src/base/text.h"
#include "testkit/fake_clock.h"
#include "testkit/temp_folder.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

// The window's controls as a list box, an edit box and fields behave.
class FakeView final : public SensorWindowView {
public:
    void speak(const std::string& sentence) override { spoken.push_back(sentence); }
    std::vector<std::string> list_rows() override { return rows; }
    // Replacing the rows loses the selection, so the code under test has to put it back. The
    // counter lets a test show that the rows were not replaced at all.
    void set_list_rows(const std::vector<std::string>& r) override {
        rows = r;
        selection.reset();
        ++row_sets;
    }
    std::optional<std::size_t> list_selection() override { return selection; }
    void set_list_selection(std::optional<std::size_t> row) override {
        selection = row;
        ++selection_sets;
    }
    std::string details_text() override { return details; }
    void set_details_text(const std::string& text) override {
        details = text;
        caret = 0;  // as an edit control does when its text is set
    }
    // The focus is a plain word, "list" or "details", so a test can move it by assignment.
    bool details_focused() override { return focused == "details"; }
    std::size_t details_caret() override { return caret; }
    void set_details_caret(std::size_t at) override { caret = at; }
    void focus_details() override { focused = "details"; }
    std::string name_text() override { return name; }
    void set_name_text(const std::string& text) override { name = text; }
    void set_status(const std::string& text) override { status = text; }

    std::vector<std::string> spoken, rows;
    std::optional<std::size_t> selection;
    std::string details, name, status, focused = "list";
    std::size_t caret = 0;
    int row_sets = 0, selection_sets = 0;
};

class FakeDesk final : public SensorJobDesk {
public:
    // The sentence is handed out once; the exchange leaves nothing for the next call.
    std::optional<std::string> take_job_from_waiting() override {
        return std::exchange(started_sentence, std::nullopt);
    }
    // Three answers matter to the tests: no value means there is no radio to wait for, a text is
    // spoken as the reason for waiting, and an empty text means the user was told before.
    std::optional<std::string> plan_job_start_text() override { return plan; }
    std::string job_blocked_reason() override { return reason; }

    std::optional<std::string> started_sentence;
    std::optional<std::string> plan;
    std::string reason = "every stick is busy";
};

// The default of 72.5 lies on a rounding edge and shows as 73 degrees. Passing no value gives a
// reading without a temperature.
SensorReading tower(std::uint32_t id, std::optional<double> f = 72.5) {
    SensorReading r;
    r.id = id;
    r.kind = acurite_tower_kind;
    r.channel = "A";
    r.temperature_f = f;
    r.humidity = 45;
    r.battery_low = false;
    return r;
}

// Must agree with tower: the kind's text, the number and channel A. The same key stands before the
// equals sign in the names file.
std::string key_of(std::uint32_t id) {
    return "AcuRite tower sensor|" + std::to_string(id) + "|A";
}

class SensorListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is emptied before the test as well as after it, so files left by a run that
        // broke off can't be read as names or log entries.
        dir = testkit::test_folder_path("sensor-list");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        open_window();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A new window: fresh state and controls, the names read from the folder.
    void open_window() {
        // Must come after any change to the names file that the test wants seen. The settings, the
        // desk and the clock are not reset here, so they carry over into the new window. The
        // channel is replaced too, so events not yet drained don't reach it.
        state = new_sensor_window_state(dir);
        view = FakeView();
        auto [sender, receiver] = make_channel<SensorEvent>();
        to_window = std::move(sender);
        events = std::move(receiver);
    }
    void send(SensorEvent e) { to_window.send(std::move(e)); }
    // Only queues the batch. Several calls before one drain let a test put a number of events into
    // the same drain.
    void hear(std::vector<SensorReading> readings) { send(listener::Results<SensorReading>{std::move(readings)}); }
    void drain() { drain_sensor_events(state, &events, settings, view, desk); }
    // One batch of readings, drained at once.
    void heard_now(std::vector<SensorReading> readings) {
        hear(std::move(readings));
        drain();
    }
    void name_sensor(std::size_t row, const std::string& name) {
        // Sets the selection itself, so whatever row a test had selected before is overwritten.
        view.selection = row;
        view.name = name;
        save_chosen_sensor_name(state, view);
    }
    std::string log_text() {
        const auto [time, date] = time_stamp_text();
        // The date names the day's log file. A file that doesn't exist reads as empty text, the
        // same as no entries.
        return read_file_bytes(dir / "Sensors" / (date + ".txt")).value_or("");
    }
    // Stamped with the time at the moment of the call, so the expected text belongs next to the
    // hearing it describes, before the clock is moved on.
    std::string entry(const std::string& text) { return time_stamp_text().first + ": " + text + "\r\n\r\n"; }
    std::size_t log_entries() {
        const std::string text = log_text();
        // An entry ends in two line breaks, the second making a blank line, so the number of
        // newlines is twice the number of entries.
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) / 2;
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    testkit::ScopedFakeClock clock;
    std::filesystem::path dir;
    SensorWindowState state;
    FakeView view;
    FakeDesk desk;
    SensorSettings settings;
    Sender<SensorEvent> to_window;
    Receiver<SensorEvent> events;
};

TEST_F(SensorListTest, ASensorIsNewAtItsSecondHearing) {
    // One hearing of an unnamed sensor leaves no trace: no row, no sentence, and not even the log
    // folder is made.
    heard_now({tower(4660)});
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(view.status, "No sensors heard yet, starting");
    EXPECT_TRUE(view.spoken.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "Sensors"));

    clock->advance(30s);
    heard_now({tower(4660)});
    EXPECT_EQ(view.rows, std::vector<std::string>{
                             "AcuRite tower sensor 4660, channel A: 73 degrees, 45 percent humidity, just now"});
    EXPECT_EQ(view.selection, 0u);
    EXPECT_EQ(view.status, "1 sensor, starting");
    EXPECT_EQ(view.spoken, std::vector<std::string>{"New sensor: AcuRite tower sensor 4660, channel A"});
    // The log entry carries the reading but not "just now", which belongs to the row in the list.
    const std::string logged =
        entry("New sensor: AcuRite tower sensor 4660, channel A: 73 degrees, 45 percent humidity");
    EXPECT_EQ(log_text(), logged);

    // Later hearings of an unnamed sensor are logged by the interval and never spoken.
    clock->advance(30s);
    heard_now({tower(4660)});
    EXPECT_EQ(view.spoken.size(), 1u);
    EXPECT_EQ(log_text(), logged);
}

TEST_F(SensorListTest, ANamedSensorsTemperatureIsSpokenWhenItsWholeDegreeChanges) {
    // The name has to be on disk before the window opens, because the names are read at that
    // point.
    ASSERT_TRUE(save_sensor_names({{key_of(1), "Garden"}}, dir / "sensor names.txt"));
    open_window();
    struct Step {
        double f;
        const char* spoken;  // none: silent
    };
    // Halves round away from zero: 71.5 gives 72, 72.5 gives 73 and -0.5 gives -1. Between them,
    // 72.4 and 73.4 change the temperature but not the whole degree last spoken, so they stay
    // silent.
    const Step steps[] = {
        {71.5, "Garden: 72 degrees, 45 percent humidity"}, {72.4, nullptr},
        {72.5, "Garden: 73 degrees, 45 percent humidity"}, {73.4, nullptr},
        {-0.5, "Garden: -1 degrees, 45 percent humidity"},
    };
    for (const auto& s : steps) {
        view.spoken.clear();
        heard_now({tower(1, s.f)});
        if (s.spoken)
            EXPECT_EQ(view.spoken, std::vector<std::string>{s.spoken}) << s.f;
        else
            EXPECT_TRUE(view.spoken.empty()) << s.f;
    }
    // Listed and logged from its first hearing, and never announced as new.
    EXPECT_EQ(view.rows.size(), 1u);
    // Five readings, one entry: the clock never moved, so the log interval had not passed for the
    // later four.
    EXPECT_EQ(log_text(), entry("Garden: 72 degrees, 45 percent humidity"));

    // Named again, its next reading is spoken though the degree is the same.
    name_sensor(0, "Garden");
    EXPECT_EQ(view.spoken.back(), "Named Garden");
    view.spoken.clear();
    heard_now({tower(1, -0.5)});
    EXPECT_EQ(view.spoken, std::vector<std::string>{"Garden: -1 degrees, 45 percent humidity"});
}

TEST_F(SensorListTest, WithSpeakingOffReadingsAreLoggedAndJobSentencesStillSaid) {
    settings.speak = false;
    desk.started_sentence = "Wireless sensors started on Maker Alpha.";
    send(listener::Started{});
    // Both hearings wait in the channel and are counted in the one drain below, which is enough to
    // make the sensor new.
    hear({tower(4660)});
    hear({tower(4660)});
    send(listener::Say{"Maker Alpha unplugged. Wireless sensors moved to Maker Bravo."});
    drain();
    // The new sensor's sentence is missing because speaking is off, yet it is in the log.
    // Sentences about the job ignore the setting and come out separately, in the order of their
    // events.
    EXPECT_EQ(view.spoken, (std::vector<std::string>{"Wireless sensors started on Maker Alpha.",
                                                     "Maker Alpha unplugged. Wireless sensors moved to Maker Bravo."}));
    EXPECT_EQ(view.rows.size(), 1u);
    EXPECT_NE(log_text().find("New sensor: AcuRite tower sensor 4660"), std::string::npos);
}

TEST_F(SensorListTest, EachSensorIsLoggedAtMostOncePerInterval) {
    ASSERT_TRUE(save_sensor_names({{key_of(2), "Porch"}}, dir / "sensor names.txt"));
    open_window();
    std::vector<double> logged_at;
    std::size_t entries = 0;
    // The temperature rises a degree at each hearing, so there is always a change to report; the
    // log must still keep to its interval.
    for (int k = 0; k <= 20; ++k) {  // every 30 s for ten minutes
        heard_now({tower(2, 60.0 + k)});
        if (log_entries() != entries) logged_at.push_back(30.0 * k);
        entries = log_entries();
        clock->advance(30s);
    }
    // The default interval is three minutes, or six hearings, and a hearing exactly 180 seconds
    // after the last entry is logged. The final one at 600 seconds comes only 60 after the entry
    // at 540.
    EXPECT_EQ(logged_at, (std::vector<double>{0, 180, 360, 540}));

    // Closing and opening the window starts the interval afresh.
    open_window();
    // The clock stands at 630 seconds, 90 after the last entry, so the old window would not have
    // logged this yet.
    heard_now({tower(2)});
    EXPECT_EQ(log_entries(), 5u);

    // A stored interval that is no choice is used as it is.
    settings.log_every_minutes = 7;
    // The clock moves before the hearing, so these fall 30 to 840 seconds after the entry just
    // made. Seven minutes is 14 hearings, giving two more entries.
    for (int k = 0; k < 28; ++k) {
        clock->advance(30s);
        heard_now({tower(2)});
    }
    EXPECT_EQ(log_entries(), 7u);  // at 420 and 840 s, not at 180, 360 or 540
}

TEST_F(SensorListTest, OneDrainSpeaksItsSentencesAsOne) {
    ASSERT_TRUE(save_sensor_names({{key_of(3), "Garden"}}, dir / "sensor names.txt"));
    open_window();
    heard_now({tower(1), tower(2)});
    EXPECT_TRUE(view.spoken.empty());
    // Sensors 1 and 2 become new at this second hearing. Sensor 3 has a name, so its first hearing
    // is enough to speak its reading.
    hear({tower(1), tower(3, 70.2)});
    hear({tower(2)});
    drain();
    // The sentences follow the order of the readings across both batches and are joined into one
    // call to speak.
    EXPECT_EQ(view.spoken,
              std::vector<std::string>{"New sensor: AcuRite tower sensor 1, channel A. Garden: 70 degrees, "
                                       "45 percent humidity. New sensor: AcuRite tower sensor 2, channel A"});
    // Rows: the named sensor first.
    ASSERT_EQ(view.rows.size(), 3u);
    EXPECT_EQ(view.rows[0], "Garden: 70 degrees, 45 percent humidity, just now");
    EXPECT_EQ(view.status, "3 sensors, starting");
}

TEST_F(SensorListTest, TheSelectedSensorStaysSelected) {
    // Repeats within one batch count as hearings. Sensor 1 is new at the third reading and sensor
    // 2 at the fourth, and the later one is listed on top.
    heard_now({tower(1), tower(2), tower(1), tower(2), tower(2)});
    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(state.listed_keys, (std::vector<std::string>{key_of(2), key_of(1)}));
    EXPECT_EQ(view.selection, 0u);  // nothing was selected: the first row

    // Naming the second row's sensor moves it to the top, still selected.
    name_sensor(1, "  Shed ");
    EXPECT_EQ(view.spoken.back(), "Named Shed");
    // The name box is emptied once the name is taken.
    EXPECT_EQ(view.name, "");
    EXPECT_EQ(state.listed_keys, (std::vector<std::string>{key_of(1), key_of(2)}));
    EXPECT_EQ(view.selection, 0u);
    // The name is stored without the blanks around it, and the sensor without a name has no line.
    EXPECT_EQ(read_file_bytes(dir / "sensor names.txt").value_or(""), key_of(1) + "=Shed\r\n");

    // A batch that changes no row leaves the list box and its selection alone.
    view.selection = 1;
    const int rows_set = view.row_sets, selections_set = view.selection_sets;
    // A first hearing of an unnamed sensor adds no row, so neither setter may be called. The
    // counters show this even where setting the same values again would look unchanged.
    heard_now({tower(3)});
    EXPECT_EQ(view.row_sets, rows_set);
    EXPECT_EQ(view.selection_sets, selections_set);
    EXPECT_EQ(view.selection, 1u);

    // Only blanks take the name away; the sensor goes back to its place.
    view.selection = 0;
    name_sensor(0, "   ");
    EXPECT_EQ(view.spoken.back(), "Name taken away");
    EXPECT_EQ(state.listed_keys, (std::vector<std::string>{key_of(2), key_of(1)}));
    // Sensor 1 has gone from the top to the second row, and the selection went with it.
    EXPECT_EQ(view.selection, 1u);
    // The fallback "x" tells a file that exists and is empty from one that is missing.
    EXPECT_EQ(read_file_bytes(dir / "sensor names.txt").value_or("x"), "");
}

TEST_F(SensorListTest, EnterWithNothingUsableSaysSo) {
    show_sensor_details(state, view);
    EXPECT_EQ(view.spoken.back(), "No sensors heard yet. Most send every half minute or so.");
    save_chosen_sensor_name(state, view);
    EXPECT_EQ(view.spoken.back(), "Choose a sensor in the list first.");
    // A name with no sensor to go to must not create the file.
    EXPECT_FALSE(std::filesystem::exists(dir / "sensor names.txt"));
    // A selection beyond the listed keys is no selection.
    heard_now({tower(1), tower(1)});
    // One row is listed, so only row 0 is usable. Row 4 must be turned down before it is used to
    // look up a key, leaving no chosen sensor and the focus in the list.
    view.selection = 4;
    show_sensor_details(state, view);
    EXPECT_EQ(view.spoken.back(), "No sensors heard yet. Most send every half minute or so.");
    EXPECT_EQ(state.chosen_key, std::nullopt);
    EXPECT_EQ(view.focused, "list");
}

TEST_F(SensorListTest, DetailsRefreshKeepsTheReadersPlace) {
    heard_now({tower(1), tower(1)});
    view.selection = 0;
    show_sensor_details(state, view);
    // The chosen key is kept in the state, so a later refresh knows whose details to write again.
    EXPECT_EQ(state.chosen_key, key_of(1));
    EXPECT_EQ(view.focused, "details");
    EXPECT_NE(view.details.find("Last heard just now, 2 times in all"), std::string::npos);

    // The reader on the third line, fifth character; the tick refreshes the details, not the rows.
    const std::string third_line_start = view.details.substr(0, view.details.find("Its number"));
    // The third line begins with "Its number". Offsets count from zero, so adding 4 puts the caret
    // on the fifth character.
    view.caret = third_line_start.size() + 4;
    const auto rows = view.rows;
    clock->advance(5min);
    refresh_sensors_list(state, view);
    EXPECT_NE(view.details.find("Last heard 5 minutes ago, 2 times in all"), std::string::npos);
    // The fake puts the caret at 0 when the text is set, so this place can only come from the
    // refresh putting it back afterwards.
    EXPECT_EQ(view.caret, third_line_start.size() + 4);
    EXPECT_EQ(view.rows, rows);
    // Unchanged text is left alone.
    view.caret = 3;
    refresh_sensors_list(state, view);
    EXPECT_EQ(view.caret, 3u);
    // Without the focus only the text changes.
    view.focused = "list";
    clock->advance(5min);
    refresh_sensors_list(state, view);
    EXPECT_NE(view.details.find("10 minutes ago"), std::string::npos);
    // Here the 0 comes from setting the text; with the focus elsewhere, the caret is not put back.
    EXPECT_EQ(view.caret, 0u);
}

TEST(SensorListCaret, KeepsItsLineAndColumn) {
    struct Case {
        const char* name;
        std::string before, after;
        // Both are offsets into the whole text, in UTF-16 units, with a line break counting as
        // two.
        std::size_t caret, expected;
    };
    // The caret is split into line and column, and the column is then applied in the new text. In
    // the second case 12 is column 6 of a line starting at 6; the line now has two characters, so
    // the result is 6 + 2 = 8. In the third, column 1 of a fourth line that is gone becomes column
    // 1 of the last line, 3 + 1 = 4. In the UTF-16 case the added symbol takes two units, so the
    // line starts at 5 instead of 3 and the caret moves from 5 to 7.
    const Case cases[] = {
        {"third line, fifth character", "one\r\ntwo\r\nthree 3\r\nfour", "ONE\r\nTWO\r\nthree 33\r\nfour", 14, 14},
        {"its line got shorter: to the end of it", "a\r\nb\r\nthree 3", "a\r\nb\r\nth", 12, 8},
        {"its line is gone: the last line", "a\r\nb\r\nc\r\nd", "a\r\nbcd", 10, 4},
        {"an earlier line got longer", "a\r\nb\r\nline", "aaaa\r\nb\r\nline", 8, 11},
        {"at the start", "x\r\ny", "x", 0, 0},
        {"counted in UTF-16 units", "\xe2\x98\x80\r\nline", "\xf0\x9f\x8c\xa7\xe2\x98\x80\r\nline", 5, 7},
        {"nothing shown before", "", "a\r\nb", 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(details_caret_after(c.before, c.after, c.caret), c.expected) << c.name;
}

TEST_F(SensorListTest, JobEventsSetTheStatusAndSpeakAtOnce) {
    struct Case {
        const char* name;
        SensorEvent event;
        std::optional<std::string> plan;
        const char* status;
        std::vector<std::string> spoken;
    };
    // For a missing radio the desk's plan decides both outputs. No value gives the plain "radio
    // not found" sentence, while a text or an empty text puts the desk's reason in the status, and
    // only the text is spoken. An unplugged event with an empty sentence likewise changes the
    // status silently.
    const Case cases[] = {
        {"started", listener::Started{}, std::nullopt, "No sensors heard yet, listening on 433.92 MHz", {}},
        {"no radio at all",
         listener::NoRadio{},
         std::nullopt,
         "No sensors heard yet, radio not found",
         {"Radio not found. Plug it in, and it starts by itself."}},
        {"no radio, the job waits",
         listener::NoRadio{},
         "Every stick is busy. Wireless sensors starts when one is free.",
         "No sensors heard yet, every stick is busy",
         {"Every stick is busy. Wireless sensors starts when one is free."}},
        {"no radio, told before", listener::NoRadio{}, "", "No sensors heard yet, every stick is busy", {}},
        {"unplugged",
         listener::Unplugged{"Loft unplugged. Wireless sensors stopped until it's back.", "Loft"},
         std::nullopt,
         "No sensors heard yet, Loft unplugged",
         {"Loft unplugged. Wireless sensors stopped until it's back."}},
        {"unplugged again", listener::Unplugged{"", "Loft"}, std::nullopt, "No sensors heard yet, Loft unplugged", {}},
        {"a sentence",
         listener::Say{"Loft is back, so the wireless sensors window is on it again."},
         std::nullopt,
         "No sensors heard yet, starting",
         {"Loft is back, so the wireless sensors window is on it again."}},
    };
    for (const auto& c : cases) {
        open_window();
        // A fresh view has an empty status, so the starting text is put there for events that need
        // not write one.
        view.status = "No sensors heard yet, starting";
        // Opening a window doesn't reset the desk, so the plan is set for every case, including
        // those with none.
        desk.plan = c.plan;
        send(c.event);
        drain();
        EXPECT_EQ(view.status, c.status) << c.name;
        EXPECT_EQ(view.spoken, c.spoken) << c.name;
    }
    // Started after waiting says where the job started.
    open_window();
    desk.started_sentence = "Wireless sensors started on Loft.";
    send(listener::Started{});
    drain();
    EXPECT_EQ(view.spoken, std::vector<std::string>{"Wireless sensors started on Loft."});
    // No receiver: nothing.
    drain_sensor_events(state, nullptr, settings, view, desk);
}

TEST_F(SensorListTest, ANameThatCantBeSavedIsStillUsed) {
    // The folder "missing" is never made, so writing the names file fails. The row below still
    // shows the name, because it is kept in the state.
    state.names_file = dir / "missing" / "sensor names.txt";
    heard_now({tower(1), tower(1)});
    name_sensor(0, "Garden");
    EXPECT_EQ(view.spoken.back(), "The name couldn't be saved.");
    EXPECT_EQ(view.rows[0], "Garden: 73 degrees, 45 percent humidity, just now");
}

TEST_F(SensorListTest, TheTraySummary) {
    EXPECT_EQ(sensor_window_clock(SensorWindowState{}), 0.0);  // a window not yet opened
    EXPECT_EQ(sensors_status_line(state), SensorsSummary{});
    ASSERT_TRUE(save_sensor_names({{key_of(1), "Garden"}, {key_of(3), "Attic"}}, dir / "sensor names.txt"));
    open_window();
    SensorReading bare = tower(3, std::nullopt);
    bare.humidity.reset();
    // Three sensors count: 1 and 3 at their first hearing because they have names, and 2 at its
    // second. Sensor 4 was heard once without a name and is left out.
    heard_now({tower(1, 70.0), tower(2), tower(2), tower(4), bare});
    // Sensor 2 is in the count but not in the details, which hold the named sensors. Attic keeps
    // its place there though it sent neither value.
    const SensorsSummary expected{3, {{"Garden", 70.0, 45}, {"Attic", std::nullopt, std::nullopt}}};
    EXPECT_EQ(sensors_status_line(state), expected);
}

TEST(SensorIntervals, TheChoicesAndAStoredValue) {
    struct Case {
        std::uint32_t stored;
        std::size_t index;
    };
    // The choices are 1, 3, 5 and 10 minutes. Any other stored value here shows as index 1, three
    // minutes, whether it lies below, between or above them.
    const Case cases[] = {{1, 0}, {3, 1}, {5, 2}, {10, 3}, {0, 1}, {2, 1}, {7, 1}, {11, 1}};
    for (const auto& c : cases) EXPECT_EQ(sensor_interval_index(c.stored), c.index) << c.stored;
    EXPECT_EQ(minutes_text(sensor_log_intervals[0]), "1 minute");
    EXPECT_EQ(sensor_interval_chosen(3, 7), 10u);
    EXPECT_EQ(sensor_interval_chosen(1, 3), std::nullopt);  // the value already
    // A stored 7 shows as three minutes, but choosing that row still returns 3, because the
    // comparison is with the stored value and not with the row shown.
    EXPECT_EQ(sensor_interval_chosen(1, 7), 3u);
    // Index 4 is one past the last choice, so nothing is stored, just as with no selection.
    EXPECT_EQ(sensor_interval_chosen(4, 3), std::nullopt);
    EXPECT_EQ(sensor_interval_chosen(std::nullopt, 3), std::nullopt);
}

}  // namespace
}  // namespace bw
