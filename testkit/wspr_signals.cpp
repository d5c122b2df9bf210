/*
 * Turns WSPR messages into the samples a receiver would deliver, so that a test knows what was
 * sent. Text goes through wspr_pack_message, wspr_pack and wspr_pack_call to two numbers, which
 * wspr_bits lays out as 50 bits; wspr_encode_symbols makes tones of them, and wspr_turn sums the
 * beacons and the noise into one buffer. The packers return nothing for a message the format can't
 * hold. wspr_hf_transmission describes the same beacon for the HF emitter instead of making
 * samples.
 */
#include "testkit/wspr_signals.h"

#include <cctype>
#include <cmath>
#include <numbers>
#include <random>

#include "testkit/side_signals.h"

namespace bw::testkit {

namespace {

// 0-9 the digits, 10-35 the letters, 36 a blank; -1 for anything else.
int char_code(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c == ' ') return 36;
    return -1;
}

constexpr double lowest_tone_below_centre = 1.5 * wspr_tone_spacing;  // 2.197265625 Hz
constexpr std::size_t symbol_samples = 256;

}  // namespace

std::optional<std::uint32_t> wspr_pack_call(std::string_view call) {
    std::string c(call);
    // A blank in the caller's text is refused, because blanks are padding that only the steps
    // below may add.
    if (c.size() < 3 || c.size() > 6 || c.find(' ') != std::string::npos) return std::nullopt;
    if (!std::isdigit(static_cast<unsigned char>(c[2]))) {
        if (!std::isdigit(static_cast<unsigned char>(c[1])) || c.size() > 5) return std::nullopt;
        // "K1ABC" has its digit second and becomes " K1ABC", which puts the digit third. A call of
        // six characters has no room for the blank, hence the limit of 5 above.
        c.insert(c.begin(), ' ');
    }
    c.resize(6, ' ');
    std::array<int, 6> k{};
    for (std::size_t i = 0; i < 6; ++i) {
        k[i] = char_code(c[i]);
        if (k[i] < 0) return std::nullopt;
    }
    // c1 may be a blank, c2 a letter or digit, c3 a digit, c4 to c6 letters or blanks.
    if (k[1] > 35 || k[2] > 9) return std::nullopt;
    for (std::size_t i = 3; i < 6; ++i)
        if (k[i] < 10) return std::nullopt;
    for (std::size_t i = 3; i < 5; ++i)
        if (k[i] == 36 && k[i + 1] != 36) return std::nullopt;  // blanks only at the end
    // Each place is multiplied by its number of choices: 37, 36, 10, then 27 three times. " K1ABC"
    // gives 36, 1316, 13161, 355347, 9594370 and at last 259047992. The largest result is 37 x 36
    // x 10 x 27^3 - 1 = 262177559, below 2^28, so it fits the 28 bits.
    std::uint32_t n = static_cast<std::uint32_t>(k[0]);
    n = n * 36 + static_cast<std::uint32_t>(k[1]);
    n = n * 10 + static_cast<std::uint32_t>(k[2]);
    for (std::size_t i = 3; i < 6; ++i) n = n * 27 + static_cast<std::uint32_t>(k[i] - 10);
    return n;
}

WsprMessageBits wspr_bits(std::uint32_t n, std::uint32_t m) {
    WsprMessageBits bits{};
    for (std::size_t i = 0; i < 28; ++i) bits[i] = static_cast<std::uint8_t>((n >> (27 - i)) & 1u);
    for (std::size_t i = 0; i < 22; ++i) bits[28 + i] = static_cast<std::uint8_t>((m >> (21 - i)) & 1u);
    return bits;
}

std::optional<WsprMessageBits> wspr_pack(std::string_view call, std::string_view grid, std::int32_t power) {
    const auto n = wspr_pack_call(call);
    if (!n || grid.size() != 4) return std::nullopt;
    if (grid[0] < 'A' || grid[0] > 'R' || grid[1] < 'A' || grid[1] > 'R') return std::nullopt;
    if (grid[2] < '0' || grid[2] > '9' || grid[3] < '0' || grid[3] > '9') return std::nullopt;
    if (power < 0 || power > 60 || (power % 10 != 0 && power % 10 != 3 && power % 10 != 7)) return std::nullopt;
    const auto a = static_cast<std::uint32_t>((grid[0] - 'A') * 10 + (grid[2] - '0'));
    const auto b = static_cast<std::uint32_t>((grid[1] - 'A') * 10 + (grid[3] - '0'));
    // For FN42, a = 54 and b = 132, so g = 125 x 180 + 132 = 22632. With 37 dBm the field is 22632
    // x 128 + 101 = 2896997. Power + 64 is at most 124, so it stays within the low 7 bits.
    const std::uint32_t g = (179 - a) * 180 + b;
    return wspr_bits(*n, g * 128 + static_cast<std::uint32_t>(power + 64));
}

std::optional<WsprMessageBits> wspr_pack_message(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (const char ch : text) {
        if (ch == ' ') {
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string has no promised content, so it is cleared before the next word.
            // Runs of blanks add no empty words.
            word.clear();
        } else {
            word += ch;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    if (words.size() != 3 || words[2].empty() || words[2].size() > 2) return std::nullopt;
    std::int32_t power = 0;
    for (const char ch : words[2]) {
        if (ch < '0' || ch > '9') return std::nullopt;
        power = power * 10 + (ch - '0');
    }
    return wspr_pack(words[0], words[1], power);
}

std::string wspr_bits_text(const WsprMessageBits& bits) {
    std::string text;
    for (const std::uint8_t b : bits) text += b ? '1' : '0';
    return text;
}

double wspr_tone_on_bin(double bin) {
    // Two bins make one tone spacing, so bin 258 lies 1.46484375 Hz above bin 256.
    return (bin - 256.0) * (375.0 / 512.0) + wspr_centre_hz + lowest_tone_below_centre;
}

double wspr_start_on_frame(unsigned offset) {
    // A frame is 64 samples, a quarter of a symbol: frame 0 gives -1 s and frame 6 gives 0.024 s.
    return offset * 64.0 / 375.0 - 1.0;
}

WsprSymbols wspr_garbled_symbols(std::uint32_t seed) {
    std::mt19937 engine(seed);
    WsprSymbols symbols{};
    for (std::size_t k = 0; k < wspr_symbols; ++k)
        symbols[k] = static_cast<std::uint8_t>(2 * (engine() & 1u) + wspr_sync[k]);
    return symbols;
}

double wspr_amplitude(double snr_db, float noise_rms) {
    // A complex tone of amplitude A carries A^2; complex white noise spreads its power over 375 Hz.
    const double noise_in_band = static_cast<double>(noise_rms) * noise_rms * 2'500.0 / wspr_rate;
    return std::sqrt(std::pow(10.0, snr_db / 10.0) * noise_in_band);
}

std::vector<std::complex<float>> wspr_turn(std::span<const WsprTransmission> transmissions,
                                           const WsprTurnOptions& options) {
    std::vector<std::complex<double>> sum(options.samples);
    for (const auto& t : transmissions) {
        const WsprSymbols tones = t.symbols ? *t.symbols : wspr_encode_symbols(t.bits);
        const double amplitude = wspr_amplitude(t.snr_db, options.noise_rms);
        // Relative to the baseband's 0 Hz: a beacon at 1,500 Hz has its tones from -2.197 to
        // +2.197 Hz.
        const double lowest = t.tone_hz - lowest_tone_below_centre - wspr_centre_hz;
        const auto start = static_cast<long long>(std::llround((1.0 + t.start_s) * wspr_rate));
        double phase = 0.0;
        for (std::size_t k = 0; k < tones.size(); ++k) {
            const double step = 2.0 * std::numbers::pi * (lowest + wspr_tone_spacing * tones[k]) / wspr_rate;
            for (std::size_t i = 0; i < symbol_samples; ++i) {
                // Samples before or after the buffer are skipped, but the phase still advances
                // through them, so a beacon that starts early enters the turn as if it had been
                // cut.
                const long long at = start + static_cast<long long>(k * symbol_samples + i);
                if (at >= 0 && at < static_cast<long long>(sum.size()))
                    sum[static_cast<std::size_t>(at)] += std::polar(amplitude, phase);
                phase += step;
            }
            // Wrapping keeps the phase small and leaves the wave unbroken, since a whole turn
            // changes nothing.
            phase = std::fmod(phase, 2.0 * std::numbers::pi);
        }
    }
    std::vector<std::complex<float>> out(sum.size());
    // Each component gets rms / sqrt(2), so that their powers add up to rms squared. Zeros stand
    // in when there is no noise, and the loop below needs no second form.
    const std::vector<float> noise =
        options.noise && options.noise_rms > 0.0f
            ? gaussian_noise(2 * sum.size(), options.noise_rms / std::numbers::sqrt2_v<float>, options.seed)
            : std::vector<float>(2 * sum.size(), 0.0f);
    for (std::size_t i = 0; i < sum.size(); ++i)
        out[i] = {static_cast<float>(sum[i].real()) + noise[2 * i],
                  static_cast<float>(sum[i].imag()) + noise[2 * i + 1]};
    return out;
}

HfTransmission wspr_hf_transmission(const WsprMessageBits& bits, double tone_hz, double start_s, float amplitude) {
    const WsprSymbols symbols = wspr_encode_symbols(bits);
    HfTransmission h;
    h.symbols.assign(symbols.begin(), symbols.end());
    // Measured from the dial, so the baseband centre is not subtracted here as it is in wspr_turn.
    h.base_hz = tone_hz - lowest_tone_below_centre;
    h.spacing_hz = wspr_tone_spacing;
    h.symbol_seconds = 256.0 / wspr_rate;
    h.start_s = 1.0 + start_s;
    h.amplitude = amplitude;
    return h;
}

}  // namespace bw::testkit
