/*
 * Works out which proxy Windows wants for an address and keeps WinHTTP sessions to match. The
 * user's settings are read once into a SystemProxy, which systemRoute then resolves for a given
 * url, asking WinHTTP when detection or a configuration script is set. Sessions holds two maps
 * under one mutex: routes by origin, and open sessions by route. An empty proxy in a Route means a
 * direct connection.
 */
#include "api/winhttp-routes.hpp"

#include "platform/win32.hpp"

namespace brontavel {

namespace {

// WinHTTP hands these strings over to the caller, so each must pass through here exactly once; a
// null one becomes an empty string.
std::wstring taken(LPWSTR text) {
    std::wstring value = text ? text : L"";
    GlobalFree(text);
    return value;
}

}  // namespace

SystemProxy readSystemProxy() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return {};
    return {config.fAutoDetect != FALSE,
            taken(config.lpszAutoConfigUrl),
            {taken(config.lpszProxy), taken(config.lpszProxyBypass)}};
}

Route systemRoute(HINTERNET session, const std::wstring& url, const SystemProxy& system) {
    // Without detection or a script there is nothing to ask, and the fixed proxy applies to every
    // url. It is also the fallback when the lookup below fails.
    if (!system.autoDetect && system.autoConfigUrl.empty()) return system.fixed;
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (system.autoDetect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!system.autoConfigUrl.empty()) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = system.autoConfigUrl.c_str();
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO found{};
    if (!WinHttpGetProxyForUrl(session, url.c_str(), &options, &found)) return system.fixed;
    // Both strings are taken before the access type is checked, so they are freed even when the
    // route is then emptied.
    Route route{taken(found.lpszProxy), taken(found.lpszProxyBypass)};
    if (found.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) route = {};
    return route;
}

std::wstring originOf(std::wstring_view url) {
    size_t start = url.find(L"://");
    start = start == std::wstring_view::npos ? 0 : start + 3;
    return std::wstring(url.substr(0, url.find_first_of(L"/?#", start)));
}

// An empty Route is a known answer, a direct connection; only nullopt means the origin hasn't been
// resolved yet.
std::optional<Route> Sessions::knownRoute(const std::wstring& origin) {
    std::lock_guard lock(mutex_);
    if (auto known = routes_.find(origin); known != routes_.end()) return known->second;
    return std::nullopt;
}

// The lock isn't held between the lookup and this call, so two threads may resolve the same
// origin; the later result stays.
void Sessions::rememberRoute(const std::wstring& origin, const Route& route) {
    std::lock_guard lock(mutex_);
    routes_[origin] = route;
}

bool useLogonCredentials(HINTERNET request) {
    DWORD offered = 0, first = 0, target = 0;
    if (!WinHttpQueryAuthSchemes(request, &offered, &first, &target) || target != WINHTTP_AUTH_TARGET_PROXY)
        return false;
    // Only these two carry the signed-in user's logon; a null name and password ask for it.
    // https://learn.microsoft.com/en-us/windows/win32/winhttp/authentication-in-winhttp
    DWORD scheme = (offered & WINHTTP_AUTH_SCHEME_NEGOTIATE) ? WINHTTP_AUTH_SCHEME_NEGOTIATE
                   : (offered & WINHTTP_AUTH_SCHEME_NTLM)    ? WINHTTP_AUTH_SCHEME_NTLM
                                                             : 0;
    // A proxy that offers neither scheme, Basic alone for instance, gets no credentials and the
    // caller sees false.
    if (scheme == 0) return false;
    // The default policy offers the logon to intranet hosts only; this is the proxy the user's own
    // settings name, and the credentials set below go to it alone.
    // https://learn.microsoft.com/en-us/windows/win32/winhttp/winhttprequestautologonpolicy
    DWORD policy = WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW;
    WinHttpSetOption(request, WINHTTP_OPTION_AUTOLOGON_POLICY, &policy, sizeof policy);
    return WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, scheme, nullptr, nullptr, nullptr);
}

Result<std::shared_ptr<void>> Sessions::forRoute(const Route& route) {
    // Held while the session is opened too, so threads asking for the same route at once share a
    // single session.
    std::lock_guard lock(mutex_);
    if (auto open = open_.find(route); open != open_.end()) return open->second;
    // No user agent of WinHTTP's own: a request names its own or goes without, as with libcurl.
    HINTERNET session =
        route.proxy.empty()
            ? WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)
            : WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, route.proxy.c_str(),
                          route.bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : route.bypass.c_str(), 0);
    if (session == nullptr) return fail(errorf("couldn't start WinHTTP: %s", systemMessage(GetLastError()).c_str()));
    // The map keeps a reference of its own, so the session outlives the caller's use and serves
    // later requests. A failed open returns above without storing anything, and the next call
    // tries again.
    return open_[route] = std::shared_ptr<void>(session, HandleCloser{});
}

}  // namespace brontavel
