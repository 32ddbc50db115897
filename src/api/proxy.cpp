/*
 * Turns the environment's proxy variables, read through a function the caller passes in, into the
 * proxy choice for one request. The host is matched against the NO_PROXY list first; only an
 * uncovered host leads to the variable for its scheme being read and taken apart into server, user
 * and password. Nothing is kept between calls.
 */
#include "api/proxy.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace brontavel {

namespace {

std::string_view withoutBrackets(std::string_view host) {
    if (startsWith(host, "[") && endsWith(host, "]")) return host.substr(1, host.size() - 2);
    return host;
}

bool covers(std::string_view noProxy, std::string_view host) {
    std::string name = toLower(withoutBrackets(host));
    // An empty list counts as one empty entry, which is skipped below, and the last entry needs no
    // comma after it because a failed find is cut to the list's size.
    for (size_t start = 0; start <= noProxy.size();) {
        size_t end = std::min(noProxy.find(',', start), noProxy.size());
        std::string entry = toLower(withoutBrackets(trimSpace(noProxy.substr(start, end - start))));
        start = end + 1;
        if (entry == "*") return true;
        if (startsWith(entry, ".")) entry.erase(0, 1);
        // The added dot keeps the match to whole labels: "example.com" covers "api.example.com"
        // but not "myexample.com".
        if (!entry.empty() && (name == entry || endsWith(name, "." + entry))) return true;
    }
    return false;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// User names and passwords in an address are %-encoded.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        bool escape = text[i] == '%' && i + 2 < text.size();
        int high = escape ? hexValue(text[i + 1]) : -1;
        int low = escape ? hexValue(text[i + 2]) : -1;
        // A % without two hex digits after it is copied as it stands, so "50%" stays "50%", while
        // "%41" becomes 4 * 16 + 1 = 65, "A".
        if (high < 0 || low < 0) {
            out += text[i];
            continue;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// The errors name the variable, not its value, which may hold a password.
Result<ProxyChoice> parseProxy(const char* variable, std::string_view address) {
    std::string_view rest = address;
    if (size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
        std::string protocol = toLower(rest.substr(0, scheme));
        if (protocol != "http")
            return fail(errorf("unsupported proxy protocol \"%s\" in %s: only http:// proxies can be used",
                               protocol.c_str(), variable));
        rest.remove_prefix(scheme + 3);
    }
    rest = rest.substr(0, rest.find('/'));
    ProxyChoice choice{.kind = ProxyChoice::named};
    // The last @ ends the credentials and their first colon splits them: "u:a:b@c@host" gives user
    // "u", password "a:b@c" and server "host". Decoding comes after the split, so a %3A in the
    // user name doesn't divide it.
    if (size_t at = rest.rfind('@'); at != std::string_view::npos) {
        std::string_view credentials = rest.substr(0, at);
        size_t colon = credentials.find(':');
        choice.user = percentDecoded(credentials.substr(0, colon));
        if (colon != std::string_view::npos) choice.password = percentDecoded(credentials.substr(colon + 1));
        rest.remove_prefix(at + 1);
    }
    if (rest.empty() || startsWith(rest, ":")) return fail(errorf("malformed proxy address in %s", variable));
    choice.server = std::string(rest);
    size_t colon = rest.rfind(':'), bracket = rest.rfind(']');  // "[::1]" has no port, "[::1]:8080" has
    if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket))
        choice.server += ":1080";
    return choice;
}

}  // namespace

Result<ProxyChoice> proxyFromEnvironment(std::string_view scheme, std::string_view host,
                                         const std::function<std::string(const char*)>& env) {
    const char* variable = toLower(scheme) == "https" ? "HTTPS_PROXY" : "HTTP_PROXY";
    // Tested before the proxy variable is read, so a malformed proxy address fails no request to a
    // covered host.
    if (covers(env("NO_PROXY"), host)) return ProxyChoice{.kind = ProxyChoice::direct};
    std::string proxy = env(variable);
    if (proxy.empty()) return ProxyChoice{};
    return parseProxy(variable, proxy);
}

}  // namespace brontavel
