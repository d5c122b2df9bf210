#pragma once
// An FT8 transmitter for tests, built from the published format and its tables: message
// packing (standard messages, free text, one non-standard call), the CRC-14, the LDPC parity from
// the generator, the Gray map and Costas arrays, and continuous-phase 8-FSK at 6.25 Hz spacing,
// 2,048 samples a symbol at 12,800 samples a second, at any tone and time offset, several
// signals summed with white noise at a chosen SNR in 2,500 Hz.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/ham/ft8/decode.h"

namespace bw::testkit {

// ---- Bits ---------------------------------------------------------------------------------

// Writes `value` into payload bits first .. first + width - 1, most significant first.
void ft8_put_bits(Ft8Payload& payload, unsigned first, unsigned width, unsigned __int128 value);
// A payload from 77 characters '0' and '1' (anything else reads as 0).
Ft8Payload ft8_payload_from_bits(std::string_view bits);
// The 77 payload bits as '0' and '1'.
std::string ft8_bits_text(const Ft8Payload& payload);

// ---- Packing ------------------------------------------------------------------------------

// A 28-bit call field without its suffix: "DE", "QRZ", "CQ", "CQ 000" to "CQ 999", "CQ" with 1
// to 4 letters, or a standard call (1-2 character prefix, a digit, up to 3 letters; "3DA0..."
// and "3X..." in their short forms). Nothing for anything else.
std::optional<std::uint32_t> ft8_pack_call(std::string_view call);

// A standard message: first and second calls (either may end "/R", which makes i3 = 1, or "/P",
// i3 = 2), and a third field "", grid, "R " grid, "RRR", "RR73", "73" or a report from -30 to
// +99 with an optional leading "R" ("-05", "R+12").
std::optional<Ft8Payload> ft8_pack_standard(std::string_view first, std::string_view second, std::string_view third);

// Up to 13 characters of " 0-9A-Z+-./?".
std::optional<Ft8Payload> ft8_pack_free_text(std::string_view text);

// One non-standard call of up to 11 characters of " 0-9A-Z/" and a 12-bit hash of the other;
// flip puts the non-standard call first; nrpt 0-3 is nothing, RRR, RR73 or 73; cq calls CQ.
std::optional<Ft8Payload> ft8_pack_nonstandard(std::string_view call, std::uint16_t hash, bool flip, unsigned nrpt,
                                               bool cq);

// A message as typed: "CQ K1ABC FN42", "CQ DX K1ABC FN42", "W9XYZ K1ABC R-05", "K1ABC W9XYZ R FN42",
// "W9XYZ/R K1ABC RR73"; anything that is not two standard calls and a field becomes free text.
std::optional<Ft8Payload> ft8_pack_message(std::string_view text);

// ---- Coding -------------------------------------------------------------------------------

// The CRC-14 of the 77 payload bits followed by 5 zero bits, worked out bit by bit.
std::uint16_t ft8_crc14(const Ft8Payload& payload);
// 77 payload bits, the 14-bit CRC, then the 83 parity bits of the generator, one bit a byte.
std::array<std::uint8_t, 174> ft8_codeword(const Ft8Payload& payload);
// The 79 tones: Costas, 29 data symbols, Costas, 29 data symbols, Costas.
std::array<std::uint8_t, 79> ft8_symbols(const Ft8Payload& payload);

// ---- Sound --------------------------------------------------------------------------------

struct Ft8Transmission {
    Ft8Payload payload{};
    double tone_hz = 1'000.0;  // the lowest tone, above the dial
    double start_s = 0.5;      // first sample of the first symbol from the buffer's start; may be < 0
    double snr_db = 0.0;       // in 2,500 Hz against the slot's noise level
};

struct Ft8SlotOptions {
    float noise_rms = 0.05f;  // the noise level the SNRs refer to
    bool noise = true;        // false: the signals alone, still at the amplitudes of their SNRs
    std::uint64_t seed = 1;
    std::size_t samples = ft8_slot_samples;
};

// The peak amplitude of a tone at `snr_db` in 2,500 Hz against white noise of `noise_rms` at
// 12,800 samples a second.
double ft8_amplitude(double snr_db, float noise_rms);

// The sum of the transmissions, each continuous-phase, plus white Gaussian noise.
std::vector<float> ft8_slot(std::span<const Ft8Transmission> transmissions, const Ft8SlotOptions& options = {});

}  // namespace bw::testkit
