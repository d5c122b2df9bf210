/*
 * Selects the driver host through one atomic pointer: null means the system's, and the release
 * store pairs with the acquire load.
 */
#include "platform/driver_host.h"

#include <atomic>

namespace bw {

namespace {
std::atomic<DriverHost*> current_host{nullptr};
}  // namespace

DriverHost& driver_host() {
    DriverHost* h = current_host.load(std::memory_order_acquire);
    return h ? *h : system_driver_host();
}

void set_driver_host(DriverHost* host) {
    current_host.store(host, std::memory_order_release);
}

}  // namespace bw
