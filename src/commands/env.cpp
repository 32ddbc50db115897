#include "commands/env.hpp"

#include "commands/project_flag.hpp"

namespace {

Command envLsCmd() {
    Command cmd{"ls [project]", "List variables (values hidden unless --reveal)", ArgRule::atMost(1)};
    cmd.aliases = {"list"};
    projectFlag(cmd);
    cmd.boolFlag("reveal", 0, false, "show the values");
    cmd.run = notAvailable;
    return cmd;
}

Command envAddCmd() {
    Command cmd{"add NAME [VALUE]", "Add or replace a variable; the value is read from standard input when not given",
                ArgRule::between(1, 2)};
    cmd.example =
        "  brontavel env add API_URL https://api.example.com\n"
        "  brontavel env add DATABASE_URL < secret.txt     (keeps the value out of shell history)\n"
        "  brontavel env add SENTRY_DSN --preview=false";
    projectFlag(cmd);
    cmd.boolFlag("production", 0, true, "use in production deployments");
    cmd.boolFlag("preview", 0, true, "use in preview deployments");
    cmd.run = notAvailable;
    return cmd;
}

Command envRmCmd() {
    Command cmd{"rm NAME", "Delete a variable", ArgRule::exactly(1)};
    cmd.aliases = {"remove"};
    projectFlag(cmd);
    cmd.run = notAvailable;
    return cmd;
}

Command envPullCmd() {
    Command cmd{"pull [file]", "Write the variables to a .env file for local development (default .env.local)",
                ArgRule::atMost(1)};
    projectFlag(cmd);
    cmd.boolFlag("preview", 0, false, "pull the preview variables instead of production");
    cmd.boolFlag("force", 0, false, "overwrite the file if it exists");
    cmd.run = notAvailable;
    return cmd;
}

}  // namespace

Command envCmd() {
    Command cmd{"env", "Manage environment variables"};
    cmd.longHelp = "Variables are used by the build and by the running app. Changes apply from the next deployment.";
    cmd.children = {envLsCmd(), envAddCmd(), envRmCmd(), envPullCmd()};
    return cmd;
}
