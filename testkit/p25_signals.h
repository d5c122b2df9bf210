#pragma once
// A P25 Phase 1 transmitter built from the public air interface: frames of dibits (the frame
// sync 0x5575F5FF77FF, the network identifier with its BCH (63,16) parity and a parity bit, the
// body, a status symbol after every 35 data symbols counted from the frame's first sync symbol,
// frames padded to whole 36-symbol steps), trunking signalling blocks (10 octets, the CRC-16, the
// rate 1/2 trellis with a zero flush dibit, the interleave), and C4FM on the air: 4,800 symbols a
// second, dibits 01, 00, 10, 11 at +1,800, +600, -600, -1,800 Hz, shaped with the raised cosine
// (alpha 0.2) and its x/sin x filter, so that the mean frequency over one symbol, what a
// one-symbol phase difference measures, shows each symbol's level without interference from its
// neighbours.
//
//     auto air = testkit::tsdu_frame(0x293, {testkit::group_voice_grant_tsbk(1001, 4321, 0x1010)});
//     auto iq = testkit::p25_cu8(air, {.cnr_db = 20.0});
#include <array>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "testkit/scene.h"

namespace bw::testkit {

inline constexpr double p25_symbol_rate = 4'800.0;
// The rate and place of the main radio's recordings: the channel 250 kHz above the centre.
inline constexpr double p25_pair_rate = 1'152'000.0;
inline constexpr double p25_channel_offset = 250'000.0;

// ---- Frames -------------------------------------------------------------------------------------

// The 24 dibits of the frame sync.
std::array<std::uint8_t, 24> p25_sync_dibits();

// The BCH (63,16) generator from the roots alpha^1 … alpha^22 of GF(64) built on x^6 + x + 1, as
// the bits of its 48 coefficients, x^47 highest.
std::uint64_t bch_63_16_generator();

// The network identifier's 64 bits: NAC (12) and DUID (4), their 47 BCH parity bits, and a bit
// that makes the whole word's parity even. `wrong_parity` flips two of the BCH parity bits.
std::uint64_t p25_nid_word(std::uint16_t nac, std::uint8_t duid, bool wrong_parity = false);

// Body sizes in dibits of the frames as the standard lays them out.
inline constexpr std::size_t hdu_body_dibits = 329;  // 648 bits of header code word and 10 null bits
inline constexpr std::size_t ldu_body_dibits =
    784;  // nine voice code words, link control or encryption sync, low-speed data
inline constexpr std::size_t tdu_body_dibits = 14;     // 28 null bits
inline constexpr std::size_t tdulc_body_dibits = 154;  // 288 bits of link control and 20 null bits
inline constexpr std::size_t tsbk_body_dibits = 98;    // one coded block

struct P25FrameOptions {
    bool wrong_nid_parity = false;
    // A fading sync: this many of its symbols (spread over both levels) arrive with the wrong sign.
    int faded_sync_symbols = 0;
    std::uint8_t status = 3;  // the status symbols' dibit
    std::uint8_t pad = 0;     // the dibit that fills the last 36-symbol step
};

// The symbols of one frame as sent: sync, NID, body, with the status symbols and the padding.
std::vector<std::uint8_t> p25_frame(std::uint16_t nac, std::uint8_t duid, std::span<const std::uint8_t> body,
                                    const P25FrameOptions& options = {});
// The same without status symbols and padding: what a receiver's body holds, the sync and NID
// left out.
std::vector<std::uint8_t> p25_frame_data(std::span<const std::uint8_t> frame);

std::vector<std::uint8_t> hdu_frame(std::uint16_t nac, std::span<const std::uint8_t> body,
                                    const P25FrameOptions& options = {});
std::vector<std::uint8_t> ldu1_frame(std::uint16_t nac, std::span<const std::uint8_t> body,
                                     const P25FrameOptions& options = {});
std::vector<std::uint8_t> ldu2_frame(std::uint16_t nac, std::span<const std::uint8_t> body,
                                     const P25FrameOptions& options = {});
std::vector<std::uint8_t> tdu_frame(std::uint16_t nac, const P25FrameOptions& options = {});
std::vector<std::uint8_t> tdulc_frame(std::uint16_t nac, std::span<const std::uint8_t> body,
                                      const P25FrameOptions& options = {});

// Random dibits for a body.
std::vector<std::uint8_t> random_dibits(std::size_t count, std::uint32_t seed);

// ---- Trunking signalling blocks --------------------------------------------------------------

// 12 octets: octet 0 holds the last-block flag (bit 7) and the opcode, octet 1 the manufacturer,
// octets 10 and 11 the CRC.
using TsbkOctets = std::array<std::uint8_t, 12>;

// A block from its opcode, manufacturer and octets 2 to 9, with its CRC.
TsbkOctets tsbk_block(std::uint8_t opcode, std::uint8_t mfid, std::array<std::uint8_t, 8> args, bool last = false);
// Puts the inverted CRC-16 (polynomial 0x1021 from 0, over octets 0 to 9) into octets 10 and 11.
void set_tsbk_crc(TsbkOctets& block);
void set_last_block(TsbkOctets& block, bool last);

TsbkOctets group_voice_grant_tsbk(std::uint16_t talkgroup, std::uint32_t source, std::uint16_t channel,
                                  std::uint8_t service_options = 0);
TsbkOctets grant_update_tsbk(std::uint16_t channel_a, std::uint16_t talkgroup_a, std::uint16_t channel_b,
                             std::uint16_t talkgroup_b);
// Opcode 0x34: base in 5 Hz steps, spacing in 125 Hz steps, offset in spacings with its sign.
TsbkOctets identifier_update_vu_tsbk(std::uint8_t identifier, std::int64_t base_hz, std::uint32_t spacing_hz,
                                     std::int64_t offset_hz = 0, std::uint8_t mfid = 0);
// Opcode 0x3D: the offset in 250 kHz steps with its sign.
TsbkOctets identifier_update_tsbk(std::uint8_t identifier, std::int64_t base_hz, std::uint32_t spacing_hz,
                                  std::int64_t offset_hz = 0, std::uint8_t mfid = 0);
TsbkOctets rfss_status_tsbk(std::uint16_t system, std::uint8_t rfss, std::uint8_t site, std::uint16_t channel);
TsbkOctets network_status_tsbk(std::uint32_t wacn, std::uint16_t system);

// One block coded for the air: the trellis over its 48 dibits and a zero flush dibit, the code
// symbols interleaved, as 196 bits.
std::array<std::uint8_t, 196> tsbk_coded_bits(const TsbkOctets& block);
// The dibits of one or more coded blocks, in order.
std::vector<std::uint8_t> tsbk_dibits(std::span<const TsbkOctets> blocks);

// A TSDU of one to three blocks. With `mark_last` only the last block carries the last-block
// flag (their CRCs redone); otherwise the blocks go as given.
std::vector<std::uint8_t> tsdu_frame(std::uint16_t nac, std::vector<TsbkOctets> blocks, bool mark_last = true,
                                     const P25FrameOptions& options = {});

// ---- A control channel -------------------------------------------------------------------------

struct P25IdentifierSpec {
    std::uint8_t identifier = 1;
    std::int64_t base_hz = 851'006'250;
    std::uint32_t spacing_hz = 6'250;
    std::int64_t offset_hz = 0;
    bool vhf_uhf = false;  // opcode 0x34 instead of 0x3D

    bool operator==(const P25IdentifierSpec&) const = default;
};

struct P25GrantSpec {
    std::uint16_t talkgroup = 0;
    std::uint32_t source = 0;
    std::uint16_t channel = 0;  // identifier in the top 4 bits, channel number in the low 12
    bool encrypted = false;
    bool update = false;  // a grant update (both halves naming this talkgroup) instead of a voice grant

    bool operator==(const P25GrantSpec&) const = default;
};

struct P25ControlChannel {
    std::uint16_t nac = 0x293;
    std::vector<P25IdentifierSpec> identifiers;
    std::vector<P25GrantSpec> grants;

    bool operator==(const P25ControlChannel&) const = default;
};

// The blocks of one round of the channel: its identifier updates, its grants, then the RFSS and
// network status.
std::vector<TsbkOctets> control_channel_blocks(const P25ControlChannel& channel);
// One round as TSDUs of up to three blocks each.
std::vector<std::uint8_t> control_channel_symbols(const P25ControlChannel& channel);

// ---- On the air --------------------------------------------------------------------------------

// The level of a dibit: 01 +3, 00 +1, 10 -1, 11 -3 (600 Hz each).
int c4fm_level(std::uint8_t dibit);

struct P25EmitterOptions {
    double start = 0.0;     // seconds: the middle of the first symbol
    bool repeat = false;    // the symbols over and over without end
    bool inverted = false;  // every frequency negated
};

// C4FM of a list of symbols on an absolute frequency. Silent before and after the symbols (a
// few symbols of plain carrier around them) unless repeated.
class P25Emitter final : public Emitter {
public:
    P25Emitter(double hz, float amplitude, std::vector<std::uint8_t> symbols, P25EmitterOptions options = {});
    void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) override;
    bool heard(double centre_hz, double rate) const override;
    // When the last symbol's pulse has died away (never for a repeated list).
    double end_time() const;

private:
    // Cycles of modulation phase at t (seconds), and whether the transmitter is on.
    bool modulation_cycles(double t, double& cycles) const;

    double hz_;
    float amplitude_;
    std::vector<std::uint8_t> symbols_;
    std::vector<std::int64_t> prefix_;  // sums of the levels before each symbol
    P25EmitterOptions options_;
};

struct P25AirOptions {
    double cnr_db = 30.0;  // carrier to noise, the noise measured in 12.5 kHz
    // Full scale 1. The noise of the whole band is 19.6 dB above what falls in 12.5 kHz, so a
    // weak carrier keeps the noise of low ratios clear of the 8-bit clip, as a stick's gain would.
    float amplitude = 0.05f;
    double lead_in = 0.05;  // seconds of plain noise before the first symbol
    double tail = 0.25;     // after the last
    bool inverted = false;
    std::uint32_t seed = 1;  // of the noise
    bool noise = true;
};

// A recording as the main radio's stick makes it: 8-bit I/Q at 1,152,000 pairs a second, the
// channel 250 kHz above the centre, with fresh white noise.
std::vector<std::uint8_t> p25_cu8(std::span<const std::uint8_t> symbols, const P25AirOptions& options = {});
// The same written to a .cu8 file; false when it cannot be written.
bool write_p25_cu8(const std::filesystem::path& file, std::span<const std::uint8_t> symbols,
                   const P25AirOptions& options = {});
// `seconds` of noise alone at the level the options give for their carrier.
std::vector<std::uint8_t> p25_noise_cu8(double seconds, const P25AirOptions& options = {});

}  // namespace bw::testkit
