// The USB library over WinUSB and SetupAPI. The device list comes from SetupAPI's USB
// enumerator; the strings from each device's hub (IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION),
// so a stick need not be opened to be named; a device is opened through the interface its
// WinUSB driver registers, on the device itself or on its first function.
// clang-format off
#include <windows.h>
#include <winioctl.h>
#include <objbase.h>
#include <cfgmgr32.h>
#include <setupapi.h>
#include <usbioctl.h>
#include <winusb.h>
// clang-format on

#include "platform/usb.h"

#include <cstddef>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/win32/errors.h"
#include "src/base/unicode.h"

namespace bw {

namespace {

// {F18A0E88-C30C-11D0-8815-00A0C906BED8}: the interface every USB hub registers.
constexpr GUID hub_interface = {0xf18a0e88, 0xc30c, 0x11d0, {0x88, 0x15, 0x00, 0xa0, 0xc9, 0x06, 0xbe, 0xd8}};
constexpr BYTE string_descriptor_type = 3;
// Used when a device does not give its own table of languages.
constexpr USHORT english_us = 0x0409;
// "A device which does not exist was specified": what WinUSB says of an unplugged stick.
constexpr DWORD no_such_device = 433;

std::wstring wide(const std::string& s) {
    const std::u16string w = utf8_to_utf16(s);
    return std::wstring(w.begin(), w.end());
}

std::string narrow(const wchar_t* s, std::size_t n) {
    return utf16_to_utf8(std::u16string(reinterpret_cast<const char16_t*>(s), n));
}

// Sorts Windows error codes into the kinds callers act on. WinUSB reports an expired transfer
// timeout as ERROR_SEM_TIMEOUT, a stalled endpoint as ERROR_GEN_FAILURE and an aborted transfer as
// ERROR_OPERATION_ABORTED. Several codes can mean that the stick was pulled out, depending on
// which call notices it first.
UsbErrorKind kind_of(DWORD code) {
    switch (code) {
        case ERROR_SEM_TIMEOUT:
            return UsbErrorKind::TimedOut;
        case ERROR_GEN_FAILURE:
            return UsbErrorKind::Stalled;
        case ERROR_DEVICE_NOT_CONNECTED:
        case no_such_device:
        case ERROR_BAD_COMMAND:
        case ERROR_DEV_NOT_EXIST:
            return UsbErrorKind::Disconnected;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return UsbErrorKind::NotFound;
        case ERROR_ACCESS_DENIED:
            return UsbErrorKind::AccessDenied;
        case ERROR_BUSY:
        case ERROR_SHARING_VIOLATION:
            return UsbErrorKind::Busy;
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_HANDLE:
            return UsbErrorKind::InvalidArgument;
        case ERROR_OPERATION_ABORTED:
            return UsbErrorKind::Cancelled;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return UsbErrorKind::Unsupported;
        case ERROR_CRC:
        case ERROR_IO_DEVICE:
            return UsbErrorKind::Fault;
        default:
            return UsbErrorKind::Other;
    }
}

// The system's own text goes along only with Other and Fault, whose kind alone says little:
// ERROR_CRC becomes Fault with its text, ERROR_BUSY a plain Busy.
UsbError system_failure(DWORD code) {
    const UsbErrorKind kind = kind_of(code);
    if (kind == UsbErrorKind::Other || kind == UsbErrorKind::Fault) return UsbError{kind, system_error_text(code)};
    return usb_error(kind);
}

// Call it directly after the call that failed, since the next Windows call may overwrite the
// thread's last error.
UsbError last_failure() {
    return system_failure(GetLastError());
}

// Cuts off fractions, but never returns 0: 500 microseconds become 1, 2500 become 2. WinUSB takes
// a transfer timeout of 0 as no timeout at all, so a very short limit would otherwise wait
// forever.
ULONG milliseconds(Duration d) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return ms <= 0 ? 1 : static_cast<ULONG>(ms);
}

// "USB\VID_0BDA&PID_2838\00000001": the IDs from the instance id's first part.
bool parse_ids(const std::wstring& id, std::uint16_t& vid, std::uint16_t& pid) {
    // In the example above, VID_ stands at 4 and PID_ at 13, so the digits are read from 8 and 17
    // and give 0x0BDA and 0x2838. A root hub's id has neither mark and is refused, which keeps it
    // out of the device list.
    const auto v = id.find(L"VID_");
    const auto p = id.find(L"PID_");
    if (v == std::wstring::npos || p == std::wstring::npos) return false;
    vid = static_cast<std::uint16_t>(std::wcstoul(id.substr(v + 4, 4).c_str(), nullptr, 16));
    pid = static_cast<std::uint16_t>(std::wcstoul(id.substr(p + 4, 4).c_str(), nullptr, 16));
    return true;
}

std::wstring instance_id_of(DEVINST inst) {
    // One zeroed unit more than the call is told of, so the text ends in a NUL even at full
    // length.
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (CM_Get_Device_IDW(inst, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
    return id;
}

// Finds only devices that are in the device tree now. An unplugged stick gives none, which open
// reports as NotFound and reset_port as Disconnected.
std::optional<DEVINST> locate(const std::wstring& instance_id) {
    DEVINST inst = 0;
    if (CM_Locate_DevNodeW(&inst, const_cast<wchar_t*>(instance_id.c_str()), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS) {
        return std::nullopt;
    }
    return inst;
}

// The first present interface of a class on a device, as a path for CreateFile.
std::wstring interface_path(const GUID& guid, const std::wstring& instance_id) {
    ULONG size = 0;
    GUID g = guid;
    // The size counts characters and includes the NUL that closes the list, so a size of 1 means a
    // list with no interface in it.
    if (CM_Get_Device_Interface_List_SizeW(&size, &g, const_cast<wchar_t*>(instance_id.c_str()),
                                           CM_GET_DEVICE_INTERFACE_LIST_PRESENT) != CR_SUCCESS ||
        size <= 1) {
        return {};
    }
    std::vector<wchar_t> list(size);
    if (CM_Get_Device_Interface_ListW(&g, const_cast<wchar_t*>(instance_id.c_str()), list.data(), size,
                                      CM_GET_DEVICE_INTERFACE_LIST_PRESENT) != CR_SUCCESS) {
        return {};
    }
    // The list holds paths one after another, each with its own NUL; making a string from the
    // pointer stops at the first NUL and so takes the first path.
    return list.data();
}

// The interface classes a WinUSB driver registered for a device, from its device key.
std::vector<GUID> winusb_interfaces(DEVINST inst) {
    std::vector<GUID> guids;
    HKEY key = nullptr;
    // Opens the device's hardware key, where the driver's installation puts its interface GUIDs; a
    // device without such a key yields an empty list.
    if (CM_Open_DevNode_Key(inst, KEY_READ, 0, RegDisposition_OpenExisting, &key, CM_REGISTRY_HARDWARE) != CR_SUCCESS) {
        return guids;
    }
    for (const wchar_t* name : {L"DeviceInterfaceGUIDs", L"DeviceInterfaceGUID"}) {
        DWORD type = 0;
        DWORD bytes = 0;
        if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || bytes == 0) continue;
        // Registry text need not end in a NUL, so two zero units are added: one ends the last
        // string, the other ends the list. A single GUID of 38 characters with its NUL takes 78
        // bytes, which makes 41 units here.
        std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 2, L'\0');
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes) !=
            ERROR_SUCCESS) {
            continue;
        }
        // Steps from string to string until an empty one. Text that is not a GUID is passed over,
        // and a value that is not REG_MULTI_SZ is read for its first string only.
        for (const wchar_t* p = text.data(); *p; p += std::wcslen(p) + 1) {
            GUID g{};
            if (CLSIDFromString(p, &g) == NOERROR) guids.push_back(g);
            if (type != REG_MULTI_SZ) break;
        }
    }
    RegCloseKey(key);
    return guids;
}

// The hub a device hangs on and its port number there.
struct HubPort {
    // Owned by the struct and closed once, which is why copying is ruled out; it stays invalid
    // until open_hub_port succeeds.
    HANDLE hub = INVALID_HANDLE_VALUE;
    ULONG port = 0;
    HubPort() = default;
    HubPort(const HubPort&) = delete;
    HubPort& operator=(const HubPort&) = delete;
    ~HubPort() {
        if (hub != INVALID_HANDLE_VALUE) CloseHandle(hub);
    }
};

// Takes the parent in the device tree for the hub, so the device itself must be passed in; for a
// function of a composite device the parent would be that device and not a hub.
bool open_hub_port(DEVINST inst, HubPort& out) {
    DEVINST parent = 0;
    if (CM_Get_Parent(&parent, inst, 0) != CR_SUCCESS) return false;
    ULONG port = 0;
    ULONG size = sizeof port;
    // For a USB device the address property is the number of its port on the hub, the same number
    // the hub's requests take as ConnectionIndex.
    if (CM_Get_DevNode_Registry_PropertyW(inst, CM_DRP_ADDRESS, nullptr, &port, &size, 0) != CR_SUCCESS) return false;
    const std::wstring path = interface_path(hub_interface, instance_id_of(parent));
    if (path.empty()) return false;
    out.hub = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    out.port = port;
    return out.hub != INVALID_HANDLE_VALUE;
}

// One string descriptor through the hub, or none when the hub would not give it.
std::optional<std::vector<std::uint8_t>> hub_string(const HubPort& hp, UCHAR index, USHORT language) {
    // The same buffer carries the request in and the descriptor out. A descriptor's length is a
    // single byte, so 255 bytes after the header hold the longest one.
    std::vector<std::uint8_t> buffer(sizeof(USB_DESCRIPTOR_REQUEST) + 255, 0);
    auto* request = reinterpret_cast<USB_DESCRIPTOR_REQUEST*>(buffer.data());
    request->ConnectionIndex = hp.port;
    // The descriptor type goes in the high byte and the index in the low one: string 2 is asked
    // for as 0x0302.
    request->SetupPacket.wValue = static_cast<USHORT>((string_descriptor_type << 8) | index);
    request->SetupPacket.wIndex = language;
    request->SetupPacket.wLength = 255;
    DWORD returned = 0;
    if (!DeviceIoControl(hp.hub, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, buffer.data(),
                         static_cast<DWORD>(buffer.size()), buffer.data(), static_cast<DWORD>(buffer.size()), &returned,
                         nullptr)) {
        return std::nullopt;
    }
    const std::size_t header = offsetof(USB_DESCRIPTOR_REQUEST, Data);
    if (returned < header + 2) return std::nullopt;
    const std::uint8_t* d = buffer.data() + header;
    // Trusts neither length alone: the descriptor's own first byte may claim more than arrived.
    // With 18 claimed and received, the 16 bytes after the two-byte head are returned, which is 8
    // characters. A length below 2 is refused, as the range copied below would run backwards.
    const std::size_t length = std::min<std::size_t>(d[0], returned - header);
    if (length < 2 || d[1] != string_descriptor_type) return std::nullopt;
    return std::vector<std::uint8_t>(d + 2, d + length);
}

UsbDeviceStrings read_hub_strings(const std::wstring& instance_id) {
    // Returned whole when the device, its hub or its connection data cannot be reached. After that
    // point each string succeeds or fails by itself.
    UsbDeviceStrings failed{UsbString::failed(), UsbString::failed(), UsbString::failed()};
    const auto inst = locate(instance_id);
    if (!inst) return failed;
    HubPort hp;
    if (!open_hub_port(*inst, hp)) return failed;
    // The connection data includes the device descriptor, which holds the indices of the three
    // strings, so the device itself stays closed.
    USB_NODE_CONNECTION_INFORMATION_EX info{};
    info.ConnectionIndex = hp.port;
    DWORD returned = 0;
    if (!DeviceIoControl(hp.hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, &info, sizeof info, &info, sizeof info,
                         &returned, nullptr)) {
        return failed;
    }
    // The first language the device offers, from string descriptor 0.
    USHORT language = english_us;
    // Descriptor 0 carries 16-bit language codes, low byte first: the bytes 09 04 give 0x0409.
    if (auto languages = hub_string(hp, 0, 0); languages && languages->size() >= 2) {
        language = static_cast<USHORT>((*languages)[0] | ((*languages)[1] << 8));
    }
    const auto one = [&](UCHAR index) {
        // In a device descriptor, index 0 says that there is no such string. Asking for it would
        // fetch the language table instead, and the result has to differ from a failed read.
        if (index == 0) return UsbString::missing();
        auto bytes = hub_string(hp, index, language);
        if (!bytes) return UsbString::failed();
        std::u16string text;
        // Joins the bytes in pairs, low byte first, so 52 00 becomes the letter R; an odd byte at
        // the end is dropped.
        for (std::size_t i = 0; i + 1 < bytes->size(); i += 2) {
            text.push_back(static_cast<char16_t>((*bytes)[i] | ((*bytes)[i + 1] << 8)));
        }
        return UsbString::present(utf16_to_utf8(text));
    };
    const auto& d = info.DeviceDescriptor;
    return UsbDeviceStrings{one(d.iManufacturer), one(d.iProduct), one(d.iSerialNumber)};
}

// One bulk read running in the background. Call start once, then wait until it returns true, then
// result. Until then the system writes to overlapped_ and to the caller's buffer, so this object
// must not move and the buffer must stay alive. The WinUSB handle is borrowed from the device, so
// the transfer has to be destroyed before the device is.
class WinUsbBulk final : public UsbBulkTransfer {
public:
    WinUsbBulk(WINUSB_INTERFACE_HANDLE h, UCHAR endpoint) : h_(h), endpoint_(endpoint) {
        // A manual-reset event stays signalled after wait has seen it, so the completion is still
        // there for any later look at it.
        overlapped_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~WinUsbBulk() override {
        // A read still under way is aborted and then waited for, because an abort only asks for
        // the end. Without the blocking call the system could still write into overlapped_ or the
        // buffer after they are freed.
        if (!done_) {
            WinUsb_AbortPipe(h_, endpoint_);
            ULONG n = 0;
            WinUsb_GetOverlappedResult(h_, &overlapped_, &n, TRUE);
        }
        if (overlapped_.hEvent) CloseHandle(overlapped_.hEvent);
    }

    UsbStatus start(std::span<std::uint8_t> buffer) {
        if (!overlapped_.hEvent) return std::unexpected(last_failure());
        // A false return with ERROR_IO_PENDING is the normal case: the read has been queued. A
        // read that completes at once also signals the event, so wait collects both in the same
        // way.
        if (!WinUsb_ReadPipe(h_, endpoint_, buffer.data(), static_cast<ULONG>(buffer.size()), nullptr, &overlapped_)) {
            const DWORD code = GetLastError();
            if (code != ERROR_IO_PENDING) {
                // Nothing is pending after a refused read, so the destructor must not wait for it;
                // the caller gets the error from here.
                done_ = true;
                return std::unexpected(system_failure(code));
            }
        }
        return {};
    }

    // True means finished, not successful: an error is stored for result and wait still returns
    // true. False means the step ran out with the read still pending, and wait can be called
    // again.
    bool wait(Duration step) override {
        if (done_) return true;
        if (WaitForSingleObject(overlapped_.hEvent, milliseconds(step)) != WAIT_OBJECT_0) return false;
        ULONG n = 0;
        if (WinUsb_GetOverlappedResult(h_, &overlapped_, &n, FALSE)) {
            result_ = static_cast<std::size_t>(n);
        } else {
            result_ = std::unexpected(last_failure());
        }
        done_ = true;
        return true;
    }

    // Aborts all reads pending on this endpoint, not just this one. It does not mark the transfer
    // as done, so wait still has to collect the outcome, normally Cancelled.
    void cancel() override { WinUsb_AbortPipe(h_, endpoint_); }

    UsbResult<std::size_t> result() override { return result_; }

private:
    WINUSB_INTERFACE_HANDLE h_;
    UCHAR endpoint_;
    OVERLAPPED overlapped_{};
    bool done_ = false;
    // What result gives when it is asked before wait has returned true.
    UsbResult<std::size_t> result_ = std::unexpected(usb_error(UsbErrorKind::Other));
};

// An opened stick, which owns both its file handle and the WinUSB handle built on it.
// claim_interface has to succeed before any transfer; until WinUSB is initialized, transfers
// return InvalidArgument. reset_port needs no claim, as it goes through the hub.
class WinUsbDevice final : public UsbDevice {
public:
    WinUsbDevice(HANDLE file, std::wstring instance_id) : file_(file), instance_id_(std::move(instance_id)) {}
    ~WinUsbDevice() override {
        // The WinUSB handle works through the file handle, so it is freed first.
        if (winusb_) WinUsb_Free(winusb_);
        CloseHandle(file_);
    }

    UsbStatus claim_interface(std::uint8_t number) override {
        // Only the first claim initializes WinUSB; later ones reuse the handle.
        if (!winusb_ && !WinUsb_Initialize(file_, &winusb_)) {
            winusb_ = nullptr;
            return std::unexpected(last_failure());
        }
        // WinUSB's first handle is the device's first interface; the sticks use no other.
        if (number != 0) return std::unexpected(usb_error(UsbErrorKind::Unsupported));
        return {};
    }

    // Has the hub cycle the port, as if the stick were pulled out and put back. Windows then
    // enumerates the device anew, so after a success this object is of no more use and the stick
    // has to be opened again.
    UsbStatus reset_port() override {
        const auto inst = locate(instance_id_);
        if (!inst) return std::unexpected(usb_error(UsbErrorKind::Disconnected));
        DEVINST device = *inst;
        // A function of a composite device: the port belongs to its parent.
        if (instance_id_.find(L"&MI_") != std::wstring::npos) CM_Get_Parent(&device, *inst, 0);
        HubPort hp;
        if (!open_hub_port(device, hp)) return std::unexpected(last_failure());
        USB_CYCLE_PORT_PARAMS params{};
        params.ConnectionIndex = hp.port;
        DWORD returned = 0;
        if (!DeviceIoControl(hp.hub, IOCTL_USB_HUB_CYCLE_PORT, &params, sizeof params, &params, sizeof params,
                             &returned, nullptr)) {
            return std::unexpected(last_failure());
        }
        return {};
    }

    UsbResult<std::size_t> control_out(std::uint8_t request_type, std::uint8_t request, std::uint16_t value,
                                       std::uint16_t index, std::span<const std::uint8_t> data,
                                       Duration limit) override {
        // Both directions share control, which takes a writable pointer. The top bit of
        // request_type sets the direction, 0x40 being a vendor request out and 0xC0 one in, and
        // with an outgoing request the data is only read. The bit is passed on as given, so it
        // must agree with the method called.
        return control(request_type, request, value, index, const_cast<std::uint8_t*>(data.data()), data.size(), limit);
    }

    UsbResult<std::size_t> control_in(std::uint8_t request_type, std::uint8_t request, std::uint16_t value,
                                      std::uint16_t index, std::span<std::uint8_t> buffer, Duration limit) override {
        return control(request_type, request, value, index, buffer.data(), buffer.size(), limit);
    }

    UsbResult<std::unique_ptr<UsbBulkTransfer>> submit_bulk_in(std::uint8_t endpoint,
                                                               std::span<std::uint8_t> buffer) override {
        if (!winusb_) return std::unexpected(usb_error(UsbErrorKind::InvalidArgument));
        // Kept on the heap because the system holds the address of its OVERLAPPED while the read
        // runs; only the pointer moves to the caller.
        auto transfer = std::make_unique<WinUsbBulk>(winusb_, endpoint);
        if (auto r = transfer->start(buffer); !r) return std::unexpected(r.error());
        return std::unique_ptr<UsbBulkTransfer>(std::move(transfer));
    }

private:
    UsbResult<std::size_t> control(std::uint8_t request_type, std::uint8_t request, std::uint16_t value,
                                   std::uint16_t index, std::uint8_t* data, std::size_t length, Duration limit) {
        if (!winusb_) return std::unexpected(usb_error(UsbErrorKind::InvalidArgument));
        ULONG timeout = milliseconds(limit);
        // The timeout is a lasting setting of the control pipe, so it is sent only when it
        // changes. The stored value starts at 0, which milliseconds never returns, so the first
        // transfer sets it. It is stored after success only, so a failed setting is tried again
        // next time.
        if (timeout != control_timeout_) {
            if (!WinUsb_SetPipePolicy(winusb_, 0x00, PIPE_TRANSFER_TIMEOUT, sizeof timeout, &timeout)) {
                return std::unexpected(last_failure());
            }
            control_timeout_ = timeout;
        }
        WINUSB_SETUP_PACKET setup{};
        setup.RequestType = request_type;
        setup.Request = request;
        setup.Value = value;
        setup.Index = index;
        setup.Length = static_cast<USHORT>(length);
        ULONG moved = 0;
        if (!WinUsb_ControlTransfer(winusb_, setup, data, static_cast<ULONG>(length), &moved, nullptr)) {
            return std::unexpected(last_failure());
        }
        // The count really moved, which can be less than asked for when the device answers with
        // less.
        return static_cast<std::size_t>(moved);
    }

    HANDLE file_;
    std::wstring instance_id_;
    WINUSB_INTERFACE_HANDLE winusb_ = nullptr;
    ULONG control_timeout_ = 0;
};

class WinUsbLibrary final : public UsbLibrary {
public:
    UsbResult<std::vector<UsbDeviceInfo>> list_devices() override {
        auto list = list_device_ids();
        if (!list) return list;
        // A string that cannot be read is marked as failed in its entry; the device stays in the
        // list.
        for (auto& d : *list) {
            UsbDeviceStrings s = read_strings(d);
            d.manufacturer = std::move(s.manufacturer);
            d.product = std::move(s.product);
            d.serial = std::move(s.serial);
        }
        return list;
    }

    UsbResult<std::vector<UsbDeviceInfo>> list_device_ids() override {
        HDEVINFO set = SetupDiGetClassDevsW(nullptr, L"USB", nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
        if (set == INVALID_HANDLE_VALUE) return std::unexpected(last_failure());
        std::vector<UsbDeviceInfo> list;
        SP_DEVINFO_DATA data{};
        data.cbSize = sizeof data;
        for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
            wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
            if (!SetupDiGetDeviceInstanceIdW(set, &data, id, MAX_DEVICE_ID_LEN, nullptr)) continue;
            const std::wstring instance = id;
            // The functions of a composite device are listed under it; the device itself counts once.
            if (instance.find(L"&MI_") != std::wstring::npos) continue;
            UsbDeviceInfo d;
            if (!parse_ids(instance, d.vendor_id, d.product_id)) continue;
            d.instance_id = narrow(instance.c_str(), instance.size());
            list.push_back(std::move(d));
        }
        // Read before the set is destroyed, as that call may change the last error. A complete
        // walk ends with ERROR_NO_MORE_ITEMS; another error means it was cut short, and the whole
        // list is given up for that error.
        const DWORD code = GetLastError();
        SetupDiDestroyDeviceInfoList(set);
        if (code != ERROR_NO_MORE_ITEMS && code != ERROR_SUCCESS) return std::unexpected(system_failure(code));
        return list;
    }

    UsbDeviceStrings read_strings(const UsbDeviceInfo& device) override {
        return read_hub_strings(wide(device.instance_id));
    }

    // Tries the device and then its first function, and for each the GUIDs its driver registered,
    // until one has a present interface. That interface decides the outcome: if it cannot be
    // opened, the search ends with that error and no other is tried.
    UsbResult<std::unique_ptr<UsbDevice>> open(const std::string& instance_id) override {
        const std::wstring id = wide(instance_id);
        const auto inst = locate(id);
        if (!inst) return std::unexpected(usb_error(UsbErrorKind::NotFound));
        // The device itself when WinUSB drives it whole, else its first function.
        std::vector<DEVINST> candidates{*inst};
        DEVINST child = 0;
        // The device tree gives only the first child directly; the others are reached from sibling
        // to sibling. Children whose id lacks the mark of function 0 are passed over.
        if (CM_Get_Child(&child, *inst, 0) == CR_SUCCESS) {
            for (;;) {
                if (instance_id_of(child).find(L"&MI_00") != std::wstring::npos) candidates.push_back(child);
                DEVINST next = 0;
                if (CM_Get_Sibling(&next, child, 0) != CR_SUCCESS) break;
                child = next;
            }
        }
        for (DEVINST candidate : candidates) {
            const std::wstring candidate_id = instance_id_of(candidate);
            for (const GUID& guid : winusb_interfaces(candidate)) {
                const std::wstring path = interface_path(guid, candidate_id);
                if (path.empty()) continue;
                // WinUSB works only on a file opened for overlapped use, and the background bulk
                // reads depend on it too.
                HANDLE file =
                    CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
                if (file == INVALID_HANDLE_VALUE) {
                    const DWORD code = GetLastError();
                    // Another program holds the stick.
                    if (code == ERROR_ACCESS_DENIED) return std::unexpected(usb_error(UsbErrorKind::Busy));
                    return std::unexpected(system_failure(code));
                }
                // The device keeps the id of what was opened, which may be a function's;
                // reset_port looks for that mark to find the port.
                return std::unique_ptr<UsbDevice>(std::make_unique<WinUsbDevice>(file, candidate_id));
            }
        }
        // No WinUSB driver on the stick.
        return std::unexpected(usb_error(UsbErrorKind::Unsupported));
    }
};

}  // namespace

// Built on the first call and kept until the program ends. The library has no fields, so callers
// share nothing that changes.
UsbLibrary& system_usb_library() {
    static WinUsbLibrary library;
    return library;
}

}  // namespace bw
