#pragma once
// A single-thread borrow guard for the fields of the App: any number of readers or one writer at
// a time. Handlers nest (a yes/no box runs other handlers inside the current one), so a field
// still held for change by an enclosing handler is a broken invariant and stops the program.
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace bw {

[[noreturn]] inline void borrow_conflict(const char* what) {
    std::fprintf(stderr, "already borrowed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

template <class T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    class Ref {
    public:
        explicit Ref(const Guarded& g) : g_(&g) {
            if (g.writers_) borrow_conflict("a field held for change was read");
            ++g.readers_;
        }
        Ref(const Ref&) = delete;
        Ref& operator=(const Ref&) = delete;
        ~Ref() { --g_->readers_; }
        const T& operator*() const { return g_->value_; }
        const T* operator->() const { return &g_->value_; }

    private:
        const Guarded* g_;
    };

    class Mut {
    public:
        explicit Mut(Guarded& g) : g_(&g) {
            if (g.writers_ || g.readers_) borrow_conflict("a field in use was taken for change");
            g.writers_ = 1;
        }
        Mut(const Mut&) = delete;
        Mut& operator=(const Mut&) = delete;
        ~Mut() { g_->writers_ = 0; }
        T& operator*() const { return g_->value_; }
        T* operator->() const { return &g_->value_; }

    private:
        Guarded* g_;
    };

    Ref borrow() const { return Ref(*this); }
    Mut borrow_mut() { return Mut(*this); }
    // A copy of the value, the guard released at once.
    T get() const { return *borrow(); }
    void set(T value) { *borrow_mut() = std::move(value); }
    // Swaps the value out, leaving a default one.
    T take() {
        auto m = borrow_mut();
        return std::exchange(*m, T{});
    }

private:
    T value_{};
    mutable int readers_ = 0;
    mutable int writers_ = 0;
};

}  // namespace bw
