/*
 * Works out which project and folder a deploy concerns, then hands over to the flows that carry it
 * out. runDeploy settles the folder and the plan and answers a dry run directly; otherwise it
 * calls deploy, which creates a project, starts a build from the project's repository or uploads
 * the folder. For JSON output the plan carries a pointer to a deployResult, which report turns
 * into the document printed at the end.
 */
#include "commands/deploy.hpp"

#include "api/endpoints.hpp"
#include "api/json.hpp"
#include "commands/dry_run.hpp"
#include "commands/project_flag.hpp"
#include "deploy/flows.hpp"
#include "platform/files.hpp"
#include "project/link.hpp"
#include "project/resolve.hpp"
#include "ui/color.hpp"
#include "ui/display.hpp"

namespace brontavel {

namespace {

// The deploy's result for scripts: what it deployed, where, and how it ended (null while unknown).
// planned: the target asked for, when the service names none.
Json report(const deployResult& result, const std::string& planned) {
    // Until the deployment has been followed, only the answer that started it is at hand, so
    // status, duration and error message come out as null.
    const deployment& d = result.followed ? result.last : result.started;
    std::string target = !d.Target.empty()                ? d.Target
                         : !result.started.Target.empty() ? result.started.Target
                                                          : planned;
    // A preview has an address of its own; any other target is reported under the project's
    // production address.
    std::string host = target == "preview" ? (!d.URL.empty() ? d.URL : result.started.URL) : result.p.ProductionURL;
    // An optional without a value becomes null, so that a missing duration is not read as 0.
    auto orNull = [](const auto& value) { return value ? Json(*value) : Json(nullptr); };
    return Json{{"project", result.p.Slug},
                {"id", result.started.ID},
                {"status", result.followed && !d.Status.empty() ? Json(d.Status) : Json(nullptr)},
                {"target", target},
                {"url", webAddress(host)},
                {"durationMs", result.followed ? orNull(d.DurationMs) : Json(nullptr)},
                {"errorMessage", result.followed ? orNull(d.ErrorMessage) : Json(nullptr)},
                {"dashboardUrl", result.dashboard}};
}

// Picks the project in this order: a new one if a name for it is given, the one named on the
// command line, the linked one, then what resolveProject finds. io is separate from r.io because
// JSON output redirects what people read.
Outcome deploy(Invocation& r, Io& io, const DeployOptions& o, deployPlan& plan, const std::string& linkSlug) {
    client c = r.newClient();
    std::string name = projectArg(r.args, o.project);
    if (!o.newName.empty()) return createAndDeploy(r.ctx, c, *r.http, io, plan, o.newName);

    project p;
    if (!name.empty() || !linkSlug.empty()) {
        if (auto s = c.get(r.ctx, endpoints::project(name.empty() ? linkSlug : name), p); !s) return s;
    } else {
        auto resolved = resolveProject(r.ctx, c, "");
        if (!resolved) {
            const Error& why = resolved.error();
            // A failed request (or Ctrl+C) is not "no project": creating one would make a duplicate.
            if (why.kind != ErrorKind::noneFound) return fail(why);
            // Without a name for the new project, one is created only when the session is
            // interactive; a script gets an error naming the command to use.
            if (io.interactive()) return createAndDeploy(r.ctx, c, *r.http, io, plan, "");
            return fail(
                withCause(why.text + "\nTo deploy this folder as a new project: brontavel deploy --new NAME", why));
        }
        p = std::move(*resolved);
    }

    // A project with a repository is built from there, not from local files, unless --upload is
    // given.
    if (!p.Repo.empty() && !o.upload) {
        if (o.preview)
            return fail(
                errorf("%s deploys from GitHub: push a branch for a preview, or add --upload to deploy this "
                       "folder's files",
                       p.Slug.c_str()));
        deployment d;
        // The request has no body and names no commit; the line printed below describes the one in
        // the answer.
        if (auto s = c.doRequest(r.ctx, "POST", endpoints::projectDeployments(p.Slug), nullptr, &d); !s) return s;
        bool t = io.outTerminal;
        io.out << "Deploying " << bold(shown(p.Slug, t)) << " "
               << dim(shown(d.Branch + " · " + shortRef(d.CommitSha), t)) << " " << trunc(shown(d.CommitMessage, t), 60)
               << "\n";
        return finishDeploy(r.ctx, c, io, plan, p, d);
    }
    return deployFolder(r.ctx, c, *r.http, io, plan, p);
}

}  // namespace

Outcome runDeploy(Invocation& r, const DeployOptions& o) {
    foundLink link = findLink();
    deployPlan plan{.target = o.preview ? "preview" : "production",
                    .message = o.message,
                    .noWait = o.noWait,
                    .linked = !link.slug.empty()};
    auto cwd = currentDir();
    // --dir wins, then the linked folder, then the current one; if that can't be determined
    // either, the text stays empty.
    plan.dir = !o.dir.empty() ? o.dir : !link.dir.empty() ? link.dir : cwd ? pathText(*cwd) : "";
    // The link was not looked up from --dir, so it must not choose the project for that folder's
    // files.
    std::string linkSlug = o.dir.empty() ? link.slug : "";
    if (!o.dir.empty())
        if (auto s = checkFolder(o.dir); !s) return s;
    // Comes before a client is made, so a dry run needs no project.
    if (o.dryRun) return runDryRun(r, plan.dir, o.json);
    if (!o.json) return deploy(r, r.io, o, plan, linkSlug);

    // Standard output holds the result alone: everything a person reads goes to standard error.
    Io io{.in = r.io.in,
          .out = r.io.err,
          .err = r.io.err,
          .inTerminal = r.io.inTerminal,
          .errTerminal = r.io.errTerminal,
          .outTerminal = r.io.errTerminal,
          .errColumns = r.io.errColumns,
          .typedLine = r.io.typedLine};
    deployResult result;
    // The plan keeps a bare pointer to this local, which must live until deploy has returned and
    // the report is printed.
    plan.result = &result;
    Outcome s = deploy(r, io, o, plan, linkSlug);
    // Once the deployment exists a script needs its id, also when the build failed.
    bool cancelled = !s && isCancelled(s.error());
    // Without an id there is no deployment to report, and standard output stays empty.
    if (!result.started.ID.empty() && !cancelled) {
        // Pushes the log out first, so the document follows it where both streams share a
        // terminal.
        r.io.err << std::flush;
        r.io.out << jsonDocument(report(result, plan.target));
        // A failed write turns success into failure, but does not replace the deploy's own error.
        if (auto written = flushOutput(r.io.out); !written && s) return written;
    }
    return s;
}

Command deployCmd() {
    Command cmd{"deploy [project]", "Deploy this folder, or the newest commit of a GitHub project", ArgRule::atMost(1)};
    cmd.longHelp =
        "In a folder linked to a project (or any folder, the first time), uploads the files and deploys\n"
        "them: no GitHub needed. node_modules, .env files and anything .gitignore lists are left out.\n\n"
        "For a project imported from GitHub, builds the newest commit on its production branch instead;\n"
        "--upload deploys the local files to it.";
    cmd.example =
        "  brontavel deploy                    # deploy this folder (asks to create a project the first time)\n"
        "  brontavel deploy --new my-site      # create the project my-site from this folder\n"
        "  brontavel deploy --preview          # a preview address instead of production\n"
        "  brontavel deploy storefront         # redeploy a GitHub project's production branch";
    // One object for the flags and the run lambda, whose copy of the pointer keeps it alive after
    // this function returns.
    auto o = std::make_shared<DeployOptions>();
    projectFlag(cmd, o);
    cmd.flag(o, &DeployOptions::noWait, "no-wait", 0, "start the deployment and return without waiting");
    cmd.flag(o, &DeployOptions::preview, "preview", 0, "deploy this folder to a preview address instead of production");
    cmd.flag(o, &DeployOptions::upload, "upload", 0, "deploy this folder's files to a project imported from GitHub");
    cmd.flag(o, &DeployOptions::newName, "new", 0, "create a project with this name from this folder and deploy it");
    cmd.flag(o, &DeployOptions::message, "message", 'm',
             "describe this deployment (default: the last Git commit, if any)");
    cmd.flag(o, &DeployOptions::dir, "dir", 0, "deploy this folder instead of the current one");
    cmd.flag(o, &DeployOptions::dryRun, "dry-run", 0, "list what a deploy would upload and leave out, sending nothing");
    cmd.flag(o, &DeployOptions::json, "json", 0,
             "print the result as one JSON object (with --dry-run, the list), the build log going to stderr");
    cmd.completeArgs = projectNames;
    cmd.run = [o](Invocation& r) { return runDeploy(r, *o); };
    return cmd;
}

}  // namespace brontavel
