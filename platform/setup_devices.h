#pragma once
// The system's list of present USB devices and device functions with the driver service bound
// to each, as the Setup API gives it. It is not the USB library of the stick driver: a stick
// without the WinUSB driver is listed here but can't be opened there.
#include <optional>
#include <string>
#include <vector>

namespace bw {

// One member of the system's list, its texts as read (UTF-8).
struct SetupDevice {
    std::string instance_id;             // for example "USB\VID_0BDA&PID_2838\00000001"
    std::optional<std::string> service;  // absent when it could not be read
};

class SetupDevices {
public:
    virtual ~SetupDevices() = default;
    // Every present member of the "USB" enumerator whose instance id could be read, in the
    // system's order; trouble with the system's list gives a shorter or empty list.
    virtual std::vector<SetupDevice> present_usb_devices() = 0;
};

// The process-wide list: the system's unless a test put another in place.
SetupDevices& setup_devices();
// Puts `devices` in place (nullptr restores the system's). Tests only, before threads start.
void set_setup_devices(SetupDevices* devices);
// The system's list (the Setup API on Windows; in the native build an empty list).
SetupDevices& system_setup_devices();

}  // namespace bw
