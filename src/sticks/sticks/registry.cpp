/*
 * Gives callers the installed registry, or the program's own, built on first use, while none is
 * installed.
 */
#include "src/sticks/sticks/registry.h"

namespace bw {

namespace {

std::atomic<StickRegistry*> installed_registry{nullptr};

StickRegistry& program_registry() {
    // Never destroyed: a detached job joiner may still be finishing when the program ends.
    static StickRegistry* registry = new StickRegistry();
    return *registry;
}

}  // namespace

StickRegistry::StickRegistry() = default;

StickRegistry::StickRegistry(std::filesystem::path radios_file) : choices_(std::move(radios_file)) {}

// The joiners use this object's members, so none may outlive it.
StickRegistry::~StickRegistry() {
    std::unique_lock lock(job_threads_mutex_);
    job_threads_changed_.wait(lock, [&] { return joiners_running_ == 0; });
}

StickRegistry& stick_registry() {
    StickRegistry* registry = installed_registry.load(std::memory_order_acquire);
    return registry ? *registry : program_registry();
}

void set_stick_registry(StickRegistry* registry) {
    // Pairs with the acquire load, so a thread that sees the pointer also sees the finished
    // registry.
    installed_registry.store(registry, std::memory_order_release);
}

}  // namespace bw
