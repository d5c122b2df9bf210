/*
 * Drives an R820T or R828D tuner over I2C: finds the chip, brings it up with a filter calibration,
 * sets gain and IF filter, tunes its PLL and picks an antenna input. Register writes pass through
 * the cache regs_, so a masked write can rebuild a whole byte without reading the chip. The
 * crystal frequency must be set before init, because calibration already runs set_pll.
 * set_bandwidth chooses int_freq_ along with the filter; set_freq adds int_freq_ to the wanted
 * frequency, looks up the band values for the sum and hands it to set_pll. exit writes the standby
 * bytes, and a new init reloads both cache and chip.
 */
#include "stickdriver/tuners/r82xx.h"

#include <cstdio>
#include <cstdlib>

namespace bw {

namespace {

// Registers 0x05 to 0x1f as the chip is brought up.
constexpr std::array<std::uint8_t, 27> init_array{
    0x83, 0x32, 0x75, 0xc0, 0x40, 0xd6, 0x6c, 0xf5, 0x63, 0x75, 0x68, 0x6c, 0x83, 0x80,
    0x00, 0x0f, 0x00, 0xc0, 0x30, 0x48, 0xcc, 0x60, 0x00, 0x54, 0xae, 0x4a, 0xc0,
};

// Gain steps in tenths of a dB.
constexpr std::array<std::int32_t, 16> lna_steps{0, 9, 13, 40, 38, 13, 31, 22, 26, 31, 26, 14, 19, 5, 35, 13};
// The last step is negative: with LNA and mixer both at index 15 the sum is 488, below the 496
// reached with the mixer at 14.
constexpr std::array<std::int32_t, 16> mixer_steps{0, 5, 10, 10, 19, 9, 10, 25, 17, 10, 8, 16, 13, 6, 3, -8};
// Only get_gain adds these up. Manual gain leaves the VGA at index 8, for which the sum is 210.
constexpr std::array<std::int32_t, 16> vga_steps{0, 26, 26, 30, 42, 35, 24, 13, 14, 32, 36, 34, 35, 37, 35, 36};

// The IF low-pass filters, widest first, in Hz.
constexpr std::array<std::uint32_t, 10> if_low_pass{1'700'000, 1'600'000, 1'550'000, 1'450'000, 1'200'000,
                                                    900'000,   700'000,   550'000,   450'000,   350'000};

// One band of oscillator frequencies, valid from from_mhz up to the next row's from_mhz. set_freq
// writes the three register values, and of the cap fields it uses the one that xtal_cap_sel_ asks
// for.
struct FreqRange {
    std::uint32_t from_mhz;
    std::uint8_t reg17;  // under mask 0x08
    std::uint8_t reg1a;  // under mask 0xc3
    std::uint8_t reg1b;
    std::uint8_t cap20;
    std::uint8_t cap10;
    std::uint8_t cap0;
};

// Must stay in ascending order and start at 0 MHz: range_for keeps the last row that fits and
// falls back on the first.
constexpr std::array<FreqRange, 21> freq_ranges{{
    {0, 0x08, 0x02, 0xdf, 0x02, 0x01, 0x00},   {50, 0x08, 0x02, 0xbe, 0x02, 0x01, 0x00},
    {55, 0x08, 0x02, 0x8b, 0x02, 0x01, 0x00},  {60, 0x08, 0x02, 0x7b, 0x02, 0x01, 0x00},
    {65, 0x08, 0x02, 0x69, 0x02, 0x01, 0x00},  {70, 0x08, 0x02, 0x58, 0x02, 0x01, 0x00},
    {75, 0x00, 0x02, 0x44, 0x02, 0x01, 0x00},  {80, 0x00, 0x02, 0x44, 0x02, 0x01, 0x00},
    {90, 0x00, 0x02, 0x34, 0x01, 0x01, 0x00},  {100, 0x00, 0x02, 0x34, 0x01, 0x01, 0x00},
    {110, 0x00, 0x02, 0x24, 0x01, 0x01, 0x00}, {120, 0x00, 0x02, 0x24, 0x01, 0x01, 0x00},
    {140, 0x00, 0x02, 0x14, 0x01, 0x01, 0x00}, {180, 0x00, 0x02, 0x13, 0x00, 0x00, 0x00},
    {220, 0x00, 0x02, 0x13, 0x00, 0x00, 0x00}, {250, 0x00, 0x02, 0x11, 0x00, 0x00, 0x00},
    {280, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}, {310, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00},
    {450, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00}, {588, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00},
    {650, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00},
}};

// Register, mask, value of the bring-up after the filter calibration (mask 0xff: whole byte).
struct MaskedWrite {
    std::uint8_t reg;
    std::uint8_t mask;
    std::uint8_t value;
};
// The order matters, since some registers come up again under overlapping masks and the later
// entry wins: 0x1a gets 0x30 and later 0x20 under mask 0x30, and 0x1d gets 0x00 and later 0x18
// under mask 0x38.
constexpr std::array<MaskedWrite, 26> init_tail{{
    {0x0b, 0xef, 0x6b}, {0x07, 0x80, 0x00}, {0x06, 0x30, 0x10}, {0x1e, 0x60, 0x60}, {0x05, 0x80, 0x00},
    {0x1f, 0x80, 0x00}, {0x0f, 0x80, 0x00}, {0x19, 0x60, 0x60}, {0x1d, 0xc7, 0xc5}, {0x1c, 0xf8, 0x20},
    {0x0d, 0xff, 0x53}, {0x0e, 0xff, 0x75}, {0x05, 0x60, 0x00}, {0x06, 0x08, 0x00}, {0x11, 0x38, 0x38},
    {0x17, 0x30, 0x30}, {0x0a, 0x60, 0x40}, {0x1d, 0x38, 0x00}, {0x1c, 0x04, 0x00}, {0x06, 0x40, 0x00},
    {0x1a, 0x30, 0x30}, {0x1d, 0x38, 0x18}, {0x1c, 0x04, 0x04}, {0x1e, 0x1f, 0x0e}, {0x1a, 0x30, 0x20},
    {0x10, 0x04, 0x04},
}};

// Whole bytes written for standby.
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 11> standby{{
    {0x06, 0xb1},
    {0x05, 0xa0},
    {0x07, 0x3a},
    {0x08, 0x40},
    {0x09, 0xc0},
    {0x0a, 0x36},
    {0x0c, 0x35},
    {0x0f, 0x68},
    {0x11, 0x03},
    {0x17, 0xf4},
    {0x19, 0x0c},
}};

// The upconverter of the Blog sticks moves HF up by this much.
constexpr std::uint32_t upconversion_offset = 28'800'000;
// The VCO's range in kHz: from the first (included) to the second (excluded).
constexpr std::uint64_t vco_min_khz = 1'770'000;
// Twice the minimum, so at most one power-of-two divider puts a given frequency inside the range.
constexpr std::uint64_t vco_max_khz = 3'540'000;
constexpr std::uint32_t calibration_pll_hz = 56'000'000;

// Mirrors the bits by shifting them out at the low end and in at the low end of r: 0x2c (0010
// 1100) becomes 0x34 (0011 0100).
std::uint8_t bit_reverse(std::uint8_t b) {
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        r = static_cast<std::uint8_t>((r << 1) | (b & 1));
        b = static_cast<std::uint8_t>(b >> 1);
    }
    return r;
}

// Aborts instead of returning a status, because a register outside the cache comes from a wrong
// call and not from the stick.
[[noreturn]] void programming_error(const char* what) {
    std::fprintf(stderr, "tuner: %s\n", what);
    std::abort();
}

RtlsdrError no_pll_values(std::uint64_t freq) {
    return RtlsdrError::message("[R82xx] No valid PLL values for " + std::to_string(freq) + " Hz!");
}

// The MHz value is cut, not rounded: 99.9 MHz still takes the row from 90, 103.57 MHz the row from
// 100, and anything from 650 MHz up the last row.
const FreqRange& range_for(std::uint64_t lo_hz) {
    const std::uint64_t mhz = lo_hz / 1'000'000;
    const FreqRange* row = &freq_ranges[0];
    for (const auto& r : freq_ranges) {
        if (r.from_mhz <= mhz) row = &r;
    }
    return *row;
}

}  // namespace

// The ids are more than labels: the R82xx constructor compares with "r828d" to choose the chip, so
// the two must change together.
const std::vector<TunerInfo>& r82xx_probe_table() {
    static const std::vector<TunerInfo> table{
        {"r820t", "Rafael Micro R820T", 0x34, 0x00, 0x69},
        {"r828d", "Rafael Micro R828D", 0x74, 0x00, 0x69},
    };
    return table;
}

// These are the running totals of the walk in set_gain, where LNA and mixer steps alternate: 0, 9,
// 9+5=14, 14+13=27, 27+10=37 and so on. The total 483 is left out. Changing a step table means
// recomputing this list.
const std::vector<std::int32_t>& r82xx_gains() {
    static const std::vector<std::int32_t> gains{0,   9,   14,  27,  37,  77,  87,  125, 144, 157,
                                                 166, 197, 207, 229, 254, 280, 297, 328, 338, 364,
                                                 372, 386, 402, 421, 434, 439, 445, 480, 496};
    return gains;
}

// A failed transfer just moves on to the next row, since an absent chip does not answer; a broken
// connection therefore also ends as "none". The byte is compared as it arrives, without the bit
// reversal that R82xx::read applies.
std::optional<std::string> probe_tuner(DeviceHandle& h) {
    for (const TunerInfo& row : r82xx_probe_table()) {
        const std::uint8_t reg = row.check_addr;
        if (!i2c_write(h, row.i2c_addr, std::span<const std::uint8_t>(&reg, 1))) continue;
        std::uint8_t byte = 0;
        if (!i2c_read(h, row.i2c_addr, std::span<std::uint8_t>(&byte, 1))) continue;
        if (byte == row.check_val) return row.id;
    }
    return std::nullopt;
}

// Fills only the cache; nothing reaches the chip before init. xtal_ is still 0 here, and set_pll
// refuses that value.
R82xx::R82xx(const TunerInfo& info, BlogModel blog)
    : info_(info),
      chip_(info.id == "r828d" ? R82xxChip::R828D : R82xxChip::R820T),
      i2c_addr_(info.i2c_addr),
      blog_(blog) {
    std::copy(init_array.begin(), init_array.end(), regs_.begin());
}

// Updates the cache first and then sends pieces of at most eight data bytes, each led by its own
// start register. The 27 bytes of init_array go out as 8, 8, 8 and 3, starting at 0x05, 0x0d, 0x15
// and 0x1d. If a transfer fails, the cache already holds the new bytes, so it may differ from the
// chip until they are written again.
RtlsdrStatus R82xx::write(DeviceHandle& h, std::uint8_t reg, std::span<const std::uint8_t> bytes) {
    if (reg < REG_SHADOW_START || reg + bytes.size() > NUM_CACHE_REGS) programming_error("write outside the cache");
    std::copy(bytes.begin(), bytes.end(), regs_.begin() + (reg - REG_SHADOW_START));
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t n = std::min<std::size_t>(8, bytes.size() - pos);
        std::array<std::uint8_t, 9> piece{};
        piece[0] = static_cast<std::uint8_t>(reg + pos);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(pos), n, piece.begin() + 1);
        auto r = i2c_write(h, static_cast<std::uint8_t>(i2c_addr_), std::span<const std::uint8_t>(piece.data(), n + 1));
        if (!r) return r;
        pos += n;
    }
    return {};
}

RtlsdrStatus R82xx::write_reg(DeviceHandle& h, std::uint8_t reg, std::uint8_t value) {
    return write(h, reg, std::span<const std::uint8_t>(&value, 1));
}

RtlsdrStatus R82xx::write_reg_mask(DeviceHandle& h, std::uint8_t reg, std::uint8_t value, std::uint8_t mask) {
    // Checked here as well as in write, because cached() indexes regs_ without a check of its own.
    if (reg < REG_SHADOW_START || reg >= NUM_CACHE_REGS) programming_error("write outside the cache");
    // Bits outside the mask come from the cache: with 0xf0 cached, value 0x0b under mask 0x9f
    // gives 0x60 | 0x0b = 0x6b.
    const auto v = static_cast<std::uint8_t>((cached(reg) & ~mask) | (value & mask));
    return write_reg(h, reg, v);
}

// Reading starts at register 0, so a caller that wants register 4 has to ask for five bytes. The
// result does not touch the cache, which begins at 0x05.
RtlsdrResult<std::vector<std::uint8_t>> R82xx::read(DeviceHandle& h, std::size_t count) {
    const std::uint8_t start = 0x00;
    if (auto w = i2c_write(h, static_cast<std::uint8_t>(i2c_addr_), std::span<const std::uint8_t>(&start, 1)); !w) {
        return rtlsdr_failure(std::move(w.error()));
    }
    std::vector<std::uint8_t> data(count);
    if (auto r = i2c_read(h, static_cast<std::uint8_t>(i2c_addr_), data); !r)
        return rtlsdr_failure(std::move(r.error()));
    for (auto& b : data) b = bit_reverse(b);
    return data;
}

// Leaves the filter code in fil_cal_code_ for init to write. The code is the low nibble of status
// register 4 with the PLL at 56 MHz.
RtlsdrStatus R82xx::calibrate(DeviceHandle& h) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (auto r = write_reg_mask(h, 0x0b, 0x60, 0x60); !r) return r;
        if (auto r = write_reg_mask(h, 0x0f, 0x04, 0x04); !r) return r;
        if (auto r = write_reg_mask(h, 0x10, 0x00, 0x03); !r) return r;
        if (auto r = set_pll(h, calibration_pll_hz); !r) return r;
        if (auto r = write_reg_mask(h, 0x0b, 0x10, 0x10); !r) return r;
        if (auto r = write_reg_mask(h, 0x0b, 0x00, 0x04); !r) return r;
        auto status = read(h, 5);
        if (!status) return rtlsdr_failure(std::move(status.error()));
        fil_cal_code_ = static_cast<std::uint8_t>((*status)[4] & 0x0f);
        // A code of 0x0f counts as no result and is tried once more. After a second 0x0f the code
        // stays 0 and the bring-up goes on without an error.
        if (fil_cal_code_ != 0x0f) return {};
        fil_cal_code_ = 0;
    }
    return {};
}

RtlsdrStatus R82xx::init(DeviceHandle& h) {
    use_predetect_ = false;
    // Makes set_freq take the cap0 column without the extra 0x08 bit.
    xtal_cap_sel_ = XtalCapSel::XtalHighCap0p;
    // The register load below overwrites the input bits in 0x05 and 0x06, so the remembered input
    // no longer holds and the next set_freq must select it again.
    last_input_sel_.reset();
    if (auto r = write(h, REG_SHADOW_START, init_array); !r) return r;
    if (auto r = write_reg(h, 0x0c, 0xf0); !r) return r;
    if (auto r = write_reg_mask(h, 0x13, 0x31, 0x3f); !r) return r;
    if (auto r = write_reg_mask(h, 0x1d, 0x00, 0x38); !r) return r;
    int_freq_ = 3'570'000;
    if (auto r = calibrate(h); !r) return r;
    // Goes after calibrate, which supplies the code: a code of 7 is written as 0x17.
    if (auto r = write_reg_mask(h, 0x0a, static_cast<std::uint8_t>(0x10 | fil_cal_code_), 0x1f); !r) return r;
    for (const MaskedWrite& w : init_tail) {
        auto r = w.mask == 0xff ? write_reg(h, w.reg, w.value) : write_reg_mask(h, w.reg, w.value, w.mask);
        if (!r) return r;
    }
    // Set only after the last write succeeded; until then exit does nothing.
    init_done_ = true;
    return {};
}

// Sums the steps up to the indices in use. LNA and mixer come from the chip, so this also works
// under automatic gain; the VGA index comes from the cache. LNA 3, mixer 3 and VGA 8 give 62 + 25
// + 210 - 47 = 250, or 25.0 dB. The VGA share makes this differ from the value passed to set_gain.
RtlsdrResult<std::int32_t> R82xx::get_gain(DeviceHandle& h) {
    auto status = read(h, 4);
    if (!status) return rtlsdr_failure(std::move(status.error()));
    const unsigned lna = (*status)[3] & 0x0f;
    const unsigned mix = (*status)[3] >> 4;
    const unsigned vga = cached(0x0c) & 0x0f;
    std::int32_t gain = 0;
    for (unsigned i = 0; i <= lna; ++i) gain += lna_steps[i];
    for (unsigned i = 0; i <= mix; ++i) gain += mixer_steps[i];
    for (unsigned i = 0; i <= vga; ++i) gain += vga_steps[i];
    return gain - 47;
}

RtlsdrStatus R82xx::set_gain(DeviceHandle& h, TunerGain gain) {
    // Automatic and manual mode set bit 0x10 of registers 0x05 and 0x07 in opposite ways, so both
    // have to be written at every change of mode.
    if (gain.kind == TunerGain::Kind::Auto) {
        if (auto r = write_reg_mask(h, 0x05, 0x00, 0x10); !r) return r;
        if (auto r = write_reg_mask(h, 0x07, 0x10, 0x10); !r) return r;
        return write_reg_mask(h, 0x0c, 0x0b, 0x9f);
    }
    if (auto r = write_reg_mask(h, 0x05, 0x10, 0x10); !r) return r;
    if (auto r = write_reg_mask(h, 0x07, 0x00, 0x10); !r) return r;
    if (auto status = read(h, 4); !status) return rtlsdr_failure(std::move(status.error()));
    if (auto r = write_reg_mask(h, 0x0c, 0x08, 0x9f); !r) return r;
    unsigned lna = 0;
    unsigned mix = 0;
    std::int32_t total = 0;
    // Raises LNA and mixer in turn and stops at the first total that reaches the request. 87 ends
    // at LNA 3 and mixer 3 with exactly 87; 90 needs one more LNA step and ends at 125. Zero or
    // less leaves both at 0, and fifteen rounds keep the indices within the tables.
    for (int i = 0; i < 15; ++i) {
        if (total >= gain.tenths_db) break;
        total += lna_steps[++lna];
        if (total >= gain.tenths_db) break;
        total += mixer_steps[++mix];
    }
    if (auto r = write_reg_mask(h, 0x05, static_cast<std::uint8_t>(lna), 0x0f); !r) return r;
    return write_reg_mask(h, 0x07, static_cast<std::uint8_t>(mix), 0x0f);
}

// Picks the filter bits and the IF that belongs to them. The new int_freq_ reaches the oscillator
// only with the next set_freq. For 1,000,000 Hz the 1.2 MHz filter (index 4) is chosen: register
// 0x0b gets 0xe0 | 11 = 0xeb, and the IF is 2,300,000 - 600,000 = 1,700,000.
RtlsdrStatus R82xx::set_bandwidth(DeviceHandle& h, std::uint32_t bw, std::uint32_t /*rate*/) {
    std::uint8_t reg_0a = 0x10;
    std::uint8_t reg_0b = 0;
    if (bw > 7'000'000) {
        int_freq_ = 4'570'000;
        reg_0b = 0x0b;
    } else if (bw > 6'000'000) {
        int_freq_ = 4'570'000;
        reg_0b = 0x2a;
    } else if (bw > 2'430'000) {
        int_freq_ = 3'570'000;
        reg_0b = 0x6b;
    } else {
        reg_0a = 0x00;
        std::uint32_t real_bw = 0;
        if (bw > 2'050'000) {
            bw -= 380'000;
            int_freq_ = 2'680'000;
            real_bw = 380'000;
            reg_0b = 0x80;
        } else {
            int_freq_ = 2'300'000;
            reg_0b = 0xa0;
        }
        // Together the two subtractions bring bw to 1,700,000 or less, so the widest low-pass
        // always covers it. For 2,400,000 both apply: 1,670,000 is left for the filter, real_bw
        // ends at 2,430,000 and the IF at 3,030,000 - 1,215,000 = 1,815,000.
        if (bw > 1'700'000) {
            bw -= 350'000;
            int_freq_ += 350'000;
            real_bw += 350'000;
        } else {
            reg_0b |= 0x40;
        }
        // The narrowest filter that still covers the bandwidth.
        std::size_t i = 0;
        // The table runs from wide to narrow, so the last match is the narrowest one.
        for (std::size_t k = 0; k < if_low_pass.size(); ++k) {
            if (if_low_pass[k] >= bw) i = k;
        }
        reg_0b = static_cast<std::uint8_t>(reg_0b | (15 - i));
        real_bw += if_low_pass[i];
        int_freq_ -= real_bw / 2;
    }
    if (auto r = write_reg_mask(h, 0x0a, reg_0a, 0x10); !r) return r;
    return write_reg_mask(h, 0x0b, reg_0b, 0xef);
}

// The standby bytes go through the cache too, so the earlier settings are gone from it and the
// tuner needs init before further use.
RtlsdrStatus R82xx::exit(DeviceHandle& h) {
    if (!init_done_) return {};
    for (const auto& [reg, value] : standby) {
        if (auto r = write_reg(h, reg, value); !r) return r;
    }
    return {};
}

// Sets the oscillator to freq in Hz: chooses the divider, splits the VCO frequency into a whole
// and a fractional multiple of twice the crystal, writes both and checks the lock. At 56 MHz with
// a 28.8 MHz crystal the divider is 32 and the VCO 1,792 MHz, which is 31 × 57.6 MHz plus 6,400
// kHz.
RtlsdrStatus R82xx::set_pll(DeviceHandle& h, std::uint32_t freq) {
    const std::uint64_t freq_khz = (static_cast<std::uint64_t>(freq) + 500) / 1000;
    if (auto r = write_reg_mask(h, 0x10, 0x00, 0x10); !r) return r;
    if (auto r = write_reg_mask(h, 0x1a, 0x00, 0x0c); !r) return r;
    if (auto r = write_reg_mask(h, 0x12, 0x80, 0xe0); !r) return r;

    // From 1,770 MHz up no divider fits and 128 stays, which makes the whole part far too large,
    // so the limit check below rejects the frequency.
    std::uint64_t mix_div = 128;
    int div_num = 0;
    for (std::uint64_t m = 2, d = 0; m <= 64; m <<= 1, ++d) {
        const std::uint64_t vco_khz = freq_khz * m;
        if (vco_khz >= vco_min_khz && vco_khz < vco_max_khz) {
            mix_div = m;
            div_num = static_cast<int>(d);
            break;
        }
    }

    auto status = read(h, 5);
    if (!status) return rtlsdr_failure(std::move(status.error()));
    // The chip's fine-tune reading moves the divider field by one step when it differs from the
    // reference. Only the register field moves; the calculation below keeps mix_div.
    const int vco_fine_tune = ((*status)[4] >> 4) & 0x03;
    const bool power_ref_one = chip_ == R82xxChip::R828D || blog_ == BlogModel::V4L;
    const int vco_power_ref = power_ref_one ? 1 : 2;
    if (vco_fine_tune < vco_power_ref) {
        ++div_num;
    } else if (vco_fine_tune > vco_power_ref) {
        --div_num;
    }
    // At 885 MHz and above div_num is already 0, and the divider field has three bits.
    div_num = std::clamp(div_num, 0, 7);
    if (auto r = write_reg_mask(h, 0x10, static_cast<std::uint8_t>(div_num << 5), 0xe0); !r) return r;

    // Zero would divide by zero below; it means set_xtal_freq was not called.
    if (xtal_ == 0) return rtlsdr_failure(no_pll_values(freq));
    const std::uint64_t vco_freq = static_cast<std::uint64_t>(freq) * mix_div;
    const std::uint64_t two_xtal = 2ull * xtal_;
    // Checked before it is cut to the register's width, so a far too large value never wraps
    // into a small one.
    const std::uint64_t nint_full = vco_freq / two_xtal;
    const std::uint64_t nint_limit = power_ref_one ? 127 : 63;
    if (nint_full > nint_limit) return rtlsdr_failure(no_pll_values(freq));
    const auto nint = static_cast<std::int64_t>(nint_full);
    std::uint64_t vco_fra = (vco_freq - two_xtal * nint_full) / 1000;

    // Splits the whole part as nint = 13 + 4 × ni + si, with si from 0 to 3 in the top two bits:
    // 31 gives ni 4 and si 2, written as 4 + 128 = 0x84.
    const std::int64_t ni = (nint - 13) / 4;
    const std::int64_t si = (nint - 13) - 4 * ni;
    if (auto r = write_reg(h, 0x14, static_cast<std::uint8_t>((ni + si * 64) & 0xff)); !r) return r;

    std::uint32_t sdm = 0;
    if (vco_fra == 0) {
        if (auto r = write_reg_mask(h, 0x12, 0x08, 0x08); !r) return r;
    } else {
        if (auto r = write_reg_mask(h, 0x12, 0x00, 0x08); !r) return r;
        std::uint64_t n_sdm = 2;
        const std::uint64_t ref2 = 2 * ((static_cast<std::uint64_t>(xtal_) + 500) / 1000);
        // Builds the fraction of 2 × crystal as a 16-bit number, one bit per halving of the step.
        // 6,400 of 57,600 kHz sums to 7,282 (0x1c72), close to 65,536 / 9. The break at 32,768
        // ends the loop once the steps have become too small to use up the rest.
        while (vco_fra > 1) {
            const std::uint64_t step = ref2 / n_sdm;
            if (vco_fra > step) {
                sdm += static_cast<std::uint32_t>(32768 / (n_sdm / 2));
                vco_fra -= step;
                if (n_sdm >= 32768) break;
            }
            n_sdm <<= 1;
        }
    }
    if (auto r = write_reg(h, 0x16, static_cast<std::uint8_t>((sdm >> 8) & 0xff)); !r) return r;
    if (auto r = write_reg(h, 0x15, static_cast<std::uint8_t>(sdm & 0xff)); !r) return r;

    auto lock = read(h, 5);
    if (!lock) return rtlsdr_failure(std::move(lock.error()));
    bool locked = ((*lock)[2] & 0x40) != 0;
    if (!locked) {
        if (auto r = write_reg_mask(h, 0x12, 0x80, 0xe0); !r) return r;
        lock = read(h, 5);
        if (!lock) return rtlsdr_failure(std::move(lock.error()));
        locked = ((*lock)[2] & 0x40) != 0;
    }
    // A missing lock is no error: the call succeeds, and only has_lock() tells. set_freq then
    // still goes on to select the input.
    has_lock_ = locked;
    if (!locked) return {};
    return write_reg_mask(h, 0x1a, 0x08, 0x08);
}

// Tunes to f by setting the oscillator to f plus the IF, plus 28.8 MHz where the stick upconverts.
// With an IF of 1.7 MHz, 7.1 MHz on an upconverting stick gives 37.6 MHz. Bands are chosen by that
// sum, antenna inputs by f itself.
RtlsdrStatus R82xx::set_freq(DeviceHandle& h, std::uint32_t f) {
    std::uint64_t lo = f;
    const bool upconverted =
        f < upconversion_offset && (blog_ == BlogModel::V4L || (blog_ == BlogModel::V4 && chip_ == R82xxChip::R828D));
    if (upconverted) lo += upconversion_offset;
    lo += int_freq_;
    // Has to come before the cast to 32 bits below, which would wrap a larger sum to a low
    // frequency.
    if (lo > 0xffffffffull) return rtlsdr_failure(no_pll_values(lo));

    const FreqRange& row = range_for(lo);
    if (auto r = write_reg_mask(h, 0x17, row.reg17, 0x08); !r) return r;
    if (auto r = write_reg_mask(h, 0x1a, row.reg1a, 0xc3); !r) return r;
    if (auto r = write_reg(h, 0x1b, row.reg1b); !r) return r;
    std::uint8_t cap = 0;
    switch (xtal_cap_sel_) {
        case XtalCapSel::XtalLowCap30p:
        case XtalCapSel::XtalLowCap20p:
            cap = row.cap20 | 0x08;
            break;
        case XtalCapSel::XtalLowCap10p:
            cap = row.cap10 | 0x08;
            break;
        case XtalCapSel::XtalLowCap0p:
            cap = row.cap0 | 0x08;
            break;
        case XtalCapSel::XtalHighCap0p:
            cap = row.cap0;
            break;
    }
    // Mask 0x0b spares the top three bits of register 0x10, where set_pll keeps the divider.
    if (auto r = write_reg_mask(h, 0x10, cap, 0x0b); !r) return r;
    if (auto r = write_reg_mask(h, 0x08, 0x00, 0x3f); !r) return r;
    if (auto r = write_reg_mask(h, 0x09, 0x00, 0x3f); !r) return r;
    if (auto r = set_pll(h, static_cast<std::uint32_t>(lo)); !r) return r;

    if (blog_ == BlogModel::V4L) {
        const bool hf = f <= upconversion_offset;
        if (hf) {
            // Replaces the band values written from the row above. Mask 0xc3 leaves alone the bits
            // 0x0c of this register, which set_pll uses.
            if (auto r = write_reg_mask(h, 0x1a, 0x40, 0xc3); !r) return r;
            if (auto r = write_reg(h, 0x1b, 0x00); !r) return r;
        }
        const TunerInput input = hf ? TunerInput::Cable1 : TunerInput::AirIn;
        if (last_input_sel_ != input) {
            if (auto r = set_gpio_bit(h, 5, !hf); !r) return r;
            if (auto r = write_reg_mask(h, 0x05, hf ? 0x40 : 0x00, 0x40); !r) return r;
            if (auto r = write_reg_mask(h, 0x05, hf ? 0x20 : 0x00, 0x20); !r) return r;
            // Recorded only after every write went through, so a switch that failed halfway is
            // done in full at the next tuning. The input bits 0x60 of register 0x05 lie apart from
            // the gain bits 0x1f, so gain and input do not disturb each other.
            last_input_sel_ = input;
        }
        return {};
    }
    if (chip_ != R82xxChip::R828D) return {};
    if (blog_ == BlogModel::None) {
        // Exactly 345 MHz still belongs to Cable1.
        const TunerInput input = f <= 345'000'000 ? TunerInput::Cable1 : TunerInput::AirIn;
        if (last_input_sel_ != input) {
            if (auto r = write_reg_mask(h, 0x05, input == TunerInput::Cable1 ? 0x60 : 0x00, 0x60); !r) return r;
            last_input_sel_ = input;
        }
        return {};
    }
    // A Blog V4 with its R828D.
    const bool in_clear_bands =
        f <= 2'200'000 || (f >= 85'000'000 && f <= 112'000'000) || (f >= 172'000'000 && f <= 242'000'000);
    // Overrides the bit that the band row set earlier. At 150 MHz the row clears it, but the
    // frequency lies outside the three ranges, so it is set here.
    if (auto r = write_reg_mask(h, 0x17, in_clear_bands ? 0x00 : 0x08, 0x08); !r) return r;
    TunerInput input = TunerInput::AirIn;
    if (f <= upconversion_offset) {
        input = TunerInput::Cable2;
        if (auto r = write_reg_mask(h, 0x1a, 0x40, 0xc3); !r) return r;
        if (auto r = write_reg(h, 0x1b, 0x00); !r) return r;
    } else if (f <= 250'000'000) {
        input = TunerInput::Cable1;
    }
    // Cable2 sets bit 0x08 of register 0x06 and drives GPIO 5 low; the other two inputs do the
    // reverse. In register 0x05, Cable1 sets 0x40 and 0x20, Cable2 only 0x20, AirIn neither.
    if (last_input_sel_ != input) {
        if (auto r = write_reg_mask(h, 0x06, input == TunerInput::Cable2 ? 0x08 : 0x00, 0x08); !r) return r;
        if (auto r = set_gpio_bit(h, 5, input != TunerInput::Cable2); !r) return r;
        if (auto r = write_reg_mask(h, 0x05, input == TunerInput::Cable1 ? 0x40 : 0x00, 0x40); !r) return r;
        if (auto r = write_reg_mask(h, 0x05, input == TunerInput::AirIn ? 0x00 : 0x20, 0x20); !r) return r;
        last_input_sel_ = input;
    }
    return {};
}

}  // namespace bw
