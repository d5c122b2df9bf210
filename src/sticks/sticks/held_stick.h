#pragma once
// A listener's open stick, given back (powered down, closed, then released) however its reading
// ends: by the end of its scope, or earlier by give_back.
#include <optional>
#include <utility>

#include "src/sticks/sticks/claims.h"
#include "src/sticks/sticks/registry.h"

namespace bw {

class HeldStick {
public:
    explicit HeldStick(OpenedStick opened) : opened_(std::move(opened)) {}
    HeldStick(const HeldStick&) = delete;
    HeldStick& operator=(const HeldStick&) = delete;
    ~HeldStick() { give_back(); }

    RtlSdr& stick() { return opened_->stick; }
    void give_back() {
        if (!opened_) return;
        OpenedStick leaving = std::move(*opened_);
        opened_.reset();
        stick_registry().give_back_stick(std::move(leaving));
    }

private:
    std::optional<OpenedStick> opened_;
};

}  // namespace bw
