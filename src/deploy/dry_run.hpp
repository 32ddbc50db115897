#pragma once
// What a deploy of a folder would carry, and what it leaves out and why, found by packing the folder
// as a deploy packs it, with nothing written to the folder and nothing sent.
#include <cstdint>
#include <functional>
#include <optional>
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
    size_t fileCount = 0;
    int64_t totalSize = 0;
    std::vector<CarriedFile> largest;  // the largest carried files, largest first, ties in archive order
    std::set<std::string> excluded;    // by the fixed rules, a pruned folder once ("node_modules/")
    size_t gitIgnored = 0;             // files git's ignore rules leave out, beyond the fixed rules
    std::vector<std::string> special;  // links and special files
    std::vector<std::string> nested;   // nested repositories and submodules, as "path/"
    int64_t compressedSize = 0;        // the archive's size, unless over the limit
    std::optional<Error> overLimit;    // the deploy's own error for a folder over the limit
    std::vector<std::string> unmerged;  // paths in an unresolved merge conflict, carried once
};

// Packs dir as a deploy would and deletes the archive, telling carried of each file in archive order
// as it is reached and keeping the largest `largest` of them. A folder over the limit is still
// surveyed to its end. Fails as packing does otherwise.
Result<FolderSurvey> surveyFolder(const Context& ctx, const std::string& dir, size_t largest,
                                  const std::function<void(const CarriedFile&)>& carried);

}  // namespace brontavel
