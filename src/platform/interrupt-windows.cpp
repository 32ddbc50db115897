#include "platform/interrupt.hpp"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace brontavel {

namespace {
// Windows runs the handler on a thread of its own, so it may call onInterrupt directly.
std::mutex handlerMutex;
std::function<void()>* current = nullptr;
std::atomic<bool> fired{false};

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT) return FALSE;  // Ctrl+Break, closing the console: the default ending
    if (!fired.exchange(true)) {
        std::lock_guard lock(handlerMutex);
        if (current) (*current)();
    }
    return TRUE;
}
}  // namespace

struct InterruptGuard::State {
    std::function<void()> onInterrupt;
};

InterruptGuard::InterruptGuard(std::function<void()> onInterrupt) : state_(std::make_unique<State>()) {
    state_->onInterrupt = std::move(onInterrupt);
    {
        std::lock_guard lock(handlerMutex);
        current = &state_->onInterrupt;
    }
    fired = false;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

InterruptGuard::~InterruptGuard() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    std::lock_guard lock(handlerMutex);
    current = nullptr;
}

}  // namespace brontavel
