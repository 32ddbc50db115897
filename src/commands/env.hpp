/*
 * Declares the options of each env subcommand, the functions that run them and envCmd, which
 * groups them into one command.
 */
#pragma once
// Environment variables: list, add, remove, pull into a .env file.
#include <string>

#include "cli/command.hpp"

namespace brontavel {

struct EnvLsOptions {
    std::string project;
    bool reveal = false;
    bool json = false;
};

struct EnvAddOptions {
    std::string project;
    // A variable is saved for both targets unless a flag turns one off.
    bool production = true;
    bool preview = true;
};

struct EnvRmOptions {
    std::string project;
};

struct EnvPullOptions {
    std::string project;
    bool preview = false;
    bool force = false;
};

Outcome runEnvLs(Invocation& r, const EnvLsOptions& o);
Outcome runEnvAdd(Invocation& r, const EnvAddOptions& o);
Outcome runEnvRm(Invocation& r, const EnvRmOptions& o);
Outcome runEnvPull(Invocation& r, const EnvPullOptions& o);

Command envCmd();

}  // namespace brontavel
