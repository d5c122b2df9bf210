/*
 * Drives the presets list, the quick preset menu items and presets.txt through a start of the real
 * main window. Each fixture chooses what the file holds before start-up: nothing, banks, the old
 * format, or a file locked by another program. The tests then compare memory, window and file,
 * because a refused or postponed save must leave them different on purpose. The 2-second tick is
 * delivered by hand where a later read is expected.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "src/presets/banks_ui.h"
#include "src/shell/main/life.h"
#include "src/shell/main/main_window.h"
#include "tests/windows/presets/presets_fixture.h"

namespace bw {
namespace {

using testing::PresetsShellTest;
using testing::presets_header_line;
using testing::pump;

// Fields are separated by tabs. A bank row carries its slot count, flags and name. A slot row
// belongs to the bank row above it and carries slot number, frequency, band, mode and name.
const std::string banks_file = std::string(presets_header_line) +
                               "bank\t-\t10\t-\tQuick presets\r\n"
                               "slot\t-\t2\t118.3\tair\tam\tTower\r\n"
                               "bank\t-\t3\tl\tPolice\r\n"
                               "slot\t-\t1\t460.125\tpsuhf\tnfm\tDispatch\r\n";

class PresetsFirstRun : public PresetsShellTest {};

TEST_F(PresetsFirstRun, SavesTheEmptyStoreAndFillsTheListAndTheQuickPresetItems) {
    EXPECT_EQ(presets_file(), std::string(presets_header_line) + "bank\t-\t10\t-\tQuick presets\r\n");
    EXPECT_EQ(rows(), std::vector<std::string>{"Bank 1, Quick presets, 0 of 10 used"});
    EXPECT_EQ(selected_row(), 0);
    EXPECT_EQ(quick_item(1), "Quick preset &1: empty\tCtrl+1");
    EXPECT_EQ(quick_item(10), "Quick preset 1&0: empty\tCtrl+0");
    EXPECT_FALSE(app->presets_unreadable.get());

    // A main window nobody has filled yet shows the items with their numbers only.
    App fresh;
    ASSERT_TRUE(build_main_window(fresh));
    EXPECT_EQ(gui::item_text(fresh.items.quick_preset_items[2]), "Quick preset 3");
}

class PresetsReadAtStart : public PresetsShellTest {
protected:
    // Set in the constructor because the test framework runs it before SetUp.
    PresetsReadAtStart() { presets_at_start = banks_file; }
};

TEST_F(PresetsReadAtStart, TheStoreReplacesTheDefaultOneAndTheFileStaysAsItWas) {
    EXPECT_EQ(rows(), (std::vector<std::string>{"Bank 1, Quick presets, 1 of 10 used", "Bank 2, Police, 1 of 3 used"}));
    EXPECT_EQ(quick_item(2), "Quick preset &2: Tower 118.3\tCtrl+2");
    EXPECT_EQ(presets_file(), banks_file) << "nothing was saved";
    EXPECT_EQ(app->presets.borrow()->current_bank(), 1u);
}

TEST_F(PresetsReadAtStart, TheRefillShowsTheSlotsOfTheOpenBankUntilTheBankIsGone) {
    // Bank indexes count from 0, so this opens Police. Row 12 is past its three slots, and the
    // selection lands on the last one, row 2.
    app->presets_view.set(SlotRows{1});
    refresh_presets_list(*app, 12);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Slot 1, Dispatch 460.125", "Slot 2, empty", "Slot 3, empty"}));
    EXPECT_EQ(selected_row(), 2);
    refresh_presets_list_keep_selection(*app);
    EXPECT_EQ(selected_row(), 2);
    // The view still points at bank index 1, which no longer exists. The refill must notice that
    // and go back to the bank rows.
    app->presets.borrow_mut()->banks.pop_back();
    refresh_presets_list_keep_selection(*app);
    EXPECT_EQ(app->presets_view.get(), PresetsView(BankRows{}));
    EXPECT_EQ(rows(), std::vector<std::string>{"Bank 1, Quick presets, 1 of 10 used"});
    EXPECT_EQ(selected_row(), 0);
}

class PresetsOldFileAtStart : public PresetsShellTest {
protected:
    // The member below is initialized before this body runs, so the assignment copies the complete
    // text.
    PresetsOldFileAtStart() { presets_at_start = old_file; }
    // An old line holds name, frequency, band and mode, with an optional quick preset number. WXYZ
    // therefore goes to quick preset 3, and Tower, which has none, to the new bank My presets.
    const std::string old_file = "WXYZ\t100.7\tfm\twfm\t3\r\nTower\t118.3\tair\tam\r\n";
};

TEST_F(PresetsOldFileAtStart, IsSetAsideAndTheBanksWrittenAtOnce) {
    EXPECT_EQ(read_file_bytes(program_folder() / "presets before banks.txt").value_or(""), old_file);
    EXPECT_EQ(presets_file(), std::string(presets_header_line) +
                                  "bank\t-\t10\t-\tQuick presets\r\n"
                                  "slot\t-\t3\t100.7\tfm\twfm\tWXYZ\r\n"
                                  "bank\t-\t1\t-\tMy presets\r\n"
                                  "slot\t-\t1\t118.3\tair\tam\tTower\r\n");
    EXPECT_FALSE(app->old_presets_pending.get());
    EXPECT_EQ(rows(), (std::vector<std::string>{"Bank 1, Quick presets, 1 of 10 used", "Bank 2, My presets, 1 of 1 used"}));
    EXPECT_EQ(quick_item(3), "Quick preset &3: WXYZ 100.7\tCtrl+3");
}

// presets.txt held open without sharing by another program for the whole start-up.
class PresetsLockedAtStart : public PresetsShellTest {
protected:
    PresetsLockedAtStart() { presets_at_start = banks_file; }
    void before_start() override {
        // The base step must come first, since OPEN_EXISTING fails unless the file is already
        // there. A share mode of 0 then makes other attempts to open it fail until the handle is
        // closed.
        PresetsShellTest::before_start();
        lock = CreateFileW(presets_path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        // Windows won't delete a file held open without sharing, so the handle goes before the
        // base class cleans up.
        unlock();
        PresetsShellTest::TearDown();
    }
    void unlock() {
        if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
        // Resetting the handle lets a test unlock early and TearDown call this again without
        // closing it twice.
        lock = INVALID_HANDLE_VALUE;
    }
    // Hands the notice over directly, so tests don't wait for the timer, then handles the messages
    // it caused.
    void tick() {
        ASSERT_TRUE(handle_life_notice(*app, *app->life, NoticeKind::TwoSecond));
        pump();
    }
    HANDLE lock = INVALID_HANDLE_VALUE;
};

TEST_F(PresetsLockedAtStart, EverySaveIsRefusedAndALaterTickReadsItOnceNoDialogIsOpen) {
    EXPECT_TRUE(app->presets_unreadable.get());
    EXPECT_EQ(rows(), std::vector<std::string>{"Bank 1, Quick presets, 0 of 10 used"});

    // A new bank of 4 slots: kept in memory and shown, but never written over the file.
    auto w = open(BankName{false, 0});
    ASSERT_TRUE(w);
    save_typed(*w, "Marine");
    // The answer to the first question opens a second name window, so the pointer has to be
    // fetched again.
    w = app->name_window.get_as<NameWindow>();
    ASSERT_TRUE(w) << "the slot count is asked next";
    save_typed(*w, "4");
    EXPECT_EQ(said(), "Your presets couldn't be saved.");
    EXPECT_EQ(rows(), (std::vector<std::string>{"Bank 1, Quick presets, 0 of 10 used", "Bank 2, Marine, 0 of 4 used"}));
    EXPECT_EQ(selected_row(), 1);
    // An explicit save is refused as well: the unread file still holds presets that memory
    // doesn't.
    EXPECT_FALSE(save_presets(*app));
    tick();
    EXPECT_TRUE(app->presets_unreadable.get()) << "still locked";

    unlock();
    EXPECT_EQ(presets_file(), banks_file) << "untouched";
    // The name window holds a bank index into the store the tick would replace: it waits.
    w = open(AddSlots{1});
    ASSERT_TRUE(w);
    tick();
    EXPECT_TRUE(app->presets_unreadable.get());
    SendMessageW(w->cancel_button, BM_CLICK, 0, 0);
    pump();
    // The open bank is set to slots on purpose, to show that replacing the store returns the list
    // to the banks. Marine, which existed only in memory, is gone after the read.
    app->presets_view.set(SlotRows{1});
    tick();
    EXPECT_FALSE(app->presets_unreadable.get());
    EXPECT_EQ(app->presets_view.get(), PresetsView(BankRows{}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"Bank 1, Quick presets, 1 of 10 used", "Bank 2, Police, 1 of 3 used"}));
    EXPECT_EQ(quick_item(2), "Quick preset &2: Tower 118.3\tCtrl+2");
    EXPECT_EQ(presets_file(), banks_file) << "read, not written";
    EXPECT_TRUE(save_presets(*app));
}

class PresetsOldFileLockedAtStart : public PresetsLockedAtStart {
protected:
    // Runs after the base constructor and so replaces the text it chose.
    PresetsOldFileLockedAtStart() { presets_at_start = "WXYZ\t100.7\tfm\twfm\t3\r\n"; }
};

TEST_F(PresetsOldFileLockedAtStart, TheTickThatReadsItMigratesIt) {
    ASSERT_TRUE(app->presets_unreadable.get());
    unlock();
    tick();
    EXPECT_FALSE(app->presets_unreadable.get());
    EXPECT_FALSE(app->old_presets_pending.get());
    // The old text must be kept under the other name, since presets.txt itself is rewritten in the
    // new format.
    EXPECT_EQ(read_file_bytes(program_folder() / "presets before banks.txt").value_or(""), "WXYZ\t100.7\tfm\twfm\t3\r\n");
    EXPECT_EQ(presets_file(),
              std::string(presets_header_line) + "bank\t-\t10\t-\tQuick presets\r\nslot\t-\t3\t100.7\tfm\twfm\tWXYZ\r\n");
}

}  // namespace
}  // namespace bw
