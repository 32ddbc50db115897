/*
 * Fetches projects or deployments from the service and prints them as a table or, with --json, as
 * one document. Both run functions take the same path: request, JSON branch, message for an empty
 * list, table. Because JSON comes before the empty check, a script gets a document even when there
 * is nothing to list. Text from the service goes through shown on its way into the table.
 */
#include "commands/listings.hpp"

#include <algorithm>
#include <numeric>

#include "api/client.hpp"
#include "api/config.hpp"
#include "api/endpoints.hpp"
#include "api/json.hpp"
#include "api/records.hpp"
#include "base/text.hpp"
#include "commands/json_flag.hpp"
#include "commands/project_flag.hpp"
#include "project/resolve.hpp"
#include "ui/color.hpp"
#include "ui/display.hpp"
#include "ui/table.hpp"

namespace brontavel {

namespace {

// The n newest by creation time (n 0: all of them), in the order the service sent them.
std::vector<deployment> newest(std::vector<deployment> list, int n) {
    // Testing n first keeps a negative number from turning into a huge size_t; it means no limit,
    // as 0 does.
    if (n <= 0 || list.size() <= static_cast<size_t>(n)) return list;
    // Sorts positions rather than records, so the original order can be restored. With creation
    // times 20, 10, 30 and n 2, the positions sort to 2, 0, 1, are cut to 2, 0 and sorted back to
    // 0, 2, which keeps 20 and 30 in that order. For equal times the stable sort prefers the one
    // sent first.
    std::vector<size_t> order(list.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&list](size_t a, size_t b) { return list[a].CreatedAt > list[b].CreatedAt; });
    order.resize(static_cast<size_t>(n));
    std::sort(order.begin(), order.end());
    std::vector<deployment> kept;
    // Each position occurs once, so no record is moved from twice.
    for (size_t i : order) kept.push_back(std::move(list[i]));
    return kept;
}

}  // namespace

Outcome runProjects(Invocation& r, const ProjectsOptions& o) {
    client c = r.newClient();
    std::vector<project> projects;
    if (auto s = c.get(r.ctx, endpoints::projects(), projects); !s) return s;
    if (o.json) {
        r.io.out << jsonDocument(encodeAll(projects));
        return {};
    }
    if (projects.empty()) {
        r.io.out << "No projects yet. Import a repository at " << defaultApi << "/new\n";
        return {};
    }
    TableWriter table;
    table.row({dim("NAME"), dim("STATUS"), dim("URL"), dim("UPDATED")});
    bool t = r.io.outTerminal;
    for (const auto& p : projects) {
        // A project that was never deployed has no Latest; it still fills all four cells, the last
        // one with an empty text.
        std::string status = p.Latest ? statusText(shown(p.Latest->Status, t)) : dim("Not deployed");
        std::string updated = dim(p.Latest ? ago(p.Latest->CreatedAt) : "");
        table.row({bold(shown(p.Slug, t)), status, "https://" + shown(p.ProductionURL, t), updated});
    }
    return table.flush(r.io.out);
}

Outcome runDeployments(Invocation& r, const DeploymentsOptions& o) {
    client c = r.newClient();
    std::string name = projectArg(r.args, o.project);
    // --all wins even over a named project. Without a name, the working copy's repository decides:
    // if there is none, everything is listed, otherwise resolveProject gets the empty name.
    bool everyProject = o.all || (name.empty() && gitRepo().repo.empty());
    std::vector<deployment> list;
    if (everyProject) {
        if (auto s = c.get(r.ctx, endpoints::deployments(), list); !s) return s;
    } else {
        auto p = resolveProject(r.ctx, c, name);
        if (!p) return fail(p.error());
        if (auto s = c.get(r.ctx, endpoints::projectDeployments(p->Slug), list); !s) return s;
        // Sets the slug on each record, so the PROJECT column and the JSON are filled in this
        // branch too.
        for (auto& d : list) d.ProjectSlug = p->Slug;
    }
    // Done before the output splits, so the limit holds for JSON as well as for the table.
    list = newest(std::move(list), o.limit);
    if (o.json) {
        r.io.out << jsonDocument(encodeAll(list));
        return {};
    }
    if (list.empty()) {
        r.io.out << "No deployments yet.\n";
        return {};
    }
    TableWriter table;
    // The fit call below names columns by position, counted from 0: 4 is COMMIT and 1 is PROJECT.
    // Moving a column here means changing those numbers.
    table.row({dim("ID"), dim("PROJECT"), dim("STATUS"), dim("TARGET"), dim("COMMIT"), dim("CREATED")});
    bool t = r.io.outTerminal;
    for (const auto& d : list) {
        std::string commit =
            dim(shown(d.Branch + " " + shortRef(d.CommitSha), t)) + " " + trunc(shown(d.CommitMessage, t), 40);
        table.row({shown(d.ShortID, t), shown(d.ProjectSlug, t), statusText(shown(d.Status, t)), shown(d.Target, t),
                   commit, dim(ago(d.CreatedAt))});
    }
    // On a terminal a row never wraps: the commit gives way first, then the project's name.
    if (r.io.outColumns > 0) table.fit(static_cast<size_t>(r.io.outColumns), {4, 1});
    return table.flush(r.io.out);
}

Command projectsCmd() {
    Command cmd{"projects", "List your projects", ArgRule::none()};
    cmd.aliases = {"ls"};
    auto o = std::make_shared<ProjectsOptions>();
    jsonFlag(cmd, o);
    cmd.run = [o](Invocation& r) { return runProjects(r, *o); };
    return cmd;
}

Command deploymentsCmd() {
    Command cmd{"deployments [project]", "List recent deployments", ArgRule::atMost(1)};
    auto o = std::make_shared<DeploymentsOptions>();
    projectFlag(cmd, o);
    cmd.flag(o, &DeploymentsOptions::all, "all", 'a', "deployments of every project");
    cmd.flag(o, &DeploymentsOptions::limit, "limit", 0, "only the newest N deployments");
    jsonFlag(cmd, o);
    cmd.completeArgs = projectNames;
    cmd.run = [o](Invocation& r) { return runDeployments(r, *o); };
    return cmd;
}

}  // namespace brontavel
