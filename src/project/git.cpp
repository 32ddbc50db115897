#include "project/git.hpp"

#include <algorithm>
#include <filesystem>
#include <set>

#include "base/text.hpp"
#include "platform/file.hpp"
#include "platform/files.hpp"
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

namespace {

// The names of the folders dir is in, itself included, as given and with links resolved.
std::set<std::string> folderNames(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::path given = fs::absolute(utf8Path(dir), ignored);
    std::set<std::string> names;
    for (const fs::path& path : {given, fs::weakly_canonical(given, ignored)})
        for (const auto& element : path) names.insert(pathText(element));
    return names;
}

// dir or a folder above it holds .git (a folder, or a file naming one).
bool inWorkingCopy(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    for (fs::path path = fs::absolute(utf8Path(dir), ignored).lexically_normal();; path = path.parent_path()) {
        if (fileStatus(pathText(path / ".git")).value_or(FileStatus{}).kind != FileKind::missing) return true;
        if (!path.has_relative_path()) return false;
    }
}

}  // namespace

FileListing parseListing(std::string_view output) {
    FileListing listing;
    std::set<std::string_view> seen, unmerged;
    for (size_t start = 0; start < output.size();) {
        size_t end = std::min(output.find('\0', start), output.size());
        std::string_view piece = output.substr(start, end - start);
        start = end + 1;
        // "? path" for an untracked file; "TAG MODE OBJECT STAGE\tpath" for one in the index.
        size_t space = piece.find(' ');
        if (space == std::string_view::npos) continue;
        std::string_view tag = piece.substr(0, space), rest = piece.substr(space + 1);
        ListedFile file;
        int stage = 0;
        if (tag == "?") {
            file.path = rest;
        } else {
            size_t tab = rest.find('\t');
            if (tab == std::string_view::npos) continue;
            file.path = rest.substr(tab + 1);
            std::string_view facts = rest.substr(0, tab);
            file.executable = facts.starts_with("100755");
            stage = facts.ends_with(" 0") ? 0 : 1;
        }
        if (file.path.empty()) continue;
        std::string_view path = output.substr(end - file.path.size(), file.path.size());
        if (stage != 0 && unmerged.insert(path).second) listing.unmerged.push_back(file.path);
        // An unmerged path comes once per stage of the conflict.
        if (seen.insert(path).second) listing.files.push_back(std::move(file));
    }
    return listing;
}

Error listingRefused(bool gitStarted, std::string_view gitErrors) {
    if (!gitStarted)
        return errorf("this folder is in a git working copy, and git, which lists its files, isn't installed");
    std::string_view first = trimSpace(gitErrors.substr(0, gitErrors.find('\n')));
    std::string text = "git can't list the files of this working copy";
    if (!first.empty()) text += ": " + std::string(first);
    if (gitErrors.find("dubious ownership") != std::string_view::npos) {
        text += ". If you trust it: git config --global --add safe.directory";
        // git names the folder on a line of its own, after that command.
        std::string_view marker = "safe.directory ";
        if (size_t at = gitErrors.find(marker); at != std::string_view::npos) {
            std::string_view folder = gitErrors.substr(at + marker.size());
            text += " " + std::string(trimSpace(folder.substr(0, folder.find('\n'))));
        }
    }
    return errorf("%s", text.c_str());
}

Result<std::optional<FileListing>> listFiles(const std::string& dir, std::span<const std::string_view> prunedFolders) {
    std::vector<std::string> argv{"git", "ls-files", "-z", "-t", "-s", "--cached", "--others", "--exclude-standard"};
    // A trailing slash matches folders at any depth, the deployed folder and those above it too: a
    // name among those is not pruned, so its untracked files are still listed.
    std::set<std::string> above = folderNames(dir);
    for (std::string_view name : prunedFolders)
        if (!above.contains(std::string(name))) argv.push_back("--exclude=" + std::string(name) + "/");
    ChildRun run = runChild(Context{}, argv, dir);
    if (run.succeeded) return std::optional(parseListing(run.out));
    if (!inWorkingCopy(dir)) return std::nullopt;
    return fail(listingRefused(run.started, run.errors));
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
