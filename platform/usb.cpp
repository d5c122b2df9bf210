/*
 * Gives each USB error kind its text and hands out the USB library in use. An atomic pointer holds
 * a replacement, and null stands for the system's library. The replacement isn't owned, so it must
 * stay alive while it is set or still in use.
 */
#include "platform/usb.h"

#include <atomic>

namespace bw {

namespace {
std::atomic<UsbLibrary*> current_library{nullptr};
}  // namespace

std::string usb_error_text(UsbErrorKind kind) {
    switch (kind) {
        case UsbErrorKind::Disconnected:
            return "Device disconnected";
        case UsbErrorKind::Busy:
            return "Device busy";
        case UsbErrorKind::AccessDenied:
            return "Access denied";
        case UsbErrorKind::NotFound:
            return "Device not found";
        case UsbErrorKind::Unsupported:
            return "Operation not supported";
        case UsbErrorKind::Cancelled:
            return "Transfer cancelled";
        case UsbErrorKind::Stalled:
            return "Endpoint stalled";
        case UsbErrorKind::Fault:
            return "Hardware fault or protocol violation";
        case UsbErrorKind::InvalidArgument:
            return "Invalid argument";
        case UsbErrorKind::TimedOut:
            return "USB transfer timed out";
        case UsbErrorKind::Other:
            return "Other USB error";
    }
    // Reached only by a value outside the named kinds.
    return "Other USB error";
}

UsbLibrary& usb_library() {
    // Acquire pairs with the release in set_usb_library, so a thread that sees the pointer also
    // sees the library as it was set up before.
    UsbLibrary* l = current_library.load(std::memory_order_acquire);
    return l ? *l : system_usb_library();
}

void set_usb_library(UsbLibrary* library) {
    current_library.store(library, std::memory_order_release);
}

}  // namespace bw
