/*
 * Checks the API client against a scripted transport: how it builds a request, how much of an
 * answer it reads, and how it turns a refusal into an error. A Fixture joins the client, the
 * transport and a context; a test scripts the answer, makes the call, then reads the result along
 * with the requests and byte count the transport kept.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "api/client.hpp"
#include "api/json.hpp"
#include "api/records.hpp"
#include "support/scripted_transport.hpp"

namespace brontavel {

namespace {

// Client and test hold the same transport, so answers may be changed between calls. The transport
// must be declared before the client, which is built from it.
struct Fixture {
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    client c{"https://api.test/base", "tok", transport};
    Context ctx;

    // Replaces the whole list, so nothing left from an earlier answer can be served by the next
    // call.
    void answer(ScriptedTransport::Answer a) { transport->answers = {std::move(a)}; }
};

}  // namespace

// Characters with a meaning of their own in an address, such as ?, # and %, must be escaped for a
// name to stay within one segment.
TEST(Esc, EncodesOneSegment) {
    EXPECT_EQ(esc("my app/x"), "my%20app%2Fx");
    EXPECT_EQ(esc("a:b=c+d"), "a:b=c+d");
    EXPECT_EQ(esc("-_.~$&+:=@"), "-_.~$&+:=@");
    EXPECT_EQ(esc("?#%;,"), "%3F%23%25%3B%2C");
    EXPECT_EQ(esc("é"), "%C3%A9");
}

TEST(Client, SendsHeadersAndBodyToThePrefixedAddress) {
    Fixture f;
    f.answer({200, R"({"login":"alice"})"});
    Json body{{"client", "laptop"}};
    user me;
    ASSERT_TRUE(f.c.doRequest(f.ctx, "POST", "/v1/cli/login", &body, &me));
    EXPECT_EQ(me.Login, "alice");
    const HttpRequest& r = f.transport->sent.at(0);
    EXPECT_EQ(r.url, "https://api.test/base/v1/cli/login");
    EXPECT_EQ(r.body, R"({"client":"laptop"})");
    EXPECT_EQ(r.timeout, std::chrono::seconds(60));
    using H = std::vector<std::pair<std::string, std::string>>;
    // The agent is taken from userAgent() rather than written out, so a new version number doesn't
    // break the test. The order of the headers is compared too.
    EXPECT_EQ(r.headers, (H{{"Accept", "application/json"},
                            {"User-Agent", userAgent()},
                            {"Content-Type", "application/json"},
                            {"Authorization", "Bearer tok"}}));
}

TEST(Client, NoContentLeavesTheRecordAlone) {
    Fixture f;
    f.answer({204});
    user me{.Login = "untouched"};
    ASSERT_TRUE(f.c.get(f.ctx, "/v1/me", me));
    EXPECT_EQ(me.Login, "untouched");
}

// An empty body is an error only for a caller that passes a record to fill. The DELETE passes
// none.
TEST(Client, EmptyAnswerFailsOnlyWhenARecordIsWanted) {
    Fixture f;
    f.answer({200});
    user me;
    auto got = f.c.get(f.ctx, "/v1/me", me);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, "GET /v1/me: the answer is empty");
    EXPECT_TRUE(f.c.doRequest(f.ctx, "DELETE", "/v1/tokens/current"));
}

TEST(Client, ErrorBodiesAreReadOnlyUpTo64KiB) {
    Fixture f;
    // The body is 1 MiB, sixteen times the limit, and isn't JSON, so the error falls back to the
    // status line.
    f.answer({500, std::string(1 << 20, 'x')});
    auto got = f.c.doRequest(f.ctx, "GET", "/v1/projects");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, ErrorKind::api);
    EXPECT_EQ(got.error().status, 500);
    EXPECT_EQ(got.error().text, "GET /v1/projects: 500 Internal Server Error");
    // The chunk that crosses the limit is counted as well, so the total may go over by up to one
    // chunk.
    EXPECT_LE(f.transport->bodyBytesTaken, 65536u + f.transport->chunkSize);
}

TEST(Client, AnswersAreReadUpTo64MiB) {
    Fixture f;
    // Larger chunks keep the number of receiver calls low: 64 MiB in pieces of 65536 bytes is 1024
    // calls.
    f.transport->chunkSize = 1 << 16;
    std::string head = R"({"login":"alice","pad":")", tail = "\"}";
    // The padding makes the body exactly 67108864 bytes, the largest that is accepted. It sits
    // under a key the record doesn't have, so it doesn't disturb the login.
    std::string body = head + std::string((64 << 20) - head.size() - tail.size(), 'x') + tail;
    f.answer({200, body});
    user me;
    ASSERT_TRUE(f.c.get(f.ctx, "/v1/me", me));
    EXPECT_EQ(me.Login, "alice");
    // One more byte goes over the limit. A space after the value would be harmless JSON, so the
    // size alone causes the failure.
    f.answer({200, body + " "});
    auto got = f.c.get(f.ctx, "/v1/me", me);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, "GET /v1/me: the answer is larger than 64 MiB");
}

// The text comes from the first error's message, then from the detail, then from the status line;
// empty or wrongly typed values are skipped.
TEST(Client, RejectionTextPrefersFirstErrorMessageThenDetail) {
    struct Case {
        ScriptedTransport::Answer answer;
        std::string want;
    } cases[] = {
        {{409, R"({"detail":"d","errors":[{"message":"m"}]})"}, "m"},
        {{409, R"({"detail":"d","errors":[{"message":""}]})"}, "d"},
        {{409, R"({"detail":"d","errors":[]})"}, "d"},
        {{409, R"({"Detail":5})"}, "POST /p: 409 Conflict"},
        {{401, ""}, "POST /p: 401 Unauthorized"},
        // the status line as the service wrote it
        {{503, "", "Back Soon"}, "POST /p: 503 Back Soon"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.answer(c.answer);
        auto got = f.c.doRequest(f.ctx, "POST", "/p");
        ASSERT_FALSE(got) << c.answer.body;
        EXPECT_EQ(got.error().text, c.want) << c.answer.body;
        EXPECT_EQ(got.error().status, c.answer.status);
    }
    Fixture f;
    f.answer({401, R"({"detail":"x"})"});
    // The same status means something else without a token: the kind is notSignedIn, whatever the
    // body says.
    client signedOut("https://api.test", "", f.transport);
    auto got = signedOut.doRequest(f.ctx, "GET", "/v1/me");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, ErrorKind::notSignedIn);
}

// Plain http is accepted for a loopback address, https for any host here. Other schemes are
// refused before the transport is used, and the error names the address without giving away the
// token.
TEST(Client, PlainHttpOnlyToThisComputer) {
    auto t = std::make_shared<ScriptedTransport>();
    Context ctx;
    for (const char* api : {"http://127.0.0.1:5000", "https://brontavel.app"})
        EXPECT_TRUE(client(api, "t", t).doRequest(ctx, "GET", "/v1/me")) << api;
    t->sent.clear();
    for (const char* api : {"http://example.com", "ftp://example.com", "file:///etc"}) {
        client c(api, "secret", t);
        auto got = c.doRequest(ctx, "GET", "/v1/me");
        ASSERT_FALSE(got) << api;
        EXPECT_NE(got.error().text.find(api), std::string::npos);
        EXPECT_EQ(got.error().text.find("secret"), std::string::npos);
    }
    EXPECT_TRUE(t->sent.empty());
}

}  // namespace brontavel
