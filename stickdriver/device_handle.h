#pragma once
// One opened RTL2832U stick and the blocking access to it: vendor control transfers, the chip's
// register blocks, the demodulator's paged registers, the I2C bus behind the chip (tuner and
// EEPROM) and bulk reads of samples.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/usb.h"

namespace bw {

// The failure value of every driver operation.
struct RtlsdrError {
    enum class Kind : std::uint8_t { Usb, Message };
    Kind kind = Kind::Message;
    UsbErrorKind usb_kind = UsbErrorKind::Other;  // for Usb
    std::string text;

    static RtlsdrError usb(UsbError e) { return RtlsdrError{Kind::Usb, e.kind, std::move(e.text)}; }
    static RtlsdrError message(std::string t) { return RtlsdrError{Kind::Message, UsbErrorKind::Other, std::move(t)}; }
    bool operator==(const RtlsdrError&) const = default;
};

template <class T>
using RtlsdrResult = std::expected<T, RtlsdrError>;
using RtlsdrStatus = std::expected<void, RtlsdrError>;

inline std::unexpected<RtlsdrError> rtlsdr_failure(RtlsdrError e) {
    return std::unexpected<RtlsdrError>(std::move(e));
}

// "USB transfer timed out"
RtlsdrError usb_timed_out();

// The RTL2832U's register blocks (the index field of a register transfer).
enum class Block : std::uint8_t { Demod = 0, Usb = 1, Sys = 2, Tuner = 3, Rom = 4, Ir = 5, Iic = 6 };

// USB block registers.
inline constexpr std::uint16_t USB_SYSCTL = 0x2000;
inline constexpr std::uint16_t USB_EPA_CTL = 0x2148;
inline constexpr std::uint16_t USB_EPA_MAXPKT = 0x2158;
// System block registers.
inline constexpr std::uint16_t DEMOD_CTL = 0x3000;
inline constexpr std::uint16_t GPO = 0x3001;
inline constexpr std::uint16_t GPOE = 0x3003;
inline constexpr std::uint16_t GPD = 0x3004;
inline constexpr std::uint16_t DEMOD_CTL_1 = 0x300b;

// I2C addresses on the chip's bus.
inline constexpr std::uint8_t EEPROM_ADDR = 0xa0;
inline constexpr std::size_t EEPROM_SIZE = 256;

inline constexpr std::uint8_t SAMPLES_ENDPOINT = 0x81;
// Every control transfer's limit.
inline constexpr auto CONTROL_TIMEOUT = std::chrono::milliseconds(300);

struct DeviceHandle {
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;
    std::optional<std::string> serial;
    std::unique_ptr<UsbDevice> device;
    std::optional<std::uint8_t> claimed_interface;
};

// The test write of the system control register and, when it moved nothing, a port reset.
RtlsdrStatus reset_device(DeviceHandle& h);

RtlsdrResult<std::size_t> write_control(DeviceHandle& h, std::uint16_t value, std::uint16_t index,
                                        std::span<const std::uint8_t> data);
RtlsdrResult<std::size_t> read_control(DeviceHandle& h, std::uint16_t value, std::uint16_t index,
                                       std::span<std::uint8_t> buffer);

// `length` is 1 or 2; two bytes go high byte first.
RtlsdrStatus write_reg(DeviceHandle& h, Block block, std::uint16_t address, std::uint16_t value, unsigned length);
RtlsdrResult<std::uint8_t> read_reg(DeviceHandle& h, Block block, std::uint16_t address);
RtlsdrStatus demod_write_reg(DeviceHandle& h, std::uint8_t page, std::uint8_t address, std::uint16_t value,
                             unsigned length);
RtlsdrResult<std::uint8_t> demod_read_reg(DeviceHandle& h, std::uint8_t page, std::uint8_t address);

RtlsdrStatus i2c_write(DeviceHandle& h, std::uint8_t i2c_addr, std::span<const std::uint8_t> bytes);
// Fills the whole buffer; a shorter answer is a failure.
RtlsdrStatus i2c_read(DeviceHandle& h, std::uint8_t i2c_addr, std::span<std::uint8_t> buffer);

// offset + buffer length must not pass EEPROM_SIZE.
RtlsdrStatus read_eeprom(DeviceHandle& h, std::span<std::uint8_t> buffer, std::uint8_t offset);

// Sets or clears one GPIO output of the chip (direction output, output enabled).
RtlsdrStatus set_gpio_bit(DeviceHandle& h, unsigned pin, bool on);

// One IN transfer of the buffer's length; `limit` zero waits without end.
RtlsdrResult<std::size_t> read_bulk(DeviceHandle& h, std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                                    Duration limit);

}  // namespace bw
