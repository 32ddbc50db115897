#pragma once
// Which project a command acts on: a name, else the folder link, else the GitHub remote.
#include <string>

#include "api/client.hpp"
#include "api/records.hpp"

namespace brontavel {

struct gitRepoInfo {
    std::string repo;  // "owner/name" in lower case; empty without a GitHub remote
    std::string rel;   // the working folder inside the working tree, "/"-separated; empty at the top
};

gitRepoInfo gitRepo();
// owner/name of a GitHub remote address as written, or empty when it is not one.
std::string githubRepoOf(const std::string& remote);

Result<project> resolveProject(const Context& ctx, client& c, const std::string& name);

}  // namespace brontavel
