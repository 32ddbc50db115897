/*
 * Runs the deployment and project listings against prepared answers and checks the JSON they
 * print. CommandRun gets a token and the answers, calls the given function with an Invocation, and
 * keeps the output and the requests for the checks. The helpers above the tests wrap options into
 * such a function and reduce a printed list to its ids.
 */
#include <gtest/gtest.h>

#include "api/json.hpp"
#include "commands/listings.hpp"
#include "support/command_run.hpp"

namespace brontavel {

namespace {

// Three deployments, not sent newest first.
const std::string threeDeployments =
    R"([{"id":"d-mid","createdAt":"2024-05-02T10:00:00Z","status":"ready","projectSlug":"shop"},)"
    R"({"id":"d-old","createdAt":"2024-05-01T10:00:00Z","status":"error"},)"
    R"({"id":"d-new","createdAt":"2024-05-03T10:00:00.25+02:00","durationMs":41999,"errorMessage":"boom"}])";

RunFunction deployments(DeploymentsOptions o) {
    // Captures the options by copy, because the returned function is called after this one has
    // ended.
    return [o](Invocation& r) { return runDeployments(r, o); };
}

std::vector<std::string> ids(const Json& list) {
    std::vector<std::string> out;
    for (const auto& d : list) out.push_back(d["id"]);
    return out;
}

}  // namespace

TEST(Deployments, LimitKeepsTheNewestInTheOrderReceived) {
    struct Case {
        // Zero means no limit. Otherwise the newest are chosen by time and then shown in the order
        // received: with 2, d-old drops out and d-mid still comes before the newer d-new. A limit
        // above the length of the list changes nothing.
        int limit;
        std::vector<std::string> ids;
    } cases[] = {{0, {"d-mid", "d-old", "d-new"}},
                 {1, {"d-new"}},
                 {2, {"d-mid", "d-new"}},
                 {3, {"d-mid", "d-old", "d-new"}},
                 {50, {"d-mid", "d-old", "d-new"}}};
    for (const auto& c : cases) {
        // Names the limit in a failure message, which the assertions below don't do themselves.
        SCOPED_TRACE(c.limit);
        CommandRun run("tok", {{200, threeDeployments}});
        ASSERT_TRUE(run(deployments({.all = true, .limit = c.limit, .json = true}), {}));
        EXPECT_EQ(ids(Json::parse(run.out.str())), c.ids);
        // The request is the same for each limit, so the choice is made from the full answer and
        // not by the service.
        EXPECT_EQ(run.requests(),
                  std::vector<std::string>{"GET https://api.test/v1/deployments  Authorization: Bearer tok"});
    }
}

TEST(Deployments, JsonWritesEveryFieldAsTheServiceNamesIt) {
    CommandRun run("tok", {{200, threeDeployments}});
    ASSERT_TRUE(run(deployments({.all = true, .json = true}), {}));
    Json list = Json::parse(run.out.str());
    // Fields absent from the answer are still written: text as "", but durationMs and errorMessage
    // as null, so that no value differs from zero or an empty message.
    EXPECT_EQ(list[0], Json::parse(R"({"id":"d-mid","shortId":"","target":"","status":"ready","branch":"",
        "commitSha":"","commitMessage":"","createdAt":"2024-05-02T10:00:00Z","durationMs":null,"url":"",
        "errorMessage":null,"projectSlug":"shop"})"));
    // Times are converted to UTC with their fraction kept: 10:00:00.25 at +02:00 is 08:00:00.25Z.
    EXPECT_EQ(list[2]["createdAt"], "2024-05-03T08:00:00.25Z");
    EXPECT_EQ(list[2]["durationMs"], 41999);
    EXPECT_EQ(list[2]["errorMessage"], "boom");
}

TEST(Deployments, EmptyListAsJsonIsAnEmptyArray) {
    // An answer of null instead of a list must still print as an array, so scripts can loop over
    // it.
    CommandRun run("tok", {{200, "null"}});
    ASSERT_TRUE(run(deployments({.all = true, .json = true}), {}));
    EXPECT_EQ(run.out.str(), "[]\n");
}

TEST(Projects, JsonNestsTheLatestDeploymentOrNull) {
    CommandRun run("tok", {{200, R"([{"slug":"shop","live":true,"latestDeployment":{"id":"d1","status":"building",)"
                                 R"("createdAt":"2024-05-01T10:00:00Z"}},{"slug":"blog","latestDeployment":null}])"}});
    ASSERT_TRUE(run([](Invocation& r) { return runProjects(r, {.json = true}); }, {}));
    Json list = Json::parse(run.out.str());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["slug"], "shop");
    EXPECT_EQ(list[0]["live"], true);
    EXPECT_EQ(list[0]["latestDeployment"]["status"], "building");
    EXPECT_EQ(list[0]["latestDeployment"]["createdAt"], "2024-05-01T10:00:00Z");
    // A project that was never deployed keeps its null, while the missing address becomes an empty
    // string.
    EXPECT_TRUE(list[1]["latestDeployment"].is_null());
    EXPECT_EQ(list[1]["productionUrl"], "");
}

}  // namespace brontavel
