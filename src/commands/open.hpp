#pragma once
// Opening a project in the browser.
#include <string>

#include "cli/command.hpp"

namespace brontavel {

struct OpenOptions {
    std::string project;
    bool dashboard = false;
};

Outcome runOpen(Invocation& r, const OpenOptions& o);

Command openCmd();

}  // namespace brontavel
