#pragma once
// The test programs' side of two_writers.h: a global test environment that, in a copy started
// with the writer variable set, does the copy's writes and ends the program before any test
// runs. Without the variable it does nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testkit/two_writers.h"

namespace bw::testkit {

class WriterCopyEnvironment : public ::testing::Environment {
public:
    explicit WriterCopyEnvironment(FileReader read) : read_(read) {}
    void SetUp() override {
        if (const auto job = writer_job_from_environment()) std::exit(run_writer_copy(*job, read_));
    }

private:
    FileReader read_;
};

// "Suite.Name" of the running test, which a copy is given so that it has a test to start.
inline std::string running_test_filter() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
}

}  // namespace bw::testkit
