/*
 * Carries one driver installation from the command-line switch to the exit code. install_driver
 * checks rights, loads the library, lists the devices through it, reduces the sticks without
 * WinUSB to distinct kinds and installs the driver kind by kind; recheck then watches the system's
 * own device list until the sticks turn up on WinUSB or time runs out. The library's records are
 * borrowed: they stay valid until ListHolder gives the list back, and DescriptionSwap lends them
 * the program's text meanwhile. Library lines are pumped after listing, preparing and installing,
 * so they land beside the step they belong to.
 */
#include "src/sticks/driver_install/run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "src/base/clock.h"
#include "src/base/text.h"
#include "src/base/unicode.h"

namespace bw {

namespace {

constexpr const char* inf_name = "rtl_sdr_radio_stick.inf";
constexpr const char* stick_description = "RTL-SDR radio stick";
constexpr auto recheck_limit = std::chrono::seconds(15);
constexpr auto recheck_step = std::chrono::milliseconds(500);

bool same_interface(const std::optional<std::uint8_t>& a, const std::optional<std::uint8_t>& b) {
    return a == b;  // both absent, or both present and equal
}

// The interface number is part of the kind: 0BDA:2838 as a whole device and 0BDA:2838 interface 0
// don't match each other.
bool of_kind(const UsbDriverInfo& d, const StickKind& k) {
    return d.vid == k.vid && d.pid == k.pid && same_interface(d.interface_number, k.interface_number);
}

std::string ids_text(const StickKind& kind) {
    char text[40];
    std::snprintf(text, sizeof text, "USB %04X:%04X", static_cast<unsigned>(kind.vid), static_cast<unsigned>(kind.pid));
    std::string out = text;
    if (kind.interface_number) out += ", interface " + std::to_string(static_cast<unsigned>(*kind.interface_number));
    return out;
}

// The library's list, given back to it however the run ends.
class ListHolder {
public:
    // A null list is allowed and is not handed back to the library. The library is held by
    // reference, so it must outlive the holder.
    ListHolder(const DriverLibrary& library, WdiDevice* list) : library_(library), list_(list) {}
    ~ListHolder() { destroy(); }
    ListHolder(const ListHolder&) = delete;
    ListHolder& operator=(const ListHolder&) = delete;
    // Clearing list_ makes a second call harmless: install_driver calls this before the recheck,
    // and the destructor runs it again.
    void destroy() {
        if (list_) library_.destroy_list(list_);
        list_ = nullptr;
    }

private:
    const DriverLibrary& library_;
    WdiDevice* list_;
};

// The record carries the program's description only for the length of one library call.
class DescriptionSwap {
public:
    explicit DescriptionSwap(WdiDevice* record) : record_(record), own_(record->description) {
        // text_ is declared last but already exists when this body runs. The record points into
        // this object until restore.
        record_->description = text_.data();
    }
    ~DescriptionSwap() { restore(); }
    DescriptionSwap(const DescriptionSwap&) = delete;
    DescriptionSwap& operator=(const DescriptionSwap&) = delete;
    void restore() { record_->description = own_; }

private:
    WdiDevice* record_;
    char* own_;
    std::string text_ = stick_description;
};

int recheck(const std::vector<StickKind>& kinds, std::size_t starting_count, std::size_t installed, DriverLog& log) {
    const SteadyTime start = clock().steady_now();
    for (;;) {
        // Each pass scans before it looks at the clock, so at least one scan is made. With instant
        // scans and exact sleeps the passes fall at 0, 0.5 and so on; 15.0 seconds is still within
        // the limit and 15.5 is the first past it.
        const StickDriverState state = radio_sticks_and_drivers();
        const auto remaining = static_cast<std::size_t>(
            std::count_if(state.needing.begin(), state.needing.end(), [&](const UsbDriverInfo& d) {
                return std::any_of(kinds.begin(), kinds.end(), [&](const StickKind& k) { return of_kind(d, k); });
            }));
        // Zero remaining isn't enough: with no stick in the list nothing needs the driver either,
        // so an empty list keeps the loop waiting.
        if (remaining == 0 && state.plugged != 0) {
            driver_log_line(
                log, "Checked: " + std::to_string(state.plugged) + " radio stick(s) plugged in, every one on WinUSB.");
            // installed counts kinds, not sticks: if one of two kinds failed, the result is partly
            // even when no stick is left needing the driver.
            return installed == kinds.size() ? driver_run_done : driver_run_partly;
        }
        if (clock().steady_now() - start > recheck_limit) {
            // Sticks pulled out during the check were never seen on WinUSB: nothing was checked.
            if (state.plugged == 0) {
                driver_log_line(log, "No radio stick is plugged in.");
                return driver_run_no_stick;
            }
            for (const UsbDriverInfo& d : state.needing)
                driver_log_line(log, "Still not on WinUSB after 15 seconds: " + usb_driver_status_text(d));
            // With three sticks needing the driver at the start, one left gives partly and three
            // left gives failed.
            return remaining < starting_count ? driver_run_partly : driver_run_failed;
        }
        clock().sleep_for(recheck_step);
    }
}

}  // namespace

std::vector<StickKind> stick_kinds(const std::vector<UsbDriverInfo>& needing) {
    std::vector<StickKind> kinds;
    for (const UsbDriverInfo& d : needing) {
        const StickKind k{d.vid, d.pid, d.interface_number};
        // Two identical 0BDA:2838 sticks give one kind, so the driver is installed once for both.
        if (std::find(kinds.begin(), kinds.end(), k) == kinds.end()) kinds.push_back(k);
    }
    return kinds;
}

std::string library_error_text(WdiStrerror strerror, std::int32_t code) {
    // Both the function and its answer may be null; code -3 then reads "-3 ()".
    const char* text = strerror ? strerror(code) : nullptr;
    return std::to_string(code) + " (" + (text ? valid_utf8(text) : std::string()) + ")";
}

LibraryDevice library_device(WdiDevice* record) {
    LibraryDevice d;
    d.record = record;
    d.info.vid = record->vid;
    d.info.pid = record->pid;
    // The record's interface number counts only when it is composite; otherwise it stays absent
    // and is_radio_stick judges a whole device.
    if (record->is_composite != 0) d.info.interface_number = record->interface_number;
    if (record->driver) {
        const std::string service = valid_utf8(record->driver);
        const std::string_view trimmed = trim_white_space(service);
        if (!trimmed.empty()) d.info.service = std::string(trimmed);
    }
    return d;
}

std::filesystem::path kind_driver_folder(const std::filesystem::path& base, const StickKind& kind) {
    char name[32];
    // Each kind gets its own folder because they all use the same inf file name.
    std::snprintf(name, sizeof name, "%04x_%04x_", static_cast<unsigned>(kind.vid), static_cast<unsigned>(kind.pid));
    const std::string last =
        kind.interface_number ? std::to_string(static_cast<unsigned>(*kind.interface_number)) : "all";
    return base / path_from_utf8(std::string(name) + last);
}

int install_driver(bool install, DriverLog& log) {
    DriverHost& host = driver_host();
    const bool admin = host.user_is_admin();
    driver_log_line(log, std::string("Brindlewick's SDR radio driver install, version " BW_VERSION ", ") +
                             (install ? "install" : "dry run (nothing is changed)") + ", " +
                             (admin ? "with Windows' permission" : "without Windows' permission") + ", " +
                             driver_log_time_stamp(clock().wall_now()) + ".");
    // A dry run goes on without administrator rights, since it returns before anything is
    // installed.
    if (install && !admin) {
        driver_log_line(log,
                        "Installing needs Windows' permission, and this was started without it. Nothing was changed.");
        return driver_run_needs_permission;
    }

    const std::filesystem::path folder = program_folder();
    const std::optional<DriverLibrary> loaded =
        folder.empty() ? std::nullopt : host.load_library(folder / "libwdi.dll", built_in_library());
    if (!loaded) {
        driver_log_line(
            log, "libwdi.dll is missing from the program's folder, or isn't the right one. Nothing was changed.");
        return driver_run_no_library;
    }
    const DriverLibrary& library = *loaded;
    capture_library_log(library);

    // List every device, also those with a driver; no hubs; texts trimmed.
    const WdiListOptions list_options{1, 0, 1};
    WdiDevice* list = nullptr;
    const std::int32_t listed = library.create_list(&list, &list_options);
    pump_messages_while_installing(log);
    if (listed != 0) {
        // Finding no device is an ordinary outcome and gets no error line. After any nonzero code
        // the list is null, so the loop below is skipped and the run ends with "No radio stick is
        // plugged in."
        if (listed != wdi_error_no_device)
            driver_log_line(log, "Reading the USB devices: " + library_error_text(library.strerror, listed));
        list = nullptr;
    }
    ListHolder holder(library, list);

    std::vector<LibraryDevice> kept;
    for (WdiDevice* r = list; r; r = r->next) {
        LibraryDevice d = library_device(r);
        if (!is_radio_stick(d.info)) continue;
        driver_log_line(log, "Found " + usb_driver_status_text(d.info));
        // kept holds bare pointers into the library's list, so its records must not be touched
        // after holder.destroy().
        kept.push_back(std::move(d));
    }
    std::vector<UsbDriverInfo> infos;
    for (const LibraryDevice& d : kept) infos.push_back(d.info);
    const StickDriverState state = classify_radio_sticks(infos);
    if (state.plugged == 0) {
        driver_log_line(log, "No radio stick is plugged in.");
        return driver_run_no_stick;
    }
    if (state.needing.empty()) {
        driver_log_line(log, "Every radio stick already has the WinUSB driver. Nothing to do.");
        return driver_run_nothing_to_do;
    }
    const std::vector<StickKind> kinds = stick_kinds(state.needing);
    const std::size_t starting_count = state.needing.size();
    // A dry run has done the same listing and counting as a real one by now; two identical sticks
    // are logged as 2 stick(s), 1 kind(s).
    if (!install) {
        driver_log_line(log, "Would install WinUSB for " + std::to_string(starting_count) + " stick(s), " +
                                 std::to_string(kinds.size()) + " kind(s). Dry run: nothing was changed.");
        return driver_run_done;
    }

    library.set_log_level(0);
    const std::filesystem::path base = host.temporary_folder() / "Brindlewicks SDR driver";
    // Driver type 0 (WinUSB), the library's own vendor name, interface id, catalogue, signing and
    // certificate; no WCID driver, no external inf.
    const WdiPrepareOptions prepare_options{0, nullptr, nullptr, 0, 0, nullptr, 0, 0};
    // No owner window, no filter driver, 120 s for a pending installation.
    const WdiInstallOptions install_options{nullptr, 0, 120'000};
    std::size_t installed = 0;
    for (const StickKind& kind : kinds) {
        const auto first = std::find_if(kept.begin(), kept.end(), [&](const LibraryDevice& d) {
            // The service is checked again because a stick of the same kind may already be on
            // WinUSB and come earlier in the list.
            return of_kind(d.info, kind) && service_is_not_winusb(d.info);
        });
        if (first == kept.end()) continue;
        const std::filesystem::path driver_folder = kind_driver_folder(base, kind);
        std::error_code ec;
        std::filesystem::create_directories(driver_folder, ec);  // the library is given it all the same
        const std::string folder_text = path_to_utf8(driver_folder);
        driver_log_line(log, "Installing WinUSB for " + ids_text(kind) + "...");

        DescriptionSwap swap(first->record);
        const std::int32_t prepared =
            library.prepare_driver(first->record, folder_text.c_str(), inf_name, &prepare_options);
        pump_messages_while_installing(log);
        if (prepared != 0) {
            swap.restore();
            driver_log_line(log, "Getting the driver ready failed: " + library_error_text(library.strerror, prepared));
            // A kind that can't be prepared isn't counted as installed, and the kinds after it are
            // still tried.
            continue;
        }
        const std::int32_t result =
            library.install_driver(first->record, folder_text.c_str(), inf_name, &install_options);
        // The record has its own description back before the list is returned to the library; the
        // destructor's second restore changes nothing.
        swap.restore();
        pump_messages_while_installing(log);
        if (result == 0) {
            driver_log_line(log, "Installed.");
            ++installed;
        } else {
            driver_log_line(log, "Installing failed: " + library_error_text(library.strerror, result));
        }
    }
    // recheck may take over 15 seconds and reads the system's list, so the library's list is given
    // back first.
    holder.destroy();
    if (installed == 0) return driver_run_failed;
    return recheck(kinds, starting_count, installed, log);
}

std::optional<int> run_driver_install_command(const std::vector<std::string>& args) {
    // With both switches given, install wins and the run is a real one.
    const bool install = std::find(args.begin(), args.end(), install_driver_switch) != args.end();
    const bool dry_run = std::find(args.begin(), args.end(), driver_dry_run_switch) != args.end();
    if (!install && !dry_run) return std::nullopt;
    // Opened only once a switch is found, so an ordinary start doesn't touch the log here. If it
    // can't be opened, the run goes on without one.
    DriverLog log = open_driver_log();
    const int code = install_driver(install, log);
    driver_log_line(log, "Done: exit code " + std::to_string(code) + ".");
    driver_log_line(log, "");
    return code;
}

}  // namespace bw
