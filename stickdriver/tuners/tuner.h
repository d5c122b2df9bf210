#pragma once
// The tuner interface of the open stick, the placeholder used before the chip is known, and the
// settings types that pass through it.
#include <cstdint>
#include <string>
#include <vector>

#include "stickdriver/device_handle.h"

namespace bw {

// The tuner gain: automatic, or manual in tenths of a dB (402 is 40.2 dB).
struct TunerGain {
    enum class Kind : std::uint8_t { Auto, Manual };
    Kind kind = Kind::Auto;
    std::int32_t tenths_db = 0;

    static TunerGain Auto() { return TunerGain{Kind::Auto, 0}; }
    static TunerGain Manual(std::int32_t tenths) { return TunerGain{Kind::Manual, tenths}; }
};

// The RTL-SDR Blog model of a stick, found from its USB strings.
enum class BlogModel : std::uint8_t { None = 0, V4 = 1, V4L = 2 };

// Direct sampling: off, the I branch, the Q branch.
enum class DirectSampleMode : std::uint8_t { Off = 0, On = 1, OnSwapped = 2 };

struct TunerInfo {
    std::string id;
    std::string name;
    std::uint8_t i2c_addr = 0;
    std::uint8_t check_addr = 0;
    std::uint8_t check_val = 0;
};

class Tuner {
public:
    virtual ~Tuner() = default;
    virtual RtlsdrStatus init(DeviceHandle& h) = 0;
    virtual TunerInfo get_info() const = 0;
    virtual std::vector<std::int32_t> get_gains() const = 0;
    virtual RtlsdrResult<std::int32_t> get_gain(DeviceHandle& h) = 0;
    virtual RtlsdrStatus set_gain(DeviceHandle& h, TunerGain gain) = 0;
    virtual RtlsdrStatus set_freq(DeviceHandle& h, std::uint32_t freq) = 0;
    virtual RtlsdrStatus set_bandwidth(DeviceHandle& h, std::uint32_t bandwidth, std::uint32_t rate) = 0;
    virtual std::uint32_t get_if_freq() const = 0;
    virtual std::uint32_t get_xtal_freq() const = 0;
    virtual void set_xtal_freq(std::uint32_t freq) = 0;
    virtual RtlsdrStatus exit(DeviceHandle& h) = 0;
};

// Stands in while the stick is brought up: every operation succeeds and does nothing.
class NoTuner final : public Tuner {
public:
    RtlsdrStatus init(DeviceHandle&) override { return {}; }
    TunerInfo get_info() const override { return {}; }
    std::vector<std::int32_t> get_gains() const override { return {}; }
    RtlsdrResult<std::int32_t> get_gain(DeviceHandle&) override { return 0; }
    RtlsdrStatus set_gain(DeviceHandle&, TunerGain) override { return {}; }
    RtlsdrStatus set_freq(DeviceHandle&, std::uint32_t) override { return {}; }
    RtlsdrStatus set_bandwidth(DeviceHandle&, std::uint32_t, std::uint32_t) override { return {}; }
    std::uint32_t get_if_freq() const override { return 0; }
    std::uint32_t get_xtal_freq() const override { return 0; }
    void set_xtal_freq(std::uint32_t) override {}
    RtlsdrStatus exit(DeviceHandle&) override { return {}; }
};

}  // namespace bw
