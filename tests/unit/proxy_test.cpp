#include <gtest/gtest.h>

#include <map>

#include "api/proxy.hpp"

namespace brontavel {

namespace {

struct ProxyCase {
    const char* scheme;
    const char* host;
    std::map<std::string, std::string> env;
    ProxyChoice::Kind kind;
    std::string server, user, password;
};

}  // namespace

TEST(Proxy, FromTheEnvironment) {
    using enum ProxyChoice::Kind;
    const ProxyCase cases[] = {
        {"https", "api.test", {}, system},
        {"https", "api.test", {{"HTTPS_PROXY", ""}, {"NO_PROXY", ""}}, system},
        {"https", "api.test", {{"HTTPS_PROXY", "http://proxy:3128"}}, named, "proxy:3128"},
        {"https", "api.test", {{"HTTPS_PROXY", "proxy:3128"}}, named, "proxy:3128"},
        {"HTTPS", "api.test", {{"HTTPS_PROXY", "HTTP://proxy/"}}, named, "proxy:1080"},
        {"https", "api.test", {{"HTTPS_PROXY", "http://10.0.0.1"}}, named, "10.0.0.1:1080"},
        {"https", "api.test", {{"HTTPS_PROXY", "http://[::1]"}}, named, "[::1]:1080"},
        {"https", "api.test", {{"HTTPS_PROXY", "http://[::1]:8080/x"}}, named, "[::1]:8080"},
        {"https", "api.test", {{"HTTP_PROXY", "http://proxy:8080"}}, system},
        {"http", "api.test", {{"HTTPS_PROXY", "http://proxy:3128"}}, system},
        {"http", "api.test", {{"HTTP_PROXY", "http://proxy:8080"}}, named, "proxy:8080"},
        {"https",
         "api.test",
         {{"HTTPS_PROXY", "http://us%40er:p%3Ass%zz@proxy:3128"}},
         named,
         "proxy:3128",
         "us@er",
         "p:ss%zz"},
        {"https", "api.test", {{"HTTPS_PROXY", "http://user@proxy:3128"}}, named, "proxy:3128", "user"},
        {"https", "api.test", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "api.test"}}, direct},
        {"https", "v1.api.test", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", ".api.test"}}, direct},
        {"https", "v1.api.test", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "api.test"}}, direct},
        {"https", "notapi.test", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "api.test"}}, named, "p:1"},
        {"https", "API.Test", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "example.com, api.TEST ,"}}, direct},
        {"https", "[::1]", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "::1"}}, direct},
        {"https", "anything", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "*"}}, direct},
        {"https", "anything", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "*.other"}}, named, "p:1"},
        // Without a proxy variable NO_PROXY still wins over the system's settings.
        {"https", "api.test", {{"NO_PROXY", "api.test"}}, direct},
    };
    for (const auto& c : cases) {
        auto env = [&](const char* name) {
            auto found = c.env.find(name);
            return found == c.env.end() ? std::string() : found->second;
        };
        auto got = proxyFromEnvironment(c.scheme, c.host, env);
        ASSERT_TRUE(got) << c.host << ": " << got.error().text;
        EXPECT_EQ(got->kind, c.kind) << c.scheme << "://" << c.host;
        EXPECT_EQ(got->server, c.server) << c.scheme << "://" << c.host;
        EXPECT_EQ(got->user, c.user) << c.scheme << "://" << c.host;
        EXPECT_EQ(got->password, c.password) << c.scheme << "://" << c.host;
    }
}

// The errors never show the address, which may hold a password.
TEST(Proxy, OnlyHttpProxiesWithAHost) {
    for (const auto& [address, error] : std::map<std::string, std::string>{
             {"socks5://u:pw@p:1080",
              "unsupported proxy protocol \"socks5\" in HTTPS_PROXY: only http:// proxies can be used"},
             {"HTTPS://p:443", "unsupported proxy protocol \"https\" in HTTPS_PROXY: only http:// proxies can be used"},
             {"http://:3128", "malformed proxy address in HTTPS_PROXY"},
             {"http://user:pw@", "malformed proxy address in HTTPS_PROXY"},
         }) {
        auto got = proxyFromEnvironment(
            "https", "api.test", [&](const char* name) { return std::string(name) == "HTTPS_PROXY" ? address : ""; });
        ASSERT_FALSE(got) << address;
        EXPECT_EQ(got.error().text, error);
    }
}

}  // namespace brontavel
