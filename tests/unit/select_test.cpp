#include <gtest/gtest.h>

#include "deploy/select.hpp"

namespace brontavel {

TEST(SkipPath, FixedExclusions) {
    struct Case {
        const char* path;
        bool skipped;
    } cases[] = {
        {"src/node_modules/x.js", true},
        {"a/.git/config", true},
        {"node_modules", false},
        {"my.cache/x", false},
        {".cache/x", true},
        {"config/.env.production", true},
        {"config/.env.example", false},
        {".env", true},
        {".env.local.sample", false},
        {"logs/server.log", true},
        {"logs/server.log.gz", false},
        {"a/.DS_Store", true},
        {".envrc", false},
        {"prod.env", false},
        {"DEBUG.LOG", false},
        {"app.log.1", false},
        {".log", true},
        {"x/.brontavel/project.json", true},
    };
    for (const auto& c : cases) EXPECT_EQ(skipPath(c.path), c.skipped) << c.path;
}

}  // namespace brontavel
