/*
 * Chooses between the system's device list and one put in its place; the replacement isn't owned
 * and must outlive its use.
 */
#include "platform/setup_devices.h"

#include <atomic>

namespace bw {

namespace {
std::atomic<SetupDevices*> current_devices{nullptr};
}  // namespace

SetupDevices& setup_devices() {
    SetupDevices* d = current_devices.load(std::memory_order_acquire);
    return d ? *d : system_setup_devices();
}

void set_setup_devices(SetupDevices* devices) {
    current_devices.store(devices, std::memory_order_release);
}

}  // namespace bw
