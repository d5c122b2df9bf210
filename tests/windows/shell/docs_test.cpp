#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "src/base/files.h"
#include "src/base/system.h"
#include "src/shell/updates/info.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// The tests run from the folder the program and its test build are built in.
TEST(ShippedFiles, TheManualAndTheChangeLogLieBesideTheProgram) {
    const fs::path beside = running_program_path().parent_path();
    for (const char* name : {"manual.html", "Change log.txt", "Licenses.txt"}) {
        SCOPED_TRACE(name);
        const auto shipped = read_file_bytes(beside / name);
        ASSERT_TRUE(shipped) << "missing beside the program";
        EXPECT_EQ(*shipped, read_file_bytes(fs::path(BW_SOURCE_DIR) / "docs" / name).value_or("(missing)"));
    }
    // What the Updates window shows after an update from the version before.
    const std::string whats_new = read_change_log("0", beside);
    EXPECT_TRUE(whats_new.starts_with("Version " + std::string(program_version()) + " - ")) << whats_new;
}

}  // namespace
}  // namespace bw
