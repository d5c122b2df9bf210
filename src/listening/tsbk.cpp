/*
 * Turns the body dibits of a control channel frame into checked signalling blocks, those blocks
 * into typed messages, and grant messages into calls on a frequency. decode_tsdu cuts the body
 * into coded blocks, has handle_tsbk undo the coding of each and keeps those that pass the CRC.
 * P25Control::update then reads the kept blocks in order through decode_tsbk: identifier updates
 * fill a table that add_grant consults for every later grant. That table, the recent talkgroups
 * and the clock last from one update to the next, so updates must come in the order of the signal.
 */
#include "src/listening/tsbk.h"

#include <algorithm>

#include "src/dsp/bits/crc.h"
#include "src/dsp/bits/trellis.h"

namespace bw {

namespace {

// The rate 1/2 trellis code of the P25 data blocks: from state s (the last input dibit) the input
// dibit d sends this four-bit code symbol, its first dibit in the high bits.
constexpr TrellisTable<4> half_rate_code = {{{2, 12, 1, 15}, {14, 0, 13, 3}, {9, 7, 10, 4}, {5, 11, 6, 8}}};

// The 49 code symbols lie on the air as symbols 0, 4 … 48, then 1, 5 … 45, then 2, 6 … 46, then
// 3, 7 … 47: symbol i starts at bit (i - i mod 4) + these.
constexpr std::array<std::size_t, 4> interleave_start = {0, 52, 100, 148};
constexpr std::size_t code_symbols = 49;  // 48 data dibits and the flush

constexpr std::size_t blocks_per_frame = 3;

constexpr std::uint8_t group_voice_grant = 0x00;
constexpr std::uint8_t grant_update = 0x02;
constexpr std::uint8_t identifier_update_vu = 0x34;
constexpr std::uint8_t identifier_update = 0x3D;
constexpr std::uint8_t rfss_status = 0x3A;
constexpr std::uint8_t network_status = 0x3B;

// CRC-16 with polynomial 0x1021 from 0, the field holding it inverted.
const Crc& tsbk_crc() {
    // Built on the first call and shared by all later ones.
    static const Crc crc({16, 0x1021, 0, false, 0xFFFF});
    return crc;
}

// The widest reads made below end at octet 9, the last of the array; there is no bounds check
// here.
std::uint32_t be16(const std::array<std::uint8_t, 10>& o, std::size_t at) {
    return static_cast<std::uint32_t>(o[at]) << 8 | o[at + 1];
}

std::uint32_t be24(const std::array<std::uint8_t, 10>& o, std::size_t at) {
    return be16(o, at) << 8 | o[at + 2];
}

std::uint32_t be32(const std::array<std::uint8_t, 10>& o, std::size_t at) {
    return be24(o, at) << 8 | o[at + 3];
}

}  // namespace

std::array<std::uint8_t, tsbk_octets> handle_tsbk(std::span<const std::uint8_t, tsbk_coded_bits> bits) {
    std::array<std::uint8_t, code_symbols> symbols{};
    for (std::size_t i = 0; i < code_symbols; ++i) {
        // Symbol 5, for example, starts at bit 5 - 1 + 52 = 56, right after symbol 1 at 52 to 55.
        const std::size_t start = i - i % 4 + interleave_start[i % 4];
        std::uint8_t v = 0;
        for (std::size_t b = 0; b < 4; ++b) v = static_cast<std::uint8_t>(v << 1 | (bits[start + b] & 1u));
        symbols[i] = v;
    }
    const auto dibits = trellis_decode(half_rate_code, std::span<const std::uint8_t, code_symbols>(symbols));
    std::array<std::uint8_t, tsbk_octets> octets{};
    // Four dibits make an octet, the first in the top bits. Only 48 dibits are read, so the flush
    // never reaches the octets.
    for (std::size_t k = 0; k < tsbk_octets; ++k) {
        octets[k] = static_cast<std::uint8_t>(dibits[4 * k] << 6 | dibits[4 * k + 1] << 4 | dibits[4 * k + 2] << 2 |
                                              dibits[4 * k + 3]);
    }
    return octets;
}

bool tsbk_crc_ok(std::span<const std::uint8_t, tsbk_octets> octets) {
    const std::uint64_t field = static_cast<std::uint64_t>(octets[10]) << 8 | octets[11];
    return tsbk_crc().bytes(octets.first<10>()) == field;
}

void decode_tsdu(std::span<const std::uint8_t> body, std::vector<Tsbk>& out) {
    std::array<std::uint8_t, tsbk_coded_bits> bits{};
    for (std::size_t block = 0; block < blocks_per_frame; ++block) {
        const std::size_t first_dibit = block * tsbk_coded_bits / 2;
        // Block k needs 98 * (k + 1) dibits in the body, so 98, 196 and 294; a block cut short is
        // not decoded at all.
        if (first_dibit + tsbk_coded_bits / 2 > body.size()) return;
        for (std::size_t k = 0; k < tsbk_coded_bits / 2; ++k) {
            const std::uint8_t d = body[first_dibit + k];
            // The high bit of a dibit comes first, the order in which handle_tsbk gathers its
            // symbols.
            bits[2 * k] = (d >> 1) & 1u;
            bits[2 * k + 1] = d & 1u;
        }
        const auto octets = handle_tsbk(bits);
        // A failed block also ends the frame: blocks after it are not tried, while those already
        // appended stay in `out`.
        if (!tsbk_crc_ok(octets)) return;
        Tsbk tsbk;
        tsbk.last_block = (octets[0] & 0x80) != 0;
        tsbk.opcode = octets[0] & 0x3F;
        tsbk.mfid = octets[1];
        std::copy_n(octets.begin(), tsbk.octets.size(), tsbk.octets.begin());
        out.push_back(tsbk);
        if (tsbk.last_block) return;
    }
}

TsbkMessage decode_tsbk(const Tsbk& tsbk) {
    const auto& o = tsbk.octets;
    switch (tsbk.opcode) {
        case group_voice_grant:
            // Grants of a nonzero mfid leave the switch and come out as OtherTsbk, so no call is
            // made from them.
            if (tsbk.mfid != 0) break;
            return GroupVoiceGrant{o[2], static_cast<std::uint16_t>(be16(o, 3)), static_cast<std::uint16_t>(be16(o, 5)),
                                   be24(o, 7)};
        case grant_update:
            if (tsbk.mfid != 0) break;
            return GrantUpdate{static_cast<std::uint16_t>(be16(o, 2)), static_cast<std::uint16_t>(be16(o, 4)),
                               static_cast<std::uint16_t>(be16(o, 6)), static_cast<std::uint16_t>(be16(o, 8))};
        case identifier_update_vu:
        case identifier_update: {
            ChannelIdentifier id;
            id.identifier = static_cast<std::uint8_t>(o[2] >> 4);
            // The spacing is ten bits in steps of 125 Hz: a raw 100 gives 12,500 Hz.
            id.spacing = (be16(o, 4) & 0x3FF) * 125;
            // The base counts 5 Hz steps and is widened first, as five times a 32-bit value can
            // overflow 32 bits.
            id.base = static_cast<std::int64_t>(be32(o, 6)) * 5;
            if (tsbk.opcode == identifier_update_vu) {
                // Here the offset is 13 bits counted in channel spacings, with its sign in the top
                // bit of octet 3; a set bit means positive.
                const std::int64_t size = ((be16(o, 3) >> 2) & 0x1FFF) * static_cast<std::int64_t>(id.spacing);
                id.offset = (o[3] & 0x80) ? size : -size;
            } else {
                // Here the offset is 8 bits in steps of 250 kHz, its sign in the bit just above
                // them: a raw 180 gives 45 MHz, negative when that bit is clear.
                const std::int64_t size = ((be16(o, 3) >> 2) & 0xFF) * std::int64_t{250'000};
                id.offset = (o[3] & 0x04) ? size : -size;
            }
            return id;
        }
        case rfss_status:
            return RfssStatus{o[5], o[6], static_cast<std::uint16_t>((o[3] & 0x0F) * 256 + o[4]),
                              static_cast<std::uint16_t>(be16(o, 7))};
        case network_status:
            // Octet 5 is shared: its high half ends the 20-bit WACN and its low half begins the
            // 12-bit system number.
            return NetworkStatus{be24(o, 3) >> 4, static_cast<std::uint16_t>((o[5] & 0x0F) * 256 + o[6])};
        default:
            break;
    }
    return OtherTsbk{tsbk.opcode};
}

void P25Control::update(double seconds, std::span<const Tsbk> tsbks, std::vector<Grant>& new_grants) {
    // The clock moves first, so every grant of this call is stamped with the time at the end of
    // its samples.
    clock_ += seconds;
    const double now = clock_;
    // Stale talkgroups go before any grant is read, which lets add_grant take mere presence in the
    // list as a repeat. An entry exactly 3 s old stays.
    std::erase_if(recent_, [now](const Recent& r) { return now - r.time > grant_memory; });
    grants_this_update_.clear();
    for (const Tsbk& tsbk : tsbks) {
        const TsbkMessage message = decode_tsbk(tsbk);
        if (const auto* id = std::get_if<ChannelIdentifier>(&message)) {
            // Takes effect for the grants after it in the same call; grants already added keep the
            // frequency they were given.
            identifiers_[id->identifier & 15] = {true, id->base, id->offset, id->spacing, id->identifier};
        } else if (const auto* g = std::get_if<GroupVoiceGrant>(&message)) {
            Grant grant;
            grant.kind = 1;
            grant.source = g->source;
            grant.talkgroup = g->talkgroup;
            grant.encrypted = (g->service_options >> 6) & 1u;
            add_grant(g->channel, grant, new_grants);
        } else if (const auto* u = std::get_if<GrantUpdate>(&message)) {
            // An update carries two grants, with no source or options, so those fields keep their
            // zeros. If both name one talkgroup, the second counts as a repeat.
            Grant a;
            a.talkgroup = u->talkgroup_a;
            add_grant(u->channel_a, a, new_grants);
            Grant b;
            b.talkgroup = u->talkgroup_b;
            add_grant(u->channel_b, b, new_grants);
        }
    }
}

void P25Control::add_grant(std::uint16_t channel, Grant grant, std::vector<Grant>& new_grants) {
    // The top four bits pick the table entry and the low twelve are the channel number. Channel
    // 0x1064 is number 100 of identifier 1; with 12,500 Hz spacing and a base of 851,006,250 Hz it
    // lies at 852,256,250 Hz.
    const Identifier& id = identifiers_[channel >> 12];
    grant.frequency_known = 0;
    grant.frequency = channel;
    if (id.valid) {
        // The offset is the radios' transmit offset; the voice channel is heard at the base.
        const std::int64_t hz = static_cast<std::int64_t>(channel & 0xFFF) * id.spacing + id.base;
        // A block of another system, or a wild identifier, can name a frequency no radio tunes
        // to; such a grant keeps its channel number, so it is never followed.
        if (hz >= lowest_grant_frequency && hz <= highest_grant_frequency) {
            grant.frequency_known = 1;
            grant.frequency = hz;
        }
    }
    const auto seen =
        std::find_if(recent_.begin(), recent_.end(), [&](const Recent& r) { return r.talkgroup == grant.talkgroup; });
    if (seen != recent_.end()) {
        // Each repeat restarts the 3 s: grants at 0, 2.5 and 5 s are one call, and one at 8.5 s is
        // new. Only the talkgroup is compared, so a repeat on another channel is still the same
        // call.
        seen->time = clock_;
    } else {
        recent_.push_back({grant.talkgroup, clock_});
        new_grants.push_back(grant);
    }
    grants_this_update_.push_back(grant);
}

}  // namespace bw
