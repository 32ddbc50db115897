/*
 * Holds the rules for HTTP addresses and redirects that transports share; it opens no connection
 * itself. sendFollowingRedirects runs one exchange at a time through a callback and goes on while
 * that callback returns another request. Such a request comes from redirected, which splits the
 * old and the new address with splitUrl and compares schemes and origins before it builds the next
 * hop. isLoopbackUrl rests on splitUrl too, so these checks all read an address the same way.
 * Nothing is kept between calls.
 */
#include "api/http.hpp"

#include <algorithm>
#include <charconv>

#include "base/duration.hpp"
#include "base/text.hpp"

namespace brontavel {

// The 100 KB in this text has to agree with maxHeadBytes in http1.cpp, where AnswerReader::feed
// raises this error.
Error headerTooLarge() { return errorf("the service's answer has headers over 100 KB"); }

// The views point at string literals, so they stay valid for good. An unlisted code gives an empty
// phrase, and AnswerReader::statusLine then shows the number alone.
std::string_view reasonPhrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Request Entity Too Large";
        case 415: return "Unsupported Media Type";
        case 422: return "Unprocessable Entity";
        case 423: return "Locked";
        case 425: return "Too Early";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        default: return "";
    }
}

namespace {

bool isIpv4Loopback(std::string_view host) {
    int parts = 0;
    for (size_t start = 0; start <= host.size(); ++parts) {
        size_t end = host.find('.', start);
        if (end == std::string_view::npos) end = host.size();
        int value = -1;
        auto [ptr, ec] = std::from_chars(host.data() + start, host.data() + end, value);
        // The number has to fill its whole part: without the ptr test "1x" would pass as 1.
        if (ec != std::errc{} || ptr != host.data() + end || value > 255 || (parts == 0 && value != 127)) return false;
        start = end + 1;
    }
    return parts == 4;
}

constexpr int maxRedirects = 10;

std::string origin(const UrlParts& u) { return u.scheme + "://" + toLower(u.host) + ":" + std::to_string(u.port); }

// location read against the address it came from, as a browser would.
std::string resolveLocation(const UrlParts& base, std::string_view location) {
    size_t scheme = location.find("://");
    if (scheme != std::string_view::npos && location.find_first_of("/?#") > scheme) return std::string(location);
    if (startsWith(location, "//")) return base.scheme + ":" + std::string(location);
    std::string root = base.scheme + "://" + base.host + ":" + std::to_string(base.port);
    if (startsWith(location, "/")) return root + std::string(location);
    std::string path = base.target.substr(0, base.target.find('?'));
    if (startsWith(location, "?")) return root + path + std::string(location);
    // Replaces what follows the last slash: from "/a/b?x=1", the location "c" leads to "/a/c". The
    // query was cut off first, as it may hold slashes of its own.
    return root + path.substr(0, path.rfind('/') + 1) + std::string(location);
}

}  // namespace

Result<std::optional<HttpRequest>> redirected(const HttpRequest& sent, int status, std::string_view location) {
    bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    location = trimSpace(location);
    // A redirect status without a Location counts as an ordinary answer, so the caller treats it
    // as the final one.
    if (!redirect || location.empty()) return std::nullopt;
    auto from = splitUrl(sent.url);
    if (!from) return fail(from.error());
    std::string url = resolveLocation(*from, location);
    auto to = splitUrl(url);
    if (!to) return fail(errorf("refused to follow a redirect to a malformed address"));
    // Only the origin is named: a storage address carries its signature.
    if (from->scheme == "https" && to->scheme != "https")
        return fail(errorf("refused to follow a redirect from https to %s", origin(*to).c_str()));
    // The scheme and port are part of the origin, so even a move from http to https on the same
    // host is refused here.
    if (sent.redirects == Redirects::sameOrigin && origin(*from) != origin(*to))
        return fail(errorf("refused to follow a redirect to another address, %s", origin(*to).c_str()));
    // Plain http is still allowed to this computer, but only from an http address, since the check
    // above has already refused the step down from https.
    if (sent.redirects == Redirects::anyHttps && to->scheme != "https" && !isLoopbackUrl(url))
        return fail(errorf("refused to follow a redirect to %s: not an https:// address", origin(*to).c_str()));

    // The copy takes over the headers, time-out and redirect policy, so a later redirect is held
    // to the same policy.
    HttpRequest next = sent;
    next.url = std::move(url);
    // A 302 after a PUT keeps the method and body, while a 303 turns whatever was sent into a GET.
    if (status == 303 || ((status == 301 || status == 302) && sent.method == "POST")) {
        next.method = "GET";
        next.body.clear();
        next.hasBody = false;
        // requestMessage announces a length whenever bodySource is set, whatever the method, so it
        // must go along with the in-memory body.
        next.bodySource = nullptr;
        next.bodyLength = 0;
        std::erase_if(next.headers, [](const auto& h) { return toLower(h.first) == "content-type"; });
    } else if (next.bodySource && !next.rewindBody) {
        return fail(errorf("refused to follow a redirect: the body can't be sent again"));
    }
    return next;
}

Outcome sendFollowingRedirects(const HttpRequest& request, const SendOnce& sendOnce) {
    using namespace std::chrono;
    // The time-out is the whole request's: each hop gets what the ones before left.
    auto deadline = steady_clock::now() + request.timeout;
    auto next = sendOnce(request);
    for (int followed = 0; next && *next; ++followed) {
        // Ten redirects make eleven exchanges with the first request; an eleventh redirect ends
        // here.
        if (followed == maxRedirects) return fail(errorf("stopped after %d redirects", maxRedirects));
        HttpRequest hop = std::move(**next);
        // Without a limit the deadline equals the starting time, so this test keeps such requests
        // from timing out at once.
        if (request.timeout.count() > 0) {
            // Rounded up, so 0.3 ms left still counts as 1 ms. Zero must not reach hop.timeout,
            // where it would mean no limit.
            auto left = ceil<milliseconds>(deadline - steady_clock::now());
            if (left.count() <= 0) return fail(errorf("timed out after %s", formatDuration(request.timeout).c_str()));
            hop.timeout = left;
        }
        // The previous hop may have read the source already. This relies on sendOnce building its
        // next request with redirected, which refuses a streamed body that has no rewindBody.
        if (hop.bodySource) hop.rewindBody();
        next = sendOnce(hop);
    }
    if (!next) return fail(next.error());
    return {};
}

Result<UrlParts> splitUrl(std::string_view url) {
    // The address itself stays out of the errors: a storage address carries its signature.
    auto malformed = [] { return fail(errorf("malformed address")); };
    size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) return malformed();
    UrlParts parts{.scheme = toLower(url.substr(0, schemeEnd))};
    if (parts.scheme != "http" && parts.scheme != "https")
        return fail(errorf("protocol \"%s\" not supported", parts.scheme.c_str()));
    std::string_view rest = url.substr(schemeEnd + 3);
    size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, authorityEnd), target = rest.substr(authorityEnd);
    target = target.substr(0, target.find('#'));
    parts.target = startsWith(target, "/") ? std::string(target) : "/" + std::string(target);
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

    // A missing "]" gives npos, and adding 1 wraps it to 0, which the next line catches. A colon
    // ends the host only outside brackets, as IPv6 addresses contain colons.
    size_t hostEnd = startsWith(authority, "[") ? authority.find(']') + 1 : authority.find(':');
    if (hostEnd == 0) return malformed();  // "[" without its "]"
    hostEnd = std::min(hostEnd, authority.size());
    parts.host = authority.substr(0, hostEnd);
    std::string_view port = authority.substr(hostEnd);
    if (parts.host.empty() || (!port.empty() && !startsWith(port, ":"))) return malformed();
    parts.port = parts.scheme == "https" ? 443 : 80;
    // A lone ":" after the host keeps the scheme's default port.
    if (port.size() > 1) {
        port.remove_prefix(1);
        int value = 0;
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc{} || end != port.data() + port.size() || value < 1 || value > 65535) return malformed();
        parts.port = static_cast<uint16_t>(value);
    }
    return parts;
}

// Judges the text alone and looks up no name. An address that splitUrl refuses is not loopback.
bool isLoopbackUrl(std::string_view url) {
    auto parts = splitUrl(url);
    if (!parts) return false;
    std::string host = toLower(parts->host);
    return host == "localhost" || host == "[::1]" || isIpv4Loopback(host);
}

}  // namespace brontavel
