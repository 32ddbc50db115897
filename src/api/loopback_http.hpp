#pragma once
// Plain http to this computer, spoken over a socket of our own: such a request needs none of the
// TLS, proxy and protocol machinery that loading libcurl would cost at start-up.
#include <optional>
#include <string>

#include "api/http.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "platform/socket.hpp"

namespace brontavel {

class LoopbackHttp {
public:
    // request goes to an http:// address on this computer, and no variable that libcurl would take
    // a proxy from is set (libcurl serves those requests, so a proxy is used as before).
    static bool serves(const HttpRequest& request);

    // One exchange, as a transport's SendOnce: the redirect to follow, if any. The connection is
    // kept for the next request to the same address when the answer allows it.
    Result<std::optional<HttpRequest>> sendOnce(const Context& ctx, const HttpRequest& request,
                                                const HttpReceiver& receiver);

private:
    std::optional<TcpConnection> idle_;
    std::string idleOrigin_;  // "host:port" of idle_
};

}  // namespace brontavel
