/*
 * Carries plain http to this computer over TcpConnection and keeps at most one idle connection for
 * a later GET to the same origin. sendOnce runs one exchange: it builds the message, takes the
 * kept connection or opens one, writes with sendRequest and reads with readAnswer. The callbacks
 * pass the answer to the receiver, or hold a redirect back and return it to the caller. idle_ and
 * idleOrigin_ carry over from one call to the next.
 */
#include "api/loopback_http.hpp"

#include <vector>

#include "api/http1.hpp"
#include "base/text.hpp"
#include "platform/system.hpp"

namespace brontavel {

namespace {

// The addresses a loopback host name stands for, in the order to try them.
std::vector<std::string> addressesOf(const std::string& host) {
    std::string name = toLower(host);
    if (name == "localhost") return {"127.0.0.1", "::1"};
    // splitUrl keeps the brackets, but the address itself has none: "[::1]" becomes "::1".
    if (startsWith(name, "[")) return {name.substr(1, name.size() - 2)};
    return {name};
}

Result<TcpConnection> openConnection(const Context& ctx, const UrlParts& url, Deadline deadline) {
    Result<TcpConnection> connection = fail(errorf("no address for %s", url.host.c_str()));
    for (const auto& address : addressesOf(url.host)) {
        connection = TcpConnection::open(ctx, address, url.port, deadline);
        // A failed address leads to the next, so localhost can still be reached over IPv6; a
        // cancellation ends the search. The last error is the one returned.
        if (connection || isCancelled(connection.error())) break;
    }
    return connection;
}

Outcome sendRequest(const Context& ctx, TcpConnection& connection, const std::string& message,
                    const HttpRequest& request, Deadline deadline) {
    if (auto s = connection.write(ctx, message, deadline); !s) return s;
    if (!request.bodySource) return {};
    std::vector<char> buffer(64 * 1024);
    // Never asks for more than the announced Content-Length: with full reads, 150000 bytes go out
    // as 65536, 65536 and 18928.
    for (int64_t left = request.bodyLength; left > 0;) {
        auto n = request.bodySource(buffer.data(), static_cast<size_t>(std::min<int64_t>(left, buffer.size())));
        if (!n) return fail(n.error());
        // The length has already been sent, so a short body can't be passed off as complete.
        if (*n == 0) return fail(errorf("the body to send ended %lld bytes early", static_cast<long long>(left)));
        if (auto s = connection.write(ctx, {buffer.data(), *n}, deadline); !s) return s;
        left -= static_cast<int64_t>(*n);
    }
    return {};
}

Outcome readAnswer(const Context& ctx, TcpConnection& connection, AnswerReader& reader,
                   const AnswerReader::OnHead& onHead, const AnswerReader::OnBody& onBody, Deadline deadline) {
    std::vector<char> buffer(64 * 1024);
    // Ends as soon as the answer is whole, without waiting for the peer to close a connection that
    // could be kept.
    while (!reader.complete()) {
        auto n = connection.read(ctx, buffer.data(), buffer.size(), deadline);
        if (!n) return fail(n.error());
        if (*n == 0) return reader.closed();
        if (auto s = reader.feed({buffer.data(), *n}, onHead, onBody); !s) return s;
    }
    return {};
}

}  // namespace

bool LoopbackHttp::serves(const HttpRequest& request) {
    if (!startsWith(toLower(request.url), "http://") || !isLoopbackUrl(request.url)) return false;
    // libcurl ignores HTTP_PROXY in capitals for http (a web server's CGI can set it).
    for (const char* proxy : {"http_proxy", "all_proxy", "ALL_PROXY"})
        if (!getEnv(proxy).empty()) return false;
    return true;
}

Result<std::optional<HttpRequest>> LoopbackHttp::sendOnce(const Context& ctx, const HttpRequest& request,
                                                          const HttpReceiver& receiver) {
    if (auto s = ctx.check(); !s) return fail(s.error());
    auto url = splitUrl(request.url);
    if (!url) return fail(url.error());
    auto message = requestMessage(request, *url);
    if (!message) return fail(message.error());
    Deadline deadline;
    // One deadline covers connecting, sending and reading, and the second try as well.
    if (request.timeout.count() > 0) deadline = std::chrono::steady_clock::now() + request.timeout;

    std::string origin = toLower(url->host) + ":" + std::to_string(url->port);
    std::optional<TcpConnection> connection;
    // A request that changes something is never sent twice: it gets a new connection, not one that may be stale.
    if (idle_ && idleOrigin_ == origin && request.method == "GET") connection = std::move(idle_);
    // Closes a kept connection that wasn't taken. After a move the optional still counts as full,
    // so it needs the reset in that case too.
    idle_.reset();
    // The second pass has reused at false, which rules out a third.
    for (bool reused = connection.has_value();; reused = false) {
        if (!connection) {
            auto opened = openConnection(ctx, *url, deadline);
            if (!opened) return fail(opened.error());
            connection = std::move(*opened);
        }
        std::optional<HttpRequest> redirect;
        // Each try needs its own reader, as a reader can't start over.
        AnswerReader reader(request.method);
        auto onHead = [&](const AnswerHead& answer) -> Outcome {
            auto next = redirected(request, answer.head.status, answer.location);
            if (!next) return fail(next.error());
            // The receiver never sees the head of a redirect that will be followed.
            if (*next) redirect = std::move(*next);
            else if (receiver.onHead) receiver.onHead(answer.head);
            return {};
        };
        // A redirect's body is read to keep the connection, and dropped.
        auto onBody = [&](std::string_view piece) {
            return redirect || !receiver.onBody ? Outcome{} : receiver.onBody(piece);
        };
        Outcome exchanged = sendRequest(ctx, *connection, *message, request, deadline);
        if (exchanged) exchanged = readAnswer(ctx, *connection, reader, onHead, onBody, deadline);
        if (exchanged) {
            // Kept only after a complete answer; otherwise unread bytes could be taken for the
            // start of the next one.
            if (reader.keepsConnection()) {
                idle_ = std::move(connection);
                idleOrigin_ = origin;
            }
            return redirect;
        }
        // A kept connection the service has closed meanwhile gives nothing back: once more on a new one.
        bool stale =
            reused && reader.receivedNothing() && !ctx.cancelled() && (!request.bodySource || request.rewindBody);
        // Since the reader got no bytes, the receiver hasn't been called, and a second try can't
        // deliver anything twice.
        if (!stale) return fail(exchanged.error());
        // The failed try may have used up part of the body.
        if (request.bodySource) request.rewindBody();
        connection.reset();
    }
}

}  // namespace brontavel
