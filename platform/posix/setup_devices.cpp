#include "platform/setup_devices.h"

namespace bw {

namespace {
// The native build sees no Windows device list, so it finds no radio stick.
class NoSetupDevices final : public SetupDevices {
public:
    std::vector<SetupDevice> present_usb_devices() override { return {}; }
};
}  // namespace

SetupDevices& system_setup_devices() {
    static NoSetupDevices devices;
    return devices;
}

}  // namespace bw
