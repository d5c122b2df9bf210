// A stand-in for the system's tar.exe, which Wine lacks: "tar -xf ZIP -C FOLDER" unpacks a zip of
// stored entries into the folder, as the real one would. Not shipped.
//   BW_TAR_LOG    a file: each run appends its arguments, tab-separated, as one line
//   BW_TAR_FAIL   when set, it unpacks nothing and ends with exit code 1
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/shell/updates/zip_check.h"

namespace {

// The first call only measures and the second fills. The length is passed explicitly, so no
// terminator is counted, and an empty string gives n = 0 and an empty result.
std::string utf8(const std::wstring& w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring wide(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> args(argv + 1, argv + argc);
    wchar_t log[MAX_PATH]{};
    // Logged before the other checks, so a run that is told to fail or has wrong arguments still
    // leaves its line. StandIns::runs splits that line at the tabs: -xf, a.zip, -C and out come
    // back as four arguments.
    if (GetEnvironmentVariableW(L"BW_TAR_LOG", log, MAX_PATH)) {
        std::string line;
        for (std::size_t i = 0; i < args.size(); ++i) line += (i ? "\t" : "") + utf8(args[i]);
        std::ofstream(log, std::ios::app | std::ios::binary) << line << "\r\n";
    }
    wchar_t fail[8]{};
    if (GetEnvironmentVariableW(L"BW_TAR_FAIL", fail, 8)) {
        std::fputs("tar: told to fail\n", stderr);
        return 1;
    }
    // Only this exact order of four arguments is taken; exit code 2 sets a usage error apart from
    // the failures that end with 1.
    if (args.size() != 4 || args[0] != L"-xf" || args[2] != L"-C") {
        std::fputs("tar: usage: tar -xf ZIP -C FOLDER\n", stderr);
        return 2;
    }
    std::ifstream in(args[1].c_str(), std::ios::binary);
    if (!in) return 1;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string zip = bytes.str();
    const auto entries = bw::read_zip_directory(zip);
    if (!entries) {
        std::fputs("tar: not a zip it can read\n", stderr);
        return 1;
    }
    const std::filesystem::path folder(args[3]);
    for (const bw::ZipEntry& e : *entries) {
        // Both separators are accepted: a\b/c.txt becomes a/b/c.txt here, and make_preferred then
        // turns it into a\b\c.txt.
        std::string name = e.name;
        for (char& c : name)
            if (c == '\\') c = '/';
        const std::filesystem::path target = folder / std::filesystem::path(wide(name)).make_preferred();
        std::error_code ec;
        if (e.is_folder()) {
            std::filesystem::create_directories(target, ec);
            continue;
        }
        const auto data = bw::zip_data_offset(zip, e);
        // Method 0 means stored, so the entry's bytes are the file's bytes and can be copied
        // straight out. Entries unpacked before a refused one stay on disk.
        if (e.method != 0 || !data) {
            std::fputs("tar: only stored entries\n", stderr);
            return 1;
        }
        // A zip may list a file without an entry for its folder. An error here isn't checked, but
        // the file then fails to open and the test after the write ends the run with 1.
        std::filesystem::create_directories(target.parent_path(), ec);
        std::ofstream out(target, std::ios::binary);
        out.write(zip.data() + *data, static_cast<std::streamsize>(e.compressed_size));
        if (!out) return 1;
    }
    return 0;
}
