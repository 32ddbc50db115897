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
    Context ctx;
    auto facts = gitQuery::CommitQuery(ctx, path).get();
    EXPECT_EQ(facts.branch, "main");
    EXPECT_EQ(facts.subject, "First commit");
    EXPECT_EQ(facts.commit->size(), 40u);
    EXPECT_EQ(facts.changed, true);  // sub/b.txt is untracked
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
    Context ctx;
    auto facts = gitQuery::CommitQuery(ctx, dir.string()).get();
    EXPECT_EQ(facts.commit, git(dir.string(), {"rev-parse", "HEAD"}));
    EXPECT_EQ(facts.branch, "trunk");
    EXPECT_EQ(facts.subject, "Only commit");
    EXPECT_EQ(facts.changed, false);
    sh("git checkout -q --detach");
    EXPECT_EQ(gitQuery::CommitQuery(ctx, dir.string()).get().branch, "HEAD");
    TempFolder outside;
    auto none = gitQuery::CommitQuery(ctx, outside.path().string()).get();
    EXPECT_FALSE(none.commit || none.branch || none.subject || none.changed);
}

#ifndef _WIN32  // the stand-in git is a shell script
namespace {

// A git first on PATH that notes each call's arguments, waits for its gate to open (a file), then
// answers as git does in a working copy with a commit, or outside any working copy.
class StandInGit {
public:
    explicit StandInGit(bool workingCopy) {
        std::ofstream script(bin_.path() / "git");
        script << "#!/bin/sh\n"
               << "echo \"$*\" >> '" << calls_.string() << "'\n"
               << "gate='" << gate_.string() << "'\n"
               << "for i in $(seq 1000); do [ -e \"$gate\" ] && break; sleep 0.01; done\n"
               << "[ -e \"$gate\" ] || exit 1\n"
               << (workingCopy ? "case \"$1\" in\n"
                                 "  rev-parse) printf '0123abcd\\nmain\\n' ;;\n"
                                 "  log) echo 'Fix the header' ;;\n"
                                 "  status) echo ' M index.html' ;;\n"
                                 "esac\n"
                               : "exit 128\n");
        script.close();
        fs::permissions(bin_.path() / "git", fs::perms::owner_all);
    }
    void open() { std::ofstream(gate_).put('\n'); }
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::ifstream in(calls_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    }

private:
    TempFolder bin_, work_;
    fs::path calls_ = work_.path() / "calls", gate_ = work_.path() / "gate";
    EnvGuard path_{"PATH", bin_.path().string() + ":" + getEnv("PATH")};
};

}  // namespace

TEST(Git, CommitQueryAsksInTheBackgroundAndIsCollectedLater) {
    StandInGit git(true);
    Context ctx;
    gitQuery::CommitQuery query(ctx, fs::current_path().string());  // returns while git waits at its gate
    git.open();
    auto facts = query.get();
    EXPECT_EQ(facts.commit, "0123abcd");
    EXPECT_EQ(facts.branch, "main");
    EXPECT_EQ(facts.subject, "Fix the header");
    EXPECT_EQ(facts.changed, true);
    EXPECT_EQ(git.calls(), (std::vector<std::string>{"log -1 --format=%s", "rev-parse HEAD --abbrev-ref HEAD",
                                                     "status --porcelain"}));
}

TEST(Git, OutsideAWorkingCopyOneGitIsAsked) {
    StandInGit git(false);
    git.open();
    Context ctx;
    auto facts = gitQuery::CommitQuery(ctx, fs::current_path().string()).get();
    EXPECT_FALSE(facts.commit || facts.branch || facts.subject || facts.changed);
    EXPECT_EQ(git.calls(), std::vector<std::string>{"rev-parse HEAD --abbrev-ref HEAD"});
}
#endif

TEST(Git, NoAnswerOutsideAWorkingCopyOrWithoutGit) {
    TempFolder outside;
    std::string path = outside.path().string();
    EXPECT_FALSE(git(path, {"rev-parse", "HEAD"}));
    EXPECT_FALSE(gitQuery::listFiles(path));
    EXPECT_FALSE(runCapture({"no-such-program-here"}));
}

}  // namespace brontavel
