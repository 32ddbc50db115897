#pragma once
// One cancellation context per run: the first Ctrl+C cancels it, and every request,
// stream read and wait that holds it wakes at once.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>

#include "base/error.hpp"

namespace brontavel {

class Context {
public:
    using Waker = std::function<void()>;

    // Keeps a waker registered while alive; wakers run on the cancelling thread.
    class Subscription {
    public:
        Subscription(const Context* ctx, std::list<Waker>::iterator it) : ctx_(ctx), it_(it) {}
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription();

    private:
        const Context* ctx_;
        std::list<Waker>::iterator it_;
    };

    void cancel();
    bool cancelled() const { return cancelled_.load(); }
    // The cancellation error when cancelled, otherwise nothing.
    Outcome check() const;

    // Sleeps for d; returns the cancellation error if the context is cancelled first.
    Outcome sleepFor(std::chrono::milliseconds d) const;

    // Calls waker once the context is cancelled (at once if it already is).
    [[nodiscard]] Subscription onCancel(Waker waker) const;

private:
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::list<Waker> wakers_;
};

}  // namespace brontavel
