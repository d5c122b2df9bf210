/*
 * Loads the driver library, relays its log messages and does file work for the driver host on
 * Win32. A library passes through load_library, which compares the file with a built-in copy while
 * holding it open, and then load_checked, which looks up its functions. Log messages arrive at a
 * message-only window whose procedure calls the handler through the file-wide on_log pointer; they
 * are handled when the thread that made the window pumps its queue, as dispatch_waiting_messages
 * does. Two free functions write a file through to the disk and rename without overwriting.
 */
#include "platform/driver_host.h"

// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <array>
#include <string>
#include <vector>

#include "platform/win32/errors.h"
#include "src/base/sha256.h"

namespace bw {

namespace {

constexpr const wchar_t* log_window_class = L"BrindlewicksSdrDriverLog";
constexpr UINT log_message = 0x8001;  // WM_APP + 1

// Keeps the number beside the text, so code 5 ends in "(os error 5)" whatever language the
// system's message is in.
std::string os_error_text(DWORD code) {
    return system_error_text(code) + " (os error " + std::to_string(code) + ")";
}

// Owns the handle it is given and closes it when destroyed.
class Win32AppendFile final : public AppendFile {
public:
    explicit Win32AppendFile(HANDLE file) : file_(file) {}
    ~Win32AppendFile() override { CloseHandle(file_); }
    void append(std::string_view bytes) override {
        DWORD written = 0;
        WriteFile(file_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }

private:
    HANDLE file_;
};

// The log window's handler; set once, by the thread that makes the window and dispatches it.
std::function<void()>* on_log = nullptr;

// The system calls this on the thread that made the window, so the handler is reached without a
// lock.
LRESULT CALLBACK log_window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message != log_message) return DefWindowProcW(window, message, w, l);
    if (on_log && *on_log) (*on_log)();
    return 0;
}

// The whole file behind the handle; none when it can't be read.
std::optional<std::vector<std::uint8_t>> read_whole(HANDLE file, std::uint64_t size) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        // Pieces of at most 1 MiB keep the cast to DWORD exact: a file of 2.5 MiB takes at least
        // three reads.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        // Zero bytes before the expected size means the file ended early; treating that as a
        // failure also keeps the loop from running forever.
        if (!ReadFile(file, bytes.data() + done, want, &got, nullptr) || got == 0) return std::nullopt;
        done += got;
    }
    return bytes;
}

// Gives null when the module has no such export; load_checked tests for that once it has looked
// them all up.
template <class F>
F function_of(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

class Win32DriverHost final : public DriverHost {
public:
    bool user_is_admin() override { return IsUserAnAdmin() != FALSE; }

    std::optional<DriverLibrary> load_library(const std::filesystem::path& path,
                                              std::span<const std::uint8_t> built_in) override {
        // Held without write or delete sharing from the check until the load, so that the file
        // checked is the file loaded.
        const HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE) return std::nullopt;
        std::optional<DriverLibrary> library;
        LARGE_INTEGER size{};
        // The cheap size check comes before reading and hashing. An empty built-in copy matches
        // nothing, so no library is loaded then.
        if (GetFileSizeEx(held, &size) && static_cast<std::uint64_t>(size.QuadPart) == built_in.size() &&
            !built_in.empty()) {
            const auto bytes = read_whole(held, built_in.size());
            if (bytes && sha256(*bytes) == sha256(built_in)) library = load_checked(path);
        }
        CloseHandle(held);
        return library;
    }

    std::optional<void*> make_log_window(std::function<void()> on_log_message) override {
        // Static, so that on_log still points at a live object after this call returns. A later
        // call replaces the handler for windows made earlier too.
        static std::function<void()> handler;
        handler = std::move(on_log_message);
        on_log = &handler;
        WNDCLASSW wc{};
        wc.lpfnWndProc = log_window_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = log_window_class;
        (void)RegisterClassW(&wc);  // a class already there is used as it is
        // HWND_MESSAGE makes a message-only window: it is not shown and gets no broadcasts, but
        // takes messages sent or posted to its handle.
        HWND window = CreateWindowExW(0, log_window_class, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
        if (!window) return std::nullopt;
        return static_cast<void*>(window);
    }

    // The null window takes messages for any window of this thread, not just the log window, and
    // the loop ends when the queue is empty instead of waiting.
    void dispatch_waiting_messages() override {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }

    std::filesystem::path temporary_folder() override {
        std::array<wchar_t, MAX_PATH + 2> buffer{};
        const DWORD n = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        // On success n leaves out the terminator; a value of the buffer's size or more is the room
        // needed. Both failures answer an empty path.
        if (n == 0 || n >= buffer.size()) return {};
        return std::filesystem::path(std::wstring(buffer.data(), n));
    }

    std::unique_ptr<AppendFile> open_for_appending(const std::filesystem::path& path) override {
        // With FILE_APPEND_DATA and no general write access, the system puts each write at the end
        // of the file, even when another handle has made it longer. The sharing flags let others
        // read, write or rename it meanwhile.
        const HANDLE f =
            CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) return nullptr;
        return std::make_unique<Win32AppendFile>(f);
    }

private:
    static std::optional<DriverLibrary> load_checked(const std::filesystem::path& path) {
        const HMODULE module = LoadLibraryW(path.c_str());
        if (!module) return std::nullopt;
        // Never freed: the run uses it to the end of the process.
        DriverLibrary l;
        // The indexes tie each field to its place in wdi_function_names. A reordering there must
        // be repeated here, since the casts would take the wrong function without complaint.
        l.create_list = function_of<WdiCreateList>(module, wdi_function_names[0]);
        l.destroy_list = function_of<WdiDestroyList>(module, wdi_function_names[1]);
        l.prepare_driver = function_of<WdiPrepareDriver>(module, wdi_function_names[2]);
        l.install_driver = function_of<WdiInstallDriver>(module, wdi_function_names[3]);
        l.strerror = function_of<WdiStrerror>(module, wdi_function_names[4]);
        l.register_logger = function_of<WdiRegisterLogger>(module, wdi_function_names[5]);
        l.read_logger = function_of<WdiReadLogger>(module, wdi_function_names[6]);
        l.set_log_level = function_of<WdiSetLogLevel>(module, wdi_function_names[7]);
        // One missing export refuses the whole library, so whoever gets a DriverLibrary may call
        // any of the eight without testing it first.
        if (!l.create_list || !l.destroy_list || !l.prepare_driver || !l.install_driver || !l.strerror ||
            !l.register_logger || !l.read_logger || !l.set_log_level)
            return std::nullopt;
        return l;
    }
};

}  // namespace

DriverHost& system_driver_host() {
    // Made at the first call and shared by all later ones.
    static Win32DriverHost host;
    return host;
}

// An existing file is emptied first, and nobody else can open it while it is written. After a
// failure part way, what was written so far stays at `path`.
Status write_file_flushed(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    const HANDLE f =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return failure(os_error_text(GetLastError()));
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (!WriteFile(f, bytes.data() + done, want, &written, nullptr) || written == 0) {
            // Read before CloseHandle, which may change the thread's last error.
            const DWORD error = GetLastError();
            CloseHandle(f);
            return failure(os_error_text(error));
        }
        done += written;
    }
    // WriteFile may return while the data is still in the system's cache; success is reported only
    // once the flush has gone through.
    if (!FlushFileBuffers(f)) {
        const DWORD error = GetLastError();
        CloseHandle(f);
        return failure(os_error_text(error));
    }
    CloseHandle(f);
    return {};
}

// Without flags a file is not moved to another volume either: that fails instead of turning into a
// copy.
Status rename_keeping_target(const std::filesystem::path& from, const std::filesystem::path& to) {
    // No flags: an existing target stays.
    if (!MoveFileExW(from.c_str(), to.c_str(), 0)) return failure(os_error_text(GetLastError()));
    return {};
}

}  // namespace bw
