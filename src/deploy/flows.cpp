/*
 * Takes a folder to a finished deployment. deployFolder, for a known project, and createAndDeploy,
 * for a new one, both start the commit query, pack the folder and hand the archive to
 * deployPacked, which uploads it and passes the started deployment to finishDeploy. Unless told
 * not to wait, that follows the build and turns its last state into success or an error. Once a
 * deployment has started, o.result, when set, is filled along the way, so a caller can report even
 * a failed build.
 */
#include "deploy/flows.hpp"

#include <filesystem>
#include <regex>

#include "api/endpoints.hpp"
#include "api/json.hpp"
#include "base/text.hpp"
#include "deploy/follow.hpp"
#include "deploy/select.hpp"
#include "deploy/upload.hpp"
#include "platform/files.hpp"
#include "project/git.hpp"
#include "project/link.hpp"
#include "ui/color.hpp"
#include "ui/display.hpp"

namespace brontavel {

namespace {

namespace fs = std::filesystem;

// pack, saying so when nothing was left to pack because git ignores the folder's files.
Result<archive> packFolder(const Context& ctx, const std::string& dir) {
    auto a = pack(ctx, dir);
    if (a || a.error().kind != ErrorKind::noneFound) return a;
    auto ignored = gitQuery::ignoredFiles(dir);
    // An empty list passes all_of too, so the longer message appears only if git ignores at least
    // one file that the fixed rules would have let through.
    if (!ignored || std::all_of(ignored->begin(), ignored->end(), [](const std::string& p) { return skipPath(p); }))
        return a;
    return fail(withCause(a.error().text + "\n" +
                              format("git ignores the files in %s. To deploy them, stop ignoring them or deploy a "
                                     "copy from outside the git working copy",
                                     dir.c_str()),
                          a.error()));
}

// The folder's own name, also when written with a trailing separator ("site/").
std::string folderName(const std::string& dir) {
    // A path such as "site/" has an empty filename, so its parent "site" is taken; a root has no
    // relative part, which ends the loop with an empty name.
    fs::path path = utf8Path(dir);
    while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return pathText(path.filename());
}

Outcome deployPacked(const Context& ctx, client& c, HttpTransport& storage, Io& io, const deployPlan& o,
                     const archive& a, const gitQuery::CommitFacts& facts, const project& p) {
    std::string skippedNote = a.skipped > 0 ? dim(format(" (skipped %d links and special files)", a.skipped)) : "";
    io.err << dim("Packed") << " " << a.count << " files, " << mb(a.size) << skippedNote << "\n"
           << unmergedWarning(a.unmerged, io.errTerminal) << std::flush;
    auto d = uploadAndDeploy(ctx, c, storage, io, p.Slug, a, facts, o.target, o.message);
    if (!d) return fail(d.error());
    io.out << (o.target == "preview" ? "Deploying a preview of" : "Deploying") << " "
           << bold(shown(p.Slug, io.outTerminal)) << " " << dim(trunc(shown(d->CommitMessage, io.outTerminal), 70))
           << "\n";
    return finishDeploy(ctx, c, io, o, p, *d);
}

}  // namespace

Outcome checkFolder(const std::string& dir) {
    std::error_code why;
    auto status = fs::status(utf8Path(dir), why);
    if (!why && !fs::is_directory(status)) why = std::make_error_code(std::errc::not_a_directory);
    if (why) return fail(errorf("couldn't open the folder %s: %s", dir.c_str(), asClause(why.message()).c_str()));
    return {};
}

Outcome deployFolder(const Context& ctx, client& c, HttpTransport& storage, Io& io, const deployPlan& o,
                     const project& p) {
    // A link that can't be written is ignored here: the project is already known, so this deploy
    // doesn't depend on it.
    if (!o.linked) (void)writeLink(o.dir, p.Slug);
    gitQuery::CommitQuery commit(ctx, o.dir);  // git answers while the folder is packed
    auto a = packFolder(ctx, o.dir);
    if (!a) return fail(a.error());
    return deployPacked(ctx, c, storage, io, o, *a, commit.get(), p);
}

Outcome createAndDeploy(const Context& ctx, client& c, HttpTransport& storage, Io& io, const deployPlan& o,
                        std::string name) {
    gitQuery::CommitQuery commit(ctx, o.dir);  // git answers while the folder is packed
    // Packing comes before the question and the request, so a folder that can't be packed fails
    // without creating a project, and the package name is there to suggest.
    auto a = packFolder(ctx, o.dir);
    if (!a) return fail(a.error());
    if (name.empty()) {
        auto answer = ask(ctx, io, "No project for this folder yet. Create one named",
                          suggestName({a->pkgName, folderName(o.dir)}));
        if (!answer) return fail(answer.error());
        name = *answer;
    }
    Json body{{"name", name}, {"files", topEntries(*a)}, {"packageJson", a->pkg}};
    project p;
    // The reply fills p, and the later steps use its Slug, not the name sent.
    if (auto s = c.doRequest(ctx, "POST", endpoints::projectsDirect(), &body, &p); !s) return s;
    // Collected before the link's files appear, so git never sees them half-written.
    gitQuery::CommitFacts facts = commit.get();
    // The project exists by now, so a failed link only warns and the deploy goes on.
    if (auto linked = writeLink(o.dir, p.Slug); !linked)
        io.err << yellow("Couldn't save the link to " + shown(p.Slug, io.errTerminal) + ": " + linked.error().text)
               << "\n";
    else
        io.err << green("✓") << " Created " << bold(shown(p.Slug, io.errTerminal)) << " and linked this folder to it "
               << dim("(.brontavel/)") << "\n";
    return deployPacked(ctx, c, storage, io, o, *a, facts, p);
}

Outcome finishDeploy(const Context& ctx, client& c, Io& io, const deployPlan& o, const project& p,
                     const deployment& d) {
    std::string dashboard = c.api() + "/deployments/" + d.ID;
    // Set before the noWait return, so the report holds the started deployment even when the build
    // isn't followed.
    if (o.result) *o.result = {.p = p, .started = d, .dashboard = dashboard};
    io.out << dim("Dashboard: " + shown(dashboard, io.outTerminal)) << "\n" << std::flush;
    if (o.noWait) return {};
    io.out << "\n" << std::flush;
    deployment scratch;
    // With a result to fill, the build is followed right into it, so the newest state stays there
    // when following fails.
    deployment& done = o.result ? o.result->last : scratch;
    if (o.result) o.result->followed = true;
    if (auto s = followBuild(ctx, c, io, d.ID, true, done); !s) {
        if (isCancelled(s.error()))
            io.err << "The build goes on. Follow it again with: brontavel logs " << shown(p.Slug, io.errTerminal)
                   << " --build -f\n"
                   << std::flush;
        return s;
    }
    io.out << "\n";
    // Following can succeed without the record ever getting a status; that counts as a failure,
    // since nothing shows how the build ended.
    if (done.Status.empty() && !done.ErrorMessage)
        return fail(
            errorf("the build log ended without a final status; see brontavel logs %s --build", p.Slug.c_str()));
    if (done.Status != "ready")
        return fail(done.ErrorMessage ? Error{.text = *done.ErrorMessage}
                                      : errorf("the deployment %s", done.Status.c_str()));
    // Whole seconds, rounded down: 61900 ms gives " in 61s".
    std::string took = done.DurationMs ? format(" in %llds", static_cast<long long>(*done.DurationMs / 1000)) : "";
    std::string host = done.Target == "preview" ? done.URL : p.ProductionURL;
    io.out << green("✓") << " Live" << took << " at " << cyan("https://" + shown(host, io.outTerminal)) << "\n";
    return {};
}

std::string suggestName(const std::vector<std::string>& candidates) {
    // For example, "@acme/My App_2/" loses its last slash, is cut to "My App_2" and becomes
    // "my-app-2".
    static const std::regex cleaner("[^a-z0-9-]+");
    for (std::string text : candidates) {
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        // An empty candidate becomes ".", which the cleaner turns into "-" and the trimming into
        // nothing, so the next candidate is tried.
        if (text.empty()) text = ".";
        if (text != "/") text = text.substr(text.rfind('/') + 1);
        text = std::regex_replace(toLower(text), cleaner, "-");
        size_t first = text.find_first_not_of('-');
        text = first == std::string::npos ? "" : text.substr(first, text.find_last_not_of('-') - first + 1);
        while (text.find("--") != std::string::npos) text = replaceAll(text, "--", "-");
        // The cut can leave a dash at the end, so dashes are trimmed once more.
        if (text.size() > 63) {
            text.resize(63);
            while (!text.empty() && text.back() == '-') text.pop_back();
        }
        if (!text.empty()) return text;
    }
    return "my-app";
}

}  // namespace brontavel
