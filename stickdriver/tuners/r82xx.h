#pragma once
// The Rafael Micro R820T and R828D tuners: register cache, bring-up with filter calibration,
// gain, IF filter, tuning with the PLL and the R828D's antenna inputs, standby.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stickdriver/tuners/tuner.h"

namespace bw {

enum class XtalCapSel : std::uint8_t {
    XtalLowCap30p = 0,
    XtalLowCap20p = 1,
    XtalLowCap10p = 2,
    XtalLowCap0p = 3,
    XtalHighCap0p = 4,
};

enum class R82xxChip : std::uint8_t { R820T = 0, R828D = 1 };

enum class TunerInput : std::uint8_t { Cable1 = 0, Cable2 = 1, AirIn = 2 };

inline constexpr std::size_t NUM_CACHE_REGS = 32;
inline constexpr std::uint8_t REG_SHADOW_START = 0x05;

// The probe rows, R820T first.
const std::vector<TunerInfo>& r82xx_probe_table();
// The 29 gains in tenths of a dB.
const std::vector<std::int32_t>& r82xx_gains();

// The id of the first probe row whose chip answers, or none.
std::optional<std::string> probe_tuner(DeviceHandle& h);

class R82xx final : public Tuner {
public:
    R82xx(const TunerInfo& info, BlogModel blog);

    RtlsdrStatus init(DeviceHandle& h) override;
    TunerInfo get_info() const override { return info_; }
    std::vector<std::int32_t> get_gains() const override { return r82xx_gains(); }
    RtlsdrResult<std::int32_t> get_gain(DeviceHandle& h) override;
    RtlsdrStatus set_gain(DeviceHandle& h, TunerGain gain) override;
    RtlsdrStatus set_freq(DeviceHandle& h, std::uint32_t freq) override;
    RtlsdrStatus set_bandwidth(DeviceHandle& h, std::uint32_t bandwidth, std::uint32_t rate) override;
    std::uint32_t get_if_freq() const override { return int_freq_; }
    std::uint32_t get_xtal_freq() const override { return xtal_; }
    void set_xtal_freq(std::uint32_t freq) override { xtal_ = freq; }
    RtlsdrStatus exit(DeviceHandle& h) override;

    RtlsdrStatus set_pll(DeviceHandle& h, std::uint32_t freq);

    // Writes through the cache: whole bytes from `reg` on, or the bits of `mask` of one register.
    RtlsdrStatus write(DeviceHandle& h, std::uint8_t reg, std::span<const std::uint8_t> bytes);
    RtlsdrStatus write_reg(DeviceHandle& h, std::uint8_t reg, std::uint8_t value);
    RtlsdrStatus write_reg_mask(DeviceHandle& h, std::uint8_t reg, std::uint8_t value, std::uint8_t mask);
    // The first `count` status registers, each bit-reversed.
    RtlsdrResult<std::vector<std::uint8_t>> read(DeviceHandle& h, std::size_t count);

    std::uint8_t cached(std::uint8_t reg) const { return regs_[reg - REG_SHADOW_START]; }
    R82xxChip chip() const { return chip_; }
    bool has_lock() const { return has_lock_; }

private:
    RtlsdrStatus calibrate(DeviceHandle& h);

    TunerInfo info_;
    std::array<std::uint8_t, NUM_CACHE_REGS - REG_SHADOW_START> regs_{};
    std::uint32_t int_freq_ = 0;
    XtalCapSel xtal_cap_sel_ = XtalCapSel::XtalLowCap30p;
    std::uint32_t xtal_ = 0;
    bool use_predetect_ = false;
    bool has_lock_ = false;
    std::uint8_t fil_cal_code_ = 0;
    bool init_done_ = false;
    R82xxChip chip_ = R82xxChip::R820T;
    std::uint16_t i2c_addr_ = 0;
    BlogModel blog_ = BlogModel::None;
    std::optional<TunerInput> last_input_sel_;
};

}  // namespace bw
