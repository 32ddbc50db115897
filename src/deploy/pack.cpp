#include "deploy/pack.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "api/decode.hpp"
#include "deploy/gzip.hpp"
#include "deploy/select.hpp"
#include "deploy/tar.hpp"
#include "platform/files.hpp"

namespace brontavel {

namespace {

struct packageName {
    std::string Name;
};

[[maybe_unused]] Outcome decodeFields(const Fields& f, packageName& p) { return f.text("name", p.Name); }

constexpr int64_t packageJsonLimit = 1048576;
constexpr size_t chunk = 256 * 1024;

Error fileError(const char* op, const std::string& path, int err) {
    return errorf("%s %s: %s", op, path.c_str(), std::strerror(err));
}

int64_t roundedSeconds(const struct timespec& t) {
    return static_cast<int64_t>(t.tv_sec) + (t.tv_nsec >= 500000000 ? 1 : 0);
}

// Copies exactly the announced size of an opened file into the tar stream.
Outcome copyFile(int fd, int64_t size, TarWriter& tar, std::string& buffer, std::string* keep) {
    for (int64_t left = size; left > 0;) {
        ssize_t n = read(fd, buffer.data(), static_cast<size_t>(std::min<int64_t>(left, chunk)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errorf("%s", std::strerror(errno)));
        if (n == 0) return fail(errorf("the file shrank while it was being packed"));
        std::string_view piece(buffer.data(), static_cast<size_t>(n));
        if (keep) keep->append(piece);
        if (auto s = tar.write(piece); !s) return s;
        left -= n;
    }
    char extra;
    ssize_t n;
    while ((n = read(fd, &extra, 1)) < 0 && errno == EINTR) {}
    if (n > 0) return fail(errorf("the file grew while it was being packed"));
    return {};
}

Error tooLarge() {
    return errorf(
        "these files come to over %d MB compressed. Leave out large build output or data (add it to "
        ".gitignore)",
        100);
}

Result<archive> createTemp() {
    archive a;
    a.path = (tempDir() / "brontavel-upload-XXXXXX.tar.gz").string();
    a.fd = mkostemps(a.path.data(), 7, O_CLOEXEC);
    if (a.fd < 0) return fail(fileError("create", a.path, errno));
    fchmod(a.fd, 0600);
    return a;
}

}  // namespace

archive::archive(archive&& o) noexcept { *this = std::move(o); }

archive& archive::operator=(archive&& o) noexcept {
    std::swap(fd, o.fd);
    std::swap(path, o.path);
    size = o.size, count = o.count, skipped = o.skipped;
    top = std::move(o.top), pkg = std::move(o.pkg), pkgName = std::move(o.pkgName);
    return *this;
}

archive::~archive() {
    if (fd >= 0) close(fd);
    if (!path.empty()) unlink(path.c_str());
}

Result<archive> pack(const Context& ctx, const std::string& dir) {
    auto listed = listFiles(dir);
    if (!listed) return fail(listed.error());
    if (listed->empty()) return fail(errorf("there are no files to deploy here"));
    std::sort(listed->begin(), listed->end());

    auto created = createTemp();
    if (!created) return fail(created.error());
    archive a = std::move(*created);
    GzipWriter gz(a.fd);
    TarWriter tar([&gz](std::string_view data) { return gz.write(data); });
    std::map<std::string, std::string> top;
    std::string buffer(chunk, '\0');

    for (const std::string& rel : *listed) {
        if (auto s = ctx.check(); !s) return fail(s.error());
        std::string full = dir + "/" + rel;
        struct stat st;
        if (lstat(full.c_str(), &st) != 0) {
            if (errno == ENOENT) continue;  // listed by git, gone from disk
            return fail(fileError("lstat", full, errno));
        }
        if (!S_ISREG(st.st_mode)) {
            ++a.skipped;
            continue;
        }
        size_t slash = rel.find('/');
        top.try_emplace(rel.substr(0, slash), slash == std::string::npos ? "file" : "dir");

        // Never follow a link swapped in since the listing, and never block on a FIFO.
        int fd = open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return fail(fileError("open", full, errno));
        struct stat opened;
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino ||
            opened.st_dev != st.st_dev) {
            close(fd);
            return fail(errorf("%s: the file changed while it was being packed", rel.c_str()));
        }
        bool capture = rel == "package.json" && st.st_size < packageJsonLimit;
        TarEntry e{.name = "source/" + rel,
                   .size = st.st_size,
                   .mtime = roundedSeconds(st.st_mtim),
                   .mode = (st.st_mode & 0111) ? 0755u : 0644u};
        auto copied = tar.begin(e);
        if (copied) copied = copyFile(fd, st.st_size, tar, buffer, capture ? &a.pkg : nullptr);
        close(fd);
        if (!copied) return fail(wrap(rel, copied.error()));
        ++a.count;
        if (gz.written() > archiveLimit) return fail(tooLarge());
    }
    auto closed = tar.close();
    auto finished = gz.finish();
    if (!closed || !finished) {
        std::string text = !closed ? closed.error().text : "";
        if (!finished) text += (text.empty() ? "" : "\n") + finished.error().text;
        return fail(errorf("%s", text.c_str()));
    }
    a.size = gz.written();
    // Blocks still being compressed when the last file was checked count too.
    if (a.size > archiveLimit) return fail(tooLarge());
    for (auto& [name, type] : top) a.top.push_back({name, type});
    if (!a.pkg.empty()) {
        packageName name;
        if (decodeJson(a.pkg, name)) a.pkgName = name.Name;
    }
    return a;
}

}  // namespace brontavel
