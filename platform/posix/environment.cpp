/*
 * Looks up environment variables; one whose text isn't valid UTF-8 still counts as set, yet
 * environment_text gives none for it.
 */
#include <cstdlib>

#include "src/base/system.h"
#include "src/base/unicode.h"

namespace bw {

bool environment_set(std::string_view name) {
    return std::getenv(std::string(name).c_str()) != nullptr;
}

std::optional<std::string> environment_text(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace bw
