#pragma once
// One decoded ACARS block as the ACARS job hands it to its window, the plane logs and the
// planes-and-ACARS session. It carries no time: the window stamps when it took the message.
#include <cstdint>
#include <string>

namespace bw {

struct AcarsMessage {
    std::uint32_t frequency = 0;  // the channel, Hz
    char mode = 0;
    std::string tail;  // the address's printable characters, leading dots dropped, trimmed
    char ack = 0;      // the technical acknowledgement; NAK stored as '!'
    std::string label;
    char block_id = 0;
    std::string message_number;  // blocks from the plane only
    std::string flight;          // blocks from the plane only, trimmed
    std::string text;            // printable characters and line feeds, not trimmed
    bool from_plane = false;     // the block id is a digit
    bool more_parts = false;     // the block ended with ETB: more blocks of the message follow

    bool operator==(const AcarsMessage&) const = default;
};

}  // namespace bw
