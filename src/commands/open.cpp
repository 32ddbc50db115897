/*
 * Resolves a project, prints the address of its live site or dashboard page and then opens that
 * address in the browser.
 */
#include "commands/open.hpp"

#include "api/client.hpp"
#include "commands/project_flag.hpp"
#include "platform/browser.hpp"
#include "project/resolve.hpp"
#include "ui/display.hpp"

namespace brontavel {

Outcome runOpen(Invocation& r, const OpenOptions& o) {
    client c = r.newClient();
    auto p = resolveProject(r.ctx, c, projectArg(r.args, o.project));
    if (!p) return fail(p.error());
    std::string address = o.dashboard ? c.api() + "/projects/" + p->Slug : "https://" + p->ProductionURL;
    // Printed and flushed first, so the address is there to copy even if no browser appears. Only
    // the printed text goes through shown; the browser gets the address as built.
    r.io.out << shown(address, r.io.outTerminal) << "\n" << std::flush;
    openBrowser(address);
    return {};
}

Command openCmd() {
    Command cmd{"open [project]", "Open the live site (or its dashboard page) in the browser", ArgRule::atMost(1)};
    auto o = std::make_shared<OpenOptions>();
    projectFlag(cmd, o);
    cmd.flag(o, &OpenOptions::dashboard, "dashboard", 'd', "open the project in the dashboard instead");
    cmd.completeArgs = projectNames;
    cmd.run = [o](Invocation& r) { return runOpen(r, *o); };
    return cmd;
}

}  // namespace brontavel
