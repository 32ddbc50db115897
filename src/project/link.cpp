/*
 * Ties a folder to a project through a small JSON record kept in .brontavel. Reading climbs from
 * the current folder towards the root and takes the first record that yields a slug. Writing
 * creates the folder, adds two helper files whose failure is ignored, and reports how the record
 * itself went.
 */
#include "project/link.hpp"

#include <filesystem>

#include "api/decode.hpp"
#include "api/json.hpp"
#include "platform/files.hpp"

namespace brontavel {

namespace fs = std::filesystem;

Outcome decodeFields(const Fields& f, link& l) { return f.text("project", l.Project); }

namespace {

constexpr const char* readme =
    "This folder deploys to the Brontavel project named in project.json.\n"
    "`brontavel deploy` here uploads it. Delete this folder to unlink.\n";

constexpr auto publicFile =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

std::string slugIn(const fs::path& dir) {
    auto content = readFile(dir / ".brontavel" / "project.json");
    link found;
    // A missing file, bad JSON and an empty project all come out as an empty slug, which makes
    // findLink climb on.
    if (!content || !decodeJson(*content, found)) return {};
    return found.Project;
}

}  // namespace

foundLink findLink() {
    auto cwd = currentDir();
    if (!cwd) return {};
    // Parents by cutting the path text, so a symbolic link on the way is not resolved.
    for (fs::path dir = *cwd;; dir = dir.parent_path()) {
        if (auto slug = slugIn(dir); !slug.empty()) return {pathText(dir), slug};
        // The parent of the root is the root itself, so without this test the loop would not end.
        if (dir.parent_path() == dir || dir.parent_path().empty()) return {};
    }
}

Outcome writeLink(const std::string& dir, const std::string& slug) {
    fs::path folder = utf8Path(dir) / ".brontavel";
    if (auto s = makeDirs(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
        !s)
        return s;
    (void)writeFileAtomic(folder / ".gitignore", "*\n", publicFile);
    (void)writeFileAtomic(folder / "README.txt", readme, publicFile);
    nlohmann::ordered_json record{{"project", slug}};
    // With replace, bytes that aren't UTF-8 become U+FFFD; the default handler would throw.
    return writeFileAtomic(folder / "project.json", record.dump(2, ' ', false, Json::error_handler_t::replace) + "\n",
                           publicFile);
}

}  // namespace brontavel
