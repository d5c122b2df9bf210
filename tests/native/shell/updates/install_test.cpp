#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "src/shell/updates/install.h"
#include "testkit/fake_clock.h"
#include "testkit/temp_folder.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

class InstallPieces : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testkit::test_folder_path("install");
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    fs::path folder;
};

TEST_F(InstallPieces, CollectsProgramFilesAtAnyDepthInAnyLetterCase) {
    touch(folder / "sdr" / "inner" / "New.EXE");
    touch(folder / "sdr" / "manual.html");
    touch(folder / "other.exe.txt");
    touch(folder / "b.Exe");
    auto found = collect_program_files(folder);
    ASSERT_TRUE(found);
    std::sort(found->begin(), found->end());
    EXPECT_EQ(*found, (std::vector<fs::path>{folder / "b.Exe", folder / "sdr" / "inner" / "New.EXE"}));
    EXPECT_FALSE(collect_program_files(folder / "missing"));
}

TEST_F(InstallPieces, AWalkMeetingALinkRefusesInsteadOfFollowingIt) {
    touch(folder / "sdr" / "a.exe");
    // A loop: the walk would never end if it followed it.
    fs::create_directory_symlink(folder, folder / "sdr" / "loop");
    const auto looped = collect_program_files(folder);
    ASSERT_FALSE(looped);
    EXPECT_EQ(looped.error(), "The update didn't hold the program as expected, so it wasn't used.");
    fs::remove(folder / "sdr" / "loop");
    fs::create_symlink(folder / "sdr" / "a.exe", folder / "b.exe");
    EXPECT_FALSE(collect_program_files(folder));
    fs::remove(folder / "b.exe");
    EXPECT_TRUE(collect_program_files(folder));
}

TEST_F(InstallPieces, TheBuildFolderRuleAndTheOldName) {
    EXPECT_TRUE(in_build_folder("/home/me/sdr/target/release"));
    EXPECT_TRUE(in_build_folder("/home/TaRgEt/sdr"));
    EXPECT_FALSE(in_build_folder("/home/me/targets/sdr"));
    EXPECT_FALSE(in_build_folder("/home/me/sdr"));
    EXPECT_EQ(old_program_path("/opt/sdr/BrindlewicksSDR.exe"), fs::path("/opt/sdr/BrindlewicksSDR.exe.old"));
    // Off unless a developer's build turns it on; an install in a folder called Target goes ahead then.
    InstallPlace place{folder / "Target" / "sdr.exe", {}, false};
    const auto refused = install_update("not a zip", InstallPlace{folder / "Target" / "sdr.exe", {}, true});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "This copy runs from the program's build folder, so it can't be updated. To test updating, copy it "
              "into a folder of its own.");
    const auto allowed = install_update("not a zip", place);
    ASSERT_FALSE(allowed);
    EXPECT_EQ(allowed.error(), "The update didn't hold the program as expected, so it wasn't used.");
    EXPECT_FALSE(fs::exists(folder / "Target"));
}

TEST_F(InstallPieces, TheWorkFolderGoesAndTheOldFileIsGivenBack) {
    const fs::path program = folder / "sdr.exe";
    touch(program);
    touch(folder / "update in progress" / "unpacked" / "x.exe");
    EXPECT_FALSE(clean_up_work_folder(program));
    EXPECT_FALSE(fs::exists(folder / "update in progress"));
    touch(old_program_path(program));
    EXPECT_EQ(clean_up_work_folder(program), old_program_path(program));
    remove_old_program(old_program_path(program));
    EXPECT_FALSE(fs::exists(old_program_path(program)));
    EXPECT_FALSE(clean_up_work_folder({}));
}

TEST_F(InstallPieces, RemovingTheOldFileGivesUpAfterTwentyTries) {
    // A file that can't be removed: a folder that isn't empty stands in for a file still in use.
    const fs::path stuck = folder / "sdr.exe.old";
    touch(stuck / "inside");
    testkit::ScopedFakeClock clock;
    clock->set_auto_advance(true);
    const SteadyTime before = clock->steady_now();
    remove_old_program(stuck);
    EXPECT_TRUE(fs::exists(stuck));
    EXPECT_EQ(clock->steady_now() - before, std::chrono::milliseconds(500) * 19);
}

}  // namespace
}  // namespace bw
