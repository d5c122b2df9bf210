#pragma once
// The WSPR decoder: two-minute turns of weak beacons sending a call sign, a grid square and a
// power. 4-tone FSK at 375/256 Hz spacing with 256-sample symbols at 375 samples a second, 162
// symbols each carrying one bit of the synchronisation vector and one bit of a rate-1/2,
// constraint-length-32 convolutional code over the 50 message bits, interleaved.
#include <array>
#include <bit>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bw {

inline constexpr double wspr_rate = 375.0;
inline constexpr std::size_t wspr_symbols = 162;
inline constexpr std::size_t wspr_message_bits = 50;
inline constexpr std::size_t wspr_turn_samples = 42'750;    // 114 s
inline constexpr std::size_t wspr_fewest_samples = 41'984;  // fewer give no spectrum at all
inline constexpr std::size_t wspr_max_candidates = 40;
inline constexpr std::uint32_t wspr_max_steps = 1'620'000;  // per sequential-decoder run
inline constexpr double wspr_tone_spacing = 375.0 / 256.0;  // Hz
// 0 Hz of the decoder's baseband lies this far above the dial.
inline constexpr double wspr_centre_hz = 1'500.0;

// One beacon read in a turn.
struct WsprSpot {
    std::string call;
    std::string grid;        // 4 characters
    double tone = 0.0;       // Hz above the dial: the centre of the four tones
    double start = 0.0;      // s after second 1 of the turn's even minute, negative when earlier
    std::int32_t power = 0;  // dBm as sent
    std::int32_t snr = 0;    // dB in 2,500 Hz

    bool operator==(const WsprSpot&) const = default;
};

// Quarter-symbol power spectra: frame f covers samples 64 f to 64 f + 255, zero-padded to 512
// points; bin b stands for (b - 256) x 375 / 512 Hz, so bin 256 is 0 Hz and two bins one tone.
struct WsprSpectrogram {
    static constexpr std::size_t bins = 512;
    std::size_t frames = 0;
    std::vector<float> power;  // frame x 512 + bin

    float at(std::size_t frame, std::size_t bin) const { return power[frame * bins + bin]; }
};

struct WsprCandidate {
    float score = 0.0f;  // the four-tone sum of the average spectrum at the bin
    unsigned bin = 0;    // of the lowest tone
};

struct WsprSyncPoint {
    unsigned bin = 0;
    float score = 0.0f;
    unsigned offset = 0;  // frames from the start of the turn
};

using WsprMessageBits = std::array<std::uint8_t, wspr_message_bits>;  // each 0 or 1
using WsprSymbols = std::array<std::uint8_t, wspr_symbols>;           // tones 0 to 3
using WsprSoftSymbols = std::array<float, wspr_symbols>;              // positive: code bit 1

// The published synchronisation vector, one bit (0 or 1) per symbol; made at build time from
// data/wspr/sync.txt (cmake/wspr_tables.cmake).
extern const std::array<std::uint8_t, wspr_symbols> wspr_sync;

// The two code bits of the encoder register after a bit went in (the published polynomials).
inline unsigned wspr_code_bit(std::uint32_t state, std::uint32_t polynomial) {
    return static_cast<unsigned>(std::popcount(state & polynomial)) & 1u;
}
inline constexpr std::uint32_t wspr_polynomial_1 = 0xF2D05351u;
inline constexpr std::uint32_t wspr_polynomial_2 = 0xE4613C47u;

// Nothing for fewer than 41,984 samples; otherwise (n - 256) / 64 + 1 frames.
WsprSpectrogram wspr_spectrogram(std::span<const std::complex<float>> samples);
// The mean of every bin over the frames (512 values).
std::vector<float> wspr_average_spectrum(const WsprSpectrogram& spectrogram);
// The 30th percentile of the averages of bins 106 to 405, at least 1e-12.
float wspr_noise_floor(std::span<const float> average);
// Local maxima of the four-tone sum above 4.48 times the noise, best first, at most 40.
std::vector<WsprCandidate> wspr_candidate_bins(std::span<const float> average, float noise);
// Every bin next to the candidate's and every time offset, in search order (not sorted).
std::vector<WsprSyncPoint> wspr_sync_points(const WsprSpectrogram& spectrogram, unsigned bin);
// The scaled soft symbols of a point in symbol order, or nothing when they cannot be scaled
// (a point of silence, whose spread is zero).
std::optional<WsprSoftSymbols> wspr_soft_symbols(const WsprSpectrogram& spectrogram, const WsprSyncPoint& point);

// The sequential decoder on 162 deinterleaved soft symbols: the 50 message bits, or nothing
// after 1,620,000 steps. `steps`, when given, receives the steps taken.
std::optional<WsprMessageBits> wspr_fano_decode(const WsprSoftSymbols& soft, std::uint32_t* steps = nullptr);

// The SNR in 2,500 Hz of a beacon whose re-encoded tones summed to `signal` over the 162
// symbols: -62 dB at the lowest (and for a signal at or below the noise).
std::int32_t wspr_snr_db(float signal, float noise);
// One candidate's best points in turn: the first that decodes to a standard message gives the
// spot, unless an earlier spot has its call, which drops the candidate.
std::optional<WsprSpot> wspr_read_candidate(const WsprSpectrogram& spectrogram, float noise,
                                            std::span<const WsprSyncPoint> points, std::span<const WsprSpot> earlier);

// Every beacon read in a turn of samples at 375 a second (sample 0 at the even minute, 0 Hz
// 1,500 Hz above the dial), strongest candidate first, each call once, at most 40. Never fails.
std::vector<WsprSpot> wspr_decode(std::span<const std::complex<float>> samples);

// Asked between candidates, without waiting: true ends the decoding at once.
using WsprStopTest = std::function<bool()>;
// The same, but nothing at all once `stopped` says so.
std::optional<std::vector<WsprSpot>> wspr_decode(std::span<const std::complex<float>> samples,
                                                 const WsprStopTest& stopped);

}  // namespace bw
