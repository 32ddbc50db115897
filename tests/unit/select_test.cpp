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

TEST(UnmergedWarning, NamesEachPathOnOneLine) {
    struct Case {
        std::vector<std::string> paths;
        bool terminal;
        std::string line;
    } cases[] = {
        {{}, true, ""},
        {{"page.html"}, false, "Warning: unresolved merge conflict in page.html\n"},
        {{"a b.txt", "x\x1b[2J"}, true, "Warning: unresolved merge conflict in a b.txt, \"x\\x1b[2J\"\n"},
        {{"two\nlines"}, false, "Warning: unresolved merge conflict in \"two\\nlines\"\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(unmergedWarning(c.paths, c.terminal), c.line);
}

TEST(ExcludedEntry, AFolderStandsForEverythingBelowIt) {
    EXPECT_EQ(excludedEntry("node_modules/react/index.js"), "node_modules/");
    EXPECT_EQ(excludedEntry("web/.next/cache/x"), "web/.next/");
    EXPECT_EQ(excludedEntry("a/node_modules/b/.cache/c"), "a/node_modules/");
    EXPECT_EQ(excludedEntry("config/.env.production"), "config/.env.production");
    EXPECT_EQ(excludedEntry(".env"), ".env");
}

namespace {

std::vector<std::string> paths(const gitQuery::FileListing& listing) {
    std::vector<std::string> out;
    for (const auto& f : listing.files) out.push_back(f.path);
    return out;
}

}  // namespace

TEST(ListFiles, AWalkReportsWhatTheFixedRulesLeaveOut) {
    TempFolder folder;  // outside any working copy: the walk decides
    for (const char* path : {"a.txt", "node_modules/x/y.js", "src/.cache/z", "src/app.js", ".env", "logs/x.log"}) {
        auto full = folder.path() / path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full) << "x";
    }
    std::set<std::string> excluded;
    auto listed = listFiles(Context{}, folder.path().string(), &excluded);
    ASSERT_TRUE(listed) << listed.error().text;
    EXPECT_EQ(paths(*listed), (std::vector<std::string>{"a.txt", "src/app.js"}));
    EXPECT_EQ(excluded, (std::set<std::string>{".env", "logs/x.log", "node_modules/", "src/.cache/"}));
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
    auto files = listFiles(Context{}, dir.string());
    ASSERT_TRUE(files);
    EXPECT_EQ(paths(*files), std::vector<std::string>{"app.js"});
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
    EXPECT_EQ(paths(*walked), (std::vector<std::string>{"css/site.css", "index.html"}));
    auto stopped = listFiles(cancelled, folder.path().string());
    ASSERT_FALSE(stopped);
    EXPECT_TRUE(isCancelled(stopped.error()));
}

}  // namespace brontavel
