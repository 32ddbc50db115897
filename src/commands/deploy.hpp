#pragma once
#include "cli/command.hpp"

Command deployCmd();
