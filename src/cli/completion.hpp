#pragma once
// Shell completion: small scripts that ask the program itself for candidates.
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace brontavel {

// "completion bash|zsh|fish|powershell": prints a script.
Command completionCmd(const Command& root);
// Hidden "__complete WORD…": prints the candidates for the last word, one per line.
Command completeCmd(const Command& root);

std::vector<std::string> candidates(const Command& root, const std::vector<std::string>& words);

}  // namespace brontavel
