#include "commands/dry_run.hpp"

#include "api/json.hpp"
#include "deploy/dry_run.hpp"
#include "deploy/pack.hpp"
#include "deploy/select.hpp"
#include "ui/display.hpp"

namespace brontavel {

namespace {

constexpr size_t largestShown = 5;

std::string fileCount(size_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); }

// As "%9s  %s\n" prints it, without printf's cost on every file.
std::string fileLine(const CarriedFile& f, bool terminal) {
    std::string size = mb(f.size);
    std::string line(size.size() < 9 ? 9 - size.size() : 0, ' ');
    return line.append(size).append("  ").append(shownName(f.path, terminal)).append("\n");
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
    if (s.largest.empty()) return;
    err << "Largest files:\n";
    for (const auto& f : s.largest) err << fileLine(f, terminal);
}

std::string jsonText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The JSON document, written as packing goes: the files first, one by one, then what needs them all.
// It reads as jsonDocument would print it, but for the order of its members.
class JsonReport {
public:
    explicit JsonReport(std::ostream& out) : out_(out) { out_ << "{\n  \"files\": ["; }

    void file(const CarriedFile& f) {
        out_ << (first_ ? "\n" : ",\n") << "    {\n      \"mode\": \"" << (f.mode == 0755 ? "0755" : "0644")
             << "\",\n      \"path\": " << jsonText(f.path) << ",\n      \"size\": " << f.size << "\n    }";
        first_ = false;
    }

    void finish(const FolderSurvey& s) {
        Json rest{{"leftOut",
                   {{"fixedRules", s.excluded},
                    {"ignoredByGit", s.gitIgnored},
                    {"linksAndSpecialFiles", s.special},
                    {"nestedRepositories", s.nested}}},
                  {"fileCount", s.fileCount},
                  {"totalSize", s.totalSize},
                  {"compressedSize", s.overLimit ? Json() : Json(s.compressedSize)},
                  {"limit", archiveLimit},
                  {"overLimit", s.overLimit.has_value()}};
        // Its members follow the files' in the same object: drop its opening brace.
        out_ << (first_ ? "]," : "\n  ],") << jsonDocument(rest).substr(1) << std::flush;
    }

private:
    std::ostream& out_;
    bool first_ = true;
};

}  // namespace

Outcome runDryRun(Invocation& r, const std::string& dir, bool json) {
    std::optional<JsonReport> report;
    if (json) report.emplace(r.io.out);
    auto survey = surveyFolder(r.ctx, dir, largestShown, [&](const CarriedFile& f) {
        if (report) report->file(f);
        else r.io.out << fileLine(f, r.io.outTerminal);
    });
    if (!survey) return fail(survey.error());
    if (report) {
        report->finish(*survey);
    } else {
        r.io.out << std::flush;
        printLeftOut(r.io.err, r.io.errTerminal, *survey);
        r.io.err << std::flush;
        if (!survey->overLimit)
            r.io.out << fileCount(survey->fileCount) << ", " << mb(survey->totalSize) << ", "
                     << mb(survey->compressedSize) << " compressed (the limit is " << archiveLimit / 1048576
                     << " MB)\n";
    }
    r.io.err << unmergedWarning(survey->unmerged, r.io.errTerminal) << std::flush;
    // Over the limit the whole survey is shown, and the deploy's own error after it.
    if (survey->overLimit) return fail(*survey->overLimit);
    return {};
}

}  // namespace brontavel
