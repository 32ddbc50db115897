#pragma once
#include "cli/command.hpp"

Command pauseCmd();
Command resumeCmd();
