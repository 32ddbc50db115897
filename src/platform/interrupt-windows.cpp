#include "platform/interrupt.hpp"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace brontavel {

namespace {
// Windows runs the handler on a thread of its own, so it may call onInterrupt directly.
std::mutex handlerMutex;
std::function<void(Interrupt)>* current = nullptr;
std::atomic<bool> fired{false};

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    if (!fired.exchange(true)) {
        std::lock_guard lock(handlerMutex);
        if (current) (*current)(Interrupt::interrupt);
    } else if (event != CTRL_CLOSE_EVENT) {
        // The second one: the run didn't wind down. Open temporary files go with their handles.
        TerminateProcess(GetCurrentProcess(), exitCode(Interrupt::interrupt));
    }
    // Windows ends the process as soon as the handler of a closing console returns: wait here
    // while the run cleans up and exits (Windows gives up after a few seconds).
    if (event == CTRL_CLOSE_EVENT) Sleep(INFINITE);
    return TRUE;
}
}  // namespace

struct InterruptGuard::State {
    std::function<void(Interrupt)> onInterrupt;
};

InterruptGuard::InterruptGuard(std::function<void(Interrupt)> onInterrupt) : state_(std::make_unique<State>()) {
    state_->onInterrupt = std::move(onInterrupt);
    {
        std::lock_guard lock(handlerMutex);
        current = &state_->onInterrupt;
    }
    fired = false;
    // A program started with Ctrl+C ignored (start /b, CREATE_NEW_PROCESS_GROUP) inherits that, and
    // no handler would ever be called.
    // https://learn.microsoft.com/en-us/windows/console/setconsolectrlhandler
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

InterruptGuard::~InterruptGuard() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    std::lock_guard lock(handlerMutex);
    current = nullptr;
}

}  // namespace brontavel
