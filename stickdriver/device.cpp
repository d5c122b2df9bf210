/*
 * Picks one stick out of the plugged USB devices and opens it. A list of IDs is fetched first,
 * devices outside the known-stick table are dropped, and the rest are matched by position or by
 * serial number. The descriptor strings are read from the list entry before the open and travel
 * with the returned handle. Claiming the interface and programming the chip are left to the
 * caller.
 */
#include "stickdriver/device.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

namespace bw {

namespace {
// The RTL2832U's own IDs first, then the sticks built around it.
constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 42> known_sticks_table{{
    {0x0bda, 0x2832}, {0x0bda, 0x2838}, {0x0413, 0x6680}, {0x0413, 0x6f0f}, {0x0458, 0x707f}, {0x0ccd, 0x00a9},
    {0x0ccd, 0x00b3}, {0x0ccd, 0x00b4}, {0x0ccd, 0x00b5}, {0x0ccd, 0x00b7}, {0x0ccd, 0x00b8}, {0x0ccd, 0x00b9},
    {0x0ccd, 0x00c0}, {0x0ccd, 0x00c6}, {0x0ccd, 0x00d3}, {0x0ccd, 0x00d7}, {0x0ccd, 0x00e0}, {0x1554, 0x5020},
    {0x15f4, 0x0131}, {0x15f4, 0x0133}, {0x185b, 0x0620}, {0x185b, 0x0650}, {0x185b, 0x0680}, {0x1b80, 0xd393},
    {0x1b80, 0xd394}, {0x1b80, 0xd395}, {0x1b80, 0xd397}, {0x1b80, 0xd398}, {0x1b80, 0xd39d}, {0x1b80, 0xd3a4},
    {0x1b80, 0xd3a8}, {0x1b80, 0xd3af}, {0x1b80, 0xd3b0}, {0x1d19, 0x1101}, {0x1d19, 0x1102}, {0x1d19, 0x1103},
    {0x1d19, 0x1104}, {0x1f4d, 0xa803}, {0x1f4d, 0xb803}, {0x1f4d, 0xc803}, {0x1f4d, 0xd286}, {0x1f4d, 0xd803},
}};

const std::set<std::pair<std::uint16_t, std::uint16_t>>& known_devices() {
    // Built from the table on the first call and kept for the life of the process.
    static const std::set<std::pair<std::uint16_t, std::uint16_t>> set(known_sticks_table.begin(),
                                                                       known_sticks_table.end());
    return set;
}
}  // namespace

bool is_known_device(std::uint16_t vendor_id, std::uint16_t product_id) {
    return known_devices().contains({vendor_id, product_id});
}

RtlsdrResult<DeviceHandle> open_device(const DeviceId& id) {
    UsbLibrary& usb = usb_library();
    auto list = usb.list_device_ids();
    if (!list) return rtlsdr_failure(RtlsdrError::usb(std::move(list.error())));
    const UsbDeviceInfo* match = nullptr;
    // These end up holding the strings of the matching stick, since both kinds of search leave the
    // loop straight after reading them.
    UsbDeviceStrings strings;
    std::uint32_t number = 0;
    for (const UsbDeviceInfo& d : *list) {
        if (!is_known_device(d.vendor_id, d.product_id)) continue;
        if (id.kind == DeviceId::Kind::Index) {
            // Positions count known sticks only: with a keyboard, stick A and stick B listed in
            // that order, index 1 is B.
            if (number == id.index) {
                match = &d;
                strings = usb.read_strings(d);
                break;
            }
        } else {
            strings = usb.read_strings(d);
            // A stick whose serial is absent or unreadable can't match, and of two sticks with the
            // same serial the first listed is taken.
            if (strings.serial.state == UsbString::State::Present && strings.serial.text == id.serial) {
                match = &d;
                break;
            }
        }
        ++number;
    }
    if (!match) {
        if (id.kind == DeviceId::Kind::Index) {
            return rtlsdr_failure(RtlsdrError::message("No device found at index " + std::to_string(id.index)));
        }
        return rtlsdr_failure(RtlsdrError::message("No device found with serial " + id.serial));
    }
    DeviceHandle handle;
    handle.manufacturer = strings.manufacturer.value();
    handle.product = strings.product.value();
    handle.serial = strings.serial.value();
    auto opened = usb.open(match->instance_id);
    if (!opened) return rtlsdr_failure(RtlsdrError::usb(std::move(opened.error())));
    handle.device = std::move(*opened);
    return handle;
}

}  // namespace bw
