#pragma once
// Listing projects and deployments.
#include <string>

#include "cli/command.hpp"

namespace brontavel {

struct DeploymentsOptions {
    std::string project;
    bool all = false;
};

Outcome runProjects(Invocation& r);
// Every project's deployments unless one project is named or the working copy is a GitHub one.
Outcome runDeployments(Invocation& r, const DeploymentsOptions& o);

Command projectsCmd();
Command deploymentsCmd();

}  // namespace brontavel
