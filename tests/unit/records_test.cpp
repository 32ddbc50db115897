#include <gtest/gtest.h>

#include "api/records.hpp"
#include "support/decode_text.hpp"

namespace brontavel {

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
    EXPECT_EQ(p->Latest->CreatedAt, *parseRfc3339("2024-05-01T08:00:00.5Z"));

    for (const char* noLatest : {R"({"slug":"a"})", R"({"slug":"a","latestDeployment":null})"}) {
        auto q = decodeText<project>(noLatest);
        ASSERT_TRUE(q);
        EXPECT_FALSE(q->Latest);
    }
    auto d = decodeText<deployment>(R"({"durationMs":0})");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->DurationMs, 0);
}

TEST(Records, ActiveOnlyWhileQueuedBuildingOrDeploying) {
    for (const char* s : {"queued", "building", "deploying"}) EXPECT_TRUE(deployment{.Status = s}.active());
    for (const char* s : {"ready", "error", "canceled", "", "Building", "paused"})
        EXPECT_FALSE(deployment{.Status = s}.active());
}

}  // namespace brontavel
