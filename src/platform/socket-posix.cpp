/*
 * Runs a TCP connection on a non-blocking socket: connecting, writing and reading each try the
 * system call first and go to wait only when it can't finish at once. wait polls the socket
 * together with a pipe owned by the connection, so a cancellation ends the poll by writing a byte
 * to it. The deadline is a point in time, so repeated waits within one call share it instead of
 * each starting afresh.
 */
#include "platform/socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace brontavel {

namespace {

Error systemError(const char* doing, int code) { return errorf("%s: %s", doing, std::strerror(code)); }

}  // namespace

Result<TcpConnection> TcpConnection::open(const Context& ctx, const std::string& address, uint16_t port,
                                          Deadline deadline) {
    sockaddr_storage peer{};
    socklen_t peerSize = 0;
    if (auto* v4 = reinterpret_cast<sockaddr_in*>(&peer); inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        peerSize = sizeof *v4;
    } else if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&peer);
               inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        peerSize = sizeof *v6;
    } else {
        return fail(errorf("%s is not an IP address", address.c_str()));
    }

    // Owns each descriptor as soon as it is stored, so the early returns below close whatever has
    // been opened.
    TcpConnection c;
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return fail(systemError("couldn't make a pipe", errno));
    c.wakeRead_ = wake[0];
    c.wakeWrite_ = wake[1];
    c.socket_ = socket(peer.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (c.socket_ < 0) return fail(systemError("couldn't open a socket", errno));
    // A request's head and body go out as written, not held back for an acknowledgement.
    int one = 1;
    setsockopt(c.socket_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    std::string what = "couldn't connect to " + address + " port " + std::to_string(port);
    if (connect(c.socket_, reinterpret_cast<sockaddr*>(&peer), peerSize) != 0) {
        if (errno != EINPROGRESS) return fail(systemError(what.c_str(), errno));
        if (auto s = c.wait(ctx, POLLOUT, deadline); !s) return fail(s.error());
        // Writable only means that the attempt has ended. SO_ERROR tells how: 0 when connected,
        // otherwise the errno value, such as ECONNREFUSED.
        int problem = 0;
        socklen_t size = sizeof problem;
        if (getsockopt(c.socket_, SOL_SOCKET, SO_ERROR, &problem, &size) != 0) problem = errno;
        if (problem != 0) return fail(systemError(what.c_str(), problem));
    }
    return c;
}

// Swapping leaves other with what this object held (-1 for each after the move constructor), so no
// descriptor is closed twice.
TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
    std::swap(socket_, other.socket_);
    std::swap(wakeRead_, other.wakeRead_);
    std::swap(wakeWrite_, other.wakeWrite_);
    return *this;
}

TcpConnection::~TcpConnection() {
    for (int fd : {socket_, wakeRead_, wakeWrite_})
        if (fd >= 0) close(fd);
}

Outcome TcpConnection::wait(const Context& ctx, short events, Deadline deadline) const {
    // Registered before the first check, so a cancellation that comes between the check and poll
    // still leaves a byte in the pipe and poll returns at once.
    auto wake = ctx.onCancel([fd = wakeWrite_] {
        char byte = 0;
        [[maybe_unused]] auto n = ::write(fd, &byte, 1);
    });
    for (;;) {
        if (auto s = ctx.check(); !s) return s;
        int timeout = -1;
        if (deadline) {
            // Rounded up: with 0.4 ms left poll waits 1 ms, where rounding down would report a
            // timeout before the deadline.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return fail(errorf("timed out"));
            // A wait longer than poll's int can hold is cut short, and the loop then works out the
            // rest.
            timeout = static_cast<int>(std::min<int64_t>(left.count(), INT_MAX));
        }
        pollfd fds[2] = {{socket_, events, 0}, {wakeRead_, POLLIN, 0}};
        int n = poll(fds, 2, timeout);
        if (n < 0 && errno != EINTR) return fail(systemError("couldn't wait for the connection", errno));
        // Errors and hang-ups count as ready too; the caller's next socket call reports them. A
        // wake byte alone goes round to the check above.
        if (n > 0 && fds[0].revents != 0) return {};
    }
}

Outcome TcpConnection::write(const Context& ctx, std::string_view bytes, Deadline deadline) {
    while (!bytes.empty()) {
        // May take only part of bytes, hence the loop. MSG_NOSIGNAL makes a closed peer an EPIPE
        // error instead of a SIGPIPE that would end the process.
        ssize_t n = send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n >= 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (auto s = wait(ctx, POLLOUT, deadline); !s) return s;
        } else if (errno != EINTR) {
            return fail(systemError("couldn't send the request", errno));
        }
    }
    return {};
}

Result<size_t> TcpConnection::read(const Context& ctx, char* buffer, size_t size, Deadline deadline) {
    for (;;) {
        // Data that is already here is returned without a look at ctx or the deadline.
        ssize_t n = recv(socket_, buffer, size, 0);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (auto s = wait(ctx, POLLIN, deadline); !s) return fail(s.error());
        } else if (errno != EINTR) {
            return fail(systemError("couldn't read the answer", errno));
        }
    }
}

}  // namespace brontavel
