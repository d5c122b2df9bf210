/*
 * Takes the program through hiding in the system tray and coming back, and checks the calls made
 * to the shell, the visibility of the windows and where the focus lands. Calls to the shell are
 * recorded in `calls` instead of needing a real tray, and add_works decides whether adding the
 * icon succeeds. Hiding has two steps, send_to_tray and then hide_to_tray, and a return between
 * them cancels the second. Some tests call these functions directly, others send the main window
 * the messages that the shell or a second copy would send. The last group checks how the icon's
 * promotion setting in the registry is read and written.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "src/base/system.h"
#include "src/base/unicode.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/hooks.h"
#include "src/shell/main/single_copy.h"
#include "tests/windows/shell/life_fixture.h"

namespace bw {
namespace {

using testing::LifeTest;
using testing::pump;
using testing::window_text;

TEST_F(LifeTest, HidingAddsTheIconAndATrayClickBringsTheWindowsBack) {
    add_works = TRUE;
    send_to_tray(*app, *tray);
    EXPECT_EQ(window_text(app->speech_label), "In the system tray.");
    send_to_tray(*app, *tray);  // F9 twice within the second: one hide
    EXPECT_TRUE(IsWindowVisible(main())) << "the windows stay until the hide notice";
    // The second call finds the program hidden already and must not add another icon, hence the
    // single NIM_ADD below.
    hide_to_tray(*app, *tray);
    hide_to_tray(*app, *tray);
    EXPECT_TRUE(app->in_tray.get());
    EXPECT_TRUE(app->tray_icon_shown.get());
    EXPECT_FALSE(IsWindowVisible(main()));
    // An assertion that stops the test, since calls[0] is read next.
    ASSERT_EQ(count(NIM_ADD), 1);
    EXPECT_EQ(calls[0].callback, 0x8051u);
    EXPECT_EQ(calls[0].flags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP));
    EXPECT_EQ(count(NIM_SETVERSION), 1);
    ASSERT_EQ(count(NIM_MODIFY), 1);
    EXPECT_EQ(calls.back().tip, L"Brindlewick's SDR, radio stopped");

    // The same state second after second: the shell is told once.
    update_tray_tip(*app, *tray);
    update_tray_tip(*app, *tray);
    // The tooltip is sent only when its text differs from the last one sent, so two more updates
    // leave the count at 1.
    EXPECT_EQ(count(NIM_MODIFY), 1);

    // The message number is the callback given when the icon was added, and lParam carries the
    // event, as when the shell reports that the icon was chosen.
    EXPECT_EQ(SendMessageW(main(), 0x8051, 0, NIN_SELECT), 0);
    pump();
    EXPECT_FALSE(app->in_tray.get());
    EXPECT_FALSE(app->tray_icon_shown.get());
    EXPECT_EQ(count(NIM_DELETE), 1);
    EXPECT_TRUE(IsWindowVisible(main()));
}

TEST_F(LifeTest, AFailedAddIsRetriedOnTheTickAndTheIconGoesBackAfterTheShellRestarts) {
    hide();  // NIM_ADD fails, as without a shell
    EXPECT_TRUE(app->in_tray.get());
    EXPECT_FALSE(app->tray_icon_shown.get());
    EXPECT_FALSE(IsWindowVisible(main())) << "hidden all the same";
    EXPECT_EQ(count(NIM_MODIFY), 0) << "no tooltip without an icon";

    // Each tick makes one attempt while the icon is missing: one add from hiding and two from
    // these ticks make 3.
    refresh_tray_icon(*app, *tray);
    refresh_tray_icon(*app, *tray);
    EXPECT_EQ(count(NIM_ADD), 3);
    add_works = TRUE;
    refresh_tray_icon(*app, *tray);
    EXPECT_TRUE(app->tray_icon_shown.get());
    EXPECT_EQ(count(NIM_ADD), 4);
    refresh_tray_icon(*app, *tray);
    EXPECT_EQ(count(NIM_ADD), 4) << "in place: not added again";
    EXPECT_EQ(count(NIM_MODIFY), 1);

    // The shell started anew: the icon and its tooltip come back.
    SendMessageW(main(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    // A new taskbar knows nothing of the old icon, so the add must happen although the program has
    // it down as shown. The tooltip is sent again too, even though its text is unchanged.
    EXPECT_EQ(count(NIM_ADD), 5);
    EXPECT_EQ(count(NIM_MODIFY), 2);
    EXPECT_EQ(calls.back().tip, L"Brindlewick's SDR, radio stopped");
}

TEST_F(LifeTest, WhileShownTheTrayMessagesDoNothing) {
    add_works = TRUE;
    EXPECT_EQ(SendMessageW(main(), 0x8051, 0, NIN_SELECT), 0);
    SendMessageW(main(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    refresh_tray_icon(*app, *tray);
    // Adding would succeed here, and a failed attempt would be recorded as well, so an empty list
    // means that the shell wasn't called at all.
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(app->in_tray.get());
}

TEST_F(LifeTest, AComeBackCancelsAPendingHideAndBringsTheTrayBack) {
    const UINT come_back = RegisterWindowMessageW(L"Brindlewicks SDR come back");
    send_to_tray(*app, *tray);
    // The reply value tells the sender that the main window took the message. An unhandled
    // registered message would give 0.
    EXPECT_EQ(SendMessageW(main(), come_back, 0, 0), come_back_reply);
    hide_to_tray(*app, *tray);
    EXPECT_FALSE(app->in_tray.get()) << "the pending hide was cancelled";
    EXPECT_TRUE(IsWindowVisible(main()));

    hide();
    ASSERT_TRUE(app->in_tray.get());
    EXPECT_EQ(SendMessageW(main(), come_back, 0, 0), come_back_reply);
    EXPECT_FALSE(app->in_tray.get());
    EXPECT_TRUE(IsWindowVisible(main()));

    // A minimised main window is restored.
    ShowWindow(main(), SW_MINIMIZE);
    EXPECT_EQ(SendMessageW(main(), come_back, 0, 0), come_back_reply);
    EXPECT_FALSE(IsIconic(main()));
    // Message 0 is never taken, even when a registration failed and left an id of 0.
    app->come_back_message.set(0);
    // RegisterWindowMessage returns 0 on failure, and 0 is also WM_NULL, which a window can
    // receive at any time. Comparing the numbers alone would take it for a come-back.
    EXPECT_FALSE(on_window_message(*app, *tray, 0, 0, 0));
}

// A decoder window in a job slot.
class FakeDecoderWindow final : public ChildWindow {
public:
    // Owned by the given window, as a real decoder window is found among the windows over the main
    // one.
    explicit FakeDecoderWindow(HWND owner) {
        gui::WindowSpec shape;
        shape.title = "Brindlewick's SDR - Planes overhead";
        shape.owner = owner;
        window_ = std::move(gui::create_window(shape).value());
    }
    HWND window() const override { return window_.handle(); }
    gui::Window window_;
};

// The handle is released from its wrapper, so nothing destroys the window automatically. The
// caller must do it, unless the owner is destroyed first and takes the window with it.
HWND owned_captioned_window(HWND owner, const char* title) {
    gui::WindowSpec shape;
    shape.title = title;
    shape.owner = owner;
    return gui::create_window(shape).value().release();
}

TEST_F(LifeTest, WindowsOfADecoderClosedWhileHiddenStayHidden) {
    auto planes = std::make_shared<FakeDecoderWindow>(main());
    app->decoder_window(DecoderWindow::Planes).fill(planes);
    // One popup for each owner: which of them returns depends on whether its owner still counts as
    // open.
    const HWND planes_popup = owned_captioned_window(planes->window(), "Plane details");
    const HWND main_popup = owned_captioned_window(main(), "A question");
    pump();
    SetForegroundWindow(planes->window());
    SetActiveWindow(planes->window());
    hide();
    for (HWND w : {main(), planes->window(), planes_popup, main_popup}) EXPECT_FALSE(IsWindowVisible(w));

    // The test's own shared pointer keeps the window alive after the slot is emptied. The checks
    // below therefore see a window that exists and stays hidden, not one that is gone.
    app->decoder_window(DecoderWindow::Planes).take();  // closed while in the tray
    restore_windows(*app, *tray);
    EXPECT_TRUE(IsWindowVisible(main()));
    EXPECT_TRUE(IsWindowVisible(main_popup)) << "owned by the main window: it comes back";
    EXPECT_FALSE(IsWindowVisible(planes->window()));
    EXPECT_FALSE(IsWindowVisible(planes_popup)) << "owned by the closed decoder window";
    DestroyWindow(planes_popup);
    DestroyWindow(main_popup);
}

TEST_F(LifeTest, TheReturnWindowComesBackInFrontWithItsFocus) {
    auto planes = std::make_shared<FakeDecoderWindow>(main());
    app->decoder_window(DecoderWindow::Planes).fill(planes);
    // A control inside the window, so that getting the focus back can be told apart from merely
    // activating the window.
    const HWND box = gui::create_edit(planes->window(), "", {100, 20, 10, 10}, false).value();
    pump();
    SetForegroundWindow(planes->window());
    SetActiveWindow(planes->window());
    // Set last, because activating a window can move the focus.
    SetFocus(box);
    hide();
    // The window to return to is noted while hiding; once everything is hidden, the system can no
    // longer tell.
    EXPECT_EQ(tray->state.return_window, planes->window());
    restore_windows(*app, *tray);
    EXPECT_TRUE(IsWindowVisible(main()));
    EXPECT_TRUE(IsWindowVisible(planes->window()));
    EXPECT_EQ(GetFocus(), box);
    EXPECT_EQ(front_window_record().front_window, window_handle(planes->window()));
    app->decoder_window(DecoderWindow::Planes).take();
}

// The windows of a situation: the main window with what is open over it, each window disabled
// while a dialog of its own is open, as the dialogs of the program leave their owners.
struct OpenWindows {
    // The values index the array in handle(), so the two must keep the same order.
    enum Which : std::uint8_t { None, Main, Planes, Dialog, Inner, OverPlanes, Closed };
    explicit OpenWindows(HWND main_window) : main(main_window) {}
    // Windows are destroyed before their owners: over_planes before planes, and inner before
    // dialog. Destroying an owner destroys what it owns, and the later call would then get a dead
    // handle.
    ~OpenWindows() {
        EnableWindow(main, TRUE);
        for (HWND w : {over_planes, inner, dialog, closed, planes})
            if (w) DestroyWindow(w);
    }
    // Opens a window the way a modal dialog does, with its owner disabled. Windows that leave the
    // main one usable are created without this function.
    HWND open(HWND owner, const char* title) {
        const HWND w = owned_captioned_window(owner, title);
        EnableWindow(owner, FALSE);
        return w;
    }
    HWND handle(Which which) const {
        // None yields a null handle, which stands for nothing remembered.
        const HWND windows[] = {nullptr, main, planes, dialog, inner, over_planes, closed};
        return windows[which];
    }
    HWND main;
    // Null unless the case opens the window, which is also how the destructor knows what to skip.
    HWND planes = nullptr, dialog = nullptr, inner = nullptr, over_planes = nullptr, closed = nullptr;
};

TEST_F(LifeTest, TheComeBackGoesToTheWindowThatHoldsTheUsersPlace) {
    using W = OpenWindows;
    // The flags say which windows to open, `last` is the window remembered as in front, and
    // `expected` is the one that should come forward.
    struct Case {
        const char* name;
        bool planes, dialog, inner, over_planes, closed;
        W::Which last, expected;
    };
    // A remembered window wins if it is visible and takes input; a disabled or hidden one gives
    // way. From Dialog, disabled by Inner, the answer is Inner, yet from the main window, still
    // enabled beside OverPlanes, it is the main window itself. With nothing remembered, an open
    // window over the main one is preferred, and a dialog comes before a job window.
    const Case cases[] = {
        {"nothing open, from the main window", false, false, false, false, false, W::Main, W::Main},
        {"nothing open, nothing remembered", false, false, false, false, false, W::None, W::Main},
        {"a dialog over the disabled main window", false, true, false, false, false, W::Main, W::Dialog},
        {"a dialog, from itself", false, true, false, false, false, W::Dialog, W::Dialog},
        {"a dialog, nothing remembered", false, true, false, false, false, W::None, W::Dialog},
        {"an inner dialog, from the main window", false, true, true, false, false, W::Main, W::Inner},
        {"an inner dialog, from its disabled parent", false, true, true, false, false, W::Dialog, W::Inner},
        {"Where you are over Planes, from Planes", true, false, false, true, false, W::Planes, W::OverPlanes},
        {"Where you are over Planes, from itself", true, false, false, true, false, W::OverPlanes, W::OverPlanes},
        {"Where you are over Planes, nothing remembered", true, false, false, true, false, W::None, W::OverPlanes},
        {"Where you are over Planes, from the main window, which takes input", true, false, false, true, false, W::Main,
         W::Main},
        {"a job window in front", true, false, false, false, false, W::Planes, W::Planes},
        {"a job window, nothing remembered: the topmost", true, false, false, false, false, W::None, W::Planes},
        {"a job window beside a dialog over the main window, from the job window", true, true, false, false, false,
         W::Planes, W::Planes},
        {"a job window beside a dialog, nothing remembered: the dialog", true, true, false, false, false, W::None,
         W::Dialog},
        {"from a closed dialog, hidden", false, false, false, false, true, W::Closed, W::Main},
        {"from a closed dialog, with a job window open", true, false, false, false, true, W::Closed, W::Planes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so its destructor clears the windows and enables the main one
        // before the next case begins.
        OpenWindows open(main());
        if (c.planes) open.planes = owned_captioned_window(main(), "Brindlewick's SDR - Planes overhead");
        if (c.dialog) open.dialog = open.open(main(), "Sound output");
        // An inner dialog needs a dialog as its owner, and over_planes needs planes, so a case
        // that sets the one flag must set the other.
        if (c.inner) open.inner = open.open(open.dialog, "Add a scan range");
        if (c.over_planes) open.over_planes = open.open(open.planes, "Where you are");
        if (c.closed) {
            // Hidden rather than destroyed: the handle is still valid, so the choice has to look
            // at visibility and not just at whether the window exists.
            open.closed = owned_captioned_window(main(), "Talkgroups");
            ShowWindow(open.closed, SW_HIDE);
        }
        pump();
        EXPECT_EQ(come_back_window(main(), open.handle(c.last)), open.handle(c.expected));
    }
}

// A dialog over the main window with its first control and the focus keeper the program's
// dialogs bind.
struct DialogOverMain {
    explicit DialogOverMain(HWND main_window) : main(main_window) {
        window = owned_captioned_window(main, "Sound output");
        box = gui::create_edit(window, "", {100, 20, 10, 10}, false).value();
        // Bound before the dialog is brought forward, so the keeper is in place for its first
        // activation.
        keeper = bind_keep_focus(window, box);
        EnableWindow(main, FALSE);
        SetForegroundWindow(window);
        SetFocus(box);
    }
    ~DialogOverMain() {
        // The keeper goes first, while the window it is bound to still exists. The main window is
        // enabled before the dialog is destroyed, because the system passes activation to an owner
        // that can take it and otherwise picks another window.
        keeper.reset();
        EnableWindow(main, TRUE);
        DestroyWindow(window);
    }
    HWND main, window, box;
    std::optional<gui::Binding> keeper;
};

TEST_F(LifeTest, ASecondCopyStartedWhileADialogIsOpenBringsTheDialogForwardWithItsFocus) {
    const UINT come_back = RegisterWindowMessageW(L"Brindlewicks SDR come back");
    DialogOverMain dialog(main());
    pump();
    // The main window was brought forward while the dialog kept it disabled.
    SetForegroundWindow(main());
    // A disabled window can still be activated from code, which leaves the user in a window that
    // takes no input.
    SetActiveWindow(main());
    ASSERT_EQ(SendMessageW(main(), come_back, 0, 0), come_back_reply);
    pump();
    EXPECT_EQ(GetActiveWindow(), dialog.window);
    EXPECT_EQ(GetFocus(), dialog.box);
    EXPECT_EQ(front_window_record().front_window, window_handle(dialog.window));

    // From a minimised main window: restored, and the dialog it owns comes forward.
    ShowWindow(main(), SW_MINIMIZE);
    pump();
    ASSERT_EQ(SendMessageW(main(), come_back, 0, 0), come_back_reply);
    pump();
    // Minimising an owner hides the windows it owns, so the dialog must become visible again as
    // well as active.
    EXPECT_FALSE(IsIconic(main()));
    EXPECT_TRUE(IsWindowVisible(dialog.window));
    EXPECT_EQ(GetActiveWindow(), dialog.window);
    EXPECT_EQ(GetFocus(), dialog.box);
}

TEST_F(LifeTest, OutOfTheTrayTheDialogComesForwardEvenWhenTheProgramWasHiddenFromTheMainWindow) {
    DialogOverMain dialog(main());
    pump();
    hide();
    ASSERT_TRUE(app->in_tray.get());
    ASSERT_FALSE(IsWindowVisible(dialog.window));
    // Hidden while another program was active: the main window stands in as the return window.
    tray->state.return_window = main();
    // With no focus saved, the box can't get the focus back from the tray state; it has to come by
    // way of the dialog.
    tray->state.return_focus = nullptr;
    restore_windows(*app, *tray);
    pump();
    EXPECT_TRUE(IsWindowVisible(main()));
    EXPECT_TRUE(IsWindowVisible(dialog.window));
    EXPECT_EQ(GetActiveWindow(), dialog.window);
    EXPECT_EQ(GetFocus(), dialog.box);
}

TEST_F(LifeTest, TheTrayMenuRows) {
    // The caller supplies the text of each preset row from its number; the other rows have fixed
    // texts.
    const auto rows = tray_menu_items([](std::uint8_t n) {
        return n == 4 ? "Quick preset 4, empty" : "Quick preset " + std::to_string(n) + ", KXYZ";
    });
    // Three rows come before the ten presets and one after them, which makes 14. A preset's number
    // is its row index less 2, so row 6 is preset 4 and row 12 is preset 10.
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[0].text, "Show Brindlewick's SDR");
    EXPECT_EQ(rows[1].text, "Start or stop the radio");
    EXPECT_EQ(rows[2].text, "Mute");
    EXPECT_EQ(rows[6].text, "Quick preset 4, empty");
    EXPECT_EQ(rows[6].number, 4);
    EXPECT_EQ(rows[12].number, 10);
    EXPECT_EQ(rows[13].text, "Exit");
}

TEST_F(LifeTest, ATrayMenuDismissedWithoutAChoiceGivesTheFocusBackToTheTray) {
    add_works = TRUE;
    hide();
    // Ends the menu as Escape would, from inside its loop.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
    // The two tens are the screen position for the menu, packed into wParam.
    EXPECT_EQ(SendMessageW(main(), 0x8051, MAKEWPARAM(10, 10), WM_CONTEXTMENU), 0);
    KillTimer(nullptr, timer);
    EXPECT_EQ(count(NIM_SETFOCUS), 1);
    EXPECT_TRUE(app->in_tray.get()) << "nothing was run";
    EXPECT_EQ(count(NIM_DELETE), 0);
}

TEST_F(LifeTest, TheTrayMenusMuteRunsWithABalloonAndShowsItsCheckMark) {
    add_works = TRUE;
    app->radio_shared->mute.store(true);
    bool echoed = false;
    int mutes = 0;
    // Stands in for the real command and samples the flag during the call, since the flag is put
    // back before the test could look. It refers to locals of this test, so it must not be called
    // after the test ends.
    tray->links.toggle_mute = [&](App& a) {
        ++mutes;
        echoed = a.balloon_echo.get();
    };
    // Static because a timer procedure must be a lambda without captures. It is reset on the next
    // line since its initialiser runs just once, even when the test is repeated in one process.
    static bool checked = false;
    checked = false;
    hide();
    // Down to the third row, Mute, and Enter, from inside the menu's loop.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
        // Stopped at its first tick, so the keys aren't posted a second time.
        KillTimer(nullptr, id);
        // The system's window class for menus. If no menu is found, the callback ends any menu
        // loop, and the test fails on its checks instead of hanging.
        const HWND menu_window = FindWindowW(L"#32768", nullptr);
        if (!menu_window) {
            EndMenu();
            return;
        }
        const HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menu_window, 0x01E1 /* MN_GETHMENU */, 0, 0));
        checked = menu && (GetMenuState(menu, 102, MF_BYCOMMAND) & MF_CHECKED) != 0;
        // Posted, not sent, so that the menu's loop reads the keys after this callback returns.
        // The first Down selects the first row, so three of them reach the third.
        for (WPARAM key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageW(menu_window, WM_KEYDOWN, key, 0);
    });
    SendMessageW(main(), 0x8051, MAKEWPARAM(10, 10), WM_CONTEXTMENU);
    // Needed if the menu never ran its loop and the timer is still going.
    KillTimer(nullptr, timer);
    EXPECT_TRUE(checked) << "the Mute row carries a check mark while muted";
    EXPECT_EQ(mutes, 1);
    EXPECT_TRUE(echoed) << "said as a balloon too";
    EXPECT_FALSE(app->balloon_echo.get()) << "put back after the command";
    EXPECT_EQ(count(NIM_SETFOCUS), 1);
}

// The shell's per-icon settings, seeded for this program under a key of the test's own.
class PromotionTest : public LifeTest {
protected:
    // Seeds an entry that names the running test program, so the code under test can find it by
    // path.
    void SetUp() override {
        LifeTest::SetUp();
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\NotifyIconSettings", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &settings, nullptr);
        ASSERT_TRUE(settings);
        // Clears what an interrupted run may have left, since an old IsPromoted value would count
        // as a choice already made.
        RegDeleteTreeW(settings, entry_name);
        RegCreateKeyExW(settings, entry_name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &entry, nullptr);
        ASSERT_TRUE(entry);
        const std::u16string path = utf8_to_utf16(path_to_utf8(running_program_path()));
        // The size is in bytes and includes the terminator: a path of 10 units is written as 22
        // bytes.
        RegSetValueExW(entry, L"ExecutablePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * 2));
    }
    // Runs even when an assertion stopped SetUp, so either key may still be null.
    void TearDown() override {
        if (entry) RegCloseKey(entry);
        if (settings) {
            RegDeleteTreeW(settings, entry_name);
            RegCloseKey(settings);
        }
        LifeTest::TearDown();
    }
    // Empty when the value is missing or of another type, which keeps "no choice yet" apart from a
    // stored 0.
    std::optional<DWORD> promoted() {
        DWORD value = 0, size = sizeof value, type = 0;
        if (RegQueryValueExW(entry, L"IsPromoted", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD)
            return std::nullopt;
        return value;
    }
    const wchar_t* entry_name = L"BrindlewicksSDRTestEntry";
    HKEY settings = nullptr;
    HKEY entry = nullptr;
};

TEST_F(PromotionTest, AnEntryWithoutAChoiceIsPromotedOnce) {
    add_works = TRUE;
    hide();
    EXPECT_EQ(promoted(), 1u);
    EXPECT_EQ(tray->state.promote_tries, 0);
    // The state on record is the one from before the value was written, and that difference is
    // what the next tick acts on.
    EXPECT_EQ(tray->state.icon_promotion.state, 0u) << "read before the write";
    // The next tick sees the change from no choice to promoted and adds the icon again.
    refresh_tray_icon(*app, *tray);
    // The icon is removed and added once more: one add from hiding and one from this tick make 2.
    EXPECT_EQ(count(NIM_DELETE), 1);
    EXPECT_EQ(count(NIM_ADD), 2);
    EXPECT_EQ(tray->state.icon_promotion, (IconPromotion{1, 1}));
}

TEST_F(PromotionTest, TheUsersChoiceIsLeftAlone) {
    // An explicit 0 is a choice, unlike a missing value, so it must be neither overwritten nor
    // followed by a second add.
    const DWORD zero = 0;
    RegSetValueExW(entry, L"IsPromoted", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
    add_works = TRUE;
    hide();
    EXPECT_EQ(promoted(), 0u);
    refresh_tray_icon(*app, *tray);
    EXPECT_EQ(count(NIM_ADD), 1);
}

TEST_F(PromotionTest, NoEntryYetIsTriedFourTimesMore) {
    // The entry stays but no longer names a program, so the search by path finds no match.
    RegDeleteValueW(entry, L"ExecutablePath");
    add_works = TRUE;
    hide();
    EXPECT_EQ(tray->state.promote_tries, 4);
    // Six ticks against four remaining tries: the count must stop at 0 and not run below it.
    for (int tick = 0; tick < 6; ++tick) refresh_tray_icon(*app, *tray);
    EXPECT_EQ(tray->state.promote_tries, 0);
    EXPECT_FALSE(promoted());
}

}  // namespace
}  // namespace bw
