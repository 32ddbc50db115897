/*
 * Runs the wait for a project's runtime and the pause and resume commands against a scripted
 * transport, which hands out queued answers and records what was sent. Answers are used up in
 * turn, so they must be queued in the order the code asks for them. The wait tests check the
 * outcome, the printed line and the polls; the command tests are table rows that name the expected
 * requests with their output or error.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "api/client.hpp"
#include "commands/pause.hpp"
#include "support/command_run.hpp"
#include "support/scripted_transport.hpp"

namespace brontavel {

using namespace std::chrono_literals;

namespace {

// Members are initialised in the order they are declared, so service must stand before c, and the
// streams before io.
struct Wait {
    std::shared_ptr<ScriptedTransport> service = std::make_shared<ScriptedTransport>();
    client c{"https://api.test", "t", service};
    Context ctx;
    std::istringstream in;
    std::ostringstream out, err;
    Io io{in, out, err};

    // Answers the runtime polls with these states in turn, the last one for ever.
    Outcome run(const std::vector<std::string>& states) {
        for (const auto& body : states) service->answers.push_back({200, body});
        // Times in milliseconds keep the case that never reaches running short.
        return waitRunning(ctx, c, io, "shop", "shop.app", Pace{1ms, 1ms, 200ms});
    }
};

}  // namespace

TEST(WaitRunning, PollsUntilRunning) {
    Wait w;
    // An empty status counts as not running yet, so the first two answers each lead to another
    // poll and the third ends the wait: three requests.
    ASSERT_TRUE(w.run({R"({"status":"starting"})", R"({"status":""})", R"({"status":"running"})"}));
    EXPECT_EQ(w.service->sent.size(), 3u);
    EXPECT_EQ(w.service->sent.back().url, "https://api.test/v1/projects/shop/runtime");
    EXPECT_EQ(w.out.str(), "✓ Running at https://shop.app\n");
}

TEST(WaitRunning, FailedAndTimedOut) {
    Wait failed;
    // Without a detail the message stops after the colon and its space.
    EXPECT_EQ(failed.run({R"({"status":"failed"})"}).error().text, "it didn't start: ");
    Wait reason;
    EXPECT_EQ(reason.run({R"({"status":"failed","detail":"port 3000 never opened"})"}).error().text,
              "it didn't start: port 3000 never opened");
    Wait stuck;
    // The status is compared with its case: Running is not running, so the same answer repeats
    // until the time is used up.
    EXPECT_EQ(stuck.run({R"({"status":"Running"})"}).error().text, "still starting; check with: brontavel logs shop");
    EXPECT_GT(stuck.service->sent.size(), 1u);
    EXPECT_EQ(stuck.out.str(), "");
}

TEST(PauseResume, RequestsAndOutput) {
    const std::string shop = R"({"slug":"shop","productionUrl":"shop.app"})";
    // The options are captured by value, because the returned function is called after this
    // lambda's parameter is gone.
    auto pause = [](PauseOptions o) -> RunFunction { return [o](Invocation& r) { return runPause(r, o); }; };
    auto resume = [](ResumeOptions o) -> RunFunction { return [o](Invocation& r) { return runResume(r, o); }; };
    // The project is looked up first, and the slug from that answer goes into the second request:
    // Shop 2 is asked for as Shop%202 and paused as shop-2. An argument wins over --project, a
    // failed lookup ends the run after one request, and without a token no Authorization header is
    // sent. A 401 gives the login hint in place of the service's own detail.
    const CommandCase cases[] = {
        {.name = "pause, named by argument",
         .run = pause({.project = "ignored"}),
         .args = {"shop"},
         .token = "tok",
         .answers = {{200, shop}, {204}},
         .out = "✓ Paused shop. Resume it with: brontavel resume shop\n",
         .requests = {"GET https://api.test/v1/projects/shop  Authorization: Bearer tok",
                      "POST https://api.test/v1/projects/shop/pause  Authorization: Bearer tok"}},
        {.name = "pause, named by --project: the name escaped, then the service's slug used",
         .run = pause({.project = "Shop 2"}),
         .token = "tok",
         .answers = {{200, R"({"slug":"shop-2"})"}, {204}},
         .out = "✓ Paused shop-2. Resume it with: brontavel resume shop-2\n",
         .requests = {"GET https://api.test/v1/projects/Shop%202  Authorization: Bearer tok",
                      "POST https://api.test/v1/projects/shop-2/pause  Authorization: Bearer tok"}},
        {.name = "resume --no-wait",
         .run = resume({.noWait = true}),
         .args = {"shop"},
         .token = "tok",
         .answers = {{200, shop}, {200, "{}"}},
         .out = "Resuming shop\n",
         .requests = {"GET https://api.test/v1/projects/shop  Authorization: Bearer tok",
                      "POST https://api.test/v1/projects/shop/resume  Authorization: Bearer tok"}},
        {.name = "no such project: the service's message, and nothing paused",
         .run = pause({}),
         .args = {"nope"},
         .token = "tok",
         .answers = {{404, R"({"detail":"no project named nope"})"}},
         .error = "no project named nope",
         .requests = {"GET https://api.test/v1/projects/nope  Authorization: Bearer tok"}},
        {.name = "a refusal without a message names the request, and nothing is printed",
         .run = resume({.noWait = true}),
         .args = {"shop"},
         .token = "tok",
         .answers = {{200, shop}, {404}},
         .error = "POST /v1/projects/shop/resume: 404 Not Found",
         .requests = {"GET https://api.test/v1/projects/shop  Authorization: Bearer tok",
                      "POST https://api.test/v1/projects/shop/resume  Authorization: Bearer tok"}},
        {.name = "signed out",
         .run = pause({}),
         .args = {"shop"},
         .answers = {{401, R"({"detail":"sign in first"})"}},
         .error = "not signed in. Run: brontavel login",
         .requests = {"GET https://api.test/v1/projects/shop"}},
    };
    for (const auto& c : cases) expectRun(c);
}

}  // namespace brontavel
