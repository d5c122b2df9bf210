#pragma once
// WSPR: two-minute turns of weak beacons sending a call sign, a grid square and a power. 4-tone
// FSK at 375/256 Hz spacing with 256-sample symbols at 375 samples a second, 162 symbols each
// carrying one bit of the synchronisation vector and one bit of a rate-1/2, constraint-length-32
// convolutional code over the 50 message bits, interleaved.
//
// The decoder, the message layer and the receive chain are pure, portable pieces; the listener,
// the beacon list and the log follow in their own sections.
#include <array>
#include <bit>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "src/base/place.h"
#include "src/dsp/fir.h"
#include "src/dsp/mixer.h"
#include "src/ham/ft8watch.h"

namespace bw {

// ---- The decoder ----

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

// The interleaving order: perm[i] is the symbol position of code bit i.
const std::array<std::uint8_t, wspr_symbols>& wspr_interleave_order();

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

// ---- Message unpacking, re-encoding and texts ----

struct WsprMessage {
    std::string call;
    std::string grid;
    std::int32_t power = 0;  // dBm

    bool operator==(const WsprMessage&) const = default;
};

// A standard (type 1) message from its bits (0 or 1, message order), or nothing for anything
// else; the decoder always passes 50 bits, fewer are refused.
std::optional<WsprMessage> wspr_unpack(std::span<const std::uint8_t> bits);
// One character per code: 0-9 the digits, 10-35 the letters, anything else a blank.
std::string wspr_char(std::span<const std::uint8_t> codes);
// The 162 channel symbols of 50 message bits: 2 x code bit + synchronisation bit.
WsprSymbols wspr_encode_symbols(std::span<const std::uint8_t> bits);

// "1 milliwatt", "200 milliwatts", "1 watt", "1,000 watts".
std::string wspr_power_text(std::int32_t dbm);
// "K1ABC, grid FN42, 5 watts, 1,024 miles northeast, signal minus 21"; the distance part only
// with the user's place and a grid square it can place.
std::string wspr_spot_text(const WsprSpot& spot, const std::optional<HomeLocation>& home);

// ---- The receive chain and the band plan ----

inline constexpr std::uint32_t wspr_stick_rate = 1'152'000;
// The baseband's 0 Hz above the stick's centre: the dial's 250 kHz plus 1,500 Hz.
inline constexpr double wspr_mix_hz = 251'500.0;

// 8-bit I/Q at 1,152,000 pairs a second, the dial 250 kHz above the centre, to complex samples
// at 375 a second whose 0 Hz is dial + 1,500 Hz: mixed down, then low-passed and decimated by
// 16 (20 kHz), 16 (1,200 Hz) and 12 (150 Hz). One per opened stick.
class WsprReceiver {
public:
    WsprReceiver();

    // Appends the block's samples to `out` (an odd last byte is ignored): about 10.7 for
    // 65,536 bytes, as the decimators' phase allows.
    void process(std::span<const std::uint8_t> iq, std::vector<std::complex<float>>& out);

private:
    Mixer mixer_;
    FirFilter first_i_, first_q_, second_i_, second_q_, third_i_, third_q_;
    std::vector<float> mixed_i_, mixed_q_, a_i_, a_q_, b_i_, b_q_, c_i_, c_q_;
};

// The ten WSPR dial frequencies, 160 meters first.
std::span<const BandPlanEntry> wspr_band_plan();
// "20 meters, 14.0956 MHz"; "WSPR, 14.095 MHz" for a dial not in the plan.
std::string wspr_band_text(std::uint32_t dial_hz);

// ---- The listener ----

using WsprEvent = ListenerEvent<WsprSpot>;
using WsprEventLink = JobEventLink<WsprEvent>;

inline constexpr double wspr_turn_seconds = 120.0;
// A turn whose first sample comes later than this after its even minute (0.496 s) is skipped.
inline constexpr std::size_t wspr_latest_start = 186;

// The baseband of one open stick cut into the turns of the wall clock: sample j of a turn's
// buffer stands for the moment 120 k + j / 375 seconds since 1970.
class WsprTurns {
public:
    // The samples of one block whose read ended at `stamp` (seconds since 1970). Gives the turn's
    // first 42,750 samples when this block completed them; the rest of that turn is dropped.
    std::optional<std::vector<std::complex<float>>> add(double stamp, std::span<const std::complex<float>> samples);

    std::uint64_t turn() const { return turn_; }
    bool collecting() const { return collecting_; }
    bool decoded() const { return decoded_; }
    std::size_t buffered() const { return buffer_.size(); }

private:
    std::vector<std::complex<float>> buffer_;
    std::uint64_t turn_ = 0;
    bool known_ = false, collecting_ = false, decoded_ = false;
};

// Puts the event on the channel (dropped without a word when the window is gone), then signals
// the window's notice.
void send_wspr_event(const WsprEventLink& link, WsprEvent event);

// The WSPR job's thread: Started with the dial once it has a stick, Results for every collected
// turn (empty ones too), NoRadio, Say and Unplugged as its stick record tells. A stop message,
// or the window dropping its sender, ends it: at once while it waits between tries for a stick
// or decodes, within 200 ms while it listens; a turn whose decode a stop cut short sends nothing.
void wspr_listener(std::uint32_t dial_hz, Receiver<StopRequest> stop, WsprEventLink link);

// ---- The beacon list, the daily log and the details ----

inline constexpr std::size_t wspr_most_rows = 500;
inline constexpr const char* wspr_folder_name = "WSPR";
inline constexpr const char* wspr_no_beacons_text = "No beacons yet. A turn takes 2 minutes.";

struct WsprRow {
    std::string heard_at;  // "3:05 PM"
    WsprSpot spot;
    std::string text;  // wspr_spot_text when it was heard
    bool operator==(const WsprRow&) const = default;
};

// What the WSPR window keeps of the listener's turns.
struct WsprBeacons {
    std::vector<WsprRow> rows;  // newest first, at most 500
    std::string status_text;
    bool turn_reported = false;  // since listening (re)started
    std::size_t turn_count = 0;  // beacons in the last reported turn
    std::optional<double> farthest_miles;
    std::string farthest_text;  // "K1ABC at 1,024 miles"
};

// "3:05 PM, K1ABC, grid FN42, 5 watts, signal minus 21".
std::string wspr_row_line(const WsprRow& row);
std::vector<std::string> wspr_row_lines(const std::vector<WsprRow>& rows);
// "3:05 PM: K1ABC, grid FN42, 5 watts, signal minus 21 (1501 Hz above the dial)".
std::string wspr_log_entry(const WsprRow& row);

// A reported turn's day file, its entries, and the beacons to speak.
struct WsprTurnNews {
    std::string date;  // "2026-12-19": the day file's name
    std::vector<std::string> log;
    std::optional<std::string> spoken;  // the spot texts in the decoder's order, joined by ". "
};

// Adds a turn's spots to the rows, each on top of the one before (at most 500 kept), with the
// farthest station; `now` is the time and date text of the report.
WsprTurnNews add_wspr_turn(WsprBeacons& beacons, const std::vector<WsprSpot>& spots,
                           const std::optional<HomeLocation>& home, bool speak,
                           const std::pair<std::string, std::string>& now);
// Appends the turn's entries to its day file in `folder`; a failure loses the entry only.
void write_wspr_log(const std::filesystem::path& folder, const WsprTurnNews& news);

// The status field: "listening on 20 meters, 14.0956 MHz, 3 beacons in the last turn, farthest
// K1ABC at 1,024 miles".
std::string wspr_turn_summary_text(const WsprBeacons& beacons);
// The lines of the details box for one row.
std::vector<std::string> wspr_details_lines(const WsprRow& row, bool home_set);
// The number of different call signs among the rows, empty ones not counted.
std::size_t wspr_station_count(const std::vector<WsprRow>& rows);
// The band name of the plan's row, or "{} MHz" for a dial not in it.
std::string wspr_tray_band_text(std::uint32_t dial_hz);

}  // namespace bw
