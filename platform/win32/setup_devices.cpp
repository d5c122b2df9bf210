/*
 * Lists the USB devices present at the moment of the call, with the instance id of each and the
 * name of its driver service if it has one. Each call takes a new SetupAPI set, walks it by index
 * and destroys it before returning, so the shared object keeps nothing between calls. A set that
 * cannot be opened gives an empty list, just as when no device is present.
 */
#include "platform/setup_devices.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
// clang-format on

#include <array>
#include <string_view>

#include "src/base/unicode.h"

namespace bw {

namespace {

// The text of a zeroed buffer up to its first NUL, at most the whole buffer.
std::string buffer_text(const wchar_t* buffer, std::size_t units) {
    std::size_t n = 0;
    while (n < units && buffer[n] != L'\0') ++n;
    return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), n));
}

class SystemSetupDevices final : public SetupDevices {
public:
    std::vector<SetupDevice> present_usb_devices() override {
        std::vector<SetupDevice> list;
        HDEVINFO set = SetupDiGetClassDevsW(nullptr, L"USB", nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
        if (set == INVALID_HANDLE_VALUE) return list;
        for (DWORD index = 0;; ++index) {
            SP_DEVINFO_DATA member{};
            // SetupAPI tells the structure's version by this size and refuses the call when it is
            // not set.
            member.cbSize = sizeof(member);
            if (!SetupDiEnumDeviceInfo(set, index, &member)) break;

            std::array<wchar_t, 512> id{};
            // A device without a readable id is left out, and the walk goes on with the next
            // index.
            if (!SetupDiGetDeviceInstanceIdW(set, &member, id.data(), static_cast<DWORD>(id.size()), nullptr)) {
                continue;
            }
            // 512 bytes: 256 UTF-16 units.
            std::array<wchar_t, 256> service{};
            // A device with no driver installed has no service; it still goes into the list, with
            // its service left as constructed.
            const bool has_service = SetupDiGetDeviceRegistryPropertyW(
                set, &member, SPDRP_SERVICE, nullptr, reinterpret_cast<PBYTE>(service.data()),
                static_cast<DWORD>(service.size() * sizeof(wchar_t)), nullptr);

            SetupDevice device;
            device.instance_id = buffer_text(id.data(), id.size());
            if (has_service) device.service = buffer_text(service.data(), service.size());
            list.push_back(std::move(device));
        }
        SetupDiDestroyDeviceInfoList(set);
        return list;
    }
};

}  // namespace

SetupDevices& system_setup_devices() {
    static SystemSetupDevices devices;
    return devices;
}

}  // namespace bw
