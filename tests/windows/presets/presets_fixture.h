#pragma once
// The running main window with a presets.txt of the test's own beside the program, and helpers to
// read the presets list and the quick-preset items, and to type into a name window.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/base/files.h"
#include "src/presets/banks_ui.h"
#include "src/presets/presets/file.h"
#include "src/shell/main/name_window.h"
#include "tests/windows/shell/dialog_testing.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw::testing {

class PresetsShellTest : public ShellTest {
protected:
    void before_start() override {
        remove_files_set_aside();
        if (presets_at_start) {
            ASSERT_TRUE(write_file_whole(presets_path(), *presets_at_start));
        }
    }
    void TearDown() override {
        ShellTest::TearDown();
        remove_files_set_aside();
    }
    static void remove_files_set_aside() {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(program_folder(), ec))
            if (path_to_utf8(entry.path().filename()).starts_with("presets before banks"))
                std::filesystem::remove(entry.path(), ec);
    }

    std::vector<std::string> rows() const { return dialogs::list_rows(app->presets_list); }
    int selected_row() const { return gui::list_selection(app->presets_list); }
    void menu(const gui::MenuItem& item) {
        SendMessageW(app->main_window.handle(), WM_COMMAND, MAKEWPARAM(item.id, 0), 0);
        pump();
    }
    void select(std::optional<std::size_t> row) { gui::list_select(app->presets_list, row ? static_cast<int>(*row) : -1); }
    void show_slots_of(std::size_t bank, std::size_t row = 0) {
        app->presets_view.set(SlotRows{bank});
        refresh_presets_list(*app, row);
    }
    std::string quick_item(std::size_t n) const { return gui::item_text(app->items.quick_preset_items[n - 1]); }
    std::string presets_file() const { return read_file_bytes(presets_path()).value_or("(no file)"); }
    std::string said() const { return window_text(app->speech_label); }

    std::shared_ptr<NameWindow> open(NamePurpose purpose) {
        gui::set_text(app->speech_label, "");
        open_name_window(app, std::move(purpose));
        pump();
        return app->name_window.get_as<NameWindow>();
    }
    // Types into the window's box and presses Enter, as the program's loop hands the key on.
    void save_typed(const NameWindow& window, const char* text) {
        gui::set_text(window.text_box, text);
        MSG msg{window.text_box, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
        if (!IsDialogMessageW(GetAncestor(window.text_box, GA_ROOT), &msg)) DispatchMessageW(&msg);
        pump();
    }
    void tune(std::uint32_t hz, std::optional<Band> band, Mode mode) {
        app->frequency.set(hz);
        app->band.set(band);
        app->mode.set(mode);
    }

    // presets.txt as start-up finds it; none: no file (the first run).
    std::optional<std::string> presets_at_start;
};

inline const char* const presets_header_line = "# Brindlewick's SDR preset banks\r\n";

}  // namespace bw::testing
