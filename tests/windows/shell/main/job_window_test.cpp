/*
 * Exercises the shared pattern behind the job windows: opening into a slot, closing into a second
 * slot, keyboard handling and refilling a list. A small window type with a list and a speech label
 * stands in for a real decoder window and is built by one helper. The opening test passes builders
 * as functions and counts their calls, which shows when the opener refuses before building
 * anything. The key and list tests skip the slots and send messages straight to the controls.
 */
#include "src/shell/main/job_window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using testing::pump;
using testing::window_text;

struct TestWindow final : JobWindow {
    HWND list = nullptr;
};

// A job kind of the tests, kept in the WSPR window's slots, which no window of this test opens.
const JobWindowKind test_kind{DecoderWindow::Wspr, Job::Wspr, "The test window couldn't be opened."};

Result<std::shared_ptr<TestWindow>> build_test_window(App& app) {
    auto w = std::make_shared<TestWindow>();
    gui::WindowSpec shape;
    shape.title = "Test job window";
    shape.owner = app.main_window.handle();
    auto made = gui::create_window(shape);
    if (!made) return failure(made.error());
    // The window is moved into the record before any control is made, because the controls take
    // their parent from w->window().
    w->window_ = std::move(*made);
    w->list = gui::create_list_box(w->window(), "rows", {200, 100, 0, 0}).value();
    w->speech_label = gui::create_label(w->window(), "", {200, 20, 0, 110}).value();
    return w;
}

class JobWindowPattern : public testing::ShellTest {};

TEST_F(JobWindowPattern, OpeningBringsAnOpenOneForwardWaitsForDialogsAndSaysAFailedBuild) {
    // Both builders share this count: 1 after the failed build, 2 after the good one. It has to
    // stay at 2 through the later calls that are refused.
    int builds = 0;
    const std::function<Result<std::shared_ptr<TestWindow>>()> failing = [&]() -> Result<std::shared_ptr<TestWindow>> {
        ++builds;
        return failure("no");
    };
    EXPECT_EQ(open_job_window<TestWindow>(*app, test_kind, failing), nullptr);
    pump();
    EXPECT_EQ(window_text(app->speech_label), "The test window couldn't be opened.");
    // A failed build leaves the slot empty, so the next attempt isn't taken for a window that is
    // already open.
    EXPECT_FALSE(app->decoder_window(DecoderWindow::Wspr).filled());

    const std::function<Result<std::shared_ptr<TestWindow>>()> build = [&] {
        ++builds;
        return build_test_window(*app);
    };
    const auto w = open_job_window<TestWindow>(*app, test_kind, build);
    ASSERT_TRUE(w);
    EXPECT_EQ(app->decoder_window(DecoderWindow::Wspr).get(), w);
    // Null here means that no new window was made. The first one stays in its slot and the builder
    // isn't called.
    EXPECT_EQ(open_job_window<TestWindow>(*app, test_kind, build), nullptr);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(active_jobs(RunningJobs{.wspr = true}), std::vector<Job>{Job::Wspr});

    // Closing: the window's own stops, the joiner, hidden and parked, back to the radio.
    bool own_stopped = false;
    // Read before closing, so that the check below measures only what this close adds.
    const std::uint32_t stopping = app->job_pause.borrow()->stopping_jobs;
    // A waiting entry for this job is planted so that closing has something to clear from the
    // list.
    app->waiting_lists.borrow_mut()->any_stick.push_back(Job::Wspr);
    close_job_window<TestWindow>(
        *app, test_kind, [&](TestWindow&) { own_stopped = true; },
        [](TestWindow&) -> std::optional<Receiver<JobJoined>> { return std::nullopt; });
    // The joiner is counted until its notice is handled.
    EXPECT_EQ(app->job_pause.borrow()->stopping_jobs, stopping + 1);
    pump();
    EXPECT_TRUE(own_stopped);
    EXPECT_FALSE(app->decoder_window(DecoderWindow::Wspr).filled());
    // The same record moves to the closed slot, hidden, so its window can still be looked at here.
    EXPECT_EQ(app->closed_decoder_window(DecoderWindow::Wspr).get(), w);
    EXPECT_FALSE(IsWindowVisible(w->window()));
    EXPECT_TRUE(app->waiting_lists.borrow()->any_stick.empty());
    EXPECT_EQ(window_text(app->speech_label), "Back to the radio");
    // Closing again does nothing.
    close_job_window<TestWindow>(*app, test_kind, {}, {});

    // A dialog window open: nothing happens.
    app->name_window.fill(app->closed_decoder_window(DecoderWindow::Wspr).get());
    // The name window's slot only borrows the parked record. That it is filled at all is enough to
    // make the opener return without building.
    EXPECT_EQ(open_job_window<TestWindow>(*app, test_kind, build), nullptr);
    EXPECT_EQ(builds, 2);
    app->name_window.take();
}

TEST_F(JobWindowPattern, TheControlsKeysLettersAndCharacters) {
    const auto w = build_test_window(*app).value();
    const HWND edit = gui::create_edit(w->window(), "12", {60, 20, 0, 140}, false).value();
    const HWND details = gui::create_multiline_view(w->window(), "", {60, 40, 0, 170}).value();
    int closes = 0, manuals = 0;
    std::vector<WPARAM> keys_seen;
    auto keys = std::make_shared<JobKeys>();
    keys->controls = {
        {w->list, 'p', ControlRole::List}, {edit, 'w', ControlRole::Edit}, {details, 'd', ControlRole::TextBox}};
    keys->close = [&] { ++closes; };
    keys->manual = [&] { ++manuals; };
    // Returning true marks the key as dealt with. The recorded keys show which ones get this far:
    // Escape and F1 have handlers of their own and don't arrive here.
    keys->key_down = [&](HWND, WPARAM key, bool, bool) {
        keys_seen.push_back(key);
        return key == VK_RETURN;
    };
    keys->alt_key = [](char letter) { return letter == 'Y'; };
    bind_job_keys(*w, keys, w->list);
    ShowWindow(w->window(), SW_SHOW);

    // Windows passes the message in question with WM_GETDLGCODE, or null for a general query. The
    // list claims all keys when it is asked about Enter, but not when it is asked in general.
    MSG enter{w->list, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    const auto code = [&](HWND control, const MSG* asked) {
        return SendMessageW(control, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(asked));
    };
    EXPECT_EQ(code(w->list, &enter) & (DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS),
              DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS);
    EXPECT_EQ(code(w->list, nullptr) & DLGC_WANTALLKEYS, 0);
    // DLGC_HASSETSEL is the edit control's own answer, which must survive the added key handling.
    EXPECT_NE(code(edit, &enter) & DLGC_HASSETSEL, 0);

    EXPECT_EQ(SendMessageW(w->list, WM_KEYDOWN, VK_RETURN, 0), 0);
    // Three ways to close, each counted once: Escape as a key in the list, Escape as a character
    // in the edit box, and the cancel command sent to the window.
    SendMessageW(w->list, WM_KEYDOWN, VK_ESCAPE, 0);
    SendMessageW(edit, WM_CHAR, 0x1B, 0);
    SendMessageW(w->window(), WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(closes, 3);
    SendMessageW(details, WM_KEYDOWN, VK_F1, 0);
    EXPECT_EQ(manuals, 1);
    EXPECT_EQ(keys_seen, std::vector<WPARAM>{VK_RETURN});

    // The letters were registered in lower case, and 'W' is sent in upper case here, so case must
    // not matter.
    SendMessageW(w->list, WM_SYSKEYDOWN, 'W', 0);
    EXPECT_EQ(GetFocus(), edit);
    SendMessageW(edit, WM_SYSKEYDOWN, 'd', 0);
    EXPECT_EQ(GetFocus(), details);
    EXPECT_EQ(SendMessageW(details, WM_SYSKEYDOWN, 'Y', 0), 0);  // the window's own Alt key
    EXPECT_EQ(GetFocus(), details);

    // Control characters: swallowed in the list, Backspace edits the box.
    EXPECT_EQ(SendMessageW(w->list, WM_CHAR, 0x01, 0), 0);
    // The caret goes after "12", so Backspace removes the 2 and leaves "1".
    SendMessageW(edit, EM_SETSEL, 2, 2);
    SendMessageW(edit, WM_CHAR, 0x08, 0);
    EXPECT_EQ(window_text(edit), "1");
}

TEST_F(JobWindowPattern, TheListIsRewrittenOnlyWhenItsRowsChangedAndKeepsItsItem) {
    const auto w = build_test_window(*app).value();
    refill_list(w->list, {"a", "b"}, std::nullopt);
    EXPECT_EQ(list_rows(w->list), (std::vector<std::string>{"a", "b"}));
    // No row was asked for, so the first one is selected.
    EXPECT_EQ(list_selected_row(w->list), std::size_t{0});
    select_list_row(w->list, 1);
    // Unchanged rows stay untouched: an item data mark survives.
    SendMessageW(w->list, LB_SETITEMDATA, 0, 77);
    // Refilling the list would lose the 77 stored with row 0, so finding it afterwards proves that
    // equal rows were left alone.
    refill_list(w->list, {"a", "b"}, 1);
    EXPECT_EQ(SendMessageW(w->list, LB_GETITEMDATA, 0, 0), 77);
    EXPECT_EQ(list_selected_row(w->list), std::size_t{1});
    // The index counts in the new rows. "b" was row 1 and is row 2 once "c" stands in front, so
    // the same item stays selected.
    refill_list(w->list, {"c", "a", "b"}, 2);
    EXPECT_EQ(list_selected_row(w->list), std::size_t{2});
    refill_list(w->list, {}, std::nullopt);
    EXPECT_TRUE(list_rows(w->list).empty());
    // An empty list has no selected row, which is reported as nullopt and not as row 0.
    EXPECT_EQ(list_selected_row(w->list), std::nullopt);
}

}  // namespace
}  // namespace bw
