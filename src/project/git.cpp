#include "project/git.hpp"

#include <future>

#include "base/text.hpp"
#include "platform/process.hpp"

namespace brontavel {

namespace {

std::optional<std::string> gitRaw(const std::string& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCapture(argv, dir);
}

// The NUL-separated paths git prints with -z.
std::optional<std::vector<std::string>> pathList(const std::string& dir, const std::vector<std::string>& args) {
    auto out = gitRaw(dir, args);
    if (!out) return std::nullopt;
    std::vector<std::string> paths;
    for (size_t start = 0; start < out->size();) {
        size_t end = out->find('\0', start);
        if (end == std::string::npos) end = out->size();
        if (end > start) paths.emplace_back(out->substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

}  // namespace

std::optional<std::string> git(const std::string& dir, const std::vector<std::string>& args) {
    auto out = gitRaw(dir, args);
    if (!out) return std::nullopt;
    return std::string(trimSpace(*out));
}

namespace gitQuery {

std::optional<std::string> originUrl() { return git({}, {"remote", "get-url", "origin"}); }
std::optional<std::string> topLevel() { return git({}, {"rev-parse", "--show-toplevel"}); }

std::optional<std::vector<std::string>> listFiles(const std::string& dir,
                                                  std::span<const std::string_view> prunedFolders) {
    std::vector<std::string> args{"ls-files", "-z", "--cached", "--others", "--exclude-standard"};
    // A trailing slash matches folders at any depth; excluded folders are not walked for untracked files.
    for (std::string_view name : prunedFolders) args.push_back("--exclude=" + std::string(name) + "/");
    return pathList(dir, args);
}

std::optional<std::vector<std::string>> ignoredFiles(const std::string& dir) {
    return pathList(dir, {"ls-files", "-z", "--others", "--ignored", "--exclude-standard"});
}

std::optional<std::string> headCommit(const std::string& dir) { return git(dir, {"rev-parse", "HEAD"}); }
std::optional<std::string> branch(const std::string& dir) { return git(dir, {"rev-parse", "--abbrev-ref", "HEAD"}); }
std::optional<std::string> lastSubject(const std::string& dir) { return git(dir, {"log", "-1", "--format=%s"}); }

std::optional<bool> hasChanges(const std::string& dir) {
    auto out = git(dir, {"status", "--porcelain"});
    if (!out) return std::nullopt;
    return !out->empty();
}

CommitFacts commitFacts(const std::string& dir) {
    // Each is a git process of its own, and none needs another's answer.
    auto commit = std::async(std::launch::async, headCommit, dir);
    auto name = std::async(std::launch::async, branch, dir);
    auto subject = std::async(std::launch::async, lastSubject, dir);
    auto changed = hasChanges(dir);
    return {commit.get(), name.get(), subject.get(), changed};
}

}  // namespace gitQuery

}  // namespace brontavel
