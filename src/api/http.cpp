#include "api/http.hpp"

#include <charconv>

#include "base/text.hpp"

namespace brontavel {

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

bool isLoopbackUrl(std::string_view url) {
    size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return false;
    std::string_view authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host;
    if (startsWith(authority, "[")) {
        host = authority.substr(0, authority.find(']') + 1);
        return host == "[::1]";
    }
    host = authority.substr(0, authority.find(':'));
    std::string lower = toLower(host);
    return lower == "localhost" || isIpv4Loopback(lower);
}

}  // namespace brontavel
