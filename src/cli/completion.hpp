#pragma once
// Shell completion: small scripts that ask the program itself for candidates.
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace brontavel {

// "completion bash|zsh|fish|powershell": prints a script.
Command completionCmd(const Command& root);
// Hidden "__complete WORD…": prints the candidates for the last word, one per line, each followed
// by a tab and its description when it has one.
Command completeCmd(const Command& root);

// What can follow the words typed after the program's name, the last one being the word completed.
std::vector<Candidate> candidates(const Command& root, const std::vector<std::string>& words, Invocation& r);

}  // namespace brontavel
