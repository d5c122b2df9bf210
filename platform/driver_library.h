#pragma once
// The driver-install library libwdi.dll: its device and option records and its eight functions,
// as this program and its own build of the library share them. Plain C records, so that the
// portable installation run, the library and the test build's scripted library read the same
// layout. Every function but wdi_strerror gives 0 for success or a negative code.
#include <cstdint>

extern "C" {

// One present USB device, or one function of a composite device, as the library lists it. The
// texts are NUL-terminated UTF-8 and belong to the library; a caller may point `description` at
// its own text while it prepares and installs, and puts the library's pointer back after.
struct WdiDevice {
    WdiDevice* next;  // none at the end of the list
    std::uint16_t vid;
    std::uint16_t pid;
    std::int32_t is_composite;  // non-zero for one function of a composite device
    std::uint8_t interface_number;
    char* description;
    char* driver;       // the bound driver service; none when there is none
    char* instance_id;  // the system's device instance id
    char* hardware_id;  // the first of the device's hardware ids; none when it has none
};

struct WdiListOptions {
    std::int32_t list_all;  // also the devices that have a driver
    std::int32_t list_hubs;
    std::int32_t trim_texts;  // white space trimmed from both ends of the texts
};

struct WdiPrepareOptions {
    std::int32_t driver_type;         // 0 WinUSB, the only one this library makes
    const char* vendor_name;          // none: the library's own
    const char* device_interface_id;  // none: a fresh one
    std::int32_t disable_catalogue;
    std::int32_t disable_signing;
    const char* certificate_subject;  // none: the library's own
    std::int32_t wcid_driver;
    std::int32_t external_inf;
};

struct WdiInstallOptions {
    void* owner_window;  // none
    std::int32_t filter_driver;
    std::uint32_t pending_install_timeout_ms;  // how long to wait for another installation
};

// Result codes.
enum : std::int32_t {
    wdi_success = 0,
    wdi_error_io = -1,
    wdi_error_invalid_parameter = -2,
    wdi_error_access = -3,
    wdi_error_no_device = -4,
    wdi_error_not_found = -5,
    wdi_error_busy = -6,
    wdi_error_timeout = -7,
    wdi_error_overflow = -8,
    wdi_error_pending_installation = -9,
    wdi_error_interrupted = -10,
    wdi_error_resource = -11,
    wdi_error_not_supported = -12,
    wdi_error_exists = -13,
    wdi_error_user_cancel = -14,
    wdi_error_needs_admin = -15,
    wdi_error_install_failed = -16,
    wdi_error_other = -99,
};

// Log levels: every message, information and above, warnings and errors, errors, none.
enum : std::int32_t { wdi_log_debug = 0, wdi_log_info = 1, wdi_log_warning = 2, wdi_log_error = 3, wdi_log_none = 4 };

using WdiCreateList = std::int32_t (*)(WdiDevice** list, const WdiListOptions* options);
using WdiDestroyList = std::int32_t (*)(WdiDevice* list);
using WdiPrepareDriver = std::int32_t (*)(WdiDevice* device, const char* folder, const char* inf_name,
                                          const WdiPrepareOptions* options);
using WdiInstallDriver = std::int32_t (*)(WdiDevice* device, const char* folder, const char* inf_name,
                                          const WdiInstallOptions* options);
using WdiStrerror = const char* (*)(std::int32_t code);
// The library posts `message` to `window` for every log line it keeps; buffer_size 0: its default.
using WdiRegisterLogger = std::int32_t (*)(void* window, std::uint32_t message, std::uint32_t buffer_size);
// Takes the oldest kept line into `buffer` (NUL-terminated, cut to fit) and gives its length;
// negative when there is none.
using WdiReadLogger = std::int32_t (*)(char* buffer, std::uint32_t size, std::uint32_t* message_size);
using WdiSetLogLevel = std::int32_t (*)(std::int32_t level);

}  // extern "C"

// The names the functions are looked up by, in the order the installation run looks them up.
inline constexpr const char* wdi_function_names[8] = {
    "wdi_create_list", "wdi_destroy_list",    "wdi_prepare_driver", "wdi_install_driver",
    "wdi_strerror",    "wdi_register_logger", "wdi_read_logger",    "wdi_set_log_level",
};
