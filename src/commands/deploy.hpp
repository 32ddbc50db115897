#pragma once
// Deploying a folder, or the newest commit of a GitHub project.
#include <string>

#include "cli/command.hpp"

namespace brontavel {

struct DeployOptions {
    std::string project;
    bool noWait = false;
    bool preview = false;
    bool upload = false;
    std::string newName;
    std::string message;
    std::string dir;
    bool dryRun = false;
    bool json = false;
};

Outcome runDeploy(Invocation& r, const DeployOptions& o);

Command deployCmd();

}  // namespace brontavel
