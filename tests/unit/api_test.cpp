/*
 * Checks how JSON text turns into records, how the client builds requests and judges answers, and
 * how the sign-in settings are kept on disk. Record tests go through decodeText, which hands back
 * either the filled record or the decoder's error. Client tests need no network: a Fixture gives
 * the client a transport that replays a scripted answer and keeps the requests it was sent, so a
 * test sets the answer first, makes the call, then looks at the result and at what was sent. The
 * config test works on process-wide environment variables and a scratch directory, and puts both
 * away at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "api/client.hpp"
#include "api/config.hpp"
#include "api/decode.hpp"
#include "api/json.hpp"
#include "api/records.hpp"
#include "platform/files.hpp"
#include "test_environment.hpp"

namespace brontavel {

namespace {

// Answers every request with one scripted answer, fed to the receiver in small chunks.
class ScriptedTransport : public HttpTransport {
public:
    // The default is a plain success with an empty body, so a test that scripts nothing still gets
    // an accepted answer as long as it asks for no record.
    HttpHead head{200, "200 OK"};
    std::string body;
    std::vector<HttpRequest> sent;
    // Counts what was offered to the receiver, including the chunk it refused, and adds up over
    // all requests sent through this transport.
    size_t bodyBytesTaken = 0;

    // Records the request before anything else, so it can be checked even when the receiver stops
    // the answer. An empty body gives the receiver a head and no onBody call.
    Outcome send(const Context&, const HttpRequest& request, const HttpReceiver& receiver) override {
        sent.push_back(request);
        receiver.onHead(head);
        // A body of 2500 bytes arrives as 1000, 1000 and 500, since substr cuts the last piece at
        // the end of the text.
        for (size_t i = 0; i < body.size(); i += 1000) {
            auto chunk = std::string_view(body).substr(i, 1000);
            bodyBytesTaken += chunk.size();
            // A failure from the receiver ends the answer at once and becomes the result of send.
            // This is how a size limit in the client can stop the reading.
            if (auto s = receiver.onBody(chunk); !s) return s;
        }
        return {};
    }
};

// The transport is shared between the fixture and the client, so an answer set after the client
// was built still takes effect. It must stay declared above the client, because members are
// initialised in that order and the client is given the pointer.
struct Fixture {
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    client c{"https://api.test/base", "tok", transport};
    Context ctx;

    // Builds the status line from both parts, so 500 and "Internal Server Error" become "500
    // Internal Server Error". Requests already recorded are kept.
    void answer(int status, std::string reason, std::string body) {
        transport->head = {status, std::to_string(status) + " " + reason};
        transport->body = std::move(body);
    }
};

// On failure the partly filled record is dropped and just the error goes back, so a test can't
// read half-decoded fields by mistake.
template <class T>
Result<T> decodeText(const std::string& text) {
    T out;
    if (auto s = decodeJson(text, out); !s) return fail(s.error());
    return out;
}

}  // namespace

// Keys match whatever their case, and unknown keys are skipped even when they hold nested lists or
// objects.
TEST(Records, DecodeToleratesCaseExtraKeysAndNull) {
    auto p = decodeText<project>(
        R"({"SLUG":"shop","Repo":"me/shop","productionUrl":"shop.app","live":true,"extra":[1,{"x":2}],
            "latestDeployment":{"id":"d1","status":"ready","createdAt":"2024-05-01T10:00:00.5+02:00",
                                "durationMs":null,"errorMessage":"boom"}})");
    ASSERT_TRUE(p) << p.error().text;
    EXPECT_EQ(p->Slug, "shop");
    EXPECT_EQ(p->Repo, "me/shop");
    EXPECT_EQ(p->ProductionURL, "shop.app");
    EXPECT_TRUE(p->Live);
    ASSERT_TRUE(p->Latest);
    EXPECT_FALSE(p->Latest->DurationMs);
    EXPECT_EQ(p->Latest->ErrorMessage, "boom");
    // The offset is taken off when decoding: 10:00:00.5 at +02:00 is 08:00:00.5 in UTC.
    EXPECT_EQ(p->Latest->CreatedAt, *parseRfc3339("2024-05-01T08:00:00.5Z"));

    // A missing key and an explicit null mean the same thing, no deployment.
    for (const char* noLatest : {R"({"slug":"a"})", R"({"slug":"a","latestDeployment":null})"}) {
        auto q = decodeText<project>(noLatest);
        ASSERT_TRUE(q);
        EXPECT_FALSE(q->Latest);
    }
    // Zero must stay apart from null: a duration of 0 is a value, and an empty optional would not
    // compare equal to it.
    auto d = decodeText<deployment>(R"({"durationMs":0})");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->DurationMs, 0);
}

// The error names the innermost key at fault, such as durationMs rather than latestDeployment. A
// fraction like 1.5 is refused instead of being rounded.
TEST(Records, WrongTypesFail) {
    struct Case {
        const char *json, *error;
    } cases[] = {
        {R"({"slug":5})", "\"slug\" should be text, not a number"},
        {R"({"live":"yes"})", "\"live\" should be true or false, not text"},
        {R"({"latestDeployment":{"durationMs":1.5}})", "\"durationMs\" should be a whole number, not a number"},
        {R"({"latestDeployment":{"durationMs":"5"}})", "\"durationMs\" should be a whole number, not text"},
        {R"({"latestDeployment":{"createdAt":"yesterday"}})", "\"createdAt\" is not a time: \"yesterday\""},
        {R"({"latestDeployment":[]})", "expected an object, got a list"},
    };
    for (const auto& c : cases) {
        auto p = decodeText<project>(c.json);
        ASSERT_FALSE(p) << c.json;
        EXPECT_EQ(p.error().text, c.error);
    }
}

// A null list decodes to an empty one, while an object in place of a list is an error.
TEST(Records, ListsFromArraysOrNull) {
    auto none = decodeText<std::vector<envVar>>("null");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    auto two = decodeText<std::vector<envVar>>(R"([{"key":"A","value":"1","production":true},{"KEY":"B"}])");
    ASSERT_TRUE(two);
    ASSERT_EQ(two->size(), 2u);
    EXPECT_TRUE((*two)[0].Production);
    EXPECT_FALSE((*two)[0].Preview);
    EXPECT_EQ((*two)[1].Key, "B");
    EXPECT_FALSE(decodeText<std::vector<envVar>>("{}"));
}

// Decoding stops after the first complete value, so what follows it is ignored even if it isn't
// JSON. The byte 0xff can't occur in UTF-8, which makes the last text invalid.
TEST(Records, OnlyTheFirstValueIsRead) {
    auto u = decodeText<user>(R"({"login":"a"} {"login":"b"} trailing)");
    ASSERT_TRUE(u) << u.error().text;
    EXPECT_EQ(u->Login, "a");
    EXPECT_EQ(decodeText<user>("").error().text, "the answer is empty");
    EXPECT_EQ(decodeText<user>("<html>").error().text, "the answer is not JSON");
    EXPECT_EQ(decodeText<user>("{\"login\":\"\xff\"}").error().text, "the answer is not JSON");
}

// Statuses are compared exactly: "Building" with a capital and a status that isn't known both
// count as finished.
TEST(Records, ActiveOnlyWhileQueuedBuildingOrDeploying) {
    for (const char* s : {"queued", "building", "deploying"}) EXPECT_TRUE(deployment{.Status = s}.active());
    for (const char* s : {"ready", "error", "canceled", "", "Building", "paused"})
        EXPECT_FALSE(deployment{.Status = s}.active());
}

// The slash must be encoded, or a name such as "my app/x" would split into two path segments. Text
// outside ASCII is encoded byte by byte, so é gives two escapes.
TEST(Esc, EncodesOneSegment) {
    EXPECT_EQ(esc("my app/x"), "my%20app%2Fx");
    EXPECT_EQ(esc("a:b=c+d"), "a:b=c+d");
    EXPECT_EQ(esc("-_.~$&+:=@"), "-_.~$&+:=@");
    EXPECT_EQ(esc("?#%;,"), "%3F%23%25%3B%2C");
    EXPECT_EQ(esc("é"), "%C3%A9");
}

TEST(Loopback, OnlyThisComputer) {
    for (const char* yes : {"http://localhost:8080/v1", "http://LOCALHOST", "http://127.0.0.1:1", "http://127.9.8.7",
                            "http://[::1]:80/", "http://user@127.0.0.1/"})
        EXPECT_TRUE(isLoopbackUrl(yes)) << yes;
    for (const char* no : {"http://example.com", "http://127.0.0.1.example.com", "http://128.0.0.1",
                           "http://localhost.evil.com", "http://127.0.0.1@evil.com", "http://[::2]", "localhost"})
        EXPECT_FALSE(isLoopbackUrl(no)) << no;
}

// The path is added after the base's own path, not put in its place, so "/base" is still there in
// the address.
TEST(Client, SendsHeadersAndBodyToThePrefixedAddress) {
    Fixture f;
    f.answer(200, "OK", R"({"login":"alice"})");
    Json body{{"client", "laptop"}};
    user me;
    ASSERT_TRUE(f.c.doRequest(f.ctx, "POST", "/v1/cli/login", &body, &me));
    EXPECT_EQ(me.Login, "alice");
    const HttpRequest& r = f.transport->sent.at(0);
    EXPECT_EQ(r.url, "https://api.test/base/v1/cli/login");
    EXPECT_EQ(r.body, R"({"client":"laptop"})");
    EXPECT_EQ(r.timeout, std::chrono::seconds(60));
    using H = std::vector<std::pair<std::string, std::string>>;
    // The comparison covers order as well as content, so adding or moving a header in the client
    // fails here.
    EXPECT_EQ(r.headers, (H{{"Accept", "application/json"},
                            {"User-Agent", "brontavel-cli/0.4.0"},
                            {"Content-Type", "application/json"},
                            {"Authorization", "Bearer tok"}}));
}

// With status 204 there is nothing to decode, so the call succeeds and the preset login must come
// through unchanged.
TEST(Client, NoContentLeavesTheRecordAlone) {
    Fixture f;
    f.answer(204, "No Content", "");
    user me{.Login = "untouched"};
    ASSERT_TRUE(f.c.get(f.ctx, "/v1/me", me));
    EXPECT_EQ(me.Login, "untouched");
}

// The same empty 200 answer is judged by what the caller wants: get asks for a record and fails,
// the DELETE passes none and succeeds.
TEST(Client, EmptyAnswerFailsOnlyWhenARecordIsWanted) {
    Fixture f;
    f.answer(200, "OK", "");
    user me;
    auto got = f.c.get(f.ctx, "/v1/me", me);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, "GET /v1/me: the answer is empty");
    EXPECT_TRUE(f.c.doRequest(f.ctx, "DELETE", "/v1/tokens/current"));
}

TEST(Client, ErrorBodiesAreReadOnlyUpTo64KiB) {
    Fixture f;
    f.answer(500, "Internal Server Error", std::string(1 << 20, 'x'));
    auto got = f.c.doRequest(f.ctx, "GET", "/v1/projects");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, ErrorKind::api);
    EXPECT_EQ(got.error().status, 500);
    EXPECT_EQ(got.error().text, "GET /v1/projects: 500 Internal Server Error");
    // One chunk of slack is needed because the transport counts a chunk before the receiver can
    // refuse it. With chunks of 1000, the 66th brings the count to 66000, the first total past
    // 65536.
    EXPECT_LE(f.transport->bodyBytesTaken, 65536u + 1000u);
}

// An empty message is passed over in favour of the detail, and a detail of the wrong type is
// treated as absent, which leaves the method, path and status line as the text.
TEST(Client, RejectionTextPrefersFirstErrorMessageThenDetail) {
    struct Case {
        int status;
        std::string body, want;
    } cases[] = {
        {409, R"({"detail":"d","errors":[{"message":"m"}]})", "m"},
        {409, R"({"detail":"d","errors":[{"message":""}]})", "d"},
        {409, R"({"detail":"d","errors":[]})", "d"},
        {409, R"({"Detail":5})", "POST /p: 409 Conflict"},
        {401, "", "POST /p: 401 Unauthorized"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.answer(c.status, c.status == 401 ? "Unauthorized" : "Conflict", c.body);
        auto got = f.c.doRequest(f.ctx, "POST", "/p");
        ASSERT_FALSE(got) << c.body;
        EXPECT_EQ(got.error().text, c.want) << c.body;
        EXPECT_EQ(got.error().status, c.status);
    }
    Fixture f;
    f.answer(401, "Unauthorized", R"({"detail":"x"})");
    // An empty token stands for being signed out. A 401 then gets the notSignedIn kind, so callers
    // can tell it from a refused token.
    client signedOut("https://api.test", "", f.transport);
    auto got = signedOut.doRequest(f.ctx, "GET", "/v1/me");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, ErrorKind::notSignedIn);
}

TEST(Client, PlainHttpOnlyToThisComputer) {
    auto t = std::make_shared<ScriptedTransport>();
    Context ctx;
    for (const char* api : {"http://127.0.0.1:5000", "https://brontavel.app"})
        EXPECT_TRUE(client(api, "t", t).doRequest(ctx, "GET", "/v1/me")) << api;
    // The accepted addresses did send requests. Clearing them lets the final check show that the
    // refused ones sent nothing.
    t->sent.clear();
    for (const char* api : {"http://example.com", "ftp://example.com", "file:///etc"}) {
        client c(api, "secret", t);
        auto got = c.doRequest(ctx, "GET", "/v1/me");
        ASSERT_FALSE(got) << api;
        EXPECT_NE(got.error().text.find(api), std::string::npos);
        // The error may quote the address but must not carry the token.
        EXPECT_EQ(got.error().text.find("secret"), std::string::npos);
    }
    EXPECT_TRUE(t->sent.empty());
}

TEST(Config, WritesTwoSpaceJsonWithoutTheDefaultAddress) {
    // The process id keeps test processes running at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("brontavel-config-" + std::to_string(getpid()));
    setEnv(configHomeVariable, dir.string());
    // Both are cleared so that values set in the shell running the tests can't affect what is
    // loaded.
    unsetEnv("BRONTAVEL_API");
    unsetEnv("BRONTAVEL_TOKEN");
    // The default address is left out of the file, and loadConfig fills it in again.
    ASSERT_TRUE(saveConfig(defaultApi, "t1"));
    EXPECT_EQ(readFile(dir / "brontavel-cli" / "auth.json"), "{\n  \"token\": \"t1\"\n}\n");
    config loaded = loadConfig();
    EXPECT_EQ(loaded.API, defaultApi);
    EXPECT_EQ(loaded.Token, "t1");

    ASSERT_TRUE(saveConfig("http://localhost:1", "t2"));
    EXPECT_EQ(readFile(dir / "brontavel-cli" / "auth.json"),
              "{\n  \"api\": \"http://localhost:1\",\n  \"token\": \"t2\"\n}\n");

    ASSERT_TRUE(removeConfig());
    ASSERT_TRUE(removeConfig());  // already gone is fine
    // Loading without a file gives an empty token.
    EXPECT_EQ(loadConfig().Token, "");
    std::filesystem::remove_all(dir);
    unsetEnv(configHomeVariable);
}

}  // namespace brontavel
