#pragma once
// Turns a folder into the upload archive: a gzip-compressed tar of its selected regular files
// under "source/", in a temporary file that lives as long as the archive.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"
#include "platform/file.hpp"

namespace brontavel {

struct entry {
    std::string Name;
    std::string Type;  // "dir" or "file"
};

class archive {
public:
    File file;                          // the temporary file, deleted with the archive
    std::vector<std::string> unmerged;  // listed paths in an unresolved merge conflict
    int64_t size = 0;
    int count = 0;
    int skipped = 0;
    std::vector<entry> top;
    std::string pkg;
    std::string pkgName;
};

// Compressed archives may not pass this many bytes.
inline constexpr int64_t archiveLimit = 100 * 1048576LL;

// Stops as soon as ctx is cancelled or the archive passes archiveLimit; on any error no temporary
// file remains.
Result<archive> pack(const Context& ctx, const std::string& dir);

}  // namespace brontavel
