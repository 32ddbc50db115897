#pragma once
// Pausing and resuming an always-on app.
#include <chrono>
#include <string>

#include "api/client.hpp"
#include "cli/command.hpp"

namespace brontavel {

struct PauseOptions {
    std::string project;
};

struct ResumeOptions {
    std::string project;
    bool noWait = false;
};

Outcome runPause(Invocation& r, const PauseOptions& o);
Outcome runResume(Invocation& r, const ResumeOptions& o);

Command pauseCmd();
Command resumeCmd();

// How waitRunning paces itself: a first pause, the wait between polls and the overall limit.
struct Pace {
    std::chrono::milliseconds settle{2000};
    std::chrono::milliseconds poll{3000};
    std::chrono::milliseconds limit{720000};
};

// Polls the runtime state until the app runs, fails or the limit passes.
Outcome waitRunning(const Context& ctx, client& c, Io& io, const std::string& slug, const std::string& productionUrl,
                    const Pace& pace = {});

}  // namespace brontavel
