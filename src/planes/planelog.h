#pragma once
// What the plane logs share with the rest of the planes code: the United States tail number (the
// N-number) of a 24-bit aircraft address and back, the airline's name taken from a call sign, and
// the short names of the common ACARS labels.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bw {

// "N1" ... "N99999" for an address of the US civil block 0xA00001 to 0xADF7C7; none outside it.
std::optional<std::string> n_number_from_icao(std::uint32_t address);

// The letters that may follow a tail number's digits, by offset 0 to 600: none, then the 24
// single letters (no I or O) each followed by its 24 pairs ("A", "AA" ... "AZ", "B", ...).
std::string n_number_suffix(std::uint32_t offset);

// The address of a US tail number, trimmed and in any case ("n12345 " is N12345); none for text
// that n_number_from_icao never gives.
std::optional<std::uint32_t> icao_from_n_number(std::string_view text);

// The airline's name of a call sign made of a known three-letter code and a flight number:
// "UAL123" (trimmed) gives United Airlines; none otherwise.
std::optional<std::string> airline_name_of_call_sign(std::string_view call_sign);

// The kind of an ACARS message by its label, compared exactly: "ping" for _d and Q0, "ground
// station ping", "position report", ...; "label 5Z" for a label without a name of its own.
std::string acars_label_kind(std::string_view label);

}  // namespace bw
