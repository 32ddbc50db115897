#pragma once
// Turns the console interrupt (Ctrl+C; on Windows also Ctrl+Break and closing the console) and the
// termination signals into a call of onInterrupt, at most once. Later ones are absorbed; the
// default handling returns when the guard is destroyed.
#include <functional>
#include <memory>

namespace brontavel {

enum class Interrupt { interrupt, terminate, hangup };

class InterruptGuard {
public:
    explicit InterruptGuard(std::function<void(Interrupt)> onInterrupt);
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace brontavel
