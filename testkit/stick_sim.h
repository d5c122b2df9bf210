#pragma once
// Simulated RTL2832U sticks behind the USB library interface. Each answers the register traffic
// the way the chip and its tuner do (register blocks, demodulator pages, the I2C repeater, a
// 256-byte EEPROM, tuner registers with bit-reversed status reads, PLL lock, filter calibration),
// records every transfer, works out from its registers the tuned RF frequency, the sample rate
// and direct sampling, and streams 8-bit I/Q of a Scene rendered at exactly that centre and rate.
//
//     testkit::ScopedSimUsb usb;                       // installed as the USB library
//     auto scene = std::make_shared<testkit::Scene>();
//     scene->add(std::make_shared<testkit::Carrier>(95'150'000, 0.3f));
//     auto stick = usb->plug({.scene = scene});        // a Realtek stick with an R820T
//     auto blog = usb->plug(testkit::blog_v4_config());
//     auto bare = usb->plug(testkit::no_strings_config());
//     auto sdr = bw::RtlSdr::open(bw::DeviceId::Index(0));
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/usb.h"
#include "stickdriver/tuners/tuner.h"
#include "testkit/scene.h"

namespace bw::testkit {

enum class SimTuner : std::uint8_t { R820T, R828D, None };

// One transfer as the stick saw it.
struct SimTransfer {
    enum class Kind : std::uint8_t { ControlOut, ControlIn, BulkIn, Claim, PortReset };
    Kind kind = Kind::ControlOut;
    std::uint8_t request_type = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;  // control: value field; bulk: endpoint; claim: interface
    std::uint16_t index = 0;
    std::vector<std::uint8_t> data;  // OUT: the bytes sent; IN: the bytes answered
    std::size_t length = 0;          // IN and bulk: the bytes asked for
    bool failed = false;

    bool operator==(const SimTransfer&) const = default;
};

// What a test's fault hook does to one control transfer.
struct SimFault {
    enum class Kind : std::uint8_t { None, Fail, TimeOut, Moved };
    Kind kind = Kind::None;
    UsbErrorKind error = UsbErrorKind::Other;  // Fail
    std::size_t moved = 0;                     // Moved: bytes moved (a write applies only those)

    static SimFault none() { return {}; }
    static SimFault fail(UsbErrorKind e) { return {Kind::Fail, e, 0}; }
    static SimFault time_out() { return {Kind::TimeOut, UsbErrorKind::TimedOut, 0}; }
    static SimFault moved_only(std::size_t n) { return {Kind::Moved, UsbErrorKind::Other, n}; }
};

struct StickConfig {
    std::uint16_t vendor_id = 0x0bda;
    std::uint16_t product_id = 0x2838;
    std::string instance_id;  // empty: made up from the IDs and a running number
    UsbString manufacturer = UsbString::present("Realtek");
    UsbString product = UsbString::present("RTL2838UHIDIR");
    UsbString serial = UsbString::present("00000001");
    SimTuner tuner = SimTuner::R820T;
    // Byte 7 bit 1 set: the bias tee is not forced; bit 0 clear: direct sampling is not forced.
    std::array<std::uint8_t, 256> eeprom = default_eeprom();
    bool eeprom_readable = true;
    std::uint8_t calibration_code = 0x08;   // status byte 4, low four bits
    std::optional<std::uint8_t> fine_tune;  // status byte 4, bits 4-5; none: 2 on an R820T, 1 on an R828D
    bool pll_locks = true;
    std::optional<std::uint32_t> tuner_xtal;  // none: 16 MHz on an R828D that is no Blog V4, else 28.8 MHz
    std::optional<bool> upconverter;          // none: a Blog V4 or V4L by its strings
    // The ADC branch the HF antenna is wired to; the other branch hears noise alone.
    DirectSampleMode direct_input = DirectSampleMode::OnSwapped;
    bool paced = false;            // true: blocks arrive in real time through bw::clock()
    std::shared_ptr<Scene> scene;  // none: silence

    static std::array<std::uint8_t, 256> default_eeprom() {
        std::array<std::uint8_t, 256> e{};
        e[7] = 0x02;
        return e;
    }
};

// An RTL-SDR Blog V4: R828D sharing the 28.8 MHz crystal, HF through its upconverter.
StickConfig blog_v4_config();
// A stick that gives no strings at all.
StickConfig no_strings_config();

class SimUsb;

class SimStick {
public:
    ~SimStick();
    const StickConfig& config() const;
    const std::string& instance_id() const;

    // The chip's state, worked out from its registers.
    double tuned_hz() const;     // RF at the centre of the samples
    double sample_rate() const;  // pairs a second; 0 before the resampler is set
    DirectSampleMode direct_sampling() const;
    bool pll_locked() const;
    bool gpio_high(unsigned pin) const;  // driven as an output and high
    bool bias_tee_on() const { return gpio_high(0); }
    bool i2c_repeater_on() const;
    std::uint8_t demod_reg(std::uint8_t page, std::uint8_t address) const;
    std::uint8_t block_reg(std::uint8_t block, std::uint16_t address) const;
    std::uint8_t tuner_reg(std::uint8_t reg) const;
    bool plugged() const;
    bool is_open() const;
    bool interface_claimed() const;

    std::vector<SimTransfer> transfers() const;
    void clear_transfers();

    // Called for every control transfer before the chip answers it.
    void set_fault_hook(std::function<SimFault(const SimTransfer&)> hook);
    // Bulk transfers never complete until cancelled (the stick stays listed).
    void set_stalled(bool on);
    // Bulk transfers complete with at most this many bytes.
    void set_short_reads(std::optional<std::size_t> bytes);
    void set_paced(bool on);
    void set_scene(std::shared_ptr<Scene> scene);
    void set_fine_tune(std::uint8_t value);
    void set_calibration_code(std::uint8_t value);
    void set_eeprom_readable(bool on);
    // The strings the device list gives from now on.
    void set_strings(UsbString manufacturer, UsbString product, UsbString serial);

    struct Chip;  // the simulated hardware, in stick_sim.cpp

private:
    friend class SimUsb;
    explicit SimStick(StickConfig config);
    std::shared_ptr<Chip> chip_;
};

// The USB library of simulated devices: sticks and other USB devices in plug order.
class SimUsb final : public UsbLibrary {
public:
    SimUsb();
    ~SimUsb() override;

    std::shared_ptr<SimStick> plug(StickConfig config = {});
    // A USB device that is no stick.
    void plug_other(std::uint16_t vendor_id, std::uint16_t product_id);
    // Leaves the list; its transfers in flight and its open device fail as disconnected.
    void unplug(SimStick& stick);
    // Listed again at its old place, the chip as after power-on; an old open device stays dead.
    void plug_back(SimStick& stick);
    // The next lists fail with this error (none: they work again).
    void set_list_failure(std::optional<UsbError> error);
    // Runs once, right after the next list is taken, so a test can change the plugged devices
    // between a list and the open that follows it.
    void after_next_list(std::function<void()> action);
    int list_count() const;

    UsbResult<std::vector<UsbDeviceInfo>> list_devices() override;
    UsbResult<std::unique_ptr<UsbDevice>> open(const std::string& instance_id) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A SimUsb installed as the process's USB library for the life of the object.
class ScopedSimUsb {
public:
    ScopedSimUsb() { set_usb_library(&usb_); }
    ~ScopedSimUsb() { set_usb_library(nullptr); }
    ScopedSimUsb(const ScopedSimUsb&) = delete;
    ScopedSimUsb& operator=(const ScopedSimUsb&) = delete;
    SimUsb& operator*() { return usb_; }
    SimUsb* operator->() { return &usb_; }

private:
    SimUsb usb_;
};

}  // namespace bw::testkit
