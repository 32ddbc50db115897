#pragma once
// Turns the console interrupt (Ctrl+C) into a call of onInterrupt, at most once.
// Later interrupts are absorbed; the default handling returns when the guard is destroyed.
#include <functional>
#include <memory>

namespace brontavel {

class InterruptGuard {
public:
    explicit InterruptGuard(std::function<void()> onInterrupt);
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace brontavel
