// The layering check run on small trees: one include across decoder folders or up the layers makes
// it fail and name the line; includes of what the decoders share below them pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "src/base/files.h"
#include "testkit/temp_folder.h"
#include "tests/native/tools/decode/decode_run.h"

namespace bw {
namespace {

using Tree = std::vector<std::pair<std::string, std::string>>;  // (path, text)

// Empties `dir`, writes the tree's texts under `dir/tree`, then runs the check-layers script with
// that root as its only argument. What the script prints is caught in `dir/out`, beside the tree
// and not in it, so the caught files are never among those checked. `out` has to exist before the
// run, because opening a file there doesn't make its folder. Each call starts from nothing, so one
// folder serves several trees in turn.
DecodeRun check_tree(const std::filesystem::path& dir, const Tree& tree) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "out");
    for (const auto& [path, text] : tree) {
        std::filesystem::create_directories((dir / "tree" / path).parent_path());
        // EXPECT and not ASSERT: a fatal assertion can stand only in a function that returns void.
        EXPECT_TRUE(write_file_whole(dir / "tree" / path, text));
    }
    return run_program(BW_SOURCE_DIR "/scripts/check-layers", dir / "out", {(dir / "tree").string()});
}

// What planes and ACARS share, taken by both from below.
const Tree shared_below = {
    {"src/base/geo.h", "#pragma once\n"},
    {"src/sky/skysession/session.h", "#pragma once\n#include \"src/base/geo.h\"\n"},
    {"src/planes/planes_ui.cpp", "#include \"src/sky/skysession/session.h\"\n"},
    {"src/acars/acars_list.cpp", "#include \"src/sky/skysession/session.h\"\n"},
    {"src/sensors/sonde/track.cpp", "#include \"src/base/geo.h\"\n"},
    {"src/presets/ranges.h", "#pragma once\n#include \"src/listening/scan.h\"\n"},
    {"src/listening/scan.h", "#pragma once\n"},
};

TEST(CheckLayers, PassesATreeWhoseDecodersShareOnlyWhatIsBelowThem) {
    const std::filesystem::path dir = testkit::test_folder_path("check_layers_clean");
    const DecodeRun run = check_tree(dir, shared_below);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    // The whole of standard output is compared, so one extra line from the script fails the test
    // as surely as a wrong exit code.
    EXPECT_EQ(run.out, "The layers point down only, and no decoder folder includes another.\n");
    std::filesystem::remove_all(dir);
}

TEST(CheckLayers, FailsOnOnePlantedIncludeAndNamesIt) {
    struct Case {
        const char* name;
        const char* path;
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"a portable decoder file takes another decoder's", "src/sensors/sonde/track.cpp",
         "#include \"src/base/geo.h\"\n#include \"src/ham/aprs.h\"\n",
         "src/sensors/sonde/track.cpp:2: #include \"src/ham/aprs.h\": src/sensors includes another decoder "
         "folder, src/ham\n"},
        {"a window of one decoder takes another decoder's window", "src/acars/acars_ui.cpp",
         "#include \"src/planes/planes_ui.h\"\n",
         "src/acars/acars_ui.cpp:1: #include \"src/planes/planes_ui.h\": src/acars includes another decoder "
         "folder, src/planes\n"},
        {"the sky takes a decoder's file", "src/sky/planelog.h", "#pragma once\n#include \"src/acars/acars/demod.h\"\n",
         "src/sky/planelog.h:2: #include \"src/acars/acars/demod.h\": sky includes decoders, which sits above it\n"},
        {"listening takes presets", "src/listening/radio/scans.h", "#pragma once\n#include \"src/presets/ranges.h\"\n",
         "src/listening/radio/scans.h:2: #include \"src/presets/ranges.h\": listening includes presets, which sits "
         "above it\n"},
    };
    const std::filesystem::path dir = testkit::test_folder_path("check_layers_planted");
    for (const auto& c : cases) {
        // A fresh copy for each case. Plants left in from earlier cases would add their own lines
        // and raise the count above the 1 expected below.
        Tree tree = shared_below;
        tree.emplace_back(c.path, c.text);
        const DecodeRun run = check_tree(dir, tree);
        EXPECT_EQ(run.exit_code, 1) << c.name;
        EXPECT_EQ(run.out, std::string(c.line) + "1 include(s) point up the layers or across the decoder folders.\n")
            << c.name;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bw
