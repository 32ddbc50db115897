#pragma once
// The HTTP layer under the request client, the event streams and the upload.
// One transport serves a whole run, so its connections are reused between requests.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"

namespace brontavel {

// Where a redirect may lead. API calls stay with their own origin, so the token and request bodies
// never go elsewhere; the storage upload may move to any https address. Neither goes from https to http.
enum class Redirects { sameOrigin, anyHttps };

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool hasBody = false;
    // Streams the body instead, bodyLength bytes in all: fills the buffer and returns how many
    // bytes it wrote, 0 at the end. Called on the sending thread.
    std::function<Result<size_t>(char*, size_t)> bodySource;
    int64_t bodyLength = 0;
    // Starts the streamed body again from its first byte; without it a redirect can't resend the body.
    std::function<void()> rewindBody;
    Redirects redirects = Redirects::sameOrigin;
    // Zero means no limit (event streams); counted from sending until the body is read.
    std::chrono::milliseconds timeout{0};
};

struct HttpHead {
    int status = 0;
    std::string statusText;  // "404 Not Found"
};

// Receives the answer: its head first, then the body in chunks. Returning an error from
// onBody stops the transfer and that error becomes the result of send.
struct HttpReceiver {
    std::function<void(const HttpHead&)> onHead;
    std::function<Outcome(std::string_view)> onBody;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Sends the request; fails only when no complete answer arrived (network, TLS,
    // time-out, cancellation) or the receiver stopped it.
    virtual Outcome send(const Context& ctx, const HttpRequest& request, const HttpReceiver& receiver) = 0;
};

std::unique_ptr<HttpTransport> newTransport();

// The request to send after an answer with this status and Location header: none when the answer is
// no redirect, an error when the redirect leads where the request may not go. 303 (and 301 or 302
// after a POST) asks again with GET and no body; the others send the same request to the new address.
Result<std::optional<HttpRequest>> redirected(const HttpRequest& sent, int status, std::string_view location);

// What a transport does for one exchange: sends request and answers the redirect to follow, if any.
using SendOnce = std::function<Result<std::optional<HttpRequest>>(const HttpRequest&)>;
// Sends request, then each redirect it leads to, up to 10.
Outcome sendFollowingRedirects(const HttpRequest& request, const SendOnce& sendOnce);

struct UrlParts {
    std::string scheme;  // "http" or "https"
    std::string host;    // an IPv6 address keeps its brackets
    uint16_t port = 0;   // the scheme's own when the address names none
    std::string target;  // path and query, "/" at least; the fragment is left out
};

// The parts of an http or https address; another scheme or a malformed address is an error.
Result<UrlParts> splitUrl(std::string_view url);

// The error for an answer whose headers pass what the transports read (100 KB).
Error headerTooLarge();

// "Not Found" for 404; empty for codes without a standard phrase.
std::string_view reasonPhrase(int status);
// The host of an http(s) address is this computer: localhost, 127.0.0.0/8 or [::1].
bool isLoopbackUrl(std::string_view url);

}  // namespace brontavel
