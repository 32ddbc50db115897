/*
 * Picks what a deployment carries and reports what the fixed name rules drop. listFiles asks git
 * first and filters its paths whole through skipPath; when git gives no list, walk reads the
 * folders itself and applies skipDir and skipFile name by name. Both routes record an excluded
 * folder in the same form, with a trailing slash, so callers see one kind of report.
 */
#include "deploy/select.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "platform/dir.hpp"
#include "project/git.hpp"
#include "ui/color.hpp"
#include "ui/display.hpp"

namespace brontavel {

namespace {

// Compared with a whole path component, case and all, at any depth: "web/.next/app.js" is left
// out, "web/.nextfile" is not.
constexpr std::string_view skipDirs[] = {"node_modules", ".git",    ".brontavel", ".next",  ".nuxt",  ".svelte-kit",
                                         ".astro",       ".output", ".vercel",    ".turbo", ".cache", ".parcel-cache"};

// Depth first, names in byte order, links not followed, excluded folders never read.
Outcome walk(const Context& ctx, const std::string& full, const std::string& rel,
             std::vector<gitQuery::ListedFile>& out, std::set<std::string>* excluded) {
    if (auto s = ctx.check(); !s) return s;
    auto entries = listDir(full);
    if (!entries) return fail(entries.error());
    // This is not yet the order of full paths: the walk lists "a/b" before "a.txt", though "."
    // sorts before "/". pack sorts again for that reason.
    std::sort(entries->begin(), entries->end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    for (const auto& [name, kind] : *entries) {
        std::string path = rel.empty() ? name : rel + "/" + name;
        bool folder = kind == FileKind::directory;
        // Whatever isn't a directory falls under the file rules and may be listed, links included;
        // pack counts those as skipped.
        if (folder ? skipDir(name) : skipFile(name)) {
            if (excluded) excluded->insert(folder ? path + "/" : path);
        } else if (folder) {
            if (auto s = walk(ctx, full + "/" + name, path, out, excluded); !s) return s;
        } else {
            out.push_back({.path = std::move(path)});
        }
    }
    return {};
}

}  // namespace

bool skipDir(std::string_view name) {
    return std::find(std::begin(skipDirs), std::end(skipDirs), name) != std::end(skipDirs);
}

bool skipFile(std::string_view name) {
    if (name == ".DS_Store" || endsWith(name, ".log")) return true;
    // ".env.local" goes on to the next test and is left out, ".env.example" is kept, and
    // ".environment" never gets that far.
    if (name != ".env" && !startsWith(name, ".env.")) return false;
    return name.find("example") == std::string_view::npos && name.find("sample") == std::string_view::npos;
}

// The last component meets skipFile alone, so a plain file named ".cache" stays in.
bool skipPath(std::string_view path) {
    for (size_t slash; (slash = path.find('/')) != std::string_view::npos; path.remove_prefix(slash + 1))
        if (skipDir(path.substr(0, slash))) return true;
    return skipFile(path);
}

std::string unmergedWarning(const std::vector<std::string>& paths, bool terminal) {
    if (paths.empty()) return {};
    std::string text = yellow("Warning: ") + "unresolved merge conflict in ";
    for (size_t i = 0; i < paths.size(); ++i) text += (i ? ", " : "") + shownName(paths[i], terminal);
    return text + "\n";
}

std::string excludedEntry(std::string_view path) {
    // start moves while path stays whole, so the answer keeps its parents:
    // "src/node_modules/x/y.js" matches at start 4, slash 16, and gives "src/node_modules/".
    for (size_t start = 0, slash; (slash = path.find('/', start)) != std::string_view::npos; start = slash + 1)
        if (skipDir(path.substr(start, slash - start))) return std::string(path.substr(0, slash + 1));
    return std::string(path);
}

Result<gitQuery::FileListing> listFiles(const Context& ctx, const std::string& dir, std::set<std::string>* excluded) {
    // git need not walk the fixed folders, unless what they hold is to be reported.
    std::span<const std::string_view> pruned = skipDirs;
    if (excluded) pruned = {};
    auto listed = gitQuery::listFiles(dir, pruned);
    // Checked before git's own error, so a cancelled run is reported as cancelled.
    if (auto s = ctx.check(); !s) return fail(s.error());
    if (!listed) return fail(listed.error());
    if (*listed) {
        std::erase_if((*listed)->files, [excluded](const gitQuery::ListedFile& f) {
            if (!skipPath(f.path)) return false;
            if (excluded) excluded->insert(excludedEntry(f.path));
            return true;
        });
        return std::move(**listed);
    }
    gitQuery::FileListing walked;
    if (auto s = walk(ctx, dir, "", walked.files, excluded); !s) return fail(s.error());
    return walked;
}

}  // namespace brontavel
