#pragma once
#include "cli/command.hpp"

namespace brontavel {

Command openCmd();

}  // namespace brontavel
