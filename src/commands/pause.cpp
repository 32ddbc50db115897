/*
 * Pauses or resumes a project's app with one POST request each. Pausing is done once the request
 * succeeds, while resuming goes on to waitRunning, which polls the app's state until it runs,
 * fails or the time is up, unless the user chose not to wait.
 */
#include "commands/pause.hpp"

#include "api/endpoints.hpp"
#include "api/records.hpp"
#include "commands/project_flag.hpp"
#include "project/resolve.hpp"
#include "ui/color.hpp"
#include "ui/display.hpp"

namespace brontavel {

// Any status other than "failed" or "running" means wait and ask again. A failed request or sleep
// ends the wait at once and is not retried.
Outcome waitRunning(const Context& ctx, client& c, Io& io, const std::string& slug, const std::string& productionUrl,
                    const Pace& pace) {
    using std::chrono::steady_clock;
    // The machine needs a moment before its state means anything.
    if (auto s = ctx.sleepFor(pace.settle); !s) return s;
    // The limit starts after the settling time, so that time comes on top. It is checked only
    // between polls, so the last request and sleep can run past it.
    auto deadline = steady_clock::now() + pace.limit;
    while (steady_clock::now() < deadline) {
        runtimeInfo info;
        if (auto s = c.get(ctx, endpoints::runtime(slug), info); !s) return s;
        if (info.Status == "failed") return fail(errorf("it didn't start: %s", info.Detail.c_str()));
        if (info.Status == "running") {
            io.out << green("✓") << " Running at https://" << shown(productionUrl, io.outTerminal) << "\n";
            return {};
        }
        if (auto s = ctx.sleepFor(pace.poll); !s) return s;
    }
    // Running out of time is reported as a failure, but the resume request stands and the app may
    // still come up.
    return fail(errorf("still starting; check with: brontavel logs %s", slug.c_str()));
}

Outcome runPause(Invocation& r, const PauseOptions& o) {
    client c = r.newClient();
    auto p = resolveProject(r.ctx, c, projectArg(r.args, o.project));
    if (!p) return fail(p.error());
    if (auto s = c.doRequest(r.ctx, "POST", endpoints::pause(p->Slug)); !s) return s;
    std::string slug = shown(p->Slug, r.io.outTerminal);
    r.io.out << green("✓") << " Paused " << bold(slug) << dim(". Resume it with: brontavel resume " + slug) << "\n";
    return {};
}

Outcome runResume(Invocation& r, const ResumeOptions& o) {
    client c = r.newClient();
    auto p = resolveProject(r.ctx, c, projectArg(r.args, o.project));
    if (!p) return fail(p.error());
    if (auto s = c.doRequest(r.ctx, "POST", endpoints::resume(p->Slug)); !s) return s;
    // The line is left open here: with --no-wait it simply ends, otherwise the hint about the
    // waiting time completes it.
    r.io.out << "Resuming " << bold(shown(p->Slug, r.io.outTerminal));
    if (o.noWait) {
        r.io.out << "\n";
        return {};
    }
    // Flushed because the wait that follows can be long, and the user should see this before it
    // starts.
    r.io.out << dim(" (up to two minutes if a machine has to start)") << "\n" << std::flush;
    return waitRunning(r.ctx, c, r.io, p->Slug, p->ProductionURL);
}

Command pauseCmd() {
    Command cmd{"pause [project]", "Stop an always-on app until you resume it", ArgRule::atMost(1)};
    cmd.longHelp =
        "Stops the app; its address says it is paused. The machine it ran on is deleted if nothing else\n"
        "runs there, so a paused app costs nothing. New pushes still build.";
    auto o = std::make_shared<PauseOptions>();
    projectFlag(cmd, o);
    cmd.completeArgs = projectNames;
    cmd.run = [o](Invocation& r) { return runPause(r, *o); };
    return cmd;
}

Command resumeCmd() {
    Command cmd{"resume [project]", "Start a paused app again", ArgRule::atMost(1)};
    cmd.longHelp =
        "Starts the newest production version again, without a rebuild. Takes up to two minutes when a\n"
        "machine has to start first.";
    // The lambda shares these options with the flag bindings, so --no-wait is already set when
    // runResume reads it.
    auto o = std::make_shared<ResumeOptions>();
    projectFlag(cmd, o);
    cmd.flag(o, &ResumeOptions::noWait, "no-wait", 0, "return at once instead of waiting until it runs");
    cmd.completeArgs = projectNames;
    cmd.run = [o](Invocation& r) { return runResume(r, *o); };
    return cmd;
}

}  // namespace brontavel
