#include <gtest/gtest.h>

#include <fstream>

#include "deploy/select.hpp"
#include "support/guards.hpp"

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

TEST(ListFiles, ACancelledListingDoesNotFallBackToTheWalk) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "css");
    std::ofstream(folder / "css" / "site.css") << "x";
    std::ofstream(folder / "index.html") << "x";
    // git can't answer here, as when our Ctrl+C ended it too.
    EnvGuard noRepository("GIT_DIR", (folder / "missing").string());
    Context live, cancelled;
    cancelled.cancel();
    auto walked = listFiles(live, folder.path().string());
    ASSERT_TRUE(walked);
    EXPECT_EQ(*walked, (std::vector<std::string>{"css/site.css", "index.html"}));
    auto stopped = listFiles(cancelled, folder.path().string());
    ASSERT_FALSE(stopped);
    EXPECT_TRUE(isCancelled(stopped.error()));
}

}  // namespace brontavel
