#pragma once
#include "cli/command.hpp"

namespace brontavel {

Command projectsCmd();
Command deploymentsCmd();

}  // namespace brontavel
