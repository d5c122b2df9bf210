#pragma once
// The USB library the stick driver stands on: the list of plugged devices with what the system
// knows of them, and per opened device the interface claim, the port reset, vendor control
// transfers bounded in time and bulk IN transfers that can be waited on in steps and cancelled.
// On Windows it is WinUSB with SetupAPI; tests put the simulated sticks in its place.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/base/clock.h"

namespace bw {

enum class UsbErrorKind : std::uint8_t {
    Disconnected,
    Busy,
    AccessDenied,
    NotFound,
    Unsupported,
    Cancelled,
    Stalled,
    Fault,
    InvalidArgument,
    TimedOut,  // the transfer's time limit ran out
    Other,
};

struct UsbError {
    UsbErrorKind kind = UsbErrorKind::Other;
    std::string text;
};

// A plain text for each kind ("Device disconnected", "USB transfer timed out", ...).
std::string usb_error_text(UsbErrorKind kind);
inline UsbError usb_error(UsbErrorKind kind) {
    return UsbError{kind, usb_error_text(kind)};
}

template <class T>
using UsbResult = std::expected<T, UsbError>;
using UsbStatus = std::expected<void, UsbError>;

// One string descriptor as the system gives it for a listed device.
struct UsbString {
    enum class State : std::uint8_t { Present, Missing, Failed };
    State state = State::Missing;
    std::string text;  // UTF-8, as the device has it (not trimmed); empty unless Present

    static UsbString present(std::string t) { return UsbString{State::Present, std::move(t)}; }
    static UsbString missing() { return UsbString{State::Missing, {}}; }
    static UsbString failed() { return UsbString{State::Failed, {}}; }
    std::optional<std::string> value() const {
        if (state == State::Present) return text;
        return std::nullopt;
    }
};

// One plugged USB device.
struct UsbDeviceInfo {
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::string instance_id;  // the system's identifier of the device; stays while it is plugged
    UsbString manufacturer;
    UsbString product;
    UsbString serial;
};

// A submitted bulk IN transfer. Its buffer must stay alive until the transfer has completed,
// which after a cancel() still takes a wait().
class UsbBulkTransfer {
public:
    virtual ~UsbBulkTransfer() = default;
    // Waits at most `step` for the transfer to complete; true once it has (also after a cancel).
    virtual bool wait(Duration step) = 0;
    // Asks for the transfer to end early; it then completes as Cancelled (or as it finished).
    virtual void cancel() = 0;
    // After completion: the bytes received into the buffer's start, or the failure.
    virtual UsbResult<std::size_t> result() = 0;
};

// An opened device. Dropping it releases a claimed interface and closes the device.
class UsbDevice {
public:
    virtual ~UsbDevice() = default;
    virtual UsbStatus claim_interface(std::uint8_t number) = 0;
    virtual UsbStatus reset_port() = 0;
    // Control transfers on endpoint 0; each gives the bytes moved. A transfer still running
    // when `limit` passes ends with UsbErrorKind::TimedOut.
    virtual UsbResult<std::size_t> control_out(std::uint8_t request_type, std::uint8_t request, std::uint16_t value,
                                               std::uint16_t index, std::span<const std::uint8_t> data,
                                               Duration limit) = 0;
    virtual UsbResult<std::size_t> control_in(std::uint8_t request_type, std::uint8_t request, std::uint16_t value,
                                              std::uint16_t index, std::span<std::uint8_t> buffer, Duration limit) = 0;
    // Submits one IN transfer of exactly the buffer's length (at most 4 GiB - 1).
    virtual UsbResult<std::unique_ptr<UsbBulkTransfer>> submit_bulk_in(std::uint8_t endpoint,
                                                                       std::span<std::uint8_t> buffer) = 0;
};

struct UsbDeviceStrings {
    UsbString manufacturer;
    UsbString product;
    UsbString serial;
};

class UsbLibrary {
public:
    virtual ~UsbLibrary() = default;
    // Every USB device present, in the system's order, with its strings.
    virtual UsbResult<std::vector<UsbDeviceInfo>> list_devices() = 0;
    // The same list where the strings may be left unread (reading them asks each device's hub,
    // which a count or a look-up by index does not need); read_strings gives them.
    virtual UsbResult<std::vector<UsbDeviceInfo>> list_device_ids() { return list_devices(); }
    // The strings of a device of either list.
    virtual UsbDeviceStrings read_strings(const UsbDeviceInfo& device) {
        return UsbDeviceStrings{device.manufacturer, device.product, device.serial};
    }
    // Opens the device with this instance id; fails when it is no longer plugged.
    virtual UsbResult<std::unique_ptr<UsbDevice>> open(const std::string& instance_id) = 0;
};

// The process-wide USB library: the system's unless a test put another in place.
UsbLibrary& usb_library();
// Puts `library` in place (nullptr restores the system's). Tests only, before threads start.
void set_usb_library(UsbLibrary* library);
// The system's library (WinUSB on Windows; in the native build one that finds no USB access).
UsbLibrary& system_usb_library();

}  // namespace bw
