#include "commands/pause.hpp"

#include "commands/project_flag.hpp"

Command pauseCmd() {
    Command cmd{"pause [project]", "Stop an always-on app until you resume it", ArgRule::atMost(1)};
    cmd.longHelp =
        "Stops the app; its address says it is paused. The machine it ran on is deleted if nothing else\n"
        "runs there, so a paused app costs nothing. New pushes still build.";
    projectFlag(cmd);
    cmd.run = notAvailable;
    return cmd;
}

Command resumeCmd() {
    Command cmd{"resume [project]", "Start a paused app again", ArgRule::atMost(1)};
    cmd.longHelp =
        "Starts the newest production version again, without a rebuild. Takes up to two minutes when a\n"
        "machine has to start first.";
    projectFlag(cmd);
    cmd.boolFlag("no-wait", 0, false, "return at once instead of waiting until it runs");
    cmd.run = notAvailable;
    return cmd;
}
