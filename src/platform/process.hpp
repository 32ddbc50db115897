#pragma once
// Child programs found on PATH. They get our environment less BRONTAVEL_TOKEN, which is ours alone.
#include <optional>
#include <string>
#include <vector>

#include "base/context.hpp"

namespace brontavel {

// How a child program ended and what it wrote.
struct ChildRun {
    bool started = false;    // false: not found on PATH, or it couldn't start
    bool succeeded = false;  // it exited with status 0
    std::string out;         // its standard output
    std::string errors;      // the start of its standard error
};
// Runs program with args in dir (empty: the current folder), stopping it once ctx is cancelled; it
// is always waited for.
ChildRun runChild(const Context& ctx, const std::vector<std::string>& argv, const std::string& dir = {});

// Runs program with args in dir (empty: the current folder) and returns its standard output.
// Standard error is discarded; a missing program or a non-zero exit gives no answer.
std::optional<std::string> runCapture(const std::vector<std::string>& argv, const std::string& dir = {});
// The same, stopping the child once ctx is cancelled (no answer then); it is always waited for.
std::optional<std::string> runCapture(const Context& ctx, const std::vector<std::string>& argv,
                                      const std::string& dir = {});
// Starts program with args without waiting; its output is discarded and failures are ignored.
void startDetached(const std::vector<std::string>& argv);

}  // namespace brontavel
