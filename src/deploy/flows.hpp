#pragma once
// Carrying out a deploy once the deploy command has chosen what to do.
#include <string>
#include <vector>

#include "api/client.hpp"
#include "api/records.hpp"
#include "deploy/pack.hpp"
#include "ui/io.hpp"

namespace brontavel {

// How a deploy went, for a report: the project, the deployment as it started, and its newest known
// state once followed (empty until then).
struct deployResult {
    project p;
    deployment started;
    deployment last;
    bool followed = false;
    std::string dashboard;  // the deployment's page on the service
};

// What a folder deploy carries out, as the deploy command decided it.
struct deployPlan {
    std::string dir;
    std::string target;  // "production" or "preview"
    std::string message;
    bool noWait = false;
    bool linked = false;             // the working folder or one above it already holds a link
    deployResult* result = nullptr;  // filled in as the deploy goes, when the caller reports it
};

// Fails, naming dir and the system's reason, unless dir is a folder.
Outcome checkFolder(const std::string& dir);
// Deploys the folder's files to a known project, linking the folder unless o.linked.
Outcome deployFolder(const Context& ctx, client& c, HttpTransport& storage, Io& io, const deployPlan& o,
                     const project& p);
// Creates a project from the folder (asking for its name when none is given), links and deploys it.
Outcome createAndDeploy(const Context& ctx, client& c, HttpTransport& storage, Io& io, const deployPlan& o,
                        std::string name);
// Prints the dashboard address and, unless told not to wait, follows the build to its end.
Outcome finishDeploy(const Context& ctx, client& c, Io& io, const deployPlan& o, const project& p, const deployment& d);

// A project name from the first candidate that gives one: lower case, a-z, 0-9 and "-", at most 63.
std::string suggestName(const std::vector<std::string>& candidates);

}  // namespace brontavel
