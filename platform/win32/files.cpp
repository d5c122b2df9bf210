#include "src/base/system.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/errors.h"

namespace bw {

Status write_file_to_disk(const std::filesystem::path& path, std::string_view bytes) {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failure("the file couldn't be made: " + system_error_text(GetLastError()));
    const auto fail = [file](const char* what) -> Status {
        const DWORD err = GetLastError();
        CloseHandle(file);
        return failure(what + system_error_text(err));
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile takes at most a DWORD at a time; 1 GiB pieces stay well inside it.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, std::size_t{1} << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, piece, &written, nullptr) || written == 0)
            return fail("the file couldn't be written: ");
        done += written;
    }
    if (!FlushFileBuffers(file)) return fail("the file couldn't be put on the disk: ");
    if (!CloseHandle(file)) return failure("the file couldn't be written: " + system_error_text(GetLastError()));
    return {};
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    // While another process has `to` open, or renames its own file over it at the same moment,
    // the system refuses the replacement for that moment: tried again for up to half a second.
    for (int tries = 1;; ++tries) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
        const DWORD err = GetLastError();
        if ((err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) || tries == 50)
            return failure(system_error_text(err));
        Sleep(10);
    }
}

Status rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when anything is at `to`.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return failure(system_error_text(GetLastError()));
    return {};
}

std::filesystem::path running_program_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace bw
