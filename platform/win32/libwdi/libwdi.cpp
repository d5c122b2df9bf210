// libwdi.dll, the driver-install library this program carries and writes next to itself. It
// lists the present USB devices and device functions through the Setup API, writes a WinUSB inf
// for one of them and has Windows install it with the system's driver-update call. Its log lines
// are kept in a queue and announced to the registered window one message a line.
// clang-format off
#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>
#include <objbase.h>
// clang-format on

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/driver_library.h"

// C linkage keeps the exported names free of C++ mangling, so a program can find them by their
// plain names with GetProcAddress.
#define WDI_EXPORT extern "C" __declspec(dllexport)

namespace {

// ---- Texts ----

std::wstring wide(std::string_view text) {
    // The first call measures and the second fills. The length is passed explicitly, so no
    // terminator is counted: "é" is two UTF-8 bytes and gives n = 1. Empty text leaves early
    // because the call treats a length of zero as an error.
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Changes only a to z, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through unchanged.
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper_text(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upper(c);
    return out;
}

std::string system_message(DWORD code) {
    // FormatMessageW allocates the text itself and stores its address here, hence the cast of
    // &buffer; LocalFree below gives it back.
    wchar_t* buffer = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = n ? trimmed(narrow(std::wstring_view(buffer, n))) : std::string();
    if (buffer) LocalFree(buffer);
    char number[32];
    std::snprintf(number, sizeof number, "error 0x%08lX", static_cast<unsigned long>(code));
    // Code 5 gives its description followed by "(error 0x00000005)"; a code without a description
    // gives the number alone.
    return text.empty() ? std::string(number) : text + " (" + number + ")";
}

// ---- The log ----

struct Logger {
    // Guards the fields below; logging, reading, registering and setting the level all take it.
    std::mutex mutex;
    HWND window = nullptr;
    UINT message = 0;
    std::size_t line_limit = 4096;
    std::int32_t level = wdi_log_info;
    std::deque<std::string> lines;
};

Logger& logger() {
    static Logger* l = new Logger;  // used until the process ends
    return *l;
}

// At most this many lines wait for a reader; the oldest go first.
constexpr std::size_t kept_lines = 512;

// Filters, cuts and queues under the lock, then posts outside it with copies of the window and
// message. The post only announces that a line waits; the text is fetched with wdi_read_logger.
void log_line(std::int32_t level, std::string text) {
    Logger& l = logger();
    HWND window = nullptr;
    UINT message = 0;
    {
        std::lock_guard lock(l.mutex);
        if (level < l.level || !l.window) return;
        if (text.size() > l.line_limit) text.resize(l.line_limit);
        // Messages already posted for dropped lines stay posted, so a slow reader can get more
        // announcements than there are lines and must accept an empty queue.
        if (l.lines.size() >= kept_lines) l.lines.pop_front();
        l.lines.push_back(std::move(text));
        window = l.window;
        message = l.message;
    }
    PostMessageW(window, message, 0, 0);
}

void log_info(std::string text) {
    log_line(wdi_log_info, std::move(text));
}
void log_debug(std::string text) {
    log_line(wdi_log_debug, std::move(text));
}
void log_error(std::string text) {
    log_line(wdi_log_error, std::move(text));
}

// ---- The device list ----

// The texts of one listed record, which belong to the library whatever the caller points the
// record's own pointers at.
struct Owned {
    std::unique_ptr<WdiDevice> device;
    // The record's pointers lead into these strings, so they must not change or move once the
    // pointers are set. Short strings keep their characters inside the string object, so even
    // moving an Owned would break them; the map therefore holds it by unique_ptr.
    std::string description, driver, instance_id, hardware_id;
    bool has_driver = false, has_hardware_id = false;
};

// Guards the map below. No function here holds it together with the logger's mutex, so the two
// can't deadlock.
std::mutex list_mutex;
// Holds the live records of all lists, keyed by address. The map is never destroyed, so records
// the caller doesn't free stay usable until the process ends.
std::map<WdiDevice*, std::unique_ptr<Owned>>& listed() {
    static auto* m = new std::map<WdiDevice*, std::unique_ptr<Owned>>;
    return *m;
}

// Compares the address without reading through it, so a pointer that isn't in the map is refused
// before it is dereferenced. The lock is gone on return, so the list must not be destroyed while a
// caller goes on using the record.
bool is_listed(WdiDevice* device) {
    std::lock_guard lock(list_mutex);
    return device && listed().count(device) != 0;
}

// Takes digits and upper-case A to F only, so the text must be upper-cased first. With "12AB" the
// value goes 1, 18, 298, 4779.
std::optional<std::uint32_t> hex_value(std::string_view text, std::uint32_t max) {
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * 16 + digit;
        // Checking after each digit keeps the value small enough that the next multiplication
        // can't overflow with the limits used here, 0xFFFF and 0xFF.
        if (value > max) return std::nullopt;
    }
    return value;
}

struct UsbIds {
    std::uint16_t vid = 0, pid = 0;
    // Empty when the id names a whole device; interface 0 is a real number, so zero couldn't stand
    // for that.
    std::optional<std::uint8_t> interface_number;
};

// Splits the middle part of the instance id at each &. USB\VID_12AB&PID_00CD&MI_02\6&1F is first
// cut to VID_12AB&PID_00CD&MI_02, then gives vendor 0x12AB, product 0x00CD and interface 2. The
// pieces may come in any order, and unknown ones are passed over.
std::optional<UsbIds> ids_of(const std::string& instance_id) {
    const std::string id = upper_text(instance_id);
    if (id.rfind("USB\\", 0) != 0) return std::nullopt;
    std::string_view hardware = std::string_view(id).substr(4);
    hardware = hardware.substr(0, hardware.find('\\'));
    std::optional<std::uint32_t> vid, pid, mi;
    std::size_t start = 0;
    while (start <= hardware.size()) {
        // For the last piece find gives npos, which min turns into the text's length; start then
        // lands one past it and the loop stops.
        const std::size_t end = std::min(hardware.find('&', start), hardware.size());
        const std::string_view piece = hardware.substr(start, end - start);
        if (piece.rfind("VID_", 0) == 0) vid = hex_value(piece.substr(4), 0xFFFF);
        if (piece.rfind("PID_", 0) == 0) pid = hex_value(piece.substr(4), 0xFFFF);
        if (piece.rfind("MI_", 0) == 0) mi = hex_value(piece.substr(3), 0xFF);
        start = end + 1;
    }
    if (!vid || !pid) return std::nullopt;
    UsbIds ids{static_cast<std::uint16_t>(*vid), static_cast<std::uint16_t>(*pid), std::nullopt};
    if (mi) ids.interface_number = static_cast<std::uint8_t>(*mi);
    return ids;
}

std::optional<std::string> property_text(HDEVINFO set, SP_DEVINFO_DATA& member, DWORD property) {
    // Zero-filled, and the call is told of two units fewer than it holds, 1022 of 1024, so the
    // text ends in a terminator even if the stored value has none.
    std::array<wchar_t, 1024> buffer{};
    if (!SetupDiGetDeviceRegistryPropertyW(set, &member, property, nullptr, reinterpret_cast<PBYTE>(buffer.data()),
                                           static_cast<DWORD>((buffer.size() - 2) * sizeof(wchar_t)), nullptr))
        return std::nullopt;
    // A list of texts gives its first.
    return narrow(std::wstring_view(buffer.data()));
}

bool is_hub(const std::string& instance_id, const std::optional<std::string>& service) {
    if (upper_text(instance_id).find("ROOT_HUB") != std::string::npos) return true;
    return service && upper_text(*service).rfind("USBHUB", 0) == 0;
}

char* text_pointer(std::string& text) {
    return text.data();
}

}  // namespace

// Walks the present devices under the USB enumerator, filters them and links a record for each one
// kept, in the order the Setup API gives them. *list stays null unless the result is wdi_success,
// and finding nothing is an error. Each call adds new records beside those of earlier lists;
// wdi_destroy_list frees them.
WDI_EXPORT std::int32_t wdi_create_list(WdiDevice** list, const WdiListOptions* options) {
    if (!list) return wdi_error_invalid_parameter;
    *list = nullptr;
    // Without options every flag is zero: hubs are left out, and so is each device that already
    // has a driver service.
    const WdiListOptions defaults{0, 0, 0};
    const WdiListOptions& o = options ? *options : defaults;

    HDEVINFO set = SetupDiGetClassDevsW(nullptr, L"USB", nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    if (set == INVALID_HANDLE_VALUE) {
        log_error("The system's list of USB devices couldn't be read: " + system_message(GetLastError()));
        return wdi_error_resource;
    }
    WdiDevice* first = nullptr;
    // Points at the link to fill next, first the head and then the newest record's next, so the
    // first record needs no special case.
    WdiDevice** tail = &first;
    std::size_t count = 0;
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA member{};
        member.cbSize = sizeof(member);
        if (!SetupDiEnumDeviceInfo(set, index, &member)) break;
        std::array<wchar_t, 512> id_buffer{};
        if (!SetupDiGetDeviceInstanceIdW(set, &member, id_buffer.data(), static_cast<DWORD>(id_buffer.size() - 1),
                                         nullptr))
            continue;
        auto owned = std::make_unique<Owned>();
        owned->instance_id = narrow(std::wstring_view(id_buffer.data()));
        const auto ids = ids_of(owned->instance_id);
        if (!ids) continue;
        std::optional<std::string> service = property_text(set, member, SPDRP_SERVICE);
        // A blank service name counts as no driver, so the device passes the list_all test below
        // and its driver pointer is null.
        if (service && trimmed(*service).empty()) service.reset();
        if (!o.list_hubs && is_hub(owned->instance_id, service)) continue;
        if (!o.list_all && service) continue;
        std::optional<std::string> description = property_text(set, member, SPDRP_FRIENDLYNAME);
        if (!description) description = property_text(set, member, SPDRP_DEVICEDESC);
        const std::optional<std::string> hardware = property_text(set, member, SPDRP_HARDWAREID);

        owned->description = description.value_or("");
        if (service) owned->driver = *service;
        owned->has_driver = service.has_value();
        if (hardware) owned->hardware_id = *hardware;
        owned->has_hardware_id = hardware.has_value();
        // Trimming has to come before the pointers are taken, since assigning a string may move
        // its characters. The instance id is left as Windows gave it.
        if (o.trim_texts) {
            owned->description = trimmed(owned->description);
            owned->driver = trimmed(owned->driver);
            owned->hardware_id = trimmed(owned->hardware_id);
        }
        owned->device = std::make_unique<WdiDevice>();
        WdiDevice& d = *owned->device;
        d.vid = ids->vid;
        d.pid = ids->pid;
        // Set for one function of a device, recognised by MI_ in its id. It tells interface 0 from
        // no interface, as interface_number is 0 for both, and ids_text relies on it.
        d.is_composite = ids->interface_number ? 1 : 0;
        d.interface_number = ids->interface_number.value_or(0);
        d.description = text_pointer(owned->description);
        d.driver = owned->has_driver ? text_pointer(owned->driver) : nullptr;
        d.instance_id = text_pointer(owned->instance_id);
        d.hardware_id = owned->has_hardware_id ? text_pointer(owned->hardware_id) : nullptr;
        *tail = &d;
        tail = &d.next;
        log_debug("Listed " + owned->instance_id + (owned->has_driver ? ", driver " + owned->driver : ", no driver"));
        {
            std::lock_guard lock(list_mutex);
            // Moving the unique_ptr hands over ownership without moving the record or its strings,
            // so the links and text pointers stay valid.
            listed().emplace(&d, std::move(owned));
        }
        ++count;
    }
    SetupDiDestroyDeviceInfoList(set);
    if (count == 0) return wdi_error_no_device;
    log_info("Listed " + std::to_string(count) + " USB device(s).");
    *list = first;
    return wdi_success;
}

// Frees record by record along next. A null list is a success; a pointer that isn't in the map
// stops the walk with wdi_error_invalid_parameter, after the records before it have gone. Texts
// the caller took from the records end with them.
WDI_EXPORT std::int32_t wdi_destroy_list(WdiDevice* list) {
    std::lock_guard lock(list_mutex);
    while (list) {
        auto found = listed().find(list);
        if (found == listed().end()) return wdi_error_invalid_parameter;
        // Read before the erase, which frees the record that holds it.
        WdiDevice* next = list->next;
        listed().erase(found);
        list = next;
    }
    return wdi_success;
}

namespace {

// Builds the hardware id used by both the inf and the install call, so the two match. Vendor
// 0x12AB, product 0x00CD and interface 2 give USB\VID_12AB&PID_00CD&MI_02.
std::string ids_text(const WdiDevice& d) {
    char text[48];
    if (d.is_composite)
        std::snprintf(text, sizeof text, "USB\\VID_%04X&PID_%04X&MI_%02X", d.vid, d.pid, d.interface_number);
    else
        std::snprintf(text, sizeof text, "USB\\VID_%04X&PID_%04X", d.vid, d.pid);
    return text;
}

// The name is joined to a folder, so separators, a drive's colon, "." and ".." are refused to keep
// the file directly inside that folder.
bool plain_file_name(const char* name) {
    if (!name || !*name) return false;
    const std::string_view n(name);
    return n.find_first_of("\\/:*?\"<>|") == std::string_view::npos && n != "." && n != "..";
}

// Makes the folder and every missing parent.
bool make_folders(const std::wstring& folder) {
    if (folder.empty()) return false;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::size_t cut = folder.find_last_of(L"\\/");
    // CreateDirectoryW makes one level, so the parent comes first. C:\a\b recurses to C:\a, whose
    // separator follows the colon, so the drive itself isn't tried. The parent's result can be
    // ignored, because a missing parent makes the call below fail too.
    if (cut != std::wstring::npos && cut > 0 && folder[cut - 1] != L':') make_folders(folder.substr(0, cut));
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::wstring join_path(const std::wstring& folder, const std::wstring& name) {
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) return folder + name;
    return folder + L"\\" + name;
}

// Makes text fit between quotes in the inf: a quote is doubled, so 5" stick becomes 5"" stick, and
// line breaks become spaces to keep the value on its line.
std::string inf_quoted(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '"') out += '"';
        if (c == '\r' || c == '\n') c = ' ';
        out += c;
    }
    return out;
}

std::string new_interface_id() {
    GUID g{};
    if (CoCreateGuid(&g) != S_OK) {
        // Fixed, for a system that can't make one: every stick of this program shares it.
        return "{6A3C1F04-2B7E-4D19-9C58-0E4B7A2D913F}";
    }
    char text[48];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

// The sections chain: Manufacturer leads to Devices.NTamd64, which ties the hardware id to
// USB_Install, and that draws on Windows' own winusb.inf. The NTamd64 ending limits the inf to x64
// Windows. Vendor and device names appear only in Strings, so that is where they are quoted.
std::string inf_text(const WdiDevice& d, const WdiPrepareOptions& o) {
    const std::string vendor = o.vendor_name && *o.vendor_name ? o.vendor_name : "Brindlewick's SDR";
    // Without a given id each call makes a new one, so preparing the same device twice writes
    // different ids; a program that finds the device by a fixed id must pass it.
    const std::string interface_id =
        o.device_interface_id && *o.device_interface_id ? o.device_interface_id : new_interface_id();
    const std::string description = d.description && *d.description ? d.description : "USB device";
    std::string t;
    t += "; The WinUSB driver for one USB device, written by the driver-install library of Brindlewick's SDR.\r\n";
    t += "[Version]\r\n";
    t += "Signature = \"$Windows NT$\"\r\n";
    t += "Class = USBDevice\r\n";
    t += "ClassGUID = {88BAE032-5A81-49f0-BC3D-A4FF138216D6}\r\n";
    t += "Provider = %VendorName%\r\n";
    t += "DriverVer = 01/01/2025,1.0.0.0\r\n";
    t += "\r\n[Manufacturer]\r\n%VendorName% = Devices,NTamd64\r\n";
    t += "\r\n[Devices.NTamd64]\r\n%DeviceName% = USB_Install, " + ids_text(d) + "\r\n";
    t += "\r\n[USB_Install]\r\nInclude = winusb.inf\r\nNeeds = WINUSB.NT\r\n";
    t += "\r\n[USB_Install.Services]\r\nInclude = winusb.inf\r\nNeeds = WINUSB.NT.Services\r\n";
    t += "\r\n[USB_Install.HW]\r\nAddReg = Dev_AddReg\r\n";
    t += "\r\n[Dev_AddReg]\r\nHKR,,DeviceInterfaceGUIDs,0x10000,\"" + interface_id + "\"\r\n";
    t += "\r\n[Strings]\r\nVendorName = \"" + inf_quoted(vendor) + "\"\r\nDeviceName = \"" + inf_quoted(description) +
         "\"\r\n";
    return t;
}

// UTF-16 with its byte-order mark, which every version of Windows reads in an inf.
bool write_utf16_file(const std::wstring& path, const std::string& text) {
    const std::wstring w = L"\xFEFF" + wide(text);
    const HANDLE f =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    const auto bytes = static_cast<DWORD>(w.size() * sizeof(wchar_t));
    DWORD written = 0;
    // A short write counts as a failure, and the flush pushes the text out to the disk before
    // success is reported.
    const bool ok = WriteFile(f, w.data(), bytes, &written, nullptr) && written == bytes && FlushFileBuffers(f);
    CloseHandle(f);
    return ok;
}

// A full path keeps LoadLibraryW from searching other folders for a DLL of that name. A result at
// or above the array's size is the length needed, not one written, so it gives an empty path.
std::wstring system_folder_file(const wchar_t* name) {
    std::array<wchar_t, MAX_PATH> folder{};
    const UINT n = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (n == 0 || n >= folder.size()) return {};
    return join_path(std::wstring(folder.data(), n), name);
}

// Sorts the last error of the driver-update call into the library's codes; the exact number is
// left to the log line.
std::int32_t code_of_install_error(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case 740:  // ERROR_ELEVATION_REQUIRED
            return wdi_error_needs_admin;
        case ERROR_CANCELLED:
            return wdi_error_user_cancel;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return wdi_error_not_found;
        case ERROR_NO_SUCH_DEVINST:
            return wdi_error_no_device;
        case ERROR_IN_WOW64:
            return wdi_error_not_supported;
        default:
            return wdi_error_install_failed;
    }
}

}  // namespace

// Writes the inf that wdi_install_driver later finds by the same folder and name, replacing a file
// already there. The device must belong to a list that hasn't been destroyed.
WDI_EXPORT std::int32_t wdi_prepare_driver(WdiDevice* device, const char* folder, const char* inf_name,
                                           const WdiPrepareOptions* options) {
    if (!is_listed(device) || !folder || !*folder || !plain_file_name(inf_name)) return wdi_error_invalid_parameter;
    const WdiPrepareOptions defaults{0, nullptr, nullptr, 0, 0, nullptr, 0, 0};
    const WdiPrepareOptions& o = options ? *options : defaults;
    // Each of these asks for something other than the inf made below, so the call is refused
    // before it touches the disk.
    if (o.driver_type != 0 || o.wcid_driver || o.external_inf) {
        log_error("Only the WinUSB driver can be prepared, from an inf this library writes itself.");
        return wdi_error_not_supported;
    }
    const std::wstring where = wide(folder);
    if (!make_folders(where)) {
        log_error("The driver folder " + std::string(folder) + " couldn't be made: " + system_message(GetLastError()));
        return wdi_error_access;
    }
    const std::wstring inf = join_path(where, wide(inf_name));
    if (!write_utf16_file(inf, inf_text(*device, o))) {
        log_error("The inf " + narrow(inf) + " couldn't be written: " + system_message(GetLastError()));
        return wdi_error_io;
    }
    log_info("Wrote the WinUSB inf for " + ids_text(*device) + " to " + narrow(inf) + ".");
    if (!o.disable_catalogue || !o.disable_signing)
        log_info("No catalogue is made: Windows takes the driver on its inbox WinUSB files.");
    return wdi_success;
}

// Runs after wdi_prepare_driver with the same folder and name. Windows matches by hardware id, so
// other connected devices with the same id can get the driver as well.
WDI_EXPORT std::int32_t wdi_install_driver(WdiDevice* device, const char* folder, const char* inf_name,
                                           const WdiInstallOptions* options) {
    if (!is_listed(device) || !folder || !*folder || !plain_file_name(inf_name)) return wdi_error_invalid_parameter;
    const WdiInstallOptions defaults{nullptr, 0, 0};
    const WdiInstallOptions& o = options ? *options : defaults;
    if (o.filter_driver) {
        log_error("Filter drivers aren't made by this library.");
        return wdi_error_not_supported;
    }
    const std::wstring inf = join_path(wide(folder), wide(inf_name));
    if (GetFileAttributesW(inf.c_str()) == INVALID_FILE_ATTRIBUTES) {
        log_error("The inf " + narrow(inf) + " isn't there: prepare the driver first.");
        return wdi_error_not_found;
    }

    // Another installation still running would make this one wait or fail.
    if (o.pending_install_timeout_ms > 0) {
        if (HMODULE cfgmgr = LoadLibraryW(system_folder_file(L"cfgmgr32.dll").c_str())) {
            using WaitPending = DWORD(WINAPI*)(DWORD);
            const auto wait = reinterpret_cast<WaitPending>(
                reinterpret_cast<void*>(GetProcAddress(cfgmgr, "CMP_WaitNoPendingInstallEvents")));
            // Only a timeout stops the installation; if the function is absent or the wait ends
            // otherwise, the work goes on.
            if (wait && wait(o.pending_install_timeout_ms) == WAIT_TIMEOUT) {
                log_error("Another driver installation is still running.");
                return wdi_error_pending_installation;
            }
        }
    }

    const std::wstring newdev_path = system_folder_file(L"newdev.dll");
    HMODULE newdev = newdev_path.empty() ? nullptr : LoadLibraryW(newdev_path.c_str());
    using UpdateDriver = BOOL(WINAPI*)(HWND, LPCWSTR, LPCWSTR, DWORD, PBOOL);
    const auto update = newdev ? reinterpret_cast<UpdateDriver>(reinterpret_cast<void*>(
                                     GetProcAddress(newdev, "UpdateDriverForPlugAndPlayDevicesW")))
                               : nullptr;
    if (!update) {
        log_error("This Windows has no driver-update call (UpdateDriverForPlugAndPlayDevicesW in newdev.dll).");
        return wdi_error_not_supported;
    }
    // Has to be the id written in the inf, which also comes from ids_text; otherwise Windows finds
    // no match.
    const std::wstring hardware_id = wide(ids_text(*device));
    log_info("Installing " + narrow(inf) + " for " + narrow(hardware_id) + "...");
    BOOL reboot = FALSE;
    // 1: INSTALLFLAG_FORCE, so that the device moves from the driver it has now.
    if (!update(static_cast<HWND>(o.owner_window), hardware_id.c_str(), inf.c_str(), 1, &reboot)) {
        // Taken at once, because the calls made for logging can overwrite the last error.
        const DWORD error = GetLastError();
        log_error("Windows didn't install the driver: " + system_message(error));
        return code_of_install_error(error);
    }
    // A wanted restart still returns wdi_success; only the log tells of it.
    log_info(reboot ? "Installed; Windows wants a restart to finish." : "Installed.");
    return wdi_success;
}

// Returns string literals, which the caller must not free and which last while the library is
// loaded.
WDI_EXPORT const char* wdi_strerror(std::int32_t code) {
    switch (code) {
        case wdi_success:
            return "Success";
        case wdi_error_io:
            return "A file couldn't be read or written";
        case wdi_error_invalid_parameter:
            return "Invalid parameter";
        case wdi_error_access:
            return "Access denied";
        case wdi_error_no_device:
            return "No USB device was found";
        case wdi_error_not_found:
            return "Not found";
        case wdi_error_busy:
            return "The device is busy";
        case wdi_error_timeout:
            return "Timed out";
        case wdi_error_overflow:
            return "A text was too long";
        case wdi_error_pending_installation:
            return "Another driver installation is still running";
        case wdi_error_interrupted:
            return "Interrupted";
        case wdi_error_resource:
            return "The system couldn't give what was needed";
        case wdi_error_not_supported:
            return "Not supported on this system";
        case wdi_error_exists:
            return "It already exists";
        case wdi_error_user_cancel:
            return "Cancelled by the user";
        case wdi_error_needs_admin:
            return "Administrator rights are needed";
        case wdi_error_install_failed:
            return "Windows didn't install the driver";
        case wdi_error_other:
            return "Other error";
        default:
            return "Unknown error";
    }
}

// Starts afresh: lines queued for an earlier window are dropped, while the level is kept. A null
// window turns logging off.
WDI_EXPORT std::int32_t wdi_register_logger(void* window, std::uint32_t message, std::uint32_t buffer_size) {
    Logger& l = logger();
    std::lock_guard lock(l.mutex);
    l.window = static_cast<HWND>(window);
    l.message = message;
    l.line_limit = buffer_size == 0 ? 4096 : buffer_size;
    l.lines.clear();
    return wdi_success;
}

// Takes one line off the queue, so each is read once. It is cut to size - 1 bytes and the rest is
// lost: with size 8, "Installed." comes back as "Install" and the result is 7.
WDI_EXPORT std::int32_t wdi_read_logger(char* buffer, std::uint32_t size, std::uint32_t* message_size) {
    if (!buffer || size == 0) return wdi_error_invalid_parameter;
    Logger& l = logger();
    std::string line;
    {
        std::lock_guard lock(l.mutex);
        if (l.lines.empty()) {
            buffer[0] = '\0';
            if (message_size) *message_size = 0;
            return wdi_error_not_found;
        }
        // Moved out under the lock, so that the copy into the caller's buffer doesn't hold up
        // threads that log.
        line = std::move(l.lines.front());
        l.lines.pop_front();
    }
    const std::size_t n = std::min<std::size_t>(line.size(), size - 1);
    std::memcpy(buffer, line.data(), n);
    buffer[n] = '\0';
    if (message_size) *message_size = static_cast<std::uint32_t>(n);
    return static_cast<std::int32_t>(n);
}

// The level is applied when a line is logged, not when it is read, so a change leaves lines
// already queued.
WDI_EXPORT std::int32_t wdi_set_log_level(std::int32_t level) {
    if (level < wdi_log_debug || level > wdi_log_none) return wdi_error_invalid_parameter;
    Logger& l = logger();
    std::lock_guard lock(l.mutex);
    l.level = level;
    return wdi_success;
}
