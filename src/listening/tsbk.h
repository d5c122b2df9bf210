#pragma once
// P25 trunking control: the trunking signalling blocks of a control channel's TSDU frames
// (interleaved, rate 1/2 trellis coded, CRC-16 checked), the system's channel identifier table,
// and channel grants turned into voice-channel frequencies, each talkgroup's call reported once
// while its grants keep coming within 3 s of each other.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace bw {

// One trunking signalling block as received (octets 10 and 11, its CRC, already checked).
struct Tsbk {
    bool last_block = false;  // the last block of its frame
    std::uint8_t opcode = 0;
    std::uint8_t mfid = 0;  // the manufacturer, 0 for the standard's own blocks
    std::array<std::uint8_t, 10> octets{};
};

struct GroupVoiceGrant {
    std::uint8_t service_options = 0;
    std::uint16_t channel = 0;
    std::uint16_t talkgroup = 0;
    std::uint32_t source = 0;  // 24 bits
};

struct GrantUpdate {
    std::uint16_t channel_a = 0;
    std::uint16_t talkgroup_a = 0;
    std::uint16_t channel_b = 0;
    std::uint16_t talkgroup_b = 0;
};

// From either identifier update, VHF/UHF or the other bands.
struct ChannelIdentifier {
    std::uint8_t identifier = 0;
    std::uint32_t spacing = 0;  // Hz
    std::int64_t offset = 0;    // Hz, the radios' transmit offset
    std::int64_t base = 0;      // Hz
};

struct RfssStatus {
    std::uint8_t rfss = 0;
    std::uint8_t site = 0;
    std::uint16_t system = 0;
    std::uint16_t channel = 0;
};

struct NetworkStatus {
    std::uint32_t wacn = 0;  // 20 bits
    std::uint16_t system = 0;
};

struct OtherTsbk {
    std::uint8_t opcode = 0;
};

using TsbkMessage = std::variant<GroupVoiceGrant, GrantUpdate, ChannelIdentifier, RfssStatus, NetworkStatus, OtherTsbk>;

// One channel grant.
struct Grant {
    std::uint64_t frequency_known = 0;  // 1 when the frequency is known
    std::int64_t frequency = 0;         // Hz when known, else the raw 16-bit channel number
    std::uint32_t kind = 0;             // 1 a group voice grant, 0 a grant update
    std::uint32_t source = 0;           // the calling radio (kind 1 only)
    std::uint16_t talkgroup = 0;
    std::uint8_t encrypted = 0;  // the grant's protected option (kind 1 only)

    bool operator==(const Grant&) const = default;
};

// Bits of one coded block on the air and octets of it decoded.
inline constexpr std::size_t tsbk_coded_bits = 196;
inline constexpr std::size_t tsbk_octets = 12;

// The trunking blocks of a TSDU frame's body dibits (at most 3), appended to `out`: blocks are
// taken until one fails its CRC or one is marked the last.
void decode_tsdu(std::span<const std::uint8_t> body, std::vector<Tsbk>& out);

// De-interleaves and trellis-decodes one block: 196 bits (0 or 1) to 12 octets.
std::array<std::uint8_t, tsbk_octets> handle_tsbk(std::span<const std::uint8_t, tsbk_coded_bits> bits);

// Whether octets 10 and 11 hold the inverted CRC-16 of octets 0 to 9.
bool tsbk_crc_ok(std::span<const std::uint8_t, tsbk_octets> octets);

TsbkMessage decode_tsbk(const Tsbk& tsbk);

// A grant's frequency counts as known only where the radio can tune (0.1 to 1750 MHz).
inline constexpr std::int64_t lowest_grant_frequency = 100'000;
inline constexpr std::int64_t highest_grant_frequency = 1'750'000'000;

// Seconds a talkgroup's grants stay one call: a grant within them of the last is a repeat.
inline constexpr double grant_memory = 3.0;

class P25Control {
public:
    struct Identifier {
        bool valid = false;
        std::int64_t base = 0;
        std::int64_t offset = 0;
        std::uint32_t spacing = 0;
        std::uint8_t identifier = 0;
    };

    // One block's worth: `seconds` of samples and the block's trunking blocks in order. The grants
    // of talkgroups not granted within the last 3 s are appended to `new_grants` in order.
    void update(double seconds, std::span<const Tsbk> tsbks, std::vector<Grant>& new_grants);

    // Every grant of the last update, repeats included.
    const std::vector<Grant>& grants_this_update() const { return grants_this_update_; }
    const std::array<Identifier, 16>& identifiers() const { return identifiers_; }
    double clock() const { return clock_; }

private:
    void add_grant(std::uint16_t channel, Grant grant, std::vector<Grant>& new_grants);

    struct Recent {
        std::uint16_t talkgroup;
        double time;
    };
    std::array<Identifier, 16> identifiers_{};
    std::vector<Grant> grants_this_update_;
    std::vector<Recent> recent_;
    double clock_ = 0.0;
};

}  // namespace bw
