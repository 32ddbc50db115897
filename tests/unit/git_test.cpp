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

struct Repo {
    TempFolder folder;
    fs::path dir = folder.path();
    Repo() { fs::create_directories(dir / "sub"); }
    void sh(const std::string& cmd) { ASSERT_EQ(std::system(("cd '" + dir.string() + "' && " + cmd).c_str()), 0); }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
};

}  // namespace

TEST(Git, AnswersInAWorkingCopy) {
    if (!runCapture({"git", "--version"})) GTEST_SKIP() << "git is not installed";
    Repo r;
    r.sh("git init -q -b main && git config user.email t@t && git config user.name t");
    r.write("a.txt", "a");
    r.write("sub/b.txt", "b");
    r.write(".gitignore", "ignored.txt\n");
    r.write("ignored.txt", "x");
    r.sh("git add a.txt .gitignore && git commit -q -m 'First commit  '");
    std::string dir = r.dir.string();

    auto files = gitQuery::listFiles(dir);
    ASSERT_TRUE(files);
    std::sort(files->begin(), files->end());
    EXPECT_EQ(*files, (std::vector<std::string>{".gitignore", "a.txt", "sub/b.txt"}));
    Context ctx;
    EXPECT_EQ(gitQuery::branch(ctx, dir), "main");
    EXPECT_EQ(gitQuery::lastSubject(ctx, dir), "First commit");
    EXPECT_EQ(gitQuery::headCommit(ctx, dir)->size(), 40u);
    EXPECT_EQ(gitQuery::hasChanges(ctx, dir), true);  // sub/b.txt is untracked
    EXPECT_EQ(git(dir, {"rev-parse", "--show-toplevel"}), fs::canonical(r.dir).string());
}

TEST(Git, PrunedFoldersAreNotSearchedButTheirTrackedFilesAreListed) {
    if (!runCapture({"git", "--version"})) GTEST_SKIP() << "git is not installed";
    Repo r;
    r.sh("git init -q -b main && mkdir -p node_modules/pkg sub/node_modules .next");
    r.write("app.js", "a");
    r.write("node_modules/tracked.js", "t");
    r.write("node_modules/pkg/index.js", "u");
    r.write("sub/node_modules/x.js", "u");
    r.write(".next/cache.json", "u");
    r.write("sub/node_modules.js", "a file, not the folder");
    r.sh("git add -f node_modules/tracked.js");
    std::string_view pruned[] = {"node_modules", ".next"};

    auto files = gitQuery::listFiles(r.dir.string(), pruned);
    ASSERT_TRUE(files);
    std::sort(files->begin(), files->end());
    EXPECT_EQ(*files, (std::vector<std::string>{"app.js", "node_modules/tracked.js", "sub/node_modules.js"}));
}

TEST(Git, CommitFactsOfAWorkingCopy) {
    if (!runCapture({"git", "--version"})) GTEST_SKIP() << "git is not installed";
    Repo r;
    r.sh("git init -q -b trunk && git config user.email t@t && git config user.name t");
    r.write("a.txt", "a");
    r.sh("git add a.txt && git commit -q -m 'Only commit'");
    Context ctx;
    auto facts = gitQuery::CommitQuery(ctx, r.dir.string()).get();
    EXPECT_EQ(facts.commit, gitQuery::headCommit(ctx, r.dir.string()));
    EXPECT_EQ(facts.branch, "trunk");
    EXPECT_EQ(facts.subject, "Only commit");
    EXPECT_EQ(facts.changed, false);
    EXPECT_FALSE(gitQuery::CommitQuery(ctx, Repo().dir.string()).get().commit);
}

#ifndef _WIN32  // the stand-in git is a shell script
TEST(Git, CommitQueryAsksInTheBackgroundAndIsCollectedLater) {
    // A git that answers with its arguments, and only once the test lets it.
    TempFolder bin, gate;
    fs::path go = gate.path() / "go";
    {
        std::ofstream script(bin.path() / "git");
        script << "#!/bin/sh\n"
                  "for i in $(seq 1000); do [ -e '" << go.string() << "' ] && { echo \"$*\"; exit 0; }; sleep 0.01; done\n"
                  "exit 1\n";
    }
    fs::permissions(bin.path() / "git", fs::perms::owner_all);
    EnvGuard path("PATH", bin.path().string() + ":" + getEnv("PATH"));

    Context ctx;
    gitQuery::CommitQuery query(ctx, gate.path().string());  // returns while every git still waits
    std::ofstream(go).put('\n');
    auto facts = query.get();
    EXPECT_EQ(facts.commit, "rev-parse HEAD");
    EXPECT_EQ(facts.branch, "rev-parse --abbrev-ref HEAD");
    EXPECT_EQ(facts.subject, "log -1 --format=%s");
    EXPECT_EQ(facts.changed, true);
}
#endif

TEST(Git, NoAnswerOutsideAWorkingCopyOrWithoutGit) {
    Repo r;
    EXPECT_FALSE(gitQuery::headCommit(Context{}, r.dir.string()));
    EXPECT_FALSE(gitQuery::listFiles(r.dir.string()));
    EXPECT_FALSE(runCapture({"no-such-program-here"}));
}

}  // namespace brontavel
