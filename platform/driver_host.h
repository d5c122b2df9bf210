#pragma once
// What the driver installation run needs of the system: the administrator check, the
// driver-install library loaded from the program folder, the hidden window that receives the
// library's log notifications and the dispatch of its messages, the user's temporary folder, and
// the log file opened for appending. The run itself is portable (src/sticks/driver_install/).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/driver_library.h"
#include "src/base/result.h"

namespace bw {

// The eight functions of a loaded library, every one present.
struct DriverLibrary {
    WdiCreateList create_list = nullptr;
    WdiDestroyList destroy_list = nullptr;
    WdiPrepareDriver prepare_driver = nullptr;
    WdiInstallDriver install_driver = nullptr;
    WdiStrerror strerror = nullptr;
    WdiRegisterLogger register_logger = nullptr;
    WdiReadLogger read_logger = nullptr;
    WdiSetLogLevel set_log_level = nullptr;
};

// A file opened for appending; every write goes to its end.
class AppendFile {
public:
    virtual ~AppendFile() = default;
    // Write errors are the caller's to ignore.
    virtual void append(std::string_view bytes) = 0;
};

class DriverHost {
public:
    virtual ~DriverHost() = default;
    // Whether the user runs this with administrator rights (IsUserAnAdmin).
    virtual bool user_is_admin() = 0;
    // The library at `path` (its full path), loaded only when its size and SHA-256 equal those of
    // `built_in`; the file is held open without write or delete sharing until it is loaded. None
    // when it is missing, differs, can't be loaded or lacks one of the eight functions. A loaded
    // library stays loaded until the process ends.
    virtual std::optional<DriverLibrary> load_library(const std::filesystem::path& path,
                                                      std::span<const std::uint8_t> built_in) = 0;
    // Makes the hidden message-only window of the library's log ("BrindlewicksSdrDriverLog");
    // `on_log_message` runs on this thread for every private message 0x8001 it receives. Gives the
    // window, or none when it can't be made. The window stays until the process ends.
    virtual std::optional<void*> make_log_window(std::function<void()> on_log_message) = 0;
    // Takes and dispatches every message waiting for this thread, of any window, untranslated.
    virtual void dispatch_waiting_messages() = 0;
    // The folder the system gives as the temporary path; empty when it gives none.
    virtual std::filesystem::path temporary_folder() = 0;
    // Opens a file for appending, creating it when missing, shared for reading, writing and
    // deleting; none when it can't be opened.
    virtual std::unique_ptr<AppendFile> open_for_appending(const std::filesystem::path& path) = 0;
};

// The process-wide host: the system's unless a test put another in place.
DriverHost& driver_host();
// Puts `host` in place (nullptr restores the system's). Tests only, before threads start.
void set_driver_host(DriverHost* host);
DriverHost& system_driver_host();

// Creates or truncates `path`, writes every byte and flushes them to the disk. A failure's text
// is the system's message and its code: "{} (os error {})".
Status write_file_flushed(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
// Renames `from` to `to` without replacing anything at `to`; a failure as above.
Status rename_keeping_target(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace bw
