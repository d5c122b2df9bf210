/*
 * Tests the gui toolkit on real windows, by sending them messages and reading back their state. A
 * fixture gives each test a top-level window, and controls, menus and handlers are created on it.
 * Most input is sent synchronously, so results can be checked as soon as the call returns; pump()
 * is called where work may still be queued. The modal box tests can't act from the test body while
 * a box blocks it, so timer callbacks act from inside the box's own message loop and leave their
 * findings in globals for the test to check afterwards.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/win32/gui/gui.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/speak.h"
#include "src/shell/main/announce.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using testing::pump;
using testing::window_text;

// Starts the toolkit and makes a fresh window for each test. The window is a member, so it is
// destroyed only after the test body's locals, such as bindings and menus, have gone. A failed
// start() ends SetUp with a fatal failure, and the body doesn't run.
class Toolkit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gui::start());
        gui::WindowSpec shape;
        shape.title = "Toolkit";
        window = std::move(gui::create_window(shape).value());
    }
    HWND w() const { return window.handle(); }
    gui::Window window;
};

TEST_F(Toolkit, ControlsReadBackWhatTheyHold) {
    // The last argument decides whether a button starts a group: a and b form one group, and other
    // starts the next. Nothing is checked at first, which is why the first query gives
    // std::nullopt.
    const HWND a = gui::create_radio_button(w(), "&Automatic", {100, 20, 10, 10}, true).value();
    const HWND b = gui::create_radio_button(w(), "&Ask", {100, 20, 10, 30}, false).value();
    const HWND other = gui::create_radio_button(w(), "&Other group", {100, 20, 10, 50}, true).value();
    EXPECT_EQ(gui::checked_in_group(a), std::nullopt);
    gui::set_checked(b, true);
    gui::set_checked(other, true);
    EXPECT_EQ(gui::checked_in_group(a), b) << "the group ends where the next WS_GROUP starts";
    EXPECT_TRUE(GetWindowLongW(a, GWL_STYLE) & WS_GROUP);

    const HWND check = gui::create_check_box(w(), "&Don't ask again", {150, 20, 10, 80}).value();
    EXPECT_FALSE(gui::is_checked(check));
    // BM_CLICK takes the path of a user's click, so this also shows that the box changes its own
    // check without a handler's help.
    SendMessageW(check, BM_CLICK, 0, 0);
    EXPECT_TRUE(gui::is_checked(check));

    const HWND list = gui::create_list_box(w(), "Alerts heard", {150, 60, 10, 110}).value();
    EXPECT_EQ(window_text(list), "Alerts heard");
    gui::list_add(list, "caf\u00E9");
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
    // Adding an item doesn't select it; -1 stands for no selection.
    EXPECT_EQ(gui::list_selection(list), -1);

    const HWND view = gui::create_multiline_view(w(), "one\r\ntwo", {150, 60, 10, 180}).value();
    EXPECT_TRUE(GetWindowLongW(view, GWL_STYLE) & ES_READONLY);
    EXPECT_EQ(gui::get_text(view), "one\r\ntwo");

    const HWND edit = gui::create_edit(w(), "\U0001F4FB 162.55", {150, 24, 10, 250}, false).value();
    gui::select_all(edit);
    // Both start at values other than the expected ones, so an EM_GETSEL that wrote nothing would
    // fail the checks.
    DWORD from = 9, to = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    // The radio emoji is a surrogate pair, so 2 units, plus 1 for the space and 6 for "162.55"
    // make 9. In UTF-8 the same text has 11 bytes.
    EXPECT_EQ(to, 9u) << "UTF-16 units";
    EXPECT_EQ(gui::get_text(edit), "\U0001F4FB 162.55");
}

TEST_F(Toolkit, MenuItemsAreCheckedRenamedRemovedAndInsertedByCommand) {
    auto bar = gui::create_menu_bar(w()).value();
    auto menu = gui::add_submenu(bar.handle(), "&Radio").value();
    const auto first = gui::append_item(menu.handle(), "&Start or stop\tCtrl+Space").value();
    const auto middle = gui::append_item(menu.handle(), "Radios: &which does what...\tCtrl+Shift+O").value();
    const auto last = gui::append_item(menu.handle(), "&Record\tCtrl+R").value();
    EXPECT_NE(first.id, middle.id);
    gui::check_item(last, true);
    EXPECT_TRUE(gui::item_checked(last));
    gui::check_item(last, false);
    EXPECT_FALSE(gui::item_checked(last));
    gui::set_item_text(first, "Quick preset 1: WNYC 93.9\tCtrl+1");
    EXPECT_EQ(gui::item_text(first), "Quick preset 1: WNYC 93.9\tCtrl+1");
    ASSERT_TRUE(gui::remove_item(middle));
    EXPECT_EQ(GetMenuItemCount(menu.handle()), 2);
    // The removed item's id is used again, so commands that know the item by its id still fit.
    // Inserted before last, it returns to position 1, counted from 0.
    ASSERT_TRUE(gui::insert_item_before(middle, last, "Ra&dios...\tCtrl+Shift+O"));
    EXPECT_EQ(GetMenuItemID(menu.handle(), 1), middle.id);
    EXPECT_EQ(gui::item_text(middle), "Ra&dios...\tCtrl+Shift+O");
}

TEST_F(Toolkit, EventsArriveAtTheOneHandlerAndACloseRequestLeavesTheWindow) {
    std::vector<gui::Event> seen;
    // The handler writes to seen by reference. The binding is declared after the vector and so
    // goes before it.
    auto binding = gui::bind_events(w(), [&](const gui::Event& e) { seen.push_back(e); }).value();
    const HWND button = gui::create_button(w(), "OK", {80, 24, 10, 10}, true).value();
    auto bar = gui::create_menu_bar(w()).value();
    auto menu = gui::add_submenu(bar.handle(), "&Help").value();
    const auto about = gui::append_item(menu.handle(), "&About").value();

    SendMessageW(w(), WM_CLOSE, 0, 0);
    SendMessageW(button, BM_CLICK, 0, 0);
    // A menu choice arrives as WM_COMMAND with the item's id in the low word, and zero in both the
    // high word and the last parameter.
    SendMessageW(w(), WM_COMMAND, about.id, 0);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, gui::EventKind::Close);
    // The default handling of WM_CLOSE destroys the window; here it only becomes an event, and the
    // owner decides.
    EXPECT_TRUE(IsWindow(w()));
    EXPECT_EQ(seen[1].kind, gui::EventKind::Click);
    EXPECT_EQ(seen[1].control, button);
    EXPECT_EQ(seen[2].kind, gui::EventKind::Menu);
    EXPECT_EQ(seen[2].id, about.id);

    binding.unbind();
    SendMessageW(w(), WM_CLOSE, 0, 0);
    EXPECT_EQ(seen.size(), 3u) << "nothing arrives after unbinding";
}

TEST_F(Toolkit, EnterWhereNoControlTakesItIsTheOkEventAndOnAPushButtonItPressesIt) {
    std::vector<gui::Event> seen;
    auto binding = gui::bind_events(w(), [&](const gui::Event& e) { seen.push_back(e); }).value();
    const HWND check = gui::create_check_box(w(), "&Speak", {100, 20, 10, 10}).value();
    const HWND choice = gui::create_radio_button(w(), "&Default card", {100, 20, 10, 40}, true).value();
    const HWND combo = gui::create_combo_box(w(), "Card", {100, 100, 10, 70}).value();
    const HWND cancel = gui::create_button(w(), "Cancel", {80, 24, 10, 110}, false).value();
    // Gives the control an Enter key press as a message loop would: the dialog handling gets it
    // first, and it is dispatched only if not taken there. The vector is cleared before the focus
    // moves, so an event caused by the focus change would be counted as well. The pump then
    // delivers whatever was posted.
    const auto enter_on = [&](HWND control) {
        seen.clear();
        SetFocus(control);
        MSG msg{control, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
        if (!IsDialogMessageW(w(), &msg)) DispatchMessageW(&msg);
        pump();
    };
    struct Case {
        const char* name;
        HWND control;
    };
    for (const Case& c :
         {Case{"a check box", check}, Case{"a radio button", choice}, Case{"a drop-down list", combo}}) {
        SCOPED_TRACE(c.name);
        enter_on(c.control);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].kind, gui::EventKind::Ok);
        EXPECT_EQ(seen[0].window, w());
    }
    enter_on(cancel);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, gui::EventKind::Click) << "Enter on a button is that button, never OK";
    EXPECT_EQ(seen[0].control, cancel);

    // A raw handler that takes the OK command keeps it from the event handler.
    auto takes_ok = gui::bind_raw(w(), 0x10005, [](HWND, UINT msg, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
                        if (msg == WM_COMMAND && LOWORD(wp) == IDOK) return 0;
                        return std::nullopt;
                    }).value();
    enter_on(check);
    EXPECT_TRUE(seen.empty());
}

TEST_F(Toolkit, RawHandlersRunByIdAndMayUnbindThemselvesWhileTheyRun) {
    const HWND edit = gui::create_edit(w(), "", {100, 24, 10, 10}, false).value();
    int calls = 0;
    // Declared ahead of the binding so that the handler can capture it and drop it from within.
    std::optional<gui::Binding> self;
    self = std::move(gui::bind_raw(edit, 0x10001, [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
                         if (msg != WM_KEYDOWN) return std::nullopt;
                         ++calls;
                         // After this the handler still has to return its 0 normally. The second
                         // key press below no longer reaches it, so calls stays at 1.
                         self.reset();  // the handler's own binding goes while it runs
                         return 0;
                     }).value());
    SendMessageW(edit, WM_KEYDOWN, 'A', 0);
    SendMessageW(edit, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(calls, 1);

    // A handler that takes the message keeps it from the control.
    auto swallow = gui::bind_raw(edit, 0x10002, [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
                       // TRUE tells the sender that the text was set, though the edit control
                       // never sees the message and stays empty.
                       if (msg == WM_SETTEXT) return TRUE;
                       return std::nullopt;
                   }).value();
    gui::set_text(edit, "changed");
    EXPECT_EQ(gui::get_text(edit), "");
    swallow.unbind();
    gui::set_text(edit, "changed");
    EXPECT_EQ(gui::get_text(edit), "changed");
}

TEST_F(Toolkit, AWindowDroppedInsideItsOwnHandlerIsDestroyedOnlyAfterIt) {
    gui::WindowSpec shape;
    shape.title = "Dialog";
    auto dialog = std::make_optional(std::move(gui::create_window(shape).value()));
    const HWND h = dialog->handle();
    const HWND button = gui::create_button(h, "Close", {80, 24, 10, 10}, false).value();
    bool alive_inside = false;
    auto binding = gui::bind_events(h, [&](const gui::Event&) {
                       // Dropping the owner here must not destroy the window yet: the button is
                       // still in the middle of handling its click, and the handler has yet to
                       // return. Both handles are tested right after the drop, and the window has
                       // to be gone once the messages are pumped.
                       dialog.reset();
                       alive_inside = IsWindow(h) && IsWindow(button);
                   }).value();
    SendMessageW(button, BM_CLICK, 0, 0);
    EXPECT_TRUE(alive_inside);
    pump();
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(Toolkit, WindowToActivateFollowsVisibilityEnablingAndOwnedWindows) {
    gui::WindowSpec shape;
    shape.title = "Planes overhead";
    shape.owner = w();
    auto job = gui::create_window(shape).value();
    EXPECT_EQ(window_to_activate(job.handle(), w()), job.handle());
    gui::show(job.handle(), SW_HIDE);
    EXPECT_EQ(window_to_activate(job.handle(), w()), nullptr);
    // Shows the window without activating it, so only its visibility is restored before it is
    // disabled.
    gui::show(job.handle(), SW_SHOWNA);
    gui::enable(job.handle(), false);
    EXPECT_EQ(window_to_activate(job.handle(), w()), nullptr) << "disabled with nothing of its own open";
    shape.title = "A question of the planes window";
    shape.owner = job.handle();
    auto box = gui::create_window(shape).value();
    // The job window is still disabled, as an owner is while its box is open, so the answer moves
    // on to the enabled window it owns.
    EXPECT_EQ(window_to_activate(job.handle(), w()), box.handle());
    gui::enable(w(), false);
    // The job window belongs to this one but is itself disabled, and the enabled box one level
    // further down doesn't count as an answer either.
    EXPECT_EQ(window_to_activate(w(), w()), nullptr) << "the main window itself, disabled";
    gui::enable(w(), true);
}

// Inside the task dialog's loop: ticks its check box and answers Yes.
HWND task_owner = nullptr;
// Set when the callback finds the dialog, so that it is answered once. The test resets it before
// starting the timer.
bool task_seen = false;

// Called for each descendant of the dialog. The label is compared with its ampersand, as window
// text keeps it. It returns TRUE even after a match, so the enumeration runs to its end.
BOOL CALLBACK click_verification(HWND h, LPARAM) {
    wchar_t text[64]{};
    GetWindowTextW(h, text, 64);
    if (wcscmp(text, L"&Don't ask again") == 0) {
        // As a click does it: the box gets its check, the dialog hears of it.
        SendMessageW(h, BM_SETCHECK, BST_CHECKED, 0);
        SendMessageW(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), BN_CLICKED), reinterpret_cast<LPARAM>(h));
    }
    return TRUE;
}

// Stores the first match through out and stops the enumeration. Without a match the caller's
// handle stays null.
BOOL CALLBACK find_task_dialog(HWND h, LPARAM out) {
    wchar_t title[64]{};
    GetWindowTextW(h, title, 64);
    if (wcscmp(title, L"Brindlewick's SDR") == 0 && IsWindowVisible(h) && h != task_owner) {
        *reinterpret_cast<HWND*>(out) = h;
        return FALSE;
    }
    return TRUE;
}

// The timer has no window, so its ticks are dispatched by whichever message loop this thread is
// running, including the task dialog's own. Ticks that come before the dialog is visible do
// nothing and leave the timer going.
void CALLBACK answer_task_dialog(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), find_task_dialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog || task_seen) return;
    task_seen = true;
    KillTimer(nullptr, id);
    EnumChildWindows(dialog, click_verification, 0);
    // Posted, not sent, so this callback returns before the dialog handles the answer. The check
    // box has to be ticked first, since Yes ends the dialog.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
}

TEST_F(Toolkit, TheTaskDialogAnswersItsButtonAndItsCheckBox) {
    task_owner = w();
    task_seen = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, answer_task_dialog);
    const auto answer = gui::task_dialog(w(), "Brindlewick's SDR", "Your radio stick needs its driver. Install it now?",
                                         "Yes: Windows asks your permission once, then the driver goes in.",
                                         "&Don't ask again");
    // Needed when no dialog appeared and the callback never stopped the timer. If it did, this
    // call merely returns FALSE.
    KillTimer(nullptr, timer);
    if (!answer) GTEST_SKIP() << answer.error();
    EXPECT_TRUE(task_seen);
    EXPECT_EQ(answer->button, IDYES);
    EXPECT_TRUE(answer->verified);
}

// What the boxes of the close test saw, step by step: the outer box shows a task dialog from
// inside its loop, and the close comes from inside the task dialog's loop.
struct NestedBoxes {
    // 0 waits for the outer box, 1 means the inner dialog is being shown, 2 that the close was
    // requested, and 3 that the first tick has come back out of both its calls.
    int step = 0;
    int open_at_close = 0;
    std::optional<gui::TaskDialogAnswer> inner;
    // Starts at -1 because 0 is the expected result, so a box that was never asked can't pass.
    // open_at_after does the same.
    int late = -1;
    int after_runs = 0;
    int open_at_after = -1;
    bool after_before_late = false;
};
// A timer callback has no parameter for the test's own data, so the record is global.
NestedBoxes nested;

// A shown standard dialog of this thread with that title, or none.
HWND shown_dialog(const wchar_t* title) {
    // Carries the title in and the found window out through the callback's single LPARAM.
    struct Search {
        const wchar_t* title;
        HWND found;
    } search{title, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            wchar_t name[16]{}, text[64]{};
            GetClassNameW(h, name, 16);
            GetWindowTextW(h, text, 64);
            // #32770 is the window class of standard dialogs. All three conditions must hold, so a
            // dialog that exists but isn't visible yet is passed over until a later tick.
            if (wcscmp(name, L"#32770") != 0 || wcscmp(text, s->title) != 0 || !IsWindowVisible(h)) return TRUE;
            s->found = h;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Runs nested inside itself. The first tick that sees the outer box blocks in task_dialog, whose
// loop dispatches further ticks. One of those finds the inner dialog and asks for the close. Then
// the first call resumes, asks the late question and finishes, and only after that can the outer
// box return.
void CALLBACK nest_and_close(HWND, UINT, UINT_PTR, DWORD) {
    if (nested.step == 0 && shown_dialog(L"Outer")) {
        // Set before the blocking call; otherwise the next tick would still see step 0 and open
        // another inner dialog.
        nested.step = 1;
        const auto inner = gui::task_dialog(task_owner, "Inner", "Inner question?", "", "&Don't ask again");
        if (inner) nested.inner = *inner;
        // Still inside the outer box's loop: a box asked now doesn't show.
        nested.late = gui::message_box(task_owner, "Late question?", "Late", MB_YESNO);
        nested.after_before_late = nested.after_runs > 0;
        nested.step = 3;
    } else if (nested.step == 1) {
        const HWND inner = shown_dialog(L"Inner");
        if (!inner) return;
        nested.step = 2;
        // Ticked on purpose, so that verified coming back false shows the close discards it.
        EnumChildWindows(inner, click_verification, 0);
        nested.open_at_close = gui::open_modal_boxes();
        // Two boxes are open here, so the function has to wait. The count it takes when it runs
        // should be 0.
        gui::close_modal_boxes([] {
            ++nested.after_runs;
            nested.open_at_after = gui::open_modal_boxes();
        });
    }
}

TEST_F(Toolkit, ClosingTheModalBoxesEndsTheNestedOnesUnansweredAndRunsWhatWaitsAfterTheLast) {
    int at_once = 0;
    gui::close_modal_boxes([&] { ++at_once; });
    EXPECT_EQ(at_once, 1) << "with none open it runs at once";

    task_owner = w();
    // Clears the record, so a repeated run in the same process starts again at step 0.
    nested = {};
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, nest_and_close);
    const int outer = gui::message_box(w(), "Outer question?", "Outer", MB_YESNO | MB_DEFBUTTON2);
    KillTimer(nullptr, timer);
    if (!nested.inner) GTEST_SKIP() << "no task dialog here";
    EXPECT_EQ(nested.step, 3);
    EXPECT_EQ(nested.open_at_close, 2);
    EXPECT_EQ(nested.inner->button, 0);
    EXPECT_FALSE(nested.inner->verified) << "its ticked check box is dropped too";
    EXPECT_EQ(nested.late, 0);
    EXPECT_FALSE(nested.after_before_late) << "the outer box was still open";
    EXPECT_EQ(outer, 0);
    // No messages are pumped between message_box returning and this check, so the waiting function
    // must have run by the time the outer box returned.
    EXPECT_EQ(nested.after_runs, 1);
    EXPECT_EQ(nested.open_at_after, 0);
    EXPECT_EQ(gui::open_modal_boxes(), 0);

    // Once they have all returned, boxes show and answer again.
    testing::AnswerBoxes answers({IDYES});
    // A closing state that outlasted the boxes would make this return 0, as the late question did.
    EXPECT_EQ(gui::message_box(w(), "Next question?", "Next", MB_YESNO), IDYES);
    EXPECT_EQ(answers.seen().size(), 1u);
}

// The in-context hook DLL of the test driver logs every sentence, in order.
TEST_F(Toolkit, TheSpeechHookLogsEverySentenceInOrder) {
    wchar_t here[MAX_PATH]{};
    GetModuleFileNameW(nullptr, here, MAX_PATH);
    std::wstring folder = here;
    // Keeps the trailing separator, so file names can be appended directly.
    folder = folder.substr(0, folder.find_last_of(L"\\/") + 1);
    const HMODULE dll = LoadLibraryW((folder + L"bw_speech_hook.dll").c_str());
    if (!dll) GTEST_SKIP() << "the hook DLL isn't built";
    const auto proc = reinterpret_cast<WINEVENTPROC>(reinterpret_cast<void*>(GetProcAddress(dll, "speech_event")));
    ASSERT_NE(proc, nullptr);
    const std::wstring log = folder + L"speech-hook-test.log";
    // With no earlier log in place, the text compared at the end comes from this run alone.
    DeleteFileW(log.c_str());
    SetEnvironmentVariableW(L"BW_SPEECH_LOG", log.c_str());
    // The lowest and highest event are equal, so just this one event is hooked, in all threads of
    // this process. In-context delivery calls the procedure at once in the thread raising the
    // event, which is why it must live in a DLL.
    const HWINEVENTHOOK hook = SetWinEventHook(0x8019, 0x8019, dll, proc, GetCurrentProcessId(), 0, WINEVENT_INCONTEXT);
    ASSERT_NE(hook, nullptr);
    install_windows_speech();
    const HWND label = gui::create_label(w(), "", {200, 24, 10, 10}).value();
    speak(label, "Scanning up");
    speak(label, "Stopped on 162.55, caf\u00E9");
    // Pumped while the hook is still set, so speech that goes through the message queue is logged
    // too.
    pump();
    UnhookWinEvent(hook);
    SetEnvironmentVariableW(L"BW_SPEECH_LOG", nullptr);
    // Binary mode keeps each \r\n as written; text mode would turn it into \n and the comparison
    // would fail.
    std::ifstream in(log.c_str(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "Scanning up\r\nStopped on 162.55, caf\u00E9\r\n");
    // The file can't be deleted while this stream still holds it open.
    in.close();
    DeleteFileW(log.c_str());
}

}  // namespace
}  // namespace bw
