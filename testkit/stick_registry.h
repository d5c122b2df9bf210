#pragma once
// A stick registry of the test's own, with radios.txt where the test wants it, put in place of
// the program's for the life of the object: the listeners, the radio thread and the shell code
// under test reach it as they reach the program's.
#include <filesystem>
#include <utility>

#include "src/sticks/sticks/registry.h"

namespace bw::testkit {

class ScopedStickRegistry {
public:
    explicit ScopedStickRegistry(std::filesystem::path radios_file) : registry_(std::move(radios_file)) {
        set_stick_registry(&registry_);
    }
    ~ScopedStickRegistry() { set_stick_registry(nullptr); }
    ScopedStickRegistry(const ScopedStickRegistry&) = delete;
    ScopedStickRegistry& operator=(const ScopedStickRegistry&) = delete;

    StickRegistry& operator*() { return registry_; }
    StickRegistry* operator->() { return &registry_; }

private:
    StickRegistry registry_;
};

}  // namespace bw::testkit
