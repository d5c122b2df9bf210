#pragma once
// One decoded ACARS message, as the ACARS job hears it and as the plane logs, the plain words and
// the planes-and-ACARS session take it.
#include <cstdint>
#include <string>

namespace bw {

struct AcarsMessage {
    std::uint32_t frequency = 0;  // the channel, Hz
    char mode = 0;
    std::string tail;             // the address's printable characters, leading dots and spaces gone
    char ack = 0;                 // NAK is "!"
    std::string label;            // a DEL second character reads "d"
    char block_id = 0;
    std::string message_number;   // blocks from the plane only
    std::string flight;           // blocks from the plane only, trimmed
    std::string text;             // printable characters and line feeds
    bool from_plane = false;      // the block id is a digit
    bool more_parts = false;      // the block ended with ETB
    bool operator==(const AcarsMessage&) const = default;
};

}  // namespace bw
