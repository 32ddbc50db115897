#pragma once
// The proxy the environment asks for, for an HTTP layer that does not read the environment itself.
#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace brontavel {

struct ProxyChoice {
    enum Kind {
        system,  // the environment says nothing: the system's settings decide
        direct,  // NO_PROXY covers the host
        named,   // through server
    } kind = system;
    std::string server;  // "host:port"
    std::string user, password;
};

// HTTPS_PROXY for https, HTTP_PROXY for http ("[http://][user:password@]host[:port][/]", port 1080
// when left out), unless NO_PROXY covers the host: a comma-separated list of names, each covering
// itself and the names below it ("example.com" and ".example.com" both cover "api.example.com"),
// or "*" for every host. An empty variable counts as unset; only http proxies are supported.
Result<ProxyChoice> proxyFromEnvironment(std::string_view scheme, std::string_view host,
                                         const std::function<std::string(const char*)>& env);

}  // namespace brontavel
