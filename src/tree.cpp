/*
 * Builds the command tree by calling one factory per sub-command and storing the results as
 * children of the root; a new command needs its own call in this list.
 */
#include "tree.hpp"

#include "commands/auth.hpp"
#include "commands/deploy.hpp"
#include "commands/env.hpp"
#include "commands/listings.hpp"
#include "commands/logs.hpp"
#include "commands/open.hpp"
#include "commands/pause.hpp"

namespace brontavel {

Command rootCmd() {
    Command root{"brontavel", "Deploy and manage your Brontavel projects"};
    root.children = {loginCmd(), logoutCmd(), whoamiCmd(), projectsCmd(), deployCmd(), deploymentsCmd(),
                     logsCmd(),  envCmd(),    openCmd(),   pauseCmd(),    resumeCmd()};
    return root;
}

}  // namespace brontavel
