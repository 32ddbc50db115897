#pragma once
// The --json option of the commands whose output scripts read.
#include <memory>

#include "cli/command.hpp"

namespace brontavel {

// Binds --json to options.json.
template <class Options>
void jsonFlag(Command& cmd, const std::shared_ptr<Options>& options) {
    cmd.flag(options, &Options::json, "json", 0, "print one JSON document instead of text, for scripts");
}

}  // namespace brontavel
