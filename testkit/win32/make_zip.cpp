// Writes a zip of stored entries for the end-to-end scripts' web folder:
//   bw_make_zip OUT.zip NAME=FILE...   each FILE goes into the zip under NAME
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/stored_zip.h"

namespace {

std::string utf8(const std::wstring& w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    std::vector<bw::testkit::ZipFileSpec> files;
    for (int i = 2; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const std::size_t eq = arg.find(L'=');
        if (eq == std::wstring::npos) return 2;
        std::ifstream in(arg.substr(eq + 1).c_str(), std::ios::binary);
        if (!in) return 1;
        std::ostringstream data;
        data << in.rdbuf();
        files.push_back({utf8(arg.substr(0, eq)), data.str()});
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << bw::testkit::stored_zip(files);
    return out ? 0 : 1;
}
