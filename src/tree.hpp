#pragma once
#include "cli/command.hpp"

namespace brontavel {

// The root command with every sub-command.
Command rootCmd();

}  // namespace brontavel
