#include "api/http.hpp"

#include <algorithm>
#include <charconv>

#include "base/text.hpp"

namespace brontavel {

Error headerTooLarge() { return errorf("the service's answer has headers over 100 KB"); }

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
        if (ec != std::errc{} || ptr != host.data() + end || value > 255 || (parts == 0 && value != 127)) return false;
        start = end + 1;
    }
    return parts == 4;
}

}  // namespace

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

    size_t hostEnd = startsWith(authority, "[") ? authority.find(']') + 1 : authority.find(':');
    if (hostEnd == 0) return malformed();  // "[" without its "]"
    hostEnd = std::min(hostEnd, authority.size());
    parts.host = authority.substr(0, hostEnd);
    std::string_view port = authority.substr(hostEnd);
    if (parts.host.empty() || (!port.empty() && !startsWith(port, ":"))) return malformed();
    parts.port = parts.scheme == "https" ? 443 : 80;
    if (port.size() > 1) {
        port.remove_prefix(1);
        int value = 0;
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc{} || end != port.data() + port.size() || value < 1 || value > 65535) return malformed();
        parts.port = static_cast<uint16_t>(value);
    }
    return parts;
}

bool isLoopbackUrl(std::string_view url) {
    auto parts = splitUrl(url);
    if (!parts) return false;
    std::string host = toLower(parts->host);
    return host == "localhost" || host == "[::1]" || isIpv4Loopback(host);
}

}  // namespace brontavel
