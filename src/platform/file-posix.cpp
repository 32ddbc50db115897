/*
 * Reads file status, walks folders below a root and reads and writes files through POSIX
 * descriptors. FolderReader opens each path element relative to the descriptor of the folder
 * before it; status and openFile then act on the last element inside the folder that reach hands
 * them. Temporary files are entered in a mutex-guarded set when created and taken out when closed,
 * so that removeTemporaryFiles can unlink those still open.
 */
#include "platform/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/system.hpp"

namespace brontavel {

namespace {

// The temporary files open now, for removeTemporaryFiles.
struct {
    std::mutex mutex;
    std::set<std::string> paths;
} openTemporaries;

Error pathError(const char* op, const std::string& path, int err) {
    return errorf("%s %s: %s", op, path.c_str(), errnoText(err).c_str());
}

Error reason(int err) { return errorf("%s", errnoText(err).c_str()); }

FileKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::regular;
    if (S_ISDIR(mode)) return FileKind::directory;
    if (S_ISLNK(mode)) return FileKind::symlink;
    return FileKind::other;
}

FileStatus statusOf(const struct stat& st) {
    using namespace std::chrono;
    // One execute bit of the three is enough: 0744 & 0111 is 0100, so executable, while 0644 gives
    // 0.
    return FileStatus{.kind = kindOf(st.st_mode),
                      .size = st.st_size,
                      .modified = Time{seconds{st.st_mtim.tv_sec} + nanoseconds{st.st_mtim.tv_nsec}},
                      .executable = (st.st_mode & 0111) != 0,
                      .id = {.device = static_cast<uint64_t>(st.st_dev), .index = static_cast<uint64_t>(st.st_ino)}};
}

Result<FileStatus> statusAt(const char* op, int (*query)(const char*, struct stat*), const std::string& path) {
    struct stat st;
    if (query(path.c_str(), &st) == 0) return statusOf(st);
    // Nothing at the path is an answer, not a failure: a default FileStatus has the kind missing.
    if (errno == ENOENT) return FileStatus{};
    return fail(pathError(op, path, errno));
}

}  // namespace

Result<FileStatus> fileStatus(const std::string& path) { return statusAt("stat", ::stat, path); }

Result<FileStatus> linkStatus(const std::string& path) { return statusAt("lstat", ::lstat, path); }

Result<FolderReader> FolderReader::open(const std::string& root) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(pathError("open", root, errno));
    return FolderReader(root, fd);
}

Result<FolderReader::Reached> FolderReader::openFolder(intptr_t parent, std::string_view name,
                                                       const std::string& path) {
    std::string child(name);
    // O_NOFOLLOW refuses a link and O_DIRECTORY whatever is no folder, so a descriptor got here is
    // a real folder inside parent.
    int fd = openat(static_cast<int>(parent), child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return Reached{.folder = fd};
    // Kept first, because fstatat may overwrite errno.
    int err = errno;
    struct stat st;
    // Linux gives ENOTDIR for a link opened with both flags, just as for a plain file, so the
    // entry itself is looked at to tell them apart.
    bool link = fstatat(static_cast<int>(parent), child.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    if (!link && err != ENOENT && err != ENOTDIR) return fail(pathError("open", path, err));
    return Reached{.cut = link ? FileKind::symlink : FileKind::missing};
}

void FolderReader::closeFolder(intptr_t native) { ::close(static_cast<int>(native)); }

Result<FileStatus> FolderReader::status(const std::string& rel) {
    auto at = reach(rel);
    if (!at) return fail(at.error());
    // A cut still at directory means that nothing barred the way; only then is there a folder to
    // look in.
    if (at->cut != FileKind::directory) return FileStatus{.kind = at->cut};
    struct stat st;
    if (fstatat(static_cast<int>(at->folder), std::string(at->last).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return statusOf(st);
    if (errno == ENOENT) return FileStatus{};
    return fail(pathError("lstat", root_ + "/" + rel, errno));
}

Result<File> FolderReader::openFile(const std::string& rel) {
    std::string path = root_ + "/" + rel;
    auto at = reach(rel);
    if (!at) return fail(at.error());
    if (at->cut != FileKind::directory)
        return fail(pathError("open", path, at->cut == FileKind::symlink ? ELOOP : ENOENT));
    // A link as the last element fails here by O_NOFOLLOW. O_NOCTTY keeps a terminal from becoming
    // the controlling one.
    int fd = openat(static_cast<int>(at->folder), std::string(at->last).c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(pathError("open", path, errno));
    return File(fd, std::move(path), false);
}

Result<File> File::createTemp(const std::filesystem::path& dir, std::string_view prefix, std::string_view suffix) {
    std::string path = (dir / prefix).string();
    path.append("XXXXXX").append(suffix);
    // Overwrites the six X in place and finds them by the suffix length: for ".zip" it skips the
    // last 4 characters.
    int fd = mkostemps(path.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) return fail(pathError("create", path, errno));
    fchmod(fd, 0600);
    std::lock_guard lock(openTemporaries.mutex);
    // The set gets its own copy, before path is moved into the File.
    openTemporaries.paths.insert(path);
    return File(fd, std::move(path), true);
}

void File::close() {
    if (native_ < 0) return;
    ::close(static_cast<int>(native_));
    if (temporary_) {
        // Unlinking and erasing share one lock, so removeTemporaryFiles can't come between them
        // and unlink a name that is already free for another file.
        std::lock_guard lock(openTemporaries.mutex);
        unlink(path_.c_str());
        openTemporaries.paths.erase(path_);
    }
    // Makes a second close, such as the destructor's, do nothing.
    native_ = -1;
}

void removeTemporaryFiles() {
    std::lock_guard lock(openTemporaries.mutex);
    for (const auto& path : openTemporaries.paths) unlink(path.c_str());
}

Result<FileStatus> File::status() const {
    struct stat st;
    if (fstat(static_cast<int>(native_), &st) != 0) return fail(pathError("stat", path_, errno));
    return statusOf(st);
}

Result<size_t> File::read(std::span<char> buffer) {
    ssize_t n;
    // A signal that arrives before any data ends the call with EINTR; the read is then repeated.
    while ((n = ::read(static_cast<int>(native_), buffer.data(), buffer.size())) < 0 && errno == EINTR) {}
    if (n < 0) return fail(reason(errno));
    return static_cast<size_t>(n);
}

Result<size_t> File::readAt(std::span<char> buffer, int64_t offset) const {
    ssize_t n;
    // pread takes its own offset and leaves the descriptor's position alone, so nothing has to be
    // restored.
    while ((n = pread(static_cast<int>(native_), buffer.data(), buffer.size(), offset)) < 0 && errno == EINTR) {}
    if (n < 0) return fail(reason(errno));
    return static_cast<size_t>(n);
}

Outcome File::write(std::string_view bytes) {
    // One call may take fewer bytes than offered: if 4 of 10 are written, done is 4 and the next
    // call offers the remaining 6.
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(static_cast<int>(native_), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(reason(errno));
        done += static_cast<size_t>(n);
    }
    return {};
}

}  // namespace brontavel
