#pragma once
// An ACARS transmitter for the tests: blocks built from their fields (7-bit characters with odd
// parity, the block check computed bit by bit), sent as 2,400 bit/s MSK audio (phase-continuous
// 1,200 and 2,400 Hz tones, either tone convention) in double-sideband AM on any of the six
// channels, keyed only while a burst is sent.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testkit/scene.h"

namespace bw::testkit {

struct AcarsFields {
    char mode = '2';
    std::string address = ".N123AB";  // 7 characters
    char ack = 0x15;                  // NAK
    std::string label = "H1";         // 2 characters
    char block_id = '3';
    bool has_text = true;             // STX ... ETX/ETB, else ETX at once
    std::string message_number = "M01A";  // downlinks: 4 characters, then the flight
    std::string flight = "UA0123";        // 6 characters
    std::string text = "HELLO";
    bool more_parts = false;          // ETB instead of ETX
};

// 7 bits with odd parity at the top.
std::uint8_t acars_parity(std::uint8_t value);
// The block's bytes as sent after SYN SYN SOH: the fields with parity, the end character, the two
// block check bytes (low byte first), and the closing DEL.
std::vector<std::uint8_t> acars_block(const AcarsFields& fields);
// The same from raw 7-bit characters up to and including the end character.
std::vector<std::uint8_t> acars_block_from_characters(const std::vector<std::uint8_t>& characters);
// CRC-16 with the reflected 0x1021 polynomial, 0 at the start, one bit at a time.
std::uint16_t acars_check_bit_by_bit(const std::vector<std::uint8_t>& bytes);
// Everything a burst sends, least significant bit first: the pre-key of ones, "+*", SYN SYN SOH,
// then the block.
std::vector<bool> acars_burst_bits(const std::vector<std::uint8_t>& block);

struct AcarsBurst {
    std::uint32_t channel_hz = 0;
    double start_s = 0.0;
    std::vector<bool> bits;
    bool same_bit_high = true;  // the tone convention: 2,400 Hz when a bit repeats, else 1,200 Hz
};

// Double-sideband AM (modulation depth 0.8) of the MSK audio on each burst's channel, the
// carrier keyed only while its burst lasts.
class AcarsEmitter final : public Emitter {
public:
    AcarsEmitter(std::vector<AcarsBurst> bursts, float amplitude);
    void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) override;

private:
    struct Prepared {
        AcarsBurst burst;
        std::vector<double> phase_at_bit;  // the audio's phase at the start of each bit
        std::vector<double> tone_hz;
        double end_s;
    };
    std::vector<Prepared> bursts_;
    float amplitude_;
};

// The I/Q bytes a stick at 2,400,000 pairs a second centred on 130,787,500 Hz gives for the
// bursts, with white noise putting the carrier `snr_db` above the noise in 25 kHz.
std::vector<std::uint8_t> acars_iq(const std::vector<AcarsBurst>& bursts, double seconds, float amplitude,
                                   std::optional<double> snr_db);

}  // namespace bw::testkit
