/*
 * Carries out the blocking USB transfers to the stick and turns their failures into the driver's
 * error type. Register, demodulator and I2C calls pack a block, page or address into the value and
 * index fields of a vendor control transfer and pass through write_control or read_control. Larger
 * steps such as the EEPROM read and the GPIO change are sequences of those calls and stop at the
 * first failure. Bulk reads take a separate path with their own time limit. Misuse by the caller,
 * such as a closed handle or a wrong length, aborts the process instead of returning an error.
 */
#include "stickdriver/device_handle.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace bw {

namespace {
constexpr std::uint8_t CTRL_OUT = 0x40;  // vendor, host to device
constexpr std::uint8_t CTRL_IN = 0xc0;   // vendor, device to host
// A pending bulk transfer is looked at this often.
constexpr auto BULK_WAIT_STEP = std::chrono::milliseconds(100);

RtlsdrError from_usb(UsbError e) {
    // A timeout gets the same fixed text wherever it arises, so it compares equal to
    // usb_timed_out(); other errors keep their kind and text.
    if (e.kind == UsbErrorKind::TimedOut) return usb_timed_out();
    return RtlsdrError::usb(std::move(e));
}

// A register or I2C read that came back with fewer bytes than asked would leave bytes unset.
RtlsdrError short_answer(std::size_t got, std::size_t wanted) {
    char text[96];
    std::snprintf(text, sizeof text, "Short USB answer: %zu of %zu bytes", got, wanted);
    return RtlsdrError{RtlsdrError::Kind::Usb, UsbErrorKind::Fault, text};
}

[[noreturn]] void programming_error(const char* what) {
    std::fprintf(stderr, "stick driver: %s\n", what);
    std::abort();
}

UsbDevice& device_of(DeviceHandle& h) {
    if (!h.device) programming_error("transfer on a closed handle");
    return *h.device;
}
// The value as the chip takes it: one byte, or two with the high byte first.
void value_bytes(std::uint16_t value, unsigned length, std::uint8_t (&data)[2], const char* wrong_length) {
    // For example 0x1002 with length 2 becomes 0x10, 0x02, while length 1 keeps just the low byte,
    // 0x02.
    if (length == 1) {
        data[0] = static_cast<std::uint8_t>(value & 0xff);
    } else if (length == 2) {
        data[0] = static_cast<std::uint8_t>(value >> 8);
        data[1] = static_cast<std::uint8_t>(value & 0xff);
    } else {
        programming_error(wrong_length);
    }
}

}  // namespace

RtlsdrError usb_timed_out() {
    return RtlsdrError{RtlsdrError::Kind::Usb, UsbErrorKind::TimedOut, "USB transfer timed out"};
}

// Returns the number of bytes moved; a short count is not an error at this level, and reset_device
// depends on seeing a count of zero.
RtlsdrResult<std::size_t> write_control(DeviceHandle& h, std::uint16_t value, std::uint16_t index,
                                        std::span<const std::uint8_t> data) {
    auto r = device_of(h).control_out(CTRL_OUT, 0, value, index, data, CONTROL_TIMEOUT);
    if (!r) return rtlsdr_failure(from_usb(std::move(r.error())));
    return *r;
}

RtlsdrResult<std::size_t> read_control(DeviceHandle& h, std::uint16_t value, std::uint16_t index,
                                       std::span<std::uint8_t> buffer) {
    auto r = device_of(h).control_in(CTRL_IN, 0, value, index, buffer, CONTROL_TIMEOUT);
    if (!r) return rtlsdr_failure(from_usb(std::move(r.error())));
    // The count is capped at the buffer's size, so a caller can use it as a length within the
    // buffer.
    return std::min(*r, buffer.size());
}

RtlsdrStatus reset_device(DeviceHandle& h) {
    const std::uint8_t byte = 0x09;
    auto moved = write_control(h, USB_SYSCTL, (static_cast<std::uint16_t>(Block::Usb) << 8) | 0x10,
                               std::span<const std::uint8_t>(&byte, 1));
    // A failed write is returned at once; the port reset is for a write that succeeded but moved
    // zero bytes.
    if (!moved) return rtlsdr_failure(std::move(moved.error()));
    if (*moved == 0) {
        auto reset = device_of(h).reset_port();
        if (!reset) return rtlsdr_failure(from_usb(std::move(reset.error())));
    }
    return {};
}

RtlsdrStatus write_reg(DeviceHandle& h, Block block, std::uint16_t address, std::uint16_t value, unsigned length) {
    std::uint8_t data[2];
    value_bytes(value, length, data, "register write of a length other than 1 or 2");
    // The block number goes in the high byte and 0x10 marks a write: the Sys block (2) is written
    // with index 0x0210 and read with 0x0200.
    const auto index = static_cast<std::uint16_t>((static_cast<unsigned>(block) << 8) | 0x10);
    auto r = write_control(h, address, index, std::span<const std::uint8_t>(data, length));
    if (!r) return rtlsdr_failure(std::move(r.error()));
    return {};
}

RtlsdrResult<std::uint8_t> read_reg(DeviceHandle& h, Block block, std::uint16_t address) {
    std::uint8_t byte = 0;
    const auto index = static_cast<std::uint16_t>(static_cast<unsigned>(block) << 8);
    auto r = read_control(h, address, index, std::span<std::uint8_t>(&byte, 1));
    if (!r) return rtlsdr_failure(std::move(r.error()));
    if (*r != 1) return rtlsdr_failure(short_answer(*r, 1));
    return byte;
}

RtlsdrStatus demod_write_reg(DeviceHandle& h, std::uint8_t page, std::uint8_t address, std::uint16_t value,
                             unsigned length) {
    std::uint8_t data[2];
    value_bytes(value, length, data, "demodulator write of a length other than 1 or 2");
    // The register address sits in the high byte above a fixed 0x20, so register 0x19 is sent as
    // 0x1920. The page goes in the index instead, where 0x10 again marks a write: page 1 gives
    // 0x11.
    const auto addr = static_cast<std::uint16_t>((address << 8) | 0x20);
    auto r =
        write_control(h, addr, static_cast<std::uint16_t>(0x10 | page), std::span<const std::uint8_t>(data, length));
    if (!r) return rtlsdr_failure(std::move(r.error()));
    // The read of page 0x0a register 0x01 completes the write on the chip; its byte means nothing.
    auto check = demod_read_reg(h, 0x0a, 0x01);
    // The write counts as done only when this read succeeds too, so an error here can follow a
    // value that was already sent.
    if (!check) return rtlsdr_failure(std::move(check.error()));
    return {};
}

RtlsdrResult<std::uint8_t> demod_read_reg(DeviceHandle& h, std::uint8_t page, std::uint8_t address) {
    std::uint8_t byte = 0;
    const auto addr = static_cast<std::uint16_t>((address << 8) | 0x20);
    auto r = read_control(h, addr, page, std::span<std::uint8_t>(&byte, 1));
    if (!r) return rtlsdr_failure(std::move(r.error()));
    if (*r != 1) return rtlsdr_failure(short_answer(*r, 1));
    return byte;
}

RtlsdrStatus i2c_write(DeviceHandle& h, std::uint8_t i2c_addr, std::span<const std::uint8_t> bytes) {
    const auto index = static_cast<std::uint16_t>((static_cast<unsigned>(Block::Iic) << 8) | 0x10);
    auto r = write_control(h, i2c_addr, index, bytes);
    if (!r) return rtlsdr_failure(std::move(r.error()));
    return {};
}

RtlsdrStatus i2c_read(DeviceHandle& h, std::uint8_t i2c_addr, std::span<std::uint8_t> buffer) {
    const auto index = static_cast<std::uint16_t>(static_cast<unsigned>(Block::Iic) << 8);
    auto r = read_control(h, i2c_addr, index, buffer);
    if (!r) return rtlsdr_failure(std::move(r.error()));
    if (*r != buffer.size()) return rtlsdr_failure(short_answer(*r, buffer.size()));
    return {};
}

RtlsdrStatus read_eeprom(DeviceHandle& h, std::span<std::uint8_t> buffer, std::uint8_t offset) {
    // Offset 0 with 256 bytes just fits; offset 1 with 256 bytes aborts.
    if (offset + buffer.size() > EEPROM_SIZE) programming_error("EEPROM read past its end");
    // Writing the offset sets the position the EEPROM reads from. The one-byte reads that follow
    // name no address and rely on the EEPROM moving on by itself, so no other EEPROM access may
    // come between them.
    auto w = i2c_write(h, EEPROM_ADDR, std::span<const std::uint8_t>(&offset, 1));
    if (!w) return w;
    for (auto& byte : buffer) {
        auto r = i2c_read(h, EEPROM_ADDR, std::span<std::uint8_t>(&byte, 1));
        if (!r) return r;
    }
    return {};
}

// Three read-modify-write steps that keep the other pins' bits. The pin must be 0 to 7, because
// the mask is one byte and pin 8 would give a mask of 0. With GPO at 0x10, switching pin 0 on
// writes 0x11.
RtlsdrStatus set_gpio_bit(DeviceHandle& h, unsigned pin, bool on) {
    const auto bit = static_cast<std::uint8_t>(1u << pin);
    auto dir = read_reg(h, Block::Sys, GPD);
    if (!dir) return rtlsdr_failure(std::move(dir.error()));
    if (auto w = write_reg(h, Block::Sys, GPD, static_cast<std::uint8_t>(*dir & ~bit), 1); !w) return w;
    auto enable = read_reg(h, Block::Sys, GPOE);
    if (!enable) return rtlsdr_failure(std::move(enable.error()));
    if (auto w = write_reg(h, Block::Sys, GPOE, static_cast<std::uint8_t>(*enable | bit), 1); !w) return w;
    auto out = read_reg(h, Block::Sys, GPO);
    if (!out) return rtlsdr_failure(std::move(out.error()));
    const auto value = static_cast<std::uint8_t>(on ? (*out | bit) : (*out & ~bit));
    return write_reg(h, Block::Sys, GPO, value, 1);
}

RtlsdrResult<std::size_t> read_bulk(DeviceHandle& h, std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                                    Duration limit) {
    if (buffer.size() > std::numeric_limits<std::uint32_t>::max()) programming_error("bulk read over 4 GiB");
    auto submitted = device_of(h).submit_bulk_in(endpoint, buffer);
    if (!submitted) return rtlsdr_failure(from_usb(std::move(submitted.error())));
    UsbBulkTransfer& transfer = **submitted;
    // A zero or negative limit turns the deadline off.
    const bool bounded = limit > Duration::zero();
    const SteadyTime deadline = clock().steady_now() + limit;
    while (!transfer.wait(BULK_WAIT_STEP)) {
        // The deadline is looked at only after a wait step ends without completion, so a timeout
        // can come up to about one 100 ms step late.
        if (bounded && clock().steady_now() >= deadline) {
            // Cancelling only asks for the end. The transfer may still write into the caller's
            // buffer until it has finished, so the loop waits for that before returning, and bytes
            // that did arrive are reported as a timeout.
            transfer.cancel();
            while (!transfer.wait(BULK_WAIT_STEP)) {
            }
            return rtlsdr_failure(usb_timed_out());
        }
    }
    auto result = transfer.result();
    if (!result) return rtlsdr_failure(from_usb(std::move(result.error())));
    return std::min(*result, buffer.size());
}

}  // namespace bw
