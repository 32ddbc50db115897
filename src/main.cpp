// Entry point: interrupt, command tree, run, error line, exit code.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "api/http.hpp"
#include "base/context.hpp"
#include "cli/command.hpp"
#include "platform/interrupt.hpp"
#include "platform/startup.hpp"
#include "platform/system.hpp"
#include "tree.hpp"
#include "ui/color.hpp"

namespace brontavel {
namespace {

int run(std::vector<std::string> args) {
    setColorOn(decideColor());
    std::ios::sync_with_stdio(false);
    Context ctx;
    InterruptGuard interrupt([&ctx] { ctx.cancel(); });

    Command root = rootCmd();
    bool attended = !isCiJob(getEnv("CI"));
    Io io{std::cin, std::cout, std::cerr, attended && isTerminal(stdin), attended && isTerminal(stderr)};
    auto result = execute(root, {ctx, io, std::move(args), newTransport()});
    std::cout.flush();
    if (result) return 0;
    if (isCancelled(result.error())) return 130;
    std::cerr << red("Error: ") << result.error().text << "\n" << std::flush;
    return 1;
}

}  // namespace
}  // namespace brontavel

int main(int argc, char** argv) {
    brontavel::prepareStdio();
    return brontavel::run(brontavel::commandLine(argc, argv));
}
