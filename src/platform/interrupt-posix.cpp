#include "platform/interrupt.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>

#include "platform/file.hpp"

namespace brontavel {

namespace {
// The handler may only write to a pipe; a watcher thread does the rest.
int wakeFd = -1;

constexpr std::array<std::pair<int, Interrupt>, 3> handled{
    {{SIGINT, Interrupt::interrupt}, {SIGTERM, Interrupt::terminate}, {SIGHUP, Interrupt::hangup}}};

void onSignal(int signal) {
    int saved = errno;
    char byte = static_cast<char>(signal);
    [[maybe_unused]] auto n = write(wakeFd, &byte, 1);
    errno = saved;
}

Interrupt kindOf(int signal) {
    for (auto [number, kind] : handled)
        if (number == signal) return kind;
    return Interrupt::interrupt;
}
}  // namespace

struct InterruptGuard::State {
    int fds[2] = {-1, -1};
    struct sigaction previous[handled.size()]{};
    std::thread watcher;
};

InterruptGuard::InterruptGuard(std::function<void(Interrupt)> onInterrupt) : state_(std::make_unique<State>()) {
    if (pipe2(state_->fds, O_CLOEXEC) != 0) return;
    wakeFd = state_->fds[1];
    state_->watcher = std::thread([readFd = state_->fds[0], onInterrupt = std::move(onInterrupt)] {
        char byte;
        bool fired = false;
        ssize_t n;
        while ((n = read(readFd, &byte, 1)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            if (fired) {
                removeTemporaryFiles();
                _exit(exitCode(kindOf(byte)));
            }
            onInterrupt(kindOf(byte));
            fired = true;
        }
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < handled.size(); ++i) sigaction(handled[i].first, &action, &state_->previous[i]);
}

InterruptGuard::~InterruptGuard() {
    if (!state_->watcher.joinable()) return;
    for (size_t i = 0; i < handled.size(); ++i) sigaction(handled[i].first, &state_->previous[i], nullptr);
    close(state_->fds[1]);  // ends the watcher's read
    state_->watcher.join();
    close(state_->fds[0]);
    wakeFd = -1;
}

}  // namespace brontavel
