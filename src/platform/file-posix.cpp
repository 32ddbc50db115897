#include "platform/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/system.hpp"

namespace brontavel {

namespace {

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
    return FileStatus{.kind = kindOf(st.st_mode),
                      .size = st.st_size,
                      .modified = Time{seconds{st.st_mtim.tv_sec} + nanoseconds{st.st_mtim.tv_nsec}},
                      .executable = (st.st_mode & 0111) != 0,
                      .id = {.device = static_cast<uint64_t>(st.st_dev), .index = static_cast<uint64_t>(st.st_ino)}};
}

Result<FileStatus> statusAt(const char* op, int (*query)(const char*, struct stat*), const std::string& path) {
    struct stat st;
    if (query(path.c_str(), &st) == 0) return statusOf(st);
    if (errno == ENOENT) return FileStatus{};
    return fail(pathError(op, path, errno));
}

// A descriptor closed when it goes.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The folder holding rel's last element, reached from root one element at a time without following
// a link, so no folder swapped for a link can lead outside root. A way cut by a link or by an element
// that is missing or no folder gives what cut it instead: symlink or missing.
struct Parent {
    Descriptor folder{-1};
    FileKind cut = FileKind::directory;
    std::string last;
};

Result<Parent> openParent(const std::string& root, std::string rel) {
    // git names a nested repository "sub/": the entry is the folder itself.
    while (rel.ends_with('/')) rel.pop_back();
    Parent p{.folder = Descriptor(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))};
    if (p.folder.fd < 0) return fail(pathError("open", root, errno));
    size_t start = 0;
    for (size_t slash; (slash = rel.find('/', start)) != std::string::npos; start = slash + 1) {
        std::string name = rel.substr(start, slash - start);
        Descriptor next(openat(p.folder.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.fd < 0) {
            int err = errno;
            struct stat st;
            bool link = fstatat(p.folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            if (!link && err != ENOENT && err != ENOTDIR) return fail(pathError("open", root + "/" + rel, err));
            p.cut = link ? FileKind::symlink : FileKind::missing;
            p.folder = Descriptor(-1);
            return p;
        }
        p.folder = std::move(next);
    }
    p.last = rel.substr(start);
    return p;
}

}  // namespace

Result<FileStatus> fileStatus(const std::string& path) { return statusAt("stat", ::stat, path); }

Result<FileStatus> linkStatus(const std::string& path) { return statusAt("lstat", ::lstat, path); }

Result<FileStatus> linkStatusBelow(const std::string& root, const std::string& rel) {
    auto parent = openParent(root, rel);
    if (!parent) return fail(parent.error());
    if (parent->cut != FileKind::directory) return FileStatus{.kind = parent->cut};
    struct stat st;
    if (fstatat(parent->folder.fd, parent->last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return statusOf(st);
    if (errno == ENOENT) return FileStatus{};
    return fail(pathError("lstat", root + "/" + rel, errno));
}

Result<File> File::openNoFollow(const std::string& root, const std::string& rel) {
    std::string path = root + "/" + rel;
    auto parent = openParent(root, rel);
    if (!parent) return fail(parent.error());
    if (parent->cut != FileKind::directory)
        return fail(pathError("open", path, parent->cut == FileKind::symlink ? ELOOP : ENOENT));
    int fd = openat(parent->folder.fd, parent->last.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(pathError("open", path, errno));
    return File(fd, std::move(path), false);
}

Result<File> File::createTemp(const std::filesystem::path& dir, std::string_view prefix, std::string_view suffix) {
    std::string path = (dir / prefix).string();
    path.append("XXXXXX").append(suffix);
    int fd = mkostemps(path.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) return fail(pathError("create", path, errno));
    fchmod(fd, 0600);
    return File(fd, std::move(path), true);
}

void File::close() {
    if (native_ < 0) return;
    ::close(static_cast<int>(native_));
    if (temporary_) unlink(path_.c_str());
    native_ = -1;
}

Result<FileStatus> File::status() const {
    struct stat st;
    if (fstat(static_cast<int>(native_), &st) != 0) return fail(pathError("stat", path_, errno));
    return statusOf(st);
}

Result<size_t> File::read(std::span<char> buffer) {
    ssize_t n;
    while ((n = ::read(static_cast<int>(native_), buffer.data(), buffer.size())) < 0 && errno == EINTR) {}
    if (n < 0) return fail(reason(errno));
    return static_cast<size_t>(n);
}

Result<size_t> File::readAt(std::span<char> buffer, int64_t offset) const {
    ssize_t n;
    while ((n = pread(static_cast<int>(native_), buffer.data(), buffer.size(), offset)) < 0 && errno == EINTR) {}
    if (n < 0) return fail(reason(errno));
    return static_cast<size_t>(n);
}

Outcome File::write(std::string_view bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(static_cast<int>(native_), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(reason(errno));
        done += static_cast<size_t>(n);
    }
    return {};
}

}  // namespace brontavel
