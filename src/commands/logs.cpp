#include "commands/logs.hpp"

#include <chrono>

#include "commands/project_flag.hpp"

Command logsCmd() {
    Command cmd{"logs [project]", "Show what a server app printed and the requests it served", ArgRule::atMost(1)};
    cmd.longHelp =
        "Runtime logs of a server app, newest last. --follow keeps printing new lines.\n"
        "--build shows the build log of the newest deployment (or of --deployment) instead.";
    cmd.example = "  brontavel logs -f\n  brontavel logs storefront --since 6h\n  brontavel logs --build";
    projectFlag(cmd);
    cmd.boolFlag("follow", 'f', false, "keep printing new lines");
    cmd.durationFlag("since", 0, std::chrono::hours(1), "how far back to start, up to 24h");
    cmd.boolFlag("build", 0, false, "show a build log instead");
    cmd.textFlag("deployment", 0, "", "with --build: the deployment id (default: the newest)");
    cmd.run = notAvailable;
    return cmd;
}
