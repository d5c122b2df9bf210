#pragma once
// Unbounded first-in-first-out channel with one receiver. A send never blocks and tells whether
// the receiver still exists; a send to a receiver that is gone is dropped. A receive with a
// deadline tells a message, a passed deadline and a closed channel (no sender left) apart.
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <condition_variable>
#include <utility>
#include <variant>

#include "src/base/clock.h"

namespace bw {

namespace detail {
template <class T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    int senders = 0;
    bool receiver_alive = true;
};
}  // namespace detail

enum class ReceiveStatus { Message, TimedOut, Closed };

template <class T>
struct Received {
    ReceiveStatus status = ReceiveStatus::TimedOut;
    std::optional<T> value;
    explicit operator bool() const { return status == ReceiveStatus::Message; }
    T& operator*() { return *value; }
    T* operator->() { return &*value; }
};

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) { attach(); }
    Sender(const Sender& o) : state_(o.state_) { attach(); }
    Sender(Sender&& o) noexcept : state_(std::move(o.state_)) {}
    Sender& operator=(Sender o) noexcept {
        std::swap(state_, o.state_);
        return *this;
    }
    ~Sender() { detach(); }

    // False when the receiver is gone (the message is dropped) or this sender is empty.
    bool send(T value) const {
        if (!state_) return false;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive) return false;
            state_->queue.push_back(std::move(value));
        }
        state_->ready.notify_one();
        return true;
    }
    // As send, but at most `limit` messages are left waiting: the oldest beyond it are dropped.
    // Gives how many were dropped, or none when the message itself was dropped (as send's false).
    std::optional<std::size_t> send_keeping_newest(T value, std::size_t limit) const {
        if (!state_) return std::nullopt;
        std::size_t dropped = 0;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive) return std::nullopt;
            state_->queue.push_back(std::move(value));
            while (state_->queue.size() > limit && state_->queue.size() > 1) {
                state_->queue.pop_front();
                ++dropped;
            }
        }
        state_->ready.notify_one();
        return dropped;
    }
    bool receiver_alive() const {
        if (!state_) return false;
        std::lock_guard lock(state_->mutex);
        return state_->receiver_alive;
    }
    explicit operator bool() const { return static_cast<bool>(state_); }
    void reset() {
        detach();
        state_.reset();
    }

private:
    void attach() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    void detach() {
        if (!state_) return;
        bool last;
        {
            std::lock_guard lock(state_->mutex);
            last = --state_->senders == 0;
        }
        if (last) state_->ready.notify_all();
    }
    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& o) noexcept {
        if (this != &o) {
            close();
            state_ = std::move(o.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // Takes the oldest message without waiting.
    Received<T> try_receive() {
        Received<T> r;
        if (!state_) {
            r.status = ReceiveStatus::Closed;
            return r;
        }
        std::lock_guard lock(state_->mutex);
        return take_locked();
    }

    // Waits on the process clock until a message comes, the deadline passes or every sender is gone.
    Received<T> receive_until(SteadyTime deadline) {
        Received<T> r;
        if (!state_) {
            r.status = ReceiveStatus::Closed;
            return r;
        }
        std::unique_lock lock(state_->mutex);
        clock().wait_until(state_->ready, lock, deadline,
                           [&] { return !state_->queue.empty() || state_->senders == 0; });
        return take_locked();
    }
    Received<T> receive_for(Duration d) { return receive_until(clock().steady_now() + d); }

    // Waits without a deadline; Closed once every sender is gone and the queue is empty.
    Received<T> receive() {
        Received<T> r;
        if (!state_) {
            r.status = ReceiveStatus::Closed;
            return r;
        }
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
        return take_locked();
    }

    std::size_t pending() const {
        if (!state_) return 0;
        std::lock_guard lock(state_->mutex);
        return state_->queue.size();
    }

    // Runs `f` on the queued messages under the lock (for trimming a backlog in place).
    template <class F>
    void with_queue(F&& f) {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        f(state_->queue);
    }

    explicit operator bool() const { return static_cast<bool>(state_); }

    void close() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        state_->queue.clear();
    }

private:
    Received<T> take_locked() {
        Received<T> r;
        if (!state_->queue.empty()) {
            r.status = ReceiveStatus::Message;
            r.value.emplace(std::move(state_->queue.front()));
            state_->queue.pop_front();
        } else if (state_->senders == 0) {
            r.status = ReceiveStatus::Closed;
        } else {
            r.status = ReceiveStatus::TimedOut;
        }
        return r;
    }
    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace bw
