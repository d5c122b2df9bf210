// The driver installation under Wine: the shipped library's functions, the real loader and log
// window through the real program and the test build, and the main window's offer, waiter and
// result sentences.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/driver_host.h"
#include "platform/process.h"
#include "src/base/files.h"
#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/shell/main/life.h"
#include "src/shell/main/status_line.h"
#include "src/sticks/driver_install/run.h"
#include "src/sticks/driver_ui.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using testing::pump;
using testing::window_text;

// Every shipped file these tests load, copy or compare is looked up from here, so those files must
// lie beside the running test program or the tests fail on a missing path.
std::filesystem::path build_folder() {
    return program_folder();
}

// The process id in the name keeps two test processes that run at once out of each other's folder.
// A folder left by an earlier process with the same id is emptied first, and a failure there is
// swallowed by ec. create_directories gets no error code, so it throws when the folder can't be
// made.
std::filesystem::path fresh_folder(const std::string& name) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("bw-driver-" + name + "-" + std::to_string(GetCurrentProcessId()));
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder);
    return folder;
}

// A file that can't be read comes back as the text "<missing>" instead of an error, so a
// comparison with the expected content fails with a value that explains itself.
std::string read(const std::filesystem::path& p) {
    return read_file_bytes(p).value_or("<missing>");
}

// Goes through read, so a file that can't be read gives the nine bytes of "<missing>" and not an
// empty vector.
std::vector<std::uint8_t> bytes_of(const std::filesystem::path& p) {
    const std::string b = read(p);
    return std::vector<std::uint8_t>(b.begin(), b.end());
}

// Binary mode keeps each "\n" a single byte, where text mode on Windows would write "\r\n". The
// stream is a temporary that closes at the end of the statement, so the file is complete before a
// test starts a program that reads it.
void write(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// An empty path removes the variable instead of setting it to nothing. The change is made to this
// process's own environment, so it has to come before the start of the child that is to inherit
// it.
void set_env(const wchar_t* name, const std::filesystem::path& value) {
    SetEnvironmentVariableW(name, value.empty() ? nullptr : value.c_str());
}

// Compares whole lines, not parts of them: "Installed." isn't found in a longer line that begins
// with it, and leading spaces count, which is how the four-space indent of the library's own
// messages gets checked.
bool has_line(const std::string& text, const std::string& line) {
    for (const std::string& l : split_lines(text))
        if (l == line) return true;
    return false;
}

// ---- The shipped library ----

TEST(ShippedLibrary, HasTheEightFunctionsAndATextForEachCode) {
    const auto path = build_folder() / "libwdi" / "libwdi.dll";
    const HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_TRUE(module) << path.string();
    for (const char* name : wdi_function_names) EXPECT_TRUE(GetProcAddress(module, name)) << name;

    // The step through void* keeps compilers from warning about a cast between two unlike function
    // pointer types. The same pattern is used for each function below.
    const auto strerror =
        reinterpret_cast<WdiStrerror>(reinterpret_cast<void*>(GetProcAddress(module, "wdi_strerror")));
    // Success, -1 to -16 and -99 must each have a text other than the fallback. EXPECT_STRNE
    // compares the characters, not the pointers.
    for (const std::int32_t code : {0, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16, -99}) {
        const char* text = strerror(code);
        ASSERT_TRUE(text);
        EXPECT_STRNE(text, "Unknown error") << code;
    }
    // A code outside the list gives exactly the fallback text. Without this the loop above would
    // prove nothing, since a library with another fallback wording would pass it.
    EXPECT_STREQ(strerror(-1234), "Unknown error");

    const auto create =
        reinterpret_cast<WdiCreateList>(reinterpret_cast<void*>(GetProcAddress(module, "wdi_create_list")));
    const auto destroy =
        reinterpret_cast<WdiDestroyList>(reinterpret_cast<void*>(GetProcAddress(module, "wdi_destroy_list")));
    const auto prepare =
        reinterpret_cast<WdiPrepareDriver>(reinterpret_cast<void*>(GetProcAddress(module, "wdi_prepare_driver")));
    const auto install =
        reinterpret_cast<WdiInstallDriver>(reinterpret_cast<void*>(GetProcAddress(module, "wdi_install_driver")));
    const auto read_logger =
        reinterpret_cast<WdiReadLogger>(reinterpret_cast<void*>(GetProcAddress(module, "wdi_read_logger")));
    const auto level =
        reinterpret_cast<WdiSetLogLevel>(reinterpret_cast<void*>(GetProcAddress(module, "wdi_set_log_level")));

    // Wine has no USB devices here: the no-device result, and nothing listed.
    const WdiListOptions options{1, 0, 1};
    // Starts as a junk pointer that isn't null, so finding null after a failed call proves that
    // the function itself wrote it.
    WdiDevice* list = reinterpret_cast<WdiDevice*>(1);
    const std::int32_t listed = create(&list, &options);
    // Both outcomes are accepted: a machine with USB devices gives a list, which must then be
    // released with the library's own function, and any other result must be the no-device code
    // with no list.
    if (listed == 0) {
        EXPECT_TRUE(list);
        EXPECT_EQ(destroy(list), 0);
    } else {
        EXPECT_EQ(listed, wdi_error_no_device);
        EXPECT_EQ(list, nullptr);
    }
    // A record the library didn't list is refused, as are bad options and levels.
    WdiDevice stranger{};
    const WdiPrepareOptions prepare_options{0, nullptr, nullptr, 0, 0, nullptr, 0, 0};
    const WdiInstallOptions install_options{nullptr, 0, 0};
    EXPECT_EQ(prepare(&stranger, "C:\\x", "a.inf", &prepare_options), wdi_error_invalid_parameter);
    EXPECT_EQ(install(&stranger, "C:\\x", "a.inf", &install_options), wdi_error_invalid_parameter);
    EXPECT_EQ(destroy(&stranger), wdi_error_invalid_parameter);
    EXPECT_EQ(level(9), wdi_error_invalid_parameter);
    char buffer[16];
    // Nothing in this test registers a logger, so the read has to fail. Just the sign is checked,
    // not which negative code comes back.
    std::uint32_t size = 0;
    EXPECT_LT(read_logger(buffer, sizeof buffer, &size), 0);
}

// ---- The loader: the built-in copy only ----

TEST(DriverLoader, LoadsOnlyTheBuiltInCopyWithAllItsFunctions) {
    const auto folder = fresh_folder("loader");
    const auto dll = folder / "libwdi.dll";
    std::filesystem::copy_file(build_folder() / "scripted" / "libwdi.dll", dll);
    // These bytes serve as the copy the loader is told to expect. In the checks below the file on
    // disk stays the same and the expectation is varied, which tests the comparison from the other
    // side.
    const std::vector<std::uint8_t> built_in = bytes_of(dll);
    std::vector<std::uint8_t> other = built_in;
    // Changes a single byte in the middle and leaves the size alone, so only a comparison of the
    // content can tell the two apart. XOR with a value that isn't zero is certain to change the
    // byte.
    other[other.size() / 2] ^= 0x5A;
    // The counterpart: all the bytes agree up to the end of the shorter one, so a comparison that
    // stopped there would wrongly accept it.
    std::vector<std::uint8_t> shorter(built_in.begin(), built_in.end() - 1);

    DriverHost& host = system_driver_host();
    EXPECT_FALSE(host.load_library(dll, other));
    EXPECT_FALSE(host.load_library(dll, shorter));
    EXPECT_FALSE(host.load_library(folder / "missing.dll", built_in));
    EXPECT_EQ(bytes_of(dll), built_in);  // a file that isn't the built-in copy is left alone

    // A library that lacks the functions, even when it is the copy expected.
    const auto hook = build_folder() / "bw_speech_hook.dll";
    // The file is compared with its own bytes, so a mismatch can't be the ground for this refusal.
    EXPECT_FALSE(host.load_library(hook, bytes_of(hook)));

    const auto loaded = host.load_library(dll, built_in);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->create_list && loaded->set_log_level && loaded->read_logger);
}

// ---- The real program and the test build, run as a user runs them ----

class DriverRuns : public ::testing::Test {
protected:
    // Also runs after a failed ASSERT or an early return, so the variables that steer the child
    // programs can't leak into the next test.
    void TearDown() override {
        for (const wchar_t* name : {L"BW_SCRIPTED_WDI", L"BW_SCRIPTED_WDI_CALLS", L"BW_TEST_DRIVER"})
            SetEnvironmentVariableW(name, nullptr);
    }
    // Copies the program alone into a folder of its own and runs it with the arguments.
    ProcessRun run(const std::filesystem::path& folder, const char* program, std::vector<std::string> args) {
        // The copy is made on the first call for a folder and reused after that. A second run
        // therefore finds the files and the log that the first one left, which the tests of
        // repeated runs depend on.
        const auto copy = folder / program;
        if (!std::filesystem::exists(copy)) std::filesystem::copy_file(build_folder() / program, copy);
        return run_process(copy, args, 1 << 20);
    }
};

TEST_F(DriverRuns, TheProgramsDryRunFindsNoStickUnderWine) {
    const auto folder = fresh_folder("dry-run");
    const ProcessRun first = run(folder, "BrindlewicksSDR.exe", {"--driver-dry-run"});
    ASSERT_TRUE(first.started);
    // Exit code 11 goes with the log's sentence that no radio stick is plugged in, checked near
    // the end of the log below.
    EXPECT_EQ(first.exit_code, 11u);
    // The built-in files came out next to it: the library exactly as built.
    EXPECT_EQ(read(folder / "libwdi.dll"), read(build_folder() / "libwdi" / "libwdi.dll"));
    EXPECT_EQ(read(folder / "libwdi LICENSE.txt"),
              read(std::filesystem::path(BW_SOURCE_DIR) / "data" / "libwdi LICENSE.txt"));
    const std::string log = read(folder / driver_log_name);
    // Looked for in the raw text, before it is split into lines, so that a carriage return can't
    // go unnoticed.
    EXPECT_EQ(log.find('\r'), std::string::npos);
    const auto lines = split_lines(log);
    // Five lines are checked from the top (0 to 4) and three from the end (size - 3 to the last).
    // Eight is the least for which the two groups don't overlap, and it also keeps size - 3 from
    // wrapping below zero.
    ASSERT_GE(lines.size(), 8u) << log;
    EXPECT_TRUE(log.ends_with("Done: exit code 11.\n\n"));
    EXPECT_TRUE(lines[0].starts_with("Brindlewick's SDR version " BW_VERSION ", at the start, ")) << lines[0];
    EXPECT_EQ(lines[1],
              "libwdi.dll was missing next to the program, so the program wrote its own built-in copy there.");
    EXPECT_EQ(lines[2],
              "libwdi LICENSE.txt was missing next to the program, so the program wrote its own built-in copy there.");
    EXPECT_EQ(lines[3], "");
    EXPECT_TRUE(lines[4].starts_with("Brindlewick's SDR radio driver install, version " BW_VERSION
                                     ", dry run (nothing is changed), with"))
        << lines[4];
    // The log ends in "\n\n", so its last line is empty, the one before it holds the exit code and
    // the third from the end gives the reason.
    EXPECT_EQ(lines[lines.size() - 3], "No radio stick is plugged in.");
    EXPECT_EQ(lines[lines.size() - 2], "Done: exit code 11.");
    EXPECT_EQ(lines.back(), "");

    // A second run finds both files: no start lines this time.
    const ProcessRun second = run(folder, "BrindlewicksSDR.exe", {"--driver-dry-run"});
    EXPECT_EQ(second.exit_code, 11u);
    // The log is appended to, not written anew. Cutting off the length of the first run's log
    // leaves just what the second run wrote, and its first line must already be the install
    // heading.
    const std::string after = read(folder / driver_log_name);
    EXPECT_TRUE(split_lines(after.substr(log.size()))[0].starts_with("Brindlewick's SDR radio driver install"));
}

TEST_F(DriverRuns, APlantedLibraryIsNeverLoaded) {
    const auto folder = fresh_folder("planted");
    // The scripted library works as a detector: once BW_SCRIPTED_WDI_CALLS names a file it writes
    // its calls there, so the absence of calls.txt afterwards shows that none were made.
    std::filesystem::copy_file(build_folder() / "scripted" / "libwdi.dll", folder / "libwdi.dll");
    const std::string planted = read(folder / "libwdi.dll");
    set_env(L"BW_SCRIPTED_WDI_CALLS", folder / "calls.txt");
    const ProcessRun r = run(folder, "BrindlewicksSDR.exe", {"--driver-dry-run", "--install-driver"});
    // 14 means that the library was refused. 12 is the outcome without administrator rights, as
    // the scripted test below also expects, and which of the two comes depends on the account the
    // tests run under.
    EXPECT_TRUE(r.exit_code == 14u || r.exit_code == 12u) << r.exit_code;
    // The foreign file is neither used nor overwritten with the built-in copy. The program writes
    // its own copy just where the file is missing.
    EXPECT_EQ(read(folder / "libwdi.dll"), planted);
    EXPECT_FALSE(std::filesystem::exists(folder / "calls.txt"));  // not one of its functions ran
    if (r.exit_code == 14u) {
        EXPECT_TRUE(
            has_line(read(folder / driver_log_name),
                     "libwdi.dll is missing from the program's folder, or isn't the right one. Nothing was changed."));
    }
}

TEST_F(DriverRuns, TheScriptedLibraryThroughTheRealLoaderAndLogWindow) {
    const auto folder = fresh_folder("scripted");
    // The first create_list message has spaces on both sides, to show that the log trims it and
    // adds its own indent. The installed-write line names driver.txt, the same file that
    // BW_TEST_DRIVER points to, which is how the check after installing can find WinUSB where the
    // dry run found no driver.
    write(folder / "script.txt",
          "device 0bda 2838 desc Bulk-In, Interface\n"
          "log create_list   listed by the script  \n"
          "log create_list    \n"
          "log install the driver went in\n"
          "installed-write " +
              path_to_utf8(folder / "driver.txt") + " WinUSB\n");
    write(folder / "driver.txt", "\n");  // the simulated stick has no driver yet
    set_env(L"BW_SCRIPTED_WDI", folder / "script.txt");
    set_env(L"BW_SCRIPTED_WDI_CALLS", folder / "calls.txt");
    set_env(L"BW_TEST_DRIVER", folder / "driver.txt");

    // The dry run comes first because it leaves driver.txt alone, so the real run below still
    // meets a stick without a driver. It ends with 0 even though an installation is needed.
    const ProcessRun dry = run(folder, "BrindlewicksSDR_test.exe", {"--driver-dry-run"});
    ASSERT_TRUE(dry.started);
    EXPECT_EQ(dry.exit_code, 0u);
    std::string log = read(folder / driver_log_name);
    EXPECT_TRUE(has_line(log, "    listed by the script")) << log;
    EXPECT_TRUE(has_line(log, "Found USB 0BDA:2838: driver no driver - needs the WinUSB driver")) << log;
    EXPECT_TRUE(has_line(log, "Would install WinUSB for 1 stick(s), 1 kind(s). Dry run: nothing was changed.")) << log;
    // 32769 is WM_APP + 1 (0x8000 + 1), in the range Windows keeps for an application's own
    // messages. window=yes shows that a real log window was handed to the library.
    EXPECT_TRUE(has_line(read(folder / "calls.txt"), "register_logger window=yes message=32769 size=0"));

    // Installing needs administrator rights, unlike the dry run. Without them the run must end
    // with 12, and the checks of the installation itself are left out.
    const bool admin = IsUserAnAdmin() != FALSE;
    const ProcessRun real = run(folder, "BrindlewicksSDR_test.exe", {"--install-driver"});
    log = read(folder / driver_log_name);
    if (!admin) {
        EXPECT_EQ(real.exit_code, 12u);
        return;
    }
    EXPECT_EQ(real.exit_code, 0u) << log;
    EXPECT_TRUE(has_line(log, "Installing WinUSB for USB 0BDA:2838...")) << log;
    EXPECT_TRUE(has_line(log, "    the driver went in")) << log;
    EXPECT_TRUE(has_line(log, "Installed.")) << log;
    EXPECT_TRUE(has_line(log, "Checked: 1 radio stick(s) plugged in, every one on WinUSB.")) << log;
    EXPECT_TRUE(has_line(log, "Done: exit code 0.")) << log;
    const std::string calls = read(folder / "calls.txt");
    // The folder name has the vendor and product ids in lower case, while the log and the recorded
    // calls show them in upper case.
    const std::string temp =
        path_to_utf8(system_driver_host().temporary_folder() / "Brindlewicks SDR driver" / "0bda_2838_all");
    // The install call below must name the same folder and the same inf file as this prepare call,
    // or it would install something other than what was prepared.
    EXPECT_TRUE(has_line(calls, "prepare 0BDA:2838 mi=- folder=" + temp +
                                    " inf=rtl_sdr_radio_stick.inf desc=RTL-SDR radio stick type=0 vendor=- guid=- "
                                    "cat=0 sign=0 cert=- wcid=0 external=0"))
        << calls;
    EXPECT_TRUE(has_line(calls, "install 0BDA:2838 mi=- folder=" + temp +
                                    " inf=rtl_sdr_radio_stick.inf desc=RTL-SDR radio stick window=- filter=0 "
                                    "timeout=120000"))
        << calls;
    EXPECT_TRUE(has_line(calls, "set_log_level 0"));
    EXPECT_TRUE(has_line(calls, "destroy_list"));

    // The driver-update call failing (as the system's can under Wine): 13, its line logged.
    write(folder / "script.txt", "device 0bda 2838\ninstall 0bda 2838 -12\n");
    // The successful run above left WinUSB in this file. Unless it is emptied again, the stick
    // would need no driver and the failing install would never be called.
    write(folder / "driver.txt", "\n");
    const ProcessRun failed = run(folder, "BrindlewicksSDR_test.exe", {"--install-driver"});
    EXPECT_EQ(failed.exit_code, 13u);
    EXPECT_TRUE(has_line(read(folder / driver_log_name), "Installing failed: -12 (Not supported on this system)"));
}

// ---- The main window's side ----

// A child that sleeps and ends with a code.
PROCESS_INFORMATION start_child(std::uint32_t code, std::uint32_t sleep_ms) {
    // The code and the sleep travel through this process's environment. The child gets its own
    // copy when it is created, so a later call with other values doesn't affect a child that is
    // already running.
    SetEnvironmentVariableW(L"BW_EXIT_CODE", std::to_wstring(code).c_str());
    SetEnvironmentVariableW(L"BW_EXIT_SLEEP_MS", std::to_wstring(sleep_ms).c_str());
    // No separate application name is passed below, so Windows takes the program from this command
    // line. The quotes keep a path with spaces together.
    std::wstring command = L"\"" + (build_folder() / "bw_exit_with.exe").wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant.
    EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // Only the thread handle is finished with here. The process handle goes to the caller, and the
    // tests pass it, or a duplicate of it, on to wait_for_installer.
    CloseHandle(pi.hThread);
    return pi;
}

// The outcome outlives a single test, so each waiter test starts by taking and dropping whatever
// an earlier one may have left. Otherwise an old result could pass for the new one.
TEST(InstallerWaiter, ReportsTheCodeOfAChildThatEnds) {
    (void)take_install_outcome();
    auto counter = std::make_shared<CountingNotice>();
    const PROCESS_INFORMATION child = start_child(15, 0);
    // The wait runs on the test's own thread and returns once the outcome is stored, so it can be
    // taken right after. The 20 seconds are a limit the child, which doesn't sleep, shouldn't come
    // near.
    wait_for_installer(child.hProcess, WakeSender(counter), std::chrono::seconds(20));
    EXPECT_EQ(take_install_outcome(), (InstallOutcome{true, 15}));
    EXPECT_EQ(counter->count(), 1u);
}

TEST(InstallerWaiter, EndsAChildThatRunsTooLong) {
    (void)take_install_outcome();
    auto counter = std::make_shared<CountingNotice>();
    // The child would sleep for a minute and is given 200 milliseconds, so the limit is certain to
    // run out first.
    const PROCESS_INFORMATION child = start_child(0, 60'000);
    // A second handle, opened while the child still runs, lets the test look at the process after
    // the waiter is done with the first one. It asks for the right to wait and nothing more.
    const HANDLE watch = OpenProcess(SYNCHRONIZE, FALSE, child.dwProcessId);
    wait_for_installer(child.hProcess, WakeSender(counter), std::chrono::milliseconds(200));
    EXPECT_EQ(take_install_outcome(), (InstallOutcome{false, 0}));
    // Checked after the wait and not straight after OpenProcess, so that a failure here can't skip
    // the waiter and leave the child sleeping.
    ASSERT_TRUE(watch);
    EXPECT_EQ(WaitForSingleObject(watch, 0), WAIT_OBJECT_0);  // it has ended
    CloseHandle(watch);
}

TEST(InstallerWaiter, WaitsOnForAChildItCantEnd) {
    (void)take_install_outcome();
    auto counter = std::make_shared<CountingNotice>();
    // The child ends by itself after 1.5 seconds, well past the 100 milliseconds allowed, so the
    // waiter has to meet its limit while the child is still running.
    const PROCESS_INFORMATION child = start_child(10, 1'500);
    // A handle that may wait and read the code but not end it, as an elevated copy's may be.
    HANDLE limited = nullptr;
    // PROCESS_TERMINATE is left out of the rights on purpose: TerminateProcess needs it, while
    // waiting and reading the exit code work with the two given here.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), child.hProcess, GetCurrentProcess(), &limited,
                                SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0));
    CloseHandle(child.hProcess);
    wait_for_installer(limited, WakeSender(counter), std::chrono::milliseconds(100));
    const auto outcome = take_install_outcome();
    ASSERT_TRUE(outcome);
    // Wine may let the limited handle end it all the same; either way one outcome came.
    if (outcome->finished) {
        // When the child can't be ended, the waiter stays with it past the limit and reports the
        // code it finally ends with.
        EXPECT_EQ(outcome->exit_code, 10u);
    }
    EXPECT_EQ(counter->count(), 1u);
}

class DriverOffer : public testing::ShellTest {
protected:
    // The refusal switch, the installer program and the outcome aren't part of the app, so they
    // are put back here before the base class takes the app down.
    void TearDown() override {
        set_task_dialog_refused(false);
        set_installer_program({});
        (void)take_install_outcome();
        testing::ShellTest::TearDown();
    }
    // Reads back the text of the main window's speech label, which holds the sentence spoken last.
    std::string said() { return window_text(app->speech_label); }
};

// Inside the offer's loop: finds the program's dialog, ticks its check box when asked and answers.
struct Answerer {
    bool tick = false;
    int answer = IDNO;
    // Set on the first tick that finds the dialog. It keeps a later tick from answering twice and
    // tells the test whether a dialog came up at all.
    bool seen = false;
    bool dialog_open_inside = false;
    // The texts of the dialog's child windows, each followed by "|", so a test can search them all
    // at once.
    std::string text_seen;
};
// A timer callback has no parameter for the test's own data, so the callbacks reach the current
// test's Answerer through this pointer. It points to a local variable of the test and must be set
// before the timer starts.
Answerer* answerer = nullptr;

BOOL CALLBACK collect_texts(HWND h, LPARAM) {
    wchar_t text[256]{};
    GetWindowTextW(h, text, 256);
    answerer->text_seen += utf16_to_utf8(std::u16string(reinterpret_cast<char16_t*>(text))) + "|";
    // The ampersand marks the access key and is part of the window text. The tests search for the
    // words without it, which still match as a part of the collected text.
    if (answerer->tick && wcscmp(text, L"&Don't ask again") == 0) {
        // BM_SETCHECK changes how the box looks but tells its parent nothing. The WM_COMMAND sent
        // next delivers the click notice that a real click would, so the dialog learns of the
        // tick.
        SendMessageW(h, BM_SETCHECK, BST_CHECKED, 0);
        SendMessageW(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), BN_CLICKED), reinterpret_cast<LPARAM>(h));
    }
    return TRUE;
}

BOOL CALLBACK find_program_dialog(HWND h, LPARAM out) {
    wchar_t title[64]{};
    GetWindowTextW(h, title, 64);
    wchar_t kind[16]{};
    GetClassNameW(h, kind, 16);
    // "#32770" is the window class of Windows dialogs. Together with the title and the visibility
    // test it keeps other windows of this thread from being taken for the dialog.
    if (wcscmp(title, L"Brindlewick's SDR") == 0 && IsWindowVisible(h) && wcscmp(kind, L"#32770") == 0) {
        *reinterpret_cast<HWND*>(out) = h;
        // FALSE stops the enumeration at the first match. Going on could overwrite the result with
        // a later window.
        return FALSE;
    }
    return TRUE;
}

void CALLBACK answer_dialog(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), find_program_dialog, reinterpret_cast<LPARAM>(&dialog));
    // The timer fires every 50 milliseconds and may be early. Until the dialog exists the tick
    // does nothing and leaves the timer running for another try.
    if (!dialog || answerer->seen) return;
    answerer->seen = true;
    // Has to be read now, while the question is on the screen, because the test can look only
    // after the dialog has closed.
    answerer->dialog_open_inside = dialog_box_open();
    KillTimer(nullptr, id);
    EnumChildWindows(dialog, collect_texts, 0);
    // Posted, not sent, so this callback returns before the dialog acts on the answer. The texts
    // and the tick come first, as the child windows are gone once it closes.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(answerer->answer, BN_CLICKED), 0);
}

TEST_F(DriverOffer, DontAskAgainWithNoIsSavedAndStartsNothing) {
    Answerer a;
    a.tick = true;
    answerer = &a;
    // Must start before the question is asked: ask_install_driver returns only after an answer,
    // and the dialog's own message loop is what delivers the timer to answer_dialog.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, answer_dialog);
    ask_install_driver(*app, 2);
    // Covers the case in which no dialog was found and the callback never stopped the timer.
    // Stopping it a second time merely fails.
    KillTimer(nullptr, timer);
    ASSERT_TRUE(a.seen);
    EXPECT_TRUE(a.dialog_open_inside);
    EXPECT_FALSE(dialog_box_open());
    EXPECT_FALSE(app->driver_offer_open.get());
    EXPECT_FALSE(app->driver_install_running.get());
    // Where the system can't show a task dialog, the plain question appears without a check box.
    // The rest of the test has nothing to check then, so it is skipped and not failed.
    if (a.text_seen.find("Don't ask again") == std::string::npos) GTEST_SKIP() << "no task dialog: " << a.text_seen;
    EXPECT_NE(a.text_seen.find("Your radio sticks need their driver. Install it now?"), std::string::npos)
        << a.text_seen;
    // The tick counts even though the answer was No, and it must be in settings.txt as well as in
    // memory when the call returns.
    EXPECT_TRUE(app->settings.borrow()->driver_dont_ask);
    EXPECT_NE(read(program_folder() / "settings.txt").find("driver don't ask=yes"), std::string::npos);
}

TEST_F(DriverOffer, WithoutTheTaskDialogThePlainQuestionAsks) {
    set_task_dialog_refused(true);
    Answerer a;
    // The tick is asked for here too, but the plain question has no such box, so the setting must
    // stay off.
    a.tick = true;
    answerer = &a;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, answer_dialog);
    ask_install_driver(*app, 1);
    KillTimer(nullptr, timer);
    ASSERT_TRUE(a.seen);
    EXPECT_NE(a.text_seen.find("Your radio stick needs its driver. Install it now?"), std::string::npos) << a.text_seen;
    EXPECT_EQ(a.text_seen.find("Don't ask again"), std::string::npos);
    EXPECT_FALSE(app->settings.borrow()->driver_dont_ask);
    EXPECT_FALSE(app->driver_offer_open.get());
    EXPECT_EQ(app->open_message_boxes.get(), 0u);
}

TEST_F(DriverOffer, TheMenuCommandsSentences) {
    on_install_driver_command(*app);
    EXPECT_EQ(said(), "No radio stick is plugged in.");
    // Stands in for a running installation without starting one. Both the menu command and a
    // direct start must then answer with the sentence and do nothing else.
    app->driver_install_running.set(true);
    on_install_driver_command(*app);
    EXPECT_EQ(said(), "The radio driver is being installed now.");
    start_driver_install(*app);
    EXPECT_EQ(said(), "The radio driver is being installed now.");
    // Put back by hand, because no installer ran that would clear it at its end.
    app->driver_install_running.set(false);
}

TEST_F(DriverOffer, TheElevatedRunAndItsResult) {
    SetEnvironmentVariableW(L"BW_EXIT_CODE", L"0");
    // The sleep keeps the child alive long enough for the running flag and the first sentence to
    // be checked before it ends.
    SetEnvironmentVariableW(L"BW_EXIT_SLEEP_MS", L"300");
    set_installer_program(build_folder() / "bw_exit_with.exe");
    app->auto_start_pending.set(false);
    start_driver_install(*app);
    if (!app->driver_install_running.get()) {
        // Wine refused "runas": told at once, nothing runs.
        std::printf("note: runas was refused here\n");
        EXPECT_EQ(said(), "Driver not installed.");
        return;
    }
    EXPECT_EQ(said(), "Installing the radio driver. This can take a minute.");
    // Waits for at most about ten seconds (1000 rounds of 10 milliseconds). The messages have to
    // be pumped, since the app learns of the end through its message loop.
    for (int i = 0; i < 1000 && app->driver_install_running.get(); ++i) {
        Sleep(10);
        pump();
    }
    ASSERT_FALSE(app->driver_install_running.get());
    EXPECT_TRUE(app->driver_install_finished_at.get().has_value());
    // A success starts the radio and tells it 4 to 6 seconds later, at a tick.
    EXPECT_EQ(app->driver_notice.get(), "Radio driver installed.");
    EXPECT_TRUE(radio_running(*app));
    // The notice is fresh, so this call must leave it waiting. Only the call made after the four
    // seconds takes it and speaks it.
    show_driver_balloon(*app);
    EXPECT_EQ(app->driver_notice.get(), "Radio driver installed.");
    // Moves the start of the notice four seconds into the past, the lower bound of the delay, so
    // the test needn't sleep that long.
    app->driver_notice_since.set(clock().steady_now() - std::chrono::seconds(4));
    show_driver_balloon(*app);
    EXPECT_EQ(app->driver_notice.get(), std::nullopt);
    EXPECT_EQ(said(), "Radio driver installed.");
    stop_radio(*app);
}

TEST_F(DriverOffer, AFailureWithoutARadioIsToldAtOnce) {
    app->auto_start_pending.set(false);
    // Stores the result directly and then calls the handler for it, which tests the telling of a
    // failure without a process.
    put_install_outcome({true, 14});
    on_driver_install_done(*app);
    EXPECT_EQ(said(), driver_result_text(true, 14));
    EXPECT_FALSE(radio_running(*app));
    EXPECT_FALSE(app->driver_just_installed.get());
}

TEST_F(DriverOffer, StatusWordsOnlyWhileTheRadioRuns) {
    set_status(*app, "radio not found");
    // No radio runs yet, so neither a count of two nor a count of zero may touch the status.
    set_driver_status_text(*app, 2);
    EXPECT_EQ(app->status_text.get(), "radio not found");  // no radio runs
    set_driver_status_text(*app, 0);
    EXPECT_EQ(app->status_text.get(), "radio not found");

    start_radio(*app);
    ASSERT_TRUE(radio_running(*app));
    set_status(*app, "radio not found");
    set_driver_status_text(*app, 2);
    // The driver hint replaces "radio not found". The count picks the wording, 2 the plural and 1
    // the singular, and 0 brings the original words back.
    EXPECT_EQ(app->status_text.get(), "your radio sticks need their driver");
    set_driver_status_text(*app, 1);
    EXPECT_EQ(app->status_text.get(), "your radio stick needs its driver");
    set_driver_status_text(*app, 0);
    EXPECT_EQ(app->status_text.get(), "radio not found");
    set_status(*app, "playing");
    set_driver_status_text(*app, 1);
    // Any hint is held back while the status says something other than the missing radio, so a
    // playing radio keeps its words.
    EXPECT_EQ(app->status_text.get(), "playing");
    stop_radio(*app);
}

}  // namespace
}  // namespace bw
