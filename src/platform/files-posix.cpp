#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/text.hpp"
#include "platform/system.hpp"

namespace brontavel {

namespace fs = std::filesystem;

namespace {

Error systemError(const char* op, const fs::path& path, int err) {
    return errorf("%s %s: %s", op, path.c_str(), std::strerror(err));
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
    if (!pwd.empty() && pwd.front() == '/' && stat(".", &here) == 0 && stat(pwd.c_str(), &named) == 0 &&
        here.st_dev == named.st_dev && here.st_ino == named.st_ino) {
        fs::path clean = fs::path(pwd).lexically_normal();
        if (!clean.has_filename() && clean != clean.root_path()) clean = clean.parent_path();  // "/a/b/"
        return clean;
    }
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf) == nullptr) return fail(errorf("getwd: %s", std::strerror(errno)));
    return fs::path(buf);
}

std::optional<fs::path> realPath(const fs::path& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), std::free);
    if (!resolved) return std::nullopt;
    return fs::path(resolved.get());
}

fs::path tempDir() {
    std::string dir = getEnv("TMPDIR");
    return dir.empty() ? fs::path("/tmp") : fs::path(dir);
}

std::optional<std::string> readFile(const fs::path& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) out.append(buf, static_cast<size_t>(n));
    close(fd);
    if (n < 0) return std::nullopt;
    return out;
}

Outcome makeDirs(const fs::path& dir, fs::perms mode) {
    if (dir.empty()) return {};
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return fail(systemError("mkdir", dir, ENOTDIR));
    }
    if (dir.has_parent_path() && dir.parent_path() != dir)
        if (auto s = makeDirs(dir.parent_path(), mode); !s) return s;
    if (mkdir(dir.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
        return fail(systemError("mkdir", dir, errno));
    return {};
}

Outcome writeFileAtomic(const fs::path& path, std::string_view content, fs::perms mode) {
    std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    if (path.parent_path().empty()) temp = "." + path.filename().string() + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fail(systemError("open", path, errno));
    auto abandon = [&](const char* op, int err) {
        close(fd);
        unlink(temp.c_str());
        return fail(systemError(op, path, err));
    };
    if (fchmod(fd, static_cast<mode_t>(mode)) != 0) return abandon("chmod", errno);
    for (size_t done = 0; done < content.size();) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return abandon("write", errno);
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0) return abandon("write", errno);
    if (close(fd) != 0) {
        int err = errno;
        unlink(temp.c_str());
        return fail(systemError("write", path, err));
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        unlink(temp.c_str());
        return fail(systemError("rename", path, err));
    }
    return {};
}

Outcome removeFile(const fs::path& path) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return fail(systemError("remove", path, errno));
    return {};
}

}  // namespace brontavel
