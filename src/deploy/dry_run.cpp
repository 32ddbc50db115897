#include "deploy/dry_run.hpp"

#include <algorithm>
#include <future>

#include "deploy/pack.hpp"
#include "deploy/select.hpp"
#include "platform/file.hpp"
#include "project/git.hpp"

namespace brontavel {

namespace {

// Keeps f among the n largest, after those of its size already kept.
void keepIfLargest(std::vector<CarriedFile>& kept, size_t n, const CarriedFile& f) {
    auto at = std::upper_bound(kept.begin(), kept.end(), f.size,
                               [](int64_t size, const CarriedFile& k) { return size > k.size; });
    if (static_cast<size_t>(at - kept.begin()) >= n) return;
    kept.insert(at, f);
    if (kept.size() > n) kept.pop_back();
}

}  // namespace

Result<FolderSurvey> surveyFolder(const Context& ctx, const std::string& dir, size_t largest,
                                  const std::function<void(const CarriedFile&)>& carried) {
    FolderSurvey survey;
    // git's ignored files are counted while the folder is packed.
    auto ignored = std::async(std::launch::async, [&ctx, &dir] { return gitQuery::ignoredFiles(dir, ctx); });
    PackOptions options{.excluded = &survey.excluded,
                        .unmerged = &survey.unmerged,
                        .seen = [&](const std::string& rel, const FileStatus& st, unsigned mode) {
                            switch (st.kind) {
                                case FileKind::missing: break;  // listed by git, gone from disk
                                case FileKind::regular: {
                                    CarriedFile f{rel, st.size, mode};
                                    ++survey.fileCount;
                                    survey.totalSize += f.size;
                                    keepIfLargest(survey.largest, largest, f);
                                    carried(f);
                                    break;
                                }
                                // git lists a submodule, or a repository inside the working copy, as one entry.
                                case FileKind::directory:
                                    survey.nested.push_back(rel.ends_with('/') ? rel : rel + "/");
                                    break;
                                case FileKind::symlink:
                                case FileKind::other: survey.special.push_back(rel); break;
                            }
                        }};
    auto packed = pack(ctx, dir, options);  // the archive's file goes with it
    if (packed) survey.compressedSize = packed->size;
    else if (packed.error().kind == ErrorKind::tooLarge) survey.overLimit = packed.error();
    else return fail(packed.error());
    // Ignored files under an excluded folder are that folder's: the fixed rules hold whatever git says.
    for (const std::string& path : ignored.get().value_or(std::vector<std::string>{})) {
        if (skipPath(path)) survey.excluded.insert(excludedEntry(path));
        else ++survey.gitIgnored;
    }
    return survey;
}

}  // namespace brontavel
