#include "commands/open.hpp"

#include "commands/project_flag.hpp"

Command openCmd() {
    Command cmd{"open [project]", "Open the live site (or its dashboard page) in the browser", ArgRule::atMost(1)};
    projectFlag(cmd);
    cmd.boolFlag("dashboard", 'd', false, "open the project in the dashboard instead");
    cmd.run = notAvailable;
    return cmd;
}
