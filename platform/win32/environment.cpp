/*
 * Looks up environment variables by UTF-8 name and keeps "not set" apart from "set to nothing".
 * Both public functions go through environment_wide. A value with broken UTF-16 counts as set but
 * has no text.
 */
#include <windows.h>

#include "src/base/system.h"
#include "src/base/unicode.h"

namespace bw {
namespace {

// The value as the system holds it; none when the variable is not set.
std::optional<std::wstring> environment_wide(std::string_view name) {
    const std::u16string n16 = utf8_to_utf16(name);
    const std::wstring n(n16.begin(), n16.end());
    // Cleared first, as a stale ERROR_ENVVAR_NOT_FOUND would make an empty variable look unset.
    SetLastError(ERROR_SUCCESS);
    DWORD size = GetEnvironmentVariableW(n.c_str(), nullptr, 0);
    if (size == 0) {
        // A variable set to nothing answers 0 as well, without the error.
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::wstring();
    }
    for (;;) {
        std::wstring value(size, L'\0');
        const DWORD got = GetEnvironmentVariableW(n.c_str(), value.data(), size);
        if (got == 0) return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional(std::wstring());
        // Success leaves out the terminator: "abc" needs a size of 4 and answers 3. A buffer too
        // small answers the size needed, so the loop goes round again.
        if (got < size) {
            value.resize(got);
            return value;
        }
        size = got;  // it grew in between
    }
}

bool valid_utf16(std::wstring_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate needs a low one right after it: D83D DE00 passes, D83D alone fails.
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool environment_set(std::string_view name) {
    return environment_wide(name).has_value();
}

std::optional<std::string> environment_text(std::string_view name) {
    const auto value = environment_wide(name);
    if (!value || !valid_utf16(*value)) return std::nullopt;
    return utf16_to_utf8(std::u16string(value->begin(), value->end()));
}

}  // namespace bw
