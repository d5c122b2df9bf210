#pragma once
// Which plugged USB devices are radio sticks, which driver service Windows has bound to each,
// and so how many radio sticks are plugged in and which of them still need the WinUSB driver.
// It reads the system's device list (platform/setup_devices.h), not the stick driver's USB
// library, because a stick without WinUSB can't be reached there.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

// One present USB device, or one function of a composite device.
struct UsbDriverInfo {
    std::optional<std::string> service;  // the bound driver service, trimmed; absent when empty
    // The interface number ("MI_") of one function of a composite device. Not named `interface`:
    // the Windows COM headers define that word as a macro.
    std::optional<std::uint8_t> interface_number;
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;

    bool operator==(const UsbDriverInfo&) const = default;
};

struct StickDriverState {
    std::vector<UsbDriverInfo> needing;  // radio sticks whose service is not WinUSB, in scan order
    std::uint32_t plugged = 0;           // radio sticks found, with or without WinUSB

    bool operator==(const StickDriverState&) const = default;
};

// Every present USB device and device function whose instance id reads as a USB id. Never fails.
std::vector<UsbDriverInfo> scan_usb_drivers();
// "USB\VID_0BDA&PID_2838&MI_00\..." (any letter case) with its service; absent without both ids.
std::optional<UsbDriverInfo> parse_usb_instance_id(std::string_view instance_id,
                                                   std::optional<std::string_view> service);
// A known stick as a whole device (not a composite parent) or as its interface 0.
bool is_radio_stick(const UsbDriverInfo& device);
bool service_is_not_winusb(const UsbDriverInfo& device);
StickDriverState classify_radio_sticks(const std::vector<UsbDriverInfo>& devices);
// The classification of a fresh scan, on the caller's thread.
StickDriverState radio_sticks_and_drivers();
// "USB 0BDA:2838, interface 0: driver no driver - needs the WinUSB driver".
std::string usb_driver_status_text(const UsbDriverInfo& device);

}  // namespace bw
