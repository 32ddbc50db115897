#pragma once
// Which files of a folder a deployment carries: git's list of tracked and unignored files, or a
// walk of the folder when git can't answer, less the fixed exclusions.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"
#include "project/git.hpp"

namespace brontavel {

// Folder names never entered or deployed.
bool skipDir(std::string_view name);
// File names never deployed: .DS_Store, *.log, .env and .env.* unless an example or sample.
bool skipFile(std::string_view name);
// A "/"-separated relative path that is left out, by its folders or its file name.
bool skipPath(std::string_view path);

// How a path the fixed rules leave out is reported: its first excluded folder, once for everything
// below it ("src/node_modules/"), else the path itself.
std::string excludedEntry(std::string_view path);

// Paths relative to dir, "/"-separated, each once. What the fixed rules leave out goes into excluded
// when given. A cancelled ctx ends the listing. A working copy git does not answer for is an error.
Result<gitQuery::FileListing> listFiles(const Context& ctx, const std::string& dir,
                                        std::set<std::string>* excluded = nullptr);

// The warning line for paths in an unresolved merge conflict (their conflict markers would go live),
// names shown as on the given stream; empty when there are none.
std::string unmergedWarning(const std::vector<std::string>& paths, bool terminal);

// The mode a listed file is archived with: 0755 when git's index or the file itself says executable
// (a checkout on Windows has only the index's word), else 0644.
inline unsigned archiveMode(const gitQuery::ListedFile& file, bool executable) {
    return file.executable || executable ? 0755u : 0644u;
}

}  // namespace brontavel
