#include <gtest/gtest.h>

#include "api/http.hpp"

namespace brontavel {

TEST(Url, SplitsHttpAddresses) {
    struct Case {
        const char* url;
        const char* scheme;
        const char* host;
        uint16_t port;
        const char* target;
    };
    const Case cases[] = {
        {"https://api.test", "https", "api.test", 443, "/"},
        {"http://api.test", "http", "api.test", 80, "/"},
        {"HTTPS://Api.Test:8443/v1/me", "https", "Api.Test", 8443, "/v1/me"},
        {"http://127.0.0.1:5000/a/b?x=1&y=/z", "http", "127.0.0.1", 5000, "/a/b?x=1&y=/z"},
        {"https://api.test?x=1", "https", "api.test", 443, "/?x=1"},
        {"https://api.test/page#part", "https", "api.test", 443, "/page"},
        {"https://api.test#part", "https", "api.test", 443, "/"},
        {"http://[::1]:8080/v1", "http", "[::1]", 8080, "/v1"},
        {"http://[::1]/", "http", "[::1]", 80, "/"},
        {"https://user:secret@api.test/x", "https", "api.test", 443, "/x"},
        {"http://127.0.0.1@evil.test/", "http", "evil.test", 80, "/"},
        {"http://api.test:/x", "http", "api.test", 80, "/x"},
        {"https://storage.test/put?sig=a@b:c", "https", "storage.test", 443, "/put?sig=a@b:c"},
    };
    for (const auto& c : cases) {
        auto got = splitUrl(c.url);
        ASSERT_TRUE(got) << c.url << ": " << got.error().text;
        EXPECT_EQ(got->scheme, c.scheme) << c.url;
        EXPECT_EQ(got->host, c.host) << c.url;
        EXPECT_EQ(got->port, c.port) << c.url;
        EXPECT_EQ(got->target, c.target) << c.url;
    }
}

TEST(Url, RefusesOtherSchemesAndMalformedAddresses) {
    const std::pair<const char*, const char*> cases[] = {
        {"ftp://files.test/a", "protocol \"ftp\" not supported"},
        {"file:///etc/passwd", "protocol \"file\" not supported"},
        {"api.test/v1", "malformed address"},
        {"https://", "malformed address"},
        {"https:///path", "malformed address"},
        {"https://:443/", "malformed address"},
        {"http://[::1/", "malformed address"},
        {"http://[::1]x/", "malformed address"},
        {"http://api.test:0/", "malformed address"},
        {"http://api.test:65536/", "malformed address"},
        {"http://api.test:80x/", "malformed address"},
        {"https://user:secret@api.test:x/", "malformed address"},  // the password stays out of it
    };
    for (const auto& [url, error] : cases) {
        auto got = splitUrl(url);
        ASSERT_FALSE(got) << url;
        EXPECT_EQ(got.error().text, error) << url;
    }
}

}  // namespace brontavel
