#pragma once
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace brontavel {

// "brontavel env add" for the path from the root to a command.
std::string commandPath(const std::vector<const Command*>& path);
// The sub-commands help lists, by name.
std::vector<const Command*> visibleChildren(const Command& cmd);
// The flags help lists, by name: the command's own, --help and, for the root, --version.
std::vector<Flag> shownFlags(const Command& cmd, bool isRoot);
// The generated help of the last command of path.
std::string helpText(const std::vector<const Command*>& path);

}  // namespace brontavel
