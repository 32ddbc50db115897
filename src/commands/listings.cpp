#include "commands/listings.hpp"

#include "api/client.hpp"
#include "api/config.hpp"
#include "api/endpoints.hpp"
#include "api/records.hpp"
#include "base/text.hpp"
#include "commands/project_flag.hpp"
#include "project/resolve.hpp"
#include "ui/color.hpp"
#include "ui/display.hpp"
#include "ui/table.hpp"

namespace brontavel {

Outcome runProjects(Invocation& r) {
    client c = r.newClient();
    std::vector<project> projects;
    if (auto s = c.get(r.ctx, endpoints::projects(), projects); !s) return s;
    if (projects.empty()) {
        r.io.out << "No projects yet. Import a repository at " << defaultApi << "/new\n";
        return {};
    }
    TableWriter table;
    table.row({dim("NAME"), dim("STATUS"), dim("URL"), dim("UPDATED")});
    for (const auto& p : projects) {
        std::string status = p.Latest ? statusText(p.Latest->Status) : dim("Not deployed");
        std::string updated = dim(p.Latest ? ago(p.Latest->CreatedAt) : "");
        table.row({bold(p.Slug), status, "https://" + p.ProductionURL, updated});
    }
    return table.flush(r.io.out);
}

Outcome runDeployments(Invocation& r, const DeploymentsOptions& o) {
    client c = r.newClient();
    std::string name = projectArg(r.args, o.project);
    bool everyProject = o.all || (name.empty() && gitRepo().repo.empty());
    std::vector<deployment> list;
    if (everyProject) {
        if (auto s = c.get(r.ctx, endpoints::deployments(), list); !s) return s;
    } else {
        auto p = resolveProject(r.ctx, c, name);
        if (!p) return fail(p.error());
        if (auto s = c.get(r.ctx, endpoints::projectDeployments(p->Slug), list); !s) return s;
        for (auto& d : list) d.ProjectSlug = p->Slug;
    }
    if (list.empty()) {
        r.io.out << "No deployments yet.\n";
        return {};
    }
    TableWriter table;
    table.row({dim("ID"), dim("PROJECT"), dim("STATUS"), dim("TARGET"), dim("COMMIT"), dim("CREATED")});
    for (const auto& d : list) {
        std::string commit = dim(d.Branch + " " + shortRef(d.CommitSha)) + " " + trunc(d.CommitMessage, 40);
        table.row({d.ShortID, d.ProjectSlug, statusText(d.Status), d.Target, commit, dim(ago(d.CreatedAt))});
    }
    return table.flush(r.io.out);
}

Command projectsCmd() {
    Command cmd{"projects", "List your projects", ArgRule::none()};
    cmd.aliases = {"ls"};
    cmd.run = runProjects;
    return cmd;
}

Command deploymentsCmd() {
    Command cmd{"deployments [project]", "List recent deployments", ArgRule::atMost(1)};
    auto o = std::make_shared<DeploymentsOptions>();
    projectFlag(cmd, o);
    cmd.flag(o, &DeploymentsOptions::all, "all", 'a', "deployments of every project");
    cmd.run = [o](Invocation& r) { return runDeployments(r, *o); };
    return cmd;
}

}  // namespace brontavel
