#include "platform/process.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <thread>

#include "src/base/unicode.h"

namespace bw {
namespace {

std::wstring wide(std::string_view s) {
    const std::u16string w = utf8_to_utf16(s);
    return std::wstring(w.begin(), w.end());
}

// One argument as the C runtime's command-line parser reads it back: quoted when it holds a
// space, a tab, a quote or nothing; backslashes doubled only before a quote.
void append_argument(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring command_line(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::wstring line;
    append_argument(line, program.wstring());
    for (const std::string& a : args) append_argument(line, wide(a));
    return line;
}

struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// Made inheritable handles reach only the child they were made for: a second thread starting a
// program at the same time would otherwise hand them on too, and a pipe would never end.
std::mutex& spawn_lock() {
    static std::mutex lock;
    return lock;
}

// A pipe whose end for the child is inheritable and whose end for this process is not.
bool make_pipe(OwnedHandle& ours, OwnedHandle& theirs, bool child_reads) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &sa, 0)) return false;
    ours.reset(child_reads ? write : read);
    theirs.reset(child_reads ? read : write);
    return SetHandleInformation(ours.get(), HANDLE_FLAG_INHERIT, 0) != FALSE;
}

// The kept start of standard error; the rest is read and dropped.
constexpr std::size_t errors_kept = 64 * 1024;

void drain(HANDLE pipe, std::string& kept) {
    char buffer[16 * 1024];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        if (kept.size() < errors_kept) kept.append(buffer, std::min<std::size_t>(got, errors_kept - kept.size()));
    }
}

}  // namespace

ProcessRun run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                       std::uint64_t output_limit) {
    ProcessRun run;
    OwnedHandle out_read, out_write, err_read, err_write, in_write, in_read;
    PROCESS_INFORMATION info{};
    {
        std::lock_guard lock(spawn_lock());
        if (!make_pipe(out_read, out_write, false) || !make_pipe(err_read, err_write, false) ||
            !make_pipe(in_write, in_read, true))
            return run;
        // Nothing is ever written to its input: it reads an end at once.
        in_write.reset();

        HANDLE inherited[] = {in_read.get(), out_write.get(), err_write.get()};
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        std::vector<unsigned char> attributes(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
        const bool listed = size > 0 && InitializeProcThreadAttributeList(list, 1, 0, &size) &&
                            UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                      sizeof inherited, nullptr, nullptr);

        STARTUPINFOEXW si{};
        si.StartupInfo.cb = sizeof si;
        si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        si.StartupInfo.hStdInput = in_read.get();
        si.StartupInfo.hStdOutput = out_write.get();
        si.StartupInfo.hStdError = err_write.get();
        si.lpAttributeList = listed ? list : nullptr;
        std::wstring line = command_line(program, args);
        const DWORD flags = CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
        // The full path as the application name: the system searches nowhere.
        run.started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                     &si.StartupInfo, &info) != FALSE;
        if (listed) DeleteProcThreadAttributeList(list);
        // Only the child holds its ends now, so the pipes end when it does.
        out_write.reset();
        err_write.reset();
        in_read.reset();
    }
    if (!run.started) return run;
    OwnedHandle process(info.hProcess), thread(info.hThread);

    std::thread errors([&] { drain(err_read.get(), run.errors); });
    char buffer[64 * 1024];
    DWORD got = 0;
    while (ReadFile(out_read.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        if (run.output.size() + got > output_limit) {
            // One byte past the limit is enough to know; the rest is never read.
            run.over_limit = true;
            run.output.clear();
            TerminateProcess(process.get(), 1);
            break;
        }
        run.output.append(buffer, got);
    }
    out_read.reset();
    WaitForSingleObject(process.get(), INFINITE);
    errors.join();
    DWORD code = 0;
    run.exit_code = GetExitCodeProcess(process.get(), &code) ? code : 1;
    return run;
}

bool start_process(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::wstring line = command_line(program, args);
    const std::filesystem::path folder = program.parent_path();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &si, &info))
        return false;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

std::filesystem::path system_program(std::string_view file_name) {
    wchar_t buffer[MAX_PATH + 1]{};
    const DWORD n = GetEnvironmentVariableW(L"SystemRoot", buffer, MAX_PATH + 1);
    const std::filesystem::path root = n > 0 && n <= MAX_PATH ? std::filesystem::path(std::wstring(buffer, n))
                                                              : std::filesystem::path(L"C:\\Windows");
    return root / L"System32" / wide(file_name);
}

}  // namespace bw
