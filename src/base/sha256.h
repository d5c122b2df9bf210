#pragma once
// SHA-256 as FIPS 180-4 defines it: the digest of a whole message, or of one fed in pieces, and
// its text of 64 lower-case hexadecimal digits.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace bw {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    void add(std::span<const std::uint8_t> bytes);
    void add(std::string_view bytes);
    // The digest of everything added; the object is spent afterwards.
    Sha256Digest finish();

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> block_{};
    std::size_t filled_ = 0;
    std::uint64_t length_ = 0;  // bytes added
};

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
Sha256Digest sha256(std::string_view bytes);

// Two digits a byte, most significant digit first, in byte order.
std::string sha256_hex(const Sha256Digest& digest);

}  // namespace bw
