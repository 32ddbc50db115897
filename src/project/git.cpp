#include "project/git.hpp"

#include "base/text.hpp"
#include "platform/process.hpp"

namespace brontavel {

namespace {

std::optional<std::string> gitRaw(const Context& ctx, const std::string& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCapture(ctx, argv, dir);
}

std::optional<std::string> gitRaw(const std::string& dir, const std::vector<std::string>& args) {
    return gitRaw(Context{}, dir, args);
}

std::optional<std::string> trimmed(std::optional<std::string> out) {
    if (!out) return std::nullopt;
    return std::string(trimSpace(*out));
}

// The NUL-separated paths git prints with -z.
std::optional<std::vector<std::string>> pathList(const std::string& dir, const std::vector<std::string>& args,
                                                 const Context& ctx = {}) {
    auto out = gitRaw(ctx, dir, args);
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
    return trimmed(gitRaw(dir, args));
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

std::optional<std::vector<std::string>> ignoredFiles(const std::string& dir, const Context& ctx) {
    return pathList(dir, {"ls-files", "-z", "--others", "--ignored", "--exclude-standard"}, ctx);
}

namespace {

CommitFacts askCommitFacts(const Context& ctx, const std::string& dir) {
    // One git names the commit and the branch; where it can't, there is nothing more to ask.
    auto head = gitRaw(ctx, dir, {"rev-parse", "HEAD", "--abbrev-ref", "HEAD"});
    if (!head) return {};
    // The other two need each other's answer no more than the first.
    auto subject = std::async(std::launch::async, [&ctx, &dir] {
        return trimmed(gitRaw(ctx, dir, {"log", "-1", "--format=%s"}));
    });
    auto status = trimmed(gitRaw(ctx, dir, {"status", "--porcelain"}));
    CommitFacts facts{.subject = subject.get()};
    std::string_view lines = trimSpace(*head);
    size_t newline = lines.find('\n');
    facts.commit = std::string(trimSpace(lines.substr(0, newline)));
    if (newline != std::string_view::npos) facts.branch = std::string(trimSpace(lines.substr(newline + 1)));
    if (status) facts.changed = !status->empty();
    return facts;
}

}  // namespace

CommitQuery::CommitQuery(const Context& ctx, const std::string& dir)
    : facts_(std::async(std::launch::async, askCommitFacts, std::cref(ctx), dir)) {}

CommitFacts CommitQuery::get() { return facts_.get(); }

}  // namespace gitQuery

}  // namespace brontavel
