#pragma once
// A WSPR transmitter for tests, built from the published format: the standard (type 1) message
// packer, the channel symbols of `wspr_encode_symbols`, and continuous-phase 4-FSK at 375/256 Hz
// spacing, 256 samples a symbol, as complex baseband at 375 samples a second whose 0 Hz is the
// dial + 1,500 Hz, sent from second 1 of the turn; several beacons summed with white noise at a
// chosen SNR in 2,500 Hz. The same beacons go on the air through the HF emitter in every even
// minute of the wall clock.
#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/ham/wspr/decode.h"
#include "src/ham/wspr/message.h"
#include "testkit/hf_signals.h"

namespace bw::testkit {

// ---- Packing ------------------------------------------------------------------------------

// The call number N of a standard call: 3 to 6 characters, a digit in the third place (or in the
// second, the call then taking a leading blank), letters after the digit. Nothing otherwise.
std::optional<std::uint32_t> wspr_pack_call(std::string_view call);
// The 28-bit N and 22-bit M fields, most significant first.
WsprMessageBits wspr_bits(std::uint32_t n, std::uint32_t m);
// A standard message: the call, a 4-character grid "AA00" to "RR99" and a power 0-60 dBm ending
// in 0, 3 or 7. Nothing for anything else.
std::optional<WsprMessageBits> wspr_pack(std::string_view call, std::string_view grid, std::int32_t power);
// "K1ABC FN42 37" as typed.
std::optional<WsprMessageBits> wspr_pack_message(std::string_view text);
// The 50 bits as '0' and '1'.
std::string wspr_bits_text(const WsprMessageBits& bits);

// ---- Baseband -----------------------------------------------------------------------------

// The centre of the four tones (as the decoder reports it) when the lowest tone lies on
// spectrogram bin `bin`: (bin - 256) x 0.732421875 + 1,502.197265625 Hz above the dial.
double wspr_tone_on_bin(double bin);
// The start the decoder reports for a beacon starting at frame `offset`: offset x 64 / 375 - 1 s.
double wspr_start_on_frame(unsigned offset);

struct WsprTransmission {
    WsprMessageBits bits{};
    double tone_hz = 1'500.0;  // the centre of the four tones above the dial
    double start_s = 0.0;      // from second 1 of the turn; may be < 0
    double snr_db = 0.0;       // in 2,500 Hz against the turn's noise level
    // Sent in place of the message's own symbols when set (a beacon that never decodes).
    std::optional<WsprSymbols> symbols;
};

// Symbols with the synchronisation vector in their low bits and random code bits, which no
// message gives: they are found as a beacon and never decode.
WsprSymbols wspr_garbled_symbols(std::uint32_t seed);

struct WsprTurnOptions {
    float noise_rms = 0.05f;  // of the complex noise, both components together
    bool noise = true;        // false: the beacons alone, still at the amplitudes of their SNRs
    std::uint32_t seed = 1;
    std::size_t samples = wspr_turn_samples;
};

// The amplitude of a beacon at `snr_db` in 2,500 Hz against complex white noise of `noise_rms`
// at 375 samples a second.
double wspr_amplitude(double snr_db, float noise_rms);

// The sum of the beacons, each continuous-phase, plus white Gaussian noise.
std::vector<std::complex<float>> wspr_turn(std::span<const WsprTransmission> transmissions,
                                           const WsprTurnOptions& options = {});

// ---- On the air ---------------------------------------------------------------------------

// A beacon for an HfEmitter of period 120 s on the WSPR dial: its 162 tones, tone 0 at
// `tone_hz` - 2.197265625 Hz above the dial, 256/375 s each, from second 1 + `start_s`.
HfTransmission wspr_hf_transmission(const WsprMessageBits& bits, double tone_hz, double start_s, float amplitude);

}  // namespace bw::testkit
