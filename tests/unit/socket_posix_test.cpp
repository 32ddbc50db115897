/*
 * Exercises TCP connections over the loopback interface, with the listening end run by the test
 * itself. The kernel completes a handshake into the listener's backlog, so opening a connection
 * can succeed before, or without, an accept. Results carry either a value or an error whose text
 * is compared word for word, and waits are bounded by a deadline or ended by cancelling the shared
 * context.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/socket.hpp"

namespace brontavel {

namespace {

using std::chrono::steady_clock;

// A socket listening on 127.0.0.1 at a free port; connections wait in its backlog until accepted.
class Listener {
public:
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        // Port 0 lets the kernel pick a free port. getsockname then reads the choice back in
        // network byte order, hence the ntohs.
        sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 4);
        socklen_t size = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { close(fd_); }
    uint16_t port() const { return port_; }
    int accept() const { return ::accept(fd_, nullptr, nullptr); }

private:
    int fd_;
    uint16_t port_;
};

Deadline in(std::chrono::milliseconds d) { return steady_clock::now() + d; }

}  // namespace

TEST(TcpConnection, CarriesBytesBothWaysUntilThePeerCloses) {
    Context ctx;
    Listener listener;
    auto connection = TcpConnection::open(ctx, "127.0.0.1", listener.port(), in(std::chrono::seconds(10)));
    ASSERT_TRUE(connection) << connection.error().text;
    int peer = listener.accept();
    ASSERT_TRUE(connection->write(ctx, "ping", std::nullopt));
    char got[16] = {};
    ASSERT_EQ(read(peer, got, sizeof got), 4);
    EXPECT_EQ(std::string_view(got, 4), "ping");
    ASSERT_EQ(write(peer, "pong", 4), 4);
    // Bytes already sent still reach the other end after the close; the end of the stream follows
    // them.
    close(peer);
    std::string answer;
    // TCP keeps no message boundaries, so "pong" may come in several reads; a read of 0 bytes
    // means the peer has closed.
    for (;;) {
        auto n = connection->read(ctx, got, sizeof got, in(std::chrono::seconds(10)));
        ASSERT_TRUE(n) << n.error().text;
        if (*n == 0) break;
        answer.append(got, *n);
    }
    EXPECT_EQ(answer, "pong");
}

TEST(TcpConnection, SaysWhyItCouldNotConnect) {
    Context ctx;
    uint16_t port;
    {
        // The block ends this listener's life and closes its socket, which leaves a port number
        // nobody listens on.
        Listener closed;
        port = closed.port();
    }
    auto refused = TcpConnection::open(ctx, "127.0.0.1", port, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text,
              "couldn't connect to 127.0.0.1 port " + std::to_string(port) + ": Connection refused");
    auto named = TcpConnection::open(ctx, "localhost", port, std::nullopt);
    ASSERT_FALSE(named);
    EXPECT_EQ(named.error().text, "localhost is not an IP address");
}

TEST(TcpConnection, AWaitEndsAtTheDeadlineOrWhenTheRunIsCancelled) {
    Context ctx;
    Listener listener;  // accepts nothing and sends nothing
    auto connection = TcpConnection::open(ctx, "127.0.0.1", listener.port(), std::nullopt);
    ASSERT_TRUE(connection) << connection.error().text;
    char buffer[8];

    auto late = connection->read(ctx, buffer, sizeof buffer, in(std::chrono::milliseconds(20)));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().text, "timed out");

    auto start = steady_clock::now();
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ctx.cancel();
    });
    auto cancelled = connection->read(ctx, buffer, sizeof buffer, in(std::chrono::seconds(30)));
    // Joined before the assertions: a failed ASSERT returns from the test, and destroying a
    // joinable thread terminates the process.
    canceller.join();
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(isCancelled(cancelled.error()));
    // Far below the read's 30 second deadline, so only the cancellation at about 50 ms can have
    // ended the wait.
    EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace brontavel
