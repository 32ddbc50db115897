/*
 * Settles which project a command works on by trying three sources in turn: the given name, the
 * slug from findLink, then the GitHub origin of the working copy. The first two fetch one project
 * by slug; the last fetches the list and matches it by repository, then by folder where several
 * share one. An error from the service goes to the caller instead of moving the search on to the
 * next source.
 */
#include "project/resolve.hpp"

#include <regex>

#include "api/endpoints.hpp"
#include "base/text.hpp"
#include "platform/files.hpp"
#include "project/git.hpp"
#include "project/link.hpp"

namespace brontavel {

namespace fs = std::filesystem;

// The search isn't anchored at the front, so both the ssh and the https form match. The name is
// taken lazily, which leaves a closing .git or slash out of it: a tail of :Ann/App.git/ gives
// Ann/App.
std::string githubRepoOf(const std::string& remote) {
    static const std::regex pattern(R"(github\.com[:/]([^/\s]+/[^/\s]+?)(?:\.git)?/?$)");
    std::smatch m;
    return std::regex_search(remote, m, pattern) ? m[1].str() : "";
}

gitRepoInfo gitRepo() {
    auto remote = gitQuery::originUrl();
    if (!remote) return {};
    std::string repo = githubRepoOf(*remote);
    if (repo.empty()) return {};
    gitRepoInfo info{toLower(repo), ""};
    auto top = gitQuery::topLevel();
    auto cwd = currentDir();
    if (top && cwd) {
        // git names the top with its links resolved, so the working folder is compared resolved too.
        fs::path here = realPath(*cwd).value_or(*cwd);
        fs::path root = realPath(utf8Path(*top)).value_or(utf8Path(*top).lexically_normal());
        // With the top at /w/shop, /w/shop/apps/web gives apps/web; the top itself gives a dot,
        // which leaves rel empty.
        fs::path rel = here.lexically_relative(root);
        if (auto text = rel.generic_u8string(); !rel.empty() && rel != ".") info.rel.assign(text.begin(), text.end());
    }
    return info;
}

namespace {

// ./apps/web/ becomes apps/web, while a lone dot or slash becomes empty, which narrowByFolder
// takes as the whole repository.
std::string trimmedRoot(std::string_view root) {
    while (!root.empty() && (root.front() == '/' || root.front() == '.')) root.remove_prefix(1);
    while (!root.empty() && (root.back() == '/' || root.back() == '.')) root.remove_suffix(1);
    return std::string(root);
}

// Of several projects from one repository, those whose root directory holds the working folder.
std::vector<project> narrowByFolder(std::vector<project> candidates, const std::string& rel) {
    std::vector<project> kept;
    for (const auto& p : candidates) {
        std::string root = trimmedRoot(p.RootDirectory);
        // The added slash keeps root app from claiming apps/web.
        if (root.empty() || root == rel || startsWith(rel, root + "/")) kept.push_back(p);
    }
    // When no root fits, the full list goes back, so the caller can name the choices.
    return kept.empty() ? candidates : kept;
}

Result<project> fetch(const Context& ctx, client& c, const std::string& slug) {
    project p;
    if (auto s = c.get(ctx, endpoints::project(slug), p); !s) return fail(s.error());
    return p;
}

}  // namespace

Result<project> resolveProject(const Context& ctx, client& c, const std::string& name) {
    if (!name.empty()) return fetch(ctx, c, name);
    if (auto found = findLink(); !found.slug.empty()) return fetch(ctx, c, found.slug);
    auto git = gitRepo();
    if (git.repo.empty())
        return fail(
            noneFound("name a project, or run this in a folder you deployed or a GitHub repository you imported. "
                      "See: brontavel projects"));
    std::vector<project> all;
    if (auto s = c.get(ctx, endpoints::projects(), all); !s) return fail(s.error());
    std::vector<project> candidates;
    for (const auto& p : all)
        if (toLower(p.Repo) == git.repo) candidates.push_back(p);
    // A sole match skips the narrowing and is used even from a folder outside its root.
    if (candidates.size() > 1) candidates = narrowByFolder(std::move(candidates), git.rel);
    if (candidates.empty())
        return fail(noneFound(git.repo + " isn't imported into Brontavel yet. Import it at " + c.api() + "/new"));
    if (candidates.size() == 1) return candidates.front();
    std::string slugs;
    for (const auto& p : candidates) slugs += (slugs.empty() ? "" : ", ") + p.Slug;
    return fail(errorf("%s has several projects (%s). Name one: --project %s", git.repo.c_str(), slugs.c_str(),
                       candidates.front().Slug.c_str()));
}

}  // namespace brontavel
