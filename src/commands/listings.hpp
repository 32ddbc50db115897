#pragma once
// Listing projects and deployments.
#include <string>

#include "cli/command.hpp"

namespace brontavel {

struct ProjectsOptions {
    bool json = false;
};

struct DeploymentsOptions {
    std::string project;
    bool all = false;
    int limit = 0;  // 0: every deployment
    bool json = false;
};

Outcome runProjects(Invocation& r, const ProjectsOptions& o);
// Every project's deployments unless one project is named or the working copy is a GitHub one.
Outcome runDeployments(Invocation& r, const DeploymentsOptions& o);

Command projectsCmd();
Command deploymentsCmd();

}  // namespace brontavel
