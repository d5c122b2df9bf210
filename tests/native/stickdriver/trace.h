#pragma once
// Expected transfer traces, built step by step the way the chip is driven, and their comparison
// with what a simulated stick saw.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "stickdriver/rtlsdr.h"
#include "testkit/stick_sim.h"

namespace bw::test {

using testkit::SimTransfer;

// A transfer as far as the host decides it: the answers of IN transfers are the chip's.
struct Step {
    SimTransfer::Kind kind = SimTransfer::Kind::ControlOut;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::vector<std::uint8_t> data;  // OUT only
    std::size_t length = 0;          // IN only
    bool operator==(const Step&) const = default;
};

std::string describe(const Step& s);
std::vector<Step> steps_of(const std::vector<SimTransfer>& transfers);
// Reports the first step where the two differ, with a few steps of context.
void expect_trace(const std::vector<Step>& actual, const std::vector<Step>& expected);

class Trace {
public:
    std::vector<Step> steps;

    void claim();
    void block_write(std::uint8_t block, std::uint16_t address, std::uint16_t value, unsigned length);
    void block_read(std::uint8_t block, std::uint16_t address);
    // The write and the read of page 0x0a register 0x01 that follows every demodulator write.
    void demod_write(std::uint8_t page, std::uint8_t address, std::uint16_t value, unsigned length = 1);
    void i2c_write(std::uint8_t addr, std::vector<std::uint8_t> bytes);
    void i2c_read(std::uint8_t addr, std::size_t n);
    void repeater(bool on) { demod_write(1, 0x01, on ? 0x18 : 0x10); }
    // GPIO: read-modify-write of direction, enable and output, in that order.
    void gpio(std::uint8_t dir, std::uint8_t enable, std::uint8_t out);

    // The tuner, with a cache of its registers seeded from the chip.
    void tuner_at(std::uint8_t i2c_addr, const testkit::SimStick& stick);
    void tuner_write(std::uint8_t reg, std::uint8_t value);
    void tuner_mask(std::uint8_t reg, std::uint8_t value, std::uint8_t mask);
    void tuner_block(std::uint8_t reg, const std::vector<std::uint8_t>& bytes);
    void tuner_read(std::size_t n);

private:
    std::uint8_t tuner_addr_ = 0x34;
    std::array<std::uint8_t, 32> cache_{};
};

// One simulated stick, installed and opened by index 0.
struct OpenStick {
    testkit::ScopedSimUsb usb;
    std::shared_ptr<testkit::SimStick> stick;
    std::optional<RtlSdr> sdr;

    explicit OpenStick(testkit::StickConfig config = {}) {
        stick = usb->plug(std::move(config));
        auto r = RtlSdr::open(DeviceId::Index(0));
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text);
        if (r) sdr.emplace(std::move(*r));
    }
    std::vector<Step> steps() const { return steps_of(stick->transfers()); }
};

// Power spectrum peak of interleaved 8-bit I/Q: the offset from the centre in Hz of the
// strongest bin of an n-point transform (n a power of two).
double peak_offset_hz(const std::vector<std::uint8_t>& iq, std::size_t n, double rate);

// Power of the samples at one offset from the centre (a single DFT bin of n pairs).
double tone_power(const std::vector<std::uint8_t>& iq, std::size_t n, double rate, double offset_hz);

}  // namespace bw::test
