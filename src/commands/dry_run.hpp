#pragma once
// deploy --dry-run: what a deploy of a folder would upload, without signing in or sending anything.
#include <string>

#include "cli/command.hpp"

namespace brontavel {

// The carried files and a summary on standard output, what was left out on standard error; with
// json, one JSON document instead.
Outcome runDryRun(Invocation& r, const std::string& dir, bool json);

}  // namespace brontavel
