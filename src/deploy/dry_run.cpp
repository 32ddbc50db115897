#include "deploy/dry_run.hpp"

#include <algorithm>

#include "deploy/pack.hpp"
#include "deploy/select.hpp"
#include "platform/file.hpp"
#include "project/git.hpp"

namespace brontavel {

int64_t FolderSurvey::totalSize() const {
    int64_t total = 0;
    for (const auto& f : files) total += f.size;
    return total;
}

std::vector<CarriedFile> FolderSurvey::largest(size_t n) const {
    std::vector<CarriedFile> sorted = files;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.size > b.size; });
    sorted.resize(std::min(n, sorted.size()));
    return sorted;
}

Result<FolderSurvey> surveyFolder(const Context& ctx, const std::string& dir) {
    FolderSurvey survey;
    auto listed = listFiles(ctx, dir, &survey.excluded);
    if (!listed) return fail(listed.error());
    survey.unmerged = std::move(listed->unmerged);
    auto& files = listed->files;
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });  // the archive's order
    // Ignored files under an excluded folder are that folder's: the fixed rules hold whatever git says.
    for (const std::string& path : gitQuery::ignoredFiles(dir).value_or(std::vector<std::string>{})) {
        if (skipPath(path)) survey.excluded.insert(excludedEntry(path));
        else ++survey.gitIgnored;
    }
    for (const auto& listedFile : files) {
        const std::string& rel = listedFile.path;
        if (auto s = ctx.check(); !s) return fail(s.error());
        auto st = linkStatusBelow(dir, rel);  // as packing sees it: no link followed on the way
        if (!st) return fail(st.error());
        switch (st->kind) {
            case FileKind::missing: break;  // listed by git, gone from disk: packing passes over it too
            case FileKind::regular:         // with the mode the archive gives it
                survey.files.push_back({rel, st->size, archiveMode(listedFile, st->executable)});
                break;
            // git lists a submodule, or a repository inside the working copy, as one entry.
            case FileKind::directory: survey.nested.push_back(rel.ends_with('/') ? rel : rel + "/"); break;
            case FileKind::symlink:
            case FileKind::other: survey.special.push_back(rel); break;
        }
    }
    return survey;
}

Result<int64_t> compressedSize(const Context& ctx, const std::string& dir) {
    auto packed = pack(ctx, dir);  // the archive's file goes with it
    if (!packed) return fail(packed.error());
    return packed->size;
}

}  // namespace brontavel
