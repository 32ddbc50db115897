#pragma once
// The entries of a folder. Paths and names are UTF-8.
#include <string>
#include <vector>

#include "base/error.hpp"
#include "platform/file.hpp"

namespace brontavel {

struct DirEntry {
    std::string name;
    FileKind kind;  // of the entry itself: a link is a symlink, never what it points to
};

// The entries of dir in no particular order, without "." and "..".
Result<std::vector<DirEntry>> listDir(const std::string& dir);

}  // namespace brontavel
