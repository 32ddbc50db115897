#include "commands/open.hpp"

#include "api/client.hpp"
#include "commands/project_flag.hpp"
#include "platform/browser.hpp"
#include "project/resolve.hpp"

namespace brontavel {

Command openCmd() {
    Command cmd{"open [project]", "Open the live site (or its dashboard page) in the browser", ArgRule::atMost(1)};
    auto project = projectFlag(cmd);
    auto dashboard = cmd.boolFlag("dashboard", 'd', false, "open the project in the dashboard instead");
    cmd.run = [project, dashboard](Run& r) -> Outcome {
        client c = newClient();
        auto p = resolveProject(r.ctx, c, projectArg(r.args, *project));
        if (!p) return fail(p.error());
        std::string address = *dashboard ? c.api() + "/projects/" + p->Slug : "https://" + p->ProductionURL;
        r.io.out << address << "\n" << std::flush;
        openBrowser(address);
        return {};
    };
    return cmd;
}

}  // namespace brontavel
