// A scripted libwdi.dll for tests and the test build: the eight functions of the driver-install
// library, with the device list, the results and the log lines read from the script file named by
// BW_SCRIPTED_WDI, and every call written as one line to the file named by BW_SCRIPTED_WDI_CALLS.
// The script is read afresh at every wdi_create_list. Its lines:
//   device VID PID [mi N] [service NAME] [desc TEXT...]   one listed record, in order (hex ids)
//   list CODE                  wdi_create_list's result (default 0, or -4 without devices)
//   prepare VID PID CODE       wdi_prepare_driver's result for that kind (default 0)
//   install VID PID CODE       wdi_install_driver's result for that kind (default 0)
//   log CALL TEXT...           a library log line during every call named CALL (create_list,
//                              prepare, install): TEXT as it is, blanks kept
//   installed-write PATH TEXT...   after a successful install, PATH is written with TEXT
// A call line: "create_list list_all=1 hubs=0 trim=1", "prepare 0BDA:2838 mi=- folder=F inf=I
// desc=D type=0 vendor=- guid=- cat=0 sign=0 cert=- wcid=0 external=0", "install 0BDA:2838
// mi=- folder=F inf=I desc=D window=- filter=0 timeout=120000", "destroy_list", "strerror C",
// "register_logger window=yes message=32769 size=0", "set_log_level N".
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/driver_library.h"

// extern "C" keeps C++ name mangling off the exports, so a program that looks them up by plain
// name finds them.
#define WDI_EXPORT extern "C" __declspec(dllexport)

namespace {

// Gives the value as UTF-8. An unset, empty or too long variable comes back as an empty string:
// when the buffer is too small, the call returns the size it needs, which is 4096 or more.
std::string environment(const wchar_t* name) {
    wchar_t buffer[4096];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
    if (n == 0 || n >= 4096) return {};
    // With an explicit length no terminator is counted or written, so the size measured here is
    // exactly the string's length.
    const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// Returns the whole file as bytes. An empty path or a file that can't be opened reads as empty, so
// a missing script acts like one without lines.
std::string read_file(const std::string& path) {
    std::string bytes;
    if (path.empty()) return bytes;
    // Sharing for writing lets this open succeed while another process still holds the file open
    // to write it.
    const HANDLE f = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(f, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(f);
    return bytes;
}

// Appending opens with FILE_APPEND_DATA alone, which puts the write at the file's end, and keeps
// what is there; otherwise CREATE_ALWAYS empties the file first. A file that can't be opened is
// skipped silently.
void write_file(const std::string& path, const std::string& text, bool append) {
    const HANDLE f = CreateFileW(wide(path).c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 append ? OPEN_ALWAYS : CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
}

// Guards the current listing, the logger and the writing of call lines. It is not recursive, so
// record and log_during must be called before it is taken or after it is released.
std::mutex mutex;

// Adds one line to the call file, or does nothing when no path is set. The lock keeps lines from
// several threads whole and apart, and the path is looked up at each call, so a changed variable
// takes effect at once.
void record(const std::string& line) {
    std::lock_guard lock(mutex);
    const std::string path = environment(L"BW_SCRIPTED_WDI_CALLS");
    if (!path.empty()) write_file(path, line + "\n", true);
}

// One scripted result code, matched by vendor and product id alone.
struct Result {
    std::uint16_t vid, pid;
    std::int32_t code;
};

struct LogLine {
    std::string call, text;
};

// One parsed script, which also owns the memory behind the records given to the caller. The
// vectors devices, descriptions, drivers and has_driver run in parallel: index i in each belongs
// to the same device line.
struct Script {
    std::vector<WdiDevice> devices;  // next, texts filled when listed
    std::vector<std::string> descriptions, drivers;
    // Tells a device line without "service", whose driver pointer becomes null, from one that has
    // it.
    std::vector<bool> has_driver;
    // Unset differs from 0: with no devices, "list 0" makes the listing succeed with a null list,
    // while no list line at all gives the no-device error.
    std::optional<std::int32_t> list_code;
    std::vector<Result> prepare, install;
    std::vector<LogLine> logs;
    std::string installed_path, installed_text;
};

// Takes what is left of the line. The extraction before it stops at the separating blank, so just
// that one is dropped: "desc  Radio" with two blanks gives " Radio".
std::string rest_after(std::istringstream& in) {
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    return rest;
}

// Parses the script line by line, choosing by the first word; blank lines and unknown words are
// passed over. Device, prepare, install and log lines add up, while a later list or
// installed-write line replaces an earlier one.
Script read_script() {
    Script s;
    std::istringstream lines(read_file(environment(L"BW_SCRIPTED_WDI")));
    std::string line;
    while (std::getline(lines, line)) {
        // getline leaves the '\r' of a CRLF line end, which would otherwise end up in the texts.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "device") {
            WdiDevice d{};
            // The ids are hexadecimal, but the stream goes back to decimal after them, so "mi 10"
            // means interface 10, not 16.
            unsigned vid = 0, pid = 0;
            in >> std::hex >> vid >> pid >> std::dec;
            d.vid = static_cast<std::uint16_t>(vid);
            d.pid = static_cast<std::uint16_t>(pid);
            std::string description, driver;
            bool has_driver = false;
            std::string key;
            // mi and service may come in either order, but desc must be last, since it takes the
            // rest of the line, further keywords included.
            while (in >> key) {
                if (key == "mi") {
                    unsigned mi = 0;
                    in >> mi;
                    d.is_composite = 1;
                    d.interface_number = static_cast<std::uint8_t>(mi);
                } else if (key == "service") {
                    in >> driver;
                    has_driver = true;
                } else if (key == "desc") {
                    description = rest_after(in);
                    break;
                }
            }
            // All four are pushed for each device, even when a text is empty, to keep the indexes
            // in step.
            s.devices.push_back(d);
            s.descriptions.push_back(description);
            s.drivers.push_back(driver);
            s.has_driver.push_back(has_driver);
        } else if (word == "list") {
            std::int32_t code = 0;
            in >> code;
            s.list_code = code;
        } else if (word == "prepare" || word == "install") {
            unsigned vid = 0, pid = 0;
            std::int32_t code = 0;
            in >> std::hex >> vid >> pid >> std::dec >> code;
            (word == "prepare" ? s.prepare : s.install)
                .push_back({static_cast<std::uint16_t>(vid), static_cast<std::uint16_t>(pid), code});
        } else if (word == "log") {
            LogLine l;
            in >> l.call;
            std::string text;
            std::getline(in, text);
            // One blank separates the call from the text; the rest of the line is the text.
            if (!text.empty() && text.front() == ' ') text.erase(0, 1);
            l.text = text;
            s.logs.push_back(l);
        } else if (word == "installed-write") {
            in >> s.installed_path;
            s.installed_text = rest_after(in);
        }
    }
    return s;
}

// The script of the last listing; its records are what the caller holds.
Script* listed = nullptr;

// Where log lines are announced, and the lines waiting to be fetched by wdi_read_logger. A null
// window means that no logger is registered.
struct Logger {
    HWND window = nullptr;
    UINT message = 0;
    std::deque<std::string> lines;
} logger;

// Not under the lock: it takes it for every line.
void log_during(const std::vector<LogLine>& logs, const std::string& call) {
    // Posts one message per line, so a reader that fetches one line per message keeps up with the
    // queue.
    for (const LogLine& l : logs) {
        if (l.call != call) continue;
        HWND window = nullptr;
        UINT message = 0;
        {
            std::lock_guard lock(mutex);
            // Without a window the line is dropped, not kept for a later registration.
            if (!logger.window) continue;
            logger.lines.push_back(l.text);
            // Copied under the lock so that the post, made after its release, uses a window and
            // message that were registered together.
            window = logger.window;
            message = logger.message;
        }
        PostMessageW(window, message, 0, 0);
    }
}

std::string text_or_none(const char* text) {
    return text ? std::string(text) : std::string("-");
}

// Formats the device as in the call lines: vid 0x0BDA, pid 0x2838 and interface 1 give "0BDA:2838
// mi=1", and a device that isn't composite ends in "mi=-".
std::string kind_text(const WdiDevice& d) {
    char text[40];
    std::snprintf(text, sizeof text, "%04X:%04X mi=", d.vid, d.pid);
    return std::string(text) + (d.is_composite ? std::to_string(d.interface_number) : std::string("-"));
}

// The first matching line wins, and a kind without a line succeeds with 0. The interface number
// plays no part, so all interfaces of one device share a result.
std::int32_t code_for(const std::vector<Result>& results, const WdiDevice& d) {
    for (const Result& r : results)
        if (r.vid == d.vid && r.pid == d.pid) return r.code;
    return 0;
}

}  // namespace

// Reads the script anew, sends its create_list log lines, then either fails or links the records
// and makes them the current listing. On failure the caller's pointer is null and the previous
// listing stays current.
WDI_EXPORT std::int32_t wdi_create_list(WdiDevice** list, const WdiListOptions* options) {
    record("create_list list_all=" + std::to_string(options ? options->list_all : -1) +
           " hubs=" + std::to_string(options ? options->list_hubs : -1) +
           " trim=" + std::to_string(options ? options->trim_texts : -1));
    if (!list) return wdi_error_invalid_parameter;
    *list = nullptr;
    // Read outside the lock, because log_during takes it next.
    auto* s = new Script(read_script());
    log_during(s->logs, "create_list");
    const std::int32_t code = s->list_code.value_or(s->devices.empty() ? wdi_error_no_device : 0);
    if (code != 0 || s->devices.empty()) {
        delete s;
        return code;
    }
    // The pointers are set only now that the vectors have stopped growing, as a push_back could
    // move the records and strings they point to. With three devices the chain runs 0, 1, 2, null.
    for (std::size_t i = 0; i < s->devices.size(); ++i) {
        WdiDevice& d = s->devices[i];
        d.next = i + 1 < s->devices.size() ? &s->devices[i + 1] : nullptr;
        d.description = s->descriptions[i].data();
        d.driver = s->has_driver[i] ? s->drivers[i].data() : nullptr;
    }
    {
        std::lock_guard lock(mutex);
        // This frees the records of the previous listing, so a caller must not use them once a new
        // listing has succeeded.
        delete listed;
        listed = s;
    }
    *list = s->devices.data();
    return 0;
}

WDI_EXPORT std::int32_t wdi_destroy_list(WdiDevice* list) {
    record("destroy_list");
    std::lock_guard lock(mutex);
    // Only the head of the current listing is accepted. A second call with the same pointer finds
    // nothing listed and gets the invalid-parameter error.
    if (listed && list == listed->devices.data()) {
        delete listed;
        listed = nullptr;
        return 0;
    }
    return wdi_error_invalid_parameter;
}

// Records the call and returns the scripted code; folder and inf_name are only logged, and no
// driver files are made. It needs a current listing, since the results come from the script read
// for it.
WDI_EXPORT std::int32_t wdi_prepare_driver(WdiDevice* device, const char* folder, const char* inf_name,
                                           const WdiPrepareOptions* o) {
    if (!device || !o) return wdi_error_invalid_parameter;
    record("prepare " + kind_text(*device) + " folder=" + text_or_none(folder) + " inf=" + text_or_none(inf_name) +
           " desc=" + text_or_none(device->description) + " type=" + std::to_string(o->driver_type) +
           " vendor=" + text_or_none(o->vendor_name) + " guid=" + text_or_none(o->device_interface_id) +
           " cat=" + std::to_string(o->disable_catalogue) + " sign=" + std::to_string(o->disable_signing) +
           " cert=" + text_or_none(o->certificate_subject) + " wcid=" + std::to_string(o->wcid_driver) +
           " external=" + std::to_string(o->external_inf));
    std::int32_t code = 0;
    std::vector<LogLine> logs;
    {
        std::lock_guard lock(mutex);
        if (!listed) return wdi_error_invalid_parameter;
        code = code_for(listed->prepare, *device);
        // Copied because log_during must run without the lock, when another thread could already
        // have freed the listing.
        logs = listed->logs;
    }
    log_during(logs, "prepare");
    return code;
}

// Works as wdi_prepare_driver does, with the install results and log lines, and on code 0 also
// writes the script's installed-write file.
WDI_EXPORT std::int32_t wdi_install_driver(WdiDevice* device, const char* folder, const char* inf_name,
                                           const WdiInstallOptions* o) {
    if (!device || !o) return wdi_error_invalid_parameter;
    record("install " + kind_text(*device) + " folder=" + text_or_none(folder) + " inf=" + text_or_none(inf_name) +
           " desc=" + text_or_none(device->description) + " window=" + (o->owner_window ? "yes" : "-") +
           " filter=" + std::to_string(o->filter_driver) + " timeout=" + std::to_string(o->pending_install_timeout_ms));
    std::int32_t code = 0;
    std::string path, text;
    std::vector<LogLine> logs;
    {
        std::lock_guard lock(mutex);
        if (!listed) return wdi_error_invalid_parameter;
        code = code_for(listed->install, *device);
        path = listed->installed_path;
        text = listed->installed_text;
        logs = listed->logs;
    }
    log_during(logs, "install");
    // Written after the log lines are posted and before the return, so the file is there when the
    // caller sees success. It replaces earlier content.
    if (code == 0 && !path.empty()) write_file(path, text + "\n", false);
    return code;
}

// The texts are string literals, so the caller must not free them.
WDI_EXPORT const char* wdi_strerror(std::int32_t code) {
    record("strerror " + std::to_string(code));
    switch (code) {
        case wdi_error_no_device:
            return "No USB device was found";
        case wdi_error_not_supported:
            return "Not supported on this system";
        case wdi_error_access:
            return "Access denied";
        case -77:
            return nullptr;  // a code the scripted library has no text for
        default:
            return "Scripted failure";
    }
}

// A later call replaces the earlier window and message, and a null window stops further log lines.
// Lines already queued stay readable; buffer_size is only recorded.
WDI_EXPORT std::int32_t wdi_register_logger(void* window, std::uint32_t message, std::uint32_t buffer_size) {
    record(std::string("register_logger window=") + (window ? "yes" : "-") + " message=" + std::to_string(message) +
           " size=" + std::to_string(buffer_size));
    std::lock_guard lock(mutex);
    logger.window = static_cast<HWND>(window);
    logger.message = message;
    return 0;
}

// Hands out the oldest queued line and returns its length without the terminator. An empty line
// gives 0, while an empty queue gives the not-found error.
WDI_EXPORT std::int32_t wdi_read_logger(char* buffer, std::uint32_t size, std::uint32_t* message_size) {
    std::lock_guard lock(mutex);
    if (!buffer || size == 0 || logger.lines.empty()) return wdi_error_not_found;
    const std::string line = logger.lines.front();
    logger.lines.pop_front();
    // One byte is kept for the terminator: with size 4, "abcdef" is cut to "abc" and 3 is
    // returned. The line has already left the queue, so the rest can't be fetched later.
    const std::size_t n = line.size() < size ? line.size() : size - 1;
    std::memcpy(buffer, line.data(), n);
    buffer[n] = '\0';
    if (message_size) *message_size = static_cast<std::uint32_t>(n);
    return static_cast<std::int32_t>(n);
}

// The level is only recorded; it doesn't filter the scripted log lines.
WDI_EXPORT std::int32_t wdi_set_log_level(std::int32_t level) {
    record("set_log_level " + std::to_string(level));
    return 0;
}
