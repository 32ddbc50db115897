/*
 * Lists a folder's entries with their kinds, without "." and "..", in the order readdir gives
 * them.
 */
#include "platform/dir.hpp"

#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/system.hpp"

namespace brontavel {

namespace {

FileKind kindOf(unsigned char type) {
    switch (type) {
        case DT_REG: return FileKind::regular;
        case DT_DIR: return FileKind::directory;
        case DT_LNK: return FileKind::symlink;
        default: return FileKind::other;
    }
}

}  // namespace

Result<std::vector<DirEntry>> listDir(const std::string& dir) {
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
    if (d == nullptr) return fail(errorf("open %s: %s", dir.c_str(), errnoText(errno).c_str()));
    std::vector<DirEntry> entries;
    // readdir returns null both at the end and on failure; only errno tells them apart, so it is
    // cleared beforehand.
    errno = 0;
    while (dirent* e = readdir(d.get())) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // Some file systems don't say; ask for the entry itself then.
        FileKind kind =
            e->d_type == DT_UNKNOWN ? linkStatus(dir + "/" + name).value_or(FileStatus{}).kind : kindOf(e->d_type);
        entries.push_back({std::move(name), kind});
        // linkStatus may have left errno set, which would make the normal end look like a failed
        // read.
        errno = 0;
    }
    // A read that fails midway discards the entries gathered so far.
    if (errno != 0) return fail(errorf("read %s: %s", dir.c_str(), errnoText(errno).c_str()));
    return entries;
}

}  // namespace brontavel
