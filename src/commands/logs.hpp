#pragma once
#include "cli/command.hpp"

Command logsCmd();
