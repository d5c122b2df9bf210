#pragma once
// The per-user registry, as far as the program reads and writes it: enumerating and opening
// subkeys, reading a value with its type and setting a 32-bit number. Windows only has a real
// one; elsewhere every key is missing.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

enum class RegistryType : std::uint8_t { Text, ExpandableText, Number, Other };

struct RegistryValue {
    RegistryType type = RegistryType::Other;
    std::vector<std::uint8_t> bytes;  // as stored; text is UTF-16 little-endian
};

class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    // The name of the subkey at this index, or none when the enumeration ends there.
    virtual std::optional<std::string> subkey_name(std::uint32_t index) = 0;
    // Opened for reading and setting values, or none.
    virtual std::unique_ptr<RegistryKey> open_subkey(std::string_view name) = 0;
    // The value read into a buffer of at most `max_bytes`, or none when it can't be read.
    virtual std::optional<RegistryValue> value(std::string_view name, std::size_t max_bytes) = 0;
    virtual bool set_number(std::string_view name, std::uint32_t number) = 0;
};

// A key under HKEY_CURRENT_USER opened for reading, or none.
std::unique_ptr<RegistryKey> open_user_key(std::string_view path);

}  // namespace bw
