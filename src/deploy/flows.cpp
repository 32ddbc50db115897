#include "deploy/flows.hpp"

#include <filesystem>
#include <regex>

#include "api/endpoints.hpp"
#include "api/json.hpp"
#include "base/text.hpp"
#include "deploy/follow.hpp"
#include "deploy/upload.hpp"
#include "platform/files.hpp"
#include "project/link.hpp"
#include "ui/color.hpp"
#include "ui/display.hpp"

namespace brontavel {

namespace {

Outcome deployPacked(const Context& ctx, client& c, HttpTransport& storage, Io& io, const deployPlan& o,
                     const archive& a, const project& p) {
    std::string skippedNote = a.skipped > 0 ? dim(format(" (skipped %d links and special files)", a.skipped)) : "";
    io.err << dim("Packed") << " " << a.count << " files, " << mb(a.size) << skippedNote << "\n" << std::flush;
    auto d = uploadAndDeploy(ctx, c, storage, io, p.Slug, a, o.dir, o.target, o.message);
    if (!d) return fail(d.error());
    io.out << (o.target == "preview" ? "Deploying a preview of" : "Deploying") << " " << bold(p.Slug) << " "
           << dim(trunc(d->CommitMessage, 70)) << "\n";
    return finishDeploy(ctx, c, io, o.noWait, p, *d);
}

}  // namespace

Outcome deployFolder(const Context& ctx, client& c, HttpTransport& storage, Io& io, const deployPlan& o,
                     const project& p) {
    if (!o.linked) (void)writeLink(o.dir, p.Slug);
    auto a = pack(ctx, o.dir);
    if (!a) return fail(a.error());
    return deployPacked(ctx, c, storage, io, o, *a, p);
}

Outcome createAndDeploy(const Context& ctx, client& c, HttpTransport& storage, Io& io, const deployPlan& o,
                        std::string name) {
    auto a = pack(ctx, o.dir);
    if (!a) return fail(a.error());
    if (name.empty()) {
        std::string folder = pathText(utf8Path(o.dir).filename());
        auto answer =
            ask(ctx, io, "No project for this folder yet. Create one named", suggestName({a->pkgName, folder}));
        if (!answer) return fail(answer.error());
        name = *answer;
    }
    Json body{{"name", name}, {"files", topEntries(*a)}, {"packageJson", a->pkg}};
    project p;
    if (auto s = c.doRequest(ctx, "POST", endpoints::projectsDirect(), &body, &p); !s) return s;
    if (auto linked = writeLink(o.dir, p.Slug); !linked)
        io.err << yellow("Couldn't save the link to " + p.Slug + ": " + linked.error().text) << "\n";
    else
        io.err << green("✓") << " Created " << bold(p.Slug) << " and linked this folder to it " << dim("(.brontavel/)")
               << "\n";
    return deployPacked(ctx, c, storage, io, o, *a, p);
}

Outcome finishDeploy(const Context& ctx, client& c, Io& io, bool noWait, const project& p, const deployment& d) {
    io.out << dim("Dashboard: " + c.api() + "/deployments/" + d.ID) << "\n" << std::flush;
    if (noWait) return {};
    io.out << "\n" << std::flush;
    deployment done;
    if (auto s = followBuild(ctx, c, io, d.ID, true, done); !s) return s;
    io.out << "\n";
    if (done.Status != "ready")
        return fail(done.ErrorMessage ? Error{.text = *done.ErrorMessage}
                                      : errorf("the deployment %s", done.Status.c_str()));
    std::string took = done.DurationMs ? format(" in %llds", static_cast<long long>(*done.DurationMs / 1000)) : "";
    std::string host = done.Target == "preview" ? done.URL : p.ProductionURL;
    io.out << green("✓") << " Live" << took << " at " << cyan("https://" + host) << "\n";
    return {};
}

std::string suggestName(const std::vector<std::string>& candidates) {
    static const std::regex cleaner("[^a-z0-9-]+");
    for (std::string text : candidates) {
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        if (text.empty()) text = ".";
        if (text != "/") text = text.substr(text.rfind('/') + 1);
        text = std::regex_replace(toLower(text), cleaner, "-");
        size_t first = text.find_first_not_of('-');
        text = first == std::string::npos ? "" : text.substr(first, text.find_last_not_of('-') - first + 1);
        while (text.find("--") != std::string::npos) text = replaceAll(text, "--", "-");
        if (text.size() > 63) {
            text.resize(63);
            while (!text.empty() && text.back() == '-') text.pop_back();
        }
        if (!text.empty()) return text;
    }
    return "my-app";
}

}  // namespace brontavel
