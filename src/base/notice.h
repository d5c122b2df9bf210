#pragma once
// The cross-thread wake-up: a worker keeps a WakeSender and signals it after each send; the UI
// thread receives a notice event for that handle. On Windows the target posts a notify message to
// the main window (handled inside the call on the UI thread, queued from others, lost once the
// window is gone); tests use a counting target.
#include <atomic>
#include <cstdint>
#include <memory>

namespace bw {

class NoticeTarget {
public:
    virtual ~NoticeTarget() = default;
    // Never blocks; a signal to a target that is gone is lost.
    virtual void signal() = 0;
};

class WakeSender {
public:
    WakeSender() = default;
    explicit WakeSender(std::shared_ptr<NoticeTarget> t) : target_(std::move(t)) {}
    void signal() const {
        if (target_) target_->signal();
    }
    explicit operator bool() const { return static_cast<bool>(target_); }
    const NoticeTarget* target() const { return target_.get(); }

private:
    std::shared_ptr<NoticeTarget> target_;
};

// A target that counts its signals.
class CountingNotice final : public NoticeTarget {
public:
    void signal() override { count_.fetch_add(1, std::memory_order_acq_rel); }
    std::uint64_t count() const { return count_.load(std::memory_order_acquire); }

private:
    std::atomic<std::uint64_t> count_{0};
};

}  // namespace bw
