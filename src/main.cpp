// Entry point: interrupt, command tree, run, error line, exit code.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "api/http.hpp"
#include "base/context.hpp"
#include "cli/command.hpp"
#include "platform/console.hpp"
#include "platform/credentials.hpp"
#include "platform/interrupt.hpp"
#include "platform/startup.hpp"
#include "platform/system.hpp"
#include "tree.hpp"
#include "ui/color.hpp"
#include "ui/display.hpp"
#include "ui/io.hpp"
#include "ui/output.hpp"

namespace brontavel {
namespace {

int run(std::vector<std::string> args) {
    // A CI job gets no prompt and no progress bar, whatever it has attached.
    bool attended = !isCiJob(getEnv("CI"));
    if (attended && startedFromExplorer()) {
        writeStd(StdStream::out, "This is a command line tool.\n\nYou need to open cmd.exe and run it from there.\n");
        std::this_thread::sleep_for(std::chrono::seconds(5));
        return 1;
    }
    std::ios::sync_with_stdio(false);  // before StandardOutput: it gives the streams buffers of its own
    StandardOutput output;
    Context ctx;
    std::atomic<int> stoppedWith{130};
    InterruptGuard interrupt([&](Interrupt why) {
        stoppedWith = exitCode(why);
        ctx.cancel();
        endBlockedWrites();
    });

    Command root = rootCmd();
    Io io{std::cin, std::cout, std::cerr, attended && isTerminal(stdin), attended && isTerminal(stderr)};
    io.outTerminal = isTerminal(stdout);
    if (io.outTerminal) io.outColumns = terminalColumns(StdStream::out);
    if (attended) io.errColumns = redrawColumns();
    if (io.inTerminal) io.typedLine = readTypedLine;
    auto result = execute(root, {ctx, io, std::move(args), newTransport(), systemCredentialStore()});
    // Output still in the buffer can fail too (a full disk): then the run did not succeed.
    if (auto flushed = flushOutput(std::cout); result && !flushed) result = flushed;
    if (result) return 0;
    // A cancelled run's output may have failed first, on a pipe nobody reads.
    if (isCancelled(result.error()) || ctx.cancelled()) return stoppedWith;
    std::cerr << red("Error: ") << shown(result.error().text, isTerminal(stderr)) << "\n" << std::flush;
    return 1;
}

}  // namespace
}  // namespace brontavel

int main(int argc, char** argv) {
    brontavel::prepareStdio();
    return brontavel::run(brontavel::commandLine(argc, argv));
}
