#pragma once
#include "cli/command.hpp"

namespace brontavel {

Command deployCmd();

}  // namespace brontavel
