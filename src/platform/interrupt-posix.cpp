/*
 * Carries signals out of the handler through a pipe: the handler writes the signal number as one
 * byte, and a watcher thread reads it and acts outside signal context. The first byte calls
 * onInterrupt, a second one ends the process. The handler finds the pipe through one global
 * descriptor, so only one guard may be active at a time.
 */
#include "platform/interrupt.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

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
    // write may change errno, which the interrupted code could be about to read, hence the save
    // and restore around it.
    [[maybe_unused]] auto n = write(wakeFd, &byte, 1);
    errno = saved;
}

Interrupt kindOf(int signal) {
    for (auto [number, kind] : handled)
        if (number == signal) return kind;
    return Interrupt::interrupt;
}

void* runWatch(void* watch) {
    (*static_cast<std::function<void()>*>(watch))();
    return nullptr;
}

// The watcher sleeps through nearly every run. Started on the caller's core, starting and joining
// it wakes no idle core, which costs about a millisecond on virtual machines: a twentieth of a
// whole signed-in request there.
bool startOnThisCore(pthread_t& thread, std::function<void()>& watch) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
#ifdef __linux__
    if (int core = sched_getcpu(); core >= 0) {
        cpu_set_t cores;
        CPU_ZERO(&cores);
        CPU_SET(core, &cores);
        pthread_attr_setaffinity_np(&attr, sizeof cores, &cores);
    }
#endif
    bool started = pthread_create(&thread, &attr, runWatch, &watch) == 0;
    pthread_attr_destroy(&attr);
    return started;
}
}  // namespace

struct InterruptGuard::State {
    int fds[2] = {-1, -1};
    struct sigaction previous[handled.size()]{};
    // The watcher thread runs this object by reference, so it must stay in place until the join.
    std::function<void()> watch;
    pthread_t watcher{};
    bool watching = false;
};

InterruptGuard::InterruptGuard(std::function<void(Interrupt)> onInterrupt) : state_(std::make_unique<State>()) {
    // Close-on-exec matters for the end of the run: a child program holding the write end would
    // keep the watcher's read, and so the join, from finishing.
    if (pipe2(state_->fds, O_CLOEXEC) != 0) return;
    state_->watch = [readFd = state_->fds[0], onInterrupt = std::move(onInterrupt)] {
        char byte;
        bool fired = false;
        ssize_t n;
        while ((n = read(readFd, &byte, 1)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            if (fired) {
                // _exit runs no destructors or exit handlers, so temporary files are removed here
                // first.
                removeTemporaryFiles();
                _exit(exitCode(kindOf(byte)));
            }
            onInterrupt(kindOf(byte));
            fired = true;
        }
    };
    state_->watching = startOnThisCore(state_->watcher, state_->watch);
    if (!state_->watching) {
        close(state_->fds[0]);
        close(state_->fds[1]);
        return;
    }
    // Set before the handlers are installed, so they have a pipe to write to from the first
    // signal.
    wakeFd = state_->fds[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < handled.size(); ++i) sigaction(handled[i].first, &action, &state_->previous[i]);
}

InterruptGuard::~InterruptGuard() {
    if (!state_->watching) return;
    // The old handlers return before the pipe closes, so that later signals don't reach a closed
    // descriptor.
    for (size_t i = 0; i < handled.size(); ++i) sigaction(handled[i].first, &state_->previous[i], nullptr);
    close(state_->fds[1]);  // ends the watcher's read
    pthread_join(state_->watcher, nullptr);
    close(state_->fds[0]);
    wakeFd = -1;
}

}  // namespace brontavel
