/*
 * Checks the git queries in three ways: against real working copies built in a temporary folder,
 * against a scripted git placed first on PATH, and by giving text straight to the parsing and
 * error functions. The real copies show which files are listed and with which modes. The scripted
 * git shows which commands are asked and that they run in the background. A listing has three
 * outcomes the tests keep apart: files, no listing outside a working copy, and an error when git
 * refuses.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/process.hpp"
#include "project/git.hpp"
#include "support/guards.hpp"

namespace brontavel {

namespace fs = std::filesystem;

namespace {

// A fresh working copy on branch main with a committer set; its tests are skipped where git is missing.
class GitWorkingCopy : public ::testing::Test {
protected:
    // Must stay above dir, which is initialised from it.
    TempFolder folder;
    fs::path dir = folder.path();

    // GTEST_SKIP returns from here and keeps the test body from running. The name and email are
    // set in this repository alone, so commits work on a machine with no git identity.
    void SetUp() override {
        if (!runCapture({"git", "--version"})) GTEST_SKIP() << "git is not installed";
        sh("git init -q -b main && git config user.email t@t && git config user.name t");
    }
    // The folder is quoted with single quotes, so its path must hold none. A failing command fails
    // the test but returns only from this helper; the test body goes on.
    void sh(const std::string& cmd) { ASSERT_EQ(std::system(("cd '" + dir.string() + "' && " + cmd).c_str()), 0); }
    void write(const std::string& name, const std::string& text) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name) << text;
    }
};

// The listed paths, sorted, of a listing that must have come.
std::vector<std::string> paths(const Result<std::optional<gitQuery::FileListing>>& listed) {
    // Sorted so that the tests don't depend on the order in which git prints tracked and untracked
    // files.
    std::vector<std::string> out;
    if (!listed || !*listed) {
        // ASSERT macros need a function returning void, so the failure is added by hand and an
        // empty list returned.
        ADD_FAILURE() << (listed ? "no listing" : listed.error().text);
        return out;
    }
    for (const auto& f : (*listed)->files) out.push_back(f.path);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST_F(GitWorkingCopy, Answers) {
    write("a.txt", "a");
    write("sub/b.txt", "b");
    write(".gitignore", "ignored.txt\n");
    write("ignored.txt", "x");
    // sub/b.txt stays untracked and is listed all the same, while ignored.txt is left out by
    // .gitignore. The spaces after the subject must not come back in the commit facts.
    sh("git add a.txt .gitignore && git commit -q -m 'First commit  '");
    std::string path = dir.string();

    EXPECT_EQ(paths(gitQuery::listFiles(path)), (std::vector<std::string>{".gitignore", "a.txt", "sub/b.txt"}));
    Context ctx;
    auto facts = gitQuery::CommitQuery(ctx, path).get();
    EXPECT_EQ(facts.branch, "main");
    EXPECT_EQ(facts.subject, "First commit");
    EXPECT_EQ(facts.commit->size(), 40u);
    EXPECT_EQ(facts.changed, true);  // sub/b.txt is untracked
    // git prints the folder with symbolic links resolved, and the temporary folder may be reached
    // through one, so the expected path is resolved too.
    EXPECT_EQ(git(path, {"rev-parse", "--show-toplevel"}), fs::canonical(dir).string());
}

TEST_F(GitWorkingCopy, PrunedFoldersAreNotSearchedButTheirTrackedFilesAreListed) {
    write("app.js", "a");
    write("node_modules/tracked.js", "t");
    write("node_modules/pkg/index.js", "u");
    write("sub/node_modules/x.js", "u");
    write(".next/cache.json", "u");
    write("sub/node_modules.js", "a file, not the folder");
    // -f adds the file even where the user's own ignore rules name node_modules. Being in the
    // index is what gets it listed; its untracked neighbour pkg/index.js stays out.
    sh("git add -f node_modules/tracked.js");
    // A name matches a folder at any depth, so sub/node_modules is pruned too, but not the plain
    // file sub/node_modules.js.
    std::string_view pruned[] = {"node_modules", ".next"};

    EXPECT_EQ(paths(gitQuery::listFiles(dir.string(), pruned)),
              (std::vector<std::string>{"app.js", "node_modules/tracked.js", "sub/node_modules.js"}));
}

TEST_F(GitWorkingCopy, AFolderNamedLikeAPrunedOneListsItsOwnFiles) {
    // Paths come back relative to the folder asked about: .output/.output/deeper.js is listed as
    // .output/deeper.js when .output is the one deployed.
    write(".output/index.html", "u");
    write(".output/.output/deeper.js", "u");
    write(".vercel/output/static/app.js", "u");
    write(".vercel/output/node_modules/x.js", "u");
    std::string_view pruned[] = {"node_modules", ".output", ".vercel"};
    // Folders below the deployed one are still pruned, unless named like one the deployed folder is in.
    EXPECT_EQ(paths(gitQuery::listFiles((dir / ".output").string(), pruned)),
              (std::vector<std::string>{".output/deeper.js", "index.html"}));
    EXPECT_EQ(paths(gitQuery::listFiles((dir / ".vercel/output").string(), pruned)),
              std::vector<std::string>{"static/app.js"});
}

TEST_F(GitWorkingCopy, ModesComeFromTheIndex) {
    write("build.sh", "#!/bin/sh\n");
    write("page.html", "p");
    write("new.sh", "untracked");
    // update-index sets the executable bit in the index alone. The file on disk doesn't have it,
    // so a true for build.sh can only have come from git.
    sh("git add build.sh page.html && git update-index --chmod=+x build.sh");
    auto listed = gitQuery::listFiles(dir.string());
    // Two checks in one: the call succeeded, and it holds a listing. Both must be true before the
    // files are read.
    ASSERT_TRUE(listed && *listed);
    std::map<std::string, bool> executable;
    for (const auto& f : (*listed)->files) executable[f.path] = f.executable;
    EXPECT_EQ(executable, (std::map<std::string, bool>{{"build.sh", true}, {"new.sh", false}, {"page.html", false}}));
}

TEST_F(GitWorkingCopy, AMergeConflictListsEachPathOnce) {
    write("page.html", "base\n");
    write("other.txt", "o");
    // Both branches change the same line, so the merge stops with page.html in the index at three
    // stages: base, ours and theirs. git reports the conflict as a failure, which "|| true" hides
    // from sh.
    sh("git add . && git commit -q -m base && git checkout -q -b side && echo side > page.html && "
       "git commit -q -am side && git checkout -q main && echo main > page.html && git commit -q -am main && "
       "(git merge -q side >/dev/null 2>&1 || true)");
    auto listed = gitQuery::listFiles(dir.string());
    ASSERT_TRUE(listed && *listed);
    EXPECT_EQ(paths(listed), (std::vector<std::string>{"other.txt", "page.html"}));
    EXPECT_EQ((*listed)->unmerged, std::vector<std::string>{"page.html"});
}

TEST_F(GitWorkingCopy, AWorkingCopyGitRefusesIsAnErrorNotAWalk) {
    write("site/index.html", "x");
    write(".git/HEAD", "not a ref\n");  // a repository git can't read
    // No listing would mean that the folder is walked instead, so a repository that git can't read
    // has to give an error. Only the start of the text is compared, as the rest is git's own
    // wording.
    auto listed = gitQuery::listFiles((dir / "site").string());
    ASSERT_FALSE(listed);
    EXPECT_TRUE(listed.error().text.starts_with("git can't list the files of this working copy: fatal: "))
        << listed.error().text;
}

TEST_F(GitWorkingCopy, CommitFacts) {
    write("a.txt", "a");
    // The branch is renamed so that the expected name can't be a default.
    sh("git add a.txt && git commit -q -m 'Only commit' && git branch -m trunk");
    Context ctx;
    auto facts = gitQuery::CommitQuery(ctx, dir.string()).get();
    EXPECT_EQ(facts.commit, git(dir.string(), {"rev-parse", "HEAD"}));
    EXPECT_EQ(facts.branch, "trunk");
    EXPECT_EQ(facts.subject, "Only commit");
    EXPECT_EQ(facts.changed, false);
    sh("git checkout -q --detach");
    // With a detached HEAD there is no branch name, and git's own answer to --abbrev-ref, the word
    // HEAD, is passed on as it is.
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
    // The members are initialised before this body runs, so the folders and both paths exist when
    // the script is written.
    explicit StandInGit(bool workingCopy) {
        std::ofstream script(bin_.path() / "git");
        // The script looks for the gate up to 1000 times, 10 ms apart, and fails after about ten
        // seconds, so a test that never opens it still ends. It answers by its first argument, so
        // the subcommand has to come first. Outside a working copy it exits with 128, as git does
        // on fatal errors.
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
        // Closed before use: this writes out the buffer, and Linux refuses to run a file that is
        // still open for writing.
        script.close();
        fs::permissions(bin_.path() / "git", fs::perms::owner_all);
    }
    // The script tests only that the file exists; its content doesn't matter.
    void open() { std::ofstream(gate_).put('\n'); }
    // Background calls may reach the script in any order, so the lines are sorted before they are
    // compared.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::ifstream in(calls_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    }

private:
    // Order matters here: calls_ and gate_ are built from work_, and path_ from bin_. Members are
    // destroyed in reverse, so path_ goes before the folder it names is removed.
    TempFolder bin_, work_;
    fs::path calls_ = work_.path() / "calls", gate_ = work_.path() / "gate";
    // The old PATH stays behind the new folder, since the script itself needs seq and sleep.
    EnvGuard path_{"PATH", bin_.path().string() + ":" + getEnv("PATH")};
};

}  // namespace

TEST(Git, CommitQueryAsksInTheBackgroundAndIsCollectedLater) {
    StandInGit git(true);
    Context ctx;
    // If the constructor waited for git, open() below would not be reached in time: the script
    // would give up at its gate and the facts would be missing.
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
    // Opened beforehand, since this test is about which commands are asked and not about when.
    git.open();
    Context ctx;
    auto facts = gitQuery::CommitQuery(ctx, fs::current_path().string()).get();
    EXPECT_FALSE(facts.commit || facts.branch || facts.subject || facts.changed);
    // Once rev-parse has failed, log and status are not asked at all.
    EXPECT_EQ(git.calls(), std::vector<std::string>{"rev-parse HEAD --abbrev-ref HEAD"});
}
#endif

TEST(Git, NoAnswerOutsideAWorkingCopyOrWithoutGit) {
    TempFolder outside;
    std::string path = outside.path().string();
    EXPECT_FALSE(git(path, {"rev-parse", "HEAD"}));
    auto listed = gitQuery::listFiles(path);
    // Being outside a working copy is not an error: the call succeeds and the optional inside it
    // is empty.
    ASSERT_TRUE(listed) << listed.error().text;
    EXPECT_FALSE(*listed);  // walked instead
    EXPECT_FALSE(runCapture({"no-such-program-here"}));
    EXPECT_FALSE(runChild(Context{}, {"no-such-program-here"}).started);
}

TEST(Git, ParsesTheListing) {
    using namespace std::string_literals;
    // Entries end in a NUL, so the texts need the s suffix to keep what follows the first one.
    // Untracked entries are "? " and a name; the others have a tag, mode, hash and stage, then a
    // tab and the name. Mode 100755 means executable.
    struct Case {
        std::string output;
        std::vector<std::pair<std::string, bool>> files;
        std::vector<std::string> unmerged;
    } cases[] = {
        {"", {}, {}},
        {"? new file.txt\0H 100755 1a2b 0\trun.sh\0H 100644 3c4d 0\tdir/page.html\0"s,
         {{"new file.txt", false}, {"run.sh", true}, {"dir/page.html", false}},
         {}},
        // a conflict: once per stage, some stages missing (added on both sides)
        {"M 100644 aa 2\tboth.txt\0M 100755 bb 3\tboth.txt\0M 100644 cc 1\tp\0M 100644 dd 3\tp\0"s,
         {{"both.txt", false}, {"p", false}},
         {"both.txt", "p"}},
        // names that look like the fields, tabs and spaces in names, sparse entries
        {"? H 100755 ab 0\tx\0S 100644 ee 0\ta\tb c\0H 160000 ff 0\tsubmodule\0"s,
         {{"H 100755 ab 0\tx", false}, {"a\tb c", false}, {"submodule", false}},
         {}},
    };
    for (const auto& c : cases) {
        // The first entry of a conflicted path decides: both.txt has mode 100644 at stage 2 and
        // 100755 at stage 3, and is listed once, as not executable. A name runs from the first tab
        // to the NUL, so later tabs belong to it, and after "? " nothing is taken for a field.
        auto listing = gitQuery::parseListing(c.output);
        std::vector<std::pair<std::string, bool>> files;
        for (const auto& f : listing.files) files.emplace_back(f.path, f.executable);
        EXPECT_EQ(files, c.files) << c.output;
        EXPECT_EQ(listing.unmerged, c.unmerged) << c.output;
    }
}

TEST(Git, ARefusedListingQuotesGit) {
    // Only the first line of git's message is quoted, without its line break. For dubious
    // ownership the command that git suggests further down is added, and when git said nothing the
    // sentence ends without a colon.
    struct Case {
        bool started;
        std::string errors, text;
    } cases[] = {
        {false, "", "this folder is in a git working copy, and git, which lists its files, isn't installed"},
        {true, "fatal: not a git repository: /w/.git/worktrees/x\n",
         "git can't list the files of this working copy: fatal: not a git repository: /w/.git/worktrees/x"},
        {true,
         "fatal: detected dubious ownership in repository at '/src/app'\n"
         "To add an exception for this directory, call:\n\n\tgit config --global --add safe.directory /src/app\n",
         "git can't list the files of this working copy: fatal: detected dubious ownership in repository at "
         "'/src/app'. If you trust it: git config --global --add safe.directory /src/app"},
        {true, "", "git can't list the files of this working copy"},
    };
    for (const auto& c : cases) EXPECT_EQ(gitQuery::listingRefused(c.started, c.errors).text, c.text) << c.errors;
}

}  // namespace brontavel
