/*
 * Turns a system error code into UTF-8 text, falling back to its hexadecimal number when the
 * system has no message for it.
 */
#include "platform/win32/errors.h"

#include <windows.h>

#include "src/base/unicode.h"

namespace bw {

std::string system_error_text(unsigned long code) {
    wchar_t* buffer = nullptr;
    // Placeholders such as %1 are left alone, since no arguments are passed to fill them.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (n && buffer) {
        text = utf16_to_utf8(std::u16string(buffer, buffer + n));
        LocalFree(buffer);
    }
    text = std::string(trim_end_white_space(text));
    if (text.empty()) {
        char hex[32];
        snprintf(hex, sizeof hex, "error 0x%08lX", code);
        text = hex;
    }
    return text;
}

}  // namespace bw
