#pragma once
// The open radio stick: the only way the rest of the program touches a stick. It brings the
// stick up, tunes it, sets its sample rate, gain, bias tee and direct sampling, resets its sample
// buffer, reads blocks of interleaved unsigned 8-bit I/Q and powers it down. Beside it, the
// functions on the plugged sticks that need no open stick.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "stickdriver/device.h"
#include "stickdriver/tuners/tuner.h"

namespace bw {

// The strings of a listed, unopened stick: trimmed, empty where missing or unreadable.
struct UsbStrings {
    std::string manufacturer;
    std::string product;
    std::string serial;
    bool all_read = false;  // none of the three reads failed
};

// The strings an open stick's handle keeps, as the system gave them.
struct HandleStrings {
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;
    std::optional<std::string> serial;
};

// Every USB device of the USB library's list, in list order.
RtlsdrResult<std::vector<UsbDeviceInfo>> list_devices();
// The same list where the strings may be left unread: cheaper on Windows, where each string is
// asked of the device's hub. For callers that need only the IDs and instance ids.
RtlsdrResult<std::vector<UsbDeviceInfo>> list_device_ids();
// The number of listed known sticks.
RtlsdrResult<std::uint32_t> device_count();
// The strings of the known stick with this index (counted as DeviceId::Index counts).
std::optional<UsbStrings> read_usb_strings(std::uint32_t index);

inline constexpr std::uint32_t RTL_XTAL_FREQ = 28'800'000;
// A 65,536-byte block is 28.4 ms at 1,152,000 pairs a second: 1 s is far longer than any
// block takes and short enough for a stop, a join and a power-down within 3 s.
inline constexpr auto READ_TIMEOUT = std::chrono::seconds(1);

class RtlSdr {
public:
    static RtlsdrResult<RtlSdr> open(const DeviceId& id);

    RtlSdr(RtlSdr&& other) noexcept;
    RtlSdr& operator=(RtlSdr&& other) noexcept;
    RtlSdr(const RtlSdr&) = delete;
    RtlSdr& operator=(const RtlSdr&) = delete;
    // Closing: powers the stick down unless that was done, then releases it.
    ~RtlSdr();

    HandleStrings usb_strings() const;
    BlogModel blog() const { return blog_; }

    RtlsdrStatus set_center_freq(std::uint32_t freq);
    RtlsdrStatus set_sample_rate(std::uint32_t rate);
    RtlsdrStatus set_tuner_gain(TunerGain gain);
    std::vector<std::int32_t> get_tuner_gains() const;
    RtlsdrStatus set_bias_tee(bool on);
    // `On` (I branch) or `OnSwapped` (Q branch); stays on for the life of the open stick.
    RtlsdrStatus set_direct_sampling(DirectSampleMode mode);
    RtlsdrStatus reset_buffer();
    // One bulk transfer of the buffer's length; a transfer that takes longer than READ_TIMEOUT
    // is cancelled and fails as timed out.
    RtlsdrResult<std::size_t> read_sync(std::span<std::uint8_t> buffer);
    RtlsdrStatus power_down();

    std::uint32_t center_freq() const { return freq_; }
    std::uint32_t sample_rate() const { return rate_; }
    std::uint32_t tuner_xtal() const { return tuner_xtal_; }
    DirectSampleMode direct_sampling() const { return direct_sampling_; }
    bool force_bias_tee() const { return force_bias_tee_; }
    bool force_direct_sampling() const { return force_direct_sampling_; }
    bool powered_down() const { return powered_down_; }
    const Tuner& tuner() const { return *tuner_; }

private:
    explicit RtlSdr(DeviceHandle handle);
    RtlsdrStatus init_device();
    RtlsdrStatus set_i2c_repeater(bool on);
    RtlsdrStatus reset_demod();
    RtlsdrStatus set_fir();
    RtlsdrStatus set_if_freq(std::uint32_t freq);
    RtlsdrStatus deinit_baseband();
    void close();

    DeviceHandle handle_;
    std::unique_ptr<Tuner> tuner_;
    std::array<std::int32_t, 16> fir_{};
    std::uint32_t freq_ = 0;
    std::uint32_t rate_ = 0;
    std::uint32_t xtal_ = RTL_XTAL_FREQ;
    std::uint32_t tuner_xtal_ = RTL_XTAL_FREQ;
    bool force_bias_tee_ = false;
    bool force_direct_sampling_ = false;
    DirectSampleMode direct_sampling_ = DirectSampleMode::Off;
    BlogModel blog_ = BlogModel::None;
    bool powered_down_ = false;
};

// The IF register value for a frequency: f × 4,194,304 / −28,800,000, truncated, saturated.
std::int32_t if_register_value(std::uint32_t freq);

struct ResampleRatio {
    std::uint32_t rsamp_ratio = 0;        // written to the chip
    std::uint32_t real_resamp_ratio = 0;  // what the chip divides by
    std::uint32_t rate = 0;               // the exact rate reached, truncated
};
// The resampler setting for a requested rate, or none when the rate is not valid.
std::optional<ResampleRatio> resample_ratio(std::uint32_t rate);

}  // namespace bw
