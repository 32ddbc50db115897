#pragma once
// How a request reaches its server under WinHTTP: straight, or through which proxy.
#include <windows.h>

#include <winhttp.h>

#include <compare>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace brontavel {

struct HandleCloser {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};

struct Route {
    std::wstring proxy;   // "host:port", or WinHTTP's per-scheme list; empty: straight to the server
    std::wstring bypass;  // the names that skip the proxy, in WinHTTP's form
    auto operator<=>(const Route&) const = default;
};

// The user's proxy settings (Internet Options).
struct SystemProxy {
    bool autoDetect = false;
    std::wstring autoConfigUrl;
    Route fixed;
};

SystemProxy readSystemProxy();

// The route the system's settings give url: a proxy script or automatic detection decides first,
// and without an answer from them the fixed proxy applies. Blocks while a script is fetched.
Route systemRoute(HINTERNET session, const std::wstring& url, const SystemProxy& system);

// "scheme://host:port" of url (its origin), which the system's route is looked up for.
std::wstring originOf(std::wstring_view url);

// One session per route, since Wine honours a proxy only when it is set for a whole session. Each
// keeps its connections for reuse, and lives as long as the requests that use it. The system's
// route for an origin is looked up once a run: a proxy script may take long to answer.
class Sessions {
public:
    Result<std::shared_ptr<void>> forRoute(const Route& route);
    std::optional<Route> knownRoute(const std::wstring& origin);
    void rememberRoute(const std::wstring& origin, const Route& route);

private:
    std::mutex mutex_;
    std::map<Route, std::shared_ptr<void>> open_;
    std::map<std::wstring, Route> routes_;
};

// After a proxy's 407: has request answer with the signed-in user's credentials (Negotiate or NTLM,
// as the system's automatic logon policy allows). False when the proxy offers neither.
bool useLogonCredentials(HINTERNET request);

}  // namespace brontavel
