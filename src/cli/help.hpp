#pragma once
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace brontavel {

// "brontavel env add" for the path from the root to a command.
std::string commandPath(const std::vector<const Command*>& path);
// The generated help of the last command of path.
std::string helpText(const std::vector<const Command*>& path);

}  // namespace brontavel
