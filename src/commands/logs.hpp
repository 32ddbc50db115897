/*
 * Declares the logs command, its options and the function that runs it.
 */
#pragma once
// Runtime and build logs.
#include <chrono>
#include <string>

#include "base/duration.hpp"
#include "cli/command.hpp"

namespace brontavel {

struct LogsOptions {
    std::string project;
    bool follow = false;
    Duration since = std::chrono::hours(1);
    bool build = false;
    // Has an effect only together with build.
    std::string deployment;
    bool json = false;
};

Outcome runLogs(Invocation& r, const LogsOptions& o);

Command logsCmd();

}  // namespace brontavel
