#pragma once
// An APRS transmitter for the tests: AX.25 UI frames built from their fields (addresses with
// SSIDs and repeated bits, control, protocol identifier, FCS), HDLC with bit stuffing and flags,
// NRZI, and phase-continuous Bell 202 AFSK (1,200 Hz mark, 2,200 Hz space, 1,200 baud) at 48,000
// samples a second, the two tones at chosen levels, with white noise at a chosen SNR in 3 kHz.
#include <cstdint>
#include <string>
#include <vector>

namespace bw::testkit {

struct Ax25Address {
    std::string call;       // up to six characters
    unsigned ssid = 0;      // 0-15
    bool repeated = false;  // bit 7 of the seventh byte (a digipeater that has repeated it)
};

struct Ax25Fields {
    Ax25Address destination{"APRS", 0, false};
    Ax25Address source{"N0CALL", 0, false};
    std::vector<Ax25Address> path;
    std::uint8_t control = 0x03;
    std::uint8_t protocol = 0xF0;
    std::string information;
};

// Seven address bytes: the call sign padded with spaces, each character shifted left by one, then
// the SSID byte (0x60 | ssid << 1, bit 7 for repeated, bit 0 on the last address).
std::vector<std::uint8_t> ax25_address(const Ax25Address& address, bool last);
// The frame without its FCS.
std::vector<std::uint8_t> ax25_frame(const Ax25Fields& fields);
// The frame's two FCS bytes appended, low byte first.
std::vector<std::uint8_t> with_ax25_fcs(std::vector<std::uint8_t> frame);

// The bits on the line before NRZI: `flags` opening flags, the bytes least significant bit first
// with a zero stuffed after every five ones, then `flags` closing flags.
std::vector<std::uint8_t> hdlc_bits(const std::vector<std::uint8_t>& bytes, unsigned flags = 20);
// Raw bits (no stuffing) appended as they stand: for frames the stuffing rules would not allow.
void append_flag(std::vector<std::uint8_t>& bits);

struct AfskOptions {
    float mark_level = 0.5f;
    float space_level = 0.5f;
};

// NRZI (a 0 changes the tone, a 1 keeps it) and AFSK of the bits, phase-continuous across tone
// changes, starting on the mark tone.
std::vector<float> afsk_sound(const std::vector<std::uint8_t>& bits, const AfskOptions& options = {});

// The sound of one whole packet of these fields: flags, frame with its FCS, flags.
std::vector<float> aprs_packet_sound(const Ax25Fields& fields, const AfskOptions& options = {});

// Adds white noise so that a tone of `level` stands `snr_db` above the noise in 3 kHz.
void add_aprs_noise(std::vector<float>& sound, float level, double snr_db, std::uint64_t seed);

}  // namespace bw::testkit
