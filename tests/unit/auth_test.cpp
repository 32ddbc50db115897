/*
 * Runs the whoami command against scripted answers from the service. Each case sets the options,
 * the token and the answers, then states the output, the error and the requests expected;
 * expectRun takes the case from there.
 */
#include <gtest/gtest.h>

#include "commands/auth.hpp"
#include "support/command_run.hpp"

namespace brontavel {

TEST(Whoami, RequestsAndOutput) {
    // The options are captured by value because the returned function runs later, when the
    // parameter it was built from is gone.
    auto whoami = [](WhoamiOptions o) -> RunFunction { return [o](Invocation& r) { return runWhoami(r, o); }; };
    const CommandCase cases[] = {
        {.name = "signed in",
         .run = whoami({}),
         .token = "tok",
         .answers = {{200, R"({"login":"alice","name":"Alice A."})"}},
         .out = "alice\n",
         .requests = {"GET https://api.test/v1/me  Authorization: Bearer tok"}},
        {.name = "signed out: nothing is asked", .run = whoami({}), .error = "not signed in. Run: brontavel login"},
        {.name = "a token the service refuses",
         .run = whoami({}),
         .token = "old",
         .answers = {{401, R"({"detail":"this token was revoked"})"}},
         .error = "this token was revoked. Check BRONTAVEL_TOKEN",
         .requests = {"GET https://api.test/v1/me  Authorization: Bearer old"}},
        {.name = "--json: one object, a name never sent as null",
         .run = whoami({.json = true}),
         .token = "tok",
         .answers = {{200, R"({"login":"alice","plan":"pro"})"}},
         .out = "{\n  \"login\": \"alice\",\n  \"name\": null\n}\n",
         .requests = {"GET https://api.test/v1/me  Authorization: Bearer tok"}},
    };
    // The signed-out case lists no requests: without a token the command must fail before asking
    // the service.
    for (const auto& c : cases) expectRun(c);
}

}  // namespace brontavel
