#include "commands/listings.hpp"

#include "commands/project_flag.hpp"

Command projectsCmd() {
    Command cmd{"projects", "List your projects", ArgRule::none()};
    cmd.aliases = {"ls"};
    cmd.run = notAvailable;
    return cmd;
}

Command deploymentsCmd() {
    Command cmd{"deployments [project]", "List recent deployments", ArgRule::atMost(1)};
    projectFlag(cmd);
    cmd.boolFlag("all", 'a', false, "deployments of every project");
    cmd.run = notAvailable;
    return cmd;
}
