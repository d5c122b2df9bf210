// Bringing in other programs' station lists through the file-open dialog's seam, and the WWV bank.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "src/presets/banks_ui.h"
#include "src/presets/presets/commands.h"
#include "tests/windows/presets/presets_fixture.h"
#include "tests/windows/shell/answer_boxes.h"

namespace bw {
namespace {

using testing::AnswerBoxes;
using testing::presets_header_line;
using testing::press_default;
using testing::pump;
using testing::dialogs::alt_key;
using testing::dialogs::character;
using testing::dialogs::click;
using testing::dialogs::list_rows;
using testing::dialogs::press;
using testing::window_text;

// Runs imports without a real file dialog. A hook answers with whatever `picked` holds and notes
// the title and filters it was asked with, while the import itself goes through the menu item as
// for a user.
class Importing : public testing::PresetsShellTest {
protected:
    void SetUp() override {
        PresetsShellTest::SetUp();
        // Start-up may have left a sentence in the label, and the tests read it to learn what the
        // import said.
        gui::set_text(app->speech_label, "");
        gui::testing::answer_file_dialogs([this](std::string_view title, const auto& filters) {
            dialog_title = std::string(title);
            dialog_filters = filters;
            // Read at the time of the call, so a test can change the answer between two imports.
            // No value stands for a cancelled dialog.
            return picked;
        });
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture, so it must be gone before the fixture is.
        gui::testing::answer_file_dialogs(nullptr);
        std::error_code ec;
        std::filesystem::remove(list_file, ec);
        PresetsShellTest::TearDown();
    }
    // Writes the list and makes it the file that the dialog hands back.
    void write_list(std::string_view bytes) {
        ASSERT_TRUE(write_file_whole(list_file, bytes));
        picked = path_to_utf8(list_file);
    }
    std::filesystem::path list_file = program_folder() / "other program.conf";
    std::optional<std::string> picked;
    std::string dialog_title;
    std::vector<std::pair<std::string, std::string>> dialog_filters;
};

TEST_F(Importing, WithOnlyQuickPresetsTheStationsGoIntoMyPresetsAndNumberedOnesMayBecomeQuickPresets) {
    // A name that is just a number, as in "3=101.1", asks for that quick preset slot. Jazz has no
    // number and goes to the bank My presets, made for it.
    write_list("3=101.1\r\nJazz=88.5\r\n");
    {
        AnswerBoxes boxes({press_default});
        menu(app->items.import_presets);
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].text, "These presets include one numbered 3. Make it quick preset 3 too?");
        // Yes is the default because quick preset 3 is empty, so nothing is displaced.
        EXPECT_EQ(boxes.seen()[0].default_button, IDYES);
    }
    EXPECT_EQ(dialog_title, "Bring in presets from another program");
    EXPECT_EQ(dialog_filters,
              (std::vector<std::pair<std::string, std::string>>{
                  {"Preset files (*.conf;*.txt;*.ini)", "*.conf;*.txt;*.ini"}, {"All files (*.*)", "*.*"}}));
    EXPECT_EQ(said(), "2 presets brought in.");
    EXPECT_EQ(quick_item(3), "Quick preset &3: 101.1\tCtrl+3");
    // My presets has a single slot: the station that became quick preset 3 isn't stored there as
    // well.
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"Bank 1, Quick presets, 1 of 10 used", "Bank 2, My presets, 1 of 1 used"}));
    EXPECT_EQ(selected_row(), 1);
    EXPECT_EQ(presets_file(), std::string(presets_header_line) +
                                  "bank\t-\t10\t-\tQuick presets\r\n"
                                  "slot\t-\t3\t101.1\tfm\twfm\t101.1\r\n"
                                  "bank\t-\t1\t-\tMy presets\r\n"
                                  "slot\t-\t1\t88.5\tfm\twfm\tJazz\r\n");
}

TEST_F(Importing, ABankIsChosenAndFilledQuickPresetsAskWithNoAsTheDefault) {
    // Index 2 is quick preset 3, the slot the list below asks for. Having it taken is what turns
    // the default answer to No.
    app->presets.borrow_mut()->banks[0].slots[2] = new_preset("Old", 99'900'000, Mode::Wfm);
    app->presets.borrow_mut()->add_bank("Music", 2);
    app->presets.borrow_mut()->add_bank("Talk", 1);
    // Index 2 is Talk. The list leaves Quick presets out, so Talk appears in row 1, and that row
    // must be selected.
    app->presets.borrow_mut()->set_current_bank(2);
    refresh_presets_list(*app, 0);
    write_list("3=101.1\r\n4=102.3\r\nInvalid \xFF name=95.5\r\n");
    menu(app->items.import_presets);
    const auto dialog = app->list_dialog.get_as<ListDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(window_text(dialog->window()), "Put the imported presets in which bank?");
    EXPECT_EQ(list_rows(dialog->list),
              (std::vector<std::string>{"Bank 2, Music, 0 of 2 used", "Bank 3, Talk, 0 of 1 used"}));
    EXPECT_EQ(gui::list_selection(dialog->list), 1) << "the bank marked as shown";
    {
        AnswerBoxes boxes({press_default});
        press(dialog->list, VK_RETURN);
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].text,
                  "These presets are numbered 3 to 4. Make them quick presets 3 to 4 too? Quick presets you already "
                  "have in those slots move to Talk.");
        EXPECT_EQ(boxes.seen()[0].default_button, IDNO);
    }
    EXPECT_EQ(said(), "3 presets brought in.");
    EXPECT_EQ(quick_item(3), "Quick preset &3: Old 99.9\tCtrl+3") << "No: the numbers are not used";
    const auto presets = app->presets.get();
    // Talk had one slot and three stations arrive, so it grows by two instead of refusing them.
    ASSERT_EQ(presets.banks[2].slots.size(), 3u) << "the bank grows to take them";
    EXPECT_EQ(presets.banks[2].slots[2]->name, "Invalid \xEF\xBF\xBD name") << "an invalid byte becomes U+FFFD";
}

TEST_F(Importing, CancellingTheBankListDropsTheStations) {
    app->presets.borrow_mut()->add_bank("Music", 2);
    write_list("Jazz=88.5\r\n");
    menu(app->items.import_presets);
    ASSERT_TRUE(app->list_dialog.filled());
    // The stations read from the file wait here while the list is open. Closing it without a
    // choice must empty this, or they could turn up in a later import.
    EXPECT_EQ(app->pending_import.borrow()->size(), 1u);
    press(app->list_dialog.get_as<ListDialog>()->list, VK_ESCAPE);
    EXPECT_TRUE(app->pending_import.borrow()->empty());
    EXPECT_EQ(app->presets.borrow()->preset_count(), 0u);
}

TEST_F(Importing, BrokenLinesAreSkippedAndAFileWithNothingUsableChangesNothing) {
    std::string broken = "A=B=101.1\r\nNo frequency here\r\nBad=12x.5\r\nNul\0byte=\0\r\n";
    broken += "Long=" + std::string(1'000'000, '9') + "\r\n";
    // The usable lines come after the broken ones, so a reader that gave up at the first error
    // would find none. One uses an equals sign and the other a tab, and both are accepted.
    write_list(broken + "Good=146.52\r\nAlso good\t162.55\r\n");
    menu(app->items.import_presets);
    EXPECT_EQ(said(), "2 presets brought in.");
    EXPECT_EQ(rows()[1], "Bank 2, My presets, 2 of 2 used");

    const std::string before = presets_file();
    // Now the file holds just the broken lines. The presets from the first import must stay, in
    // memory and on disk.
    write_list(broken);
    menu(app->items.import_presets);
    EXPECT_EQ(said(), "No presets were found in that file.");
    EXPECT_EQ(presets_file(), before);
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(Importing, AFileAbove16MegabytesIsRefusedBeforeItIsReadAndCancelSaysNothing) {
    write_list("Good=146.52\r\n");
    // One byte over the limit. The file still begins with a usable line, so a preset count of 0
    // shows that it was refused rather than read in part.
    std::filesystem::resize_file(list_file, largest_station_file + 1);
    menu(app->items.import_presets);
    EXPECT_EQ(said(), "That file couldn't be read: it is larger than 16 MB.");
    EXPECT_EQ(app->presets.borrow()->preset_count(), 0u);

    // The label is cleared so that the earlier sentence can't be taken for one spoken by the
    // cancelled import.
    gui::set_text(app->speech_label, "");
    picked.reset();
    menu(app->items.import_presets);
    EXPECT_EQ(said(), "");
    picked = path_to_utf8(program_folder() / "no such list.conf");
    menu(app->items.import_presets);
    // The rest of the sentence depends on the system's own error text, so only its beginning is
    // compared.
    EXPECT_TRUE(said().starts_with("That file couldn't be read: ")) << said();
}

TEST_F(Importing, TheFirstRunsYesRunsTheImport) {
    // A second start with no presets.txt: Yes picks the file.
    running = {};
    // The fixture's references to the first program are dropped and its remaining messages handled
    // before a second one starts.
    app.reset();
    pump();
    std::filesystem::remove(presets_path());
    write_list("Jazz=88.5\r\n");
    // The answer must be in place before the start, because the question comes up inside
    // start_program.
    AnswerBoxes boxes({IDYES});
    auto started = start_program(settings);
    ASSERT_TRUE(started.has_value());
    running = std::move(*started);
    // The fixture's helpers work through this pointer, so it has to follow the new program.
    app = running.app;
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(app->presets.borrow()->banks.size(), 2u);
    EXPECT_NE(presets_file().find("Jazz"), std::string::npos);
    EXPECT_EQ(GetFocus(), app->frequency_box);
}

TEST_F(Importing, TheWwvItemMakesItsBankOnceAndThenFindsItComplete) {
    menu(app->items.add_wwv);
    EXPECT_EQ(said(),
              "Made the bank WWV with 6 presets. They need the shortwave bands: a stick that reaches below 25 "
              "megahertz and a long wire.");
    EXPECT_EQ(rows()[1], "Bank 2, WWV, 6 of 6 used");
    EXPECT_EQ(selected_row(), 1);
    // The lower-case name shows that the bank is found whatever its case. Otherwise the second
    // call would make another one.
    app->presets.borrow_mut()->banks[1].name = "wwv";
    menu(app->items.add_wwv);
    EXPECT_EQ(said(), "WWV already has all of them.");
}

}  // namespace
}  // namespace bw
