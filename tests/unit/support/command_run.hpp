#pragma once
// Runs a command's run function in this process: the settings come from the environment alone
// (an empty settings folder), requests go to a scripted service and the streams to strings.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "guards.hpp"
#include "scripted_transport.hpp"

namespace brontavel {

inline constexpr const char* scriptedApi = "https://api.test";

using RunFunction = std::function<Outcome(Invocation&)>;

struct CommandRun {
    TempFolder settings;
    EnvGuard configHome{configHomeVariable, settings.path().string()};
    EnvGuard api{"BRONTAVEL_API", scriptedApi};
    EnvGuard token;
    std::shared_ptr<ScriptedTransport> service;
    Context ctx;
    std::istringstream in;
    std::ostringstream out, err;
    Io io{in, out, err};

    // Signed in with a token, or signed out when it is empty.
    CommandRun(const std::string& signedInWith, std::vector<ScriptedTransport::Answer> answers)
        : token("BRONTAVEL_TOKEN", signedInWith.empty() ? std::nullopt : std::optional(signedInWith)),
          service(std::make_shared<ScriptedTransport>(std::move(answers))) {}

    Outcome operator()(const RunFunction& run, std::vector<std::string> args) {
        Invocation invocation{ctx, io, std::move(args), service};
        return run(invocation);
    }

    // Each request sent as "METHOD URL", followed by its Authorization header when it has one.
    std::vector<std::string> requests() const {
        std::vector<std::string> lines;
        for (size_t n = 0; n < service->sent.size(); ++n) {
            std::string line = service->sent[n].method + " " + service->sent[n].url;
            if (auto auth = service->header(n, "Authorization"); !auth.empty()) line += "  Authorization: " + auth;
            lines.push_back(line);
        }
        return lines;
    }
};

// One run of a command against a scripted service, and what it should come to.
struct CommandCase {
    const char* name;
    RunFunction run;
    std::vector<std::string> args;
    std::string token;
    std::vector<ScriptedTransport::Answer> answers;
    std::string out;
    std::string error;  // empty: the run succeeds
    std::vector<std::string> requests;
};

inline void expectRun(const CommandCase& c) {
    SCOPED_TRACE(c.name);
    CommandRun run(c.token, c.answers);
    auto got = run(c.run, c.args);
    if (c.error.empty()) {
        EXPECT_TRUE(got) << got.error().text;
    } else {
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().text, c.error);
    }
    EXPECT_EQ(run.out.str(), c.out);
    EXPECT_EQ(run.err.str(), "");
    EXPECT_EQ(run.requests(), c.requests);
}

}  // namespace brontavel
