#pragma once
#include "cli/command.hpp"

namespace brontavel {

Command envCmd();

}  // namespace brontavel
