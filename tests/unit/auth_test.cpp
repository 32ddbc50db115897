#include <gtest/gtest.h>

#include "commands/auth.hpp"
#include "support/command_run.hpp"

namespace brontavel {

TEST(Whoami, RequestsAndOutput) {
    const CommandCase cases[] = {
        {.name = "signed in",
         .run = runWhoami,
         .token = "tok",
         .answers = {{200, R"({"login":"alice","name":"Alice A."})"}},
         .out = "alice\n",
         .requests = {"GET https://api.test/v1/me  Authorization: Bearer tok"}},
        {.name = "signed out: nothing is asked", .run = runWhoami, .error = "not signed in. Run: brontavel login"},
        {.name = "a token the service refuses",
         .run = runWhoami,
         .token = "old",
         .answers = {{401, R"({"detail":"this token was revoked"})"}},
         .error = "this token was revoked",
         .requests = {"GET https://api.test/v1/me  Authorization: Bearer old"}},
    };
    for (const auto& c : cases) expectRun(c);
}

}  // namespace brontavel
