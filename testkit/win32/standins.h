#pragma once
// The stand-in curl.exe and tar.exe put where the program looks for the system's own: a test
// folder named by SystemRoot, with the programs in its System32 and the stand-in web folder and
// logs beside them. The environment is put back when the object goes.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "src/base/system.h"
#include "testkit/temp_folder.h"

namespace bw::testkit {

class StandIns {
public:
    StandIns() {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "System32");
        std::filesystem::create_directories(web);
        const auto built = running_program_path().parent_path() / "standins";
        for (const char* name : {"curl.exe", "tar.exe"}) {
            std::error_code ec;
            std::filesystem::copy_file(built / name, root / "System32" / name, ec);
            EXPECT_FALSE(ec) << "the stand-in " << name << " is built beside the tests: " << ec.message();
        }
        for (const wchar_t* name : {L"SystemRoot", L"BW_CURL_WEB", L"BW_CURL_LOG", L"BW_TAR_LOG", L"BW_TAR_FAIL"})
            kept.emplace_back(name, environment(name));
        SetEnvironmentVariableW(L"SystemRoot", root.c_str());
        SetEnvironmentVariableW(L"BW_CURL_WEB", web.c_str());
        SetEnvironmentVariableW(L"BW_CURL_LOG", curl_log.c_str());
        SetEnvironmentVariableW(L"BW_TAR_LOG", tar_log.c_str());
        SetEnvironmentVariableW(L"BW_TAR_FAIL", nullptr);
    }
    ~StandIns() {
        for (const auto& [name, value] : kept) SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    StandIns(const StandIns&) = delete;
    StandIns& operator=(const StandIns&) = delete;

    // A line of answers.txt: the address and what the stand-in curl does for it.
    void answer(const std::string& url, const std::string& action) {
        std::ofstream(web / "answers.txt", std::ios::app | std::ios::binary) << url << "\t" << action << "\r\n";
    }
    // A file of the web folder served at the address.
    void serve(const std::string& url, const std::string& name, const std::string& bytes, bool sized = true) {
        std::ofstream(web / name, std::ios::binary) << bytes;
        answer(url, std::string(sized ? "file " : "unsized ") + name);
    }
    void tar_fails(bool on) { SetEnvironmentVariableW(L"BW_TAR_FAIL", on ? L"1" : nullptr); }

    // Each run's arguments, split at the tabs.
    static std::vector<std::vector<std::string>> runs(const std::filesystem::path& log) {
        std::ifstream in(log, std::ios::binary);
        std::vector<std::vector<std::string>> out;
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<std::string> args;
            std::stringstream parts(line);
            std::string part;
            while (std::getline(parts, part, '\t')) args.push_back(part);
            out.push_back(args);
        }
        return out;
    }
    std::vector<std::vector<std::string>> curl_runs() const { return runs(curl_log); }
    std::vector<std::vector<std::string>> tar_runs() const { return runs(tar_log); }

    std::filesystem::path root = test_folder_path("standins");
    std::filesystem::path web = root / "web";
    std::filesystem::path curl_log = root / "curl log.txt";
    std::filesystem::path tar_log = root / "tar log.txt";

private:
    static std::optional<std::wstring> environment(const wchar_t* name) {
        wchar_t buf[32'768];
        const DWORD n = GetEnvironmentVariableW(name, buf, 32'768);
        if (n == 0 || n >= 32'768) return std::nullopt;
        return std::wstring(buf, n);
    }
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> kept;
};

}  // namespace bw::testkit
