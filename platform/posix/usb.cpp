#include "platform/usb.h"

namespace bw {

namespace {
// The native build drives no real sticks: they are reached through WinUSB on Windows only.
class NoUsbAccess final : public UsbLibrary {
public:
    UsbResult<std::vector<UsbDeviceInfo>> list_devices() override {
        return std::unexpected(UsbError{UsbErrorKind::Unsupported, "USB access is built for Windows only"});
    }
    UsbResult<std::unique_ptr<UsbDevice>> open(const std::string&) override {
        return std::unexpected(UsbError{UsbErrorKind::Unsupported, "USB access is built for Windows only"});
    }
};
}  // namespace

UsbLibrary& system_usb_library() {
    static NoUsbAccess library;
    return library;
}

}  // namespace bw
