#pragma once
// Everything the program asks git. A failure (no git, not a working copy, non-zero exit)
// means no answer, and callers go on without git.
#include <future>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"

namespace brontavel {

// Runs git with args in dir (empty: the current folder) and returns its output, trimmed.
std::optional<std::string> git(const std::string& dir, const std::vector<std::string>& args);

namespace gitQuery {
std::optional<std::string> originUrl();
std::optional<std::string> topLevel();
// A file git lists, tracked or not.
struct ListedFile {
    std::string path;
    bool executable = false;  // git's index holds it as executable (100755)
};

struct FileListing {
    std::vector<ListedFile> files;      // one entry per path, in git's order
    std::vector<std::string> unmerged;  // paths in an unresolved merge conflict
};

// Tracked and untracked, not ignored, files of dir, relative to it. git never looks inside a folder
// named in prunedFolders (at any depth below dir) for untracked files; tracked files there are still
// listed. Nothing when dir is in no working copy; an error when it is (a .git in it or above) and git
// is missing or fails, since a walk would carry every file git ignores.
Result<std::optional<FileListing>> listFiles(const std::string& dir,
                                             std::span<const std::string_view> prunedFolders = {});
// The listing in git's output of ls-files -z -t -s (with --cached and --others).
FileListing parseListing(std::string_view output);
// The error for a working copy git does not list: git's own first line, and the way out of the
// everyday case, a checkout owned by another user ("dubious ownership").
Error listingRefused(bool gitStarted, std::string_view gitErrors);
// Untracked files of dir that git's ignore rules exclude, relative to it. A cancelled ctx stops git.
std::optional<std::vector<std::string>> ignoredFiles(const std::string& dir, const Context& ctx = {});

struct CommitFacts {
    std::optional<std::string> commit, branch, subject;
    std::optional<bool> changed;  // uncommitted changes, untracked files included
};

// The commit details of dir's working copy, asked of git in the background from construction on,
// so that other work (packing) goes on meanwhile. Without a commit to describe (no working copy, no
// commit yet) every answer is empty and only one git was started. Destruction waits for every git
// started; a cancelled ctx stops them.
class CommitQuery {
public:
    CommitQuery(const Context& ctx, const std::string& dir);
    // Waits for the answers. Call it once.
    CommitFacts get();

private:
    std::future<CommitFacts> facts_;
};

}  // namespace gitQuery

}  // namespace brontavel
