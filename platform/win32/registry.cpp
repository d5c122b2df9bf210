/*
 * Reads the current user's part of the registry and can also store numbers there. open_user_key
 * opens a first key below HKEY_CURRENT_USER, and each key hands out its subkeys as separate
 * objects that own their handles, so a subkey outlives its parent. Names come in as UTF-8 and are
 * converted to UTF-16 for each call. A failure shows only as an empty optional, a null pointer or
 * false, without its cause.
 */
#include "platform/registry.h"

#include <windows.h>

#include "src/base/unicode.h"

namespace bw {
namespace {

std::wstring wide_of(std::string_view utf8) {
    const std::u16string u = utf8_to_utf16(utf8);
    return std::wstring(u.begin(), u.end());
}

class Win32Key final : public RegistryKey {
public:
    explicit Win32Key(HKEY key) : key_(key) {}
    ~Win32Key() override { RegCloseKey(key_); }
    Win32Key(const Win32Key&) = delete;
    Win32Key& operator=(const Win32Key&) = delete;

    std::optional<std::string> subkey_name(std::uint32_t index) override {
        // Key names have at most 255 characters, so 256 units also hold the NUL; the length that
        // comes back leaves the NUL out.
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return std::nullopt;
        return utf16_to_utf8(std::u16string(reinterpret_cast<const char16_t*>(name), length));
    }

    std::unique_ptr<RegistryKey> open_subkey(std::string_view name) override {
        HKEY sub = nullptr;
        // The right to set values is asked for here and not in open_user_key, so set_number needs
        // a key that came from open_subkey.
        if (RegOpenKeyExW(key_, wide_of(name).c_str(), 0, KEY_READ | KEY_SET_VALUE, &sub) != ERROR_SUCCESS)
            return nullptr;
        return std::make_unique<Win32Key>(sub);
    }

    std::optional<RegistryValue> value(std::string_view name, std::size_t max_bytes) override {
        // A value longer than max_bytes gives nothing, not its first part: with a limit of 4 a
        // REG_DWORD fits, while the text "abc" needs 8 bytes with its NUL and is refused.
        std::vector<std::uint8_t> bytes(max_bytes);
        DWORD type = 0;
        DWORD size = static_cast<DWORD>(bytes.size());
        if (RegQueryValueExW(key_, wide_of(name).c_str(), nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS)
            return std::nullopt;
        bytes.resize(size);
        RegistryValue v;
        v.bytes = std::move(bytes);
        v.type = type == REG_SZ          ? RegistryType::Text
                 : type == REG_EXPAND_SZ ? RegistryType::ExpandableText
                 : type == REG_DWORD     ? RegistryType::Number
                                         : RegistryType::Other;
        return v;
    }

    bool set_number(std::string_view name, std::uint32_t number) override {
        const DWORD value = number;
        return RegSetValueExW(key_, wide_of(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                              sizeof value) == ERROR_SUCCESS;
    }

private:
    HKEY key_;
};

}  // namespace

std::unique_ptr<RegistryKey> open_user_key(std::string_view path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wide_of(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
    return std::make_unique<Win32Key>(key);
}

}  // namespace bw
