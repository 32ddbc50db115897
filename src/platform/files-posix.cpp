/*
 * Finds folders from the environment and reads, writes and removes whole files by path.
 * writeFileAtomic follows links to the real target, settles its mode, writes and syncs a new file
 * beside it and renames that into place, so a reader finds the old content or the new, not a part.
 * readFile accepts only regular files up to ownFileLimit; writeToStream refuses regular files and
 * folders and writes in place.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "base/text.hpp"
#include "platform/system.hpp"
#include "platform/temp_name.hpp"

namespace brontavel {

namespace fs = std::filesystem;

namespace {

Error systemError(const char* op, const fs::path& path, int err) {
    return errorf("%s %s: %s", op, path.c_str(), errnoText(err).c_str());
}

// Where a write to path lands: the end of its chain of symbolic links (which may not exist yet).
Result<fs::path> linkTarget(fs::path path) {
    // The limit ends a loop of links, such as one that points to itself, with ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // A path that lstat can't find is returned too, so that a new file can be made there.
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(PATH_MAX, '\0');
        ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return fail(systemError("readlink", path, errno));
        // readlink adds no closing null; its count tells where the target ends.
        target.resize(static_cast<size_t>(n));
        // A relative target starts from the link's own folder: /etc/app pointing to conf/app gives
        // /etc/conf/app.
        path = path.parent_path() / fs::path(target);  // an absolute target replaces the whole path
    }
    return fail(systemError("open", path, ELOOP));
}

// The mode the replacement of target gets: the existing file's own when it gives no more access
// than wanted, else wanted. Only a regular file is replaced.
Result<mode_t> keptMode(const fs::path& path, const fs::path& target, mode_t wanted) {
    struct stat st;
    if (stat(target.c_str(), &st) != 0) return wanted;
    if (!S_ISREG(st.st_mode)) return fail(errorf("%s is not a regular file", path.c_str()));
    mode_t existing = st.st_mode & 0777;
    // With 0600 wanted, an existing 0400 has no extra bits and is kept, while 0644 leaves 0044
    // over and becomes 0600.
    return (existing & ~wanted) == 0 ? existing : wanted;
}

}  // namespace

Result<fs::path> configDir() {
    std::string dir = getEnv("XDG_CONFIG_HOME");
    if (!dir.empty()) {
        if (dir.front() != '/') return fail(errorf("path in $XDG_CONFIG_HOME is relative"));
        return fs::path(dir);
    }
    std::string home = getEnv("HOME");
    if (home.empty()) return fail(errorf("neither $XDG_CONFIG_HOME nor $HOME are defined"));
    return fs::path(home) / ".config";
}

Result<fs::path> currentDir() {
    struct stat here, named;
    std::string pwd = getEnv("PWD");
    // $PWD keeps the links the user came through, which getcwd resolves, but it may be out of
    // date. It is used only if it is absolute and has the same device and inode as ".".
    if (!pwd.empty() && pwd.front() == '/' && stat(".", &here) == 0 && stat(pwd.c_str(), &named) == 0 &&
        here.st_dev == named.st_dev && here.st_ino == named.st_ino) {
        fs::path clean = fs::path(pwd).lexically_normal();
        // lexically_normal keeps a trailing slash, which leaves the filename empty. "/" has no
        // filename either and must stay as it is.
        if (!clean.has_filename() && clean != clean.root_path()) clean = clean.parent_path();  // "/a/b/"
        return clean;
    }
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf) == nullptr) return fail(errorf("getwd: %s", errnoText(errno).c_str()));
    return fs::path(buf);
}

std::optional<fs::path> realPath(const fs::path& path) {
    // Given no buffer, realpath allocates the result with malloc, hence std::free.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), std::free);
    if (!resolved) return std::nullopt;
    return fs::path(resolved.get());
}

fs::path tempDir() {
    std::string dir = getEnv("TMPDIR");
    return dir.empty() ? fs::path("/tmp") : fs::path(dir);
}

Result<std::string> readFile(const fs::path& path) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang before fstat could refuse
    // it.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(systemError("open", path, errno));
    // The result is built before close runs, so its message holds the errno of the call that
    // failed.
    auto closing = [fd](Result<std::string> result) {
        close(fd);
        return result;
    };
    auto tooBig = [&] { return fail(errorf("%s is larger than 1 MiB", path.c_str())); };
    struct stat st;
    if (fstat(fd, &st) != 0) return closing(fail(systemError("stat", path, errno)));
    if (!S_ISREG(st.st_mode)) return closing(fail(errorf("%s is not a regular file", path.c_str())));
    if (st.st_size > ownFileLimit) return closing(tooBig());
    std::string out;
    char buf[65536];
    while (true) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return closing(fail(systemError("read", path, errno)));
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
        if (out.size() > static_cast<size_t>(ownFileLimit)) return closing(tooBig());  // it grew meanwhile
    }
    return closing(out);
}

Outcome makeDirs(const fs::path& dir, fs::perms mode) {
    // The parent of a relative name such as "a" is empty; it stands for the current folder and
    // ends the recursion.
    if (dir.empty()) return {};
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return fail(systemError("mkdir", dir, ENOTDIR));
    }
    // The root is its own parent, so it must not recurse.
    if (dir.has_parent_path() && dir.parent_path() != dir)
        if (auto s = makeDirs(dir.parent_path(), mode); !s) return s;
    // EEXIST is accepted because another process may have made the folder since the stat.
    if (mkdir(dir.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
        return fail(systemError("mkdir", dir, errno));
    return {};
}

Outcome makePrivateDir(const fs::path& dir) {
    if (auto made = makeDirs(dir, fs::perms::owner_all); !made) return made;
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return fail(systemError("stat", dir, errno));
    // An existing folder may be open to others: 0755 & 077 is 055, so it becomes 0700. The owner's
    // bits are kept, not widened.
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), st.st_mode & 0700) != 0)
        return fail(systemError("chmod", dir, errno));
    return {};
}

Outcome writeFileAtomic(const fs::path& path, std::string_view content, fs::perms mode) {
    auto target = linkTarget(path);
    if (!target) return fail(target.error());
    auto kept = keptMode(path, *target, static_cast<mode_t>(mode));
    if (!kept) return fail(kept.error());
    // The temporary file goes into the target's own folder, because rename can't cross file
    // systems.
    std::string name = target->filename().string();
    sweepTempFiles(target->parent_path(), name);
    // A random name beside the target, made only if it is new (as mkstemp does).
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = (target->parent_path() / tempNameFor(name, random())).string();
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a taken name is worth another try; other errors end the loop.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(systemError("open", path, errno));
    // Callers pass errno as an argument, so it is read before close and unlink can change it.
    auto abandon = [&](const char* op, int err) {
        close(fd);
        unlink(temp.c_str());
        return fail(systemError(op, path, err));
    };
    // The umask doesn't narrow fchmod as it does the mode given to open. Until here the file is at
    // most 0600.
    if (fchmod(fd, *kept) != 0) return abandon("chmod", errno);
    for (size_t done = 0; done < content.size();) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return abandon("write", errno);
        done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (fsync(fd) != 0) return abandon("write", errno);
    // Some file systems report a failed write only at close. abandon isn't used here, as it would
    // close fd a second time.
    if (close(fd) != 0) {
        int err = errno;
        unlink(temp.c_str());
        return fail(systemError("write", path, err));
    }
    // Replaces the target in one step; a link at path stays, since target is the end of its chain.
    if (rename(temp.c_str(), target->c_str()) != 0) {
        int err = errno;
        unlink(temp.c_str());
        return fail(systemError("rename", path, err));
    }
    return {};
}

Outcome writeToStream(const fs::path& path, std::string_view content) {
    // Without O_CREAT and O_TRUNC, a missing path fails and a regular file is still whole when it
    // is refused below.
    int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(systemError("open", path, errno));
    auto closing = [fd](Outcome outcome) {
        close(fd);
        return outcome;
    };
    struct stat st;
    if (fstat(fd, &st) != 0) return closing(fail(systemError("stat", path, errno)));
    // Checked on what was opened: a file put there meanwhile is never written into in place.
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
        return closing(fail(errorf("%s is no device or pipe", path.c_str())));
    for (size_t done = 0; done < content.size();) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return closing(fail(systemError("write", path, errno)));
        done += static_cast<size_t>(n);
    }
    return closing({});
}

Outcome removeFile(const fs::path& path) {
    // A file already gone counts as removed. For a link, unlink removes the link and not its
    // target.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return fail(systemError("remove", path, errno));
    return {};
}

}  // namespace brontavel
