#include "commands/deploy.hpp"

#include "api/endpoints.hpp"
#include "commands/project_flag.hpp"
#include "deploy/flows.hpp"
#include "platform/files.hpp"
#include "project/link.hpp"
#include "project/resolve.hpp"
#include "ui/color.hpp"
#include "ui/display.hpp"

namespace brontavel {

namespace {

struct DeployFlags {
    std::shared_ptr<std::string> project, newName, message, dir;
    std::shared_ptr<bool> noWait, preview, upload;
};

Outcome runDeploy(Run& r, const DeployFlags& f) {
    client c = newClient();
    std::string name = projectArg(r.args, *f.project);
    foundLink link = findLink();
    deployOptions o{.target = *f.preview ? "preview" : "production",
                    .message = *f.message,
                    .noWait = *f.noWait,
                    .linked = !link.slug.empty()};
    auto cwd = currentDir();
    o.dir = !f.dir->empty() ? *f.dir : !link.dir.empty() ? link.dir : cwd ? cwd->string() : "";
    std::string linkSlug = f.dir->empty() ? link.slug : "";

    if (!f.newName->empty()) return createAndDeploy(r.ctx, c, r.io, o, *f.newName);

    project p;
    if (!name.empty() || !linkSlug.empty()) {
        if (auto s = c.get(r.ctx, endpoints::project(name.empty() ? linkSlug : name), p); !s) return s;
    } else {
        auto resolved = resolveProject(r.ctx, c, "");
        if (!resolved) {
            const Error& why = resolved.error();
            // Ctrl+C while looking is not "no project": it ends the run.
            if (isCancelled(why)) return fail(why);
            if (r.io.interactive()) return createAndDeploy(r.ctx, c, r.io, o, "");
            return fail(
                withCause(why.text + "\nTo deploy this folder as a new project: brontavel deploy --new NAME", why));
        }
        p = std::move(*resolved);
    }

    if (!p.Repo.empty() && !*f.upload) {
        if (*f.preview)
            return fail(
                errorf("%s deploys from GitHub: push a branch for a preview, or add --upload to deploy this "
                       "folder's files",
                       p.Slug.c_str()));
        deployment d;
        if (auto s = c.doRequest(r.ctx, "POST", endpoints::projectDeployments(p.Slug), nullptr, &d); !s) return s;
        r.io.out << "Deploying " << bold(p.Slug) << " " << dim(d.Branch + " · " + shortRef(d.CommitSha)) << " "
                 << trunc(d.CommitMessage, 60) << "\n";
        return finishDeploy(r.ctx, c, r.io, *f.noWait, p, d);
    }
    return deployFolder(r.ctx, c, r.io, o, p);
}

}  // namespace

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
    DeployFlags f;
    f.project = projectFlag(cmd);
    f.noWait = cmd.boolFlag("no-wait", 0, false, "start the deployment and return without waiting");
    f.preview = cmd.boolFlag("preview", 0, false, "deploy this folder to a preview address instead of production");
    f.upload = cmd.boolFlag("upload", 0, false, "deploy this folder's files to a project imported from GitHub");
    f.newName = cmd.textFlag("new", 0, "", "create a project with this name from this folder and deploy it");
    f.message = cmd.textFlag("message", 'm', "", "describe this deployment (default: the last Git commit, if any)");
    f.dir = cmd.textFlag("dir", 0, "", "deploy this folder instead of the current one");
    cmd.run = [f](Run& r) { return runDeploy(r, f); };
    return cmd;
}

}  // namespace brontavel
