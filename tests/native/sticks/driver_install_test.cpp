/*
 * Checks how Windows device instance ids become a list of radio sticks and of those still lacking
 * the WinUSB driver. The tests follow the data: an id and a service name are parsed into a
 * UsbDriverInfo, that record is judged and described, and a scan does this over a whole device
 * list. The scans take no arguments; they see the devices of the ScriptedDevices object in scope,
 * so one has to be set up before each scan.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/setup_devices.h"
#include "src/sticks/driver_install.h"
#include "testkit/scripted_facts.h"

namespace bw {
namespace {

using OptText = std::optional<std::string_view>;

// Builds the expected records. Whole records are compared, so a missing interface or service must
// be given as nullopt; zero or an empty string would be a different record.
UsbDriverInfo info(std::uint16_t vid, std::uint16_t pid, std::optional<std::uint8_t> interface_number,
                   std::optional<std::string> service) {
    UsbDriverInfo d;
    d.vid = vid;
    d.pid = pid;
    d.interface_number = interface_number;
    d.service = std::move(service);
    return d;
}

TEST(UsbInstanceIds, ParseTableOfCases) {
    struct Case {
        const char* name;
        const char* id;
        OptText service;
        // nullopt means the id is rejected as a whole, whatever the service says.
        std::optional<UsbDriverInfo> expected;
    };
    // Numbers are hexadecimal and judged by value, so a plus sign and leading zeros pass. A bad
    // vendor rejects the id: 0x12345 doesn't fit in 16 bits. A bad interface costs just the
    // interface: MI_100 is 256, too large for 8 bits, yet the device stays. Ids count between the
    // first and second backslash, and of two vendors there the later wins.
    const Case cases[] = {
        {"a whole device", "USB\\VID_0BDA&PID_2838\\00000001", "WinUSB", info(0x0BDA, 0x2838, std::nullopt, "WinUSB")},
        {"lower case with an interface", "usb\\vid_0bda&pid_2838&mi_00\\6&1a2b3c&0&0000", std::nullopt,
         info(0x0BDA, 0x2838, 0, std::nullopt)},
        {"nothing after the hardware part", "USB\\VID_0BDA&PID_2832", "usbccgp",
         info(0x0BDA, 0x2832, std::nullopt, "usbccgp")},
        {"a plus sign", "USB\\VID_+0bda&PID_2838", std::nullopt, info(0x0BDA, 0x2838, std::nullopt, std::nullopt)},
        {"leading zeros", "USB\\VID_00000BDA&PID_2838&MI_0001", std::nullopt, info(0x0BDA, 0x2838, 1, std::nullopt)},
        {"the later piece decides", "USB\\VID_1234&VID_0BDA&PID_2838", std::nullopt,
         info(0x0BDA, 0x2838, std::nullopt, std::nullopt)},
        {"an interface too large is left out", "USB\\VID_0BDA&PID_2838&MI_100", std::nullopt,
         info(0x0BDA, 0x2838, std::nullopt, std::nullopt)},
        {"the service is trimmed", "USB\\VID_0BDA&PID_2838", "  WinUSB \t",
         info(0x0BDA, 0x2838, std::nullopt, "WinUSB")},
        {"a blank service is none", "USB\\VID_0BDA&PID_2838", "   ", info(0x0BDA, 0x2838, std::nullopt, std::nullopt)},
        {"no PID", "USB\\VID_0BDA\\1", "WinUSB", std::nullopt},
        {"not a USB id", "HID\\VID_0BDA&PID_2838", std::nullopt, std::nullopt},
        {"no backslash after USB", "USBVID_0BDA&PID_2838", std::nullopt, std::nullopt},
        {"a minus sign", "USB\\VID_-BDA&PID_2838", std::nullopt, std::nullopt},
        {"an empty vendor", "USB\\VID_&PID_2838", std::nullopt, std::nullopt},
        {"a vendor too large", "USB\\VID_12345&PID_2838", std::nullopt, std::nullopt},
        {"a letter that is no hex digit", "USB\\VID_0BDG&PID_2838", std::nullopt, std::nullopt},
        {"the ids after the hardware part don't count", "USB\\ROOT_HUB\\VID_0BDA&PID_2838", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_usb_instance_id(c.id, c.service), c.expected) << c.name;
    }
}

TEST(UsbInstanceIds, RadioSticksAndTheirDescriptions) {
    struct Case {
        const char* name;
        UsbDriverInfo device;
        bool stick;
        // Looks at the service alone, so it is true for an unknown device or a composite parent as
        // well. It says that a stick needs a driver when taken together with the stick test.
        bool needs;
        const char* text;
    };
    // A known device is a stick when it has no interface number or number 0, except for the
    // composite parent, told by its USBCCGP service. Interface 1 isn't one. Service names are
    // compared without regard to case, but the text shows them as given.
    const Case cases[] = {
        {"a stick with WinUSB", info(0x0BDA, 0x2838, std::nullopt, "WinUSB"), true, false,
         "USB 0BDA:2838: driver WinUSB - fine"},
        {"interface 0 without a driver", info(0x0BDA, 0x2838, 0, std::nullopt), true, true,
         "USB 0BDA:2838, interface 0: driver no driver - needs the WinUSB driver"},
        {"the composite parent", info(0x0BDA, 0x2838, std::nullopt, "USBCCGP"), false, true,
         "USB 0BDA:2838: driver USBCCGP - needs the WinUSB driver"},
        {"interface 1", info(0x0BDA, 0x2838, 1, "WinUSB"), false, false,
         "USB 0BDA:2838, interface 1: driver WinUSB - fine"},
        {"winusb in another case", info(0x0BDA, 0x2832, std::nullopt, "winUSB"), true, false,
         "USB 0BDA:2832: driver winUSB - fine"},
        {"a stick with the TV driver", info(0x0BDA, 0x2838, std::nullopt, "RTL2832UUSB"), true, true,
         "USB 0BDA:2838: driver RTL2832UUSB - needs the WinUSB driver"},
        {"an unknown device", info(0x046D, 0xC52B, std::nullopt, std::nullopt), false, true,
         "USB 046D:C52B: driver no driver - needs the WinUSB driver"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_radio_stick(c.device), c.stick) << c.name;
        EXPECT_EQ(service_is_not_winusb(c.device), c.needs) << c.name;
        EXPECT_EQ(usb_driver_status_text(c.device), c.text) << c.name;
    }
}

TEST(StickDriverScan, CountsEachStickOnceAndListsThoseNeedingTheDriver) {
    // The composite stick yields three entries, and interface 0 alone stands for it; counting the
    // parent or interface 1 too would make one stick look like two or three.
    ScriptedDevices devices({
        {"USB\\ROOT_HUB30\\4&1234&0&0", "USBHUB3"},
        {"USB\\VID_0BDA&PID_2838\\00000001", "WinUSB"},
        // A composite stick: parent, interface 0 without a driver, interface 1.
        {"USB\\VID_0BDA&PID_2838\\00000002", "usbccgp"},
        {"USB\\VID_0BDA&PID_2838&MI_00\\6&1a2b3c&0&0000", std::nullopt},
        {"USB\\VID_0BDA&PID_2838&MI_01\\6&1a2b3c&0&0001", std::nullopt},
        {"USB\\VID_046D&PID_C52B\\5&abc", "HidUsb"},
        {"USB\\VID_0BDA&PID_2832\\00000003", "RTL2832UBDA"},
        {"garbage", "WinUSB"},
    });
    EXPECT_EQ(scan_usb_drivers().size(), 6u);  // the hub and the garbage have no ids
    const StickDriverState state = radio_sticks_and_drivers();
    // The three are the WinUSB stick, interface 0 of the composite one and the 2832 stick.
    EXPECT_EQ(state.plugged, 3u);
    // Vectors compare in order, so the sticks must come out in the order of the device list. The
    // HidUsb device lacks WinUSB as well, but isn't a stick and must stay out.
    const std::vector<UsbDriverInfo> needing{info(0x0BDA, 0x2838, 0, std::nullopt),
                                             info(0x0BDA, 0x2832, std::nullopt, "RTL2832UBDA")};
    EXPECT_EQ(state.needing, needing);
}

TEST(StickDriverScan, NoStickPlugged) {
    {
        // Another USB device is present here, without WinUSB, and must leave both the count and
        // the list empty. The inner block ends this script before the next one is set up.
        ScriptedDevices devices(std::vector<SetupDevice>{{"USB\\VID_046D&PID_C52B\\5&abc", "HidUsb"}});
        EXPECT_EQ(radio_sticks_and_drivers(), StickDriverState{});
    }
    // An empty device list must give the same state as a list without sticks, not an error.
    ScriptedDevices empty(std::vector<SetupDevice>{});
    EXPECT_EQ(radio_sticks_and_drivers(), StickDriverState{});
}

}  // namespace
}  // namespace bw
