#include <gtest/gtest.h>

#include "api/http.hpp"

namespace brontavel {

TEST(Loopback, OnlyThisComputer) {
    for (const char* yes : {"http://localhost:8080/v1", "http://LOCALHOST", "http://127.0.0.1:1", "http://127.9.8.7",
                            "http://[::1]:80/", "http://user@127.0.0.1/"})
        EXPECT_TRUE(isLoopbackUrl(yes)) << yes;
    for (const char* no : {"http://example.com", "http://127.0.0.1.example.com", "http://128.0.0.1",
                           "http://localhost.evil.com", "http://127.0.0.1@evil.com", "http://[::2]", "localhost"})
        EXPECT_FALSE(isLoopbackUrl(no)) << no;
}

}  // namespace brontavel
