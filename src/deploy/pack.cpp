#include "deploy/pack.hpp"

#include <algorithm>
#include <functional>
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

int64_t roundedSeconds(Time t) {
    using namespace std::chrono;
    return floor<seconds>(t + 500ms).time_since_epoch().count();
}

// Copies exactly the announced size of an opened file into the tar stream. Between chunks it asks
// checkpoint whether to go on, so a Ctrl+C or an archive past its limit stops a huge file at once;
// that answer is returned as it is, while a failure of the copy itself names the file.
Outcome copyFile(const std::string& rel, File& file, int64_t size, TarWriter& tar, std::string& buffer,
                 std::string* keep, const std::function<Outcome()>& checkpoint) {
    auto failed = [&rel](const Error& e) { return fail(wrap(rel, e)); };
    for (int64_t left = size;;) {
        auto ask = std::min<int64_t>(left, chunk);
        // The last read asks for a byte more, so a file that grew shows without a read of its own.
        if (ask == left) ++ask;
        auto n = file.read(std::span(buffer.data(), static_cast<size_t>(ask)));
        if (!n) return failed(n.error());
        auto got = static_cast<int64_t>(*n);
        if (got > left) return failed(errorf("the file grew while it was being packed"));
        if (got == 0) {
            if (left == 0) return {};
            return failed(errorf("the file shrank while it was being packed"));
        }
        std::string_view piece(buffer.data(), *n);
        if (keep) keep->append(piece);
        if (auto s = tar.write(piece); !s) return failed(s.error());
        left -= got;
        if (auto s = checkpoint(); !s) return s;
        if (left == 0) return {};  // that read asked for more and found the end
    }
}

Error tooLarge() {
    Error e = errorf(
        "these files come to over %d MB compressed. Leave out large build output or data (add it to "
        ".gitignore)",
        100);
    e.kind = ErrorKind::tooLarge;
    return e;
}

}  // namespace

Result<archive> pack(const Context& ctx, const std::string& dir, const PackOptions& options) {
    auto listed = listFiles(ctx, dir, options.excluded);
    if (!listed) return fail(listed.error());
    auto& files = listed->files;
    if (files.empty()) return fail(noneFound("there are no files to deploy here"));
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    if (options.unmerged) *options.unmerged = listed->unmerged;
    // A folder on the way swapped for a link counts as a link, so nothing outside dir is packed.
    auto folder = FolderReader::open(dir);
    if (!folder) return fail(folder.error());

    auto created = File::createTemp(tempDir(), "brontavel-upload-", ".tar.gz");
    if (!created) return fail(created.error());
    archive a{.file = std::move(*created), .unmerged = std::move(listed->unmerged)};
    GzipWriter gz(a.file);
    TarWriter tar([&gz](std::string_view data) { return gz.write(data); });
    std::map<std::string, std::string> top;
    std::string buffer(chunk + 1, '\0');
    auto checkpoint = [&]() -> Outcome {
        if (auto s = ctx.check(); !s) return s;
        if (gz.written() > archiveLimit) return fail(tooLarge());
        return {};
    };
    bool over = false;  // past the limit, only examining the rest for options.seen

    for (const auto& listedFile : files) {
        const std::string& rel = listedFile.path;
        if (auto s = ctx.check(); !s) return fail(s.error());
        auto st = folder->status(rel);
        if (!st) return fail(st.error());
        unsigned mode = archiveMode(listedFile, st->executable);
        if (options.seen) options.seen(rel, *st, mode);
        if (st->kind == FileKind::missing) continue;  // listed by git, gone from disk
        if (st->kind != FileKind::regular) {
            ++a.skipped;
            continue;
        }
        if (over) continue;
        size_t slash = rel.find('/');
        top.try_emplace(rel.substr(0, slash), slash == std::string::npos ? "file" : "dir");

        // Never follow a link swapped in since the listing, and never block on a FIFO.
        auto file = folder->openFile(rel);
        if (!file) return fail(file.error());
        auto opened = file->status();
        if (!opened || opened->kind != FileKind::regular || opened->id != st->id)
            return fail(errorf("%s: the file changed while it was being packed", rel.c_str()));
        bool capture = rel == "package.json" && st->size < packageJsonLimit;
        TarEntry e{.name = "source/" + rel,
                   .size = st->size,
                   .mtime = roundedSeconds(st->modified),
                   .mode = mode};
        if (auto s = tar.begin(e); !s) return fail(wrap(rel, s.error()));
        auto copied = copyFile(rel, *file, st->size, tar, buffer, capture ? &a.pkg : nullptr, checkpoint);
        if (copied) {
            ++a.count;
            copied = checkpoint();
        }
        if (!copied) {
            if (copied.error().kind != ErrorKind::tooLarge || !options.seen) return fail(copied.error());
            over = true;
        }
    }
    if (over) return fail(tooLarge());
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
