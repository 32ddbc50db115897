#pragma once
// The --project option shared by every command that acts on one project.
#include <memory>
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace brontavel {

// The names of the user's projects, for shell completion: the first positional argument (none
// when one is typed) or --project's value. Asks the service briefly; on any failure, none.
std::vector<Candidate> projectNames(Invocation& r, const std::vector<std::string>& typed);

// Binds --project to options.project.
template <class Options>
void projectFlag(Command& cmd, const std::shared_ptr<Options>& options) {
    cmd.flag(options, &Options::project, "project", 'p',
             "project name (default: the project of this directory's repo)");
    cmd.flags.back().complete = projectNames;
}

// The first positional argument, else the option's value (possibly empty).
std::string projectArg(const std::vector<std::string>& args, const std::string& flagValue);

}  // namespace brontavel
