#include "project/git.hpp"

#include "base/text.hpp"
#include "platform/process.hpp"

namespace brontavel {

namespace {

std::optional<std::string> gitRaw(const std::string& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCapture(argv, dir);
}

std::optional<std::vector<std::string>> nulSeparated(std::optional<std::string> out) {
    if (!out) return std::nullopt;
    std::vector<std::string> files;
    for (size_t start = 0; start < out->size();) {
        size_t end = out->find('\0', start);
        if (end == std::string::npos) end = out->size();
        if (end > start) files.emplace_back(out->substr(start, end - start));
        start = end + 1;
    }
    return files;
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

std::optional<std::vector<std::string>> listFiles(const std::string& dir) {
    return nulSeparated(gitRaw(dir, {"ls-files", "-z", "--cached", "--others", "--exclude-standard"}));
}

std::optional<std::vector<std::string>> ignoredFiles(const std::string& dir) {
    return nulSeparated(gitRaw(dir, {"ls-files", "-z", "--others", "--ignored", "--exclude-standard"}));
}

std::optional<std::string> headCommit(const std::string& dir) { return git(dir, {"rev-parse", "HEAD"}); }
std::optional<std::string> branch(const std::string& dir) { return git(dir, {"rev-parse", "--abbrev-ref", "HEAD"}); }
std::optional<std::string> lastSubject(const std::string& dir) { return git(dir, {"log", "-1", "--format=%s"}); }

std::optional<bool> hasChanges(const std::string& dir) {
    auto out = git(dir, {"status", "--porcelain"});
    if (!out) return std::nullopt;
    return !out->empty();
}

}  // namespace gitQuery

}  // namespace brontavel
