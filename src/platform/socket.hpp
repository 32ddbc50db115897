#pragma once
// TCP connections whose every wait ends when the run is cancelled or a deadline passes.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.hpp"
#include "base/error.hpp"

namespace brontavel {

// None: wait as long as it takes.
using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// An open connection, closed when the handle goes; move-only. A wait that reaches the deadline
// fails with "timed out", a cancelled one with the cancellation error.
class TcpConnection {
public:
    // Connects to address, an IPv4 or IPv6 address in numeric form ("127.0.0.1", "::1").
    static Result<TcpConnection> open(const Context& ctx, const std::string& address, uint16_t port, Deadline deadline);

    TcpConnection(TcpConnection&& other) noexcept { *this = std::move(other); }
    TcpConnection& operator=(TcpConnection&& other) noexcept;
    ~TcpConnection();

    // Sends all of bytes.
    Outcome write(const Context& ctx, std::string_view bytes, Deadline deadline);
    // What has arrived, once at least one byte has; 0 when the peer has closed the connection.
    Result<size_t> read(const Context& ctx, char* buffer, size_t size, Deadline deadline);

private:
    TcpConnection() = default;
    Outcome wait(const Context& ctx, short events, Deadline deadline) const;

    int socket_ = -1;
    int wakeRead_ = -1, wakeWrite_ = -1;  // a cancellation writes here to end a wait at once
};

}  // namespace brontavel
