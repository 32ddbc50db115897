#include "platform/interrupt.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace brontavel {

namespace {
// The handler may only write to a pipe; a watcher thread does the rest.
int wakeFd = -1;

void onSignal(int) {
    int saved = errno;
    char byte = 1;
    [[maybe_unused]] auto n = write(wakeFd, &byte, 1);
    errno = saved;
}
}  // namespace

struct InterruptGuard::State {
    int fds[2] = {-1, -1};
    struct sigaction previous {};
    std::thread watcher;
};

InterruptGuard::InterruptGuard(std::function<void()> onInterrupt) : state_(std::make_unique<State>()) {
    if (pipe2(state_->fds, O_CLOEXEC) != 0) return;
    wakeFd = state_->fds[1];
    state_->watcher = std::thread([readFd = state_->fds[0], onInterrupt = std::move(onInterrupt)] {
        char byte;
        bool fired = false;
        ssize_t n;
        while ((n = read(readFd, &byte, 1)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            if (!fired) onInterrupt();
            fired = true;
        }
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &state_->previous);
}

InterruptGuard::~InterruptGuard() {
    if (!state_->watcher.joinable()) return;
    sigaction(SIGINT, &state_->previous, nullptr);
    close(state_->fds[1]);  // ends the watcher's read
    state_->watcher.join();
    close(state_->fds[0]);
    wakeFd = -1;
}

}  // namespace brontavel
