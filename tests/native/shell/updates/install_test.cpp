/*
 * Tests putting the program from an update zip in place of the installed one, with real files in a
 * temporary folder. The first tests call single pieces: finding program files, the build folder
 * rule and clearing leftovers. The later ones run whole installs through ScriptedFiles, which
 * carries out each file step, can refuse a step by its name, and notes whether a program was there
 * afterwards. An install changes the files it starts from, so the old installation has to be laid
 * out again before each one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "src/shell/updates/install.h"
#include "testkit/fake_clock.h"
#include "testkit/stored_zip.h"
#include "testkit/temp_folder.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder. It's removed before as well as after, since a run that broke
// off leaves its files behind and they would be found by the next one.
class InstallPieces : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testkit::test_folder_path("install");
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    // The contents don't matter to the tests that use this; they look at names and places. The
    // stream is a temporary that closes at the end of its statement, so the file is complete on
    // return.
    void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    fs::path folder;
};

// The ending is compared in any letter case but has to be the last one, so other.exe.txt isn't a
// program file.
TEST_F(InstallPieces, CollectsProgramFilesAtAnyDepthInAnyLetterCase) {
    touch(folder / "sdr" / "inner" / "New.EXE");
    touch(folder / "sdr" / "manual.html");
    touch(folder / "other.exe.txt");
    touch(folder / "b.Exe");
    auto found = collect_program_files(folder);
    ASSERT_TRUE(found);
    // A folder is walked in no specified order, so the paths are sorted before they are compared.
    std::sort(found->begin(), found->end());
    EXPECT_EQ(*found, (std::vector<fs::path>{folder / "b.Exe", folder / "sdr" / "inner" / "New.EXE"}));
    // A folder that can't be read is an error, not an empty list.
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
    // A link to a single file is refused too, though following it would come to an end.
    fs::create_symlink(folder / "sdr" / "a.exe", folder / "b.exe");
    EXPECT_FALSE(collect_program_files(folder));
    fs::remove(folder / "b.exe");
    // With both links gone the same folder is accepted, so the refusals came from the links alone.
    EXPECT_TRUE(collect_program_files(folder));
}

// The rule looks for a whole folder name, target in any letter case, anywhere in the path. TaRgEt
// counts and targets doesn't.
TEST_F(InstallPieces, TheBuildFolderRuleAndTheOldName) {
    EXPECT_TRUE(in_build_folder("/home/me/sdr/target/release"));
    EXPECT_TRUE(in_build_folder("/home/TaRgEt/sdr"));
    EXPECT_FALSE(in_build_folder("/home/me/targets/sdr"));
    EXPECT_FALSE(in_build_folder("/home/me/sdr"));
    // The ending is added after .exe and doesn't take its place.
    EXPECT_EQ(old_program_path("/opt/sdr/BrindlewicksSDR.exe"), fs::path("/opt/sdr/BrindlewicksSDR.exe.old"));
    // Off unless a developer's build turns it on; an install in a folder called Target goes ahead then.
    InstallPlace place{folder / "Target" / "sdr.exe", {}, false};
    // The bytes are no zip on purpose, so the sentence tells how far the install came. With the
    // rule on, the folder is refused first; with it off, the same call gets as far as looking at
    // the zip.
    const auto refused = install_update("not a zip", InstallPlace{folder / "Target" / "sdr.exe", {}, true});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "This copy runs from the program's build folder, so it can't be updated. To test updating, copy it "
              "into a folder of its own.");
    const auto allowed = install_update("not a zip", place);
    ASSERT_FALSE(allowed);
    EXPECT_EQ(allowed.error(), "The update didn't hold the program as expected, so it wasn't used.");
    // Both refusals come before anything is written, so not even the folder was made.
    EXPECT_FALSE(fs::exists(folder / "Target"));
}

TEST_F(InstallPieces, TheWorkFolderGoesAndTheOldFileIsGivenBack) {
    const fs::path program = folder / "sdr.exe";
    touch(program);
    touch(folder / "update in progress" / "unpacked" / "x.exe");
    // There is no old program yet, so nothing is given back, but the work folder goes all the
    // same.
    EXPECT_FALSE(clean_up_work_folder(program));
    EXPECT_FALSE(fs::exists(folder / "update in progress"));
    touch(old_program_path(program));
    // The clean-up only names the old file. Removing it is left to remove_old_program, which may
    // need many tries with waits between them.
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
    // The waits go by this clock, which moves on by itself, so the test doesn't sit through them.
    clock->set_auto_advance(true);
    const SteadyTime before = clock->steady_now();
    remove_old_program(stuck);
    EXPECT_TRUE(fs::exists(stuck));
    // Twenty tries have nineteen waits between them, 19 times 500 ms or 9.5 seconds. There is no
    // wait after the last try.
    EXPECT_EQ(clock->steady_now() - before, std::chrono::milliseconds(500) * 19);
}

// Each sentence belongs to a stage of the install, so the table below can tell by it where an
// install stopped. They are written out in full so that a changed wording shows up here.
const char* const not_saved = "The update couldn't be saved in this program's folder.";
const char* const not_unpacked = "The update couldn't be unpacked.";
const char* const not_as_expected = "The update didn't hold the program as expected, so it wasn't used.";
const char* const not_replaced = "The program file couldn't be replaced.";
const char* const not_put_in_place = "The new program file couldn't be put in place.";

// Step names use only the last part of a path, so they don't depend on where the temporary folder
// is. Two files of the same name in different folders can't be told apart by it.
std::string name_of(const fs::path& p) {
    return p.filename().string();
}

// The system's file steps, noting each one and whether a program stood at the program's name
// after it. Named steps fail on request; a "running" program file can be renamed but not replaced,
// as Windows keeps it; the unpacker writes the entries it is given.
class ScriptedFiles : public InstallFiles {
public:
    fs::path program;
    bool running = false;
    std::set<std::string> failing;
    // The zip handed to the install is built from this same list, so what was checked and what
    // gets unpacked agree.
    std::vector<testkit::ZipFileSpec> entries;
    // The steps in the order they were asked for, refused ones included. The flag is true if
    // something stood at the program's name once the step was over.
    std::vector<std::pair<std::string, bool>> steps;

    Status make_folders(const fs::path& folder) override {
        return step("folders " + name_of(folder), [&] { return InstallFiles::make_folders(folder); });
    }
    Status write_whole(const fs::path& file, std::string_view bytes) override {
        return step("write " + name_of(file), [&] { return InstallFiles::write_whole(file, bytes); });
    }
    // Ignores the first two paths and writes the entries itself, so no unpacking tool is needed. A
    // name ending in a slash makes a folder. Other entries make their parent folders first, since
    // a zip need not list them.
    bool unpack(const fs::path&, const fs::path&, const fs::path& into) override {
        return step("unpack",
                    [&]() -> Status {
                        for (const auto& e : entries) {
                            if (e.name.ends_with("/")) {
                                fs::create_directories(into / e.name);
                                continue;
                            }
                            fs::create_directories((into / e.name).parent_path());
                            std::ofstream(into / e.name, std::ios::binary) << e.data;
                        }
                        return {};
                    })
            .has_value();
    }
    std::optional<std::vector<FolderEntry>> list(const fs::path& folder) override {
        // step hands back only a Status, so the list leaves through this variable. If the step is
        // refused it stays empty, which the caller sees as a failed listing.
        std::optional<std::vector<FolderEntry>> got;
        (void)step("list " + name_of(folder), [&]() -> Status {
            got = InstallFiles::list(folder);
            return {};
        });
        return got;
    }
    Status stage(const fs::path& from, const fs::path& to) override {
        return step("stage " + name_of(from) + ">" + name_of(to), [&] { return InstallFiles::stage(from, to); });
    }
    Status put_copy(const fs::path& from, const fs::path& to) override {
        return step("copy " + name_of(from) + ">" + name_of(to), [&] { return InstallFiles::put_copy(from, to); });
    }
    Status move(const fs::path& from, const fs::path& to) override {
        return step("move " + name_of(from) + ">" + name_of(to), [&]() -> Status {
            // A POSIX rename would simply replace the file, so the Windows rule is imitated here.
            // Once the running file has been moved aside its name is free, and the same move then
            // goes through.
            if (running && to == program && fs::exists(program)) return failure("the file is in use");
            return InstallFiles::move(from, to);
        });
    }

private:
    // A refused step isn't run at all, so it leaves the disk as it was. The look at the program's
    // name comes after the step either way. The functions passed in name InstallFiles explicitly,
    // as a plain call would come back to the override and never end.
    template <class F>
    Status step(const std::string& key, F&& run) {
        Status done = failing.contains(key) ? Status(failure("refused")) : run();
        steps.emplace_back(key, fs::exists(program));
        return done;
    }
};

// Lays out a complete old installation and an update for it. Every file's contents say which
// version it came from, so reading a file back shows whether it was replaced, kept or removed.
class InstallSteps : public InstallPieces {
protected:
    void SetUp() override {
        InstallPieces::SetUp();
        program = folder / "BrindlewicksSDR.exe";
        write(program, "old program");
        // Left by an earlier update. It shows whether a failed install had already touched the
        // .old file.
        write(old_program_path(program), "older program");
        write(folder / "manual.html", "old manual");
        write(folder / "tunerworks changed files" / "tuner.txt", "old tuner");
        // A fresh object, since the table test calls SetUp for each case and the steps and
        // refusals of the last case must not carry over.
        files = ScriptedFiles();
        files.program = program;
        // The update has its files one folder down, under sdr/, while the installation has them at
        // its top, so the install has to drop that folder name. The licence and other.txt have no
        // older copy and test adding a file; the others test replacing one.
        files.entries = {
            {"sdr/", ""},
            {"sdr/BrindlewicksSDR.exe", "new program"},
            {"sdr/manual.html", "new manual"},
            {"sdr/libwdi LICENSE.txt", "new licence"},
            {"sdr/tunerworks changed files/tuner.txt", "new tuner"},
            {"sdr/tunerworks changed files/other.txt", "new other"},
        };
    }
    static void write(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // A missing file reads as a text of its own, so a table can expect it just like any contents.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        if (!in) return "(missing)";
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The third value turns the build folder rule off. The place keeps a pointer to files, which
    // is how the scripted steps get into the install.
    Result<fs::path> install() {
        return install_update(testkit::stored_zip(files.entries), InstallPlace{program, "tar.exe", false, &files});
    }
    fs::path program;
    ScriptedFiles files;
};

TEST_F(InstallSteps, EachStepThatFailsLeavesARunnableProgram) {
    struct Case {
        const char* name;
        bool running;
        std::set<std::string> failing;
        const char* sentence;  // null: installed
        const char* program;
        // "older program" means the install stopped before touching the .old file. "(missing)"
        // means that file was removed and either nothing took its place or what did was moved
        // back.
        const char* old;
        const char* manual;
        const char* tuner;
        // False where the new program can't be renamed in. The name then stays empty for longer
        // than one step, and only the final state is checked.
        bool gap_only_between_renames;
    };
    // The keys of the three renames: the old program aside, the new one in, the old one back. The
    // second has the same name on both sides because only the folders differ.
    const std::string aside = "move BrindlewicksSDR.exe>BrindlewicksSDR.exe.old";
    const std::string in = "move BrindlewicksSDR.exe>BrindlewicksSDR.exe";
    const std::string back = "move BrindlewicksSDR.exe.old>BrindlewicksSDR.exe";
    // Up to staging the new program a failure leaves the installation as it was, the .old file
    // included. From the copy of the old program on, the older one is gone. If the new program
    // can't be renamed in, the old one is renamed back; if that fails too, both names end up
    // holding the old program. A companion that can't be copied doesn't undo the install: it keeps
    // its old contents and the rest is still updated.
    const Case cases[] = {
        {"the program file may be replaced",
         false,
         {},
         nullptr,
         "new program",
         "old program",
         "new manual",
         "new tuner",
         true},
        {"a running program file", true, {}, nullptr, "new program", "old program", "new manual", "new tuner", true},
        {"making the work folder",
         false,
         {"folders unpacked"},
         not_saved,
         "old program",
         "older program",
         "old manual",
         "old tuner",
         true},
        {"writing the zip",
         false,
         {"write update.zip"},
         not_saved,
         "old program",
         "older program",
         "old manual",
         "old tuner",
         true},
        {"unpacking", false, {"unpack"}, not_unpacked, "old program", "older program", "old manual", "old tuner", true},
        {"listing what was unpacked",
         false,
         {"list sdr"},
         not_as_expected,
         "old program",
         "older program",
         "old manual",
         "old tuner",
         true},
        {"the new program onto the disk",
         false,
         {"stage BrindlewicksSDR.exe>BrindlewicksSDR.exe"},
         not_put_in_place,
         "old program",
         "older program",
         "old manual",
         "old tuner",
         true},
        {"the copy of the old program",
         false,
         {"copy BrindlewicksSDR.exe>BrindlewicksSDR.exe.old"},
         not_replaced,
         "old program",
         "(missing)",
         "old manual",
         "old tuner",
         true},
        {"renaming the running program aside",
         true,
         {aside},
         not_replaced,
         "old program",
         "(missing)",
         "old manual",
         "old tuner",
         true},
        {"renaming the new program in",
         true,
         {in},
         not_put_in_place,
         "old program",
         "(missing)",
         "old manual",
         "old tuner",
         false},
        {"and renaming the old one back",
         true,
         {in, back},
         not_put_in_place,
         "old program",
         "old program",
         "old manual",
         "old tuner",
         false},
        {"a companion",
         false,
         {"copy manual.html>manual.html"},
         nullptr,
         "new program",
         "old program",
         "old manual",
         "new tuner",
         true},
        {"a changed file",
         false,
         {"copy tuner.txt>tuner.txt"},
         nullptr,
         "new program",
         "old program",
         "new manual",
         "old tuner",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run inside one test, so the fixture is set up by hand for each. This has to
        // come before running and failing are set, because it replaces files.
        SetUp();
        files.running = c.running;
        files.failing = c.failing;
        const auto result = install();
        if (c.sentence) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), c.sentence);
        } else {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(*result, program);
            EXPECT_EQ(read(folder / "libwdi LICENSE.txt"), "new licence");
            EXPECT_EQ(read(folder / "tunerworks changed files" / "other.txt"), "new other");
        }
        EXPECT_EQ(read(program), c.program);
        EXPECT_EQ(read(old_program_path(program)), c.old);
        EXPECT_EQ(read(folder / "manual.html"), c.manual);
        EXPECT_EQ(read(folder / "tunerworks changed files" / "tuner.txt"), c.tuner);
        // Leftovers are looked for after failures as well as successes: neither the work folder
        // nor a temporary copy may stay.
        EXPECT_FALSE(fs::exists(folder / "update in progress"));
        for (const auto& e : fs::directory_iterator(folder))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
        // Only between renaming the running file aside and the new one in is the name empty, unless
        // the second rename fails; at the end a program is there in every case.
        ASSERT_FALSE(files.steps.empty());
        EXPECT_TRUE(files.steps.back().second);
        // Looks at each step after which the program's name was empty. It has to be the rename
        // aside, with the rename in as the very next step and a program there again after it, so
        // no other file step lengthens the gap. A case without any gap passes too.
        for (std::size_t i = 0; c.gap_only_between_renames && i < files.steps.size(); ++i) {
            if (files.steps[i].second) continue;
            EXPECT_EQ(files.steps[i].first, aside) << i;
            ASSERT_LT(i + 1, files.steps.size());
            EXPECT_EQ(files.steps[i + 1].first, in);
            EXPECT_TRUE(files.steps[i + 1].second);
        }
        // The framework calls TearDown once more at the end, which does no harm, since removing a
        // missing folder isn't an error. If an ASSERT leaves the loop early, that later call does
        // the clearing.
        TearDown();
    }
}

TEST_F(InstallSteps, TheStartAfterAnInterruptedInstallRemovesItsLeftovers) {
    // What an install that broke off leaves behind: a work folder with a half-written program, and
    // a companion still under its temporary name.
    write(folder / "update in progress" / "unpacked" / "sdr" / "BrindlewicksSDR.exe", "half");
    write(folder / "manual.html.tmp4", "half a manual");
    // The temporary ending alone doesn't make a file a leftover; the name before it counts too.
    write(folder / "settings.txt.tmp4", "not the install's");
    // The copy that started this one, still closing, writes a manual of its own.
    const std::string closing_copys = "manual.html.tmp" + std::to_string(::getppid()) + "-0";
    write(folder / closing_copys, "being written");
    EXPECT_EQ(clean_up_work_folder(program), old_program_path(program));
    EXPECT_FALSE(fs::exists(folder / "update in progress"));
    EXPECT_FALSE(fs::exists(folder / "manual.html.tmp4"));
    EXPECT_TRUE(fs::exists(folder / "settings.txt.tmp4"));
    EXPECT_TRUE(fs::exists(folder / closing_copys));
    // Only the half-written copy went; the manual itself is untouched.
    EXPECT_EQ(read(folder / "manual.html"), "old manual");
}

}  // namespace
}  // namespace bw
