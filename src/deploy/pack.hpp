#pragma once
// Turns a folder into the upload archive: a gzip-compressed tar of its selected regular files
// under "source/", in a temporary file that lives as long as the archive.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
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

struct PackOptions {
    // Receives what the fixed rules leave out, as listFiles does.
    std::set<std::string>* excluded = nullptr;
    // Receives the listed paths in an unresolved merge conflict.
    std::vector<std::string>* unmerged = nullptr;
    // Told what each listed path is, in archive order, as packing reaches it (a path gone since the
    // listing is missing), with the mode it is archived with. With it, a folder over the limit is
    // still examined to its end, without packing more, before that error comes.
    std::function<void(const std::string& path, const FileStatus& st, unsigned mode)> seen;
};

// Stops as soon as ctx is cancelled or the archive passes archiveLimit (an error of kind tooLarge);
// on any error no temporary file remains.
Result<archive> pack(const Context& ctx, const std::string& dir, const PackOptions& options = {});

}  // namespace brontavel
