#pragma once
#include "cli/command.hpp"

namespace brontavel {

Command logsCmd();

}  // namespace brontavel
