#pragma once
// Finding RTL2832U sticks among the plugged USB devices and opening one.
#include <cstdint>
#include <string>

#include "stickdriver/device_handle.h"

namespace bw {

// How a stick is named when it is opened.
struct DeviceId {
    enum class Kind : std::uint8_t { Index, Serial };
    Kind kind = Kind::Index;
    std::uint32_t index = 0;  // among the known sticks of the device list, from 0
    std::string serial;       // matched exactly

    static DeviceId Index(std::uint32_t n) { return DeviceId{Kind::Index, n, {}}; }
    static DeviceId Serial(std::string s) { return DeviceId{Kind::Serial, 0, std::move(s)}; }
};

// Whether the vendor and product IDs are those of a known stick.
bool is_known_device(std::uint16_t vendor_id, std::uint16_t product_id);

RtlsdrResult<DeviceHandle> open_device(const DeviceId& id);

}  // namespace bw
