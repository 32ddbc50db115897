/*
 * Exercises URL classification, status phrases, redirect handling and one time-out message of the
 * HTTP layer. Redirects are tested at two levels: redirected is called alone to judge a single
 * answer, and sendFollowingRedirects is driven by a lambda that takes the place of the network and
 * calls redirected itself to produce the next hop. Both speak in the same three outcomes: another
 * request to send, no request because the exchange is finished, or an error. Only the last test
 * opens a real socket, and it stays on the loopback address.
 */
#include <gtest/gtest.h>

#include <thread>

#include "api/http.hpp"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/text.hpp"
#endif

namespace brontavel {

TEST(Loopback, OnlyThisComputer) {
    for (const char* yes : {"http://localhost:8080/v1", "http://LOCALHOST", "http://127.0.0.1:1", "http://127.9.8.7",
                            "http://[::1]:80/", "http://user@127.0.0.1/"})
        EXPECT_TRUE(isLoopbackUrl(yes)) << yes;
    for (const char* no : {"http://example.com", "http://127.0.0.1.example.com", "http://128.0.0.1",
                           "http://localhost.evil.com", "http://127.0.0.1@evil.com", "http://[::2]", "localhost"})
        EXPECT_FALSE(isLoopbackUrl(no)) << no;
}

// An answer whose status line has no phrase (HTTP/2 never has one) is shown with the standard one.
TEST(ReasonPhrase, StandardPhraseOrNone) {
    struct Case {
        int status;
        const char* phrase;
    } cases[] = {{200, "OK"}, {204, "No Content"}, {307, "Temporary Redirect"}, {404, "Not Found"},
                 {429, "Too Many Requests"}, {503, "Service Unavailable"}, {299, ""}, {599, ""}, {0, ""}};
    // A status without a standard phrase gives an empty string rather than an error, even for 0,
    // which is no HTTP status at all.
    for (const auto& c : cases) EXPECT_EQ(reasonPhrase(c.status), c.phrase) << c.status;
}

TEST(Redirect, FollowsOnlyWhereTheRequestMayGo) {
    struct Case {
        // A relative location is resolved against this address: from /v1/a, "/v2/b" replaces the
        // whole path, "b?y" only the last segment, and "?y" only the query. The result then
        // carries its port, 443 for https, whereas a full address is kept as the service wrote it.
        const char* from;
        // sameOrigin wants scheme, host and port to match, with case ignored and a default port
        // equal to a written one. anyHttps lets the host change, but only to https, or to a
        // loopback address when the request already went over http to loopback. Neither rule lets
        // https fall back to http, not even towards 127.0.0.1.
        Redirects rule;
        int status;
        const char* location;
        const char* to;  // the next address, "" for no redirect, or the error
    } cases[] = {
        {"https://api.test/v1/a?x=1", Redirects::sameOrigin, 307, "/v2/b", "https://api.test:443/v2/b"},
        {"https://api.test/v1/a", Redirects::sameOrigin, 308, "b?y", "https://api.test:443/v1/b?y"},
        {"https://api.test/v1/a?x", Redirects::sameOrigin, 302, "?y", "https://api.test:443/v1/a?y"},
        {"https://api.test/v1/a", Redirects::sameOrigin, 301, "HTTPS://API.test:443/c", "HTTPS://API.test:443/c"},
        {"http://127.0.0.1:8/a", Redirects::sameOrigin, 307, "//127.0.0.1:8/b", "http://127.0.0.1:8/b"},
        {"https://api.test/a", Redirects::sameOrigin, 200, "/elsewhere", ""},
        {"https://api.test/a", Redirects::sameOrigin, 304, "/elsewhere", ""},
        {"https://api.test/a", Redirects::sameOrigin, 302, "", ""},
        {"https://api.test/a", Redirects::sameOrigin, 307, "https://evil.test/a",
         "refused to follow a redirect to another address, https://evil.test:443"},
        {"https://api.test/a", Redirects::sameOrigin, 307, "https://api.test:8443/a",
         "refused to follow a redirect to another address, https://api.test:8443"},
        {"https://api.test/a", Redirects::sameOrigin, 301, "http://api.test/a",
         "refused to follow a redirect from https to http://api.test:80"},
        {"https://s3.test/up?sig=1", Redirects::anyHttps, 307, "https://eu.s3.test/up?sig=2",
         "https://eu.s3.test/up?sig=2"},
        {"https://s3.test/up", Redirects::anyHttps, 307, "http://127.0.0.1/up",
         "refused to follow a redirect from https to http://127.0.0.1:80"},
        {"http://127.0.0.1:9/up", Redirects::anyHttps, 307, "http://127.0.0.1:7/up", "http://127.0.0.1:7/up"},
        {"http://127.0.0.1:9/up", Redirects::anyHttps, 307, "http://s3.test/up",
         "refused to follow a redirect to http://s3.test:80: not an https:// address"},
        {"https://s3.test/up", Redirects::anyHttps, 307, "ftp://s3.test/up",
         "refused to follow a redirect to a malformed address"},
    };
    for (const auto& c : cases) {
        HttpRequest sent{.method = "POST", .url = c.from, .redirects = c.rule};
        auto next = redirected(sent, c.status, c.location);
        // Folds the nested result into one string: the error's text, the next address, or "" when
        // there is nothing to follow, as for 200, 304 or a redirect status with an empty location.
        std::string got = !next ? next.error().text : *next ? (*next)->url : "";
        EXPECT_EQ(got, c.to) << c.from << " " << c.status << " " << c.location;
    }
}

TEST(Redirect, SeeOtherAsksAgainWithGetWhileTemporaryResendsTheBody) {
    HttpRequest post{.method = "POST",
                     .url = "https://api.test/v1/env",
                     .headers = {{"Content-Type", "x"}},
                     .body = "{}",
                     .hasBody = true};
    // These statuses turn the POST into a GET without a body, so the Content-Type has to go too:
    // it would describe a body that is no longer sent.
    for (int status : {301, 302, 303}) {
        auto get = redirected(post, status, "/v1/done");
        ASSERT_TRUE(get && *get) << status;
        EXPECT_EQ((*get)->method, "GET");
        EXPECT_FALSE((*get)->hasBody);
        EXPECT_TRUE((*get)->headers.empty());
    }
    // These keep the method and the body. The body is a string held in the request, so it can be
    // sent a second time without any help.
    for (int status : {307, 308}) {
        auto again = redirected(post, status, "/v1/other");
        ASSERT_TRUE(again && *again) << status;
        EXPECT_EQ((*again)->method, "POST");
        EXPECT_EQ((*again)->body, "{}");
    }
    HttpRequest put{.method = "PUT", .url = "https://s3.test/up", .redirects = Redirects::anyHttps};
    // A streamed body is used up by sending it, so it needs rewindBody before it can go out again.
    // Without one, the redirect must fail rather than send an empty or partial body.
    put.bodySource = [](char*, size_t) -> Result<size_t> { return 0; };
    auto stuck = redirected(put, 307, "https://eu.s3.test/up");
    ASSERT_FALSE(stuck);
    EXPECT_EQ(stuck.error().text, "refused to follow a redirect: the body can't be sent again");
    put.rewindBody = [] {};
    // The change to GET seen above for a POST does not apply to a PUT: on 302 it stays a PUT and
    // keeps its body source.
    auto resent = redirected(put, 302, "https://eu.s3.test/up");
    ASSERT_TRUE(resent && *resent);
    EXPECT_EQ((*resent)->method, "PUT");
    EXPECT_TRUE((*resent)->bodySource);
}

TEST(Redirect, StopsAfterTenHopsAndRewindsTheBodyBeforeEach) {
    int sent = 0, rewound = 0;
    HttpRequest put{.method = "PUT", .url = "https://s3.test/0", .redirects = Redirects::anyHttps};
    put.bodySource = [](char*, size_t) -> Result<size_t> { return 0; };
    put.rewindBody = [&] { ++rewound; };
    // Each answer redirects again, to "/1", "/2" and so on. The first send plus ten followed
    // redirects make 11 sends, and the redirect in the eleventh answer gives the error. The rewind
    // belongs to following a redirect, not to the first send, hence 10 and not 11.
    auto loop = sendFollowingRedirects(put, [&](const HttpRequest& r) -> Result<std::optional<HttpRequest>> {
        ++sent;
        return redirected(r, 307, "/" + std::to_string(sent));
    });
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().text, "stopped after 10 redirects");
    EXPECT_EQ(sent, 11);
    EXPECT_EQ(rewound, 10);

    sent = 0;
    auto twice = sendFollowingRedirects(put, [&](const HttpRequest& r) -> Result<std::optional<HttpRequest>> {
        // An answer with no next request ends the loop successfully: the third send is the last,
        // after two followed redirects.
        if (++sent == 3) return std::nullopt;
        return redirected(r, 308, "/next");
    });
    EXPECT_TRUE(twice);
    EXPECT_EQ(sent, 3);
}

// Slow redirects share the request's one time-out: a hop gets only what the hops before it left.
TEST(Redirect, OneDeadlineForTheWholeRequest) {
    using namespace std::chrono;
    // With 1000 ms in all and at least 400 ms spent in each hop, the hops may get at most 1000,
    // 600 and 200 ms. After the third, 1200 ms have passed, so no fourth starts. The error names
    // the whole time-out, "1s", not the remainder the last hop had.
    HttpRequest get{.url = "https://api.test/0", .timeout = milliseconds(1000)};
    std::vector<milliseconds> given;
    auto slow = sendFollowingRedirects(get, [&](const HttpRequest& r) -> Result<std::optional<HttpRequest>> {
        given.push_back(r.timeout);
        std::this_thread::sleep_for(milliseconds(400));
        return redirected(r, 302, "/next");
    });
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().text, "timed out after 1s");
    // Two hops are enough to pass, because a sleep may last longer than asked on a busy machine
    // and use up the time before a third.
    ASSERT_GE(given.size(), 2u);
    ASSERT_LE(given.size(), 3u);  // the fourth would start past the deadline
    for (size_t i = 0; i < given.size(); ++i) {
        EXPECT_LE(given[i], milliseconds(1000 - 400 * static_cast<int>(i))) << "hop " << i;
        // What is left must stay above zero, since a time-out of zero means no limit and would let
        // a late hop wait forever.
        EXPECT_GT(given[i], milliseconds(0)) << "hop " << i;
    }

    HttpRequest stream{.url = "https://api.test/0"};  // no time-out: none for any hop either
    int hops = 0;
    auto unlimited = sendFollowingRedirects(stream, [&](const HttpRequest& r) -> Result<std::optional<HttpRequest>> {
        EXPECT_EQ(r.timeout, milliseconds(0));
        if (++hops == 3) return std::nullopt;
        return redirected(r, 307, "/next");
    });
    EXPECT_TRUE(unlimited);
    EXPECT_EQ(hops, 3);
}

#ifndef _WIN32  // WinHTTP's side words its own time-out; this listener is a POSIX socket
TEST(Transport, ATimeOutSaysHowLongItWaited) {
    // A service that takes the connection and never answers.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port asks the system for any free one, and getsockname below reads back which it
    // chose, so the test can't collide with a service already running.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    // The system completes connections to a listening socket by itself, without a call to accept.
    // The client therefore connects and then waits for a reply that nobody sends, until its 300 ms
    // are over.
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    HttpRequest request{.url = format("https://127.0.0.1:%d/v1/me", ntohs(address.sin_port)),
                        .timeout = std::chrono::milliseconds(300)};
    auto sent = newTransport()->send(Context{}, request, HttpReceiver{});
    // Closed before the assertion, which leaves the test at once when it fails.
    close(listener);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().text, "timed out after 300ms");
}
#endif

}  // namespace brontavel
