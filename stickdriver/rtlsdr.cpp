/*
 * Brings a stick up, tunes it, sets its sample rate and gain, reads samples and powers it down
 * again. Opening claims the interface, programs the demodulator, probes for the tuner chip and
 * creates the tuner object that later calls go through. Tuner traffic passes over the I2C
 * repeater, which is switched on before it and off after it. The last frequency is remembered,
 * because changing the rate or entering direct sampling has to tune again. Closing powers the
 * stick down unless that was already done or bring-up failed.
 */
#include "stickdriver/rtlsdr.h"

#include <cmath>
#include <limits>

#include "src/base/unicode.h"
#include "stickdriver/tuners/r82xx.h"

namespace bw {

namespace {

// The demodulator's low-pass filter.
constexpr std::array<std::int32_t, 16> default_fir{-54, -36, -41, -40, -32, -14, 14,  53,
                                                   101, 156, 215, 273, 327, 372, 404, 421};

constexpr std::uint32_t r828d_xtal = 16'000'000;
// In Hz; it holds until set_sample_rate writes the tuner's own intermediate frequency.
constexpr std::uint32_t if_after_bring_up = 3'570'000;
// 2^22: the IF and resampler registers count in these steps of the crystal.
constexpr double two_pow_22 = 4'194'304.0;

bool valid_rate(std::uint32_t r) {
    // Accepts 225,001 to 300,000 and 900,001 to 3,200,000 Hz. With a 28.8 MHz crystal, the rates
    // in between give ratios whose bits 27 and 28 differ, which resample_ratio could not rebuild
    // from the masked value.
    return !(r < 225'001 || r > 3'200'000 || (r >= 300'001 && r <= 900'000));
}

std::string trimmed(const UsbString& s) {
    if (s.state != UsbString::State::Present) return {};
    return std::string(trim_white_space(s.text));
}

}  // namespace

RtlsdrResult<std::vector<UsbDeviceInfo>> list_devices() {
    auto list = usb_library().list_devices();
    if (!list) return rtlsdr_failure(RtlsdrError::usb(std::move(list.error())));
    return std::move(*list);
}

RtlsdrResult<std::vector<UsbDeviceInfo>> list_device_ids() {
    auto list = usb_library().list_device_ids();
    if (!list) return rtlsdr_failure(RtlsdrError::usb(std::move(list.error())));
    return std::move(*list);
}

// Applies the same filter as open_device, so the indexes below this count are the ones it can find
// while the device list stays the same.
RtlsdrResult<std::uint32_t> device_count() {
    auto list = list_device_ids();
    if (!list) return rtlsdr_failure(std::move(list.error()));
    std::uint32_t n = 0;
    for (const auto& d : *list) {
        if (is_known_device(d.vendor_id, d.product_id)) ++n;
    }
    return n;
}

// Numbers the sticks as open_device does. Gives nothing when the listing fails or the index is
// past the last known stick.
std::optional<UsbStrings> read_usb_strings(std::uint32_t index) {
    UsbLibrary& usb = usb_library();
    auto list = usb.list_device_ids();
    if (!list) return std::nullopt;
    std::uint32_t n = 0;
    for (const auto& d : *list) {
        if (!is_known_device(d.vendor_id, d.product_id)) continue;
        if (n++ != index) continue;
        const UsbDeviceStrings read = usb.read_strings(d);
        UsbStrings s;
        s.manufacturer = trimmed(read.manufacturer);
        s.product = trimmed(read.product);
        s.serial = trimmed(read.serial);
        // A string the stick doesn't have still counts as read; only a failed read clears this.
        // Both cases leave the text empty.
        s.all_read = read.manufacturer.state != UsbString::State::Failed &&
                     read.product.state != UsbString::State::Failed && read.serial.state != UsbString::State::Failed;
        return s;
    }
    return std::nullopt;
}

std::int32_t if_register_value(std::uint32_t freq) {
    // The register takes the negated frequency: 3,570,000 Hz gives about -519,918.9, cut toward
    // zero to -519,918. The bounds are tested first because converting an out-of-range double to
    // an integer is undefined.
    const double v = static_cast<double>(freq) * two_pow_22 / -28'800'000.0;
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

std::optional<ResampleRatio> resample_ratio(std::uint32_t rate) {
    if (!valid_rate(rate)) return std::nullopt;
    ResampleRatio r;
    // Widened to 64 bits because the shifted crystal frequency doesn't fit in 32.
    const std::uint64_t ratio = (static_cast<std::uint64_t>(RTL_XTAL_FREQ) << 22) / rate;
    r.rsamp_ratio = static_cast<std::uint32_t>(ratio & 0x0ffffffc);
    // The mask drops bit 28, and copying bit 27 into it restores the true ratio. With a 28.8 MHz
    // crystal, 250,000 Hz gives 0x1ccccccc, masked to 0x0ccccccc and rebuilt to 0x1ccccccc;
    // 2,048,000 Hz gives 0x03840000, where bit 27 is clear and nothing changes.
    r.real_resamp_ratio = r.rsamp_ratio | ((r.rsamp_ratio & 0x08000000) << 1);
    // The rate is worked back from the rounded ratio, so it can differ slightly from the one asked
    // for.
    const double exact = static_cast<double>(RTL_XTAL_FREQ) * two_pow_22 / static_cast<double>(r.real_resamp_ratio);
    r.rate = static_cast<std::uint32_t>(std::clamp(exact, 0.0, 4'294'967'295.0));
    return r;
}

RtlSdr::RtlSdr(DeviceHandle handle)
    : handle_(std::move(handle)), tuner_(std::make_unique<NoTuner>()), fir_(default_fir) {}

RtlSdr::RtlSdr(RtlSdr&& other) noexcept
    : handle_(std::move(other.handle_)),
      tuner_(std::move(other.tuner_)),
      fir_(other.fir_),
      freq_(other.freq_),
      rate_(other.rate_),
      xtal_(other.xtal_),
      tuner_xtal_(other.tuner_xtal_),
      force_bias_tee_(other.force_bias_tee_),
      force_direct_sampling_(other.force_direct_sampling_),
      direct_sampling_(other.direct_sampling_),
      blog_(other.blog_),
      powered_down_(other.powered_down_) {
    // Without a device the moved-from object's close() does nothing, so the stick is powered down
    // by its new owner alone.
    other.handle_.device.reset();
}

RtlSdr& RtlSdr::operator=(RtlSdr&& other) noexcept {
    if (this != &other) {
        // The stick held so far is powered down and released before the new one takes its place;
        // the self-assignment test keeps an object from closing its own stick.
        close();
        handle_ = std::move(other.handle_);
        other.handle_.device.reset();
        tuner_ = std::move(other.tuner_);
        fir_ = other.fir_;
        freq_ = other.freq_;
        rate_ = other.rate_;
        xtal_ = other.xtal_;
        tuner_xtal_ = other.tuner_xtal_;
        force_bias_tee_ = other.force_bias_tee_;
        force_direct_sampling_ = other.force_direct_sampling_;
        direct_sampling_ = other.direct_sampling_;
        blog_ = other.blog_;
        powered_down_ = other.powered_down_;
    }
    return *this;
}

RtlSdr::~RtlSdr() {
    close();
}

// May be called repeatedly. The power-down needs the open device and the tuner, so it comes before
// both are dropped, and its failure is ignored because the handle is released either way. Tuner
// calls are not possible afterwards.
void RtlSdr::close() {
    if (!handle_.device) return;
    if (!powered_down_) (void)deinit_baseband();
    handle_.device.reset();
    handle_.claimed_interface.reset();
    tuner_.reset();
}

RtlsdrResult<RtlSdr> RtlSdr::open(const DeviceId& id) {
    auto handle = open_device(id);
    if (!handle) return rtlsdr_failure(std::move(handle.error()));
    RtlSdr sdr(std::move(*handle));
    if (auto r = sdr.init_device(); !r) {
        // Dropped without powering down: the stick never came up.
        sdr.powered_down_ = true;
        return rtlsdr_failure(std::move(r.error()));
    }
    // Moved into the result, which leaves this local without a device, so its destructor doesn't
    // power the stick down.
    return sdr;
}

HandleStrings RtlSdr::usb_strings() const {
    return HandleStrings{handle_.manufacturer, handle_.product, handle_.serial};
}

RtlsdrStatus RtlSdr::set_i2c_repeater(bool on) {
    return demod_write_reg(handle_, 1, 0x01, on ? 0x18 : 0x10, 1);
}

// Sets bit 2 of the register and clears it again. It is the register set_i2c_repeater writes, and
// both values have the repeater bit (0x08) clear, so the repeater is off afterwards.
RtlsdrStatus RtlSdr::reset_demod() {
    if (auto r = demod_write_reg(handle_, 1, 0x01, 0x14, 1); !r) return r;
    return demod_write_reg(handle_, 1, 0x01, 0x10, 1);
}

// Packs 16 coefficients into 20 bytes: the first eight as signed bytes, the last eight as 12-bit
// values, two to every three bytes. The pair 101, 156 (0x065, 0x09c) becomes 0x06, 0x50, 0x9c.
// Coefficients must fit those widths, as the higher bits are cut off without a check.
RtlsdrStatus RtlSdr::set_fir() {
    std::array<std::uint8_t, 20> bytes{};
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(static_cast<std::int8_t>(fir_[i]));
    for (int i = 0; i < 4; ++i) {
        const std::int32_t a = fir_[8 + 2 * i];
        const std::int32_t b = fir_[9 + 2 * i];
        bytes[8 + 3 * i] = static_cast<std::uint8_t>(a >> 4);
        bytes[9 + 3 * i] = static_cast<std::uint8_t>(((a << 4) | ((b >> 8) & 0x0f)) & 0xff);
        bytes[10 + 3 * i] = static_cast<std::uint8_t>(b & 0xff);
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (auto r = demod_write_reg(handle_, 1, static_cast<std::uint8_t>(0x1c + i), bytes[i], 1); !r) return r;
    }
    return {};
}

RtlsdrStatus RtlSdr::set_if_freq(std::uint32_t freq) {
    const auto v = static_cast<std::uint32_t>(if_register_value(freq));
    // The low 22 bits of the two's complement value go out as 6, 8 and 8 bits: -519,918 is
    // 0x381112 in 22 bits, sent as 0x38, 0x11, 0x12.
    if (auto r = demod_write_reg(handle_, 1, 0x19, (v >> 16) & 0x3f, 1); !r) return r;
    if (auto r = demod_write_reg(handle_, 1, 0x1a, (v >> 8) & 0xff, 1); !r) return r;
    return demod_write_reg(handle_, 1, 0x1b, v & 0xff, 1);
}

// The interface is claimed before any register is touched, and the first failure ends the
// bring-up.
RtlsdrStatus RtlSdr::init_device() {
    if (auto r = handle_.device->claim_interface(0); !r) return rtlsdr_failure(RtlsdrError::usb(std::move(r.error())));
    handle_.claimed_interface = 0;
    if (auto r = reset_device(handle_); !r) return r;
    if (auto r = write_reg(handle_, Block::Usb, USB_SYSCTL, 0x09, 1); !r) return r;
    if (auto r = write_reg(handle_, Block::Usb, USB_EPA_MAXPKT, 0x0002, 2); !r) return r;
    if (auto r = write_reg(handle_, Block::Usb, USB_EPA_CTL, 0x1002, 2); !r) return r;
    if (auto r = write_reg(handle_, Block::Sys, DEMOD_CTL_1, 0x22, 1); !r) return r;
    if (auto r = write_reg(handle_, Block::Sys, DEMOD_CTL, 0xe8, 1); !r) return r;
    if (auto r = reset_demod(); !r) return r;
    if (auto r = demod_write_reg(handle_, 1, 0x15, 0x00, 1); !r) return r;
    if (auto r = demod_write_reg(handle_, 1, 0x16, 0x0000, 2); !r) return r;
    // Register 0x16 was just written and gets zero again; 0x19 and 0x1a belong to the intermediate
    // frequency that set_if_freq fills in further down.
    for (std::uint8_t a = 0x16; a <= 0x1a; ++a) {
        if (auto r = demod_write_reg(handle_, 1, a, 0x00, 1); !r) return r;
    }
    if (auto r = set_fir(); !r) return r;
    struct W {
        std::uint8_t page, address, value;
    };
    constexpr W demod_setup[] = {{0, 0x19, 0x05}, {1, 0x93, 0xf0}, {1, 0x94, 0x0f}, {1, 0x11, 0x00}, {1, 0x04, 0x00},
                                 {0, 0x61, 0x60}, {0, 0x06, 0x80}, {1, 0xb1, 0x1b}, {0, 0x0d, 0x83}};
    for (const W& w : demod_setup) {
        if (auto r = demod_write_reg(handle_, w.page, w.address, w.value, 1); !r) return r;
    }
    // Must follow reset_demod, which switches the repeater off. It stays on through the probe and
    // the tuner's init, until the last line.
    if (auto r = set_i2c_repeater(true); !r) return r;

    BlogModel model = BlogModel::None;
    // Both strings must match exactly; a string that could not be read matches nothing and leaves
    // the model at None.
    if (handle_.manufacturer == "RTLSDRBlog") {
        if (handle_.product == "Blog V4") model = BlogModel::V4;
        if (handle_.product == "Blog V4L") model = BlogModel::V4L;
    }
    const auto id = probe_tuner(handle_);
    if (!id) return rtlsdr_failure(RtlsdrError::message("Failed to find tuner, aborting"));
    const TunerInfo* info = nullptr;
    for (const auto& row : r82xx_probe_table()) {
        // The dereference below relies on the probed id having a row in this table.
        if (row.id == *id) info = &row;
    }
    auto tuner = std::make_unique<R82xx>(*info, model);
    // An R828D runs from its own 16 MHz crystal except on the V4, which uses the stick's crystal
    // like the other tuners. The tuner must know the frequency before its init.
    tuner_xtal_ = (tuner->chip() == R82xxChip::R828D && model != BlogModel::V4) ? r828d_xtal : xtal_;
    blog_ = model;
    tuner->set_xtal_freq(tuner_xtal_);
    tuner_ = std::move(tuner);

    if (auto r = demod_write_reg(handle_, 1, 0xb1, 0x1a, 1); !r) return r;
    if (auto r = demod_write_reg(handle_, 0, 0x08, 0x4d, 1); !r) return r;
    if (auto r = set_if_freq(if_after_bring_up); !r) return r;
    if (auto r = demod_write_reg(handle_, 1, 0x15, 0x01, 1); !r) return r;

    std::array<std::uint8_t, EEPROM_SIZE> eeprom{};
    // A failed EEPROM read doesn't stop the bring-up; both flags then keep their initial values.
    if (read_eeprom(handle_, eeprom, 0)) {
        // Bit 1 works inverted: a byte of 0x02 forces nothing, 0x00 forces the bias tee on, and
        // 0x01 forces both the bias tee and direct sampling.
        force_bias_tee_ = (eeprom[7] & 0x02) == 0;
        force_direct_sampling_ = (eeprom[7] & 0x01) != 0;
    }
    if (auto r = tuner_->init(handle_); !r) return r;
    return set_i2c_repeater(false);
}

// In direct sampling the tuner is shut down, so the demodulator's own frequency shift does the
// tuning; otherwise the tuner is set. The frequency is stored only once the hardware took it.
RtlsdrStatus RtlSdr::set_center_freq(std::uint32_t freq) {
    if (direct_sampling_ != DirectSampleMode::Off) {
        if (auto r = set_if_freq(freq); !r) return r;
    } else {
        if (auto r = set_i2c_repeater(true); !r) return r;
        if (auto r = tuner_->set_freq(handle_, freq); !r) return r;
        if (auto r = set_i2c_repeater(false); !r) return r;
    }
    freq_ = freq;
    return {};
}

RtlsdrStatus RtlSdr::set_sample_rate(std::uint32_t rate) {
    const auto ratio = resample_ratio(rate);
    if (!ratio) return rtlsdr_failure(RtlsdrError::message("Invalid sample rate: " + std::to_string(rate) + " Hz"));
    // The rate really reached is stored, before any transfer, and also serves as the tuner's
    // bandwidth.
    rate_ = ratio->rate;
    if (auto r = set_i2c_repeater(true); !r) return r;
    if (auto r = tuner_->set_bandwidth(handle_, rate_, rate_); !r) return r;
    if (auto r = set_i2c_repeater(false); !r) return r;
    const std::string tuner_id = tuner_->get_info().id;
    if (tuner_id == "r820t" || tuner_id == "r828d") {
        // Read after set_bandwidth so that an intermediate frequency changed by it reaches the
        // demodulator. The tuner is then set again to match; in direct sampling that call writes
        // the stored frequency over this value.
        if (auto r = set_if_freq(tuner_->get_if_freq()); !r) return r;
        if (auto r = set_center_freq(freq_); !r) return r;
    }
    // The masked ratio goes out in two halves, high one first: 0x03840000 is sent as 0x0384 and
    // 0x0000.
    if (auto r = demod_write_reg(handle_, 1, 0x9f, static_cast<std::uint16_t>(ratio->rsamp_ratio >> 16), 2); !r) {
        return r;
    }
    if (auto r = demod_write_reg(handle_, 1, 0xa1, static_cast<std::uint16_t>(ratio->rsamp_ratio & 0xffff), 2); !r) {
        return r;
    }
    if (auto r = demod_write_reg(handle_, 1, 0x3f, 0x00, 1); !r) return r;
    if (auto r = demod_write_reg(handle_, 1, 0x3e, 0x00, 1); !r) return r;
    // The reset comes last, when the whole ratio is in place.
    return reset_demod();
}

RtlsdrStatus RtlSdr::set_tuner_gain(TunerGain gain) {
    if (auto r = set_i2c_repeater(true); !r) return r;
    if (auto r = tuner_->set_gain(handle_, gain); !r) return r;
    return set_i2c_repeater(false);
}

std::vector<std::int32_t> RtlSdr::get_tuner_gains() const {
    return tuner_->get_gains();
}

RtlsdrStatus RtlSdr::set_bias_tee(bool on) {
    // Asking for off has no effect on a stick whose EEPROM forces the bias tee on.
    return set_gpio_bit(handle_, 0, on || force_bias_tee_);
}

RtlsdrStatus RtlSdr::set_direct_sampling(DirectSampleMode mode) {
    // A forced stick gets the swapped input whatever was asked, so even a request for Off succeeds
    // there.
    if (force_direct_sampling_) mode = DirectSampleMode::OnSwapped;
    if (mode == DirectSampleMode::Off) {
        // Callers that want it off open the stick anew.
        return rtlsdr_failure(RtlsdrError::message("Direct sampling stays on until the stick is opened again"));
    }
    if (auto r = set_i2c_repeater(true); !r) return r;
    if (auto r = tuner_->exit(handle_); !r) return r;
    if (auto r = set_i2c_repeater(false); !r) return r;
    if (auto r = demod_write_reg(handle_, 1, 0xb1, 0x1a, 1); !r) return r;
    if (auto r = demod_write_reg(handle_, 1, 0x15, 0x00, 1); !r) return r;
    if (auto r = demod_write_reg(handle_, 0, 0x08, 0x4d, 1); !r) return r;
    if (auto r = demod_write_reg(handle_, 0, 0x06, mode == DirectSampleMode::OnSwapped ? 0x90 : 0x80, 1); !r) {
        return r;
    }
    // Set before tuning, so that set_center_freq shifts in the demodulator instead of calling the
    // tuner that was just shut down.
    direct_sampling_ = mode;
    return set_center_freq(freq_);
}

// Clears the sample endpoint and lets it run. init_device leaves this register at 0x1002, so call
// this before the first read_sync.
RtlsdrStatus RtlSdr::reset_buffer() {
    if (auto r = write_reg(handle_, Block::Usb, USB_EPA_CTL, 0x1002, 2); !r) return r;
    return write_reg(handle_, Block::Usb, USB_EPA_CTL, 0x0000, 2);
}

// Blocks until the transfer ends or READ_TIMEOUT passes; the count returned can be less than the
// buffer's size.
RtlsdrResult<std::size_t> RtlSdr::read_sync(std::span<std::uint8_t> buffer) {
    return read_bulk(handle_, SAMPLES_ENDPOINT, buffer, READ_TIMEOUT);
}

// The tuner is put to sleep first, while the demodulator can still pass I2C on to it; the
// demodulator is switched off last.
RtlsdrStatus RtlSdr::deinit_baseband() {
    if (auto r = set_i2c_repeater(true); !r) return r;
    if (auto r = tuner_->exit(handle_); !r) return r;
    if (auto r = set_i2c_repeater(false); !r) return r;
    return write_reg(handle_, Block::Sys, DEMOD_CTL, 0x20, 1);
}

RtlsdrStatus RtlSdr::power_down() {
    if (powered_down_) return {};
    if (auto r = deinit_baseband(); !r) return r;
    // Set only after success, so close() tries once more when this failed and otherwise just
    // releases the device.
    powered_down_ = true;
    return {};
}

}  // namespace bw
