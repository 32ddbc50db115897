#pragma once
#include "cli/command.hpp"

Command projectsCmd();
Command deploymentsCmd();
