#pragma once
// Turns the console interrupt (Ctrl+C; on Windows also Ctrl+Break and closing the console) and the
// termination signals into a call of onInterrupt, at most once. A second one ends the process at
// once with its exit code, for a run that doesn't wind down; the default handling returns when the
// guard is destroyed.
#include <functional>
#include <memory>

namespace brontavel {

enum class Interrupt { interrupt, terminate, hangup };

// The shell's code for a process ended by the signal: 130, 143 and 129.
inline int exitCode(Interrupt why) {
    switch (why) {
        case Interrupt::terminate: return 143;
        case Interrupt::hangup: return 129;
        case Interrupt::interrupt: break;
    }
    return 130;
}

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
