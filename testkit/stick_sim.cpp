/*
 * Simulates a USB radio stick at register level, so that driver code can run without hardware.
 * Control transfers write and read the registers of a Chip, and frequency, sample rate, gain
 * status and streaming are worked out from those registers when asked for. Bulk transfers have the
 * configured scene render samples for whatever the registers say at that moment. The stick, its
 * open device and its transfers share one Chip under its mutex, and a generation number cuts off
 * devices and transfers that date from before an unplug. SimUsb holds the list of sticks, and
 * lists, opens, unplugs and replugs them.
 */
#include "testkit/stick_sim.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>

namespace bw::testkit {

namespace {

constexpr double rtl_xtal = 28'800'000.0;
constexpr double two_pow_22 = 4'194'304.0;
constexpr double upconversion_hz = 28'800'000.0;
constexpr double vco_min_hz = 1'770'000'000.0;
constexpr double vco_max_hz = 3'540'000'000.0;
constexpr std::uint8_t r820t_addr = 0x34;
constexpr std::uint8_t r828d_addr = 0x74;
constexpr std::uint8_t eeprom_addr = 0xa0;
// The tuner's chip id as it reads back after bit reversal (0x69 on the wire).
constexpr std::uint8_t tuner_id_status = 0x96;
// LNA and mixer indexes the automatic gain reports (status byte 3).
constexpr std::uint8_t auto_gain_status = 0x68;
// A consumer that falls this far behind real time is not served a burst to catch up.
constexpr auto pace_slack = std::chrono::seconds(1);

// Shared by sticks and other devices, so generated instance ids differ across the whole process,
// not just within one SimUsb.
std::atomic<int> next_instance{1};

std::uint8_t bit_reverse(std::uint8_t b) {
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        r = static_cast<std::uint8_t>((r << 1) | (b & 1));
        b = static_cast<std::uint8_t>(b >> 1);
    }
    return r;
}

// The two uses differ: the crystal is chosen with the narrow test, the upconverter with the wide
// one. A missing string equals neither name.
bool is_blog(const StickConfig& c, bool with_v4l) {
    if (c.manufacturer.value() != std::optional<std::string>("RTLSDRBlog")) return false;
    const auto p = c.product.value();
    return p == std::optional<std::string>("Blog V4") || (with_v4l && p == std::optional<std::string>("Blog V4L"));
}

UsbError dead() {
    return usb_error(UsbErrorKind::Disconnected);
}

}  // namespace

// The maker and product strings do more than label the stick: SimStick's constructor reads them to
// give this R828D a 28.8 MHz crystal and the upconverter.
StickConfig blog_v4_config() {
    StickConfig c;
    c.manufacturer = UsbString::present("RTLSDRBlog");
    c.product = UsbString::present("Blog V4");
    c.serial = UsbString::present("00000001");
    c.tuner = SimTuner::R828D;
    return c;
}

StickConfig no_strings_config() {
    StickConfig c;
    c.manufacturer = UsbString::missing();
    c.product = UsbString::missing();
    c.serial = UsbString::missing();
    return c;
}

// The state behind one stick. Its methods take no lock themselves; callers hold `m` once the chip
// is shared. Keep it so when adding a method, since the mutex is not recursive and the methods
// call one another.
struct SimStick::Chip {
    mutable std::mutex m;
    std::condition_variable cv;
    StickConfig config;
    std::string instance_id;
    double tuner_xtal = rtl_xtal;
    bool upconverter = false;

    bool plugged = true;
    std::uint64_t generation = 0;  // advances at every unplug: older devices and transfers are dead
    std::uint64_t events = 0;      // advances on every change a waiting transfer must look at
    bool open = false;
    bool claimed = false;

    // Sparse registers: an address that was never written reads as 0.
    std::map<std::uint16_t, std::uint8_t> usb_regs;
    std::map<std::uint16_t, std::uint8_t> sys_regs;
    std::map<std::uint32_t, std::uint8_t> other_regs;
    std::array<std::array<std::uint8_t, 256>, 16> demod{};
    std::array<std::uint8_t, 32> tuner{};
    std::uint8_t eeprom_pointer = 0;
    std::uint8_t tuner_pointer = 0;

    bool stalled = false;
    std::optional<std::size_t> short_reads;
    double stream_time = 0.0;  // seconds of samples delivered since power-on
    // The clock time at which stream_time 0 would have fallen. Adding stream_time gives the moment
    // up to which samples have been delivered; it is empty until a paced transfer needs it.
    std::optional<SteadyTime> pace_start;

    std::vector<SimTransfer> log;
    std::function<SimFault(const SimTransfer&)> hook;

    // Resets what a loss of power would: registers, pointers and stream time. The configuration,
    // the log, the fault hook and the stall and short-read settings belong to the test and
    // survive.
    void power_on() {
        usb_regs.clear();
        sys_regs.clear();
        other_regs.clear();
        for (auto& page : demod) page.fill(0);
        tuner.fill(0);
        // The sample FIFO is held in reset until the driver lets it run.
        usb_regs[0x2148] = 0x10;
        usb_regs[0x2149] = 0x02;
        eeprom_pointer = 0;
        tuner_pointer = 0;
        stream_time = 0.0;
        pace_start.reset();
    }

    // Call with the lock held after a change that could let a waiting transfer go on. Waiters
    // compare the counter with the value they saw, so a notification without a new count would not
    // wake them.
    void changed() {
        ++events;
        cv.notify_all();
    }

    std::uint8_t reg(const std::map<std::uint16_t, std::uint8_t>& regs, std::uint16_t a) const {
        auto it = regs.find(a);
        return it == regs.end() ? 0 : it->second;
    }

    bool repeater_on() const { return (demod[1][0x01] & 0x08) != 0; }

    std::optional<std::uint8_t> tuner_addr() const {
        switch (config.tuner) {
            case SimTuner::R820T:
                return r820t_addr;
            case SimTuner::R828D:
                return r828d_addr;
            case SimTuner::None:
                return std::nullopt;
        }
        return std::nullopt;
    }

    // The demodulator's IF mixer: a 22-bit two's-complement count of 28.8 MHz / 2^22 steps,
    // negative for a positive frequency; larger settings wrap around.
    double if_hz() const {
        std::int32_t v = ((demod[1][0x19] & 0x3f) << 16) | (demod[1][0x1a] << 8) | demod[1][0x1b];
        if (v >= (1 << 21)) v -= (1 << 22);
        return -static_cast<double>(v) * rtl_xtal / two_pow_22;
    }

    // Register 0x14 = 0xC6 gives 4 * 6 + 3 + 13 = 40, so with a 28.8 MHz crystal the VCO runs at 2
    // * 28.8 * 40 = 2,304 MHz. A fraction of 0x8000 adds half a step, 28.8 MHz; bit 3 of register
    // 0x12 switches the fraction off.
    double vco_hz() const {
        const unsigned r14 = tuner[0x14];
        const unsigned nint = 4 * (r14 & 0x3f) + (r14 >> 6) + 13;
        unsigned sdm = (tuner[0x16] << 8) | tuner[0x15];
        if (tuner[0x12] & 0x08) sdm = 0;
        return 2.0 * tuner_xtal * (static_cast<double>(nint) + static_cast<double>(sdm) / 65536.0);
    }

    double lo_hz() const {
        const unsigned div_num = (tuner[0x10] >> 5) & 0x07;
        // The divider is a power of two from 2 up: a field of 3 divides by 16, which turns a VCO
        // of 2,304 MHz into 144 MHz.
        return vco_hz() / static_cast<double>(2u << div_num);
    }

    bool pll_locked() const {
        const double vco = vco_hz();
        return config.pll_locks && vco >= vco_min_hz && vco < vco_max_hz;
    }

    bool tuner_standby() const { return tuner[0x05] == 0xa0 && tuner[0x06] == 0xb1; }

    DirectSampleMode direct_sampling() const {
        // A working tuner always wins. The ADC hears the antenna directly when there is no tuner
        // or the tuner was put in standby, and the demodulator register then picks the input.
        if (config.tuner != SimTuner::None && !tuner_standby()) return DirectSampleMode::Off;
        return demod[0][0x06] == 0x90 ? DirectSampleMode::OnSwapped : DirectSampleMode::On;
    }

    // A pin counts as high only when it is an output (direction bit clear), enabled and set. A pin
    // that is not enabled is neither high nor low, so this is not the opposite of gpio_low.
    bool gpio_high(unsigned pin) const {
        const auto bit = static_cast<std::uint8_t>(1u << pin);
        const bool output = (reg(sys_regs, 0x3004) & bit) == 0;
        const bool enabled = (reg(sys_regs, 0x3003) & bit) != 0;
        return output && enabled && (reg(sys_regs, 0x3001) & bit) != 0;
    }

    bool gpio_low(unsigned pin) const {
        const auto bit = static_cast<std::uint8_t>(1u << pin);
        const bool output = (reg(sys_regs, 0x3004) & bit) == 0;
        const bool enabled = (reg(sys_regs, 0x3003) & bit) != 0;
        return output && enabled && (reg(sys_regs, 0x3001) & bit) == 0;
    }

    double tuned_hz() const {
        if (direct_sampling() != DirectSampleMode::Off) return if_hz();
        // The tuner sits above the signal, so the chip inverts the spectrum and the centre is
        // the local oscillator less the IF.
        double centre = lo_hz() - if_hz();
        // The Blog sticks' upconverter path, switched in by GPIO 5 low, moves HF up by 28.8 MHz.
        if (upconverter && gpio_low(5)) centre -= upconversion_hz;
        return centre;
    }

    double sample_rate() const {
        const std::uint32_t ratio =
            ((static_cast<std::uint32_t>(demod[1][0x9f]) << 24) | (static_cast<std::uint32_t>(demod[1][0xa0]) << 16) |
             (static_cast<std::uint32_t>(demod[1][0xa1]) << 8) | demod[1][0xa2]) &
            0x0ffffffcu;
        // Bit 27 is copied into bit 28, which extends the range to low rates. A ratio of
        // 0x03000000 is 12 * 2^22 and gives 2.4 MHz; 0x08000000 becomes 0x18000000, or 96 * 2^22,
        // and gives 300 kHz.
        const std::uint32_t real = ratio | ((ratio & 0x08000000u) << 1);
        // Nothing programmed yet. Callers take 0 as no rate and must not divide by it.
        if (real == 0) return 0.0;
        return rtl_xtal * two_pow_22 / static_cast<double>(real);
    }

    // Samples flow once the driver has cleared both FIFO registers, which power_on sets, and
    // switched the demodulator on. Until then a bulk transfer waits without failing.
    bool streaming() const {
        const bool fifo_running = reg(usb_regs, 0x2148) == 0 && reg(usb_regs, 0x2149) == 0;
        const bool demod_on = (reg(sys_regs, 0x3000) & 0x80) != 0;
        return fifo_running && demod_on && !stalled;
    }

    std::uint8_t tuner_status(std::size_t i) const {
        switch (i) {
            case 0:
                return tuner_id_status;
            case 2:
                return pll_locked() ? 0x40 : 0x00;
            case 3: {
                const bool manual = (tuner[0x05] & 0x10) != 0;
                if (!manual) return auto_gain_status;
                // In manual mode the indexes come back as they were set: 0x18 in register 0x05 and
                // 0x06 in register 0x07 read as 0x68.
                return static_cast<std::uint8_t>(((tuner[0x07] & 0x0f) << 4) | (tuner[0x05] & 0x0f));
            }
            case 4: {
                // Unless the test sets a value, the R828D reports 1 and other tuners 2. It goes
                // into bits 4 and 5, above the four calibration bits.
                const std::uint8_t fine = config.fine_tune.value_or(config.tuner == SimTuner::R828D ? 1 : 2);
                return static_cast<std::uint8_t>(((fine & 0x03) << 4) | (config.calibration_code & 0x0f));
            }
            default:
                // From byte 5 on, the registers read back as written. Byte 1 and anything past the
                // last register read as 0.
                return i < tuner.size() && i >= 5 ? tuner[i] : 0;
        }
    }

    // I2C: the EEPROM always, the tuner only through the repeater. An absent device does not
    // acknowledge, which the chip answers with a stall.
    UsbResult<std::size_t> i2c_out(std::uint8_t addr, std::span<const std::uint8_t> data) {
        if (addr == eeprom_addr && config.eeprom_readable) {
            // The first byte sets the read position. Further bytes are acknowledged but not
            // stored, so the EEPROM contents never change here.
            if (!data.empty()) eeprom_pointer = data[0];
            return data.size();
        }
        if (tuner_addr() == addr && repeater_on()) {
            if (data.empty()) return std::size_t{0};
            std::size_t r = data[0];
            // The first byte names a register and the rest fill it and those after it; values past
            // register 31 are dropped, though the full length is reported.
            for (std::size_t i = 1; i < data.size(); ++i, ++r) {
                if (r < tuner.size()) tuner[r] = data[i];
            }
            tuner_pointer = data[0];
            return data.size();
        }
        return std::unexpected(usb_error(UsbErrorKind::Stalled));
    }

    UsbResult<std::vector<std::uint8_t>> i2c_in(std::uint8_t addr, std::size_t n) {
        std::vector<std::uint8_t> out(n);
        if (addr == eeprom_addr && config.eeprom_readable) {
            // The position is a single byte that moves on with every read and wraps from 255 to 0,
            // so successive reads continue where the last one stopped.
            for (auto& b : out) b = config.eeprom[eeprom_pointer++];
            return out;
        }
        if (tuner_addr() == addr && repeater_on()) {
            // The tuner sends its bits in reverse order, so a lock flag of 0x40 arrives as 0x02.
            // Unlike the EEPROM's, this pointer stays put: a repeated read starts at the same
            // register again.
            for (std::size_t i = 0; i < n; ++i) out[i] = bit_reverse(tuner_status(tuner_pointer + i));
            return out;
        }
        return std::unexpected(usb_error(UsbErrorKind::Stalled));
    }

    // Decodes the two address words. An index below 0x100 means the demodulator, with the page in
    // its low four bits and the register in the high byte of `value`: value 0x1920 with index 0x11
    // starts at page 1, register 0x19. Otherwise the high byte of the index names a block. Bit
    // 0x10 marks a write, and without it the request stalls.
    UsbResult<std::size_t> write(std::uint16_t value, std::uint16_t index, std::span<const std::uint8_t> data) {
        if (index < 0x100) {
            if ((index & 0x10) == 0 || (value & 0xff) != 0x20) return std::unexpected(usb_error(UsbErrorKind::Stalled));
            const unsigned page = index & 0x0f;
            const unsigned addr = value >> 8;
            for (std::size_t i = 0; i < data.size() && addr + i < 256; ++i) demod[page][addr + i] = data[i];
            return data.size();
        }
        if ((index & 0x10) == 0) return std::unexpected(usb_error(UsbErrorKind::Stalled));
        const unsigned block = index >> 8;
        // Block 6 is the I2C bus, where the low byte of `value` is the address of the device and
        // the data goes to it unchanged.
        if (block == 6) return i2c_out(static_cast<std::uint8_t>(value & 0xff), data);
        for (std::size_t i = 0; i < data.size(); ++i) {
            const auto a = static_cast<std::uint16_t>(value + i);
            if (block == 1) {
                usb_regs[a] = data[i];
            } else if (block == 2) {
                sys_regs[a] = data[i];
            } else {
                other_regs[(block << 16) | a] = data[i];
            }
        }
        return data.size();
    }

    // Mirrors write's addressing, so a value lands and is found under the same key. The write bit
    // is not looked at here.
    UsbResult<std::vector<std::uint8_t>> read(std::uint16_t value, std::uint16_t index, std::size_t n) {
        if (index < 0x100) {
            if ((value & 0xff) != 0x20) return std::unexpected(usb_error(UsbErrorKind::Stalled));
            const unsigned page = index & 0x0f;
            const unsigned addr = value >> 8;
            std::vector<std::uint8_t> out(n);
            for (std::size_t i = 0; i < n; ++i) out[i] = addr + i < 256 ? demod[page][addr + i] : 0;
            return out;
        }
        const unsigned block = index >> 8;
        if (block == 6) return i2c_in(static_cast<std::uint8_t>(value & 0xff), n);
        std::vector<std::uint8_t> out(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto a = static_cast<std::uint16_t>(value + i);
            if (block == 1) {
                out[i] = reg(usb_regs, a);
            } else if (block == 2) {
                out[i] = reg(sys_regs, a);
            } else {
                auto it = other_regs.find((block << 16) | a);
                out[i] = it == other_regs.end() ? 0 : it->second;
            }
        }
        return out;
    }

    std::vector<Hearing> hearings(double rate) const {
        std::vector<Hearing> h;
        const DirectSampleMode ds = direct_sampling();
        if (ds == DirectSampleMode::Off) {
            h.push_back({tuned_hz(), false});
            return h;
        }
        // The antenna is on the other input, so no frequency is heard at all and the scene gets an
        // empty list.
        if (ds != config.direct_input) return h;
        // The ADC samples the antenna at 28.8 MHz as real values: it hears every frequency
        // folded into ±14.4 MHz, and each one also as its mirror image.
        const double c = if_hz();
        const double half = rtl_xtal / 2.0;
        h.push_back({c, false});
        // Tuning to 20 MHz wraps to -8.8 MHz in the mixer; adding 28.8 MHz recovers the frequency
        // on the antenna.
        if (c < 0) h.push_back({c + rtl_xtal, false});
        // Mirror images matter near the folding points, where they reach into the received band.
        // At c = 1 MHz and a rate of 2.4 MHz the image at -1 MHz overlaps; at 7 MHz it does not
        // and is left out.
        if (std::abs(c) < rate || c < -(half - rate)) h.push_back({-c, true});
        // Close to the upper fold, c = 13.5 MHz also hears 28.8 - 13.5 = 15.3 MHz, mirrored.
        if (c > half - rate) h.push_back({rtl_xtal - c, true});
        return h;
    }
};

namespace {

// One pending read. The samples are made inside wait, not in the background, so queued transfers
// are filled in the order in which their waits complete. The buffer belongs to the caller and must
// outlive the transfer.
class SimBulkTransfer final : public UsbBulkTransfer {
public:
    SimBulkTransfer(std::shared_ptr<SimStick::Chip> chip, std::uint64_t generation, std::span<std::uint8_t> buffer)
        : chip_(std::move(chip)), generation_(generation), buffer_(buffer) {}

    // Returns true once there is a result, be it data or an error, and false when `step` ran out
    // first. The order of the checks matters: a finished result stays as it is, and an unplug
    // outranks a cancel.
    bool wait(Duration step) override {
        SimStick::Chip& c = *chip_;
        const SteadyTime end = bw::clock().steady_now() + step;
        std::unique_lock lock(c.m);
        for (;;) {
            if (result_) return true;
            if (!c.plugged || c.generation != generation_) {
                result_ = std::unexpected(dead());
                return true;
            }
            if (cancel_) {
                result_ = std::unexpected(usb_error(UsbErrorKind::Cancelled));
                return true;
            }
            SteadyTime wake = end;
            const SteadyTime now = bw::clock().steady_now();
            if (c.streaming()) {
                if (!c.config.paced) {
                    produce(c);
                    return true;
                }
                const double rate = c.sample_rate();
                // Starts the pace at the first paced buffer, or again when delivery has fallen
                // more than a second behind. Moving the start makes the delivered samples end now,
                // so the backlog is skipped in clock time, while the stream time runs on without a
                // gap.
                if (!c.pace_start || now - due(c, 0.0) > pace_slack) {
                    c.pace_start =
                        now - std::chrono::duration_cast<Duration>(std::chrono::duration<double>(c.stream_time));
                }
                // A sample is two bytes, so 262,144 bytes at 2.4 MHz fall due after 131,072 /
                // 2,400,000 s, about 54.6 ms. With no rate set the buffer adds no time.
                const double seconds = rate > 0 ? static_cast<double>(buffer_.size() / 2) / rate : 0.0;
                const SteadyTime when = due(c, seconds);
                if (now >= when) {
                    produce(c);
                    return true;
                }
                wake = std::min(end, when);
            }
            if (now >= end) return false;
            const std::uint64_t seen = c.events;
            // The counter was read under the lock, which the wait gives up only while sleeping, so
            // no change slips by in between. The loop then looks at everything afresh, since the
            // sleep may have ended because of an event, the due time or the end of the step.
            bw::clock().wait_until(c.cv, lock, wake, [&] { return c.events != seen; });
        }
    }

    void cancel() override {
        std::lock_guard lock(chip_->m);
        // Sets a flag; the Cancelled result is recorded by the next pass through wait. A transfer
        // that already has its result keeps it.
        cancel_ = true;
        chip_->changed();
    }

    UsbResult<std::size_t> result() override {
        std::lock_guard lock(chip_->m);
        // Asked too early: the transfer has neither data nor an error of its own yet.
        if (!result_) return std::unexpected(usb_error(UsbErrorKind::Other));
        return *result_;
    }

private:
    static SteadyTime due(const SimStick::Chip& c, double extra_seconds) {
        // Needs pace_start to be set, which wait sees to before it asks for the due time.
        return *c.pace_start +
               std::chrono::duration_cast<Duration>(std::chrono::duration<double>(c.stream_time + extra_seconds));
    }

    // Fills the buffer from the registers as they stand now, so a retune affects transfers that
    // were already queued. Called with the chip's lock held.
    void produce(SimStick::Chip& c) {
        std::size_t n = buffer_.size();
        if (c.short_reads) n = std::min(n, *c.short_reads);
        const auto out = buffer_.first(n);
        const double rate = c.sample_rate();
        if (c.config.scene && rate > 0) {
            const auto h = c.hearings(rate);
            c.config.scene->render_iq(out, h, rate, c.stream_time);
        } else {
            // 128 is the middle of the unsigned byte range and stands for no signal.
            std::fill(out.begin(), out.end(), std::uint8_t{128});
        }
        // Advances by what was delivered, not by the buffer's size, so after a short read the next
        // buffer continues at the following sample.
        if (rate > 0) c.stream_time += static_cast<double>(n / 2) / rate;
        result_ = n;
    }

    std::shared_ptr<SimStick::Chip> chip_;
    std::uint64_t generation_;
    std::span<std::uint8_t> buffer_;
    bool cancel_ = false;
    std::optional<UsbResult<std::size_t>> result_;
};

class SimDevice final : public UsbDevice {
public:
    SimDevice(std::shared_ptr<SimStick::Chip> chip, std::uint64_t generation)
        : chip_(std::move(chip)), generation_(generation) {}

    ~SimDevice() override {
        std::lock_guard lock(chip_->m);
        // A device from before an unplug must not release the stick: by the time it is destroyed,
        // a new device may have been opened after a replug.
        if (chip_->generation == generation_) {
            chip_->open = false;
            chip_->claimed = false;
            chip_->changed();
        }
    }

    UsbStatus claim_interface(std::uint8_t number) override {
        std::lock_guard lock(chip_->m);
        if (!alive()) return std::unexpected(dead());
        chip_->log.push_back(SimTransfer{SimTransfer::Kind::Claim, 0, 0, number, 0, {}, 0, false});
        // The claim is recorded for the test to check. Control and bulk transfers do not ask for
        // it.
        chip_->claimed = true;
        return {};
    }

    UsbStatus reset_port() override {
        std::lock_guard lock(chip_->m);
        if (!alive()) return std::unexpected(dead());
        // Logged and nothing more: the registers keep their values, unlike after an unplug and
        // replug.
        chip_->log.push_back(SimTransfer{SimTransfer::Kind::PortReset, 0, 0, 0, 0, {}, 0, false});
        return {};
    }

    UsbResult<std::size_t> control_out(std::uint8_t request_type, std::uint8_t request, std::uint16_t value,
                                       std::uint16_t index, std::span<const std::uint8_t> data,
                                       Duration limit) override {
        SimTransfer t{SimTransfer::Kind::ControlOut,
                      request_type,
                      request,
                      value,
                      index,
                      std::vector<std::uint8_t>(data.begin(), data.end()),
                      0,
                      false};
        auto fault = take_fault(t);
        if (!fault) return std::unexpected(fault.error());
        std::unique_lock lock(chip_->m);
        // Checked again although take_fault did so, because the hook ran without the lock and may
        // itself have unplugged the stick.
        if (!alive()) return std::unexpected(dead());
        if (auto failed = apply_failure(*fault, t, limit, lock)) return std::unexpected(*failed);
        std::span<const std::uint8_t> sent = data;
        // A partial transfer: only the first bytes reach the registers and the count returned is
        // theirs, while the log keeps the full data the driver offered.
        if (fault->kind == SimFault::Kind::Moved) sent = data.first(std::min(fault->moved, data.size()));
        // Any request other than the vendor write with number 0 stays a stall, and is logged as
        // failed.
        UsbResult<std::size_t> r = std::unexpected(usb_error(UsbErrorKind::Stalled));
        if (request_type == 0x40 && request == 0) r = chip_->write(value, index, sent);
        t.failed = !r.has_value();
        chip_->log.push_back(std::move(t));
        // The write may have started the FIFO or changed the rate, so waiting bulk transfers must
        // look again.
        chip_->changed();
        return r;
    }

    UsbResult<std::size_t> control_in(std::uint8_t request_type, std::uint8_t request, std::uint16_t value,
                                      std::uint16_t index, std::span<std::uint8_t> buffer, Duration limit) override {
        SimTransfer t{SimTransfer::Kind::ControlIn, request_type, request, value, index, {}, buffer.size(), false};
        auto fault = take_fault(t);
        if (!fault) return std::unexpected(fault.error());
        std::unique_lock lock(chip_->m);
        if (!alive()) return std::unexpected(dead());
        if (auto failed = apply_failure(*fault, t, limit, lock)) return std::unexpected(*failed);
        UsbResult<std::vector<std::uint8_t>> answer = std::unexpected(usb_error(UsbErrorKind::Stalled));
        if (request_type == 0xc0 && request == 0) answer = chip_->read(value, index, buffer.size());
        if (!answer) {
            t.failed = true;
            chip_->log.push_back(std::move(t));
            return std::unexpected(answer.error());
        }
        // A shortened answer leaves the rest of the caller's buffer untouched; the returned length
        // tells how much of it is valid.
        if (fault->kind == SimFault::Kind::Moved) answer->resize(std::min(fault->moved, answer->size()));
        std::copy(answer->begin(), answer->end(), buffer.begin());
        t.data = *answer;
        chip_->log.push_back(std::move(t));
        return answer->size();
    }

    UsbResult<std::unique_ptr<UsbBulkTransfer>> submit_bulk_in(std::uint8_t endpoint,
                                                               std::span<std::uint8_t> buffer) override {
        std::lock_guard lock(chip_->m);
        if (!alive()) return std::unexpected(dead());
        chip_->log.push_back(SimTransfer{SimTransfer::Kind::BulkIn, 0, 0, endpoint, 0, {}, buffer.size(), false});
        // Samples come from endpoint 0x81 alone. The request is in the log by now, so a test also
        // sees one that was refused.
        if (endpoint != 0x81) return std::unexpected(usb_error(UsbErrorKind::Stalled));
        return std::make_unique<SimBulkTransfer>(chip_, generation_, buffer);
    }

private:
    // Being plugged is not enough: after unplug and plug_back the stick is present again, but this
    // device keeps the old generation and stays dead.
    bool alive() const { return chip_->plugged && chip_->generation == generation_; }

    // The test's hook runs without the chip's lock, so it may look at the stick.
    UsbResult<SimFault> take_fault(const SimTransfer& t) {
        std::function<SimFault(const SimTransfer&)> hook;
        {
            std::lock_guard lock(chip_->m);
            if (!alive()) return std::unexpected(dead());
            // Copied under the lock and called outside it, so the test can replace the hook while
            // a call is running.
            hook = chip_->hook;
        }
        return hook ? hook(t) : SimFault::none();
    }

    // Deals with the faults that end a transfer before it touches the registers. No value means
    // carry on, which includes a partial transfer; the callers handle that one themselves.
    std::optional<UsbError> apply_failure(const SimFault& f, SimTransfer& t, Duration limit,
                                          std::unique_lock<std::mutex>& lock) {
        if (f.kind == SimFault::Kind::Fail) {
            t.failed = true;
            chip_->log.push_back(t);
            return usb_error(f.error);
        }
        if (f.kind == SimFault::Kind::TimeOut) {
            // The lock is released for the length of the timeout, so other threads can use or
            // unplug the stick meanwhile. It is taken again before the log is written, and the
            // caller expects to hold it on return.
            lock.unlock();
            bw::clock().sleep_for(limit);
            lock.lock();
            t.failed = true;
            chip_->log.push_back(t);
            return usb_error(UsbErrorKind::TimedOut);
        }
        return std::nullopt;
    }

    std::shared_ptr<SimStick::Chip> chip_;
    std::uint64_t generation_;
};

}  // namespace

SimStick::SimStick(StickConfig config) : chip_(std::make_shared<Chip>()) {
    if (config.instance_id.empty()) {
        char id[64];
        std::snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X\\SIM%d", config.vendor_id, config.product_id,
                      next_instance.fetch_add(1));
        config.instance_id = id;
    }
    chip_->instance_id = config.instance_id;
    const bool v4 = is_blog(config, false);
    // An explicit crystal wins. Otherwise an R828D has 16 MHz unless the strings say Blog V4, and
    // the rest have 28.8 MHz. This must be read before the configuration is moved into the chip
    // below.
    chip_->tuner_xtal =
        config.tuner_xtal ? *config.tuner_xtal : (config.tuner == SimTuner::R828D && !v4 ? 16'000'000.0 : rtl_xtal);
    chip_->upconverter = config.upconverter.value_or(is_blog(config, true));
    chip_->stalled = false;
    chip_->config = std::move(config);
    chip_->power_on();
}

SimStick::~SimStick() = default;

const StickConfig& SimStick::config() const {
    return chip_->config;
}
const std::string& SimStick::instance_id() const {
    return chip_->instance_id;
}

double SimStick::tuned_hz() const {
    std::lock_guard lock(chip_->m);
    return chip_->tuned_hz();
}

double SimStick::sample_rate() const {
    std::lock_guard lock(chip_->m);
    return chip_->sample_rate();
}

DirectSampleMode SimStick::direct_sampling() const {
    std::lock_guard lock(chip_->m);
    return chip_->direct_sampling();
}

bool SimStick::pll_locked() const {
    std::lock_guard lock(chip_->m);
    return chip_->pll_locked();
}

bool SimStick::gpio_high(unsigned pin) const {
    std::lock_guard lock(chip_->m);
    return chip_->gpio_high(pin);
}

bool SimStick::i2c_repeater_on() const {
    std::lock_guard lock(chip_->m);
    return chip_->repeater_on();
}

std::uint8_t SimStick::demod_reg(std::uint8_t page, std::uint8_t address) const {
    std::lock_guard lock(chip_->m);
    // The mask keeps the page within the 16 there are, and a one-byte address cannot leave the 256
    // registers.
    return chip_->demod[page & 0x0f][address];
}

// Reads the register store directly, so a test's look leaves no entry in the log and meets no
// fault hook.
std::uint8_t SimStick::block_reg(std::uint8_t block, std::uint16_t address) const {
    std::lock_guard lock(chip_->m);
    if (block == 1) return chip_->reg(chip_->usb_regs, address);
    if (block == 2) return chip_->reg(chip_->sys_regs, address);
    auto it = chip_->other_regs.find((static_cast<std::uint32_t>(block) << 16) | address);
    return it == chip_->other_regs.end() ? 0 : it->second;
}

std::uint8_t SimStick::tuner_reg(std::uint8_t reg) const {
    std::lock_guard lock(chip_->m);
    return reg < chip_->tuner.size() ? chip_->tuner[reg] : 0;
}

bool SimStick::plugged() const {
    std::lock_guard lock(chip_->m);
    return chip_->plugged;
}

bool SimStick::is_open() const {
    std::lock_guard lock(chip_->m);
    return chip_->open;
}

bool SimStick::interface_claimed() const {
    std::lock_guard lock(chip_->m);
    return chip_->claimed;
}

std::vector<SimTransfer> SimStick::transfers() const {
    std::lock_guard lock(chip_->m);
    // Returns a copy, so a test can go through it while other threads keep adding transfers.
    return chip_->log;
}

void SimStick::clear_transfers() {
    std::lock_guard lock(chip_->m);
    chip_->log.clear();
}

void SimStick::set_fault_hook(std::function<SimFault(const SimTransfer&)> hook) {
    std::lock_guard lock(chip_->m);
    chip_->hook = std::move(hook);
}

// A stalled stream does not fail: waits run out and return false until the stall is lifted, and
// pending transfers then carry on.
void SimStick::set_stalled(bool on) {
    std::lock_guard lock(chip_->m);
    chip_->stalled = on;
    chip_->changed();
}

void SimStick::set_short_reads(std::optional<std::size_t> bytes) {
    std::lock_guard lock(chip_->m);
    chip_->short_reads = bytes;
    chip_->changed();
}

void SimStick::set_paced(bool on) {
    std::lock_guard lock(chip_->m);
    chip_->config.paced = on;
    // Unpaced reads can push the stream time far ahead of the clock. With the old start, the next
    // paced buffer would wait for the clock to catch up; clearing it starts the pace from now.
    chip_->pace_start.reset();
    chip_->changed();
}

void SimStick::set_scene(std::shared_ptr<Scene> scene) {
    std::lock_guard lock(chip_->m);
    // The stream time is not reset, so the new scene is first rendered at the current moment of
    // the stream and not at 0.
    chip_->config.scene = std::move(scene);
}

void SimStick::set_fine_tune(std::uint8_t value) {
    std::lock_guard lock(chip_->m);
    chip_->config.fine_tune = value;
}

void SimStick::set_calibration_code(std::uint8_t value) {
    std::lock_guard lock(chip_->m);
    chip_->config.calibration_code = value;
}

void SimStick::set_eeprom_readable(bool on) {
    std::lock_guard lock(chip_->m);
    chip_->config.eeprom_readable = on;
}

// Changes what the device list shows. The crystal and the upconverter were settled from the
// strings in the constructor and stay as they are.
void SimStick::set_strings(UsbString manufacturer, UsbString product, UsbString serial) {
    std::lock_guard lock(chip_->m);
    chip_->config.manufacturer = std::move(manufacturer);
    chip_->config.product = std::move(product);
    chip_->config.serial = std::move(serial);
}

struct SimUsb::Impl {
    struct Entry {
        std::shared_ptr<SimStick> stick;  // none for a device that is no stick
        UsbDeviceInfo other;
    };
    // Where both locks are needed, this one is taken before a chip's, as list_devices and open do.
    // Taking them the other way round could deadlock.
    mutable std::mutex m;
    std::vector<Entry> entries;
    std::optional<UsbError> list_failure;
    std::function<void()> after_list;
    int lists = 0;
};

SimUsb::SimUsb() : impl_(std::make_unique<Impl>()) {}
SimUsb::~SimUsb() = default;

std::shared_ptr<SimStick> SimUsb::plug(StickConfig config) {
    std::shared_ptr<SimStick> stick(new SimStick(std::move(config)));
    std::lock_guard lock(impl_->m);
    // The entry stays for the life of the SimUsb. An unplugged stick is skipped in lists, not
    // removed, so plug_back can bring it back under the same id.
    impl_->entries.push_back({stick, {}});
    return stick;
}

void SimUsb::plug_other(std::uint16_t vendor_id, std::uint16_t product_id) {
    UsbDeviceInfo info;
    info.vendor_id = vendor_id;
    info.product_id = product_id;
    char id[64];
    std::snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X\\OTHER%d", vendor_id, product_id, next_instance.fetch_add(1));
    info.instance_id = id;
    info.manufacturer = UsbString::present("Other maker");
    info.product = UsbString::present("Other device");
    info.serial = UsbString::missing();
    std::lock_guard lock(impl_->m);
    impl_->entries.push_back({nullptr, std::move(info)});
}

// The new generation is what kills the open device and its transfers; the notification makes a
// waiting transfer report Disconnected at once and not at the end of its step.
void SimUsb::unplug(SimStick& stick) {
    std::lock_guard lock(stick.chip_->m);
    stick.chip_->plugged = false;
    stick.chip_->open = false;
    stick.chip_->claimed = false;
    ++stick.chip_->generation;
    stick.chip_->changed();
}

void SimUsb::plug_back(SimStick& stick) {
    std::lock_guard lock(stick.chip_->m);
    if (stick.chip_->plugged) return;
    stick.chip_->plugged = true;
    // The stick returns with its registers cleared, so the driver must open and set it up again.
    // The generation already moved on at the unplug and needs no second step.
    stick.chip_->power_on();
    stick.chip_->changed();
}

void SimUsb::set_list_failure(std::optional<UsbError> error) {
    // Lasts until it is cleared with an empty value; it does not apply to just one listing.
    std::lock_guard lock(impl_->m);
    impl_->list_failure = std::move(error);
}

void SimUsb::after_next_list(std::function<void()> action) {
    std::lock_guard lock(impl_->m);
    impl_->after_list = std::move(action);
}

int SimUsb::list_count() const {
    std::lock_guard lock(impl_->m);
    return impl_->lists;
}

UsbResult<std::vector<UsbDeviceInfo>> SimUsb::list_devices() {
    std::vector<UsbDeviceInfo> list;
    std::function<void()> action;
    {
        std::lock_guard lock(impl_->m);
        ++impl_->lists;
        // The attempt is already counted, and a pending after_next_list action is kept for the
        // next listing that succeeds.
        if (impl_->list_failure) return std::unexpected(*impl_->list_failure);
        for (const auto& e : impl_->entries) {
            if (!e.stick) {
                list.push_back(e.other);
                continue;
            }
            const auto& c = *e.stick->chip_;
            std::lock_guard chip_lock(c.m);
            if (!c.plugged) continue;
            list.push_back(UsbDeviceInfo{c.config.vendor_id, c.config.product_id, c.instance_id, c.config.manufacturer,
                                         c.config.product, c.config.serial});
        }
        action = std::move(impl_->after_list);
        // A moved-from function may still hold something, so it is cleared by hand to make the
        // action run once.
        impl_->after_list = nullptr;
    }
    // Runs after the lock is released, so the action may plug or unplug devices. The returned list
    // was made before it, which lets a test remove a stick between being listed and being opened.
    if (action) action();
    return list;
}

UsbResult<std::unique_ptr<UsbDevice>> SimUsb::open(const std::string& instance_id) {
    std::lock_guard lock(impl_->m);
    for (const auto& e : impl_->entries) {
        if (!e.stick) {
            if (e.other.instance_id == instance_id) return std::unexpected(usb_error(UsbErrorKind::Unsupported));
            continue;
        }
        auto& c = *e.stick->chip_;
        std::lock_guard chip_lock(c.m);
        // An unplugged stick is passed over as if it did not exist, so opening it ends in NotFound
        // and not Disconnected.
        if (c.instance_id != instance_id || !c.plugged) continue;
        if (c.open) return std::unexpected(usb_error(UsbErrorKind::Busy));
        c.open = true;
        // The device is bound to the current generation, so the next unplug ends it for good.
        return std::unique_ptr<UsbDevice>(std::make_unique<SimDevice>(e.stick->chip_, c.generation));
    }
    return std::unexpected(usb_error(UsbErrorKind::NotFound));
}

}  // namespace bw::testkit
