#pragma once
// The --project option shared by every command that acts on one project.
#include <memory>
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace brontavel {

std::shared_ptr<std::string> projectFlag(Command& cmd);
// The first positional argument, else the option's value (possibly empty).
std::string projectArg(const std::vector<std::string>& args, const std::string& flagValue);

}  // namespace brontavel
