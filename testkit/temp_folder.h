#pragma once
// A fresh folder for one test, named by the running test, so that test programs run side by side
// never share one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace bw::testkit {

inline std::filesystem::path test_folder_path(std::string_view prefix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "bw-" + std::string(prefix) + "-" + std::to_string(::getpid());
    if (info) name += std::string("-") + info->test_suite_name() + "-" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return std::filesystem::temp_directory_path() / name;
}

}  // namespace bw::testkit
