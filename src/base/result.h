#pragma once
// Failures are values whose text is already a phrase in the user's words.
#include <expected>
#include <string>
#include <utility>

namespace bw {

template <class T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> failure(std::string text) { return std::unexpected<std::string>(std::move(text)); }

}  // namespace bw
