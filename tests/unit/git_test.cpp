#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/process.hpp"
#include "project/git.hpp"
#include "support/guards.hpp"

namespace brontavel {

namespace fs = std::filesystem;

namespace {

// A fresh working copy on branch main with a committer set; its tests are skipped where git is missing.
class GitWorkingCopy : public ::testing::Test {
protected:
    TempFolder folder;
    fs::path dir = folder.path();

    void SetUp() override {
        if (!runCapture({"git", "--version"})) GTEST_SKIP() << "git is not installed";
        sh("git init -q -b main && git config user.email t@t && git config user.name t");
    }
    void sh(const std::string& cmd) { ASSERT_EQ(std::system(("cd '" + dir.string() + "' && " + cmd).c_str()), 0); }
    void write(const std::string& name, const std::string& text) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name) << text;
    }
};

}  // namespace

TEST_F(GitWorkingCopy, Answers) {
    write("a.txt", "a");
    write("sub/b.txt", "b");
    write(".gitignore", "ignored.txt\n");
    write("ignored.txt", "x");
    sh("git add a.txt .gitignore && git commit -q -m 'First commit  '");
    std::string path = dir.string();

    auto files = gitQuery::listFiles(path);
    ASSERT_TRUE(files);
    std::sort(files->begin(), files->end());
    EXPECT_EQ(*files, (std::vector<std::string>{".gitignore", "a.txt", "sub/b.txt"}));
    EXPECT_EQ(gitQuery::branch(path), "main");
    EXPECT_EQ(gitQuery::lastSubject(path), "First commit");
    EXPECT_EQ(gitQuery::headCommit(path)->size(), 40u);
    EXPECT_EQ(gitQuery::hasChanges(path), true);  // sub/b.txt is untracked
    EXPECT_EQ(git(path, {"rev-parse", "--show-toplevel"}), fs::canonical(dir).string());
}

TEST_F(GitWorkingCopy, PrunedFoldersAreNotSearchedButTheirTrackedFilesAreListed) {
    write("app.js", "a");
    write("node_modules/tracked.js", "t");
    write("node_modules/pkg/index.js", "u");
    write("sub/node_modules/x.js", "u");
    write(".next/cache.json", "u");
    write("sub/node_modules.js", "a file, not the folder");
    sh("git add -f node_modules/tracked.js");
    std::string_view pruned[] = {"node_modules", ".next"};

    auto files = gitQuery::listFiles(dir.string(), pruned);
    ASSERT_TRUE(files);
    std::sort(files->begin(), files->end());
    EXPECT_EQ(*files, (std::vector<std::string>{"app.js", "node_modules/tracked.js", "sub/node_modules.js"}));
}

TEST_F(GitWorkingCopy, CommitFacts) {
    write("a.txt", "a");
    sh("git add a.txt && git commit -q -m 'Only commit' && git branch -m trunk");
    auto facts = gitQuery::commitFacts(dir.string());
    EXPECT_EQ(facts.commit, gitQuery::headCommit(dir.string()));
    EXPECT_EQ(facts.branch, "trunk");
    EXPECT_EQ(facts.subject, "Only commit");
    EXPECT_EQ(facts.changed, false);
    TempFolder outside;
    EXPECT_FALSE(gitQuery::commitFacts(outside.path().string()).commit);
}

TEST(Git, NoAnswerOutsideAWorkingCopyOrWithoutGit) {
    TempFolder outside;
    std::string path = outside.path().string();
    EXPECT_FALSE(gitQuery::headCommit(path));
    EXPECT_FALSE(gitQuery::listFiles(path));
    EXPECT_FALSE(runCapture({"no-such-program-here"}));
}

}  // namespace brontavel
