/*
 * Passes a cancellation on through a flag, set under the mutex that also guards the wakers and the
 * sleepers' condition variable.
 */
#include "base/context.hpp"

namespace brontavel {

void Context::cancel() {
    std::lock_guard lock(mutex_);
    if (cancelled_.exchange(true)) return;
    // Wakers run under the lock, so one must not drop its Subscription here.
    for (auto& wake : wakers_) wake();
    changed_.notify_all();
}

Outcome Context::check() const {
    if (cancelled()) return fail(cancelledError());
    return {};
}

Outcome Context::sleepFor(std::chrono::milliseconds d) const {
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, d, [this] { return cancelled_.load(); })) return fail(cancelledError());
    return {};
}

Context::Subscription Context::onCancel(Waker waker) const {
    std::lock_guard lock(mutex_);
    if (cancelled_) waker();
    wakers_.push_back(std::move(waker));
    return Subscription(this, std::prev(wakers_.end()));
}

Context::Subscription::~Subscription() {
    // Waits out a cancel() that is still running wakers.
    std::lock_guard lock(ctx_->mutex_);
    ctx_->wakers_.erase(it_);
}

}  // namespace brontavel
