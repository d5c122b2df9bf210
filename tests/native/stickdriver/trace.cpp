/*
 * Builds the list of USB transfers a driver is expected to make, compares it with what a simulated
 * stick recorded, and measures tones in I/Q samples. The Trace methods append steps in call order,
 * the higher-level ones through the block, demodulator and I2C ones, so a test must call them in
 * the order the driver acts. Tuner steps also go through a register cache, which lets a masked
 * write be worked out without asking the chip. steps_of() brings the recorded transfers into the
 * same form, and expect_trace() sets the two lists side by side.
 */
#include "tests/native/stickdriver/trace.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

namespace bw::test {

std::string describe(const Step& s) {
    // Indexed by the numeric value of the kind, so the names must stand in the order of the enum,
    // and a new kind needs an entry here.
    const char* kinds[] = {"out", "in", "bulk", "claim", "port reset"};
    char head[80];
    std::snprintf(head, sizeof head, "%s value 0x%04x index 0x%04x", kinds[static_cast<int>(s.kind)], s.value, s.index);
    std::string text = head;
    if (s.kind == SimTransfer::Kind::ControlOut) {
        text += " data";
        for (auto b : s.data) {
            char byte[8];
            std::snprintf(byte, sizeof byte, " %02x", b);
            text += byte;
        }
    } else if (s.kind == SimTransfer::Kind::ControlIn || s.kind == SimTransfer::Kind::BulkIn) {
        text += " length " + std::to_string(s.length);
    }
    return text;
}

std::vector<Step> steps_of(const std::vector<SimTransfer>& transfers) {
    std::vector<Step> out;
    for (const auto& t : transfers) {
        Step s{t.kind, t.value, t.index, {}, 0};
        // Equality compares every field of a Step, so what a kind doesn't use must stay at its
        // default: an OUT step keeps length 0 and an IN step keeps no data, just as the Trace
        // methods build them.
        if (t.kind == SimTransfer::Kind::ControlOut) s.data = t.data;
        if (t.kind == SimTransfer::Kind::ControlIn || t.kind == SimTransfer::Kind::BulkIn) s.length = t.length;
        out.push_back(std::move(s));
    }
    return out;
}

void expect_trace(const std::vector<Step>& actual, const std::vector<Step>& expected) {
    const std::size_t n = std::min(actual.size(), expected.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (actual[i] == expected[i]) continue;
        std::string context;
        // Up to three earlier steps are shown. The test on i keeps the unsigned subtraction from
        // wrapping: a difference at step 1 starts the context at 0. The expected steps serve for
        // both lists, since they agree up to here.
        for (std::size_t k = i >= 3 ? i - 3 : 0; k < i; ++k) context += "\n  " + describe(expected[k]);
        ADD_FAILURE() << "transfer " << i << " differs\n  got:      " << describe(actual[i])
                      << "\n  expected: " << describe(expected[i]) << "\n after:" << context;
        // Stops at the first difference, because one extra or lost transfer would shift all later
        // ones and bury the cause.
        return;
    }
    // Reached when the shorter list is a prefix of the longer one, so missing or surplus transfers
    // at the end still fail.
    EXPECT_EQ(actual.size(), expected.size()) << "the traces agree on their first " << n << " transfers";
}

void Trace::claim() {
    steps.push_back(Step{SimTransfer::Kind::Claim, 0, 0, {}, 0});
}

void Trace::block_write(std::uint8_t block, std::uint16_t address, std::uint16_t value, unsigned length) {
    std::vector<std::uint8_t> data;
    // The high byte goes first. With a length other than 2 a single byte is sent and the upper
    // half of the value is dropped.
    if (length == 2) data.push_back(static_cast<std::uint8_t>(value >> 8));
    data.push_back(static_cast<std::uint8_t>(value & 0xff));
    steps.push_back(
        Step{SimTransfer::Kind::ControlOut, address, static_cast<std::uint16_t>((block << 8) | 0x10), data, 0});
}

void Trace::block_read(std::uint8_t block, std::uint16_t address) {
    steps.push_back(Step{SimTransfer::Kind::ControlIn, address, static_cast<std::uint16_t>(block << 8), {}, 1});
}

void Trace::demod_write(std::uint8_t page, std::uint8_t address, std::uint16_t value, unsigned length) {
    std::vector<std::uint8_t> data;
    if (length == 2) data.push_back(static_cast<std::uint8_t>(value >> 8));
    data.push_back(static_cast<std::uint8_t>(value & 0xff));
    // Register 0x19 on page 1 becomes value 0x1920 and index 0x0011.
    steps.push_back(Step{SimTransfer::Kind::ControlOut, static_cast<std::uint16_t>((address << 8) | 0x20),
                         static_cast<std::uint16_t>(0x10 | page), data, 0});
    steps.push_back(Step{SimTransfer::Kind::ControlIn, 0x0120, 0x000a, {}, 1});
}

void Trace::i2c_write(std::uint8_t addr, std::vector<std::uint8_t> bytes) {
    steps.push_back(Step{SimTransfer::Kind::ControlOut, addr, 0x0610, std::move(bytes), 0});
}

void Trace::i2c_read(std::uint8_t addr, std::size_t n) {
    steps.push_back(Step{SimTransfer::Kind::ControlIn, addr, 0x0600, {}, n});
}

// The arguments are the complete bytes written back, not masks: the trace doesn't know what the
// reads return, so the caller must merge in the bits that stay.
void Trace::gpio(std::uint8_t dir, std::uint8_t enable, std::uint8_t out) {
    block_read(2, 0x3004);
    block_write(2, 0x3004, dir, 1);
    block_read(2, 0x3003);
    block_write(2, 0x3003, enable, 1);
    block_read(2, 0x3001);
    block_write(2, 0x3001, out, 1);
}

void Trace::tuner_at(std::uint8_t i2c_addr, const testkit::SimStick& stick) {
    tuner_addr_ = i2c_addr;
    // Copies the registers as they are at this moment. Call it before the driver action being
    // traced, or a later tuner_mask() starts from values that action has already changed.
    for (std::uint8_t r = 0; r < 32; ++r) cache_[r] = stick.tuner_reg(r);
}

void Trace::tuner_write(std::uint8_t reg, std::uint8_t value) {
    cache_[reg] = value;
    i2c_write(tuner_addr_, {reg, value});
}

void Trace::tuner_mask(std::uint8_t reg, std::uint8_t value, std::uint8_t mask) {
    // Bits outside the mask come from the cache: with 0xb1 cached, value 0x40 and mask 0x60 give
    // 0x91 | 0x40 = 0xd1. The full byte is sent, and tuner_write() stores it for the next mask.
    tuner_write(reg, static_cast<std::uint8_t>((cache_[reg] & ~mask) | (value & mask)));
}

void Trace::tuner_block(std::uint8_t reg, const std::vector<std::uint8_t>& bytes) {
    // At most eight registers go in one transfer, each piece led by its own start register: 27
    // bytes from 0x05 become pieces at 0x05, 0x0d, 0x15 and 0x1d, the last with three bytes. The
    // run must end by register 0x1f, the end of the cache.
    for (std::size_t pos = 0; pos < bytes.size(); pos += 8) {
        std::vector<std::uint8_t> piece{static_cast<std::uint8_t>(reg + pos)};
        for (std::size_t i = pos; i < std::min(bytes.size(), pos + 8); ++i) {
            piece.push_back(bytes[i]);
            cache_[reg + i] = bytes[i];
        }
        i2c_write(tuner_addr_, piece);
    }
}

void Trace::tuner_read(std::size_t n) {
    // Reading begins at register 0, so a later register is reached by asking for enough bytes.
    i2c_write(tuner_addr_, {0x00});
    i2c_read(tuner_addr_, n);
}

double peak_offset_hz(const std::vector<std::uint8_t>& iq, std::size_t n, double rate) {
    std::vector<std::complex<double>> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A Hann window keeps a tone that falls between two bins from spreading over distant ones.
        // Samples are centred on 127.5, the middle of the 8-bit range; iq must hold at least 2 * n
        // bytes.
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
        x[i] = w * std::complex<double>((iq[2 * i] - 127.5) / 127.5, (iq[2 * i + 1] - 127.5) / 127.5);
    }
    // Iterative radix-2 transform.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        // Steps j as a counter with its bits reversed: for n = 8 it runs 4, 2, 6 while i runs 1,
        // 2, 3. The swap is limited to i < j, or each pair would be swapped back.
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const auto w = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> t(1.0, 0.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = x[i + k];
                const auto v = x[i + k + len / 2] * t;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
                t *= w;
            }
        }
    }
    std::size_t best = 0;
    for (std::size_t k = 1; k < n; ++k) {
        if (std::norm(x[k]) > std::norm(x[best])) best = k;
    }
    // Bins in the upper half are negative offsets: with n = 1024 and a rate of 2,048,000, bin 1000
    // becomes -24, which is -48,000 Hz.
    const double bin = best < n / 2 ? static_cast<double>(best) : static_cast<double>(best) - static_cast<double>(n);
    return bin * rate / static_cast<double>(n);
}

double tone_power(const std::vector<std::uint8_t>& iq, std::size_t n, double rate, double offset_hz) {
    std::complex<double> sum;
    const double step = -2.0 * std::numbers::pi * offset_hz / rate;
    for (std::size_t k = 0; k < n; ++k) {
        const std::complex<double> x((iq[2 * k] - 127.5) / 127.5, (iq[2 * k + 1] - 127.5) / 127.5);
        sum += x * std::polar(1.0, step * static_cast<double>(k));
    }
    // Dividing by n squared makes the result independent of the length: a tone of amplitude 1
    // exactly at the offset sums to n and gives 1.0.
    return std::norm(sum) / static_cast<double>(n * n);
}

}  // namespace bw::test
