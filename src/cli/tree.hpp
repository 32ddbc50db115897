#pragma once
#include "cli/command.hpp"

// The root command with every sub-command.
Command rootCmd();
