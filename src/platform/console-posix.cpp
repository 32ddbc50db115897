#include "platform/console.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/system.hpp"

namespace brontavel {

namespace {

int fdOf(StdStream stream) { return stream == StdStream::out ? STDOUT_FILENO : STDERR_FILENO; }

// A pipe the context's cancellation writes to, so a poll on the terminal wakes at once.
class WakePipe {
public:
    WakePipe() {
        if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
    }
    ~WakePipe() {
        for (int fd : fds_)
            if (fd >= 0) close(fd);
    }
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;
    int readEnd() const { return fds_[0]; }
    void wake() const {
        char byte = 1;
        [[maybe_unused]] auto n = write(fds_[1], &byte, 1);
    }

private:
    int fds_[2];
};

// Turns the terminal's echo off (keeping the echo of Enter) while alive.
class EchoOff {
public:
    EchoOff() {
        if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        // TCSANOW: what was typed ahead of the prompt stays to be read.
        active_ = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

}  // namespace

namespace {

// Woken once, when the run is cancelled, and left readable from then on.
const WakePipe& writesEnded() {
    static const WakePipe pipe;
    return pipe;
}

// A pipe or socket can wait for ever on a reader that stopped reading.
bool mayWaitForReader(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

}  // namespace

bool writeStd(StdStream stream, std::string_view bytes) {
    int fd = fdOf(stream);
    static const bool waits[] = {mayWaitForReader(STDOUT_FILENO), mayWaitForReader(STDERR_FILENO)};
    bool mayWait = waits[stream == StdStream::out ? 0 : 1];
    while (!bytes.empty()) {
        size_t size = bytes.size();
        if (mayWait) {
            pollfd fds[2] = {{fd, POLLOUT, 0}, {writesEnded().readEnd(), POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            // Once the run is cancelled, only what the reader takes at once is written.
            if (fds[0].revents == 0) return false;
            // Room was reported: up to PIPE_BUF bytes then go without waiting.
            size = std::min<size_t>(size, PIPE_BUF);
        }
        ssize_t n = write(fd, bytes.data(), size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void endBlockedWrites() { writesEnded().wake(); }

bool showsSequences(StdStream stream) { return isTerminal(stream == StdStream::out ? stdout : stderr); }

int terminalColumns(StdStream stream) {
    winsize size{};
    return ioctl(fdOf(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

Result<std::optional<std::string>> readTypedLine(const Context& ctx, bool echo) {
    WakePipe wakePipe;
    auto wakeOnCancel = ctx.onCancel([&wakePipe] { wakePipe.wake(); });
    std::optional<EchoOff> quiet;
    if (!echo) quiet.emplace();
    // Ctrl+C or the end of input leaves the cursor after the prompt: what comes next, an error or
    // the shell's prompt, starts a line of its own.
    auto leftEarly = [] { writeStd(StdStream::err, "\n"); };
    std::string line;
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakePipe.readEnd(), POLLIN, 0}};
        int ready = poll(fds, 2, -1);
        if (ctx.cancelled()) {
            leftEarly();
            return fail(cancelledError());
        }
        if (ready < 0 && errno == EINTR) continue;
        // A terminal hands over a line at a time, so a read never takes what follows the line.
        char buffer[4096];
        ssize_t n = ready < 0 ? -1 : read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // The end of input, or a failed read: what was typed so far is the line.
        if (n <= 0) {
            leftEarly();
            return line.empty() ? std::nullopt : std::optional(line);
        }
        line.append(buffer, static_cast<size_t>(n));
        if (line.back() == '\n') {
            line.pop_back();
            return std::optional(line);
        }
    }
}

}  // namespace brontavel
