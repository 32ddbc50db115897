#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "deploy/select.hpp"
#include "platform/process.hpp"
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

TEST(ListFiles, TrackedFilesInAFixedFolderAreDroppedLikeUntrackedOnes) {
    if (!runCapture({"git", "--version"})) GTEST_SKIP() << "git is not installed";
    TempFolder folder;
    std::filesystem::path dir = folder.path();
    for (const char* name : {"app.js", "node_modules/tracked.js", "node_modules/pkg/index.js", "sub/.cache/x"}) {
        std::filesystem::create_directories((dir / name).parent_path());
        std::ofstream(dir / name) << "x";
    }
    std::string git = "cd '" + dir.string() + "' && git init -q && git add -f node_modules/tracked.js";
    ASSERT_EQ(std::system(git.c_str()), 0);
    auto files = listFiles(dir.string());
    ASSERT_TRUE(files);
    EXPECT_EQ(*files, std::vector<std::string>{"app.js"});
}

}  // namespace brontavel
