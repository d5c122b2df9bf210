/*
 * Turns the system's list of present USB devices into a count of radio sticks and a list of those
 * not bound to WinUSB. A scan parses each instance id into ids, interface number and service, then
 * the classifier drops what is not a known stick and picks out the ones that need the driver.
 * Classifying needs only the parsed records, so the install run applies the same rules to the
 * records it gets from the driver-install library.
 */
#include "src/sticks/driver_install.h"

#include <algorithm>
#include <cstdio>

#include "platform/setup_devices.h"
#include "src/base/unicode.h"
#include "stickdriver/device.h"

namespace bw {

namespace {

char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    }
    return true;
}

// One optional "+", then at least one hexadecimal digit and nothing else, within `max`.
std::optional<std::uint32_t> read_hex(std::string_view text, std::uint32_t max) {
    // The text has to be in upper case already, since a lower-case digit is refused;
    // parse_usb_instance_id sees to that. A lone "+" ends up empty and gives none.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        // Checking after each digit keeps value within max before the next multiplication, so 32
        // bits can't overflow with the limits used here: "10BDA" against 0xFFFF passes at 0x10BD
        // and is refused at 0x10BDA.
        value = value * 16 + digit;
        if (value > max) return std::nullopt;  // leading zeros never get here, so long ids stay fine
    }
    return value;
}

bool is_winusb(const std::optional<std::string>& service) {
    return service && equals_ignoring_ascii_case(*service, "winusb");
}

}  // namespace

std::optional<UsbDriverInfo> parse_usb_instance_id(std::string_view instance_id,
                                                   std::optional<std::string_view> service) {
    // The views below all point into this upper-case copy, so it must outlive them.
    std::string id(instance_id);
    for (char& c : id) c = ascii_upper(c);
    std::string_view rest(id);
    if (!rest.starts_with("USB\\")) return std::nullopt;
    rest.remove_prefix(4);
    const std::string_view hardware = rest.substr(0, rest.find('\\'));

    // A failed read leaves the value absent; when a prefix comes twice the later piece decides.
    std::optional<std::uint32_t> vid, pid, interface_number;
    std::size_t start = 0;
    while (start <= hardware.size()) {
        // Without a further "&", find gives npos and min turns it into the end of the text; start
        // then becomes size + 1, which ends the loop.
        const std::size_t end = std::min(hardware.find('&', start), hardware.size());
        const std::string_view piece = hardware.substr(start, end - start);
        if (piece.starts_with("VID_")) {
            vid = read_hex(piece.substr(4), 0xFFFF);
        } else if (piece.starts_with("PID_")) {
            pid = read_hex(piece.substr(4), 0xFFFF);
        } else if (piece.starts_with("MI_")) {
            interface_number = read_hex(piece.substr(3), 0xFF);
        }
        start = end + 1;
    }
    if (!vid || !pid) return std::nullopt;

    UsbDriverInfo info;
    info.vid = static_cast<std::uint16_t>(*vid);
    info.pid = static_cast<std::uint16_t>(*pid);
    // An unreadable "MI_" value doesn't reject the id; the device then counts as a whole one.
    if (interface_number) info.interface_number = static_cast<std::uint8_t>(*interface_number);
    if (service) {
        const std::string_view trimmed = trim_white_space(*service);
        if (!trimmed.empty()) info.service = std::string(trimmed);
    }
    return info;
}

bool is_radio_stick(const UsbDriverInfo& device) {
    if (!is_known_device(device.vid, device.pid)) return false;
    // A composite stick is listed as a parent and its functions, yet counts once: of a parent on
    // usbccgp, MI_00 and MI_01, just MI_00 passes.
    if (device.interface_number) return *device.interface_number == 0;
    // The parent of a composite stick: its interface 0 is the one that counts.
    return !(device.service && equals_ignoring_ascii_case(*device.service, "usbccgp"));
}

bool service_is_not_winusb(const UsbDriverInfo& device) {
    return !is_winusb(device.service);
}

StickDriverState classify_radio_sticks(const std::vector<UsbDriverInfo>& devices) {
    StickDriverState state;
    for (const UsbDriverInfo& d : devices) {
        if (!is_radio_stick(d)) continue;
        ++state.plugged;
        if (service_is_not_winusb(d)) state.needing.push_back(d);
    }
    return state;
}

std::vector<UsbDriverInfo> scan_usb_drivers() {
    std::vector<UsbDriverInfo> list;
    for (const SetupDevice& member : setup_devices().present_usb_devices()) {
        std::optional<std::string_view> service;
        // This view points into member's string; the parser copies the text it keeps.
        if (member.service) service = *member.service;
        if (auto info = parse_usb_instance_id(member.instance_id, service)) list.push_back(std::move(*info));
    }
    return list;
}

StickDriverState radio_sticks_and_drivers() {
    return classify_radio_sticks(scan_usb_drivers());
}

std::string usb_driver_status_text(const UsbDriverInfo& device) {
    char ids[32];
    std::snprintf(ids, sizeof ids, "USB %04X:%04X", static_cast<unsigned>(device.vid),
                  static_cast<unsigned>(device.pid));
    std::string text = ids;
    if (device.interface_number) {
        text += ", interface " + std::to_string(static_cast<unsigned>(*device.interface_number));
    }
    text += ": driver ";
    text += device.service ? *device.service : std::string("no driver");
    // No service at all reads as needing WinUSB, in step with service_is_not_winusb.
    text += is_winusb(device.service) ? " - fine" : " - needs the WinUSB driver";
    return text;
}

}  // namespace bw
