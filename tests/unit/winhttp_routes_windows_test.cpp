#include <gtest/gtest.h>

#include "api/winhttp-routes.hpp"
#include "platform/win32.hpp"

namespace brontavel {

TEST(WinHttpRoutes, OriginIsSchemeHostAndPort) {
    struct Case {
        const wchar_t* url;
        const wchar_t* origin;
    };
    for (const auto& c : std::vector<Case>{
             {L"https://api.example.com/v1/projects?limit=5", L"https://api.example.com"},
             {L"https://localhost:8443/v1/user", L"https://localhost:8443"},
             {L"http://[::1]:8080", L"http://[::1]:8080"},
             {L"https://storage.example.com?sig=1", L"https://storage.example.com"},
             {L"https://example.com#top", L"https://example.com"},
         })
        EXPECT_EQ(narrow(originOf(c.url)), narrow(c.origin)) << narrow(c.url);
}

TEST(WinHttpRoutes, RoutesAreKeptPerOrigin) {
    Sessions sessions;
    EXPECT_EQ(sessions.knownRoute(L"https://a.example"), std::nullopt);
    sessions.rememberRoute(L"https://a.example", {L"proxy.example:8080", L"<local>"});
    EXPECT_EQ(sessions.knownRoute(L"https://a.example"), (Route{L"proxy.example:8080", L"<local>"}));
    EXPECT_EQ(sessions.knownRoute(L"https://b.example"), std::nullopt);
    EXPECT_EQ(sessions.knownRoute(L"http://a.example"), std::nullopt);  // another scheme may route elsewhere
}

}  // namespace brontavel
