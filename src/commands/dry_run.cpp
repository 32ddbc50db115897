#include "commands/dry_run.hpp"

#include "api/json.hpp"
#include "base/text.hpp"
#include "deploy/dry_run.hpp"
#include "deploy/pack.hpp"
#include "deploy/select.hpp"
#include "ui/display.hpp"

namespace brontavel {

namespace {

constexpr size_t largestShown = 5;

std::string fileCount(size_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); }

std::string fileLine(const CarriedFile& f, bool terminal) {
    return format("%9s  %s\n", mb(f.size).c_str(), shownName(f.path, terminal).c_str());
}

void printGroup(std::ostream& err, bool terminal, const char* title, const auto& paths) {
    if (paths.empty()) return;
    err << title << "\n";
    for (const std::string& p : paths) err << "  " << shownName(p, terminal) << "\n";
}

// Why the deploy leaves out what it does, and where its size comes from.
void printLeftOut(std::ostream& err, bool terminal, const FolderSurvey& s) {
    printGroup(err, terminal, "Left out by the fixed rules:", s.excluded);
    if (s.gitIgnored > 0) err << "Left out as git ignores them: " << fileCount(s.gitIgnored) << "\n";
    printGroup(err, terminal, "Left out as links or special files:", s.special);
    printGroup(err, terminal, "Left out as nested repositories or submodules:", s.nested);
    if (s.files.empty()) return;
    err << "Largest files:\n";
    for (const auto& f : s.largest(largestShown)) err << fileLine(f, terminal);
}

Json document(const FolderSurvey& s, int64_t compressed) {
    Json carried = Json::array();
    for (const auto& f : s.files)
        carried.push_back({{"path", f.path}, {"size", f.size}, {"mode", format("%04o", f.mode)}});
    return Json{{"files", std::move(carried)},
                {"leftOut",
                 {{"fixedRules", s.excluded},
                  {"ignoredByGit", s.gitIgnored},
                  {"linksAndSpecialFiles", s.special},
                  {"nestedRepositories", s.nested}}},
                {"fileCount", s.files.size()},
                {"totalSize", s.totalSize()},
                {"compressedSize", compressed},
                {"limit", archiveLimit}};
}

}  // namespace

Outcome runDryRun(Invocation& r, const std::string& dir, bool json) {
    auto survey = surveyFolder(r.ctx, dir);
    if (!survey) return fail(survey.error());
    if (json) {
        auto compressed = compressedSize(r.ctx, dir);
        if (!compressed) return fail(compressed.error());
        r.io.out << jsonDocument(document(*survey, *compressed));
        return {};
    }
    // Listed before packing, so a folder over the limit still shows what makes it so.
    for (const auto& f : survey->files) r.io.out << fileLine(f, r.io.outTerminal);
    r.io.out << std::flush;
    printLeftOut(r.io.err, r.io.errTerminal, *survey);
    r.io.err << unmergedWarning(survey->unmerged, r.io.errTerminal);
    r.io.err << std::flush;
    auto compressed = compressedSize(r.ctx, dir);
    if (!compressed) return fail(compressed.error());
    r.io.out << fileCount(survey->files.size()) << ", " << mb(survey->totalSize()) << ", " << mb(*compressed)
             << " compressed (the limit is " << archiveLimit / 1048576 << " MB)\n";
    return {};
}

}  // namespace brontavel
