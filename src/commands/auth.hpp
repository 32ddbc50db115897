#pragma once
#include "cli/command.hpp"

Command loginCmd();
Command logoutCmd();
Command whoamiCmd();
