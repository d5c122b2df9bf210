#pragma once
// The balloon job's side of the stick: opening and setting up the job's stick, short captures and
// the search of 400 to 406 MHz for radiosonde signals, the receive chain that turns a followed
// radiosonde's I/Q into FM discriminator values for the RS41 demodulator, and the listener thread
// that searches, follows the strongest signals one after another and sends their frames to the
// Weather balloons window.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "src/dsp/discriminator.h"
#include "src/dsp/fir.h"
#include "src/dsp/mixer.h"
#include "src/sensors/sonde/frame.h"
#include "src/sticks/job_link.h"
#include "src/sticks/job_runner.h"
#include "src/sticks/sticks/listener.h"

namespace bw {

inline constexpr std::uint32_t sonde_stick_rate = 1'152'000;
// The stick is tuned this far below the followed signal.
inline constexpr std::uint32_t sonde_offset_hz = 250'000;
inline constexpr std::uint32_t sonde_sound_rate = 48'000;
// 49.6 dB in tenths.
inline constexpr std::int32_t sonde_gain_tenths = 496;
inline constexpr std::size_t sonde_block_bytes = 65'536;
inline constexpr float sonde_capture_seconds = 0.4f;
inline constexpr std::size_t sonde_spectrum_bins = 2048;
inline constexpr std::uint32_t sonde_band_low_hz = 400'000'000, sonde_band_high_hz = 406'000'000;

// ---- Search ----

struct BalloonPeak {
    std::uint32_t frequency = 0;  // Hz, a whole multiple of 1,000
    float strength = 0.0f;        // the peak's power over the noise level, at least 20
    bool operator==(const BalloonPeak&) const = default;
};

// The seven centres a search pass steps through, 900 kHz apart from 400.45 MHz.
std::vector<std::uint32_t> balloon_search_centres();

// The peaks of a power spectrum (bin 0 the lowest frequency, the centre at bin n/2) between 30 and
// 450 kHz from the centre on either side and inside 400 to 406 MHz, at least 20 times the median
// bin, peaks closer than 10 kHz merged into the stronger; strongest first.
std::vector<BalloonPeak> sondewatch_search(std::span<const float> spectrum, std::uint32_t centre_hz,
                                           std::uint32_t rate);

// The job's stick set-up: the gain step nearest 49.6 dB by hand, the bias tee off, 1,152,000
// pairs a second; each capture and each followed signal tunes it and resets its buffer.
StickSetup sondewatch_setup();

// Tunes to the frequency, throws away one block, then reads whole blocks until the duration's
// bytes are in; none when the stick failed.
std::optional<std::vector<std::uint8_t>> sondewatch_capture(RtlSdr& stick, std::uint32_t frequency_hz, float seconds);

// 8-bit I/Q at 1,152,000 pairs a second with the signal 250 kHz above the centre: mixed down by
// -125/576 of a turn a pair, low-passed to 40 kHz and cut to 288,000 a second, low-passed to
// 9 kHz and cut to 48,000 a second, then the phase step between neighbouring values in radians
// (positive above the followed frequency).
class SondeReceiver {
public:
    SondeReceiver();

    // Appends this block's discriminator values to `out`; an odd last byte is ignored.
    void process(std::span<const std::uint8_t> iq, std::vector<float>& out);

private:
    Mixer mixer_;
    ComplexFir first_, second_;
    FmDiscriminator discriminator_;
    std::vector<float> mixed_i_, mixed_q_, first_i_out_, first_q_out_, second_i_out_, second_q_out_;
};

// ---- The listener ----

// What the listener tells the Weather balloons window.
struct BalloonSearching {};
struct BalloonListening {
    std::uint32_t frequency = 0;
};
struct BalloonFrame {
    Rs41Frame frame;
    std::uint32_t frequency = 0;  // the followed signal's
};
using BalloonEvent = std::variant<BalloonSearching, listener::NoRadio, BalloonListening, BalloonFrame, listener::Say,
                                  listener::Unplugged>;
using BalloonEventLink = JobEventLink<BalloonEvent>;
// The stop channel's sender and the thread, as the window keeps them.
using BalloonListener = JobListener<BalloonEvent>;

// The job's thread: on each stick the job runner opens, it drives the stick itself. Searching:
// seven captures of 0.4 s. Following: the three strongest peaks of the pass in turn, each until
// 12 s pass without a frame or 30 s after its last frame. Then a pause of 5 s and the next pass.
// A stop ends it from anywhere, within the capture under way; a failed read, a changed choice or
// a due move hands the stick back to the runner. Catches everything at its top.
void balloon_thread(Receiver<StopRequest> stop, BalloonEventLink link);

// Starts the listener thread for the window's notice.
void start_balloons(BalloonListener& listener, WakeSender notice);

}  // namespace bw
