#pragma once
// The --project option shared by every command that acts on one project.
#include <memory>
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace brontavel {

// Binds --project to options.project.
template <class Options>
void projectFlag(Command& cmd, const std::shared_ptr<Options>& options) {
    cmd.flag(options, &Options::project, "project", 'p',
             "project name (default: the project of this directory's repo)");
}

// The first positional argument, else the option's value (possibly empty).
std::string projectArg(const std::vector<std::string>& args, const std::string& flagValue);

}  // namespace brontavel
