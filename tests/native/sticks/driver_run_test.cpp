/*
 * Drives a driver install from its command switches to its exit code against fakes, then checks
 * the log file and the built-in files on real folders. The library is a table of plain functions
 * that can't carry state, so they all read their script from, and record into, the one FakeLibrary
 * that lib points at. FakeHost hands out that table and keeps the log as a string, while
 * FakeDevices answers the recheck that follows an install. The DriverRun fixture installs these
 * fakes as globals and takes them out again, so each test must finish its run while the fixture is
 * alive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/driver_host.h"
#include "platform/setup_devices.h"
#include "src/base/files.h"
#include "src/sticks/driver_install/log.h"
#include "src/sticks/driver_install/run.h"
#include "testkit/fake_clock.h"
#include "testkit/temp_folder.h"

namespace bw {
namespace {

// ---- A fake driver-install library: plain functions over one record of what it was told ----

struct FakeDevice {
    // The default ids are the ones the tests treat as a radio stick. A test that wants some other
    // device sets both.
    std::uint16_t vid = 0x0BDA, pid = 0x2838;
    // Set only for one interface of a composite stick. Interface 0 and no interface are different
    // cases, so this can't be a plain number with 0 as its default.
    std::optional<std::uint8_t> interface_number;
    std::optional<std::string> driver;
    std::string description = "Bulk-In, Interface";
};

// The upper fields are the script a test sets before a run, and the rest is what the calls left
// behind. Assigning a new FakeLibrary clears both, including on_installed, so a test that reuses
// the fixture has to call winusb_after_install again.
struct FakeLibrary {
    std::vector<FakeDevice> devices;
    // Zero means success, but an empty devices list still makes the call return -4. Any other
    // value is returned as it is and no list is made.
    std::int32_t list_result = 0;
    // Keyed by vendor and product id. A kind with no entry succeeds, so tests name only the
    // failures.
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::int32_t> prepare_results, install_results;
    // Called after each successful install with the kind's ids.
    std::function<void(std::uint16_t, std::uint16_t)> on_installed;
    // Lines the library logs during each call that can report.
    std::vector<std::string> log_lines;

    // What happened.
    std::vector<std::string> calls;
    // Prepare and install both add to this, in call order, so a kind that gets through both calls
    // leaves two entries.
    std::vector<std::string> folders;
    std::vector<std::string> descriptions_in_calls;
    std::vector<std::string> descriptions_after;  // each record's text when the list went back
    std::vector<std::int32_t> log_levels;

    // The library's own records and texts while a list is out.
    std::vector<WdiDevice> records;
    // The records point into these strings, so neither vector may change while a list is out.
    std::vector<std::string> own_descriptions, own_drivers;
    std::vector<std::string> queued;
};

// Set by the DriverRun constructor and null outside it. Every fake function but fake_strerror
// dereferences it without a check, which is why fake_strerror alone can be used in a test without
// the fixture.
FakeLibrary* lib = nullptr;
// Empty until FakeHost has made a log window. Lines logged before that are queued, but nobody is
// told about them.
std::function<void()> post_log_message;

// Queues each line before posting its message, so that whoever handles the message finds the line
// waiting. There is one message for each line, and nothing is read here: the reader runs later,
// from dispatch_waiting_messages.
void log_during_call() {
    for (const std::string& line : lib->log_lines) {
        lib->queued.push_back(line);
        if (post_log_message) post_log_message();
    }
}

// Gives "0BDA:2838" for a whole stick and "0BDA:2838/0" for interface 0 of a composite one. The
// interface number counts only when is_composite is set, since the record holds 0 there for whole
// sticks too.
std::string kind_of(const WdiDevice& d) {
    char text[32];
    std::snprintf(text, sizeof text, "%04X:%04X", d.vid, d.pid);
    return std::string(text) + (d.is_composite ? "/" + std::to_string(d.interface_number) : "");
}

std::int32_t fake_create_list(WdiDevice** list, const WdiListOptions* o) {
    // The three options are written as digits side by side, so every device, no hubs and trimmed
    // texts reads "create_list 101".
    lib->calls.push_back("create_list " + std::to_string(o->list_all) + std::to_string(o->list_hubs) +
                         std::to_string(o->trim_texts));
    log_during_call();
    *list = nullptr;
    // A scripted failure wins over the device count. With nothing scripted and no devices the
    // answer is -4, which the run takes as no device rather than as an error. Records stay as they
    // were, and so empty on a fresh FakeLibrary, which the tests use to tell whether a list was
    // made.
    if (lib->list_result != 0 || lib->devices.empty()) return lib->list_result != 0 ? lib->list_result : -4;
    // Sized in one go, because the loop below links the records by address and a later
    // reallocation would leave those links dangling.
    lib->records.assign(lib->devices.size(), WdiDevice{});
    lib->own_descriptions.clear();
    lib->own_drivers.clear();
    // All strings are stored before any pointer to one is taken. Doing both in one loop would
    // break, since a growing vector moves its strings and short ones keep their text inside the
    // string object.
    for (const FakeDevice& d : lib->devices) {
        lib->own_descriptions.push_back(d.description);
        lib->own_drivers.push_back(d.driver.value_or(""));
    }
    for (std::size_t i = 0; i < lib->devices.size(); ++i) {
        WdiDevice& r = lib->records[i];
        const FakeDevice& d = lib->devices[i];
        r.next = i + 1 < lib->records.size() ? &lib->records[i + 1] : nullptr;
        r.vid = d.vid;
        r.pid = d.pid;
        r.is_composite = d.interface_number ? 1 : 0;
        r.interface_number = d.interface_number.value_or(0);
        r.description = lib->own_descriptions[i].data();
        // A device without a driver gets a null pointer, not an empty text, so the run has to cope
        // with null here.
        r.driver = d.driver ? lib->own_drivers[i].data() : nullptr;
    }
    *list = lib->records.data();
    return 0;
}

std::int32_t fake_destroy_list(WdiDevice* list) {
    // A wrong pointer gets its own wording, so a test can tell the right list going back from
    // something else being freed.
    lib->calls.push_back(list == lib->records.data() ? "destroy_list" : "destroy_list of something else");
    // Copies the texts at this moment, which shows whether the run put the library's own
    // description pointers back before it returned the list.
    for (const WdiDevice& r : lib->records) lib->descriptions_after.push_back(r.description);
    return 0;
}

std::int32_t fake_prepare(WdiDevice* d, const char* folder, const char* inf, const WdiPrepareOptions* o) {
    // Adds " texts" or " flags" only when an optional field is set. A test that compares the whole
    // line therefore also proves that none of those fields were used.
    lib->calls.push_back(
        "prepare " + kind_of(*d) + " " + inf + " type " + std::to_string(o->driver_type) +
        (o->vendor_name || o->device_interface_id || o->certificate_subject ? " texts" : "") +
        (o->disable_catalogue || o->disable_signing || o->wcid_driver || o->external_inf ? " flags" : ""));
    lib->folders.push_back(folder);
    lib->descriptions_in_calls.push_back(d->description);
    log_during_call();
    const auto found = lib->prepare_results.find({d->vid, d->pid});
    return found == lib->prepare_results.end() ? 0 : found->second;
}

std::int32_t fake_install(WdiDevice* d, const char* folder, const char* inf, const WdiInstallOptions* o) {
    // As with prepare, the window and filter words appear only when those options are set, so an
    // exact match proves that they weren't.
    lib->calls.push_back("install " + kind_of(*d) + " " + inf + " timeout " +
                         std::to_string(o->pending_install_timeout_ms) + (o->owner_window ? " window" : "") +
                         (o->filter_driver ? " filter" : ""));
    lib->folders.push_back(folder);
    lib->descriptions_in_calls.push_back(d->description);
    log_during_call();
    const auto found = lib->install_results.find({d->vid, d->pid});
    const std::int32_t code = found == lib->install_results.end() ? 0 : found->second;
    // Runs only on success and before the call returns, so the system's view has already changed
    // when the recheck starts. It changes the scripted devices, not the records that are still
    // out.
    if (code == 0 && lib->on_installed) lib->on_installed(d->vid, d->pid);
    return code;
}

const char* fake_strerror(std::int32_t code) {
    // A null text is a case of its own: the error text must then come out with empty brackets.
    if (code == -77) return nullptr;
    if (code == -3) return "Access denied";
    return "Scripted failure";
}

std::int32_t fake_register_logger(void*, std::uint32_t message, std::uint32_t size) {
    lib->calls.push_back("register_logger " + std::to_string(message) + " " + std::to_string(size));
    return 0;
}

// Takes the oldest queued line, so lines come out in the order they were logged. A negative result
// means nothing is waiting.
std::int32_t fake_read_logger(char* buffer, std::uint32_t size, std::uint32_t* message_size) {
    if (lib->queued.empty()) return -5;
    const std::string line = lib->queued.front();
    lib->queued.erase(lib->queued.begin());
    // Keeps one byte back for the terminator. A longer line is cut to fit and its rest is lost,
    // because the line has already left the queue.
    const std::size_t n = std::min<std::size_t>(line.size(), size - 1);
    std::copy_n(line.data(), n, buffer);
    buffer[n] = '\0';
    *message_size = static_cast<std::uint32_t>(n);
    return static_cast<std::int32_t>(n);
}

std::int32_t fake_set_log_level(std::int32_t level) {
    lib->log_levels.push_back(level);
    return 0;
}

// Appends to a string owned by the host, so the text outlives the log that wrote it and a test can
// read it after the run.
class MemoryFile final : public AppendFile {
public:
    explicit MemoryFile(std::string& text) : text_(text) {}
    void append(std::string_view bytes) override { text_ += bytes; }

private:
    std::string& text_;
};

// Stands in for the system for as long as it lives: the constructor installs it as the driver host
// and the destructor takes it out. Its log text keeps growing from run to run, so tests that run
// more than once clear it in between.
class FakeHost final : public DriverHost {
public:
    bool admin = true;
    bool library_present = true;
    bool window_possible = true;
    int loads = 0;
    int posted = 0;
    std::string log_text;
    std::filesystem::path temp = "/fake-temp";

    FakeHost() { set_driver_host(this); }
    ~FakeHost() override {
        set_driver_host(nullptr);
        // The function holds a pointer to this host, so it must not outlive it.
        post_log_message = nullptr;
    }

    bool user_is_admin() override { return admin; }
    std::optional<DriverLibrary> load_library(const std::filesystem::path& path,
                                              std::span<const std::uint8_t>) override {
        // Counted before the check for a missing library, so a failed attempt counts as a load
        // too.
        ++loads;
        EXPECT_EQ(path.filename(), "libwdi.dll");
        if (!library_present) return std::nullopt;
        return DriverLibrary{fake_create_list, fake_destroy_list,    fake_prepare,     fake_install,
                             fake_strerror,    fake_register_logger, fake_read_logger, fake_set_log_level};
    }
    std::optional<void*> make_log_window(std::function<void()> on_message) override {
        if (!window_possible) return std::nullopt;
        on_message_ = std::move(on_message);
        // Posting only counts, as a real message queue would only hold the message. The handler
        // runs when the run asks for waiting messages, not inside the library's call.
        post_log_message = [this] { ++posted; };
        return static_cast<void*>(this);
    }
    void dispatch_waiting_messages() override {
        // Each message is counted off after its handler returns, and the count is read afresh
        // every time, so a message posted by a handler is delivered in the same call.
        for (; posted > 0; --posted) on_message_();
    }
    std::filesystem::path temporary_folder() override { return temp; }
    std::unique_ptr<AppendFile> open_for_appending(const std::filesystem::path&) override {
        // The path is ignored: every log that is opened through this host ends up in the one
        // string.
        return std::make_unique<MemoryFile>(log_text);
    }

    std::vector<std::string> log_lines() const { return split_lines(log_text); }

private:
    std::function<void()> on_message_;
};

// The system's device list for the recheck, as a function of how often it was read.
class FakeDevices final : public SetupDevices {
public:
    std::function<std::vector<SetupDevice>(int)> list = [](int) { return std::vector<SetupDevice>{}; };
    int scans = 0;
    FakeDevices() { set_setup_devices(this); }
    ~FakeDevices() override { set_setup_devices(nullptr); }
    // Passes the number of earlier scans, so the first scan calls list with 0. A script can use
    // that to change its answer from one scan to the next.
    std::vector<SetupDevice> present_usb_devices() override { return list(scans++); }
};

// Builds an id in Windows' form, such as USB\VID_0BDA&PID_2838&MI_00\2 for interface 0 of the
// second device. The zero before the interface number is fixed, so this works for interfaces 0 to
// 9.
std::string instance_id(const FakeDevice& d, int n) {
    char text[64];
    std::snprintf(text, sizeof text, "USB\\VID_%04X&PID_%04X", d.vid, d.pid);
    std::string id = text;
    if (d.interface_number) id += "&MI_0" + std::to_string(*d.interface_number);
    return id + "\\" + std::to_string(n);
}

// The members are built before the constructor body runs and destroyed after the destructor body,
// so library and fake_clock exist for as long as the globals point at them.
class DriverRun : public ::testing::Test {
public:  // the cases' set-ups reach in through a reference
    DriverRun() {
        lib = &library;
        set_clock(&fake_clock);
        // The recheck waits on this clock, so its fifteen seconds pass in fake time.
        fake_clock.set_auto_advance(true);
        // The capture's state is shared by the whole process. It is reset before and after each
        // test so that no test sees what another one set up.
        reset_library_log_capture();
        // By default the system lists what the library lists, with the library's services.
        devices.list = [this](int) { return system_view(); };
    }
    ~DriverRun() override {
        set_clock(nullptr);
        reset_library_log_capture();
        lib = nullptr;
    }

    std::vector<SetupDevice> system_view() const {
        std::vector<SetupDevice> out;
        int n = 0;
        // Numbering from 1 keeps the ids of two identical sticks apart, as two plugged-in devices
        // would be.
        for (const FakeDevice& d : library.devices) out.push_back({instance_id(d, ++n), d.driver});
        return out;
    }
    // From the next scan on, the sticks of these ids are on WinUSB.
    void winusb_after_install() {
        library.on_installed = [this](std::uint16_t vid, std::uint16_t pid) {
            // Changes every device with these ids, so one install brings up all sticks of a kind.
            // The usbccgp parent of a composite stick is left alone, since only its interfaces
            // take WinUSB.
            for (FakeDevice& d : library.devices)
                if (d.vid == vid && d.pid == pid && (!d.driver || *d.driver != "usbccgp")) d.driver = "WinUSB";
        };
    }
    bool logged(const std::string& line) const {
        const auto lines = host.log_lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool logged_starting(const std::string& start) const {
        const auto lines = host.log_lines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
    }
    // Matches the start of a call, so "destroy_list" also counts "destroy_list of something else".
    // Tests that care about the difference count the longer text as well.
    int count(const std::string& call_start) const {
        return static_cast<int>(std::count_if(library.calls.begin(), library.calls.end(),
                                              [&](const std::string& c) { return c.starts_with(call_start); }));
    }
    int run(bool install) {
        // The log is local, so it is closed before the test reads the text.
        DriverLog log = open_driver_log_in("/fake-folder", host.temp);
        return install_driver(install, log);
    }

    testkit::FakeClock fake_clock;
    FakeLibrary library;
    FakeHost host;
    FakeDevices devices;
};

FakeDevice stick(std::optional<std::string> driver = std::nullopt, std::uint16_t pid = 0x2838) {
    FakeDevice d;
    d.pid = pid;
    d.driver = std::move(driver);
    return d;
}

// Checks each exit code together with the log line that explains it. Codes 0, 10 and 11 have
// several causes, and 13 covers failing to prepare, failing to install and a stick that stays off
// WinUSB.
TEST_F(DriverRun, ExitCodesAndTheirLastLines) {
    struct Case {
        const char* name;
        bool install;
        std::function<void(DriverRun&)> setup;
        int code;
        const char* last_line;
    };
    // Two rows are easy to miss. A driver named "winusb" counts as WinUSB, so letter case doesn't
    // matter there, and a list that fails with -1 ends like an empty one. The row that installs
    // without the rights has no devices, so its 12 also shows that rights are checked before the
    // list.
    const Case cases[] = {
        {"a dry run that would install", false, [](DriverRun& t) { t.library.devices = {stick()}; }, 0,
         "Would install WinUSB for 1 stick(s), 1 kind(s). Dry run: nothing was changed."},
        {"an install that comes up on WinUSB", true,
         [](DriverRun& t) {
             t.library.devices = {stick()};
             t.winusb_after_install();
         },
         0, "Checked: 1 radio stick(s) plugged in, every one on WinUSB."},
        {"every stick on WinUSB already", true, [](DriverRun& t) { t.library.devices = {stick("WinUSB")}; }, 10,
         "Every radio stick already has the WinUSB driver. Nothing to do."},
        {"a dry run with nothing to change", false, [](DriverRun& t) { t.library.devices = {stick("winusb")}; }, 10,
         "Every radio stick already has the WinUSB driver. Nothing to do."},
        {"no device at all", true, [](DriverRun& t) { t.library.list_result = -4; }, 11,
         "No radio stick is plugged in."},
        {"only other devices", true,
         [](DriverRun& t) {
             FakeDevice mouse;
             mouse.vid = 0x046D;
             mouse.pid = 0xC52B;
             t.library.devices = {mouse};
         },
         11, "No radio stick is plugged in."},
        {"the list can't be read", true, [](DriverRun& t) { t.library.list_result = -1; }, 11,
         "No radio stick is plugged in."},
        {"install without the rights", true, [](DriverRun& t) { t.host.admin = false; }, 12,
         "Installing needs Windows' permission, and this was started without it. Nothing was changed."},
        {"the only kind fails to prepare", true,
         [](DriverRun& t) {
             t.library.devices = {stick()};
             t.library.prepare_results[{0x0BDA, 0x2838}] = -1;
         },
         13, "Getting the driver ready failed: -1 (Scripted failure)"},
        {"the only kind fails to install", true,
         [](DriverRun& t) {
             t.library.devices = {stick()};
             t.library.install_results[{0x0BDA, 0x2838}] = -3;
         },
         13, "Installing failed: -3 (Access denied)"},
        {"installed but still off WinUSB", true, [](DriverRun& t) { t.library.devices = {stick()}; }, 13,
         "Still not on WinUSB after 15 seconds: USB 0BDA:2838: driver no driver - needs the WinUSB driver"},
        {"no library", true, [](DriverRun& t) { t.host.library_present = false; }, 14,
         "libwdi.dll is missing from the program's folder, or isn't the right one. Nothing was changed."},
        {"a dry run without the rights still counts", false,
         [](DriverRun& t) {
             t.host.admin = false;
             // Two sticks with the same ids make the line say 2 sticks but 1 kind.
             t.library.devices = {stick(), stick()};
         },
         0, "Would install WinUSB for 2 stick(s), 1 kind(s). Dry run: nothing was changed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so whatever an earlier case changed has to be put back
        // before the next set-up runs. A new case that changes another field, such as
        // window_possible, needs a reset here too.
        library = FakeLibrary{};
        host.admin = true;
        host.library_present = true;
        host.log_text.clear();
        devices.list = [this](int) { return system_view(); };
        c.setup(*this);
        EXPECT_EQ(run(c.install), c.code);
        const auto lines = host.log_lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.last_line);
        EXPECT_TRUE(lines.front().starts_with("Brindlewick's SDR radio driver install, version "));
        // The list, whenever there was one, went back to the library once.
        EXPECT_EQ(count("destroy_list"), library.records.empty() ? 0 : 1);
        // Needed next to the check above, whose count would accept a wrong pointer as well.
        EXPECT_EQ(count("destroy_list of something else"), 0);
    }
}

TEST_F(DriverRun, FirstLineNamesTheRunAndItsRights) {
    host.admin = false;
    library.devices = {stick()};
    run(false);
    EXPECT_EQ(host.log_lines().front(), "Brindlewick's SDR radio driver install, version " BW_VERSION
                                        ", dry run (nothing is changed), without Windows' permission, " +
                                            driver_log_time_stamp(fake_clock.wall_now()) + ".");
}

// Both results end in exit code 11, so only the log tells them apart: -4 just means that nothing
// is plugged in, while -1 leaves a line with the code and its text.
TEST_F(DriverRun, ReadingTheListIsLoggedOnlyForRealFailures) {
    library.list_result = -4;
    EXPECT_EQ(run(true), 11);
    EXPECT_FALSE(logged_starting("Reading the USB devices: "));

    host.log_text.clear();
    library.list_result = -1;
    EXPECT_EQ(run(true), 11);
    EXPECT_TRUE(logged("Reading the USB devices: -1 (Scripted failure)"));
}

// The rights are checked before the library is loaded, so a refused install touches nothing.
TEST_F(DriverRun, WithoutRightsNothingIsLoaded) {
    host.admin = false;
    EXPECT_EQ(run(true), 12);
    EXPECT_EQ(host.loads, 0);
    EXPECT_TRUE(library.calls.empty());
}

// With every kind failed there is nothing to wait for, so the run ends without scanning the
// system. The list still has to go back to the library on this path.
TEST_F(DriverRun, PreparingFailsForTheOnlyKindWithoutARecheck) {
    library.devices = {stick()};
    library.prepare_results[{0x0BDA, 0x2838}] = -1;
    EXPECT_EQ(run(true), 13);
    EXPECT_EQ(library.calls.back(), "destroy_list");
    EXPECT_EQ(count("install"), 0);
    EXPECT_EQ(devices.scans, 0);
}

TEST_F(DriverRun, StillNeedingAfterFifteenSecondsIsAFailure) {
    library.devices = {stick()};
    const SteadyTime start = fake_clock.steady_now();
    EXPECT_EQ(run(true), 13);
    // Every half second for 15 s and any part of a second more.
    EXPECT_GT(fake_clock.steady_now() - start, std::chrono::seconds(15));
    // The scans come at 0, 0.5 and so on up to 15.0, which makes 31, and one more at 15.5, the
    // first to find more than 15 seconds gone. That gives 32 scans with 31 waits of half a second
    // between them.
    EXPECT_LE(fake_clock.steady_now() - start, std::chrono::milliseconds(15'500));
    EXPECT_EQ(devices.scans, 32);
}

// An empty recheck must not pass as every stick being on WinUSB, which is trivially true of no
// sticks. It ends as no stick plugged in, with code 11, although the install itself succeeded.
TEST_F(DriverRun, SticksPulledOutDuringTheRecheckAreNotAllChecked) {
    library.devices = {stick()};
    devices.list = [](int) { return std::vector<SetupDevice>{}; };
    EXPECT_EQ(run(true), 11);
    EXPECT_FALSE(logged_starting("Checked: "));
    EXPECT_FALSE(logged_starting("Still not on WinUSB"));
    EXPECT_EQ(host.log_lines().back(), "No radio stick is plugged in.");
}

// Code 15 stands for a partly successful run. The failed stick is still plugged in without a
// driver, so the recheck uses up its whole fifteen seconds before it names that stick.
TEST_F(DriverRun, OneOfTwoKindsFailsWhileTheOtherComesUp) {
    library.devices = {stick(std::nullopt, 0x2838), stick(std::nullopt, 0x2832)};
    library.install_results[{0x0BDA, 0x2832}] = -3;
    winusb_after_install();
    const SteadyTime start = fake_clock.steady_now();
    EXPECT_EQ(run(true), 15);
    EXPECT_GT(fake_clock.steady_now() - start, std::chrono::seconds(15));
    EXPECT_TRUE(logged("Installing failed: -3 (Access denied)"));
    EXPECT_TRUE(
        logged("Still not on WinUSB after 15 seconds: USB 0BDA:2832: driver no driver - needs the WinUSB driver"));
    EXPECT_FALSE(logged_starting("Checked: "));
}

TEST_F(DriverRun, AllKindsUpWhileOneFailedIsPartly) {
    // The failed kind's stick was pulled out: every remaining stick is on WinUSB.
    library.devices = {stick(std::nullopt, 0x2838), stick(std::nullopt, 0x2832)};
    library.install_results[{0x0BDA, 0x2832}] = -3;
    winusb_after_install();
    devices.list = [this](int) {
        auto all = system_view();
        // Drops the last device, which is the 2832 stick whose install fails.
        all.pop_back();
        return all;
    };
    // The recheck alone would be a success. The failed install is remembered and still turns the
    // result into 15.
    EXPECT_EQ(run(true), 15);
    EXPECT_EQ(host.log_lines().back(), "Checked: 1 radio stick(s) plugged in, every one on WinUSB.");
}

TEST_F(DriverRun, TwoIdenticalSticksAreOneKind) {
    library.devices = {stick(), stick()};
    EXPECT_EQ(run(false), 0);
    EXPECT_TRUE(logged("Would install WinUSB for 2 stick(s), 1 kind(s). Dry run: nothing was changed."));
    EXPECT_EQ(count("prepare"), 0);

    // The dry run left its own calls and lines behind, and the counts below would include them.
    library.calls.clear();
    host.log_text.clear();
    winusb_after_install();
    EXPECT_EQ(run(true), 0);
    // Two sticks of one kind are prepared and installed once, and that one install brings up both.
    EXPECT_EQ(count("prepare"), 1);
    EXPECT_EQ(count("install"), 1);
    EXPECT_TRUE(logged("Checked: 2 radio stick(s) plugged in, every one on WinUSB."));
}

// The parent on usbccgp is neither listed as found nor installed for, and interface 1 is already
// on WinUSB. Only interface 0 needs the driver, so the run makes one prepare and one install.
TEST_F(DriverRun, ACompositeStickInstallsForItsInterfaceZero) {
    FakeDevice parent = stick("usbccgp");
    FakeDevice zero = stick();
    zero.interface_number = 0;
    FakeDevice one = stick("WinUSB");
    one.interface_number = 1;
    library.devices = {parent, zero, one};
    winusb_after_install();
    EXPECT_EQ(run(true), 0);
    EXPECT_TRUE(logged("Found USB 0BDA:2838, interface 0: driver no driver - needs the WinUSB driver"));
    EXPECT_FALSE(logged_starting("Found USB 0BDA:2838: driver usbccgp"));
    EXPECT_TRUE(logged("Installing WinUSB for USB 0BDA:2838, interface 0..."));
    ASSERT_EQ(library.folders.size(), 2u);
    // The folder name is made of the ids in lower-case hex and the interface number. Install must
    // get the folder that prepare filled, so the two entries have to be equal.
    EXPECT_EQ(library.folders[0], "/fake-temp/Brindlewicks SDR driver/0bda_2838_0");
    EXPECT_EQ(library.folders[1], library.folders[0]);
    // Calls 0 and 1 are the logger's registration and the list, so the first prepare is call 2.
    EXPECT_EQ(library.calls[2], "prepare 0BDA:2838/0 rtl_sdr_radio_stick.inf type 0");
    EXPECT_EQ(library.calls[3], "install 0BDA:2838/0 rtl_sdr_radio_stick.inf timeout 120000");
}

TEST_F(DriverRun, WholeSticksUseTheAllFolderAndTheOptionsOfTheRun) {
    library.devices = {stick("usbccgp-is-not-it")};
    library.devices[0].driver = std::nullopt;
    winusb_after_install();
    EXPECT_EQ(run(true), 0);
    // A stick without an interface number gets "all" in its folder name, which keeps it apart from
    // interface 0 with the same ids.
    EXPECT_EQ(library.folders[0], "/fake-temp/Brindlewicks SDR driver/0bda_2838_all");
    // The capture is set up before the list is made; every device, no hubs, texts trimmed.
    EXPECT_EQ(library.calls[0], "register_logger 32769 0");
    EXPECT_EQ(library.calls[1], "create_list 101");
    // Information and above once the capture is set up; every message for the installation.
    EXPECT_EQ(library.log_levels, (std::vector<std::int32_t>{1, 0}));
    EXPECT_TRUE(logged("Installing WinUSB for USB 0BDA:2838..."));
    EXPECT_TRUE(logged("Installed."));
}

TEST_F(DriverRun, TheRecordCarriesTheProgramsDescriptionOnlyDuringTheCalls) {
    library.devices = {stick(), stick(std::nullopt, 0x2832)};
    library.devices[1].description = "Second";
    library.prepare_results[{0x0BDA, 0x2832}] = -1;
    winusb_after_install();
    run(true);
    // Three calls: prepare and install for the first stick, then the prepare that fails for the
    // second. The second stick's own text must be back afterwards too, so the failing path has to
    // restore it as well.
    EXPECT_EQ(library.descriptions_in_calls,
              (std::vector<std::string>{"RTL-SDR radio stick", "RTL-SDR radio stick", "RTL-SDR radio stick"}));
    EXPECT_EQ(library.descriptions_after, (std::vector<std::string>{"Bulk-In, Interface", "Second"}));
}

// A library line is trimmed at both ends and indented by four spaces, and one that is blank after
// trimming is dropped. The lines logged while the list was made must be in the log before the run
// writes its first "Found" line.
TEST_F(DriverRun, LibraryLinesComeBetweenTheRunsLines) {
    library.devices = {stick()};
    library.log_lines = {"  listed two devices \t", "   ", "done"};
    EXPECT_EQ(run(false), 0);
    const auto lines = host.log_lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "    listed two devices");
    EXPECT_EQ(lines[2], "    done");
    EXPECT_TRUE(lines[3].starts_with("Found USB 0BDA:2838"));
}

// Without a window there is nothing to notify, so the run skips the capture altogether, sets no
// log level and still does its work.
TEST_F(DriverRun, WithoutALogWindowNothingIsCaptured) {
    host.window_possible = false;
    library.devices = {stick()};
    library.log_lines = {"never seen"};
    EXPECT_EQ(run(false), 0);
    EXPECT_FALSE(logged("    never seen"));
    EXPECT_EQ(count("register_logger"), 0);
    EXPECT_TRUE(library.log_levels.empty());
}

// The library has a line ready, but its message arrives while no capture is set up. That message
// must not be kept and written to a log that is opened later.
TEST_F(DriverRun, ANotificationWithoutAReaderIsDropped) {
    reset_library_log_capture();
    library.queued = {"waiting"};
    on_library_log_message();
    DriverLog log = open_driver_log_in("/fake-folder", host.temp);
    pump_messages_while_installing(log);
    EXPECT_EQ(host.log_text, "");
}

TEST_F(DriverRun, TheSwitches) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // No code means that the arguments hold no driver switch, so the command did nothing and
        // the program should start as usual.
        std::optional<int> code;
        bool installs;
    };
    // The switches must match exactly, letter case included. When both are given, installing wins
    // over the dry run, whatever their order suggests.
    const Case cases[] = {
        {"neither", {"C:\\p\\BrindlewicksSDR.exe", "--updated"}, std::nullopt, false},
        {"another letter case", {"--Install-Driver"}, std::nullopt, false},
        {"the dry run", {"--driver-dry-run"}, 0, false},
        {"install", {"--install-driver"}, 0, true},
        {"both install", {"--driver-dry-run", "x", "--install-driver"}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library = FakeLibrary{};
        library.devices = {stick()};
        winusb_after_install();
        host.log_text.clear();
        EXPECT_EQ(run_driver_install_command(c.args), c.code);
        EXPECT_EQ(count("install"), c.installs ? 1 : 0);
        if (c.code) {
            const auto lines = split_lines(host.log_text);
            ASSERT_GE(lines.size(), 2u);
            // The text ends in two line breaks, so the last line is empty and the exit code stands
            // on the line before it. The blank line separates this run from the next one in the
            // same file.
            EXPECT_EQ(lines[lines.size() - 2], "Done: exit code " + std::to_string(*c.code) + ".");
            EXPECT_EQ(lines.back(), "");
            EXPECT_TRUE(host.log_text.ends_with(".\n\n"));
        } else {
            EXPECT_EQ(host.log_text, "");
        }
    }
}

TEST(DriverRunTexts, LibraryErrorTextsAndKinds) {
    EXPECT_EQ(library_error_text(fake_strerror, -3), "-3 (Access denied)");
    EXPECT_EQ(library_error_text(fake_strerror, -77), "-77 ()");
    // The byte FF can't occur in UTF-8, so it is replaced by U+FFFD, whose three bytes are EF BF
    // BD. The log stays valid text whatever the library returns.
    EXPECT_EQ(library_error_text([](std::int32_t) -> const char* { return "bad \xff text"; }, 5),
              "5 (bad \xEF\xBF\xBD text)");

    // The first two differ only in their driver, which is no part of a kind, so b adds nothing.
    // The third is interface 0 of the same ids and does make a kind of its own. Kinds come out in
    // the order they are first seen.
    UsbDriverInfo a{std::nullopt, std::nullopt, 0x0BDA, 0x2838};
    UsbDriverInfo b{std::string("x"), std::nullopt, 0x0BDA, 0x2838};
    UsbDriverInfo c{std::nullopt, 0, 0x0BDA, 0x2838};
    UsbDriverInfo d{std::nullopt, std::nullopt, 0x0BDA, 0x2832};
    EXPECT_EQ(
        stick_kinds({a, c, b, d, c}),
        (std::vector<StickKind>{{0x0BDA, 0x2838, std::nullopt}, {0x0BDA, 0x2838, 0}, {0x0BDA, 0x2832, std::nullopt}}));
}

// ---- The log file and the built-in files, on real folders ----

class DriverFiles : public ::testing::Test {
protected:
    DriverFiles() : folder(testkit::test_folder_path("driver-files")) {
        // Clears what an earlier run may have left behind if it ended before its clean-up.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "program");
        std::filesystem::create_directories(folder / "temp");
        set_clock(&fake_clock);
    }
    ~DriverFiles() override {
        set_clock(nullptr);
        std::error_code ec;
        // The error code form doesn't throw on a file system error. An exception leaving a
        // destructor would end the whole test program.
        std::filesystem::remove_all(folder, ec);
    }
    // A missing file gives a text that no test writes, so it can't be mistaken for an empty file.
    std::string read(const std::filesystem::path& p) { return read_file_bytes(p).value_or("<missing>"); }
    void write(const std::filesystem::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // The entries only point at the bytes in dll and licence, so those must stay unchanged while
    // the list is in use.
    std::vector<BuiltInFile> files() {
        return {{"libwdi.dll", std::span<const std::uint8_t>(dll)},
                {"libwdi LICENSE.txt", std::span<const std::uint8_t>(licence)}};
    }

    std::filesystem::path folder;
    testkit::FakeClock fake_clock;
    std::vector<std::uint8_t> dll = {'M', 'Z', 1, 2, 3};
    std::vector<std::uint8_t> licence = {'l', 'i', 'c', '\r', '\n'};
};

TEST_F(DriverFiles, ALogPastTheLimitStartsAfresh) {
    const auto log_path = folder / "program" / driver_log_name;
    // A log of exactly the limit is still appended to, and one byte more starts a new file. Size
    // is judged when the log is opened: at the limit, "one" already takes the file past it and
    // "two" is still added.
    for (const std::uintmax_t size : {driver_log_limit, driver_log_limit + 1}) {
        write(log_path, std::string(size, 'x'));
        {
            DriverLog log = open_driver_log_in(folder / "program", folder / "temp");
            driver_log_line(log, "one");
            driver_log_line(log, "two");
        }
        const std::string text = read(log_path);
        if (size == driver_log_limit)
            EXPECT_EQ(text, std::string(size, 'x') + "one\ntwo\n");
        else
            EXPECT_EQ(text, "one\ntwo\n");
    }
}

TEST_F(DriverFiles, AFolderThatCantTakeTheLogFallsBackToTheTemporaryOne) {
    DriverLog log = open_driver_log_in(folder / "no such folder", folder / "temp");
    driver_log_line(log, "here");
    // Closes the log before its file is read back.
    log = {};
    EXPECT_EQ(read(folder / "temp" / driver_log_name), "here\n");

    // With both folders missing the log has no file, and writing a line must then do nothing
    // rather than fail. A run can go on without a log.
    DriverLog none = open_driver_log_in(folder / "no such folder", folder / "nor this");
    EXPECT_FALSE(none.file);
    driver_log_line(none, "goes nowhere");
}

// Only presence counts: a library with other contents is kept, not replaced by the built-in one.
// With nothing to write, no log file is made either.
TEST_F(DriverFiles, BothFilesPresentLogsNothing) {
    write(folder / "program" / "libwdi.dll", "other build");
    write(folder / "program" / "libwdi LICENSE.txt", "x");
    ensure_libwdi_dll_in(folder / "program", files());
    EXPECT_FALSE(std::filesystem::exists(folder / "program" / driver_log_name));
    EXPECT_EQ(read(folder / "program" / "libwdi.dll"), "other build");
}

TEST_F(DriverFiles, OnlyTheLicenceMissingLeavesAnotherLibraryAlone) {
    write(folder / "program" / "libwdi.dll", "other build");
    ensure_libwdi_dll_in(folder / "program", files());
    EXPECT_EQ(read(folder / "program" / "libwdi.dll"), "other build");
    // The line ending must arrive as the two bytes it was built in with, so the file has to be
    // written without text conversion.
    EXPECT_EQ(read(folder / "program" / "libwdi LICENSE.txt"), "lic\r\n");
    EXPECT_EQ(read(folder / "program" / driver_log_name),
              "Brindlewick's SDR version " BW_VERSION ", at the start, " +
                  driver_log_time_stamp(fake_clock.wall_now()) +
                  ".\nlibwdi LICENSE.txt was missing next to the program, so the program wrote its own built-in copy "
                  "there.\n\n");
}

TEST_F(DriverFiles, ALeftoverWorkingFileIsOverwritten) {
    // The leftover is longer than the 5 bytes of the new library. Without emptying the file first,
    // its tail would end up behind the new contents.
    write(folder / "program" / "libwdi.dll.part", "half of an earlier attempt, longer than the file");
    ensure_libwdi_dll_in(folder / "program", files());
    EXPECT_EQ(read(folder / "program" / "libwdi.dll"), std::string(dll.begin(), dll.end()));
    EXPECT_FALSE(std::filesystem::exists(folder / "program" / "libwdi.dll.part"));
    const auto lines = split_lines(read(folder / "program" / driver_log_name));
    // The four are the heading, one line for the library, one for its licence and the blank line
    // at the end.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1],
              "libwdi.dll was missing next to the program, so the program wrote its own built-in copy there.");
    EXPECT_EQ(lines[3], "");
}

TEST_F(DriverFiles, AFileThatCantBeWrittenIsLoggedWithTheSystemsWords) {
    const WriteOutcome outcome = write_file_atomically(folder / "no such folder" / "libwdi.dll", dll);
    EXPECT_EQ(outcome.kind, WriteOutcome::Kind::Failed);
    // The wording after the system's own message holds a number, so the test looks only for the
    // fixed part.
    EXPECT_NE(outcome.error.find("(os error "), std::string::npos) << outcome.error;
}

TEST_F(DriverFiles, TheTimeStamp) {
    EXPECT_EQ(driver_log_time_stamp(WallTime(std::chrono::seconds(1'741'348'800))),
              "1741348800 seconds since 1970 (UTC)");
    // A clock set before 1970 gives 0, not a negative number.
    EXPECT_EQ(driver_log_time_stamp(WallTime(std::chrono::seconds(-5))), "0 seconds since 1970 (UTC)");
}

}  // namespace
}  // namespace bw
