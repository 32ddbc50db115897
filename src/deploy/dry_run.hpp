#pragma once
// What a deploy of a folder would carry, and what it leaves out and why, found by the same
// selection and packing as a deploy, with nothing written to the folder and nothing sent.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"

namespace brontavel {

struct CarriedFile {
    std::string path;  // relative, "/"-separated
    int64_t size = 0;
    unsigned mode = 0;  // as the archive holds it: 0755 or 0644
};

struct FolderSurvey {
    std::vector<CarriedFile> files;     // in archive order
    std::set<std::string> excluded;     // by the fixed rules, a pruned folder once ("node_modules/")
    size_t gitIgnored = 0;              // files git's ignore rules leave out, beyond the fixed rules
    std::vector<std::string> special;   // links and special files
    std::vector<std::string> nested;    // nested repositories and submodules, as "path/"
    std::vector<std::string> unmerged;  // paths in an unresolved merge conflict, carried once

    int64_t totalSize() const;
    // The n largest carried files, largest first.
    std::vector<CarriedFile> largest(size_t n) const;
};

// Lists and examines the folder's entries as packing would. Fails as packing does when the listing fails.
Result<FolderSurvey> surveyFolder(const Context& ctx, const std::string& dir);

// The size of the archive a deploy would upload: packed as a deploy packs it, then deleted. Over the
// limit it fails with the deploy's own error.
Result<int64_t> compressedSize(const Context& ctx, const std::string& dir);

}  // namespace brontavel
