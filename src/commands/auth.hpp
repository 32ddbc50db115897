#pragma once
#include "cli/command.hpp"

namespace brontavel {

Command loginCmd();
Command logoutCmd();
Command whoamiCmd();

}  // namespace brontavel
