#include "commands/deploy.hpp"

#include "commands/project_flag.hpp"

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
    projectFlag(cmd);
    cmd.boolFlag("no-wait", 0, false, "start the deployment and return without waiting");
    cmd.boolFlag("preview", 0, false, "deploy this folder to a preview address instead of production");
    cmd.boolFlag("upload", 0, false, "deploy this folder's files to a project imported from GitHub");
    cmd.textFlag("new", 0, "", "create a project with this name from this folder and deploy it");
    cmd.textFlag("message", 'm', "", "describe this deployment (default: the last Git commit, if any)");
    cmd.textFlag("dir", 0, "", "deploy this folder instead of the current one");
    cmd.run = notAvailable;
    return cmd;
}
